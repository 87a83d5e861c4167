// The race HUD's text columns: star counts, ammunition,
// the race message, the ghost split, the lap, Battle Tag, race and Time Trial
// times, the speed, the camera read-out of the frontend level and the lap
// counter.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/text_table.h"
#include "frontend/player_settings_values.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "objects/objects_services.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/best_times.h"
#include "race/cameras.h"
#include "race/cup_levels.h"
#include "race/hud_format.h"
#include "race/hud_view.h"
#include "race/hud_widgets.h"
#include "race/progress_flags.h"
#include "race/race_clock.h"
#include "race/race_message.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "online/online_services.h"
#include "replay/replay_services.h"

namespace {

constexpr uint32_t kTimeChars = 32;

// Draws one of two layouts: each player's own stars with the time left and the place, or, in the
// Stunt Arena, the collected and total stars. Other modes draw nothing here.
void DrawStarCounts(const HUD_VIEW& v)
{
    const PLAYER_SLOT* p = v.player;
    if (v.perPlayerStars) {
        HudText(v.L, v.T + 16.0f, v.hudColour, gTextTable[213]);
        HudText(v.L, v.T + 36.0f, HUD_WHITE,
                HudFormat(L"%ld / %ld", {TEXT_ARG::Int(GetPlayerStarCount(p)), TEXT_ARG::Int(gLevelStarCount)}));
        HudText(v.X, v.T + 16.0f, v.hudColour, L"Time Left", TEXT_RIGHT);
        // Signed 64-bit milliseconds let the race clock run past the limit and give a negative
        // value, which is then held at 0. As an example, 83450 ms is drawn as 01:23:450.
        int64_t left = 0;
        if (v.onlineStunt) left = int64_t(GetRoomTimeLimitSeconds()) * 1000 - int64_t(gRaceTimeMs);
        else left = HudTrunc((gSplitTimeLimit - gStuntElapsed) * 1000.0f);
        left = std::max<int64_t>(0, left);
        HudText(v.X, v.T + 36.0f, HUD_WHITE,
                HudFormat(L"%02ld:%02ld:%03ld",
                          {TEXT_ARG::Int(left / 60000), TEXT_ARG::Int(left / 1000 % 60), TEXT_ARG::Int(left % 1000)}),
                TEXT_RIGHT);
        const int32_t place = GetStuntPlace(p);
        SetHudTextScale(1.5f);
        HudText(v.L, v.B + 424.0f + v.P, HUD_WHITE,
                HudFormat(L"%ld%s", {TEXT_ARG::Int(place), TEXT_ARG::Wide(OrdinalSuffix(place))}));
        // The larger scale is shared state, so it is put back before the other columns draw.
        SetHudTextScale(1.0f);
        return;
    }
    if (v.mode != GAME_MODE_STUNT_ARENA) return;
    // The pieces are placed from right to left: x0 is the right edge of the next one and moves
    // left by the width just drawn plus 6 units.
    float x0 = float(HudTrunc(v.layout.offsetX, -100000, 100000) + HudTrunc(v.R, -100000, 100000) + 608);
    const wchar_t* total = HudFormat(L"%02ld", {TEXT_ARG::Int(gStarProgress.total)});
    HudText(x0, v.T + 16.0f, HUD_WHITE, total, TEXT_RIGHT);
    x0 -= HudTextWidth(total) + 6.0f;
    HudText(x0, v.T + 16.0f, v.hudColour, L"/", TEXT_RIGHT);
    x0 -= HudTextWidth(L"/") + 6.0f;
    HudText(x0, v.T + 16.0f, HUD_WHITE, HudFormat(L"%02ld", {TEXT_ARG::Int(gStarProgress.collected)}), TEXT_RIGHT);
}

void DrawAmmo(const HUD_VIEW& v)
{
    const PLAYER_SLOT& p = *v.player;
    // For these two weapons a count of 1 is drawn as well; for the others the number appears from
    // 2 upwards.
    const bool several = p.heldWeapon == WEAPON_FIREWORKS || p.heldWeapon == WEAPON_WATERBOMB;
    if (!(p.ammo > 1 || (p.ammo == 1 && several))) return;
    HudText(float(v.Li + 54), v.T + 94.0f, HUD_YELLOW, HudFormat(L"%d", {TEXT_ARG::Int(p.ammo)}), TEXT_RIGHT);
}

// A null text matches nothing, not even another null, so a missing table entry cannot pass for the
// prompt.
bool SameText(const wchar_t* a, const wchar_t* b) { return a && b && std::wcscmp(a, b) == 0; }

// Runs the message timer down as well as drawing the text. In a split view it returns first, so
// the timer stands still there.
void DrawRaceMessage(const HUD_VIEW& v)
{
    RACE_MESSAGE& m = gRaceMessage;
    if (v.split || m.timeLeft == 0.0f) return;
    m.timeLeft = std::max(0.0f, m.timeLeft - gFrameDt);
    // The alpha fills the top byte, and the masks below drop whatever the message colours hold in
    // theirs.
    const uint32_t alpha = uint32_t(RaceMessageAlpha(m.timeLeft, m.duration)) << 24;
    const bool prompt = SameText(m.line1, gTextTable[328]) ||
                        (v.mode == GAME_MODE_CHAMPIONSHIP && SameText(m.line1, gTextTable[327]));
    if (v.finished && prompt) {
        const int32_t entries = gRaceSetup.entryCount;
        // The prompt is kept 16 units clear of the results table. With v.B at 0, 7 entries give
        // 338 + 16 = 354 and the usual 369 stays, while 8 give 358 + 16 = 374 and push the prompt
        // down. From 13 players on, the height counts half the players, rounded up, at 15 units
        // each.
        const float tableBottom = gPlayerCount < 13 ? float(entries * 20 + 198) : float((gPlayerCount + 1) / 2 * 15 + 161);
        HudText(320.0f, std::max(v.B + 369.0f, tableBottom + 16.0f) + v.P, alpha | (m.colour1 & 0xffffffu), m.line1,
                TEXT_CENTRE);
        return;
    }
    HudText(320.0f, v.B + 349.0f + v.P, alpha | (m.colour1 & 0xffffffu), m.line1, TEXT_CENTRE);
    HudText(320.0f, v.B + 369.0f + v.P, alpha | (m.colour2 & 0xffffffu), m.line2, TEXT_CENTRE);
}

void DrawGhostGap(const HUD_VIEW& v)
{
    PLAYER_SLOT& p = *v.player;
    if (p.ghostGapShowTime == 0.0f) return;
    // Holding the timer at 0 lets the exact comparison above end the display; the call that
    // reaches 0 still draws.
    p.ghostGapShowTime = std::max(0.0f, p.ghostGapShowTime - gFrameDt);
    wchar_t gap[kTimeChars];
    HudText(320.0f, v.T + 128.0f - v.O, v.hudColour, gTextTable[254], TEXT_CENTRE);
    HudText(320.0f, v.T + 148.0f - v.O, HUD_WHITE, FormatGhostGap(gap, kTimeChars, p.ghostGapMs), TEXT_CENTRE);
}

// A label in the HUD colour and a time under it, right-aligned at X.
void DrawTimeRow(const HUD_VIEW& v, float y, uint32_t labelColour, const wchar_t* label, const wchar_t* time)
{
    // A row takes 40 units with its label and time, which is why the callers' rows stand at 16,
    // 56, 96, 136 and so on.
    HudText(v.X, y, labelColour, label, TEXT_RIGHT);
    HudText(v.X, y + 20.0f, HUD_WHITE, time, TEXT_RIGHT);
}

void DrawBattleTag(const HUD_VIEW& v)
{
    wchar_t time[kTimeChars];
    DrawTimeRow(v, v.T + 16.0f, v.hudColour, L"Time left",
                FormatUnsignedTime(time, kTimeChars, v.player->battleTimeLeftMs));
    const float y0 = v.B + 420.0f + v.P;
    // The carrier is asked for only while a star object exists; -1 or a slot out of range leads to
    // the "Star location" text.
    const int32_t holder = gBattleStarObject ? GetBattleStarCarrierSlot() : -1;
    if (holder < 0 || holder >= PLAYER_SLOT_COUNT) {
        HudText(320.0f, y0, v.hudColour, L"Star location", TEXT_CENTRE);
        return;
    }
    const PLAYER_SLOT& h = gPlayerSlots[holder];
    const uint32_t left = h.battleTimeLeftMs;
    HudText(320.0f, y0, v.hudColour, L"Current star holder:", TEXT_CENTRE);
    const TEXT_ARG name = &h == v.player ? TEXT_ARG::Wide(L"You") : TEXT_ARG::Narrow(h.playerName);
    // In these formats %s takes wide text and %S narrow text, so the format has to change together
    // with the kind of name argument.
    const wchar_t* format = &h == v.player ? L"%s - %02d:%02d:%03d" : L"%S - %02d:%02d:%03d";
    HudText(320.0f, y0 + 20.0f, HUD_WHITE,
            HudFormat(format, {name, TEXT_ARG::Int(left / 60000u), TEXT_ARG::Int(left / 1000u % 60u),
                               TEXT_ARG::Int(left % 1000u)}),
            TEXT_CENTRE);
}

// The challenge time of the level variant, 0 when it has none.
int32_t ChallengeTime(const LEVEL_ENTRY& entry, int32_t* bit)
{
    const bool reversed = gSession.reverse != 0, mirrored = gSession.mirror != 0;
    // The bit is left unset here, so the caller must return on a time of 0 before it uses the bit.
    if (reversed && mirrored) return 0;
    if (reversed) {
        *bit = PROGRESS_TRIAL_REVERSED;
        return entry.challengeReversedMs;
    }
    *bit = mirrored ? PROGRESS_TRIAL_MIRRORED : PROGRESS_TRIAL_FORWARD;
    // A mirrored run is held to the same time as a forward one; only the progress bit differs.
    return entry.challengeMs;
}

void DrawChallenge(const HUD_VIEW& v)
{
    const int32_t level = gSession.levelIndex;
    const LEVEL_ENTRY* entry = IsCupLevelIndex(level) ? GetLevelEntry(level) : nullptr;
    if (!entry) return;
    int32_t bit = 0;
    const int32_t challengeMs = ChallengeTime(*entry, &bit);
    if (challengeMs == 0) return;
    const int32_t* flags = GetLevelProgressFlags(level);
    const bool beaten = flags && (*flags & bit);
    // An unbeaten challenge holds the timer at 2000. Once the progress bit is set, the timer falls
    // by 1000 a second, so the blinking lasts about two seconds.
    if (!beaten) gChallengeBlinkMs = 2000;
    else gChallengeBlinkMs = std::max(0, gChallengeBlinkMs - HudTrunc(1000.0f * gFrameDt, 0, 2000));
    // Bit 128 flips every 128 ms: it is set at 1950, clear at 1900 and clear at 0, so both the row
    // and the banner stay off when the timer has run out.
    const bool blinkOn = (gChallengeBlinkMs & 128) != 0;
    if (!beaten || blinkOn) {
        wchar_t time[kTimeChars];
        DrawTimeRow(v, v.T + 216.0f, HUD_YELLOW, gTextTable[256], FormatSignedTime(time, kTimeChars, challengeMs));
    }
    // The bit is also set in 2000, so that value is excluded to keep the banner away while the
    // challenge is unbeaten.
    if (gChallengeBlinkMs != 2000 && blinkOn) {
        const float w = HudTextWidth(gTextTable[257]) + 40.0f;
        DrawBox(0, 320.0f - w / 2.0f, 218.0f - v.O, w, 44.0f, 34.0f, 0.0f);
        HudText(320.0f, 230.0f - v.O, HUD_WHITE, gTextTable[257], TEXT_CENTRE);
    }
}

void DrawTimeTrial(const HUD_VIEW& v)
{
    wchar_t time[kTimeChars];
    const int32_t recordMs = gBestTimes.entries[0].timeMs;
    // The default time marks an empty first entry, so no record row is drawn for it.
    if (recordMs != BEST_TIMES_DEFAULT_MS)
        DrawTimeRow(v, v.T + 136.0f, HUD_YELLOW, gTextTable[301], FormatSignedTime(time, kTimeChars, recordMs));
    if (gGhostValid && gGhostBuffers.stored)
        DrawTimeRow(v, v.T + 176.0f, HUD_YELLOW, gTextTable[255],
                    FormatUnsignedTime(time, kTimeChars, gGhostBuffers.stored->lapTimeMs));
    DrawChallenge(v);
}

// The speed in the chosen units; the scaled units read ten times as
// much, 20 units higher, with "Scaled" under them.
void DrawSpeed(const HUD_VIEW& v)
{
    static const int32_t kLabels[5] = {145, 145, 147, 148, 148};
    // Indexed by the unit setting like the labels. A body speed of 1000 gives 11.18 with setting 0
    // and 111.8 with setting 1.
    static const float kFactors[5] = {0.01118f, 0.1118f, 0.1016f, 0.018f, 0.18f};
    const int32_t units = std::clamp(gPlayerSettings.speed_units, 0, 4);
    const bool scaled = units == 1 || units == 4;
    const float y = v.B + (scaled ? 424.0f : 444.0f);
    const wchar_t* label = gTextTable[kLabels[units]];
    HudText(v.X, y, v.hudColour, label, TEXT_RIGHT);
    float speed = 0.0f;
    // Without a body the speed stays 0 and is still drawn.
    if (const WORLD_OBJECT* body = v.player->body) {
        const VECTOR3& vel = body->body.vel;
        speed = std::sqrt(vel.x * vel.x + vel.y * vel.y + vel.z * vel.z) * kFactors[units];
    }
    // The number ends where the label begins, and the trailing space in the format keeps the two
    // apart.
    HudText(v.X - HudTextWidth(label), y, HUD_WHITE, HudFormat(L"%4d ", {TEXT_ARG::Int(HudTrunc(speed))}),
            TEXT_RIGHT);
    if (scaled) HudText(v.X, y + 20.0f, 0x44000000u | (v.hudColour & 0xffffffu), gTextTable[302], TEXT_RIGHT);
}

bool OnFrontendLevel()
{
    const LEVEL_ENTRY* entry = GetLevelEntry(gSession.levelIndex);
    return entry && strcasecmp(entry->folder, "frontend") == 0;
}

void DrawCameraReadout(const HUD_VIEW& v)
{
    const CAMERA* c = gCurrentCamera;
    if (!c || !OnFrontendLevel()) return;
    const VECTOR3& p = c->pos;
    // Row 2 of the camera matrix is taken as the view direction, so the "Look" line gives a point
    // 1000 units along it from the camera.
    const float* look = c->matrix.m[2];
    const float x = float(v.Li + 100);
    DrawTextFitted(HUD_WHITE,
                   HudFormat(L"Pos:  %f %f %f", {TEXT_ARG::Float(p.x), TEXT_ARG::Float(p.y), TEXT_ARG::Float(p.z)}), x,
                   float(HudTrunc(v.T + 70.0f)), 8.0f, 16.0f);
    DrawTextFitted(HUD_WHITE,
                   HudFormat(L"Look: %f %f %f", {TEXT_ARG::Float(p.x + 1000.0f * look[0]),
                                                  TEXT_ARG::Float(p.y + 1000.0f * look[1]),
                                                  TEXT_ARG::Float(p.z + 1000.0f * look[2])}),
                   x, float(HudTrunc(v.T + 90.0f)), 8.0f, 16.0f);
}

void DrawLapCounter(const HUD_VIEW& v)
{
    const CAR& car = v.player->car;
    const float y = -v.layout.offsetY;
    HudText(v.L, y + 16.0f, v.hudColour, gTextTable[253]);
    // lapsDone counts completed laps, so the lap being driven is one more: 2 done of 3 shows 3/3.
    // At 3 done the table text takes over, where the sum would give 4/3.
    const wchar_t* count = car.lapsDone >= gSession.laps
                               ? gTextTable[303]
                               : HudFormat(L"%d/%d", {TEXT_ARG::Int(car.lapsDone + 1), TEXT_ARG::Int(gSession.laps)});
    HudText(v.L, y + 36.0f, HUD_WHITE, count);
}

}  // namespace

