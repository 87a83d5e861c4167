/*
 * Sets up the loose props that can be knocked about, driven by one table with a row for each
 * object type. InitRigidProp copies a row into the object's look, rigid body and collision shape,
 * and installs the handlers that run it from then on. The shape is either one sphere owned by the
 * object or the hulls of its model, which is why the model must be taken first. On props with
 * impact sounds, PlayObjectImpactSound uses up the impact strength left in the body.
 */
#include "objects/rigid_props.h"

#include <cstdlib>

#include "audio/sound_events.h"
#include "level/models.h"
#include "objects/object_frame.h"
#include "physics/physics_services.h"
#include "physics/rigid_body.h"
#include "race/race_services.h"

// The search in PlayObjectImpactSound has no other bound than the row of type -1, so that row must
// stay last.
const IMPACT_SOUND gImpactSounds[] = {
    {1, 3, 0, 300.0f, 0},        // beach ball
    {43, 402, 1, 300.0f, 0},     // basketball
    {57, 4, 0, 100.0f, 200},     // bottle
    {59, 411, 1, 300.0f, -150},  // road cone
    {67, 399, 1, 100.0f, 200},   // toy block
    {66, 361, 1, 100.0f, 200},   // packet
    {52, 378, 1, 100.0f, 200},   // tumbleweed
    {-1, -1, 0, 0.0f, 0},
};

