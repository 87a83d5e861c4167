// Force fields: gravity, wind, the level's pushing and spinning volumes and
// the downdraft of some objects. Every field is a record of one pool with a
// region test and an apply rule; the active list holds the live fields, newest
// first. The level loader resets the pool and adds gravity; the force-field
// file loader (level/force_fields_file.h) adds the level's fields.
//
// Once per physics step every body's post-collision handler sums the fields
// at its position (SumFieldForces) into its impulses; after the step the wind
// walks its gust keys (UpdateWindGusts), and on rocking levels gravity tilts
// back and forth (WobbleGravity, in the controls section of the step).
#pragma once
#include <cstdint>

#include "physics/collision_polys.h"
#include "platform/maths.h"
#include "platform/vector3.h"

constexpr int FORCE_FIELD_POOL_SIZE = 1023;
constexpr int WIND_KEY_COUNT = 32;

// FORCE_FIELD::kind: the creator's kind code.
enum : int32_t {
    FIELD_KIND_LINEAR = 0,        // gravity, wind, level box fields
    FIELD_KIND_RADIAL = 1,
    FIELD_KIND_UNSCALED = 2,
    FIELD_KIND_TORQUE = 4,
    FIELD_KIND_DOWNDRAFT = 16,
    FIELD_KIND_LINEAR_SPIN = 32,
};

struct FORCE_FIELD;

// What a body hands to the fields: the fields owned by `owner` (an object's
// pool index, -1 none) are skipped, and only fields of a level up to `level`
// act on it.
struct FIELD_QUERY {
    int32_t owner;
    int32_t level;                  // the object's field response level
    const VECTOR3* position;
    const VECTOR3* velocity;
    const VECTOR3* angularVelocity;
    const MATRIX3* orientation;
    const QUAT* quat;
    float mass;
};

using FieldTest = bool (*)(const FORCE_FIELD* field, const VECTOR3* point);
using FieldApply = void (*)(const FORCE_FIELD* field, const FIELD_QUERY* query, VECTOR3* force, VECTOR3* torque);

// Parameters by apply rule.
union FORCE_FIELD_PARAMS {
    struct {   // ApplyLinearField
        float halfSize[3];
        VECTOR3 direction;
        float strength, damping;
        int32_t massMode;    // 0 scaled by mass, 2 scaled only below mass 0.7, else not scaled
    } linear;
    struct {   // ApplyLinearFieldWithSpin
        float halfSize[3];
        VECTOR3 direction;
        float strength, damping;
        VECTOR3 spin;
    } spin;
    struct {   // ApplyLinearFieldUnscaled
        float halfSize[3];
        VECTOR3 direction;
        float strength;
    } unscaled;
    struct {   // ApplyRadialField (the outer radius is also the sphere test's)
        float innerRadius, outerRadius;
        float innerStrength, outerStrength;
    } radial;
    struct {   // ApplyTorqueField
        float halfSize[3];
        VECTOR3 axis;
        float strength, damping;
    } torque;
    struct {   // ApplyDirectionalField
        float halfSize[3];
        const VECTOR3* direction;   // read live
        float strength, damping;
    } directional;
};

struct FORCE_FIELD {
    int32_t kind;
    int32_t owner;                  // pool index of the owning object, -1 none
    int32_t level;                  // acts on bodies whose response level is at least this
    const VECTOR3* position;        // centre of the region (the owner's or loader's storage)
    const MATRIX3* orientation;
    BOUND_BOX box;                  // region limits as offsets from position, world axes
    FORCE_FIELD_PARAMS params;
    FieldTest test;
    FieldApply apply;
    FORCE_FIELD* prev;              // active list
    FORCE_FIELD* next;              // active list, or the free list
};

struct FORCE_FIELD_POOL {
    FORCE_FIELD records[FORCE_FIELD_POOL_SIZE];
    FORCE_FIELD* active;            // newest first
    FORCE_FIELD* free;
    int32_t activeCount;
};
extern FORCE_FIELD_POOL gForceFields;

extern FORCE_FIELD* gGravityField;
extern FORCE_FIELD* gWindField;
extern VECTOR3 gGravityDir;         // (0, 1, 0)
extern VECTOR3 gWobbledGravityDir;  // gravity after this step's tilt (objects, the scene)

struct WIND_KEY {
    VECTOR3 direction;
    float strength;
    float duration;                 // seconds
};
extern WIND_KEY gWindKeys[WIND_KEY_COUNT];
extern int32_t gWindKeyIndex;
extern float gWindKeyTime;          // seconds spent on the current key

// All records free in pool order, no active field, count 0; the gravity and
// wind field pointers are cleared with them.
void ResetForceFields();

// Takes the head of the free list and pushes it at the head of the active list
// as a linear box field (kind 0, owner -1, TestBoxField, ApplyLinearField).
// Null when the pool is empty. box: xmin, xmax, ymin, ymax, zmin, zmax.
FORCE_FIELD* AddForceField(int32_t level, const VECTOR3* position, const MATRIX3* orientation, const float box[6],
                           const float halfSize[3], const VECTOR3& direction, float strength, float damping,
                           int32_t massMode);

// Unlinks an active field and returns it to the free list.
void RemoveForceField(FORCE_FIELD* field);

// Region tests and apply rules.
bool TestBoxField(const FORCE_FIELD* field, const VECTOR3* point);
bool TestSphereField(const FORCE_FIELD* field, const VECTOR3* point);
void ApplyLinearField(const FORCE_FIELD* field, const FIELD_QUERY* query, VECTOR3* force, VECTOR3* torque);
void ApplyLinearFieldWithSpin(const FORCE_FIELD* field, const FIELD_QUERY* query, VECTOR3* force, VECTOR3* torque);
void ApplyLinearFieldUnscaled(const FORCE_FIELD* field, const FIELD_QUERY* query, VECTOR3* force, VECTOR3* torque);
void ApplyRadialField(const FORCE_FIELD* field, const FIELD_QUERY* query, VECTOR3* force, VECTOR3* torque);
void ApplyTorqueField(const FORCE_FIELD* field, const FIELD_QUERY* query, VECTOR3* force, VECTOR3* torque);
void ApplyDirectionalField(const FORCE_FIELD* field, const FIELD_QUERY* query, VECTOR3* force, VECTOR3* torque);

// The force and torque (impulses for this step) of every active field, from
// the head of the list, that holds the query's position: a field skips its
// owner and the bodies of a lower response level.
void SumFieldForces(const FIELD_QUERY* query, VECTOR3* force, VECTOR3* torque);

// After every physics step: the wind moves on to its next gust key (after key
// 31 back to key 0) once it has blown longer than the current key's duration.
void UpdateWindGusts();

// Every physics step with the race clock in seconds and the level's ROCK
// values: tilt amplitudes about x and z in degrees, their periods in seconds.
// Both amplitudes 0: gravity stays gGravityDir. An axis with a period of 0
// does not rock.
void WobbleGravity(float seconds, float amplitudeX, float amplitudeZ, float periodX, float periodZ);
