// The race HUD's pictures, drawn first: the bottom-left box, the
// failed-to-qualify panel, the Stunt Arena stars, the wrong-way and direction
// signs, the compass or the Battle Tag star pointer, the speed bars, the
// weapon slot and the network-lag icon.
#include <algorithm>
#include <cmath>

#include "frontend/frontend_services.h"
#include "frontend/menu/text_table.h"
#include "frontend/player_settings_values.h"
#include "objects/objects_services.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "physics/projection.h"
#include "platform/frame_clock.h"
#include "race/hud_format.h"
#include "race/hud_view.h"
#include "race/hud_widgets.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kViewLeft = 0, kViewTop = 4;   // in gViewRect
// The compass and the star pointer: the ahead sign's inner 60 x 60 texels.
constexpr float kNeedleUv[4][2] = {{2, 66}, {62, 66}, {62, 126}, {2, 126}};

// Turns a position on the 256-texel layout into a texture fraction: 64 gives 0.25.
float Texel(float t) { return t / 256.0f; }

bool CountdownOver() { return gCountdownMs == 0; }

// A fan of four corners around (cx, cy) in view units: corner k at angle
// a + k pi/2, x = cx - 32 m sin, y = cy + 32 cos, scaled into the view with
// the unscaled terms added after.
void DrawNeedle(float a, float cx, float cy, float addX, float addY, float m, uint32_t colour)
{
    // At a = 0 corner 0 lies 32 below the centre and corner 1 lies 32 to its left. An m of -1
    // swaps left and right; addX and addY escape gViewScale.
    for (int k = 0; k < 4; ++k) {
        const float angle = a + float(k) * kPi / 2.0f;
        DrawVertex& vertex = gQuadBuffer[k];
        // The buffer is global and reused, so fields not set below are cleared of earlier values.
        vertex = DrawVertex{};
        vertex.x = (cx - 32.0f * m * std::sin(angle)) * gViewScale.x + addX + gViewRect[kViewLeft];
        vertex.y = (cy + 32.0f * std::cos(angle)) * gViewScale.y + addY + gViewRect[kViewTop];
        vertex.w = 1.0f;
        vertex.colour = colour;
        vertex.u = Texel(kNeedleUv[k][0]);
        vertex.v = Texel(kNeedleUv[k][1]);
    }
    DrawPrimitives(gQuadBuffer, PRIM_FAN, 4, nullptr);
}

// Frames the text DrawHudResults draws later in the frame, using the same gFailBannerX, which is
// advanced after that text. For n = 20 the text starts at 248 - gFailBannerX and the panel at 244
// - gFailBannerX; the width of 8n + 8 leaves 4 units on either side. A change to the text's
// position or size must be matched here.
void DrawFailPanel()
{
    const float n = float(std::wcslen(gTextTable[246]));
    DrawFramedPanel(0, ((640.0f - n * 8.0f) / 2.0f - 4.0f - gFailBannerX + 8.0f) * gViewScale.x, 96.0f * gViewScale.y,
                    (n * 8.0f + 8.0f) * gViewScale.x, 24.0f * gViewScale.y);
}

void DrawStarRow(const HUD_VIEW& v)
{
    UseHudPage(HUD_STAR_PAGE);
    const int32_t total = std::min(gStarProgress.total, 64);
    // The clamp keeps the search below within the first 64 ids, even for a negative count.
    const int32_t collected = std::clamp(gStarProgress.collected, 0, 64);
    for (int32_t k = 0; k < total; ++k) {
        // Star k is lit when its number occurs anywhere among the collected ids, so their order
        // does not matter.
        const bool have = std::find(gStarProgress.ids, gStarProgress.ids + collected, uint8_t(k)) !=
                          gStarProgress.ids + collected;
        DrawScreenQuad(HUD_GLASS, float(v.Li + 16 + 20 * k), v.T + 16.0f, 16.0f, 16.0f, Texel(have ? 81.0f : 65.0f),
                       Texel(241.0f), Texel(14.0f), Texel(14.0f));
    }
}

