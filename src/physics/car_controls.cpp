// The controls section of the physics step and the apply callback of cars.
#include "physics/car_controls.h"

#include <cmath>

#include "ai/ai_services.h"
#include "audio/audio_services.h"
#include "audio/sound_events.h"
#include "frontend/frontend_services.h"
#include "objects/objects_services.h"
#include "objects/pickups.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "race/race_clock.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/replay_services.h"
#include "replay/replay_sounds.h"
#include "vehicle/car_info.h"

int32_t gCheatWeapons = 0;
int32_t gCheatWeaponIndex = 0;

namespace {

// Masks of the race state.
constexpr uint16_t kStunnedButtons = 0x1410;   // what a stunned car still passes on
constexpr uint16_t kCountdownButtons = CONTROL_KEPT | CONTROL_HORN;

// The speed commands of the CPU drivers.
constexpr uint16_t kSpeedBits = 0xE000;
constexpr uint16_t kBattleStarSlowDown = 0x6000;   // the star carrier drives at slow-down level 3

// steer^3 x this = (steer / 127)^3.
constexpr float kSteerCube = 4.881899e-7f;
constexpr int32_t kHornSound = 15;
constexpr int32_t kWeaponCount = 11;

int Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

float MoveToward(float value, float target, float step)
{
    if (value < target) return std::fmin(value + step, target);
    if (value > target) return std::fmax(value - step, target);
    return value;
}

// The car's steering moves toward the cube of the input: at half the rate
// while it holds a target of the same sign, at twice it otherwise, a third
// of that while stunned, and twice again when leaving the centre, centring or
// reversing.
void ShapeSteering(CAR& car, int8_t input, float dt)
{
    car.prevSteer = car.steer;
    const int32_t s = input;
    const float target = float(s * s * s) * kSteerCube;
    const bool sameSide = target != 0.0f && Sign(target) == Sign(car.steer);
    float rate = car.steerRate * dt * (sameSide ? 0.5f : 2.0f);
    if (car.stunTime > 0.0f) rate /= 3.0f;
    if (!sameSide) rate *= 2.0f;
    car.steer = MoveToward(car.steer, target, rate);
}

// A throttle that asks for the other direction stops the engine first.
void ShapeEngine(CAR& car, int8_t throttle, float dt)
{
    const float target = -float(throttle) / 127.0f;
    if ((target < 0.0f && car.engine > 0.0f) || (target > 0.0f && car.engine < 0.0f)) car.engine = 0.0f;
    car.engine = MoveToward(car.engine, target, car.engineRate * dt);
}

void ApplySpeedCommands(CAR& car, uint16_t buttons)
{
    if (!(buttons & kSpeedBits)) {
        car.topSpeed = car.baseTopSpeed;
        for (WHEEL& w : car.wheels) {
            w.staticFriction = w.baseStaticFriction;
            w.kineticFriction = w.baseKineticFriction;
        }
    } else if (buttons & CONTROL_SPEED_UP) {
        const int32_t level = (buttons >> 13) & 3;
        car.topSpeed = car.baseTopSpeed + gAiProfile->boostSteps[level];
        const float grip = 1.0f + float(level + 1) / 24.0f;
        for (WHEEL& w : car.wheels) {
            w.staticFriction = w.baseStaticFriction * grip;
            w.kineticFriction = w.baseKineticFriction * grip;
        }
    } else {
        // A car slower than slot 0's is never slowed further.
        const int32_t level = buttons >> 13;
        if (car.baseTopSpeed < gPlayerSlots[0].car.baseTopSpeed) car.topSpeed = car.baseTopSpeed;
        else car.topSpeed = car.baseTopSpeed + gAiProfile->slowDownSteps[level - 1];
    }
}

// On its side or upside down: the body's up axis points less than 0.3 up.
bool IsTipped(const RIGID_BODY& b) { return b.matrix.m[1][1] <= 0.3f; }

// Touching anything: a wheel or hull contact in this step, the ground less
// than 0.1 s ago, or asleep.
bool IsTouching(const CAR& car, const RIGID_BODY& b)
{
    return car.contactCount > 0 || b.contactCount > 0 || b.timeOffGround < 0.1f || b.asleep;
}

void RequestRighting(PLAYER_SLOT& slot)
{
    CAR& car = slot.car;
    const RIGID_BODY& b = slot.body->body;
    if (car.respawnTime != 0.0f || !IsTipped(b) || !IsTouching(car, b)) return;
    car.rightKeepPush = 1;
    car.rightWaitStill = 0;
    slot.body->onMove = MoveCarRighting;
}

// Battle Tag: a jump forward and up, with a roll, while on the ground.
void RepositionOrJump(PLAYER_SLOT& slot)
{
    RIGID_BODY& b = slot.body->body;
    if (gSession.gameMode != GAME_MODE_BATTLE_TAG) {
        BeginCarRespawn(&slot);
        return;
    }
    if (b.timeOffGround < 0.1f || b.contactCount > 0) {
        const VECTOR3 look = MatrixRow(b.matrix, 2), right = MatrixRow(b.matrix, 0);
        b.vel = b.vel - VECTOR3{look.x * 200.0f, 500.0f, look.z * 200.0f};
        b.angVel = b.angVel + right * 50.0f;
    }
}

void SoundHorn(PLAYER_SLOT* slot, const RIGID_BODY& b)
{
    // One replay event of its own, then the sound itself unrecorded.
    if (gSoundRecordDepth == 0)
        RecordReplaySound(kHornSound, 22050, 127, b.pos.x, b.pos.y, b.pos.z, slot ? slot->index : -1, 1);
    gSoundRecordDepth++;
    int32_t sound = kHornSound;
    if (slot && gAudio) sound = LoadCustomCarSound(gAudio, GetCarInfoExt(slot->car.carInfoIndex)->sfxHonk, kHornSound);
    SOUND_SLOT* handle = nullptr;
    if (PlaySound3D(sound, 0, b.pos.x, b.pos.y, b.pos.z, &handle, 22050, 127) == SOUND_PLAYED && handle) {
        handle->soundType = kHornSound;
        handle->flags &= ~SOUND_SLOT_HELD;
    }
    gSoundRecordDepth--;
}

bool CheatWeaponsAllowed()
{
    const int32_t mode = gSession.gameMode;
    if (mode == GAME_MODE_TIME_TRIAL || mode == GAME_MODE_MULTIPLAYER || mode == GAME_MODE_BATTLE_TAG) return false;
    return !(gInOnlineRace && gOnlineMode == ONLINE_MODE_STUNT_ARENA && mode == GAME_MODE_STUNT_ARENA);
}

} // namespace

