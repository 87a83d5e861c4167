// The replay state: the whole visible state of a race at one sample time, as
// one replay frame carries it. Its records are stored raw (little-endian, no
// padding), so their sizes are fixed here. Fields marked with a scale hold an
// f32 in memory and, once the state is quantised (replay_quantize.h), the
// 32-bit fixed-point code of that f32 in the same four bytes; every other field
// is carried as it is.
//
// The player, car, body and wheel words named a1..a4, b1, c1..c15, d1..d4, the
// pickup's value, the skid-mark words w and x and the particle's y are state of
// the race, physics and object code that the replay carries without reading:
// capture fills them and playback puts each back where it came from.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "replay/replay_sounds.h"

static_assert(std::endian::native == std::endian::little, "replay records are stored as they lie in memory");

constexpr uint32_t REPLAY_PLAYER_LIMIT = 30;
constexpr uint32_t REPLAY_OBJECT_LIMIT = 1024;
constexpr uint32_t REPLAY_EFFECT_VALUE_LIMIT = 1024;
constexpr uint32_t REPLAY_PRIVATE_BYTES_LIMIT = 65536;
constexpr uint32_t REPLAY_PICKUP_COUNT = 256;
constexpr uint32_t REPLAY_SKID_REF_LIMIT = 8000;
constexpr uint32_t REPLAY_PARTICLE_LIMIT = 1024;
constexpr uint32_t REPLAY_TRAIL_LIMIT = 256;
constexpr uint32_t REPLAY_SOUND_LIMIT = 2048;
constexpr uint32_t REPLAY_STAR_LIMIT = 300000;
constexpr uint32_t REPLAY_TEXTURE_ANIMATION_WORD_LIMIT = 65536;
constexpr uint32_t REPLAY_LIGHT_COUNT = 1024;
constexpr uint32_t REPLAY_REFRESH_MAP_BYTES = 128;   // one bit per particle slot
constexpr uint32_t REPLAY_LAPS_LIMIT = 10000;

// Scales of the quantised fields: value x scale is stored as an integer.
constexpr uint32_t REPLAY_SCALE_POSITION = 16;
constexpr uint32_t REPLAY_SCALE_VELOCITY = 8;
constexpr uint32_t REPLAY_SCALE_ANGULAR_VELOCITY = 256;
constexpr uint32_t REPLAY_SCALE_ORIENTATION = 4096;

// Position, velocity, angular velocity and orientation of a rigid body; the
// same block starts a player record and sits at offset 16 of an object record.
struct ReplayPose {
    float position[3];          // scale 16
    float velocity[3];          // scale 8
    float angularVelocity[3];   // scale 256
    float orientation[9];       // scale 4096, MATRIX3 row-major
};
static_assert(sizeof(ReplayPose) == 72);

// One occupied player slot of the race, 324 bytes.
struct ReplayPlayerRecord {
    ReplayPose pose;            // the car body
    int32_t slot;               // player slot index, 0 .. entry count - 1
    uint32_t laps;              // laps completed, at most 10,000
    uint32_t a1, a2;
    int32_t heldWeapon;         // -1 none
    int32_t ammunition;
    uint32_t c1, c2;
    uint32_t finishTimeMs;
    uint32_t lapTimeMs;         // the current lap
    uint32_t bestLapMs;
    uint32_t lastLapMs;
    uint32_t a3;
    float steering;             // scale 1024
    float c3;                   // scale 16
    float c4;                   // scale 4096; 1.0 in a fresh record
    float stunTimer;            // scale 1024
    float engine;               // scale 1024
    float a4;                   // scale 1024
    float rouletteCountdown;    // scale 1024
    float d1[4];                // scale 32, per wheel
    float wheelAngle[4];        // scale 1024
    float d2[4];                // scale 32
    float wheelAngleRate[4];    // scale 64
    float d3[4];                // scale 8
    uint32_t wheelFlags[4];
    uint32_t d4[4];
    uint32_t b1;
    int32_t lastSteering;       // the slot's controls, signed byte widened
    int32_t lastThrottle;
    float respawnCountdown;     // scale 1024
    uint32_t c5;                // 1 in a fresh record
    uint32_t c6;
    float c7to15[9];            // scale 16384
};
static_assert(sizeof(ReplayPlayerRecord) == 324);
static_assert(offsetof(ReplayPlayerRecord, slot) == 72 && offsetof(ReplayPlayerRecord, steering) == 124);
static_assert(offsetof(ReplayPlayerRecord, d1) == 152 && offsetof(ReplayPlayerRecord, wheelFlags) == 232);
static_assert(offsetof(ReplayPlayerRecord, b1) == 264 && offsetof(ReplayPlayerRecord, c7to15) == 288);

