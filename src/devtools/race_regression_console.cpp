// The race regressions of the debug console: the camera of a paused race
// while rockets are granted, noclip held across frames, the tools after a
// race reload, and the sequences of the noclip, free camera, bot and pickup
// commands. Every console line runs with the in-race flag set unless said.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "devtools/race_debug_tools.h"
#include "devtools/race_regressions.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/car_controls.h"
#include "physics/player_slots.h"
#include "platform/local_input.h"
#include "race/cameras.h"
#include "race/session_state.h"

namespace {

void Console(const std::string& line, bool inRace = true) { ExecuteConsoleCommand(line, inRace); }

void Require(bool ok, const char* message)
{
    if (!ok) throw std::runtime_error(message);
}

bool SameBytes(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// The body takes no part in the physics: no move handler, no collisions.
bool OutOfPhysics(const WORLD_OBJECT& body)
{
    return !body.onMove && body.body.worldCollide == 0 && body.body.bodyCollide == 0;
}

// What noclip keeps aside and gives back.
struct BODY_PHYSICS {
    explicit BODY_PHYSICS(const WORLD_OBJECT& o)
        : onMove(o.onMove), collisionClass(o.collisionClass), worldCollide(o.body.worldCollide),
          bodyCollide(o.body.bodyCollide)
    {
    }
    bool operator==(const BODY_PHYSICS&) const = default;
    OBJECT_HANDLER onMove;
    int32_t collisionClass;
    int32_t worldCollide;
    int32_t bodyCollide;
};

// With every key and button of the local input records held, the local
// controls read nothing while noclip or the free camera is on. The records
// and the player's controls are put back.
bool ControlsSuppressed(PLAYER_SLOT& local)
{
    LocalInputState saved[4];
    std::memcpy(saved, gLocalInputs, sizeof saved);
    const CONTROL_INPUT controls = local.controls;
    for (LocalInputState& input : gLocalInputs) {
        input.buttons = 0xFFFF;
        for (uint8_t& a : input.actions) a = 255;
        input.leftStick.x = 1.0f;
    }
    ReadLocalControls(&local);
    const bool zero = local.controls.steer == 0 && local.controls.throttle == 0 && local.controls.buttons == 0;
    std::memcpy(gLocalInputs, saved, sizeof saved);
    local.controls = controls;
    return zero;
}

int32_t LowestActiveBot()
{
    for (int32_t i = 0; i < PLAYER_SLOT_COUNT; ++i)
        if (IsActiveBotSlot(i)) return i;
    return -1;
}

bool Drawn(int32_t slot)
{
    const WORLD_OBJECT* body = gPlayerSlots[slot].body;
    return body && (body->passFlags & OBJECT_PASS_DRAW);
}

bool DrawnOrMoved(int32_t slot)
{
    const WORLD_OBJECT* body = gPlayerSlots[slot].body;
    return body && (body->passFlags & (OBJECT_PASS_DRAW | OBJECT_PASS_MOVE));
}

bool Holds(const PLAYER_SLOT& p, int32_t weapon, int32_t ammo) { return p.heldWeapon == weapon && p.ammo == ammo; }

} // namespace

// ---- The paused camera ------------------------------------------------------------------

void BeginPauseCamera(const std::string&)
{
    RegressionLocalPlayer();
    Require(gSession.paused && gCurrentCamera, "Camera regression requires a paused race");
    gRaceRegressionState.camera = *gCurrentCamera;
    Console("/pickup firework 99");
}

void EndPauseCamera(const std::string&)
{
    const PLAYER_SLOT& local = RegressionLocalPlayer();
    Require(gCurrentCamera != nullptr, "Paused camera moved while granting debug rockets");
    const CAMERA& was = gRaceRegressionState.camera;
    const CAMERA& now = *gCurrentCamera;
    const int matrix = SameBytes(&was.matrix, &now.matrix, sizeof now.matrix) ? 0 : 1;
    std::printf("Pause camera: paused=%ld ammo=%ld timer=%f/%f position=%f,%f,%f / %f,%f,%f matrix=%d\n",
                long(gSession.paused), long(local.ammo), double(was.clock), double(now.clock), double(was.pos.x),
                double(was.pos.y), double(was.pos.z), double(now.pos.x), double(now.pos.y), double(now.pos.z),
                matrix);
    std::fflush(stdout);
    const bool still = gSession.paused && local.ammo == 99 && SameBytes(&was.pos, &now.pos, sizeof now.pos) &&
                       matrix == 0 && was.clock == now.clock;
    Require(still, "Paused camera moved while granting debug rockets");
}

// ---- Noclip across frames and a reload --------------------------------------------------

void HoldDebugNoclip(const std::string&)
{
    RegressionLocalPlayer();
    Console("/noclip on");
}

void EndDebugNoclip(const std::string&)
{
    const WORLD_OBJECT& body = *RegressionLocalPlayer().body;
    Require(!body.onMove && !body.onPostCollision && body.body.worldCollide == 0 && body.body.bodyCollide == 0,
            "Noclip physics reactivated");
    Console("/noclip off");
}

void TestDebugReset(const std::string&)
{
    Require(!gNoclipEnabled && !gFreecamEnabled, "Debug movement survived race reload");
    for (int32_t i = 0; i < DEBUG_SLOT_COUNT; ++i)
        Require(!IsCarSlotDetached(i), "Retired bot slot survived race reload");
}

// ---- The tools one after another --------------------------------------------------------

void TestDebugTools(const std::string&)
{
    PLAYER_SLOT& local = RegressionLocalPlayer();
    WORLD_OBJECT& body = *local.body;
    const BODY_PHYSICS before(body);

    Console("/noclip on");
    UpdateFreecamInput();
    Require(IsNoclipOrFreecamActive() && OutOfPhysics(body), "Noclip left physics enabled");

    Console("/noclip off");
    Require(!gNoclipEnabled && !gFreecamEnabled && BODY_PHYSICS(body) == before, "Noclip did not restore physics");

    Console("/freecam on");
    ApplyFreecamView();
    Require(IsNoclipOrFreecamActive() && ControlsSuppressed(local), "Freecam did not suppress car input");

    Console("/freecam off");
    Console("/removebot all");
    Require(gPlayerCount == 1 && gPlayerList == &local && gPlayerListTail == &local, "Removed bots remain in the race");

    Console("/addbot 2");
    Require(gPlayerCount == 3, "Bots were not added");

    const int32_t j = LowestActiveBot();
    const std::string grant = "/botpickup " + std::to_string(j) + " fireworks 99";
    if (j >= 0) Console(grant);
    Require(j >= 0 && Holds(gPlayerSlots[j], WEAPON_FIREWORKS, 99), "Bot pickup grant failed");

    Console("/removebot " + std::to_string(j));
    Require(IsCarSlotDetached(j) && gPlayerCount == 2 && !DrawnOrMoved(j), "Bot removal failed");

    Console("/addbot 1");
    Require(IsActiveBotSlot(j) && gPlayerCount == 3 && Drawn(j), "Bot slot reuse failed");

    Console(grant);
    Console("/botpaths on");
    Console("/botpickups on");
}

void TestConsolePickup(const std::string&)
{
    PLAYER_SLOT& local = RegressionLocalPlayer();
    static const char* const kNames[WEAPON_COUNT] = {"shockwave", "firework", "fireworks", "bomb",  "waterbomb", "electropulse",
                                                     "oil",       "ball",     "turbo",     "clone", "global"};
    for (int32_t i = 0; i < WEAPON_COUNT; ++i) {
        Console(std::string("/pickup ") + kNames[i] + " 99");
        Require(Holds(local, i, 99) && local.rouletteTime == 0.0f, "Console pickup type/count did not apply");
    }
    // Names are matched without case; this alias gives the fireworks.
    Console("/pickup FiReWoRkPaCk 1");
    for (const char* line : {"/pickup oil 100", "/pickup oil 0", "/pickup oil -1", "/pickup oil 2x",
                             "/pickup oil 99999999999999999999", "/pickup missing 5", "/pickup oil",
                             "/pickup oil 4 extra"}) {
        Console(line);
        Require(Holds(local, WEAPON_FIREWORKS, 1), "Invalid console pickup changed inventory");
    }
    Console("/pickup oil 99", false);
    Require(local.ammo == 1, "Pickup grant allowed outside race");
    Console("/pickup oil 99");
    UseWeapon(local.body);
    Require(local.ammo == 98, "Granted pickup did not consume one charge");
}