void ProcessPlayerControls()
{
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        CONTROL_INPUT& in = p->controls;
        if (p->type == PLAYER_CPU && !gPlaybackStepping) ControlAiCar(p);
        if (p->car.carInfoIndex == 22) FlipWheelsWhenInverted(&p->car);
        if (p->readControls) p->readControls(p);

        if (p->car.stunTime > 0.0f) {
            in.buttons &= kStunnedButtons;
            in.throttle = 0;
        }
        if (gSession.paused && !gOnlineSessionActive) {
            in.steer = in.throttle = 0;
            in.buttons = in.held = 0;
        }
        if (p->finishTimeMs != 0) {
            in.throttle = 0;
            in.buttons = uint16_t((in.buttons & kCountdownButtons) | CONTROL_FINISHED);
        }
        if (gCountdownMs > 0) in.buttons &= kCountdownButtons;

        in.held |= in.buttons;
        in.pressed = in.buttons & ~in.previousButtons;
        if (p->applyControls) p->applyControls(&in, p->body);

        in.changed = (in.steer != in.previousSteer ? 1 : 0) | (in.throttle != in.previousThrottle ? 2 : 0) |
                     (in.buttons != in.previousButtons ? 4 : 0);
        in.previousSteer = in.steer;
        in.previousThrottle = in.throttle;
        in.previousButtons = in.buttons;
        in.buttons = 0;
        if (p->type == PLAYER_LOCAL || p->type == PLAYER_CPU) in.steer = in.throttle = 0;
    }
}

void SetControlSource(PLAYER_SLOT* slot, int32_t kind)
{
    switch (kind) {
    case CONTROL_SOURCE_LOCAL: slot->readControls = ReadLocalControls; break;
    case CONTROL_SOURCE_SAMPLES: slot->readControls = ReadSampleControls; break;
    case CONTROL_SOURCE_DEMO: slot->readControls = DemoCarControl; break;
    default: slot->readControls = nullptr; break;
    }
    slot->controls = CONTROL_INPUT{};
}

void ApplyCarControls(CONTROL_INPUT* in, WORLD_OBJECT* body)
{
    PLAYER_SLOT* slot = body ? body->owner : nullptr;
    if (!slot) return;
    CAR& car = slot->car;
    RIGID_BODY& b = body->body;
    const float dt = gFrameDt;

    if (gBattleStarObject && gBattleStarObject->owner == slot) in->buttons |= kBattleStarSlowDown;
    ShapeSteering(car, in->steer, dt);
    ShapeEngine(car, in->throttle, dt);
    ApplySpeedCommands(car, in->buttons);

    if (in->pressed & CONTROL_FLIP) RequestRighting(*slot);
    if (in->pressed & CONTROL_REPOSITION) RepositionOrJump(*slot);
    if ((in->pressed & CONTROL_HORN) && slot->type != PLAYER_REMOTE) SoundHorn(slot, b);
    if ((in->pressed & CONTROL_FIRE) && slot->ammo > 0) UseWeapon(slot->body);
    if ((in->pressed & CONTROL_CHEAT_WEAPON) && gCheatWeapons && CheatWeaponsAllowed()) {
        gCheatWeaponIndex = (gCheatWeaponIndex + 1) % kWeaponCount;
        GivePickup(slot, gCheatWeaponIndex, 0);
    }
}

void ReadSampleControls(PLAYER_SLOT* slot)
{
    CAR& car = slot->car;
    const REMOTE_CAR_SAMPLE& newest = car.samples[car.sampleIndex[2]];
    slot->controls.steer = newest.steer;
    slot->controls.throttle = newest.throttle;
    slot->controls.buttons = newest.buttons;
}