// The wrong-way sign once the flag has lasted a second; true when it was drawn.
bool DrawWrongWay(const HUD_VIEW& v)
{
    const int32_t flag = v.player->progress.wrongWay;
    // The shown flag follows the player's flag after the two have differed for a full second,
    // which delays both appearing and vanishing. One frame of agreement restarts the count, so
    // brief flickers do not get through.
    if (gWrongWayShown == flag) {
        gWrongWayTimer = 0.0f;
    } else {
        gWrongWayTimer += gFrameDt;
        if (gWrongWayTimer >= 1.0f) gWrongWayShown = flag;
    }
    // Bit 256 of the wall clock makes the sign blink, 256 ms on and 256 ms off. The timer above
    // runs regardless of this test.
    if (!gWrongWayShown || !(gWallTimeMs & 256u) || v.finished || !CountdownOver()) return false;
    DrawScreenQuad(HUD_GLASS, 288.0f, v.T + 16.0f - v.O, 64.0f, 64.0f, Texel(129.0f), Texel(65.0f), Texel(62.0f),
                   Texel(62.0f));
    return true;
}

// The direction sign the message gates raised, fading in and out; its timer
// runs down whether or not it shows.
void DrawDirectionSign(const HUD_VIEW& v, bool wrongWayDrawn)
{
    PLAYER_SLOT& p = *v.player;
    if (p.signTime == 0.0f || v.finished) return;
    // Both signs use the same place on screen, so the wrong-way sign wins in the frames where it
    // is drawn.
    if (!wrongWayDrawn && p.signIndex >= 0 && p.signIndex < HUD_SIGN_COUNT) {
        const HUD_SIGN_RECT& r = kHudSigns[p.signIndex];
        float u = r.u, w = r.w;
        // Starting at the far edge with the width negated flips the picture: u 65, w 62 becomes
        // 127, -62. A row that is already mirrored flips back the same way.
        if (v.mirrored) {
            u += w;
            w = -w;
        }
        const uint32_t alpha = uint32_t(SignAlpha(p.signTime));
        DrawScreenQuad(alpha << 24 | (HUD_WHITE & 0xffffffu), 288.0f, v.T + 16.0f - v.O, 64.0f, 64.0f, Texel(u),
                       Texel(r.v), Texel(w), Texel(r.h));
    }
    // Held at exactly 0, the value the test at the top takes as no sign. From 640 it runs out in
    // about 0.9 seconds.
    p.signTime = std::max(0.0f, p.signTime - 720.0f * gFrameDt);
}

void DrawCompass(const HUD_VIEW& v)
{
    const float m = v.mirrored ? -1.0f : 1.0f;
    // The layout offsets go in as the unscaled terms, while the sink slide in v.U is part of the
    // scaled centre.
    DrawNeedle(v.player->progress.arrowAngle, 96.0f, v.U + 396.0f, v.L, v.layout.offsetY - 26.0f, m, HUD_GLASS);
}

void DrawStarPointer(const HUD_VIEW& v)
{
    const PLAYER_SLOT& p = *v.player;
    const WORLD_OBJECT* star = gBattleStarObject ? gBattleStarObject : FindActiveStar();
    const int32_t holder = GetBattleStarCarrierSlot();
    // The carrier gets no pointer, since the target would be the player's own car.
    if (!star || !p.body || holder == p.index) return;
    const WORLD_OBJECT* target = star;
    // While another car carries the star, that car's body is the target; without a valid holder
    // the star object itself is.
    if (holder >= 0 && holder < PLAYER_SLOT_COUNT && gPlayerSlots[holder].body) target = gPlayerSlots[holder].body;
    const RIGID_BODY& body = p.body->body;
    const VECTOR3 d = {target->body.pos.x - body.pos.x, target->body.pos.y - body.pos.y,
                       target->body.pos.z - body.pos.z};
    const VECTOR3 right = {body.matrix.m[0][0], body.matrix.m[0][1], body.matrix.m[0][2]};
    const VECTOR3 look = {body.matrix.m[2][0], body.matrix.m[2][1], body.matrix.m[2][2]};
    // The first term is 0 for a target straight ahead and pi/2 for one to the right. Adding 3 pi/4
    // puts corner 0 at 22.6 left of and above the centre, so the picture stands upright for a
    // target ahead and turns clockwise for one to the right.
    const float a = std::atan2(DotProduct(d, right), DotProduct(d, look)) + 3.0f * kPi / 4.0f;
    const float m = v.mirrored ? -1.0f : 1.0f;
    DrawNeedle(a, 320.0f, v.B + 380.0f + v.P, 0.0f, 0.0f, m, 0xffffffffu);
}

