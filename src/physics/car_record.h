// The car inside every player slot, and the models, part offsets and
// collision hulls that follow it in the slot (CAR_MODEL_SET). The car set-up
// (physics/car_setup.h) fills both from a catalogue entry; the wheels, car
// collisions, movement, controls and pose code step them.
//
// World units with +Y down; angles of the car's own fields are radians unless
// a name says otherwise. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "level/models.h"
#include "physics/car_wheels.h"
#include "physics/hull_set.h"
#include "platform/maths.h"
#include "physics/rigid_body.h"

struct WORLD_OBJECT;
struct SOUND_SLOT;
struct WHEEL_CONTACT;

constexpr int CAR_WHEEL_COUNT = 4;
constexpr int CAR_MODEL_COUNT = 19;        // one per MODEL slot of the car's parameters
constexpr int CAR_MODEL_LODS = 5;          // levels of detail loaded per model
constexpr int CAR_SOFT_VERTEX_MAX = 128;
constexpr int32_t CAR_SOFT_BODY_INDEX = 34;   // the catalogue car whose body wobbles
constexpr uint16_t MODEL_POLY_SOFT = 0x1000;  // a body polygon whose vertices wobble
constexpr int CAR_SAMPLE_COUNT = 3;

// CAR_MODEL_SET::partFlags, per wheel.
constexpr uint8_t CAR_PART_SPRING = 0x1;
constexpr uint8_t CAR_PART_PIN = 0x2;
constexpr uint8_t CAR_PART_AXLE = 0x4;
constexpr uint8_t CAR_PART_WHEEL = 0x8;
// CAR_MODEL_SET::flags.
constexpr uint8_t CAR_HAS_SPINNER = 0x1;
constexpr uint8_t CAR_HAS_AERIAL = 0x2;

// A received or recorded body state: the online session and replay playback
// fill the car's ring of three.
struct REMOTE_CAR_SAMPLE {
    int32_t fresh;             // a new sample arrived; cleared when it is applied
    VECTOR3 pos;
    VECTOR3 vel;
    VECTOR3 angVel;
    QUAT quat;
    int8_t steer;              // CONTROL_INPUT values
    int8_t throttle;
    uint16_t buttons;
    uint32_t timeMs;
};

// One point mass of the aerial: the leading fields of a body (mass through
// userVector), so that the body collision code can treat it as one.
using AERIAL_NODE = BODY_POINT;

struct CAR_AERIAL {
    VECTOR3 aerialDir;             // rest direction in body axes
    float aerialSectionLength;     // distance between neighbouring nodes
    float aerialStiffness;
    float aerialDamping;
    AERIAL_NODE aerialNodes[3];    // node 0 at the base, node 2 the tip
    // Written by the car drawer: the five points of the drawn aerial, those of
    // its previous draw (the motion blur runs between them), and whether a
    // previous draw exists since the last ResetAerial (which clears it).
    VECTOR3 drawPoints[5];
    VECTOR3 prevDrawPoints[5];
    int32_t blurPrimed;
};

struct CAR_SPRING {
    float stiffness;
    float damping;
    float restitution;
};

// A vertex of the soft body that wobbles against the car's motion.
struct SOFT_VERTEX {
    MODEL_VERTEX* vertex;
    VECTOR3 vel;
    VECTOR3 impulse;
    float spring;
    VECTOR3 restPos;
};

// What a car has loaded: models (each with its levels of detail), the offsets
// of its visible parts and its collision hulls in body axes.
struct CAR_MODEL_SET {
    uint8_t partFlags[CAR_WHEEL_COUNT];    // CAR_PART_*
    uint8_t flags;                         // CAR_HAS_*
    VECTOR3 bodyOffset;
    VECTOR3 wheelOffset[CAR_WHEEL_COUNT];  // WHEEL OFFSET1
    VECTOR3 springOffset[CAR_WHEEL_COUNT];
    VECTOR3 pinOffset[CAR_WHEEL_COUNT];
    VECTOR3 axleOffset[CAR_WHEEL_COUNT];
    VECTOR3 wheelOffset2[CAR_WHEEL_COUNT];
    VECTOR3 spinnerOffset;
    VECTOR3 aerialOffset;
    VECTOR3 aerialDirection;
    float wheelRadius[CAR_WHEEL_COUNT];
    float springLength[CAR_WHEEL_COUNT];
    float pinLength[CAR_WHEEL_COUNT];
    float axleLength[CAR_WHEEL_COUNT];
    float aerialLength;
    MODEL models[CAR_MODEL_COUNT][CAR_MODEL_LODS];   // a slot without a path is all zero
    MODEL* bodyModel;                      // into `models` by the MODELNUMs; null for none
    MODEL* wheelModel[CAR_WHEEL_COUNT];
    MODEL* springModel[CAR_WHEEL_COUNT];
    MODEL* pinModel[CAR_WHEEL_COUNT];
    MODEL* axleModel[CAR_WHEEL_COUNT];
    MODEL* spinnerModel;
    MODEL* aerialSectionModel;
    MODEL* aerialTopModel;
    int32_t softVertexCount;
    SOFT_VERTEX softVertices[CAR_SOFT_VERTEX_MAX];
    uint32_t envRgb;
    HULL_SET hulls;                        // model hulls and spheres, read from the COLL file
    int32_t texturePage;                   // the page the set owns and releases; 0 none (never a car page)
};

