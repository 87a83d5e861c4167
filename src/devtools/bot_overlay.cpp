// The bot overlay: each bot's trail and route points as lines over the
// world, and its held pickup and count over its car.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "devtools/overlay_draw_pass.h"
#include "devtools/race_debug_tools.h"
#include "frontend/menu/menu_font.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "physics/projection.h"
#include "platform/text_format.h"
#include "race/cameras.h"
#include "race/hud_tables.h"
#include "race/hud_widgets.h"
#include "race/session_state.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"

bool gShowBotPaths = false;
bool gShowBotPickups = false;

namespace {

constexpr float kTrailRestart = 2000.0f;   // a jump this far starts a new trail
constexpr float kTrailSpacing = 40.0f;     // a new point once the bot is this far from the last
constexpr float kLineRise = 12.0f;         // lines float above the positions (+y is down)
constexpr float kLabelRise = 110.0f;       // the pickup label above the car
constexpr uint32_t kTrailColour = 0xFF40C0FFu;   // (64, 192, 255)
constexpr uint32_t kRouteColour = 0xFF40FF60u;   // (64, 255, 96)
constexpr uint32_t kLabelColour = 0xFFFFFF40u;   // (255, 255, 64)
constexpr uint32_t kIconColour = 0xFFFFFFFFu;
constexpr float kIconSize = 32.0f;
constexpr float kIconCell = 0.125f;        // 32 texels of a 256-texel page
constexpr float kLabelScale = 0.65f;
constexpr int32_t kPickupPage = 86;
constexpr float kCanvasWidth = 640.0f;
constexpr float kCanvasHeight = 480.0f;

// Blend function values and the last word of the draw state the overlay uses.
constexpr int32_t kIconBlend = 1;
constexpr int32_t kIconStateMode = 1;

// True in an online race on every machine but the active host. CollectBotDebugPath then reads
// gOnlineBotPaths as it stands instead of rebuilding it.
bool OnlineClient() { return gInOnlineRace && !(gOnlineSessionActive && gOnlineIsHost); }

VECTOR3 Raised(VECTOR3 p, float by) { return {p.x, p.y - by, p.z}; }

// Left squared to save the root, so callers must compare it with a squared distance.
float DistanceSquared(VECTOR3 a, VECTOR3 b)
{
    const VECTOR3 d = a - b;
    return DotProduct(d, d);
}

// The bot's trail with its position of this frame.
void ExtendTrail(std::vector<VECTOR3>& trail, VECTOR3 p)
{
    if (trail.empty()) {
        // The restart test must come before the spacing test, because a far jump passes both. With
        // the last point 30 away nothing is added, at 50 a point is added, and at 2500 the old
        // trail is dropped so that no line crosses the world.
        trail.push_back(p);
    } else if (DistanceSquared(p, trail.back()) > kTrailRestart * kTrailRestart) {
        trail.clear();
        trail.push_back(p);
    } else if (DistanceSquared(p, trail.back()) > kTrailSpacing * kTrailSpacing) {
        trail.push_back(p);
    }
    // Drops the oldest points from the front, keeping the newest BOT_TRAIL_LIMIT.
    if (trail.size() > size_t(BOT_TRAIL_LIMIT)) trail.erase(trail.begin(), trail.end() - BOT_TRAIL_LIMIT);
}

// A segment raised above both ends, when both ends project.
void AddSegment(std::vector<DrawVertex>& lines, VECTOR3 a, VECTOR3 b, uint32_t colour)
{
    DrawVertex from{}, to{};
    // There is no clipping at the near distance: a segment with one end behind it is left out
    // whole. Both vertices are added or neither, which keeps the list in the pairs that PRIM_LINES
    // reads.
    if (!ProjectDebugPoint(Raised(a, kLineRise), &from) || !ProjectDebugPoint(Raised(b, kLineRise), &to)) return;
    from.colour = to.colour = colour;
    lines.push_back(from);
    lines.push_back(to);
}

// The player is a bot of the race the overlay labels.
bool IsLabelledBot(const PLAYER_SLOT& p)
{
    // The range test comes first because the index is used on gDetachedCarSlots right after it.
    // The body test covers DrawPickupLabels, which reads the position through that pointer.
    if (p.index < 0 || p.index >= DEBUG_SLOT_COUNT || gDetachedCarSlots[p.index] || !p.body) return false;
    // Online, the roster decides who is a bot, and the slot's type is not consulted.
    return gInOnlineRace ? IsRosterBotEntry(p.index) : p.type == PLAYER_CPU;
}

// Gathers the segments of all bots into one list for a single draw call. Trails grow only here, so
// they stand still while gShowBotPaths is off. When it comes on again, a bot that moved 1500
// meanwhile gets one straight segment, and one that moved 2500 gets a new trail.
void DrawPaths()
{
    std::vector<DrawVertex> lines;
    VECTOR3 route[BOT_DEBUG_PATH_LIMIT];
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (!IsActiveBotSlot(p->index)) continue;
        const VECTOR3 pos = p->body->body.pos;
        std::vector<VECTOR3>& trail = gBotTrails[p->index];
        ExtendTrail(trail, pos);
        for (size_t i = 1; i < trail.size(); ++i) AddSegment(lines, trail[i - 1], trail[i], kTrailColour);
        const int32_t count = CollectBotDebugPath(p->index, route);
        // The route starts at the bot itself: points A, B, C give the segments bot-A, A-B and B-C.
        for (int32_t i = 0; i < count; ++i) AddSegment(lines, i == 0 ? pos : route[i - 1], route[i], kRouteColour);
    }
    if (!lines.empty()) DrawPrimitives(lines.data(), PRIM_LINES, uint32_t(lines.size()), nullptr);
}