// The speed bars: each moves toward the car's speed, up four times as fast as down.
void UpdateSpeedBars(const PLAYER_SLOT& p)
{
    // A ratio of 2.25 fills bars 0 and 1 and gives bar 2 a target of 256 out of 1024. Should
    // topEnd be 0, the infinity or NaN that results is held to range by HudTrunc and HudRound.
    const float t = std::fabs(p.car.wheelSpeed / p.car.topEnd);
    const float floorT = std::floor(t);
    const int32_t whole = HudTrunc(floorT, 0, HUD_SPEED_BAR_COUNT + 1);
    const int32_t partial = HudRound((t - floorT) * 1024.0f, 0, 1024);
    // The step is in 1024ths: a frame of 0.016 s gives 16, so a bar empties in about a second and
    // fills in a quarter of one.
    const int32_t s = HudRound(gFrameDt * 1024.0f, 0, 1024);
    for (int32_t k = 0; k < HUD_SPEED_BAR_COUNT; ++k) {
        const int32_t target = k < whole ? 1024 : k == whole ? partial : 0;
        int32_t& level = gHudBarLevels[k];
        level = std::clamp(level, 0, 1024);
        // min and max stop the level at the target, so it cannot overshoot and swing around it.
        if (level < target) level = std::min(target, level + 4 * s);
        else level = std::max(target, level - s);
    }
}

// Copies b into the three colour bytes: 0x20 gives 0x202020. b must stay within 0..255, or it
// would carry into the next byte.
uint32_t Grey(int32_t b) { return uint32_t(b) * 0x010101u; }

void DrawWeaponSlot(const HUD_VIEW& v)
{
    const PLAYER_SLOT& p = *v.player;
    UseHudPage(HUD_PAGE);
    const TextureHandle* page = gTexturePages[HUD_PAGE].texture;
    const float y = v.T + 60.0f;
    // The large sheet and the 256 page hold the slot picture at different places, so the page's
    // size chooses the rectangle.
    if (page && page->width == uint32_t(HUD_ATLAS_SIZE) && page->height == uint32_t(HUD_ATLAS_SIZE))
        DrawScreenQuad(HUD_WHITE, float(v.Li), y, 64.0f, 64.0f, 750.0f / 1024.0f, 617.0f / 1024.0f, 274.0f / 1024.0f,
                       277.0f / 1024.0f);
    else
        DrawScreenQuad(HUD_WHITE, float(v.Li), y, 64.0f, 64.0f, Texel(190.0f), Texel(157.0f), Texel(64.0f),
                       Texel(64.0f));

    // -1 stands for an empty slot. Ammunition takes precedence over a running roulette.
    int32_t item = -1, fade = 0;
    if (p.ammo != 0) {
        item = p.heldWeapon;
    } else if (p.rouletteTime != 0.0f) {
        item = HudTrunc(p.rouletteItem, 0, HUD_WEAPON_COUNT);
        // The fraction becomes a cross-fade: rouletteItem 3.25 gives item 3 and fade 32, so item 3
        // is drawn at 0x606060 and item 4 at 0x202020, together 0x808080.
        fade = HudRound((p.rouletteItem - std::trunc(p.rouletteItem)) * 128.0f, 0, 128);
    }
    if (item == -1) return;
    UseHudBlend(1);
    // fade is nonzero only while the roulette runs, when base is 0x808080; as it is at most 128,
    // the subtraction below does not borrow between bytes.
    const uint32_t base = p.rouletteTime != 0.0f ? 0x808080u : 0xffffffu;
    const float x = float(v.Li + 16), iconY = v.T + 76.0f;
    DrawWeaponHudIcon(item, base - Grey(fade), x, iconY);
    // The modulo makes the last weapon fade into the first.
    if (fade != 0) DrawWeaponHudIcon((item + 1) % HUD_WEAPON_COUNT, Grey(fade), x, iconY);
    // Back to the vertex-alpha blend, which the lag icon drawn after this relies on.
    UseHudBlend(2);
}