// Picks the columns by game mode and race state. The message, ghost gap and challenge columns also
// run their timers down by the frame time, so a second call for the same view in one frame would
// make them expire early.
void DrawHudColumns(HUD_VIEW& v)
{
    const PLAYER_SLOT& p = *v.player;
    wchar_t time[kTimeChars];
    DrawStarCounts(v);
    if (v.pickups && v.Not(GAME_MODE_TIME_TRIAL, GAME_MODE_PRACTICE, GAME_MODE_STUNT_ARENA, GAME_MODE_TEST_DRIVE))
        DrawAmmo(v);
    DrawRaceMessage(v);
    if (v.Racing()) DrawGhostGap(v);
    if (!v.finished && v.Not(GAME_MODE_BATTLE_TAG, GAME_MODE_PRACTICE, GAME_MODE_STUNT_ARENA, GAME_MODE_TEST_DRIVE))
        DrawTimeRow(v, v.T + 96.0f, v.hudColour, gTextTable[251], FormatSignedTime(time, kTimeChars, p.car.lapTimeMs));
    if (v.mode == GAME_MODE_BATTLE_TAG) DrawBattleTag(v);
    if (v.Not(GAME_MODE_TIME_TRIAL, GAME_MODE_BATTLE_TAG, GAME_MODE_PRACTICE, GAME_MODE_STUNT_ARENA,
              GAME_MODE_TEST_DRIVE)) {
        // A finished player has no current lap row, so the final time moves up from 136 into its
        // place at 96.
        if (!v.finished)
            DrawTimeRow(v, v.T + 136.0f, v.hudColour, gTextTable[252], FormatUnsignedTime(time, kTimeChars, gRaceTimeMs));
        else
            DrawTimeRow(v, v.T + 96.0f, v.hudColour, gTextTable[252],
                        FormatUnsignedTime(time, kTimeChars, p.finishTimeMs));
    }
    if (v.mode == GAME_MODE_TIME_TRIAL) DrawTimeTrial(v);
    DrawSpeed(v);
    DrawCameraReadout(v);
    if (v.Not(GAME_MODE_TIME_TRIAL, GAME_MODE_BATTLE_TAG, GAME_MODE_PRACTICE, GAME_MODE_STUNT_ARENA,
              GAME_MODE_TEST_DRIVE))
        DrawLapCounter(v);
}

// Fills the two rows above the current lap time, at 16 and 56, under the same mode filter. It does
// not test v.finished, so the caller decides whether they remain after the finish.
void DrawHudLastLaps(HUD_VIEW& v)
{
    if (!v.Not(GAME_MODE_BATTLE_TAG, GAME_MODE_PRACTICE, GAME_MODE_STUNT_ARENA, GAME_MODE_TEST_DRIVE)) return;
    wchar_t time[kTimeChars];
    const CAR& car = v.player->car;
    DrawTimeRow(v, v.T + 16.0f, v.hudColour, gTextTable[250], FormatSignedTime(time, kTimeChars, car.lastLapMs));
    DrawTimeRow(v, v.T + 56.0f, v.hudColour, gTextTable[249], FormatSignedTime(time, kTimeChars, car.bestLapMs));
}
