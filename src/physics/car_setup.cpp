// Building a car from its catalogue entry, placing it, halving it and freeing
// it; stepping through the selectable cars.
#include "physics/car_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "audio/sound_events.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "platform/data_paths.h"
#include "platform/frame_clock.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"
#include "vehicle/parameter_reader.h"

// Turns a catalogue entry into a drivable car, puts cars at a pose, shrinks them and frees what
// they hold. SetupCarFromInfo is the centre: it loads the models, shares their hulls with the
// rigid body, copies the driving values, then calls PlaceCar at the origin. The order matters
// because later steps read what earlier ones left: inertia needs the hull box, the box around the
// car needs reset wheels and placed hulls, and the simple spheres need that box. Halving comes
// after all of these. The two selection walks only read the catalogue.
int32_t gCheatHalfSize = 0;

namespace {

constexpr float kRadiansToDegrees = 57.2957763671875f;

// The simple spheres from the box around the body and wheels at the origin:
// one sphere of 0.7 x the length for a short car, two of 0.6 x the width
// touching the front and back of a long one.
void MakeSimpleSpheres(CAR& car)
{
    // carBox is in world space, so the body's y and z are taken off to get local values. The x
    // centre is simply set to 0, which suits a car standing at the origin.
    const BOUND_BOX& b = car.carBox;
    const VECTOR3& at = car.body->body.pos;
    const float width = b.xmax - b.xmin, length = b.zmax - b.zmin;
    const float yc = (b.ymin + b.ymax) * 0.5f - at.y;
    const float zmin = b.zmin - at.z, zmax = b.zmax - at.z;
    car.simpleRadius = (width + length) * 0.25f;
    // A box 20 wide and 40 long, with z from -20 to 20, has ratio 2 and so gets two spheres of
    // radius 12 centred at z 8 and -8. A box 20 by 20 gets one sphere of radius 14 in the middle.
    if (length / width > 1.2f) {
        const float r = width * 1.2f * 0.5f;
        car.sphereCount = 2;
        car.spheres[0] = {0.0f, yc, zmax - r, r};
        car.spheres[1] = {0.0f, yc, zmin + r, r};
    } else {
        const float r = length * 1.4f * 0.5f;
        car.sphereCount = 1;
        car.spheres[0] = {0.0f, yc, (zmin + zmax) * 0.5f, r};
        // The unused sphere is zeroed so that a slot rebuilt from a long car to a short one keeps
        // no stale second sphere.
        car.spheres[1] = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    car.worldSpheres[0].radius = car.spheres[0].radius;
    car.worldSpheres[1].radius = car.spheres[1].radius;
}

// BODY INERTIA plus offset terms from the hull box, made of the sums (not the
// halves) of each axis' minimum and maximum and added, not subtracted; the
// inverse inertia stays that of the raw rows.
void SetInertia(RIGID_BODY& body, const CAR_BODY_INFO& info)
{
    const float m = info.mass;
    const BOUND_BOX& box = body.shape.modelBox;
    // A box centred on the origin has sums of 0 and adds nothing. With y from -4 to 6 and z from
    // -20 to 24 the sums are 2 and 4, so at mass 1 the first diagonal term grows by 20 and the y-z
    // terms by 8.
    const float sx = box.xmin + box.xmax, sy = box.ymin + box.ymax, sz = box.zmin + box.zmax;
    MATRIX3 raw;
    for (int r = 0; r < 3; ++r) SetMatrixRow(raw, r, info.inertia[r]);
    MATRIX3 I = raw;
    I.m[0][0] += m * (sy * sy + sz * sz);
    I.m[1][1] += m * (sx * sx + sz * sz);
    I.m[2][2] += m * (sx * sx + sy * sy);
    I.m[0][1] += m * sx * sy;
    I.m[1][0] += m * sx * sy;
    I.m[0][2] += m * sx * sz;
    I.m[2][0] += m * sx * sz;
    I.m[1][2] += m * sy * sz;
    I.m[2][1] += m * sy * sz;
    body.inertia = I;
    body.invInertia = raw;
    InvertMatrix(&body.invInertia);
}

void SetupWheel(WHEEL& w, const CAR_WHEEL_INFO& info)
{
    w.flags = (info.isPresent ? WHEEL_PRESENT : 0) | (info.isTurnable ? WHEEL_STEERED : 0) |
              (info.isPowered ? WHEEL_POWERED : 0);
    w.mass = info.mass;
    // Mass and radius must both be nonzero, since this line and the inverse spin inertia divide by
    // them.
    w.invMass = 1.0f / info.mass;
    w.radius = w.collisionRadius = info.radius;
    // The inertia of a solid disc, half of mass times radius squared: radius 10 and mass 0.2 give
    // 10, and the inverse 0.1.
    w.spinInertia = info.radius * info.radius * info.mass * 0.5f;
    w.invSpinInertia = 1.0f / w.spinInertia;
    w.gravity = info.gravity;
    w.grip = info.grip;
    // The base copies keep the catalogue friction while the working values may change, as the
    // handling mode at the end of SetupCarFromInfo does.
    w.staticFriction = w.baseStaticFriction = info.staticFriction;
    w.kineticFriction = w.baseKineticFriction = info.kineticFriction;
    w.axleFriction = info.axleFriction;
    w.steerRatio = info.steerRatio;
    w.engineRatio = info.engineRatio;
    w.maxPos = info.maxPos;
    w.skidWidth = info.skidWidth;
    const float r = info.radius;
    w.box = {-r, r, -r, r, -r, r};
    w.driveTorque = info.mass * 15000.0f * info.radius;
    w.surfaceTimer = 2.5f;
    // A negative index means no surface yet; ChooseSkidKind skips such a wheel.
    w.materialIndex = -1;
    w.steerAngle = 0.0f;
}

void SetupAerial(CAR& car, const CAR_MODEL_SET& set, const CAR_AERIAL_INFO& info)
{
    car.aerialOffset = info.offset;
    CAR_AERIAL& a = car.aerial;
    a.aerialDir = set.aerialDirection;
    a.aerialSectionLength = set.aerialLength / 5.0f;
    a.aerialStiffness = info.stiffness;
    a.aerialDamping = info.damping;
    for (AERIAL_NODE& node : a.aerialNodes) {
        // Clears the whole node first, so the values below must follow it. PlaceCar's ResetAerial
        // comes later in the build.
        node = AERIAL_NODE{};
        node.mass = node.invMass = 1.0f;
        node.elasticity = 1.0f;
        node.linDamping = 0.0f;
        node.kineticFriction = 0.0f;
        node.frictionCap = 100.0f;
    }
}

void Halve(VECTOR3& v) { v = v * 0.5f; }
void Halve(HULL_SPHERE& s)
{
    s.x *= 0.5f;
    s.y *= 0.5f;
    s.z *= 0.5f;
    s.radius *= 0.5f;
}
void HalvePlanes(CONVEX_HULL* hulls, int count)
{
    // Shrinking a shape about the origin keeps its plane normals and halves only the distances: a
    // plane with d of -12 ends at -6. A null hull array is passed over.
    for (int h = 0; hulls && h < count; ++h)
        for (int i = 0; i < hulls[h].planeCount; ++i) hulls[h].planes[i].d *= 0.5f;
}
void HalveSpheres(HULL_SPHERE* spheres, int count)
{
    for (int i = 0; spheres && i < count; ++i) Halve(spheres[i]);
}

// The car's collision file as loaded: a sphere or hull plane of a size no car
// has makes the body's box, its inertia and every contact NaN within a few
// steps. Names the file, the shape and the value.
void CheckCarHulls(const HULL_SET& h, const CAR_INFO& e)
{
    auto check = [&](float v, const char* shape, int index, const char* what) {
        // Written as "within the limit, return" so that NaN, which fails every comparison, goes on
        // to the throw just as an oversized value does.
        if (std::fabs(v) <= CAR_VALUE_LIMIT) return;
        char text[160];
        std::snprintf(text, sizeof text, ": %s %d %s %.7g is beyond %g; no car has such a value", shape, index, what,
                      double(v), double(CAR_VALUE_LIMIT));
        throw std::runtime_error("Car collision file " + MessagePath(e.collFile) + text);
    };
    for (int i = 0; i < h.sphereCount; ++i) {
        const HULL_SPHERE& s = h.modelSpheres[i];
        for (float v : {s.x, s.y, s.z}) check(v, "sphere", i, "centre");
        check(s.radius, "sphere", i, "radius");
    }
    for (int i = 0; i < h.hullCount; ++i)
        for (int k = 0; k < h.modelHulls[i].planeCount; ++k) {
            const PLANE& p = h.modelHulls[i].planes[k];
            for (float v : {p.nx, p.ny, p.nz}) check(v, "hull", i, "plane normal");
            check(p.d, "hull", i, "plane distance");
        }
}

// Does no range check; the two walks below pass only indices from 0 to gCarCount - 1.
bool IsSelectable(int32_t car) { return gCarInfo[car].selectable != 0 && gCarInfo[car].cheatMarks[1] == 0; }

// The placing both PlaceCar and PlaceCarSimple begin with.
void PlaceBodyAndWheels(CAR* car, const VECTOR3* position, const MATRIX3* orientation)
{
    SetBodyPosition(&car->body->body, position, orientation);
    // Current and previous values are made equal so that the placing does not look like a control
    // movement. UpdateCarSounds, for one, raises the servo sound on a difference between steer and
    // prevSteer. The wheels themselves are reset by the callers.
    car->steer = car->prevSteer = 0.0f;
    car->engine = car->prevEngine = 0.0f;
}

// carBox: the body's world hull box widened by every wheel sphere.
void BoxAroundBodyAndWheels(CAR* car)
{
    // Reads the hull box and the wheel centres as they stand, so PlaceCar resets the wheels and
    // places the hulls first. A body reaching x 9 with a wheel of radius 3 centred at x 8 gives
    // xmax 11.
    BOUND_BOX b = car->body->body.shape.worldBox;
    for (const WHEEL& w : car->wheels) {
        const VECTOR3& c = w.centre;
        const float r = w.radius;
        b.xmin = std::fmin(b.xmin, c.x - r);
        b.xmax = std::fmax(b.xmax, c.x + r);
        b.ymin = std::fmin(b.ymin, c.y - r);
        b.ymax = std::fmax(b.ymax, c.y + r);
        b.zmin = std::fmin(b.zmin, c.z - r);
        b.zmax = std::fmax(b.zmax, c.z + r);
    }
    car->carBox = b;
}

} // namespace

void ResetCar(CAR* car)
{
    if (car->body) InitRigidBody(&car->body->body);
    // Only the pointer is dropped, nothing is freed. SetupCarFromInfo takes a null here to mean
    // that there are no old models to release.
    car->modelSet = nullptr;
    car->splitIndex = car->hintIndex = car->lapsDone = 0;
    car->lapTimeMs = car->lastLapMs = car->raceTimeMs = 0;
    car->bestLapMs = 300000;
    car->bestRaceMs = 3600000;
    car->accelTime15 = car->accelTime25 = -1.0f;
    // These four acceleration values last only until SetupCarFromInfo, which writes 0 and -1 over
    // them.
    car->accelBest15 = car->accelBest25 = 100.0f;
    car->accelArmed15 = car->accelArmed25 = 0;
    car->righting = 0;
    car->rightTimer = 0.0;
    car->stunTime = -3.0f;
    // SetupCarFromInfo writes the scale only when it halves the car, so a full-size build relies
    // on this 1.
    car->scale = 1.0f;
    car->flashLevel = 0;
    car->bombCarried = 0;
    car->bombPhase = 0;
    car->bombPassCooldown = 0.0f;
    car->starTimer = 0.0f;
    // Must be 0 for a respawn to start: outside Time Trial, BeginCarRespawn returns at once while
    // it is nonzero.
    car->respawnTime = 0.0f;
    car->upTimer = 0.0f;
    car->inView = car->seenOnce = 0;
    for (SOUND_SLOT*& h : car->soundHandles) h = nullptr;
    for (REMOTE_CAR_SAMPLE& s : car->samples) s.timeMs = 0;
}

void SetupCarFromInfo(PLAYER_SLOT* slot, int32_t n)
{
    // Both checks come before any change, so a bad index or a missing body leaves the slot as it
    // was.
    if (n < 0 || n >= gCarCount) throw std::runtime_error("Unknown car " + std::to_string(n));
    CAR& car = slot->car;
    if (!car.body) throw std::runtime_error("Car " + std::to_string(n) + " has no body");
    const CAR_INFO& e = gCarInfo[n];
    RIGID_BODY& body = car.body->body;

    // 1. Models, page and hulls.
    if (car.modelSet) FreeCarModels(slot);
    // Set before loading, so that if the load throws halfway the slot still counts as holding
    // models and the next setup frees them first.
    car.modelSet = &slot->modelSet;
    LoadCarModels(slot, n);
    const CAR_MODEL_SET& set = slot->modelSet;
    // Runs before the body takes over the hulls, so a rejected file never reaches its shape.
    CheckCarHulls(set.hulls, e);

    // 2. The body's shape: the set's hulls with the body's own world copies.
    FreeHullSetCopies(&body.shape);
    // The model hulls are shared with the slot's model set; only the world copies made by
    // CopyHullSet are the body's own. The old copies are released above, before the pointers and
    // counts are replaced.
    body.shape.modelHulls = set.hulls.modelHulls;
    body.shape.hullCount = set.hulls.hullCount;
    body.shape.modelSpheres = set.hulls.modelSpheres;
    body.shape.sphereCount = set.hulls.sphereCount;
    body.shape.modelBox = set.hulls.modelBox;
    if (!CopyHullSet(&body.shape)) throw std::runtime_error("Out of memory for the hulls of car " + std::to_string(n));

    // 3., 4. Driving values from the entry; counters.
    car.envMatrix = gIdentityMatrix;
    car.carInfoIndex = n;
    car.steerRate = e.steerRate;
    car.steerMod = e.steerMod;
    car.engineRate = e.engineRate;
    car.topSpeed = car.baseTopSpeed = e.topSpeed;
    car.topEnd = e.topEnd;
    car.bestTimeFlag = e.bestTime;
    car.downforce = e.downforceMod;
    car.selectableFlag = e.selectable;
    car.carObtain = e.obtain;
    car.carClass = e.carClass;
    car.carRating = e.rating;
    car.weapons = e.weapon;
    car.accelTime15 = car.accelTime25 = 0.0f;
    car.accelBest15 = car.accelBest25 = -1.0f;
    car.aerialGrowth = 0.2f;
    car.contactCount = car.droppedContacts = car.groundContacts = 0;
    car.starTimer = 0.0f;
    body.shapeKind = 0;
    car.bodyOffset = e.body.offset;

    // 5., 6. Mass, inertia and the body's material.
    body.mass = e.body.mass;
    body.invMass = 1.0f / e.body.mass;
    // Needs the modelBox taken over in step 2 and a nonzero mass.
    SetInertia(body, e.body);
    // The catalogue uses other names than the body: its gravity becomes the friction cap, its
    // hardness the elasticity and its resistance the linear damping.
    body.frictionCap = e.body.gravity;
    body.elasticity = e.body.hardness;
    body.linDamping = e.body.resistance;
    body.staticFriction = e.body.staticFriction;
    body.kineticFriction = e.body.kineticFriction;
    body.angDampingBase = body.angDamping = e.body.angRes;
    body.angDampingAir = e.body.resMod;
    body.grip = e.body.grip;
    body.trackSurface = 1;

    // 7.-9. Wheels, steering and suspension.
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        const CAR_WHEEL_INFO& w = e.wheel[i];
        car.wheelAnchor[i] = w.offset1;
        car.wheelRest[i] = w.offset1 + w.offset2;
        SetupWheel(car.wheels[i], w);
    }
    // Wheel 0 alone sets the steering range, and its ratio must not be 0 because the next line
    // divides by the result. A ratio of -0.5 radians gives about 28.65 degrees and a steerScale of
    // about 3.14.
    car.maxSteerDeg = std::fabs(car.wheels[0].steerRatio * kRadiansToDegrees);
    car.steerScale = 90.0f / car.maxSteerDeg;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        car.wheelParts[i].springLength = set.springLength[i];
        car.wheelParts[i].pinLength = set.pinLength[i];
        car.wheelParts[i].axleLength = set.axleLength[i];
        car.springOffset[i] = e.spring[i].offset;
        car.pinOffset[i] = e.pin[i].offset;
        car.springConsts[i] = {e.spring[i].stiffness, e.spring[i].damping, e.spring[i].restitution};
    }

    // 10., 11. Spinner and aerial.
    car.spinnerMatrix = gIdentityMatrix;
    car.spinnerOffset = e.spinner.offset;
    car.spinnerAxis = e.spinner.axis;
    car.spinnerAngVel = e.spinner.angVel;
    if (set.flags & CAR_HAS_AERIAL) SetupAerial(car, set, e.aerial);

    // 12., 13. At the origin, where its box gives the simple spheres.
    const VECTOR3 origin{0, 0, 0};
    // Has to follow the wheel, hull and aerial setup, since it resets the wheels and aerial and
    // computes carBox, which MakeSimpleSpheres reads next.
    PlaceCar(&car, &origin, &gIdentityMatrix);
    MakeSimpleSpheres(car);

    // 14. Rireza RA handling: slower steering, lower top speed, tyres that
    // start with more friction (the first control step puts the base back).
    if (gSession.physicsMode == PHYSICS_MODE_RIREZA) {
        car.steerRate *= 0.5f;
        car.topSpeed = car.topSpeed * 6.0f / 10.0f;
        car.baseTopSpeed = car.topSpeed;
        // Both frictions take the static value times 1.25, so the kinetic value from the catalogue
        // is not used here: static 2.0 and kinetic 1.5 both become 2.5.
        for (WHEEL& w : car.wheels) w.staticFriction = w.kineticFriction = w.staticFriction * 5.0f * 0.25f;
    }

    // 15., 16.
    if (gCheatHalfSize) HalveCarScale(&car);
    InitSoftBodyVertices(&car);
}

