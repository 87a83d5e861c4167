// The car's move handlers outside ordinary driving: the righting motion that
// sets a car back on its wheels, the two-second respawn that puts it back on
// the track, and the ghost car's move. Each handler that ends its own mode
// puts the body's default move handler (savedMove) back.
#include <cmath>

#include "ai/ai_services.h"
#include "frontend/screen_fade.h"
#include "objects/world_object.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/rigid_body.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "replay/replay_services.h"

namespace {

constexpr float kRightLift = 50.0f;          // the righting target lies this far above the start
constexpr float kRightMoveGain = 10.0f;      // x dt: share of the remaining distance per step
constexpr float kRightTurnGain = 8.0f;       // x dt: share of the remaining turn per step
constexpr float kRightDoneDot = 0.9999f;
constexpr float kRespawnSeconds = 2.0f;

float QuatDot(const QUAT& a, const QUAT& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

bool HasAerial(const CAR& car) { return car.modelSet && (car.modelSet->flags & CAR_HAS_AERIAL); }

// Upright under gravity with the car's heading kept (x when it points straight up or down).
QUAT RightingTarget(const RIGID_BODY& b)
{
    VECTOR3 h{b.matrix.m[2][0], 0.0f, b.matrix.m[2][2]};
    const float length = VectorLength(h);
    h = length > 1e-5f ? VECTOR3{h.x / length, 0.0f, h.z / length} : VECTOR3{1, 0, 0};
    MATRIX3 m;
    SetMatrixRow(m, 0, CrossProduct(gGravityDir, h));
    SetMatrixRow(m, 1, gGravityDir);
    SetMatrixRow(m, 2, h);
    QUAT q;
    MatrixToQuaternion(&m, &q);
    return q;
}

// In a split-screen race finished cars stay out of play.
void KeepFinishedCarOut(PLAYER_SLOT& slot)
{
    if (!gSplitRaceActive || slot.finishTimeMs == 0) return;
    slot.car.controlState = 2;
    slot.body->body.bodyCollide = 0;
}

bool FollowsObject(const CAMERA* c, const WORLD_OBJECT* object)
{
    return c && (c->mode == CAMERA_MODE_FOLLOW || c->mode == CAMERA_MODE_ATTACHED) && c->target == object;
}

// The camera that follows the respawning car: in a split-screen race the last
// split view's camera on it, else the current camera.
CAMERA* RespawnCamera(const WORLD_OBJECT* object)
{
    if (!gSplitRaceActive) return gCurrentCamera;
    CAMERA* found = nullptr;
    for (int32_t i = 0; i < gSplitPlayerCount && i < 4; ++i)
        if (gSplitListenerCameras[i] && gSplitListenerCameras[i]->target == object) found = gSplitListenerCameras[i];
    return found;
}

} // namespace

void MoveCarRighting(WORLD_OBJECT* object)
{
    PLAYER_SLOT* slot = object->owner;
    if (!slot) return;
    CAR& car = slot->car;
    RIGID_BODY& b = object->body;
    const float dt = gFrameDt;

    if (!car.righting) {
        car.rightTarget = b.pos + VECTOR3{0.0f, -kRightLift, 0.0f};
        car.rightTargetQuat = RightingTarget(b);
        AlignQuaternionSign(&car.rightTargetQuat, &b.quat);
        car.righting = 1;
    }

    b.vel = b.impulse = b.angVel = b.angImpulse = {0, 0, 0};
    if (!car.rightKeepPush) b.posCorrection = {0, 0, 0};
    b.asleep = 0;

    const VECTOR3 d = car.rightTarget - b.pos;
    b.pos = b.pos + VECTOR3{d.x * dt * kRightMoveGain, d.y * dt * kRightMoveGain, d.z * dt * kRightMoveGain};
    QUAT turned;
    SlerpQuaternion(&b.quat, &car.rightTargetQuat, dt * kRightTurnGain, &turned);
    b.quat = turned;

    IntegrateBody(&b);
    for (int32_t i = 0; i < CAR_WHEEL_COUNT; ++i)
        if (car.wheels[i].flags & WHEEL_PRESENT) UpdateWheel(&car, i, dt);
    car.wheelSpeed = 0.0f;
    if (HasAerial(car)) UpdateAerial(&car, dt);

    // The motion ends on the orientation (and, when asked, on stillness).
    const VECTOR3 moved = car.rightWaitStill ? b.prevPos - b.pos : VECTOR3{0, 0, 0};
    if (DotProduct(moved, moved) < 1e-5f && QuatDot(b.quat, car.rightTargetQuat) > kRightDoneDot) {
        car.righting = 0;
        object->onMove = object->savedMove;
    }
}

void BeginCarRespawn(PLAYER_SLOT* slot)
{
    CAR& car = slot->car;
    // Only a Time Trial restarts a respawn that runs.
    if (gSession.gameMode != GAME_MODE_TIME_TRIAL && car.respawnTime != 0.0f) return;
    car.respawnTime = kRespawnSeconds;
    car.respawnPlaced = 0.0f;
    car.controlState = 2;
    slot->body->onMove = MoveCarRespawning;
    slot->body->body.bodyCollide = 0;
    slot->ai.aiState = AI_STATE_RACE;
}

void MoveCarRespawning(WORLD_OBJECT* object)
{
    PLAYER_SLOT* slot = object->owner;
    if (!slot) return;
    CAR& car = slot->car;
    const float dt = gFrameDt;
    const bool background = gSession.gameMode == GAME_MODE_DEMO;

    car.respawnTime -= dt;
    if (car.respawnTime <= 0.0f) {
        car.respawnTime = 0.0f;
        car.controlState = 1;
        KeepFinishedCarOut(*slot);
        object->onMove = object->savedMove;
        return;
    }

    // The screen darkens toward the moment the car is put back.
    if (car.respawnTime > 1.0f && car.respawnTime < 1.5f && !gSplitRaceActive &&
        gScreenFadeMode == SCREEN_FADE_IN_DONE && !background && FollowsObject(gCurrentCamera, object))
        gScreenFadeMode = SCREEN_FADE_DARKEN;

    if (car.respawnTime < 1.0f && car.respawnPlaced == 0.0f) {
        car.respawnPlaced = 1.0f;
        RepositionCarOnTrack(slot);
        object->body.bodyCollide = 1;
        KeepFinishedCarOut(*slot);
        CAMERA* c = RespawnCamera(object);
        if (!background && FollowsObject(c, object)) {
            SnapCameraToTarget(c);
            if (!gSplitRaceActive) {
                gScreenFadeMode = SCREEN_FADE_IN;
                gScreenFadeAmount = 0.0f;
            }
        }
    }

    // Full speed at the start and the end, almost still around the placing.
    gFrameDt = std::fabs(car.respawnTime - 1.0f) * dt;
    MoveCar(object);
    gFrameDt = dt;
}

void MoveGhostCar(WORLD_OBJECT* object)
{
    PLAYER_SLOT* slot = object->owner;
    if (!slot) return;
    UpdateGhostCar(&slot->car);
    if (HasAerial(slot->car)) UpdateAerial(&slot->car, gFrameDt);
}
