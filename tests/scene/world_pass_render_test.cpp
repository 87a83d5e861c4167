// The world pass on both back-ends with a generated circuit (Brickyard Oval:
// glass screens, polished wall caps, a mirror floor on the start straight):
// cached and streamed drawing read back the same bytes, shader lighting stays
// within 1 of CPU lighting, the road and walls show where the camera expects
// them, and the mirror check passes. Skips without a display, OpenGL or a
// Vulkan device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generated_content.h"
#include "level/level_info.h"
#include "level/models.h"
#include "level/render_world.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "render/opengl/gl_test_support.h"
#include "render/vulkan/vk_test_support.h"
#include "scene/dynamic_lights.h"
#include "scene/light_snapshots.h"
#include "scene/mesh_cache.h"
#include "scene/world_lighting.h"
#include "scene/world_pass.h"
#include "scene_fixture.h"
#include "world_fixture.h"

#ifdef KESTRUNE_CONTENT_TOOL

namespace {

// Draws a generated track through the world pass on a real back-end, reads the frames back and
// compares them byte by byte. TrackView loads the level and sets the camera in its constructor,
// draws under whatever switches are set at the time, and puts the shared scene globals back in its
// destructor. CheckTrackView takes the cached picture as its reference, compares the streamed one
// with it, and on Vulkan goes on to compare shader with CPU lighting. The lights stay once added,
// so the comparisons without them have to come first.
constexpr uint32_t kClear = 0xFF00FF;   // magenta, 0xRRGGBB

// One generated data folder for every test of this file.
kstest::ScratchDir* sContent = nullptr;

bool GenerateContent()
{
    // A later call in the same process returns here, so the tests of both back-ends share one
    // folder instead of generating the track again.
    if (sContent) return true;
    sContent = new kstest::ScratchDir();
    return kstest::MakeGeneratedContentView(sContent->path());
}

// Brickyard Oval loaded the way a race loads it, seen from above the start
// line, with the world pass drawn into frames of a back-end.
class TrackView {
public:
    // cwd_ makes the generated folder the current directory before the body runs; the relative
    // "levels/track_01" paths below depend on it.
    explicit TrackView(RendererFacade& facade) : facade_(facade), cwd_(sContent->path())
    {
        kstest::ResetSceneGlobals();
        for (LIGHT& l : gLights) l = LIGHT{};
        gWorldLightCount = gModelLightCount = 0;
        gCameraVisiboxMask = 0;
        gWorldPassHooks = WORLD_PASS_HOOKS{};
        gRenderOptions = RENDER_OPTIONS{};
        gRenderOptions.envMapping = gRenderOptions.mirrors = gRenderOptions.dynamicLights = 1;
        gRenderOptions.trackInstances = 1;
        saved_ = WorldPassSwitches();
        BeginRenderFrame(facade_);

        // The level info has to be read first, because ENVSTILL, FARCLIP, FOGSTART and FOGCOLOR
        // are taken from gLevelInfo further on.
        ReadLevelInfo("track_01", "levels/track_01", false);
        PrepareWorldMirrorValues();
        LoadMirrorRegions("levels/track_01/track_01.rim");
        LoadWorldFile("levels/track_01/track_01.w");
        BuildWorldMirrorPolys();
        SetWorldPolyEnvFlags();
        holder_.reset(RenderWorldHolder::Create());
        LoadRenderWorld(*holder_, "levels/track_01", "track_01");
        LoadTexturePage(gLevelInfo.ENVSTILL, 82);
        // The set holds a pointer to gWorldMeshes and no meshes of its own, so the lists must be
        // reset before FreeWorld runs.
        const WORLD_MESH_SET set{gWorldMeshes, gWorldMeshCount};
        ResetFrameRenderLists(*holder_, &set);
        // With both hooks installed the pass can light in the shader, and the cpuLights switch
        // alone moves the work to LightWorldMesh.
        gWorldPassHooks.lightWorldMesh = LightWorldMesh;
        gWorldPassHooks.countLightsOnWorldMesh = CountLightsOnWorldMesh;
        // Spreads 256 fog steps over the distance from fog start to far clip: a span of 2560 units
        // gives 0.1 a unit.
        gFogScale = 256.0f / (gLevelInfo.FARCLIP - gLevelInfo.FOGSTART);

        // The start line: the checkered road square. Its short edge runs
        // along the road.
        for (int32_t m = 0; m < gWorldMeshCount && !found_; ++m)
            for (int16_t p = 0; p < gWorldMeshes[m].polyCount && !found_; ++p) {
                const WORLD_POLY& wp = gWorldMeshes[m].polys[p];
                // y grows downward here, so a face that looks up has a normal y near -1. Anything
                // that is not a quad, or leans too far from level, is passed over.
                if (!(wp.flags & WORLD_POLY_QUAD) || wp.v[0]->normal[1] > -0.9f) continue;
                bool checker = true;
                // All four corners must lie inside the checker part of the texture page, u between
                // 0.5 and 0.75 and v above 0.5. The bounds are strict, so a corner exactly on 0.5
                // rejects the face.
                for (int k = 0; k < 4; ++k)
                    checker = checker && wp.uv[k][0] > 128.0f / 256 && wp.uv[k][0] < 192.0f / 256 &&
                              wp.uv[k][1] > 128.0f / 256;
                if (!checker) continue;
                VECTOR3 c[4];
                for (int k = 0; k < 4; ++k) c[k] = {wp.v[k]->pos[0], wp.v[k]->pos[1], wp.v[k]->pos[2]};
                line_ = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
                // Both edges start at corner 0, and the shorter one gives the road's direction.
                // Its sign follows from the order of the corners.
                const VECTOR3 e1 = c[1] - c[0], e2 = c[3] - c[0];
                forward_ = NormalizeVector(VectorLength(e1) < VectorLength(e2) ? e1 : e2);
                found_ = true;
            }
        // A quarter turn in the ground plane: forward (0, 0, 1) gives side (1, 0, 0), the same
        // pair as the members' defaults.
        side_ = {forward_.z, 0.0f, -forward_.x};
        // The eye is 1200 units behind the line and 600 above it, negative y being up. Aiming 1500
        // units past the line makes a drop of 600 over 2700, about 12.5 degrees downward on a
        // level road.
        const VECTOR3 eye = line_ - forward_ * 1200.0f + VECTOR3{0, -600, 0};
        kstest::SetTestView(eye, line_ + forward_ * 1500.0f, gLevelInfo.FARCLIP);
    }
    ~TrackView()
    {
        // The lists let go of the meshes while holder and meshes still exist; the holder goes next
        // and FreeWorld follows.
        ResetFrameRenderLists(*holder_, nullptr);
        holder_.reset();
        ReleaseTexturePage(82);
        FreeWorld();
        gMirrorRegions.clear();
        ClearLightSnapshots();
        for (LIGHT& l : gLights) l = LIGHT{};
        gWorldLightCount = gModelLightCount = gGatheredLightCount = 0;
        gWorldPassHooks = WORLD_PASS_HOOKS{};
        gRenderOptions = RENDER_OPTIONS{};
        // An ASSERT that leaves CheckTrackView early still runs this destructor, so a switch set
        // by the check does not reach the next test.
        WorldPassSwitches() = saved_;
        kstest::SetDefaultView();
        kstest::ResetSceneGlobals();
    }

