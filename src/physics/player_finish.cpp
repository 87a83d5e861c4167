// A player's finish: the finish table, the last Battle Tag players and the
// finish message.
#include <algorithm>

#include "frontend/frontend_services.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "platform/text_format.h"
#include "race/race_message.h"
#include "race/race_services.h"
#include "replay/replay_services.h"

namespace {

constexpr int32_t kBattleTag = 6;
constexpr int32_t kStuntArena = 9;
constexpr int kPlaceNameText = 226;      // "1st" .. "16th"
constexpr int kFinishLineText = 336;     // "%s place: %S"
constexpr int kFinishTimeText = 337;     // "Time: %02d:%02d:%03d"

const wchar_t* const kPlaceNames[16] = {L"1st",  L"2nd",  L"3rd",  L"4th",  L"5th",  L"6th",
                                         L"7th",  L"8th",  L"9th",  L"10th", L"11th", L"12th",
                                         L"13th", L"14th", L"15th", L"16th"};

const uint32_t kFinishColours[16] = {0xEB1010, 0x10EB10, 0x1010EB, 0xEB10EB, 0x10EBEB, 0xEBEB10,
                                     0xEB107D, 0x7DEB10, 0x107DEB, 0xEB7DEB, 0x7DEBEB, 0xEBEB7D,
                                     0x7D10EB, 0x10EB7D, 0xEB7D10, 0x7D7DEB};

bool gBattleSweepRunning = false;

const wchar_t* Text(int id, const wchar_t* fallback)
{
    const wchar_t* t = gTextTable[id];
    return t ? t : fallback;
}

// Inserts the finisher into gFinishTable and returns its place (30 when the
// table is full of earlier or equal times).
int32_t InsertFinisher(PLAYER_SLOT* slot, uint32_t t)
{
    int32_t i = 0;
    while (i < PLAYER_SLOT_COUNT && gFinishTable[i].timeMs != 0 && gFinishTable[i].timeMs <= t) ++i;
    if (i < PLAYER_SLOT_COUNT) {
        for (int32_t k = PLAYER_SLOT_COUNT - 1; k > i; --k) {
            gFinishTable[k] = gFinishTable[k - 1];
            if (gFinishTable[k].timeMs != 0 && gFinishTable[k].player) gFinishTable[k].player->finishPlace = k;
        }
        gFinishTable[i] = {t, slot};
    }
    return i;
}

// Battle Tag, split-screen or hosted online: once only CPU cars (or a single
// car) are left racing, they are finished at once, least star time first.
void SweepBattleTag(uint32_t t)
{
    if (gBattleSweepRunning || gSession.gameMode != kBattleTag) return;
    const bool hosting = gOnlineSessionActive && gOnlineIsHost;
    const bool splitOffline = !gOnlineSessionActive && gSplitRaceActive;
    if (!hosting && !splitOffline) return;

    PLAYER_SLOT* left[PLAYER_SLOT_COUNT];
    int n = 0;
    bool humanLeft = false;
    for (PLAYER_SLOT* p = gPlayerList; p && n < PLAYER_SLOT_COUNT; p = p->next) {
        if (p->type < PLAYER_LOCAL || p->type > PLAYER_CPU || p->finishTimeMs != 0) continue;
        left[n++] = p;
        if (p->type != PLAYER_CPU) humanLeft = true;
    }
    if (n == 0 || (n > 1 && humanLeft)) return;

    gBattleSweepRunning = true;
    std::sort(left, left + n, [](const PLAYER_SLOT* a, const PLAYER_SLOT* b) {
        if (a->battleTimeLeftMs != b->battleTimeLeftMs) return a->battleTimeLeftMs < b->battleTimeLeftMs;
        return a->index < b->index;
    });
    const uint32_t when = std::max(t, gRaceTimeMs);
    for (int k = 0; k < n; ++k) PlayerFinished(left[k], when);
    gBattleSweepRunning = false;
}

void PostFinishMessage(const PLAYER_SLOT* slot, uint32_t t)
{
    if (gSession.gameMode == kStuntArena && (gReplayViewing || gOnlineSessionActive || gSplitRaceActive)) return;
    const int32_t place = slot->finishPlace + 1;
    wchar_t placeName[16];
    if (place >= 1 && place <= 16) {
        const TEXT_ARG name = TEXT_ARG::Wide(Text(kPlaceNameText + place - 1, kPlaceNames[place - 1]));
        FormatWideText(placeName, 16, L"%s", &name, 1);
    } else {
        const TEXT_ARG number = TEXT_ARG::Int(place);
        FormatWideText(placeName, 16, L"%d.", &number, 1);
    }
    wchar_t line1[32], line2[32];
    const TEXT_ARG first[] = {TEXT_ARG::Wide(placeName), TEXT_ARG::Narrow(slot->playerName)};
    FormatWideText(line1, 32, Text(kFinishLineText, L"%s place: %S"), first, 2);
    const TEXT_ARG second[] = {TEXT_ARG::Int(t / 60000), TEXT_ARG::Int(t / 1000 % 60), TEXT_ARG::Int(t % 1000)};
    FormatWideText(line2, 32, Text(kFinishTimeText, L"Time: %02d:%02d:%03d"), second, 3);
    PostRaceMessage(line1, line2, kFinishColours[slot->index & 15], 0xEBEBEB, 1, 2.0f);
}

} // namespace

void PlayerFinished(PLAYER_SLOT* slot, uint32_t timeMs)
{
    // A time of 0 would be the table's empty marker and scramble the places
    // of later finishers.
    const uint32_t t = timeMs != 0 ? timeMs : 1;
    slot->finishTimeMs = t;
    if (gSplitRaceActive) {
        // The car leaves play: other cars pass through it.
        slot->car.controlState = 2;
        if (slot->body) slot->body->body.bodyCollide = 0;
    }
    slot->finishPlace = InsertFinisher(slot, t);
    SweepBattleTag(t);
    PostFinishMessage(slot, t);
    if (slot == gViewPlayer && slot->body) SetFollowCamera(gCurrentCamera, slot->body, 5);
}
