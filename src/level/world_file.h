// The game-side world: the level's <folder>.w loaded into world meshes (world
// cubes), big cubes (groups of meshes), texture animations and environment
// colours, plus the mirror copies built from the level's mirror regions.
// The scene renderer, the visibility boxes, the mirror pass and replays read
// it. The file layout itself is in level/world_file_format.h.
#pragma once
#include <cstdint>
#include <vector>

#include "level/world_file_format.h"

// Polygon flags used in memory beside the file flags.
constexpr uint16_t WORLD_POLY_ENV_ON = 0x100;   // set on mirror surfaces by SetWorldPolyEnvFlags

// The page and UVs given to world polygons that have no texture.
constexpr int16_t WORLD_PLAIN_PAGE = 85;

struct WORLD_VERTEX {
    float pos[3];
    float normal[3];
    uint32_t envColour;       // environment colour of its 0x800 polygon
    float vertFog;            // vertical fog 0..255
    float mirrorFade;         // mirror vertices only: the fade value
    const WORLD_VERTEX* mirrorSource;   // mirror vertices only: the vertex reflected; else null
    float deformed[3];        // the deformed position of a deforming mesh
    int32_t lightRed;         // dynamic light sums written by the world light hook
    int32_t lightGreen;
    int32_t lightBlue;
};

struct WORLD_POLY {
    uint16_t flags;
    int16_t texture;          // page; animation index with WORLD_POLY_TEXANIM
    uint32_t colour[4];       // 0xAARRGGBB
    float uv[4][2];
    uint64_t visMask;         // visibility boxes
    WORLD_VERTEX* v[4];       // v[3] null for a triangle
    float plane[4];           // normal x, y, z and distance
};

struct TEXTURE_ANIM {
    WORLD_TEXANIM_FRAME* frames;
    WORLD_TEXANIM_FRAME* current;
    int32_t frameCount;
    int32_t frameIndex;
    float time;               // seconds spent in the current frame
};

struct WORLD_TEXANIM_POLY {
    WORLD_POLY* poly;
    TEXTURE_ANIM* anim;
};

struct WORLD_MESH {
    float centre[3];
    float radius;
    float xmin, xmax, ymin, ymax, zmin, zmax;
    void* block;              // polygons then vertices, one allocation
    WORLD_POLY* polys;
    WORLD_VERTEX* vertices;
    int16_t polyCount;
    int16_t vertexCount;
    int16_t quadCount;
    int16_t triCount;

    // Mirror copies (BuildWorldMirrorPolys): polygons then vertices in one block.
    float mirrorHeight;       // highest mirror plane of the copies, -99999 without
    void* mirrorBlock;
    WORLD_POLY* mirrorPolys;
    WORLD_VERTEX* mirrorVertices;
    int16_t mirrorPolyCount;
    int16_t mirrorVertexCount;
    int16_t mirrorTexturedQuads, mirrorTexturedTris, mirrorPlainQuads, mirrorPlainTris;

    std::vector<WORLD_TEXANIM_POLY> texAnimPolys;
    std::vector<WORLD_VERTEX*> envVertices;   // distinct vertices of the 0x800 polygons
    int16_t envVertexCount;
    uint64_t visMask;
    int32_t lit;              // written by the world pass: dynamic lights reached the vertex sums
    int32_t deformState;      // 0 static; bit 0: the deformed positions are current
};

struct WORLD_BIG_CUBE {
    float centre[3];
    float radius;
    int32_t meshCount;
    WORLD_MESH** meshes;
};

extern WORLD_MESH* gWorldMeshes;
extern int32_t gWorldMeshCount;
extern WORLD_BIG_CUBE* gWorldBigCubes;
extern int32_t gWorldBigCubeCount;
extern WORLD_MESH** gWorldDrawList;          // gWorldMeshCount entries, filled per frame
extern std::vector<TEXTURE_ANIM> gTextureAnims;
extern std::vector<std::vector<WORLD_TEXANIM_FRAME>> gTextureAnimFrames;

// Mirror and vertical-fog values the race loader prepares from gLevelInfo
// (MIRRORS, VERTFOGSTART, VERTFOGEND) before the world loads.
struct WORLD_MIRROR_VALUES {
    int32_t enable;
    uint32_t opacityAlpha;    // opacity * 255, truncated, in the alpha byte
    float fadeStart256;       // fade start * 256
    float fadeFactor;         // (256 - 256 * fade start) / fade length
    float fadeLength;
    float vertFogStart;
    float vertFogScale;       // 256 / (VERTFOGEND - VERTFOGSTART), 0 when equal
};
extern WORLD_MIRROR_VALUES gWorldMirror;
void PrepareWorldMirrorValues();

// Colour scaling shared by world meshes and models: each of the blue, green and
// red bytes c becomes (c + 1) * percent / 100, held to 0..255; alpha stays.
uint32_t ScaleColourPercent(uint32_t colour, int32_t percent);
// Grey-scale colour: g * 0x010101 with g = (29 b + 150 g + 77 r) >> 8, alpha 0.
uint32_t GreyColour(uint32_t colour);

// The polygon sort key: textured quads, textured triangles, plain quads,
// plain triangles, highest first.
inline int WorldPolySortKey(uint16_t flags, int16_t texture)
{
    return (texture != -1 ? 0x100 : 0) + (flags & WORLD_POLY_QUAD);
}

// Loads the world file (game side). Returns 1; every failure throws (the
// "ERROR" asset errors and the texture-animation runtime errors). Any world
// already loaded is freed first.
int LoadWorldFile(const char* path);
// Same, from bytes in memory (`name` is used in messages).
int LoadWorldFromBytes(const uint8_t* data, size_t size, const char* name);
void FreeWorld();

void BuildWorldMirrorPolys();
void SetWorldPolyEnvFlags();
void UpdateTextureAnimations();
// Number of 32-bit words of the animation state (2 per animation); with a
// buffer, writes {i32 frame index, f32 time} per animation.
int32_t GetTextureAnimationState(uint32_t* buffer);
