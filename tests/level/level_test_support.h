// Small builders for world and model files in the level reader tests, and a
// guard that puts the globals the readers depend on back afterwards.
#pragma once
#include <cstring>
#include <vector>

#include "level/level_info.h"
#include "level/world_file.h"
#include "level/world_file_format.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "scene/scene_services.h"

namespace lvtest {

inline WORLD_POLY_RECORD Poly(uint16_t flags, int16_t texture, std::vector<uint16_t> verts, uint32_t colourBase)
{
    WORLD_POLY_RECORD p{};
    p.flags = flags;
    p.texture = texture;
    for (size_t i = 0; i < 4; ++i) {
        p.vertex[i] = i < verts.size() ? verts[i] : 0;
        p.colour[i] = colourBase + uint32_t(i);
        p.uv[i][0] = float(i);
        p.uv[i][1] = float(i) + 0.5f;
    }
    return p;
}

inline WORLD_VERTEX_RECORD Vertex(float x, float y, float z)
{
    return WORLD_VERTEX_RECORD{{x, y, z}, {0, -1, 0}};
}

// A flat square of four vertices at height y, in the x/z range 0..100.
inline std::vector<WORLD_VERTEX_RECORD> Square(float y)
{
    return {Vertex(0, y, 0), Vertex(100, y, 0), Vertex(100, y, 100), Vertex(0, y, 100)};
}

inline WORLD_FILE_DATA OneMeshWorld(std::vector<WORLD_POLY_RECORD> polys, std::vector<WORLD_VERTEX_RECORD> verts)
{
    WORLD_FILE_DATA w;
    WORLD_MESH_DATA m;
    m.polys = std::move(polys);
    m.vertices = std::move(verts);
    ComputeWorldMeshHeader(m);
    w.meshes.push_back(std::move(m));
    w.bigCubes.push_back(WORLD_BIG_CUBE_DATA{{0, 0, 0}, 100, {0}});
    return w;
}

inline std::vector<uint8_t> Bytes(const WORLD_FILE_DATA& w)
{
    ks::ByteWriter out;
    WriteWorldFile(out, w);
    return out.bytes;
}

inline int Load(const std::vector<uint8_t>& b)
{
    return LoadWorldFromBytes(b.data(), b.size(), "test.w");
}

// Resets the level info, session, render options, mirror values and regions
// for a test, and frees the world and restores them afterwards.
class LevelGlobalsGuard {
public:
    LevelGlobalsGuard()
        : info_(gLevelInfo), shadow_(gLevelShadowBox), session_(gSession), options_(gRenderOptions),
          mirror_(gWorldMirror), regions_(gMirrorRegions), gameplayRandom_(ks::gGameplayRandom),
          presentationRandom_(ks::gPresentationRandom)
    {
        ResetLevelInfo("test", "D:\\levels\\test");
        gSession = SESSION_STATE{};
        gRenderOptions = RENDER_OPTIONS{};
        gMirrorRegions.clear();
        PrepareWorldMirrorValues();
    }
    ~LevelGlobalsGuard()
    {
        FreeWorld();
        gLevelInfo = info_;
        gLevelShadowBox = shadow_;
        gSession = session_;
        gRenderOptions = options_;
        gWorldMirror = mirror_;
        gMirrorRegions = regions_;
        ks::gGameplayRandom = gameplayRandom_;
        ks::gPresentationRandom = presentationRandom_;
    }

private:
    LEVEL_INFO info_;
    int32_t shadow_;
    SESSION_STATE session_;
    RENDER_OPTIONS options_;
    WORLD_MIRROR_VALUES mirror_;
    std::vector<MIRROR_REGION> regions_;
    ks::RandomStream gameplayRandom_;
    ks::RandomStream presentationRandom_;
};

} // namespace lvtest