// One active world object (car bodies excluded), 92 bytes.
struct ReplayObjectRecord {
    int32_t id;                 // WORLD_OBJECT id, unique within a frame
    int32_t type;               // 0..73, or 76 (custom animated)
    int32_t owner;              // player slot index, -1 none
    uint32_t drawn;             // 1 when pass flag bit 0 is set
    ReplayPose pose;
    uint32_t environmentColour;
};
static_assert(sizeof(ReplayObjectRecord) == 92 && offsetof(ReplayObjectRecord, pose) == 16);

// One pickup slot, 28 bytes; a state carries all 256.
struct ReplayPickupRecord {
    int32_t state;
    float stateTimer;           // scale 1024
    float position[3];          // scale 64
    int32_t reserved;
    uint32_t value;             // the slot's word after its colour
};
static_assert(sizeof(ReplayPickupRecord) == 28);

// A visible skid mark, in memory only: the file carries its ReplaySkidRef and
// the corners and centre through the geometry store.
struct ReplaySkidMark {
    float corners[4][3];
    float centre[3];
    uint32_t intensity[4];
    uint32_t w, x;
};
static_assert(sizeof(ReplaySkidMark) == 84);

// A skid mark as a frame stores it, 20 bytes. In memory the index is absolute;
// the file holds each index as the difference from the one before (wrapping).
struct ReplaySkidRef {
    uint32_t geometryIndex;
    uint32_t intensity[4];
};
static_assert(sizeof(ReplaySkidRef) == 20);

// One live particle, 72 bytes.
struct ReplayParticleRecord {
    int32_t slot;               // 0..1023
    int32_t type;               // 0..63
    int32_t trail;              // attached trail slot, -1..255
    uint32_t reserved;          // 0
    uint64_t visibilityMask;
    float position[3];          // scale 4
    float velocity[3];          // scale 4
    float spinAngle;            // scale 128
    float spinSpeed;            // scale 128
    float values[2];            // scale 128; values[0] moves by values[1] per second
    float y;                    // scale 128
    float age;                  // scale 128
};
static_assert(sizeof(ReplayParticleRecord) == 72 && offsetof(ReplayParticleRecord, position) == 24);

constexpr int32_t REPLAY_TRAIL_POINTS = 16;

// One live trail, 212 bytes.
struct ReplayTrailRecord {
    int32_t slot;               // 0..255
    int32_t type;               // 0..31
    int32_t head;               // 0..15
    int32_t capacity;           // at most 16
    int32_t used;               // at most 16
    float points[REPLAY_TRAIL_POINTS][3];   // scale 16
};
static_assert(sizeof(ReplayTrailRecord) == 212);

// A star some player collected (Stunt Arena), 24 bytes.
struct ReplayStarRecord {
    int32_t player;             // slot index
    int32_t star;               // at most 9,999
    float secondsSince;
    float position[3];
};
static_assert(sizeof(ReplayStarRecord) == 24);

