// The five per-frame handlers of car bodies and the stopwatches of local cars.
#include "physics/player_frame.h"

#include "ai/ai_driver.h"
#include "ai/ai_services.h"
#include "ai/race_progress.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"

// The entries are matched to the fields of PLAYER_FRAME_STEPS by position. Six of them share one
// signature, so swapping two of those still compiles but runs them under each other's step bits.
const PLAYER_FRAME_STEPS kDefaultPlayerFrameSteps = {
    UpdateCarStopwatches, UpdateCarSounds, CheckCarNeedsReset, UpdatePlayerTimers,
    UpdateWeaponRoulette, UpdateAiTracking, FlipWheelsWhenInverted, JiggleSoftBodyVertices,
};
// The handlers read this copy on every call, so a replaced pointer takes effect at the next frame.
// Pointers are called without a null check.
PLAYER_FRAME_STEPS gPlayerFrameSteps = kDefaultPlayerFrameSteps;

// Which steps a handler runs.
enum : uint32_t {
    STEP_STOPWATCHES = 0x01,
    STEP_SOUNDS = 0x02,
    STEP_CHECK_RESET = 0x04,
    STEP_TIMERS = 0x08,
    STEP_ROULETTE = 0x10,
    STEP_TRACKING = 0x20,
    STEP_FLIP_CAR_22 = 0x40,
    STEP_JIGGLE = 0x80,
};

// Shared body of the five handlers: the mask picks the steps, while their order is fixed here. A
// body without an owner is skipped.
static void RunPlayerFrame(WORLD_OBJECT* object, uint32_t steps)
{
    PLAYER_SLOT* player = object->owner;
    if (!player) return;
    // Last frame's node has to be saved before it is cleared, or a node triggered in both frames
    // could not be told from a new one.
    player->previousCameraNode = player->cameraNode;
    player->cameraNode = -1;
    object->cameraFactor = 1.0f;   // a camera-scale trigger may set it again later in the frame

    const PLAYER_FRAME_STEPS& s = gPlayerFrameSteps;
    if (steps & STEP_STOPWATCHES) s.stopwatches(player);
    if (steps & STEP_SOUNDS) s.carSounds(player);
    if (steps & STEP_CHECK_RESET) s.checkReset(player);
    if (steps & STEP_TIMERS) s.timers(player);
    if (steps & STEP_ROULETTE) s.roulette(player);
    if (steps & STEP_TRACKING) s.tracking(player);
    // The mask bit alone is not enough: a sampled car of another model skips the flip.
    if ((steps & STEP_FLIP_CAR_22) && player->car.carInfoIndex == 22) s.flipWheels(&player->car);
    if (steps & STEP_JIGGLE) s.jiggle(&player->car, player->ai.aiSpeed);
}

void UpdateLocalPlayerFrame(WORLD_OBJECT* object)
{
    RunPlayerFrame(object, STEP_STOPWATCHES | STEP_SOUNDS | STEP_CHECK_RESET | STEP_TIMERS | STEP_ROULETTE |
                               STEP_TRACKING | STEP_JIGGLE);
}

void UpdateAIPlayerFrame(WORLD_OBJECT* object)
{
    RunPlayerFrame(object, STEP_SOUNDS | STEP_CHECK_RESET | STEP_TIMERS | STEP_ROULETTE | STEP_JIGGLE);
}

void UpdateRemotePlayerFrame(WORLD_OBJECT* object)
{
    RunPlayerFrame(object, STEP_SOUNDS | STEP_TIMERS | STEP_ROULETTE | STEP_TRACKING | STEP_JIGGLE);
}

void UpdateGhostPlayerFrame(WORLD_OBJECT* object)
{
    RunPlayerFrame(object, STEP_SOUNDS | STEP_TIMERS | STEP_ROULETTE | STEP_JIGGLE);
}

void UpdateSampledPlayerFrame(WORLD_OBJECT* object)
{
    RunPlayerFrame(object, STEP_SOUNDS | STEP_TIMERS | STEP_ROULETTE | STEP_FLIP_CAR_22 | STEP_JIGGLE);
}

// Speed in the HUD's units. At a standstill both stopwatches are armed and
// reset; once moving, each armed one runs until its speed is passed, and then
// keeps the best time.
void UpdateCarStopwatches(PLAYER_SLOT* player)
{
    if (!player->body) return;
    CAR& car = player->car;
    // With this factor, 15 units are reached at a velocity length of about 1342 and 25 units at
    // about 2236.
    const float speed = VectorLength(player->body->body.vel) * 0.01118f;
    if (speed < 0.01f) {
        car.accelArmed15 = car.accelArmed25 = 1;
        car.accelTime15 = car.accelTime25 = 0.0f;
        return;
    }
    // The frame that passes the mark is counted in full, because the time is added before the
    // speed is tested.
    if (car.accelArmed15) car.accelTime15 += gFrameDt;
    if (car.accelArmed25) car.accelTime25 += gFrameDt;
    if (car.accelArmed15 && speed > 15.0f) {
        // A negative best means none yet. With -1 stored, a run of 2.1 s is kept; a later 2.4 s
        // leaves it alone.
        if (car.accelTime15 < car.accelBest15 || car.accelBest15 < 0.0f) car.accelBest15 = car.accelTime15;
        // Disarming freezes the time shown until the next standstill, so slowing down and passing
        // 15 again does not count.
        car.accelArmed15 = 0;
    }
    if (car.accelArmed25 && speed > 25.0f) {
        if (car.accelTime25 < car.accelBest25 || car.accelBest25 < 0.0f) car.accelBest25 = car.accelTime25;
        car.accelArmed25 = 0;
    }
}
