// The Battle Tag bot overlay of the online host: navigation links near the
// camera, each bot's path and aim, the ready star's marker, a header and a
// status line per bot, chosen by gBotDebugMode and gBotDebugSlot
// (ai/bot_debug.h), which the console command "/botdebug" sets. The race draw
// calls DrawBattleBotDebugOverlay (devtools/devtools_services.h) once per
// frame. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vector3.h"

struct DrawVertex;

// Colours: alpha in the top byte, then red, green, blue.
constexpr uint32_t BOT_OVERLAY_LINK_COLOUR = 0x6030CFFFu;      // navigation links
constexpr uint32_t BOT_OVERLAY_RECOVER_COLOUR = 0xFFFF40FFu;   // path of a recovering bot
constexpr uint32_t BOT_OVERLAY_CARRIER_COLOUR = 0xFFFFA030u;   // path of the star carrier
constexpr uint32_t BOT_OVERLAY_CHASE_COLOUR = 0xFFFF4040u;     // path of a chasing bot
constexpr uint32_t BOT_OVERLAY_PATH_COLOUR = 0xFFFFFF30u;      // any other path
constexpr uint32_t BOT_OVERLAY_AIM_COLOUR = 0xFF40FF40u;       // aim line and cross
constexpr uint32_t BOT_OVERLAY_STAR_COLOUR = 0xFFFFFF00u;      // ready star marker
constexpr uint32_t BOT_OVERLAY_HEADER_COLOUR = 0xFF60DFFFu;
constexpr uint32_t BOT_OVERLAY_TAG_COLOUR = 0xFFFFFF40u;
constexpr uint32_t BOT_OVERLAY_STATUS_COLOUR = 0xFFFFFFFFu;

constexpr float BOT_OVERLAY_LINK_RADIUS = 3500.0f;          // links of nodes this near the camera
constexpr size_t BOT_OVERLAY_LINK_VERTEX_CAP = 60000;       // no link added once the list holds this many
constexpr float BOT_OVERLAY_NEAREST = 12.0f;                // nearer than this in front of the eye: not projected
constexpr size_t BOT_OVERLAY_STATUS_BYTES = 200;            // longest status line, in UTF-8 bytes
constexpr size_t BOT_OVERLAY_NAME_BYTES = 24;               // longest name in it

// A world point through the current view onto the 640 x 480 canvas:
// {x, y, 0.5, 1}; false less than 12 in front of the eye or when x or y is
// not finite.
bool ProjectOverlayPoint(VECTOR3 p, DrawVertex& out);
// Appends the line a-b, both ends raised 8, as two vertices of `colour`;
// nothing when an end does not project or the line lies wholly beyond one
// edge of the canvas.
void AddOverlayLine(std::vector<DrawVertex>& lines, VECTOR3 a, VECTOR3 b, uint32_t colour);
// The status line of the battle bot in `slot` as drawn (UTF-8, at most 200
// bytes, the name at most 24, neither cut inside a character).
std::string FormatBotStatusLine(int32_t slot);

// The console command "/botdebug [on|off|nav|paths] [slot 0..29]" (the whole
// line); prints its answer to standard output.
void RunBotDebugCommand(const std::string& line);