// One light slot, 104 bytes, laid out as the scene's LIGHT. The derived
// fields are 0 in the file and rebuilt when a state is dequantised; a free
// light (flags 0) is stored as 104 zero bytes.
struct ReplayLightRecord {
    float position[3];          // scale 64
    float reach;                // scale 64
    float reachSq;              // derived: reach^2
    float bounds[6];            // derived: x min, x max, y min, y max, z min, z max = position -/+ reach
    float axes[9];              // scale 16384
    float coneWidth;            // scale 4096, degrees
    float coneFactor;           // derived: 180 / cone
    int32_t red, green, blue;
    uint8_t flags;              // 0 = free
    uint8_t kind;
    uint8_t flickerDivisor;
    uint8_t pad;
};
static_assert(sizeof(ReplayLightRecord) == 104 && offsetof(ReplayLightRecord, red) == 88);

// The private record of a splash object (type 34): a live count and 150
// particles, the points stored relative to the object's position.
constexpr int32_t REPLAY_SPLASH_PARTICLES = 150;
constexpr float REPLAY_SPLASH_LIVE_AGE = 16.0f;   // a particle lives while its age is below this
struct ReplaySplashParticle {
    float points[4][3];         // scale 2
    float velocities[4][3];     // scale 4
    float age;                  // scale 128, in frames
    float ageRate;              // scale 128
};
static_assert(sizeof(ReplaySplashParticle) == 104);
struct ReplaySplashData {
    uint32_t liveCount;
    ReplaySplashParticle particles[REPLAY_SPLASH_PARTICLES];
};
static_assert(sizeof(ReplaySplashData) == 15604);

// Collectible objects (stars and clones) carry nine values of their private
// record as their effect state.
constexpr int32_t REPLAY_OBJECT_TYPE_CLONE = 30;
constexpr uint32_t REPLAY_COLLECTIBLE_VALUES = 9;

// Bytes of private data a replay carries for an object type (0 for most).
uint32_t GetReplayPrivateDataSize(int32_t type);

struct ReplayState {
    uint32_t sampleTimeMs = 0;   // since the recording started
    uint32_t raceTimeMs = 0;
    int32_t countdownMs = 0;
    uint32_t wallTimeMs = 0;
    uint32_t raceClockMs = 0;
    float pulseFlashTimer = 0;   // the pickups' global pulse
    uint8_t particleRefresh[REPLAY_REFRESH_MAP_BYTES] = {};   // bit i: particle slot i freshly captured

    std::vector<ReplayPlayerRecord> players;
    std::vector<ReplayObjectRecord> objects;
    std::vector<std::vector<float>> effectStates;    // one per object
    std::vector<std::vector<uint8_t>> privateData;   // one per object
    std::vector<ReplayPickupRecord> pickups;         // all 256
    std::vector<ReplaySkidMark> skidMarks;           // memory only, oldest first
    std::vector<ReplaySkidRef> skidRefs;
    std::vector<ReplayParticleRecord> particles;
    std::vector<uint32_t> particleGenerations;       // memory only, one per particle
    std::vector<ReplayTrailRecord> trails;
    std::vector<ReplaySoundEvent> sounds;
    std::vector<ReplayStarRecord> stars;
    std::vector<uint32_t> textureAnimation;          // frame index, elapsed-time bits; per animation
    std::vector<ReplayLightRecord> lights;           // all 1024
};

// All words zero, all vectors empty.
void InitReplayState(ReplayState& state);
// Releases every vector's memory and clears the words.
void FreeReplayState(ReplayState& state);
// Clears the words and empties every vector but keeps what each has reserved,
// so that a state used for one sample can carry the next without allocating.
void ClearReplayState(ReplayState& state);
// Moves every vector from source (which is left with empty ones) and copies
// the words and the refresh map.
void MoveReplayState(ReplayState& target, ReplayState& source);

// Fresh records: all zero but c4 = 1.0 and c5 = 1 (player), owner -1 (object).
ReplayPlayerRecord MakeReplayPlayerRecord();
ReplayObjectRecord MakeReplayObjectRecord();