namespace {

// Added to the sound number of rows with the bank field set: 402 becomes 444.
constexpr int32_t kAmbientBankOffset = 42;

enum PropMove { MOVE_INTEGRATE, MOVE_PHYSICS, MOVE_HELD };

constexpr uint32_t TT = EXCLUDE_TIME_TRIAL;
constexpr uint32_t NOT_ONLINE = EXCLUDE_TIME_TRIAL | EXCLUDE_MULTIPLAYER | EXCLUDE_BATTLE_TAG | EXCLUDE_ONLINE_STUNT_ARENA;

struct PROP_ROW {
    int32_t type;
    int32_t stockModel;
    int32_t altLevel, altModel;   // the level (-1 none) on which the prop takes altModel
    int32_t texturePageBase;
    float mass;
    // Mass and all three inertia values must be non-zero, since InitRigidProp divides by them.
    float inertia[3];
    float hardness, linearResistance, grip, staticFriction, kineticFriction, angularResistance;
    float sphereRadius;           // 0: the model's hulls
    PropMove move;
    bool impactSound;
    uint32_t exclusions;
    bool replicated;
    uint32_t renderClear, renderSet;
    bool setEnvColour;
    uint32_t envColour;
    float envOffsetV, envScale;   // below 0: left as made
    // Read for rows that use the model's hulls; on a sphere row this field and the two after it
    // have no effect.
    bool settles;                 // pairs its hulls after the other body's and may start settled
    float restTimer;              // starting rest time
    bool startsAsleep;
};

// Rows are found by type, so their order is free, but a second row of the same type would never be
// reached.
constexpr PROP_ROW kProps[] = {
    {1, 1, -1, -1, 85, 0.1f, {100, 100, 100}, 0.6f, 0.005f, 0.005f, 1.0f, 0.5f, 0.005f, 100, MOVE_INTEGRATE, true, TT,
     true, 0, 0, true, 0x202020, 0.1f, 0.5f, false, 0, false},
    {15, 33, -1, -1, 0, 0.2f, {100, 100, 100}, 0.6f, 0.001f, 0.005f, 1.3f, 0.8f, 0.005f, 30, MOVE_INTEGRATE, false,
     TT, true, 0, 0, false, 0, -1, -1, false, 0, false},
    {36, 42, -1, -1, 0, 0.5f, {100, 100, 100}, 0.6f, 0.001f, 0.005f, 1.3f, 0.8f, 0.005f, 0, MOVE_INTEGRATE, false, TT,
     false, 0, 0, false, 0, -1, -1, false, 0, false},
    {37, 43, -1, -1, 0, 1.0f, {2000, 42500, 41000}, 0.3f, 0.005f, 0, 0, 0, 0, 0, MOVE_HELD, false, 0, false, 0x1, 0x2,
     true, 0xFFFFFF, -1, -1, false, 0, false},
    {43, 47, -1, -1, 0, 0.3f, {270, 270, 270}, 0.8f, 0.001f, 0.01f, 2.0f, 2.0f, 0.001f, 48, MOVE_PHYSICS, true, TT,
     true, 0, 0, true, 0x404040, 0.1f, 0.5f, false, 0, false},
    {52, 63, -1, -1, 0, 0.05f, {98, 98, 98}, 0.1f, 0.02f, 0.01f, 2.0f, 2.0f, 0.01f, 70, MOVE_INTEGRATE, true, TT, true,
     0x1, 0, false, 0, -1, -1, false, 0, false},
    {57, 67, -1, -1, 0, 1.2f, {1500, 500, 1500}, 0, 0.008f, 0.008f, 0.1f, 0.05f, 0.002f, 0, MOVE_PHYSICS, true,
     NOT_ONLINE, false, 0, 0x1, true, 0x308020, -1, 0.7f, true, 0.4f, false},
    {58, 73, -1, -1, 0, 1.5f, {2900, 920, 2900}, 0, 0.008f, 0.008f, 0.1f, 0.05f, 0.001f, 0, MOVE_PHYSICS, false, TT,
     true, 0, 0x1, true, 0x404040, -1, -1, true, 0.4f, false},
    {59, 74, 7, 75, 0, 1.6f, {2040, 2350, 2040}, 0, 0.008f, 0.008f, 0.6f, 0.4f, 0.001f, 0, MOVE_PHYSICS, true, 0,
     true, 0, 0x1, true, 0x404040, -1, -1, true, 0.0f, false},
    {60, 76, -1, -1, 0, 0.6f, {380, 120, 380}, 0, 0.008f, 0.008f, 0.1f, 0.05f, 0.001f, 0, MOVE_PHYSICS, false,
     NOT_ONLINE, false, 0, 0x1, true, 0xFFFFFF, -1, -1, true, 0.4f, true},
    {61, 77, -1, -1, 0, 0.6f, {380, 120, 380}, 0, 0.008f, 0.008f, 0.1f, 0.05f, 0.001f, 0, MOVE_PHYSICS, false, 0,
     true, 0, 0x1, true, 0xFFFFFF, -1, -1, true, 0.4f, false},
    {66, 79, 1, 80, 0, 1.6f, {3270, 1300, 3270}, 0, 0.008f, 0.008f, 0.6f, 0.4f, 0.001f, 0, MOVE_PHYSICS, true,
     NOT_ONLINE, false, 0, 0x1, true, 0x404040, -1, -1, true, 0.4f, true},
    {67, 81, -1, -1, 0, 0.8f, {600, 600, 600}, 0, 0.008f, 0.008f, 0.6f, 0.4f, 0.001f, 0, MOVE_PHYSICS, true,
     NOT_ONLINE, false, 0, 0x1, true, 0x404040, -1, -1, true, 0.4f, true},
};

// The result points into the constant table and stays valid; it is null for a type without a row.
const PROP_ROW* FindProp(int32_t type)
{
    for (const PROP_ROW& row : kProps)
        if (row.type == type) return &row;
    return nullptr;
}

// MOVE_INTEGRATE leaves the switch for the final return, which makes integration the default for
// any other value too.
OBJECT_HANDLER MoveHandler(PropMove move)
{
    switch (move) {
    case MOVE_PHYSICS: return MovePhysicsObject;
    case MOVE_HELD: return MoveObjectHeld;
    case MOVE_INTEGRATE: break;
    }
    return IntegrateObject;
}

// The sphere rows own their one body-space sphere.
void FreePropSphere(WORLD_OBJECT* object)
{
    // Installed for sphere rows alone. Hull rows point modelSpheres at the array of the model
    // slot, which is not theirs to free. Clearing the pointer and count leaves nothing behind that
    // refers to the released sphere.
    HULL_SET& shape = object->body.shape;
    std::free(shape.modelSpheres);
    shape.modelSpheres = nullptr;
    shape.sphereCount = 0;
}

MATRIX3 Diagonal(float x, float y, float z)
{
    return {{{x, 0, 0}, {0, y, 0}, {0, 0, z}}};
}

} // namespace

void PlayObjectImpactSound(WORLD_OBJECT* object)
{
    const IMPACT_SOUND* row = gImpactSounds;
    while (row->type != object->type && row->type != -1) ++row;
    if (row->type == -1) return;
    RIGID_BODY& body = object->body;
    // The strength must exceed the threshold. A weaker impact returns here with its strength left
    // in the body.
    if (!(body.impactStrength > row->threshold)) return;
    const int32_t sound = row->sound + (row->bank ? kAmbientBankOffset : 0);
    // The bias shifts the loudness by type: a bottle hit at strength 300 plays at (200 + 300) / 10
    // = 50, while a road cone at 450 plays at (-150 + 450) / 10 = 30.
    const int32_t volume = int32_t(float(row->volumeBias) + body.impactStrength) / 10;
    PlaySound3D(sound, 0, body.pos.x, body.pos.y, body.pos.z, nullptr, 22050, volume);
    // Without this reset the same hit would sound again on the next frame.
    body.impactFlag = 0;
    body.impactStrength = 0.0f;
}

