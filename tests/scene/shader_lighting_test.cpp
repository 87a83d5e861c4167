// Shader lighting against the CPU, on the OpenGL and on the Vulkan back-end: a
// cached world mesh lit through its light snapshot draws the same pixels
// (within 1) as the same mesh drawn with its vertex colours lit on the CPU by
// the integer rule of the dynamic lights, and the shader environment layer
// draws the CPU layer (within 2). OpenGL runs on a hidden window and skips
// without a display or an OpenGL 2.0 context; Vulkan runs headless and skips
// without a Vulkan runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "level/level_info.h"
#include "level/models.h"
#include "level/visiboxes.h"
#include "render/backend_facade.h"
#include "render/opengl/gl_test_support.h"
#include "render/vulkan/vulkan_backend.h"
#include "scene/light_snapshots.h"
#include "scene/mesh_cache.h"
#include "scene/texture_pages.h"
#include "scene/world_pass_state.h"
#include "scene_fixture.h"

namespace {

using kstest::Backend;

// The back-end comes from the test parameter and may fail to start, so each test calls StartFacade
// itself instead of relying on SetUp. No frame is open afterwards; Frame opens and closes one for
// each picture.
class SceneShaderLighting : public ::testing::TestWithParam<Backend> {
protected:
    // Starts the back-end of the test's parameter in the facade and makes it
    // the current renderer: false (with skipReason) when it cannot start.
    bool StartFacade()
    {
        kstest::ResetSceneGlobals();
        // On failure gRenderer is not set here, and the caller must skip before drawing anything.
        if (!kstest::StartBackendFacade(GetParam(), facade, window, skipReason, &skipNeedsDisplay)) return false;
        gRenderer = &facade;
        return true;
    }
    void TearDown() override
    {
        // Runs after skipped tests too. The gathered light list may still point at lights that
        // were local to the test, so its count goes to zero. The window goes last because the
        // OpenGL renderer needs its context while it is being destroyed.
        ClearLightSnapshots();
        gGatheredLightCount = 0;
        gWorldPassHooks = WORLD_PASS_HOOKS{};
        kstest::ResetSceneGlobals();
        DestroyRenderer(facade);
        kstest::DestroyHiddenGlWindow(window);
    }

    SDL_Window* window = nullptr;
    RendererFacade facade;
    std::string skipReason;
    bool skipNeedsDisplay = false;
};

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would run on. The do/while makes it a single statement.
#define KS_START_FACADE_OR_SKIP()                                          \
    do {                                                                   \
        if (!StartFacade()) {                                              \
            if (skipNeedsDisplay) KS_SKIP_WITHOUT_DISPLAY(skipReason);     \
            else GTEST_SKIP() << skipReason;                               \
        }                                                                  \
    } while (0)

// Quads along each side: 100 quads on 11 * 11 = 121 vertices.
constexpr int kGrid = 10;

// The polygons hold copies of the positions, so what is computed per vertex reaches them only
// through `corners`: corner k of polygon p is vertex corners[p * 4 + k].
struct GridMesh {
    std::vector<MODEL_VERTEX> vertices;   // world positions and normals
    std::vector<RenderPoly> polys;
    std::vector<int> corners;             // four vertex numbers per polygon
};

// A grid of quads in the plane z = 100 facing the eye, base colour (blue,
// green, red) = (60, 80, 100).
GridMesh MakeGrid()
{
    GridMesh g;
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            MODEL_VERTEX v{};
            v.pos[0] = -50.0f + 100.0f * float(i) / kGrid;
            v.pos[1] = -40.0f + 80.0f * float(j) / kGrid;
            v.pos[2] = 100.0f;
            // The x part runs from -0.25 to 0.25 across the grid, so the light and the environment
            // coordinates vary between columns. These normals are not of unit length.
            v.normal[0] = 0.05f * float(i - kGrid / 2);
            v.normal[1] = -0.3f;
            v.normal[2] = -0.9f;
            g.vertices.push_back(v);
        }
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            // The corners go round the quad, not row by row: the first quad is vertices 0, 1, 12,
            // 11.
            const int c[4] = {j * (kGrid + 1) + i, j * (kGrid + 1) + i + 1, (j + 1) * (kGrid + 1) + i + 1,
                              (j + 1) * (kGrid + 1) + i};
            RenderPoly p{};
            p.vertexCount = 4;
            p.flags = POLY_QUAD | POLY_DOUBLE_SIDED;
            p.sourceIndex = -1;
            for (int k = 0; k < 4; ++k) {
                const MODEL_VERTEX& v = g.vertices[size_t(c[k])];
                p.v[k].x = v.pos[0];
                p.v[k].y = v.pos[1];
                p.v[k].z = v.pos[2];
                p.v[k].colour[0] = 60.0f;
                p.v[k].colour[1] = 80.0f;
                p.v[k].colour[2] = 100.0f;
                p.v[k].colour[3] = 255.0f;
                g.corners.push_back(c[k]);
            }
            g.polys.push_back(p);
        }
    return g;
}

