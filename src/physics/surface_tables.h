// Surface tables of the wheel and contact physics: materials (a collision
// polygon names its row), the dust and smoke each material throws up, and
// corrugated (bumpy) surfaces. A level's properties file redefines rows for
// that level only; the built-in rows are kept in pristine copies.
#pragma once
#include <cstdint>

#include "platform/vector3.h"

constexpr int SURFACE_MATERIAL_COUNT = 27;
constexpr int DUST_TYPE_COUNT = 32;
constexpr int CORRUGATION_TYPE_COUNT = 8;

// SURFACE_MATERIAL flags.
constexpr uint32_t MATERIAL_SPARK = 0x01;          // scraping makes sparks
constexpr uint32_t MATERIAL_SKID = 0x02;           // takes skid marks
constexpr uint32_t MATERIAL_OUT_OF_BOUNDS = 0x04;
constexpr uint32_t MATERIAL_CORRUGATED = 0x08;     // wheel depth follows a corrugation row
constexpr uint32_t MATERIAL_MOVES = 0x10;          // velocity is subtracted from contact velocities
constexpr uint32_t MATERIAL_DUSTY = 0x20;          // wheels throw up the dust row

struct SURFACE_MATERIAL {
    uint32_t flags;
    float roughness;           // x the body's static and kinetic friction
    float grip;
    float hardness;            // x the body's elasticity
    uint32_t skidColour;       // inverted: (255 - r) << 16 | (255 - g) << 8 | (255 - b)
    int32_t corrugationType;   // 0..7
    int32_t dustType;          // 0..31
    VECTOR3 velocity;          // the surface's own velocity (MATERIAL_MOVES)
};
static_assert(sizeof(SURFACE_MATERIAL) == 40);

struct DUST_TYPE {
    int32_t sparkType;         // -1 none, else 0..63
    float sparkChance;
    float sparkRandom;
    int32_t smokeType;         // -1 none, else 0..63
    float smokeChance;
    float smokeRandom;
};
static_assert(sizeof(DUST_TYPE) == 24);

struct CORRUGATION_TYPE {
    float amplitude;
    float wavelength[2];       // along x and along z, both > 0
};
static_assert(sizeof(CORRUGATION_TYPE) == 12);

extern SURFACE_MATERIAL gSurfaceMaterials[SURFACE_MATERIAL_COUNT];
extern DUST_TYPE gDustTypes[DUST_TYPE_COUNT];
extern CORRUGATION_TYPE gCorrugationTypes[CORRUGATION_TYPE_COUNT];

// The built-in contents, never modified.
extern const SURFACE_MATERIAL gStockSurfaceMaterials[SURFACE_MATERIAL_COUNT];
extern const DUST_TYPE gStockDustTypes[DUST_TYPE_COUNT];
extern const CORRUGATION_TYPE gStockCorrugationTypes[CORRUGATION_TYPE_COUNT];