void DrawPickupLabels()
{
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (!IsLabelledBot(*p)) continue;
        DrawVertex at{};
        if (!ProjectDebugPoint(Raised(p->body->body.pos, kLabelRise), &at)) continue;
        // Only the anchor point is tested, so an icon may hang over the edge: at x = 0 it spans
        // -16 to 16.
        if (at.x < 0.0f || at.x > kCanvasWidth || at.y < 0.0f || at.y > kCanvasHeight) continue;
        // The range check guards the index into kWeaponFallbackCell. A bot without a pickup gets
        // no icon but still gets its text, with a count of 0.
        if (p->ammo > 0 && p->heldWeapon >= 0 && p->heldWeapon < HUD_WEAPON_COUNT) {
            SelectTexturePage(kPickupPage);
            gDrawState.blendEnable = 1;
            gDrawState.blendFunction = kIconBlend;
            gDrawState.stateMode = kIconStateMode;
            const int16_t* cell = kWeaponFallbackCell[p->heldWeapon];
            // The icon is centred on the anchor's x and ends at its y: an anchor at (320, 200)
            // gives 304..336 by 168..200. Cell positions are in texels, so 64 becomes 0.25 of the
            // page.
            DrawScreenQuad(kIconColour, at.x - kIconSize / 2.0f, at.y - kIconSize, kIconSize, kIconSize,
                           float(cell[0]) / 256.0f, float(cell[1]) / 256.0f, kIconCell, kIconCell);
        }
        // Tested after the icon, so icons still appear when the font has no texture.
        if (!gMenuFont || !gMenuFont->texture) continue;
        // The icon above changed the page and blend state, so the text state is set up again for
        // each label.
        ResetTextDrawState();
        const TEXT_ARG args[] = {TEXT_ARG::Int(p->index), TEXT_ARG::Int(p->ammo)};
        wchar_t label[32];
        FormatWideText(label, 32, L"[%d] x%d", args, 2);
        SetTextScale(kLabelScale, kLabelScale);
        DrawText(at.x, at.y, kLabelColour, label, TEXT_CENTRE | TEXT_CENTRE_Y, 0.0f);
    }
}

} // namespace

// Fills `out` from one of three sources and returns how many points it wrote, at most
// BOT_DEBUG_PATH_LIMIT. A client copies the route held in gOnlineBotPaths. Elsewhere Battle Tag
// reads the bot's navigation path directly, and other modes rebuild gOnlineBotPaths from the bot's
// AI nodes first. Entries of `out` past the returned count are left untouched.
int32_t CollectBotDebugPath(int32_t slot, VECTOR3 out[BOT_DEBUG_PATH_LIMIT])
{
    if (!IsActiveBotSlot(slot)) return 0;
    std::vector<VECTOR3>& route = gOnlineBotPaths[slot];
    if (!OnlineClient()) {
        route.clear();
        const PLAYER_SLOT& bot = gPlayerSlots[slot];
        if (gSession.gameMode == GAME_MODE_BATTLE_TAG) {
            const bool drivesBots = gSplitRaceActive || (gOnlineSessionActive && gOnlineIsHost);
            if (!drivesBots || bot.type != PLAYER_CPU) return 0;
            const BOT_STATE& state = gBotStates[slot];
            int32_t count = 0;
            // Starting at pathCursor leaves out the nodes before it. A node number outside
            // gNavNodes is skipped without using up one of the places in `out`.
            for (size_t i = state.pathCursor; i < state.path.size() && count < BOT_DEBUG_PATH_LIMIT; ++i) {
                const int32_t node = state.path[i];
                if (node >= 0 && size_t(node) < gNavNodes.size()) out[count++] = gNavNodes[size_t(node)].position;
            }
            // With no usable path node left, the aim point alone serves as the route, giving one
            // line from the bot.
            if (count == 0 && state.hasAim) out[count++] = state.aim;
            return count;
        }
        if (const AI_NODE* node = bot.ai.aiNode) {
            route.push_back(node->linePoint);
            const AI_NODE* next = bot.ai.aiTargetNode;
            // The same node twice would add a segment of no length.
            if (next && next != node) route.push_back(next->linePoint);
        }
    }
    const int32_t count = int32_t(std::min(route.size(), size_t(BOT_DEBUG_PATH_LIMIT)));
    for (int32_t i = 0; i < count; ++i) out[i] = route[size_t(i)];
    return count;
}

// Transforms the point as a row vector: column 2 of the view matrix gives the depth, columns 0 and
// 1 the x and y that are divided by it and moved to the screen centre.
bool ProjectDebugPoint(const VECTOR3& p, DrawVertex* out)
{
    const MATRIX3& m = gViewMatrix;
    const VECTOR3& t = gViewTranslation;
    float d = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + t.z;
    if (!(d >= gNearPlane)) return false;   // behind the near distance, or not a number
    // Keeps the divisor at 1 or more when gNearPlane is smaller: a depth of 0.5 divides by 1.
    d = std::max(d, 1.0f);
    const float x = (p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + t.x) / d + gScreenCentre.x;
    const float y = (p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + t.y) / d + gScreenCentre.y;
    out->x = x;
    out->y = y;
    out->z = 0.5f;
    out->w = 1.0f;
    // `out` is already filled when this returns false, so callers must go by the result and not by
    // the vertex.
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(d);
}

void DrawBotDebugOverlay()
{
    if ((!gShowBotPaths && !gShowBotPickups) || !gCurrentCamera) return;
    // Named so that it lives until the function returns; an unnamed temporary would be destroyed
    // before DrawPaths ran.
    const OverlayDrawPass pass;
    if (gShowBotPaths) DrawPaths();
    if (gShowBotPickups) DrawPickupLabels();
}