struct CAR {
    WHEEL_PARTS wheelParts[CAR_WHEEL_COUNT];
    int32_t carInfoIndex;          // the car's entry in gCarInfo
    VECTOR3 bodyModelPos;          // world position of the body model
    MATRIX3 envMatrix;             // environment-map orientation: identity at set-up, rolled with the car's travel
    CAR_MODEL_SET* modelSet;       // the slot's model set; null while no models are loaded
    float steer, prevSteer;        // -1..1
    float steerRate;
    float maxSteerDeg;             // |wheel 0 steerRatio| in degrees
    float steerScale;              // 90 / maxSteerDeg (infinite for a car that does not steer)
    float steerMod;
    float engine, prevEngine;      // -1..1, positive drives forward
    float engineRate;
    float topSpeed;                // in force for the current step
    float baseTopSpeed;
    float downforce;               // gain of the tilt assist
    WORLD_OBJECT* body;            // the car body; its RIGID_BODY is the car's physical body
    CAR_AERIAL aerial;
    WHEEL wheels[CAR_WHEEL_COUNT];
    CAR_SPRING springConsts[CAR_WHEEL_COUNT];
    MATRIX3 spinnerWorldMatrix;
    MATRIX3 spinnerMatrix;         // relative to the body
    VECTOR3 spinnerWorldPos;
    VECTOR3 spinnerAxis;
    float spinnerAngVel;
    BOUND_BOX carBox;              // world box around the body's hulls and the wheel spheres
    float simpleRadius;
    int32_t sphereCount;           // simple collision spheres, 1 or 2
    HULL_SPHERE spheres[2];        // body axes
    HULL_SPHERE worldSpheres[2];
    VECTOR3 bodyOffset;            // where the body model sits in body axes
    VECTOR3 wheelAnchor[CAR_WHEEL_COUNT];   // suspension anchors, body axes
    VECTOR3 wheelRest[CAR_WHEEL_COUNT];     // wheel centres at zero travel, body axes
    VECTOR3 springOffset[CAR_WHEEL_COUNT];
    VECTOR3 pinOffset[CAR_WHEEL_COUNT];
    VECTOR3 spinnerOffset;
    VECTOR3 aerialOffset;
    VECTOR3 weapons;               // where weapons leave the car, body axes
    int32_t inView;                // set by the car drawer while the car is drawn
    int32_t seenOnce;              // set by the car drawer once the car has been drawn
    int32_t controlState;          // 1 normal, 2 respawn countdown running (or out of play)
    // Race timing.
    int32_t splitIndex, hintIndex, lapsDone, lapTimeMs, lastLapMs, bestLapMs, raceTimeMs, bestRaceMs;
    int32_t splitMs[10];
    float accelTime15, accelBest15, accelTime25, accelBest25;   // standstill-to-speed stopwatches
    int32_t lapStartMs;
    float wheelSpeed;              // mean rolling speed of the powered wheels
    float topEnd;                  // statistic shown by the HUD
    float stunTime;                // controls are masked while above 0; -3 after reset
    // Weapon and timer fields, in the order their code needs.
    float aerialGrowth;            // 0..1 of the aerial's full length
    int32_t flashLevel;            // decays to 0
    float scale;                   // 1, or 0.5 for a half-size car
    int32_t bombCarried;
    int32_t bombPhase;             // 0 the fuse burns, 1 glowing or exploded
    float bombPassCooldown;
    float starTimer;
    float respawnTime;             // seconds left of the respawn countdown, 0 none
    float respawnPlaced;           // 1 once the respawning car is back on the track
    float upTimer;
    VECTOR3 rightTarget;           // target of the righting motion
    QUAT rightTargetQuat;
    int32_t weaponState[3];        // weapon words of the object code; cleared by every placing
    WHEEL_CONTACT* contactList;    // this step's wheel contacts
    int32_t contactCount;
    int32_t droppedContacts;       // duplicates dropped this step
    int32_t groundContacts;        // contacts that carry the upright car from below
    SOUND_SLOT* soundHandles[5];   // emitter, engine, rolling surface, skid, steering servo
    int32_t soundSurface;          // the stored surface material, -1 none
    int32_t soundSkidKind;         // the stored skid kind, -1 none
    float servoLevel;              // 0..1
    int32_t inWater;               // the body centre is inside a water volume
    int32_t sampleCount;           // samples received since placing, 0..3
    int32_t followSamples;         // the pose follows the samples
    REMOTE_CAR_SAMPLE samples[CAR_SAMPLE_COUNT];
    int32_t sampleIndex[CAR_SAMPLE_COUNT];   // ring order: oldest, middle, newest
    int32_t carClass, carRating, carObtain;
    double rightTimer;             // seconds on its side or upside down
    int32_t bestTimeFlag;
    int32_t selectableFlag;
    int32_t righting;              // the righting motion runs
    int32_t rightKeepPush;
    int32_t rightWaitStill;
    int32_t accelArmed15, accelArmed25;
};