    bool Found() const { return found_; }

    // Two live lights over the start straight.
    void AddLights()
    {
        LIGHT* omni = AllocLightSlot();
        *omni = LIGHT{};
        omni->position = line_ + forward_ * 400.0f + side_ * 300.0f + VECTOR3{0, -150, 0};
        omni->reach = 900.0f;
        omni->axes = gIdentityMatrix;
        omni->coneWidth = 90.0f;
        omni->red = 180;
        omni->green = 90;
        // A negative component takes light away, so the comparison also covers sums that go down.
        omni->blue = -40;
        omni->kind = LIGHT_OMNI_FACING;
        ComputeLightDerivedFields(omni);
        omni->flags = LIGHT_WORLD;
        // The spot starts as a copy of the finished omni light, which is why LIGHT_WORLD is not
        // set again for it.
        LIGHT* spot = AllocLightSlot();
        *spot = *omni;
        spot->position = line_ + forward_ * 900.0f - side_ * 200.0f + VECTOR3{0, -300, 0};
        spot->reach = 1200.0f;
        spot->axes = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};   // beam straight down
        spot->coneWidth = 40.0f;
        spot->red = 30;
        spot->green = 160;
        spot->blue = 200;
        spot->kind = LIGHT_SPOT;
        // Reach, cone and kind have changed since the copy, so the derived fields of the omni
        // light no longer fit.
        ComputeLightDerivedFields(spot);
        UpdateLights();
    }

