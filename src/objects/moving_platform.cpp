/*
 * Slides a platform to and fro along the first row of its matrix. Its place is worked out from
 * home and the wall clock at each step, not added up, so it cannot drift. MovePlatform runs once
 * per physics step and asks PlatformStepTime for that step's own time, then derives the velocity
 * from the distance moved.
 */
#include <cmath>

#include "audio/sound_events.h"
#include "level/models.h"
#include "objects/object_frame.h"
#include "objects/scenery_fixtures.h"
#include "physics/collision_polys.h"
#include "physics/hull_set.h"
#include "physics/physics_step.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "scene/scene_services.h"

namespace {

constexpr int32_t kPlatformModel = 66;
constexpr float kShapeHalfSize = 2000.0f;
constexpr float kDrawShift = 0.004f;   // of the camera's x distance, against it

PLATFORM_DATA* PlatformOf(WORLD_OBJECT* o) { return static_cast<PLATFORM_DATA*>(o->data); }

float PhaseAt(uint32_t wallTimeMs) { return float(wallTimeMs % PLATFORM_CYCLE_MS) / float(PLATFORM_CYCLE_MS / 2); }

// The phase runs from 0 up to 2, with the far end at 1. A phase of 1.5 gives t = 0.5, half the
// travel on the way back.
float OffsetAtPhase(const PLATFORM_DATA* p, float phase)
{
    const float t = phase < 1.0f ? phase : 2.0f - phase;
    const float offset = t * PLATFORM_TRAVEL;
    return p->direction ? offset : -offset;
}

void PlayAtHome(int32_t sound, const VECTOR3& home)
{
    PlaySound3D(sound, 0, home.x, home.y, home.z, nullptr, 22050, 127);
}

} // namespace

float PlatformOffset(const PLATFORM_DATA* platform, uint32_t wallTimeMs)
{
    return OffsetAtPhase(platform, PhaseAt(wallTimeMs));
}

uint32_t PlatformStepTime(PLATFORM_DATA* p)
{
    if (gWallTimeMs != p->frameWallMs) {
        p->frameWallMs = gWallTimeMs;
        p->stepInFrame = 0;
    }
    // Steps of one frame share a wall time, so earlier ones are dated back: of three steps, the
    // first gets two step lengths off, the second one, the third none. Each call counts as a step,
    // so call it once per step.
    const uint32_t later = gStepsThisFrame > p->stepInFrame + 1 ? gStepsThisFrame - p->stepInFrame - 1 : 0;
    p->stepInFrame++;
    const uint32_t back = later * PHYSICS_STEP_MS;
    return gWallTimeMs > back ? gWallTimeMs - back : 0;
}

int InitPlatform(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    if (TakeObjectStockModel(object, kPlatformModel) < 0) return 0;
    object->onMove = MovePlatform;
    object->onDraw = DrawPlatform;
    PLATFORM_DATA* p = PlatformOf(object);
    *p = PLATFORM_DATA{};
    p->direction = ObjectRecordParam(record, 0);
    p->home = object->body.pos;
    p->frameWallMs = gWallTimeMs;

    // Immovable: contacts see its velocity, but it is never integrated.
    SetUpImmovableSlotBody(object, object->model, CubeBox(kShapeHalfSize));
    RIGID_BODY& body = object->body;
    body.vel = body.angVel = {0, 0, 0};
    HULL_SET& shape = body.shape;
    // The world polygons must start exactly at the body's pose, because MovePlatform only shifts
    // them by each step's move and would carry any error along.
    if (shape.worldPolys) TransformCollisionPolys(shape.worldPolys, shape.polyCount, &body.matrix, &body.pos);
    return 1;
}

void MovePlatform(WORLD_OBJECT* object)
{
    PLATFORM_DATA* p = PlatformOf(object);
    RIGID_BODY& body = object->body;
    // 1. 2. 3.
    p->previousPhase = p->phase;
    p->phase = PhaseAt(PlatformStepTime(p));
    const VECTOR3 old = body.pos;
    body.prevPos = old;
    body.pos = p->home + MatrixRow(body.matrix, 0) * OffsetAtPhase(p, p->phase);
    // 4. Each end of the travel sounds once, at home.
    if (p->phase >= 1.0f && p->previousPhase < 1.0f) PlayAtHome(PLATFORM_FAR_END_SOUND, p->home);
    // At home the phase wraps from just under 2 to 0, so a fall below 1 marks the return.
    if (p->phase < 1.0f && p->previousPhase >= 1.0f) PlayAtHome(PLATFORM_HOME_SOUND, p->home);
    // 5. The polygons follow; the world box made at init covers the travel.
    const VECTOR3 moved = body.pos - old;
    if (body.shape.worldPolys) TranslateCollisionPolys(body.shape.worldPolys, body.shape.polyCount, &moved);
    // 6. Cars standing on it take this velocity from the contacts.
    body.vel = gFrameDt > 0.0f ? moved * (1.0f / gFrameDt) : VECTOR3{0, 0, 0};
}

void DrawPlatform(WORLD_OBJECT* object)
{
    VECTOR3& pos = object->body.pos;
    const float x = pos.x;
    // Shifts the model for this draw only: a camera 1000 units further along x moves it by -4. The
    // position is put back afterwards so that physics and the next view start from the true one.
    if (gCurrentCamera) pos.x = x - (gCurrentCamera->pos.x - x) * kDrawShift;
    DrawObjectModel(object);
    pos.x = x;
}