void FreeCar(PLAYER_SLOT* slot)
{
    FreeCarModels(slot);
    CAR& car = slot->car;
    if (car.body) FreeHullSetCopies(&car.body->body.shape);
    // The four loops are released before the emitter in slot 0, through which they may be playing.
    for (int i = 1; i < 5; ++i) FreeSoundInstance(car.soundHandles[i]);
    FreeSoundInstance(car.soundHandles[0]);
    // UpdateCarSounds takes a non-null handle for a running sound, so a freed one must not stay
    // behind.
    for (SOUND_SLOT*& h : car.soundHandles) h = nullptr;
}

void PlaceCar(CAR* car, const VECTOR3* position, const MATRIX3* orientation)
{
    RIGID_BODY& body = car->body->body;
    PlaceBodyAndWheels(car, position, orientation);
    body.teleported = 1;
    // No material has index -1, so the next UpdateCarSounds on a valid surface stops a rolling
    // loop still running and starts a new one.
    car->soundSurface = car->soundSkidKind = -1;
    car->servoLevel = 0.0f;
    car->inWater = 0;
    car->contactCount = car->droppedContacts = car->groundContacts = 0;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) ResetWheel(car, i);
    // Uses the pose that PlaceBodyAndWheels has just set, and must come before the box, which
    // starts from the hulls' world box.
    PlaceHullSet(&body.shape, &body.pos, &body.matrix);
    BoxAroundBodyAndWheels(car);
    if (car->modelSet && (car->modelSet->flags & CAR_HAS_AERIAL)) ResetAerial(car);
    for (int32_t& w : car->weaponState) w = 0;
    for (int i = 0; i < CAR_SAMPLE_COUNT; ++i) car->sampleIndex[i] = i;
    car->sampleCount = car->followSamples = 0;
    for (REMOTE_CAR_SAMPLE& s : car->samples) {
        s.fresh = 0;
        // Each sample takes the new pose, so none still holds a position from before the jump.
        s.pos = body.pos;
        s.vel = body.vel;
        s.angVel = body.angVel;
        s.quat = body.quat;
    }
}

