/*
 * Splits each frame's time into fixed steps and runs the passes of each step in a set order, since
 * each pass works on what the one before it left. RunPhysicsSteps drives the loop and
 * MoveAllObjects is its movement pass. The step remainder, the race clock and the tick countdown
 * are globals that persist between frames.
 */
#include "physics/physics_step.h"

#include "devtools/section_profiler.h"
#include "level/level_info.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/body_collision.h"
#include "physics/force_fields.h"
#include "platform/maths.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "replay/replay_services.h"

uint32_t gStepRemainderMs = 0;
uint32_t gStepsThisFrame = 0;
uint32_t gRaceClockMs = 0;
float gAiThinkTimer = 0.0f;
int32_t gTick30Hz = 0;

namespace {

// In the same order as the section names given to the profiler below.
enum StepSection { STEP_CONTROLS, STEP_REPLAY, STEP_MOVEMENT, STEP_COLLISIONS };
enum MovementSection { MOVE_CARS, MOVE_OBJECTS };

// Built on the first step; the switches are read then and never again.
SectionProfiler<4>& StepProfiler()
{
    static SectionProfiler<4> profiler("physicsStep", "controls", "replay", "movement", "collisions");
    return profiler;
}

SectionProfiler<2>& MovementProfiler()
{
    static SectionProfiler<2> profiler("movement", "cars", "objects");
    return profiler;
}

// Rolls the car's environment map with its travel over the ground.
void RollEnvironmentMap(CAR& car, const RIGID_BODY& body)
{
    // Only x and z count: 16384 units of travel give an angle argument of 1, and vertical motion
    // gives none.
    const float dx = body.pos.x - body.prevPos.x;
    const float dz = body.pos.z - body.prevPos.z;
    if (dx == 0.0f && dz == 0.0f) return;
    MATRIX3 roll, rolled;
    RotationMatrixXYZ(&roll, dx / 16384.0f, 0.0f, dz / 16384.0f);
    RotateMatrix(&car.envMatrix, &roll, &rolled);
    car.envMatrix = rolled;
}

} // namespace

void MoveAllObjects()
{
    SectionProfiler<2>& profiler = MovementProfiler();
    profiler.BeginFrame();
    for (WORLD_OBJECT* o = gObjectList; o;) {
        WORLD_OBJECT* next = o->next;
        SmoothRemoteCar(o);
        if (o->onMove && (o->passFlags & OBJECT_PASS_MOVE)) {
            const VECTOR3 before = o->body.pos;
            PLAYER_SLOT* owner = o->owner;
            profiler.Mark();
            o->onMove(o);
            profiler.EndSection(owner ? MOVE_CARS : MOVE_OBJECTS);
            // Only a car body rolls its own car's map; a weapon owned by a player
            // moves on its own.
            // A placement (respawn, reposition) is no travel: its one move is
            // skipped and the flag consumed.
            const bool teleported = o->body.teleported != 0;
            o->body.teleported = 0;
            if (owner && owner->car.body == o && gRenderOptions.envMapping && owner->car.controlState != 2 &&
                !teleported) {
                // This test includes y, while the roll itself measures x and z from the body's
                // prevPos.
                const VECTOR3& now = o->body.pos;
                if (now.x != before.x || now.y != before.y || now.z != before.z) RollEnvironmentMap(owner->car, o->body);
            }
        }
        // Cleared on every listed object, including those without a move handler.
        o->renderFlags &= ~0x80u;
        o = next;
    }
    profiler.EndFrame();
}

// Closes the BeginFrame made at the top of the step loop, so one profiler frame is one physics
// step.
void ReportPhysicsProfile() { StepProfiler().EndFrame(); }

void RunPhysicsSteps()
{
    const float frameDt = gFrameDt;
    // Code called from the passes reads gFrameDt as its step length. Leaving this function early
    // would keep 0.008 in place for the rest of the frame.
    gFrameDt = PHYSICS_STEP_SECONDS;

    // With 5 ms carried and a 16 ms frame, total is 21: two steps run and 5 ms carry over. A total
    // below 8 runs none and is carried whole.
    const uint32_t total = gStepRemainderMs + gFrameMs;
    const uint32_t steps = total / PHYSICS_STEP_MS;
    gStepsThisFrame = steps;
    gStepRemainderMs = total - steps * PHYSICS_STEP_MS;
    // A total of 100 ms makes 12 steps: 10 run, the clock gains 16 ms here and 80 ms in the loop,
    // and 4 ms carry over. The tick countdown does not advance for the skipped steps.
    if (steps > MAX_STEPS_PER_FRAME) {
        // Simulate only ten steps, but keep the race clock with real time.
        gStepsThisFrame = MAX_STEPS_PER_FRAME;
        gRaceClockMs += (steps - MAX_STEPS_PER_FRAME) * PHYSICS_STEP_MS;
    }

    SectionProfiler<4>& profiler = StepProfiler();
    for (uint32_t step = 0; step < gStepsThisFrame; ++step) {
        profiler.BeginFrame();

        // Adding 33 rather than resetting keeps the overshoot, so ticks average 33 ms although
        // steps are 8 ms. From 0 the first step fires and leaves 25; then 17, 9, 1, and the fifth
        // step reaches -7, fires and leaves 26.
        gAiThinkTimer -= 8.0f;
        if (gAiThinkTimer < 0.0f) {
            gAiThinkTimer += 33.0f;
            gTick30Hz = 1;
        } else {
            gTick30Hz = 0;
        }

        ProcessPlayerControls();
        WobbleGravity(float(gRaceClockMs) / 1000.0f, gLevelInfo.ROCK[0], gLevelInfo.ROCK[1], gLevelInfo.ROCK[2],
                      gLevelInfo.ROCK[3]);
        profiler.EndSection(STEP_CONTROLS);

        // Record handlers run after the controls and before the movement, so they see this step's
        // controls with the positions from before the move.
        if (gEventReplay.active && gEventReplay.base) {
            for (WORLD_OBJECT* o = gObjectList; o;) {
                WORLD_OBJECT* next = o->next;
                if (o->onRecord) o->onRecord(o);
                o = next;
            }
        }
        profiler.EndSection(STEP_REPLAY);

        MoveAllObjects();
        profiler.EndSection(STEP_MOVEMENT);

        CollideAllObjects();
        profiler.EndSection(STEP_COLLISIONS);

        ReportPhysicsProfile();
        CountOnlineStepStatistics();
        UpdateWindGusts();
        gRaceClockMs += PHYSICS_STEP_MS;
    }

    gFrameDt = frameDt;
}
