// Particle kinds (SPARK_TYPE) and trail kinds (TRAIL_TYPE): the tables that
// the sparks and trails read. Rows 0..30 of the particle table and rows 0..2
// of the trail table are built in; the others stay empty until a level's
// properties file defines them. The built-in rows are kept in pristine copies.
#pragma once
#include <cstdint>

constexpr int SPARK_TYPE_COUNT = 64;
constexpr int TRAIL_TYPE_COUNT = 32;
constexpr int STOCK_SPARK_TYPE_COUNT = 31;

// SPARK_TYPE flags.
constexpr uint32_t SPARK_COLLIDE_WORLD = 0x01;
constexpr uint32_t SPARK_COLLIDE_OBJECT = 0x02;
constexpr uint32_t SPARK_HAS_TRAIL = 0x04;
constexpr uint32_t SPARK_FIELD_AFFECT = 0x08;      // force fields (and so gravity) act on it
constexpr uint32_t SPARK_SPINS = 0x10;
constexpr uint32_t SPARK_GROWS = 0x20;
constexpr uint32_t SPARK_COLLIDE_CAMERA = 0x40;    // carried by built-in rows; changes nothing
constexpr uint32_t SPARK_ADDITIVE = 0x80;          // additive drawing with colour fade
constexpr uint32_t SPARK_HORIZONTAL = 0x100;       // projected quad instead of a view sprite

// The fixed effect texture pages.
constexpr int16_t EFFECT_PAGE_1 = 85;
constexpr int16_t EFFECT_PAGE_2 = 86;
constexpr int16_t EFFECT_PAGE_3 = 87;

struct SPARK_TYPE {            // 84 bytes
    float size[2];             // sprite width and height
    float uv[2];               // sprite corner on the texture page (0..1)
    float uvSize[2];           // sprite extent on the page
    int16_t texturePage;
    int16_t spare;
    uint32_t colour;           // 0xAARRGGBB
    uint32_t flags;
    float mass;                // divides force-field forces
    float resistance;          // drag: velocity *= 1 - resistance * 120 * dt
    float friction;            // share of the surface's velocity taken on contact
    float restitution;         // bounce
    float lifetime;            // seconds
    float lifetimeVar;         // the first age is random in [0, lifetimeVar]
    float spinRate;
    float spinRateVar;         // spin speed = spinRate + spinRateVar * (0.5 - r)
    float sizeVar;             // extra size starts random in [0, sizeVar]
    float growRate;
    float growRateVar;         // growth = growRate + r * growRateVar
    int32_t trailType;         // -1 none
};
static_assert(sizeof(SPARK_TYPE) == 84);

// TRAIL_TYPE flags.
constexpr uint32_t TRAIL_FADES = 0x1;
constexpr uint32_t TRAIL_SHRINKS = 0x2;
constexpr uint32_t TRAIL_EXPANDS = 0x4;

struct TRAIL_TYPE {            // 60 bytes
    float uv[2];               // texture corner used along the ribbon
    float uvSize[2];
    float uvEnd[2];            // corner used on the oldest segment (same extent)
    int32_t red, green, blue, alpha;   // 0..255; alpha is kept, not drawn
    uint32_t flags;
    float lifetime;            // seconds between points x the point count
    float width;
    int32_t length;            // ring size, 2..16
    int32_t texturePage;
};
static_assert(sizeof(TRAIL_TYPE) == 60);

extern SPARK_TYPE gSparkTypes[SPARK_TYPE_COUNT];
extern TRAIL_TYPE gTrailTypes[TRAIL_TYPE_COUNT];

// The built-in contents, never modified.
extern const SPARK_TYPE (&gStockSparkTypes)[SPARK_TYPE_COUNT];
extern const TRAIL_TYPE (&gStockTrailTypes)[TRAIL_TYPE_COUNT];
