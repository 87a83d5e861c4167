// The Battle Tag bot overlay of the online host.
#include "devtools/battle_bot_overlay.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/battle_bot_controller.h"
#include "ai/bot_debug.h"
#include "devtools/console_log.h"
#include "devtools/devtools_services.h"
#include "devtools/overlay_draw_pass.h"
#include "frontend/menu/menu_font.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "physics/projection.h"
#include "race/cameras.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"

namespace {

// Draws the bots' navigation links, paths, aim points and the ready star as screen-space lines,
// then a header, slot tags and status rows as text. World points go through ProjectOverlayPoint,
// and AddOverlayLine gathers the visible segments in one vertex list that
// DrawBattleBotDebugOverlay submits in a single call before any text. The debug mode bits choose
// the parts, and one filter decides which bots appear in both lines and text. The code reads the
// bot, camera and player state and changes none of it.
constexpr float kCanvasWidth = 640.0f;
constexpr float kCanvasHeight = 480.0f;
constexpr float kLineRise = 8.0f;      // lines float above their ends (+y is down)
constexpr float kTagRise = 100.0f;     // the slot tag above the car
constexpr float kStarMarker = 250.0f;  // the ready star's marker rises this far
constexpr float kAimCross = 40.0f;     // half the aim cross
constexpr float kTextScale = 0.55f;
constexpr float kHeaderX = 10.0f, kHeaderY = 65.0f;
constexpr float kStatusFirstY = 80.0f, kStatusStep = 14.0f;

VECTOR3 Raised(VECTOR3 p, float by) { return {p.x, p.y - by, p.z}; }

// The camera test also guards AddLinks, which reads gCurrentCamera without checking it again.
bool OverlayShown()
{
    return gBotDebugMode != BOT_DEBUG_OFF && !gSplitRaceActive && gInOnlineRace && gOnlineIsHost &&
           gOnlineSessionActive && gSession.gameMode == GAME_MODE_BATTLE_TAG && gCurrentCamera &&
           !gSession.paused;
}

// The bots steps 4 and 8 show: battle bots in slots 0..29 that pass the filter.
bool Shown(const PLAYER_SLOT& p)
{
    // The body and index tests are preconditions for AddBot and DrawBotText, which follow p.body
    // and index gBotStates unchecked. A filter of -1 shows all battle bots.
    return p.body && IsBattleBot(p) && p.index >= 0 && p.index < BOT_SLOT_COUNT &&
           (gBotDebugSlot == -1 || gBotDebugSlot == p.index);
}

// The first match wins: a recovering bot that carries the star and has a target still gets the
// recover colour.
uint32_t PathColour(const PLAYER_SLOT& p, const BOT_STATE& state)
{
    if (state.recoverTime > 0.0f) return BOT_OVERLAY_RECOVER_COLOUR;
    if (GetBattleStarCarrierSlot() == p.index) return BOT_OVERLAY_CARRIER_COLOUR;
    if (state.targetSlot >= 0) return BOT_OVERLAY_CHASE_COLOUR;
    return BOT_OVERLAY_PATH_COLOUR;
}

void AddLinks(std::vector<DrawVertex>& lines)
{
    const VECTOR3 eye = gCurrentCamera->pos;
    for (size_t i = 0; i < gNavNodes.size(); ++i) {
        const NAV_NODE& node = gNavNodes[i];
        const VECTOR3 d = node.position - eye;
        // Squared distances are compared, which saves a square root per node.
        if (DotProduct(d, d) > BOT_OVERLAY_LINK_RADIUS * BOT_OVERLAY_LINK_RADIUS) continue;
        for (const int32_t to : node.links) {
            // A link is drawn only from its lower-numbered end, so 3-7 listed at both nodes gives
            // one line, from node 3. This also drops negative targets and links from a node to
            // itself.
            if (to <= int32_t(i) || size_t(to) >= gNavNodes.size()) continue;
            // AddLinks runs first on an empty list, so the cap limits the mesh alone and leaves
            // the bots' lines their room.
            if (lines.size() >= BOT_OVERLAY_LINK_VERTEX_CAP) return;
            AddOverlayLine(lines, node.position, gNavNodes[size_t(to)].position, BOT_OVERLAY_LINK_COLOUR);
        }
    }
}

// The path starts at the car and goes on from pathCursor, leaving out the nodes before it.
void AddBot(std::vector<DrawVertex>& lines, const PLAYER_SLOT& p)
{
    const BOT_STATE& state = gBotStates[p.index];
    const uint32_t colour = PathColour(p, state);
    VECTOR3 from = p.body->body.pos;
    for (size_t i = state.pathCursor; i < state.path.size(); ++i) {
        const int32_t node = state.path[i];
        // A bad node ends the path; skipping it would draw a line between two nodes that do not
        // follow each other.
        if (node < 0 || size_t(node) >= gNavNodes.size()) break;
        const VECTOR3 to = gNavNodes[size_t(node)].position;
        AddOverlayLine(lines, from, to, colour);
        from = to;
    }
    if (state.hasAim) {
        const VECTOR3 a = state.aim;
        AddOverlayLine(lines, p.body->body.pos, a, BOT_OVERLAY_AIM_COLOUR);
        AddOverlayLine(lines, {a.x - kAimCross, a.y, a.z}, {a.x + kAimCross, a.y, a.z}, BOT_OVERLAY_AIM_COLOUR);
        AddOverlayLine(lines, {a.x, a.y, a.z - kAimCross}, {a.x, a.y, a.z + kAimCross}, BOT_OVERLAY_AIM_COLOUR);
    }
}

// At most maxBytes of UTF-8, cut before a character the limit would split.
std::string CutUtf8(std::string text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    // text[cut] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), its
    // character began earlier, so the cut moves back to that character's lead byte. "aé" is 3
    // bytes; with a limit of 2 the cut moves to 1 and leaves "a".
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
    text.resize(cut);
    return text;
}

// y is the caller's row position. It advances even when the tag is off screen, so that the status
// rows stay evenly spaced.
void DrawBotText(const PLAYER_SLOT& p, float& y)
{
    DrawVertex tag{};
    if (ProjectOverlayPoint(Raised(p.body->body.pos, kTagRise), tag) && tag.x > 5.0f && tag.x < 620.0f &&
        tag.y > 5.0f && tag.y < 465.0f) {
        const std::wstring text = L"[" + std::to_wstring(p.index) + L"]";
        SetUiPass(false);
        DrawText(tag.x, tag.y, BOT_OVERLAY_TAG_COLOUR, text.c_str(), 0, 0.0f);
        SetUiPass(true);
    }
    const std::wstring status = DecodeUtf8(FormatBotStatusLine(p.index));
    DrawText(10.0f, y, BOT_OVERLAY_STATUS_COLOUR, status.c_str(), 0, 0.0f);
    y += kStatusStep;
}

} // namespace

