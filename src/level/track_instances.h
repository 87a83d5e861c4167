// Track instances: copies of the level folder's small models (.prm, each with
// an optional .ncp collision set) placed by the level's .fin file with a
// position, orientation, colour tint and flags. The level loader reads the
// models, then the placements, then builds their world-space collision.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "level/models.h"
#include "physics/collision_polys.h"
#include "platform/maths.h"
#include "platform/vector3.h"

constexpr int INSTANCE_MODEL_LODS = 5;
constexpr int MAX_INSTANCE_MODEL_FILES = 1024;   // .prm files read from a folder
constexpr int MAX_INSTANCE_MODELS_FOR_PLACEHOLDERS = 256;   // placeholders are added only below this
constexpr int MAX_TRACK_INSTANCES = 1024;

// .fin flags.
constexpr uint8_t INSTANCE_FOG_COLOUR = 0x02;    // painted in the fog colour, left out of the render world
constexpr uint8_t INSTANCE_RENDER_4 = 0x04;
constexpr uint8_t INSTANCE_RENDER_8 = 0x08;
constexpr uint8_t INSTANCE_TINT_VALID = 0x10;
constexpr uint8_t INSTANCE_COLLIDE_NOT_SOLID = 0x20;  // collision polygons get COLL_POLY_NOT_SOLID
constexpr uint8_t INSTANCE_COLLIDE_NO_CAMERA = 0x40;  // collision polygons get COLL_POLY_NO_CAMERA

struct INSTANCE_MODEL {
    int32_t lodCount;
    std::string name;               // upper case, no extension
    MODEL models[INSTANCE_MODEL_LODS];
    std::vector<COLL_POLY> collision;
};
extern std::vector<INSTANCE_MODEL> gInstanceModels;

struct TRACK_INSTANCE {
    // The model index is 16 bits wide so that it reaches every model a folder
    // may hold (up to 1024 files).
    uint16_t model;
    uint8_t priority;               // non-zero: always collides
    uint8_t flags;
    uint8_t fluorescent;            // "flouro" / "lflouro" models
    int8_t red, green, blue;        // tints
    uint32_t envColour;
    float lodBias;
    VECTOR3 position;
    MATRIX3 matrix;
    uint64_t visMask;
    float box[6];                   // world box of level of detail 0
    uint8_t inMirrorRegion;
    float mirrorHeight;
    std::vector<std::array<uint32_t, 4>> colours[INSTANCE_MODEL_LODS];   // per polygon
    uint32_t firstCollPoly;         // into gInstanceCollPolys
    uint32_t collPolyCount;
};
extern TRACK_INSTANCE gTrackInstances[MAX_TRACK_INSTANCES];
extern int32_t gTrackInstanceCount;
// World-space collision polygons of the instances that collide.
extern std::vector<COLL_POLY> gInstanceCollPolys;

// Reads every .prm file of the folder named by gLevelInfo's path, in name
// order (case ignored), at most 1024: 5 levels of detail, pages added, colours
// scaled by INSTANCERGBPER; and each model's <name>.ncp when present.
void LoadInstanceModels();
// Reads the .fin file; a missing file means no instances. A count that cannot
// be read or exceeds 1024 and a file shorter than its records raise "ERROR"
// asset errors with the count set to 0. A record's model is found as the
// render world finds the file it draws: by name with letter case ignored, else
// by the first 8 characters of a longer name; else a placeholder is added.
void LoadTrackInstances(const char* path);
// Builds gInstanceCollPolys from the instances with a priority, or from all of
// them when the track-instances render option is on.
void TransformInstanceCollision();
void FreeInstanceColours();
void FreeInstanceModels();