LIGHT MakeLight(VECTOR3 position, float reach, uint8_t kind, int32_t r, int32_t g, int32_t b)
{
    LIGHT l{};
    l.position = position;
    l.reach = reach;
    l.axes = gIdentityMatrix;
    l.coneWidth = 45.0f;
    l.red = r;
    l.green = g;
    l.blue = b;
    l.kind = kind;
    l.flags = LIGHT_WORLD | LIGHT_MODELS;
    // Must come after the fields above are filled in, since it works from them.
    ComputeLightDerivedFields(&l);
    return l;
}

// Draws one picture from start to finish and returns its pixels, four bytes each. The clear colour
// is black, so the tests can count a pixel with any colour in it as drawn.
std::vector<uint8_t> Frame(RendererFacade& facade, const std::function<void()>& draw)
{
    BeginRenderFrame(facade);
    SetFrameClearColour(facade, 0x000000);
    draw();
    EndRenderFrame();
    std::vector<uint8_t> pixels;
    ReadFramePixels(facade, pixels);
    return pixels;
}

TEST_P(SceneShaderLighting, SnapshotLightingMatchesCpuLighting)
{
    KS_START_FACADE_OR_SKIP();
    gCameraVisiboxMask = 0;
    gLevelShadowBox = -40;

    // One light of each of four kinds, overlapping on the grid at z = 100. The second has negative
    // red and takes light away, so the sums are tested downwards as well as upwards.
    LIGHT lights[4] = {MakeLight({-30, -20, 80}, 90, LIGHT_OMNI_FACING, 220, 60, 30),
                       MakeLight({30, 10, 60}, 120, LIGHT_OMNI, -30, 90, 150),
                       MakeLight({0, 0, 40}, 200, LIGHT_SPOT_FACING, 120, 120, 120),
                       MakeLight({20, -20, 100}, 30, LIGHT_SHADOW_BOX, 15, 15, 15)};
    lights[2].axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};   // beam along +z, into the grid
    gGatheredLightCount = 0;
    for (LIGHT& l : lights) {
        gGatheredLightInside[gGatheredLightCount] = 0;
        // The list holds pointers into the local array, so `lights` must stay in place until both
        // pictures are drawn.
        gGatheredLights[gGatheredLightCount++] = &l;
    }
    GridMesh grid = MakeGrid();

    // CPU: the light sums added to the vertex colours.
    MODEL model{};
    // The model borrows the grid's vertices, so LightModelVertices leaves its sums in
    // grid.vertices, where the loop below reads them. Zero origin and identity axes make model
    // space the same as world space.
    model.vertices = grid.vertices.data();
    model.vertexCount = int16_t(grid.vertices.size());
    const VECTOR3 origin{0, 0, 0};
    LightModelVertices(&model, &origin, &gIdentityMatrix);
    std::vector<RenderPoly> cpuLit = grid.polys;
    int litCorners = 0;
    for (size_t p = 0; p < cpuLit.size(); ++p)
        for (int k = 0; k < 4; ++k) {
            const MODEL_VERTEX& v = grid.vertices[size_t(grid.corners[p * 4 + size_t(k)])];
            float* c = cpuLit[p].v[k].colour;
            // Colours are stored blue, green, red, so red is channel 2 with base 100. A sum of -30
            // gives 70, and a sum of 200 is held at 255.
            c[2] = float(std::clamp(100 + v.lightRed, 0, 255));
            c[1] = float(std::clamp(80 + v.lightGreen, 0, 255));
            c[0] = float(std::clamp(60 + v.lightBlue, 0, 255));
            litCorners += v.lightRed != 0 || v.lightBlue != 0;
        }
    // At least 41 of the 400 corners must have received red or blue light; otherwise two unlit
    // pictures could agree and prove nothing.
    ASSERT_GT(litCorners, 40);
    const std::vector<uint8_t> cpu = Frame(facade, [&] { DrawRenderPolys(cpuLit, false, false, false); });

    // Shader: the mesh cached with lighting parameters and its snapshot.
    auto params = std::make_shared<ks::VulkanModelParams>();
    params->data[0] = params->data[5] = params->data[10] = 1.0f;
    params->data[34] = 1.0f;
    params->vertexLights = std::make_shared<std::vector<float>>();
    for (const MODEL_VERTEX& v : grid.vertices) {
        // Eight floats a vertex, in vertex order, so vertex 12 starts at float 96. The vertex
        // number stored with each corner below relies on this order.
        const float entry[8] = {v.normal[0], v.normal[1], v.normal[2], v.pos[2], 0, 0, 0, 0};
        params->vertexLights->insert(params->vertexLights->end(), entry, entry + 8);
    }
    params->staticLighting = 1;
    // A mirror reflection is lit by the shader only on Vulkan.
    const int mirrorKey = 0;
    EXPECT_EQ(PrepareLightSnapshot(&mirrorKey, gIdentityMatrix, origin, LIGHT_SNAPSHOT_MIRROR),
              GetParam() == Backend::Vulkan);
    // This call comes after the mirror one and uses another key, so that the snapshot handed to
    // the parameters on the next line is the grid's.
    ASSERT_TRUE(PrepareLightSnapshot(&grid, gIdentityMatrix, origin, 0));
    params->lights = gLightSnapshot;
    std::vector<RenderPoly> shaderLit = grid.polys;
    gLitPolyVertices.resize(shaderLit.size() * 4);
    for (size_t p = 0; p < shaderLit.size(); ++p) {
        shaderLit[p].params = params;
        // MakeGrid leaves -1 here. The polygon's own number ties it to its four entries in
        // gLitPolyVertices, which start at p * 4.
        shaderLit[p].sourceIndex = int32_t(p);
        for (int k = 0; k < 4; ++k) {
            const int vertex = grid.corners[p * 4 + size_t(k)];
            const RenderPolyVertex& v = shaderLit[p].v[k];
            // From the top byte down the colour is alpha 255, blue 60, green 80, red 100: the same
            // unlit base as the polygons, so the light is not added twice.
            gLitPolyVertices[p * 4 + size_t(k)] = {v.x, v.y, v.z, 0xFF3C5064u, uint32_t(vertex)};
        }
    }
    WORLD_MESH mesh{};
    MeshGpuCache cache;
    const std::vector<uint8_t> shader = Frame(facade, [&] {
        BuildMeshCache(cache, mesh, shaderLit);
        // A fatal check inside the lambda leaves only the lambda; Frame still closes the frame and
        // the comparison below still runs.
        ASSERT_NE(cache.geometry, 0u);
        DrawCachedMesh(cache, params.get(), nullptr);
    });

    ASSERT_EQ(cpu.size(), shader.size());
    size_t drawn = 0, off = 0;
    int worst = 0;
    for (size_t i = 0; i < cpu.size(); i += 4) {
        if (cpu[i] || cpu[i + 1] || cpu[i + 2]) ++drawn;
        for (int k = 0; k < 3; ++k) {
            const int d = std::abs(int(cpu[i + k]) - int(shader[i + k]));
            worst = std::max(worst, d);
            // Counts colour channels, not pixels, so one wrong pixel can add three. Alpha is not
            // compared.
            off += d > 1;
        }
    }
    // The frame has size / 4 pixels and half must be drawn. At focal length 512 and depth 100 the
    // grid covers about 512 x 410 of the 640 x 480 canvas, some 68 percent.
    EXPECT_GT(drawn, cpu.size() / 4 / 2);
    EXPECT_EQ(off, 0u) << "largest difference " << worst;
    ReleaseMeshGpuCache(cache);
}