// The point is multiplied as a row vector by the view matrix, moved by the translation, divided by
// depth and shifted to the screen centre. A view x of 40,000 at depth 400 with the centre at 320
// lands at 420. The result in out counts only when this returns true.
bool ProjectOverlayPoint(VECTOR3 p, DrawVertex& out)
{
    const MATRIX3& v = gViewMatrix;
    const VECTOR3& t = gViewTranslation;
    const float z = p.x * v.m[0][2] + p.y * v.m[1][2] + p.z * v.m[2][2] + t.z;
    if (!(z >= BOT_OVERLAY_NEAREST)) return false;   // too near, behind, or not a number
    // Keeps the divisor at 1 or more whatever BOT_OVERLAY_NEAREST is.
    const float d = std::max(z, 1.0f);
    const float x = (p.x * v.m[0][0] + p.y * v.m[1][0] + p.z * v.m[2][0] + t.x) / d + gScreenCentre.x;
    const float y = (p.x * v.m[0][1] + p.y * v.m[1][1] + p.z * v.m[2][1] + t.y) / d + gScreenCentre.y;
    out.x = x;
    out.y = y;
    out.z = 0.5f;
    out.w = 1.0f;
    return std::isfinite(x) && std::isfinite(y);
}

// A line with either end too near or behind the camera is dropped whole, not clipped. Both
// vertices are added together or not at all, as PRIM_LINES takes them in pairs.
void AddOverlayLine(std::vector<DrawVertex>& lines, VECTOR3 a, VECTOR3 b, uint32_t colour)
{
    DrawVertex pa{}, pb{};
    if (!ProjectOverlayPoint(Raised(a, kLineRise), pa) || !ProjectOverlayPoint(Raised(b, kLineRise), pb)) return;
    // Rejects a line only when both ends lie beyond the same edge: one from x = -50 to x = 700 may
    // cross the canvas and is kept.
    if ((pa.x < 0.0f && pb.x < 0.0f) || (pa.x > kCanvasWidth && pb.x > kCanvasWidth) ||
        (pa.y < 0.0f && pb.y < 0.0f) || (pa.y > kCanvasHeight && pb.y > kCanvasHeight))
        return;
    pa.colour = pb.colour = colour;
    lines.push_back(pa);
    lines.push_back(pb);
}