    // Draws `frames` frames and reads back the last.
    std::vector<uint8_t> Frames(int frames)
    {
        std::vector<uint8_t> pixels;
        for (int f = 0; f < frames; ++f) {
            BeginRenderFrame(facade_);
            SetFrameClearColour(facade_, kClear);
            gDrawState.fogColour = gLevelInfo.FOGCOLOR;
            // Cleared for every frame, so that the counts a caller reads afterwards belong to the
            // last frame and not to the sum of them.
            gHiddenFaceCount = gReflectedFaceCount = gTransparentFaceCount = 0;
            RenderWorldPass(*holder_);
            PrepareFrameFaces(false);
            EndRenderFrame();
            ReadFramePixels(facade_, pixels);
        }
        // PixelAtCanvas scales by this size, so Frames must have run before any pixel is looked
        // up.
        GetRenderFrameSize(facade_, width_, height_);
        return pixels;
    }

    // The pixel (0xRRGGBB) where a world point shows.
    uint32_t PixelAt(const std::vector<uint8_t>& pixels, VECTOR3 world) const
    {
        SCREEN_POINT s;
        // Projects with the current global view, which must still be the one the pixels were drawn
        // with.
        ProjectToScreen(&world, &s);
        return PixelAtCanvas(pixels, s.x, s.y);
    }
    uint32_t PixelAtCanvas(const std::vector<uint8_t>& pixels, float x, float y) const
    {
        // Canvas units are 640 by 480 whatever the frame size. In a frame 1280 wide, x = 320
        // becomes column 640, and x = 640 becomes 1280 and is held at 1279. A point off the screen
        // therefore reads an edge pixel.
        const int px = std::clamp(int(x * float(width_) / 640.0f), 0, width_ - 1);
        const int py = std::clamp(int(y * float(height_) / 480.0f), 0, height_ - 1);
        const uint8_t* p = &pixels[(size_t(py) * size_t(width_) + size_t(px)) * 4];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }

    VECTOR3 line_{}, forward_{0, 0, 1}, side_{1, 0, 0};

private:
    RendererFacade& facade_;
    kstest::ScopedCurrentDir cwd_;
    std::unique_ptr<RenderWorldHolder> holder_;
    WORLD_PASS_SWITCHES saved_{};
    bool found_ = false;
    int32_t width_ = 640, height_ = 480;
};

struct Difference {
    int worst = 0;
    size_t over = 0;   // channels differing by more than the tolerance
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance)
{
    Difference d;
    // Frames of different size cannot be matched up. 256 is one more than two bytes can differ by,
    // and over = 1 makes the caller's check fail.
    if (a.size() != b.size()) {
        d.worst = 256;
        d.over = 1;
        return d;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        const int diff = std::abs(int(a[i]) - int(b[i]));
        d.worst = std::max(d.worst, diff);
        // At tolerance 1, 200 against 201 is not counted and 200 against 202 is.
        d.over += diff > tolerance;
    }
    return d;
}