// The network-lag icon: a remote car whose newest sample is a second or more old.
void DrawLagIcon(const HUD_VIEW& v)
{
    for (const PLAYER_SLOT* q = gPlayerList; q; q = q->next) {
        if (q->type != PLAYER_REMOTE) continue;
        const int32_t newest = q->car.sampleIndex[CAR_SAMPLE_COUNT - 1];
        if (newest < 0 || newest >= CAR_SAMPLE_COUNT) continue;
        const uint32_t time = q->car.samples[newest].timeMs;
        // The first test keeps a sample stamped ahead of the race clock from wrapping the unsigned
        // difference into a huge age.
        if (time > gRaceClockMs || gRaceClockMs - time < 1000u) continue;
        UseHudPage(HUD_PAGE);
        DrawScreenQuad(HUD_GLASS, float(v.Li + 20), v.T + 128.0f, 32.0f, 32.0f, Texel(64.0f), Texel(192.0f),
                       Texel(32.0f), Texel(32.0f));
        // One late car is enough; further ones would draw the same icon in the same place.
        return;
    }
}

}  // namespace

// Shared by the panel here and the banner text in DrawHudResults, so both appear under the same
// condition. The unsigned cast makes a finishPlace of -1 count as 3 or more; places 0 to 2
// qualify.
bool IsFailedToQualify(const HUD_VIEW& v)
{
    const int32_t state = gChampionship.raceEndState;
    return v.mode == GAME_MODE_CHAMPIONSHIP && (state == 3 || state == 5) && uint32_t(v.player->finishPlace) >= 3u &&
           gPlayerSlots[0].finishPlace != -1;
}

void DrawHudQuads(HUD_VIEW& v)
{
    const HUD_LAYOUT& l = v.layout;
    if (v.Racing())
        DrawBox(0, 8.0f - l.offsetX - v.R, v.B + 408.0f + v.V, v.mode == GAME_MODE_BATTLE_TAG ? 200.0f : 228.0f, 64.0f,
                34.0f, 0.0f);
    if (IsFailedToQualify(v)) DrawFailPanel();

    UseHudBlend(2);
    if (v.mode == GAME_MODE_STUNT_ARENA && !v.perPlayerStars && gStarProgress.total > 0) DrawStarRow(v);
    // The star row may have selected its own page, so the HUD page is chosen after it for the
    // signs and pointers.
    UseHudPage(HUD_PAGE);
    // DrawWrongWay runs as the argument, before the direction sign, and must be called each frame
    // for its timer to advance.
    if (v.Racing()) DrawDirectionSign(v, DrawWrongWay(v));
    if (!gPlayerSettings.route_arrows && !v.split && v.Not(GAME_MODE_BATTLE_TAG, GAME_MODE_PRACTICE,
                                                            GAME_MODE_STUNT_ARENA, GAME_MODE_TEST_DRIVE))
        DrawCompass(v);
    if (v.mode == GAME_MODE_BATTLE_TAG) DrawStarPointer(v);

    // Outside the mode tests, so the levels keep following the speed whenever the HUD is drawn,
    // and ahead of the bars so that they move first.
    UpdateSpeedBars(*v.player);
    DrawSpeedBars(gTexturePages[HUD_PAGE].texture, false, l.offsetX, v.R, l.offsetY - 26.0f);

    if (v.pickups && v.Not(GAME_MODE_TIME_TRIAL, GAME_MODE_PRACTICE, GAME_MODE_STUNT_ARENA, GAME_MODE_TEST_DRIVE))
        DrawWeaponSlot(v);
    if ((v.mode == GAME_MODE_MULTIPLAYER || v.mode == GAME_MODE_BATTLE_TAG || v.onlineStunt) && CountdownOver())
        DrawLagIcon(v);
}
