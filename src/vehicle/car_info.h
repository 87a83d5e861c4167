// One car's definition, read from its parameters.txt (vehicle/parameter_reader.h)
// and kept until exit. gCarInfo is indexed by car id; the extension records
// (CPU selection, statistics, custom sounds, attached camera) are reached only
// through GetCarInfoExt.
#pragma once
#include <cstdint>

#include "platform/vector3.h"

constexpr int CAR_MODEL_SLOTS = 19;      // MODEL slots 0..18
constexpr int CAR_PART_COUNT = 4;        // wheels, springs, axles, pins
constexpr int CAR_PATH_SIZE = 64;        // stored content paths, with their "D:\" prefix
constexpr int CAR_NAME_SIZE = 20;        // display name, 19 characters and the terminator
constexpr int CAR_SOUND_PATH_SIZE = 256; // SFXENGINE, SFXSERVO, SFXHONK

struct CAR_BODY_INFO {
    int32_t modelNum;    // model slot
    VECTOR3 offset;
    float mass;
    VECTOR3 inertia[3];  // rows of the 3x3 inertia
    float gravity;
    float hardness;
    float resistance;
    float angRes;
    float resMod;
    float grip;
    float staticFriction;
    float kineticFriction;
};

struct CAR_WHEEL_INFO {
    int32_t modelNum;
    VECTOR3 offset1;     // suspension anchor (moved by TranslateCar)
    VECTOR3 offset2;     // rest offset from the anchor
    float radius;
    float mass;
    float gravity;
    float grip;
    float staticFriction;
    float kineticFriction;
    float axleFriction;
    float steerRatio;
    float engineRatio;
    float maxPos;
    float skidWidth;
    float toeIn;         // always 0: TOEIN is read and dropped
    int32_t isPresent;
    int32_t isTurnable;
    int32_t isPowered;
};

struct CAR_SPRING_INFO {
    int32_t modelNum;
    VECTOR3 offset;
    float length;
    float stiffness;
    float damping;
    float restitution;
};

struct CAR_AXLE_INFO {
    int32_t modelNum;
    VECTOR3 offset;
    float length;
};
using CAR_PIN_INFO = CAR_AXLE_INFO;  // same shape

struct CAR_SPINNER_INFO {
    int32_t modelNum;
    VECTOR3 offset;
    VECTOR3 axis;
    float angVel;
    int32_t type;        // default 1
    VECTOR3 trans;       // default (0, 3, 6)
    float transVel;      // default 0.001
};

struct CAR_AERIAL_INFO {
    int32_t secModelNum; // model slot of the sections
    int32_t topModelNum; // model slot of the tip
    VECTOR3 offset;
    VECTOR3 direction;
    float length;
    float stiffness;
    float damping;
};

struct CAR_AI_INFO {
    float underThresh;
    float underRange;
    float underFront;
    float underRear;
    float underMax;
    float overThresh;
    float overRange;
    float overMax;
    float overAccThresh;
    float overAccRange;
    int32_t pickupBias;
    int32_t blockBias;
    int32_t overtakeBias;
    int32_t suspension;
    int32_t aggression;
};

struct CAR_INFO {
    char modelFile[CAR_MODEL_SLOTS][CAR_PATH_SIZE];  // empty = no model
    char tPageFile[CAR_PATH_SIZE];
    char collFile[CAR_PATH_SIZE];
    uint32_t envRgb;                 // red << 16 | green << 8 | blue
    char name[CAR_NAME_SIZE];
    float steerRate;
    float steerMod;
    float engineRate;
    float topSpeed;                  // file value x 89.445435
    float maxRevs;                   // file value x 89.445435
    float downforceMod;
    VECTOR3 com;                     // centre of mass
    int32_t bestTime;
    int32_t selectable;
    VECTOR3 weapon;
    CAR_BODY_INFO body;
    CAR_WHEEL_INFO wheel[CAR_PART_COUNT];
    CAR_SPRING_INFO spring[CAR_PART_COUNT];
    CAR_AXLE_INFO axle[CAR_PART_COUNT];
    CAR_PIN_INFO pin[CAR_PART_COUNT];
    CAR_SPINNER_INFO spinner;
    CAR_AERIAL_INFO aerial;
    CAR_AI_INFO ai;
    int32_t carClass;                // 0 Electric, 1 Glow, 2 Special (default 2)
    int32_t rating;                  // 0 Rookie .. 4 Pro (default 4)
    int32_t obtain;                  // unlock rule (default -1)
    float topEnd;                    // menu statistics
    float acc;
    float handling;
    float weight;
    int32_t trans;                   // 0 4WD, 1 RWD, 2 FWD
    char tCarBoxFile[CAR_PATH_SIZE];
    int32_t cheatMarks[2];           // never set here; non-zero = altered car
};

struct CAR_INFO_EXT {
    int32_t cpuSelectable = 1;
    int32_t statistics = 0;
    char sfxEngine[CAR_SOUND_PATH_SIZE] = {};  // empty = stock sound
    char sfxServo[CAR_SOUND_PATH_SIZE] = {};
    char sfxHonk[CAR_SOUND_PATH_SIZE] = {};
    int32_t camAttached = 0;
    int32_t useDefault = 1;
    int32_t fixedOffset = 1;
    int32_t fixedLook = 1;
    VECTOR3 hoodOffset = {0, 0, 0};
    VECTOR3 rearOffset = {0, 0, 0};
    float hoodLook = 0.05f;
    float rearLook = 0.05f;
};

// The car table: gCarCount zero-filled records, indexed by car id.
extern CAR_INFO* gCarInfo;
extern int32_t gCarCount;

// Replaces the car table by `count` zero-filled records (content discovery).
void AllocateCarInfo(int32_t count);

// Writes the defaults of CAR_INFO (class 2, rating 4, obtain -1, spinner type 1,
// translation (0, 3, 6), translation speed 0.001) into cars 0..count-1 and
// replaces their extension records by defaults (statistics 1 for ids 0..26).
void InitCarInfoDefaults(int32_t count);

// The extension record of a car id, created with the defaults on first use;
// never null. Records live until exit.
CAR_INFO_EXT* GetCarInfoExt(int32_t car);
