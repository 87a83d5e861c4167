// The developer's tools inside a running race, switched from the console:
//
//   - noclip: the local car flies through the world under the keyboard (W/S
//     along its heading, A/D sideways, E up, Q down, the arrows turn it,
//     Shift four times as fast); its body takes no part in the physics;
//   - the free camera: the view leaves the car and flies with the same keys,
//     the Up and Down arrows pitching it; with both on, the keys move only
//     the camera;
//   - debug bots: CPU drivers added to the race while it runs, and taken out
//     again. A bot taken out keeps its slot and body but leaves the active
//     list (detached); the next bot added reuses the slot, and a reset or the
//     end of the race links every detached slot back;
//   - the bot overlay: each bot's trail, its chosen route points and, over
//     its car, its held pickup and count.
//
// The online session uses the same bot operations and route points; the race
// update runs the free camera each frame (devtools/devtools_services.h) and
// the race draw the overlay. While noclip or the free camera is on the local
// players' controls are zero (gNoclipEnabled, gFreecamEnabled).
//
// Keys come from the input layer's snapshot of the keyboard (gDeviceInput)
// and its focus flag (gPointerInput). Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "devtools/devtools_services.h"
#include "platform/vector3.h"

struct DrawVertex;
struct PLAYER_SLOT;

constexpr int32_t DEBUG_SLOT_COUNT = 30;
constexpr int32_t BOT_TRAIL_LIMIT = 128;         // points a trail keeps, oldest dropped
constexpr int32_t BOT_DEBUG_PATH_LIMIT = 32;     // route points CollectBotDebugPath hands out
constexpr float FREECAM_PITCH_LIMIT = 1.5f;      // radians either way

// Heading shared by the free camera and noclip: 0 looks along +z, growing
// towards +x. Pitch is the free camera's, positive looks down (+y is down).
extern VECTOR3 gFreecamPosition;
extern float gFreecamYaw;
extern float gFreecamPitch;

extern bool gShowBotPaths;                                   // trails and route points
extern bool gShowBotPickups;                                 // pickup icon and count over each bot
extern bool gDetachedCarSlots[DEBUG_SLOT_COUNT];             // taken out by RemoveDebugBot
extern std::vector<VECTOR3> gBotTrails[DEBUG_SLOT_COUNT];    // positions passed, oldest first
// Route points per slot: worked out here on the host or offline, or, on an
// online client, as the host's snapshots sent them.
extern std::vector<VECTOR3> gOnlineBotPaths[DEBUG_SLOT_COUNT];

// --- Noclip and the free camera --------------------------------------------------------
// Noclip on (nothing when it is on already or the local car has no body): the
// body's move and post-collision handlers, collision class and both collision
// words are kept aside and cleared; the heading becomes the car's.
void StartNoclip();
// Puts the kept values back with the body at rest; noclip off in every case.
void EndNoclip();
// The free camera on at the current camera's eye and heading.
void StartFreecam();
// The free camera off; the current camera follows the local car again.
void EndFreecam();
bool IsNoclipOrFreecamActive();

// --- The player list and bots ----------------------------------------------------------
// Appends the slot at the tail of gPlayerList; the count grows by one.
void LinkPlayerSlot(PLAYER_SLOT* slot);
// Slot 0..29 taken out by RemoveDebugBot.
bool IsCarSlotDetached(int32_t slot);
// Slot 0..29, not detached, with a car body, and a bot: its roster entry's in
// a launched online race, else a CPU driver.
bool IsActiveBotSlot(int32_t slot);
// A CPU bot with the car `carIndex`, in `slot` (-1: the lowest detached slot,
// else a new one), placed in the rows beside and ahead of the local car. Null
// when nothing was added: a car outside the catalogue, 30 players, no local
// player, a slot outside -1..29, or no free slot. A requested slot that the
// slot pool does not hand out throws "Debug bot slot mismatch", the bot it
// made taken out again first.
PLAYER_SLOT* AddDebugBot(int32_t carIndex, int32_t slot);
// Takes an active bot out of the race (see above); false, changing nothing,
// for any other slot.
bool RemoveDebugBot(int32_t slot);

// --- The overlay -----------------------------------------------------------------------
// The bot's route points (at most 32) into `out`: the Battle Tag planner's
// path where this peer drives the bots, the CPU driver's current and next
// route nodes in other modes, or what the host sent to an online client.
// 0 for a slot that is not an active bot.
int32_t CollectBotDebugPath(int32_t slot, VECTOR3 out[BOT_DEBUG_PATH_LIMIT]);
// A world point on the canvas through the current view: false behind the
// near distance or when the result is not finite.
bool ProjectDebugPoint(const VECTOR3& point, DrawVertex* out);