int32_t PropStockModel(int32_t type)
{
    const PROP_ROW* row = FindProp(type);
    if (!row) return -1;
    // The road cone takes model 75 on level 7 and 74 elsewhere. Testing altLevel first keeps the
    // -1 of rows without an alternative from matching a level index.
    return row->altLevel >= 0 && gSession.levelIndex == row->altLevel ? row->altModel : row->stockModel;
}

int InitRigidProp(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    const PROP_ROW* row = FindProp(object->type);
    // An unknown or excluded prop is refused before the object has been touched.
    if (!row || IsObjectExcluded(row->exclusions)) return 0;

    // Bits are cleared before others are set, so a bit named in both masks ends up set.
    object->renderFlags = (object->renderFlags & ~row->renderClear) | row->renderSet;
    if (row->setEnvColour) object->envColour = row->envColour;
    if (row->envOffsetV >= 0) object->envOffsetV = row->envOffsetV;
    if (row->envScale >= 0) object->envScale = row->envScale;

    // Has to precede the shape setup, which reads the hulls through object->model.
    if (TakeObjectStockModel(object, PropStockModel(row->type), row->texturePageBase) < 0) return 0;

    object->collisionClass = OBJECT_COLLIDE_BODY;
    object->onPostCollision = UpdateBodyPhysics;
    object->onMove = MoveHandler(row->move);
    if (row->impactSound) object->onFrame = PlayObjectImpactSound;
    // onRecord (the position events of a recorded race) arrives with the event ring.
    if (row->replicated) SetupObjectReplication(object);

    RIGID_BODY& body = object->body;
    body.mass = row->mass;
    body.invMass = 1.0f / row->mass;
    body.inertia = Diagonal(row->inertia[0], row->inertia[1], row->inertia[2]);
    body.invInertia = Diagonal(1.0f / row->inertia[0], 1.0f / row->inertia[1], 1.0f / row->inertia[2]);
    // Needs invInertia from the line above and the object's placed matrix, so the orientation must
    // be final before this init runs.
    TransformInertiaToWorld(&body.invInertia, &body.matrix, &body.invInertiaWorld);
    body.elasticity = row->hardness;
    body.linDamping = row->linearResistance;
    body.grip = row->grip;
    body.staticFriction = row->staticFriction;
    body.kineticFriction = row->kineticFriction;
    body.angDamping = row->angularResistance;

    HULL_SET& shape = body.shape;
    if (row->sphereRadius > 0) {
        // The sphere sits at the body's origin. It comes from malloc because FreePropSphere
        // releases it with free.
        auto* sphere = static_cast<HULL_SPHERE*>(std::malloc(sizeof(HULL_SPHERE)));
        if (!sphere) return 0;
        *sphere = {0, 0, 0, row->sphereRadius};
        body.shapeKind = 1;
        shape.modelSpheres = sphere;
        shape.sphereCount = 1;
        object->onFree = FreePropSphere;
    } else {
        const OBJECT_MODEL& slot = gObjectModels[object->model];
        body.shapeKind = 0;
        body.bodyCollide = 1;
        // These pointers are borrowed from the model slot, so no onFree handler is installed on
        // this path.
        shape.modelHulls = slot.hulls;
        shape.hullCount = slot.hullCount;
        shape.modelSpheres = slot.spheres;
        shape.sphereCount = slot.sphereCount;
        if (row->settles) {
            body.hullPriority = 2;
            const bool bottle = row->type == 57;
            // A bottle whose first parameter is 0 starts with no rest time; with another value it
            // gets the 0.4 of its row. The remaining settling props use their row as it stands.
            body.restTime = bottle && ObjectRecordParam(record, 0) == 0 ? 0.0f : row->restTimer;
            if (row->startsAsleep) body.asleep = 1;
        }
    }
    // Both branches must have set the model arrays and counts by now, as the copy is made from
    // them. A failed copy fails the init, and bounds and placement follow only on success.
    if (!CopyHullSet(&shape)) return 0;
    HullSetBounds(&shape);
    PlaceHullSet(&shape, &body.pos, &body.matrix);
    MoveHullSet(&shape, &body.pos, &body.matrix);
    return 1;
}
