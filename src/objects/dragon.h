// The dragon (object type 5): a large immovable obstacle, collided with
// through its body model's polygons, that breathes fire on an 8 s cycle. Its
// head opens and closes by morphing between two frames read from the head's
// frame files; while the mouth is open it throws out flames, lights the
// surroundings with a flickering orange light and plays the fire sound.
//
// Cycle: 0..2 s the mouth opens, 2..4 s fire (the light ramps up over the
// first half second, two flames every 20 ms of wall time), 4..6 s it closes
// (the light fades until 4.5 s), 6..8 s quiet. An unseen dragon finishes its
// breath and waits just past 6 s. Flames and light flicker are looks only:
// they draw from the presentation stream.
#pragma once
#include <cstdint>

#include "objects/world_object.h"
#include "scene/effect_polys.h"

constexpr int32_t DRAGON_BODY_MODEL = 18;
constexpr int32_t DRAGON_HEAD_MODEL = 19;
constexpr int32_t DRAGON_TEXTURE_PAGE = 98;
constexpr int32_t DRAGON_FIRE_SOUND = 438;
constexpr int32_t DRAGON_FLAME_COUNT = 50;
constexpr float DRAGON_CYCLE = 8.0f;
constexpr float DRAGON_FLAME_LIFE = 0.5f;
constexpr uint32_t DRAGON_EMIT_GAP_MS = 20;

// The head's two frame files (closed, open), in the model file layout.
extern const char* const gDragonHeadFrames[2];

struct FIRE_PARTICLE {
    uint32_t colour;          // a grey 0xGGGGGG
    float life;               // seconds left; 0 free
    float baseSize;
    float size;
    float angle;              // turns
    float spin;               // turns per tick
    VECTOR3 position;
    MATRIX3 orientation;
};
static_assert(sizeof(FIRE_PARTICLE) == 72);

struct DRAGON {
    int32_t bodyModel;        // gObjectModels slot, -1 none
    int32_t headModel;        // the morphing part, -1 none
    uint32_t nextEmitMs;      // wall time from which flames may start again
    float cycle;              // seconds into the 8 s cycle
    VECTOR3 mouth;
    VECTOR3 breath;           // the flames' velocity per tick, world axes
    FIRE_PARTICLE flames[DRAGON_FLAME_COUNT];
};
static_assert(sizeof(DRAGON) == 3640);

// The flames' sprite: a quarter of the effect atlas on page 85; size and
// colour are set per flame.
extern EFFECT_SPRITE gFireSprite;

// The head's pose at a point of the cycle: frame a blended by t toward b.
struct DRAGON_HEAD_POSE {
    int32_t a;
    float t;
    int32_t b;
};
DRAGON_HEAD_POSE DragonHeadPose(float cycle);

// Row 5's init; the record is not read. 0 when the body model cannot be had.
// A head frame file that is missing, short, or made for another vertex count
// is a fatal asset error ("Can't load morph frame <path>").
int InitDragon(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
void DragonFrame(WORLD_OBJECT* object);
void DrawDragon(WORLD_OBJECT* object);
// onFree: the last dragon of a head model takes the morph frames with it.
void FreeDragon(WORLD_OBJECT* object);
