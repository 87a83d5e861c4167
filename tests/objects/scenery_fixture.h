// The level-scenery tests (planets, dragon, water surfaces): the small race of
// WeaponFixture, a frame open on a recording back-end with the default view,
// and a scratch data folder as the current folder, into which a test writes
// the stock models and frame files it needs. Models are built from grids of
// quads or cubes and read by the game's own model reader.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "level/models.h"
#include "level/visiboxes.h"
#include "level/world_file_format.h"
#include "platform/binary_io.h"
#include "platform/random.h"
#include "scene/effect_fixture.h"
#include "scene/model_fixture.h"
#include "scene/ripple_water.h"
#include "scene/scene_fixture.h"
#include "test_support.h"
#include "weapon_fixture.h"

namespace kstest {

// A flat grid of nx x nz quads in the x-z plane at height y, from (x0, z0)
// to (x1, z1); vertices shared by neighbouring quads, normals (0, -1, 0).
inline MODEL_LOD_DATA GridModel(float x0, float z0, float x1, float z1, int nx, int nz, float y = 0.0f)
{
    MODEL_LOD_DATA lod;
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i)
            lod.vertices.push_back({{x0 + (x1 - x0) * float(i) / float(nx), y, z0 + (z1 - z0) * float(j) / float(nz)},
                                    {0.0f, -1.0f, 0.0f}});
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            WORLD_POLY_RECORD p{};
            p.flags = WORLD_POLY_QUAD;
            p.texture = -1;
            const int a = j * (nx + 1) + i;
            const int corners[4] = {a, a + nx + 1, a + nx + 2, a + 1};
            for (int k = 0; k < 4; ++k) {
                p.vertex[k] = uint16_t(corners[k]);
                p.colour[k] = 0xFF808080u;
            }
            lod.polys.push_back(p);
        }
    return lod;
}

inline std::string ModelFileBytes(const MODEL_LOD_DATA& lod)
{
    ks::ByteWriter w;
    WriteModelFile(w, {lod});
    return std::string(w.bytes.begin(), w.bytes.end());
}

inline std::string CubeFileBytes(float half)
{
    const std::vector<uint8_t> b = CubeModelBytes(half, 0xFF808080u);
    return std::string(b.begin(), b.end());
}

} // namespace kstest

class SceneryFixture : public WeaponFixture {
protected:
    void SetUp() override {
        kstest::ResetSceneGlobals();
        kstest::ResetEffectGlobals();
        WeaponFixture::SetUp();
        facade_ = CreateRendererFacade(CreateRecordingBackend());
        BeginRenderFrame(facade_);
        cwd_ = std::make_unique<kstest::ScopedCurrentDir>(data_.path());
        ReleaseObjectModels();
        ClearVisiboxes();
        BuildVisiboxLists();
        gCameraVisiboxMask = 0;
        savedLooks_ = ks::gPresentationRandom.state;
        gWallTimeMs = 1000;
    }
    void TearDown() override {
        DestroyAllObjects();
        ReleaseObjectModels();
        ReleaseRippleSlots();
        for (int i = 0; i < TEXTURE_PAGE_COUNT; ++i) ReleaseTexturePage(i);
        ClearVisiboxes();
        BuildVisiboxLists();
        gCameraVisiboxMask = 0;
        ks::gPresentationRandom.state = savedLooks_;
        cwd_.reset();
        guard_.Reset();
        kstest::ResetEffectGlobals();
        kstest::ResetSceneGlobals();
        DestroyRenderer(facade_);
        WeaponFixture::TearDown();
    }
    // A file of the scratch data folder (path relative to it).
    void WriteData(const std::string& path, const std::string& bytes) { data_.write(path, bytes); }
    static WORLD_OBJECT* Make(int32_t type, VECTOR3 at, int32_t p0 = 0, int32_t p1 = 0, int32_t p2 = 0,
                              int32_t p3 = 0, const MATRIX3& m = gIdentityMatrix) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(p0, p1, p2, p3);
        return CreateObject(&at, &m, type, &record);
    }
    static MODEL& ModelOf(const WORLD_OBJECT* o) { return gObjectModels[o->model].model; }
    static void MarkDrawn(WORLD_OBJECT* o) { o->renderFlags |= OBJECT_RENDER_DRAWN; }
    static void MarkUndrawn(WORLD_OBJECT* o) { o->renderFlags &= ~OBJECT_RENDER_DRAWN; }
    // A cube box and a camera box of one id; the lists rebuilt.
    static void AddVisiboxPair(uint8_t id, const float cube[6], const float camera[6]) {
        for (int k = 0; k < 2; ++k) {
            VISIBOX* box = AllocVisibox();
            ASSERT_NE(box, nullptr);
            const float* b = k == 0 ? cube : camera;
            *box = VISIBOX{uint8_t(k == 0 ? 0x2 : 0x1), id, b[0], b[1], b[2], b[3], b[4], b[5]};
        }
        BuildVisiboxLists();
    }

    kstest::ScratchDir data_;
    std::unique_ptr<kstest::ScopedCurrentDir> cwd_;
    kstest::ModelDrawGuard guard_;
    RendererFacade facade_;
    uint32_t savedLooks_ = 1;
};