// The checks both back-ends share.
void CheckTrackView(RendererFacade& facade, bool vulkan)
{
    ASSERT_TRUE(GenerateContent());
    TrackView view(facade);
    ASSERT_TRUE(view.Found()) << "no start line in the generated world";

    // Cached (after enough frames to build every cache) and streamed.
    ASSERT_NE(gTexturePages[82].texture, nullptr);
    // The sixth frame must be all hits, so the first five have to build every cache. At 32 builds
    // a pass that is room for 160 visible meshes.
    const std::vector<uint8_t> cached = view.Frames(6);
    EXPECT_GT(gEnvFaceCount, 0u);
    EXPECT_GT(gReflectedFaceCount, 0u);
    EXPECT_GT(gTransparentFaceCount, 0u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kstest::SceneErrorText(CheckLevelMirrors), "");
    const std::string mirrors = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 tests for a prefix; the face counts that follow are left
    // open.
    EXPECT_EQ(mirrors.rfind("Mirror planes=1 reflected=", 0), 0u) << mirrors;
    EXPECT_EQ(gWorldPassCounters.miss, 0u);
    EXPECT_GT(gWorldPassCounters.hit, 0u);

    // The road ahead of the line, the inner faces of both walls further on,
    // and the sky above them.
    const VECTOR3 road = view.line_ + view.forward_ * 600.0f;
    const VECTOR3 leftWall = view.line_ + view.forward_ * 2200.0f - view.side_ * 1035.0f + VECTOR3{0, -60, 0};
    const VECTOR3 rightWall = view.line_ + view.forward_ * 2200.0f + view.side_ * 1035.0f + VECTOR3{0, -60, 0};
    EXPECT_NE(view.PixelAt(cached, road), kClear);
    EXPECT_NE(view.PixelAt(cached, leftWall), kClear);
    EXPECT_NE(view.PixelAt(cached, rightWall), kClear);
    // The clear colour surviving near the top edge shows that the checks above can tell drawn from
    // undrawn pixels.
    EXPECT_EQ(view.PixelAtCanvas(cached, 320.0f, 4.0f), kClear);

    WorldPassSwitches().streamGeometry = true;
    const std::vector<uint8_t> streamed = view.Frames(2);
    // Without this the picture could have come from the caches again and would match itself.
    EXPECT_EQ(gWorldPassCounters.hit + gWorldPassCounters.miss, 0u);
    const Difference same = Compare(cached, streamed, 0);
    EXPECT_EQ(same.over, 0u) << "largest difference " << same.worst;
    WorldPassSwitches().streamGeometry = false;

    if (!vulkan) return;
    // Live lights: the shader's snapshot against the CPU light sums.
    view.AddLights();
    const std::vector<uint8_t> shader = view.Frames(4);
    bool shaderLit = false;
    for (int32_t m = 0; m < gWorldMeshCount; ++m) shaderLit = shaderLit || gWorldMeshes[m].lit == 0;
    EXPECT_TRUE(shaderLit);
    WorldPassSwitches().cpuLights = true;
    const std::vector<uint8_t> cpu = view.Frames(4);
    const Difference lit = Compare(shader, cpu, 1);
    EXPECT_EQ(lit.over, 0u) << "largest difference " << lit.worst;
    // Guards the comparison above, which would also pass if neither way of lighting had any
    // effect.
    EXPECT_GT(Compare(shader, cached, 0).over, 1000u) << "the lights changed nothing";
}

class SceneWorldPassGl : public kstest::GlBackendTest {
protected:
    void TearDown() override
    {
        // A test skipped before its facade was set up has nothing to destroy. Otherwise the
        // renderer goes before the base class takes down its side.
        if (gRenderer == &facade) DestroyRenderer(facade);
        GlBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(SceneWorldPassGl, GeneratedTrackDrawsTheSameCachedAndStreamed)
{
    KS_START_GL_OR_SKIP();
    // The facade starts on a recording back-end and the OpenGL one is then installed over it,
    // whereas the Vulkan test hands its back-end over directly.
    facade = CreateRendererFacade(CreateRecordingBackend());
    InstallOpenGlBackend(facade, std::move(backend));
    CheckTrackView(facade, false);
}

class SceneWorldPassVulkan : public kstest::VulkanBackendTest {
protected:
    void TearDown() override
    {
        if (gRenderer == &facade) DestroyRenderer(facade);
        VulkanBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(SceneWorldPassVulkan, GeneratedTrackDrawsTheSameCachedAndStreamedAndLitWithinOne)
{
    KS_START_VULKAN_OR_SKIP();
    facade = CreateRendererFacade(std::move(backend));
    CheckTrackView(facade, true);
}

} // namespace

#endif