std::string FormatBotStatusLine(int32_t slot)
{
    if (slot < 0 || slot >= BOT_SLOT_COUNT) return "";
    const PLAYER_SLOT& p = gPlayerSlots[slot];
    const BOT_STATE& state = gBotStates[slot];
    // strnlen bounds the read in case the name fills its array without a terminator.
    const std::string name = CutUtf8(std::string(p.playerName, strnlen(p.playerName, sizeof p.playerName)),
                                     BOT_OVERLAY_NAME_BYTES);
    const VECTOR3 vel = p.body ? p.body->body.vel : VECTOR3{0.0f, 0.0f, 0.0f};
    // Ground speed only; rising or falling does not count.
    const float speed = std::sqrt(vel.x * vel.x + vel.z * vel.z);
    // Negative throttle means accelerating.
    const char* throttle = state.lastThrottle < 0 ? "GAS" : state.lastThrottle == 0 ? "COAST" : "BRAKE";
    char line[512];
    // The slot is a 32-bit value: %d rather than this platform's 64-bit %ld.
    std::snprintf(line, sizeof line, "[%d] %s: %s target=%d speed=%.0f %s path=%zu/%zu", int(slot), name.c_str(),
                  BotSituationLabel(GetBotSituation(p, state)), int(state.targetSlot), double(speed), throttle,
                  size_t(state.pathCursor), state.path.size());
    return CutUtf8(line, BOT_OVERLAY_STATUS_BYTES);
}

void DrawBattleBotDebugOverlay()
{
    if (!OverlayShown()) return;
    const OverlayDrawPass pass;
    std::vector<DrawVertex> lines;

    if (gBotDebugMode & BOT_DEBUG_NAV) AddLinks(lines);
    if (gBotDebugMode & BOT_DEBUG_PATHS)
        for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next)
            if (Shown(*p)) AddBot(lines, *p);
    // The star marker does not depend on the mode bits: it shows whenever the overlay does and a
    // star is active.
    if (const WORLD_OBJECT* star = FindActiveStar())
        AddOverlayLine(lines, star->body.pos, Raised(star->body.pos, kStarMarker), BOT_OVERLAY_STAR_COLOUR);
    if (!lines.empty()) DrawPrimitives(lines.data(), PRIM_LINES, uint32_t(lines.size()), nullptr);

    SetUiPass(true);
    ResetTextDrawState();
    // Without the font only the text is left out; the lines are already drawn.
    if (gMenuFont) {
        SetTextScale(kTextScale, kTextScale);
        DrawText(kHeaderX, kHeaderY, BOT_OVERLAY_HEADER_COLOUR,
                 L"BOT DEBUG: cyan mesh | green aim | red chase | orange flee", 0, 0.0f);
        if (gBotDebugMode & BOT_DEBUG_PATHS) {
            float y = kStatusFirstY;
            for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next)
                if (Shown(*p)) DrawBotText(*p, y);
        }
    }
}