void PlaceCarSimple(CAR* car, const VECTOR3* position, const MATRIX3* orientation)
{
    PlaceBodyAndWheels(car, position, orientation);
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) ResetWheel(car, i);
    BoxAroundBodyAndWheels(car);
    // The aerial is stepped rather than reset, so its motion carries over from one keyframe to the
    // next.
    if (car->modelSet && (car->modelSet->flags & CAR_HAS_AERIAL)) UpdateAerial(car, gFrameDt);
}

void HalveCarScale(CAR* car)
{
    const CAR_MODEL_SET* set = car->modelSet;
    // The scale is set, not multiplied, while the lengths below shrink on every call. A second
    // call on the same build would leave quarter-size lengths under a scale of 0.5.
    car->scale = 0.5f;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        Halve(car->wheelRest[i]);
        Halve(car->wheelAnchor[i]);
        // Pin and spring offsets are halved only where the model set has that part; without a
        // model set they stay as they are.
        if (set && (set->partFlags[i] & CAR_PART_PIN)) Halve(car->pinOffset[i]);
        if (set && (set->partFlags[i] & CAR_PART_SPRING)) Halve(car->springOffset[i]);
        WHEEL& w = car->wheels[i];
        w.radius *= 0.5f;
        w.engineRatio *= 0.5f;
        w.skidWidth *= 0.5f;
    }
    Halve(car->aerialOffset);
    Halve(car->bodyOffset);
    if (set && (set->flags & CAR_HAS_SPINNER)) Halve(car->spinnerOffset);
    for (int i = 0; i < 2; ++i) {
        Halve(car->spheres[i]);
        Halve(car->worldSpheres[i]);
    }
    if (!car->body) return;
    HULL_SET& shape = car->body->body.shape;
    // These hulls belong to the slot's model set and are changed in place. The halving does not
    // pile up over rebuilds, because SetupCarFromInfo loads the models afresh each time.
    HalvePlanes(shape.modelHulls, shape.hullCount);
    // World copies shrink about the world origin, not about the car, which fits because
    // SetupCarFromInfo halves the car while it stands there.
    HalvePlanes(shape.worldHulls, shape.hullCount);
    HalvePlanes(shape.prevWorldHulls, shape.hullCount);
    HalveSpheres(shape.modelSpheres, shape.sphereCount);
    HalveSpheres(shape.worldSpheres, shape.sphereCount);
    HalveSpheres(shape.prevWorldSpheres, shape.sphereCount);
}

