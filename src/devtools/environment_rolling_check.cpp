// The environment map of a car rolls with the car's physical travel only:
// not while it stands, not across a teleport, a contact correction or a
// relocation, and not for movement made while reflections were off.
#include "devtools/render_checks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "objects/world_object.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/maths.h"
#include "race/race_services.h"

namespace {

// The speed of the fixture's move handlers, units per step along x.
float& Speed(WORLD_OBJECT* o) { return o->body.userScalar; }

// Integrates like a body in free travel: the step starts where the last one
// ended and moves by the speed.
void MoveForward16(WORLD_OBJECT* o)
{
    o->body.prevPos = o->body.pos;
    o->body.pos.x += Speed(o);
}

// A body pressed against a corner: each step the contact pruning pushes it out
// (alternately along x and z), the integration starts from the corrected
// position and the body does not move on its own.
void MoveWithContactCorrection(WORLD_OBJECT* o)
{
    const float push = (o->body.posCorrection.x > 0.0f || o->body.posCorrection.z > 0.0f) ? -3.0f : 3.0f;
    o->body.posCorrection = {push, 0.0f, -push};
    o->body.prevPos = o->body.pos + o->body.posCorrection;
    o->body.pos = o->body.prevPos + o->body.vel * 0.008f;
}

// Carried somewhere else by game code (a lift, a warp): the pose is set, the
// body does not travel there.
void MoveByRelocation(WORLD_OBJECT* o)
{
    o->body.pos = o->body.pos + VECTOR3{4000.0f, -200.0f, 3000.0f};
    o->body.prevPos = o->body.pos;
}

void MoveNothing(WORLD_OBJECT*) {}

}  // namespace

RestoreObjectListAndEnvOption::RestoreObjectListAndEnvOption()
    : list(gObjectList), tail(gObjectTail), count(gObjectCount), envMapping(gRenderOptions.envMapping)
{
}

RestoreObjectListAndEnvOption::~RestoreObjectListAndEnvOption()
{
    gObjectList = list;
    gObjectTail = tail;
    gObjectCount = count;
    gRenderOptions.envMapping = envMapping;
}

void TestEnvironmentRolling()
{
    RestoreObjectListAndEnvOption guard;
    gRenderOptions.envMapping = 1;

    auto slot = std::make_unique<PLAYER_SLOT>();
    auto car = std::make_unique<WORLD_OBJECT>();
    WORLD_OBJECT* o = car.get();
    o->type = OBJECT_TYPE_CAR_BODY;
    o->owner = slot.get();
    o->passFlags = OBJECT_PASS_MOVE;
    o->renderFlags = 0x1;   // environment mapped from the camera, rolled with the car
    o->body.matrix = o->body.prevMatrix = gIdentityMatrix;
    o->body.quat = {0, 0, 0, 1};
    slot->car.body = o;
    slot->car.controlState = 1;
    gObjectList = gObjectTail = o;
    gObjectCount = 1;

    MATRIX3& env = slot->car.envMatrix;
    auto run = [&](void (*move)(WORLD_OBJECT*), float speed, int steps) {
        o->onMove = move;
        Speed(o) = speed;
        for (int i = 0; i < steps; ++i) MoveAllObjects();
    };
    auto fromIdentity = [&] { env = gIdentityMatrix; };
    auto unchanged = [&](const char* message) {
        if (std::memcmp(&env, &gIdentityMatrix, sizeof(MATRIX3)) != 0) throw std::runtime_error(message);
    };

    // 1024 units along x: a sixteenth of a turn about x.
    fromIdentity();
    run(MoveForward16, 16.0f, 64);
    MATRIX3 expected;
    RotationMatrixXYZ(&expected, 0.0625f, 0.0f, 0.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(env.m[r][c] - expected.m[r][c]) > 0.00001f)
                throw std::runtime_error("Environment map did not track physical travel");

    fromIdentity();
    run(MoveForward16, 0.0f, 600);
    unchanged("Environment map rolled without movement");

    fromIdentity();
    o->body.teleported = 1;
    run(MoveForward16, 10000.0f, 1);
    unchanged("Reposition teleport rolled the environment map");
    if (o->body.teleported) throw std::runtime_error("Reposition teleport rolled the environment map");

    fromIdentity();
    gRenderOptions.envMapping = 0;
    run(MoveForward16, 16.0f, 1);
    gRenderOptions.envMapping = 1;
    run(MoveForward16, 0.0f, 1);
    unchanged("Enabling reflections replayed old movement");

    fromIdentity();
    run(MoveWithContactCorrection, 0.0f, 120);
    unchanged("Contact correction spun the environment map");

    fromIdentity();
    run(MoveByRelocation, 0.0f, 1);
    unchanged("Non-physical relocation spun the environment map");

    fromIdentity();
    o->body.pos.x -= 10000.0f;
    run(MoveNothing, 0.0f, 600);
    unchanged("Idle move handler repeated stale reflection motion");

    std::printf("PASS environment rolling: physical travel, contact correction, teleport, idle, reset and option toggle\n");
    std::fflush(stdout);
}