// Takes the place of the light gathering hook and reports no lights, so the environment layer is
// compared without lighting.
uint16_t GatherNothing(WORLD_MESH*)
{
    gGatheredLightCount = 0;
    return 0;
}

// The shader environment layer against the CPU layer: u = 0.5 + 0.5 (s . n),
// v = 0.5 + 0.5 (t . n) with d the unit vector from the eye to the vertex,
// s = up x d and t = d x s, in the environment colour, added to the frame.
TEST_P(SceneShaderLighting, ShaderEnvironmentLayerMatchesTheCpuLayer)
{
    KS_START_FACADE_OR_SKIP();
    gCameraVisiboxMask = 0;
    // ResetSceneGlobals sets neither the build budget nor the hooks, so the test gives them known
    // values itself.
    gCacheBuildBudget = 32;
    gWorldPassHooks = WORLD_PASS_HOOKS{};
    gWorldPassHooks.countLightsOnWorldMesh = GatherNothing;
    gViewEye = {3, -4, 0};
    // Still a pure rotation, as 0.96 * 0.96 + 0.28 * 0.28 = 1. With the eye off the origin and the
    // up row tilted, a mistake in either changes the coordinates. The projection keeps its
    // defaults, so both layers cover the same pixels.
    gViewCameraMatrix = {{{1, 0, 0}, {0, 0.96f, 0.28f}, {0, -0.28f, 0.96f}}};
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (size_t i = 0; i < 64 * 64; ++i) {
        // Red rises by 4 a column, green by 4 a row, and blue falls by 2 a column, so a shift in u
        // or v shows up as a colour difference.
        texels[i * 4] = uint8_t((i % 64) * 4);
        texels[i * 4 + 1] = uint8_t((i / 64) * 4);
        texels[i * 4 + 2] = uint8_t(255 - (i % 64) * 2);
        texels[i * 4 + 3] = 255;
    }
    TextureHandle* page = CreateTextureHandle(64, 64, texels.data(), false, false);
    gTexturePages[82].texture = page;

    // A grid of environment-mapped quads with bent normals.
    GridMesh grid = MakeGrid();
    std::vector<WORLD_VERTEX> vertices(grid.vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const MODEL_VERTEX& m = grid.vertices[i];
        WORLD_VERTEX& v = vertices[i];
        std::copy(m.pos, m.pos + 3, v.pos);
        // Normals are made unit length here so that the dot products stay within -1..1 and u and v
        // within 0..1.
        const float len = std::sqrt(m.normal[0] * m.normal[0] + m.normal[1] * m.normal[1] + m.normal[2] * m.normal[2]);
        for (int k = 0; k < 3; ++k) v.normal[k] = m.normal[k] / len;
        v.envColour = 0x00C0A080u;
    }
    std::vector<WORLD_POLY> polys(grid.polys.size());
    for (size_t p = 0; p < polys.size(); ++p) {
        polys[p].flags = POLY_QUAD | POLY_ENV_MAPPED;
        // Polygons refer to vertices by address, so the vector must not grow from here on.
        for (int k = 0; k < 4; ++k) polys[p].v[k] = &vertices[size_t(grid.corners[p * 4 + size_t(k)])];
    }
    WORLD_MESH mesh{};
    mesh.polys = polys.data();
    mesh.vertices = vertices.data();
    mesh.polyCount = int16_t(polys.size());
    mesh.vertexCount = int16_t(vertices.size());

    std::vector<RenderPoly> layer = grid.polys;
    const VECTOR3 up = MatrixRow(gViewCameraMatrix, 1);
    for (size_t p = 0; p < layer.size(); ++p) {
        layer[p].envLayer = 1;
        layer[p].texture = page;
        for (int k = 0; k < 4; ++k) {
            const WORLD_VERTEX& v = *polys[p].v[k];
            VECTOR3 d = VECTOR3{v.pos[0], v.pos[1], v.pos[2]} - gViewEye;
            d = d * (1.0f / std::sqrt(DotProduct(d, d)));
            // s is not brought back to unit length. For d = (0, 0, 1) and the middle normal (0,
            // -0.316, -0.949), s is (0.96, 0, 0) and t is (0, 0.96, 0), which gives u = 0.5 and v
            // = 0.5 - 0.152 = 0.348.
            const VECTOR3 s = CrossProduct(up, d), t = CrossProduct(d, s);
            const VECTOR3 n{v.normal[0], v.normal[1], v.normal[2]};
            layer[p].v[k].u = 0.5f + 0.5f * DotProduct(s, n);
            layer[p].v[k].v = 0.5f + 0.5f * DotProduct(t, n);
            // Blue, green, red, the same colour as the vertices' envColour 0x00C0A080.
            layer[p].v[k].colour[0] = 0x80;
            layer[p].v[k].colour[1] = 0xA0;
            layer[p].v[k].colour[2] = 0xC0;
            layer[p].v[k].colour[3] = 255;
        }
    }
    const std::vector<uint8_t> cpu = Frame(facade, [&] { DrawRenderPolys(layer, true, false, true); });

    MeshGpuCache cache;
    // The mesh builder is not run in this test, so the list of environment polygons is filled by
    // hand with all 100.
    for (size_t p = 0; p < polys.size(); ++p) cache.envPolys.push_back(int32_t(p));
    const std::vector<uint8_t> shader = Frame(facade, [&] {
        std::vector<DrawBatch> deferred;
        ASSERT_TRUE(DrawCachedMeshEnv(cache, mesh, 1, deferred));
        // The batches handed back in `deferred` still have to be submitted, and this must happen
        // before Frame ends the frame.
        for (const DrawBatch& b : deferred) SubmitBatchWithHook(b);
    });

    ASSERT_EQ(cpu.size(), shader.size());
    size_t drawn = 0, off = 0;
    int worst = 0;
    for (size_t i = 0; i < cpu.size(); i += 4) {
        if (cpu[i] || cpu[i + 1] || cpu[i + 2]) ++drawn;
        for (int k = 0; k < 3; ++k) {
            const int d = std::abs(int(cpu[i + k]) - int(shader[i + k]));
            worst = std::max(worst, d);
            off += d > 2;
        }
    }
    EXPECT_GT(drawn, cpu.size() / 4 / 2);
    EXPECT_EQ(off, 0u) << "largest difference " << worst;
    ReleaseMeshGpuCache(cache);
    // The page table took the pointer without adding a reference, so it is cleared before the test
    // gives up its own.
    gTexturePages[82].texture = nullptr;
    ReleaseTextureHandle(page);
}

// One suite per back-end, so each can be selected or skipped on its own.
INSTANTIATE_TEST_SUITE_P(OpenGl, SceneShaderLighting, ::testing::Values(Backend::OpenGl));
INSTANTIATE_TEST_SUITE_P(Vulkan, SceneShaderLighting, ::testing::Values(Backend::Vulkan));

} // namespace