// Both walks stay inside the catalogue whatever index they are given.
int32_t NextSelectableCar(int32_t car)
{
    // 64-bit, so that adding 1 to the largest index cannot overflow. With 30 cars, index 28 tries
    // 29 and then 0 to 27; -5 starts at 0, and 100 goes straight to the second loop and tries the
    // whole catalogue.
    const int64_t from = car, count = gCarCount;
    for (int64_t i = std::max<int64_t>(from + 1, 0); i < count; ++i)
        if (IsSelectable(int32_t(i))) return int32_t(i);
    for (int64_t i = 0; i < from && i < count; ++i)
        if (IsSelectable(int32_t(i))) return int32_t(i);
    // Returned unchanged, so an index outside the catalogue comes back as it was when no car
    // qualifies.
    return car;
}

int32_t PrevSelectableCar(int32_t car)
{
    const int64_t from = car, count = gCarCount;
    // The min brings an index past the end down to the last car. With 30 cars, index 0 skips this
    // loop and the next one tries 29 down to 1; a negative index tries 29 down to 0.
    for (int64_t i = std::min(from, count) - 1; i >= 0; --i)
        if (IsSelectable(int32_t(i))) return int32_t(i);
    for (int64_t i = count - 1; i > from && i >= 0; --i)
        if (IsSelectable(int32_t(i))) return int32_t(i);
    return car;
}
