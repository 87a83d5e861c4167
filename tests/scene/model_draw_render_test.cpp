// The model drawer on the real back-ends, read back: a lit, environment-mapped
// model with its reflection in a floor mirror draws the same pixels from its
// model GPU cache, its capture cache and the immediate path on Vulkan, and
// OpenGL (which reflects on the CPU) agrees with Vulkan; a static model draws
// identical pixels streamed and cached; and the custom animated objects of the
// generated Hollendune level show through their draw handler on both
// back-ends. Skips without a display, OpenGL or a Vulkan device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generated_content.h"
#include "level/custom_animations.h"
#include "level/level_info.h"
#include "level/object_file_format.h"
#include "level/world_file.h"
#include "model_fixture.h"
#include "objects/world_object.h"
#include "physics/projection.h"
#include "platform/binary_io.h"
#include "render/opengl/gl_test_support.h"
#include "render/renderer.h"
#include "render/vulkan/vk_test_support.h"
#include "scene/face_preparation.h"
#include "scene/texture_pages.h"
#include "scene_fixture.h"
#include "world_fixture.h"

namespace {

using kstest::FACE_SPEC;
using kstest::TestModel;

constexpr uint32_t kClear = 0xFF00FF;

using Pixels = std::vector<uint8_t>;

// The worst difference only feeds the failure messages; the checks use the two counts. One pixel
// can add up to three to over but only one to pixelsOver.
struct Difference {
    int worst = 0;
    size_t over = 0;       // channels beyond the tolerance
    size_t pixelsOver = 0; // pixels with a channel beyond it
};

// Only red, green and blue are compared; the fourth byte of a pixel is skipped. A channel counts
// when it differs by more than the tolerance, so with 1 the values 100 and 101 agree and 100 and
// 102 do not.
Difference Compare(const Pixels& a, const Pixels& b, int tolerance)
{
    Difference d;
    // Two empty frames would otherwise compare as equal. The 256 lies above the 255 that two bytes
    // can differ by, which marks this case in a failure message.
    if (a.size() != b.size() || a.empty()) {
        d.worst = 256;
        d.over = d.pixelsOver = 1;
        return d;
    }
    for (size_t i = 0; i < a.size(); i += 4) {
        bool pixel = false;
        for (size_t c = 0; c < 3; ++c) {
            const int diff = std::abs(int(a[i + c]) - int(b[i + c]));
            d.worst = std::max(d.worst, diff);
            if (diff > tolerance) {
                ++d.over;
                pixel = true;
            }
        }
        d.pixelsOver += pixel;
    }
    return d;
}

// Only an exact match with kClear counts as background, so a pixel blended even slightly away from
// it counts as drawn.
size_t CountNotClear(const Pixels& p)
{
    size_t n = 0;
    for (size_t i = 0; i < p.size(); i += 4)
        n += ((uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2]) != kClear;
    return n;
}

// The pixel (r, g, b) where a world point shows in a 640 x 480 frame.
std::array<int, 3> PixelAt(const Pixels& p, VECTOR3 world)
{
    // The projection uses the view set at the time of the call, so a point has to be looked up
    // while the view its frame was drawn with is still in place.
    SCREEN_POINT s;
    ProjectToScreen(&world, &s);
    // A point that projects off the frame reads the nearest border pixel instead of memory outside
    // the buffer.
    const int x = std::clamp(int(s.x), 0, 639), y = std::clamp(int(s.y), 0, 479);
    const uint8_t* q = &p[(size_t(y) * 640 + size_t(x)) * 4];
    return {q[0], q[1], q[2]};
}

// A 16 x 16 picture of two colours in squares of 4.
std::vector<uint8_t> Checker(uint32_t a, uint32_t b)
{
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The square's column and row are added and the lowest bit picks the colour: (0, 0)
            // gives 0 and so b, while (5, 2) gives 1 + 0 and so a.
            const uint32_t c = ((x / 4 + y / 4) & 1) ? a : b;
            uint8_t* q = &rgba[size_t(y * 16 + x) * 4];
            q[0] = uint8_t(c >> 16);
            q[1] = uint8_t(c >> 8);
            q[2] = uint8_t(c);
            q[3] = 255;
        }
    return rgba;
}

// Each value stands for a set of draw flags or switches and a number of frames, both chosen in
// MirrorScene::Draw.
enum class Path { GpuCache, Capture, Immediate };

// The scene of the three-path test, drawn into the frames of one back-end.
class MirrorScene {
public:
    // Builds the whole scene once, so that each path draws the same model, textures, light and
    // view, and a difference in pixels can only come from the path. The facade is borrowed and
    // must outlive the scene.
    MirrorScene(RendererFacade& facade) : facade_(facade)
    {
        kstest::ResetSceneGlobals();
        BeginRenderFrame(facade_);
        const std::vector<uint8_t> page = Checker(0xE0C0A0, 0x6080C0);
        const std::vector<uint8_t> env = Checker(0x404040, 0xA0A0A0);
        gTexturePages[0].texture = CreateTextureHandle(16, 16, page.data(), false, false);
        gTexturePages[82].texture = CreateTextureHandle(16, 16, env.data(), false, false);
        std::vector<FACE_SPEC> faces = {
            {{0, 0, -1}, 0xFFFFFFFFu, 0, 0},
            {{-1, 0, 0}, 0xFFC0C0C0u, 0, 0},
            {{0, -1, 0}, 0xFF80A0FFu, 0x400, 0},             // no environment layer
            {{1, 0, 0}, 0xFFFF8040u, POLY_DOUBLE_SIDED, -1},  // untextured, both sides
            {{0, 0, 1}, 0xFF808080u, 0, 0},
            {{0, 1, 0}, 0xFF40FF40u, 0, 0},
        };
        model_.Load(kstest::ModelBytes(faces, 40.0f));
        // Each channel repeats at its own interval and takes both signs, so a path that lost or
        // mixed up the vertex light would show. Vertex 0 gets (30, -20, -10) and vertex 8 gets
        // (-26, -15, 14).
        for (int32_t k = 0; k < model_->vertexCount; ++k) {
            MODEL_VERTEX& v = model_->vertices[k];
            v.lightRed = 30 - 7 * (k % 9);
            v.lightGreen = -20 + 5 * (k % 7);
            v.lightBlue = 12 * (k % 3) - 10;
        }
        RotationMatrixXYZ(&matrix_, 0.04f, 0.09f, 0.0f);
        // With +y down, the eye at y = -150 is above the mirror at 110 and looks at a point on it
        // just behind the model's centre, which brings both the model and its reflection into the
        // frame.
        kstest::SetTestView({0, -150, 150}, {0, 110, 520}, 10000.0f);
        gFogScale = 256.0f / 8000.0f;
        gRenderOptions.envMapping = 1;
        gRenderOptions.mirrors = 1;
        gWorldMirror.fadeFactor = 1.5f;
        gWorldMirror.fadeStart256 = 40.0f;
    }
    // DrawPaths holds the scene as a local, so this runs before a test destroys its renderer. The
    // caches and face lists are emptied before the texture handles are released.
    ~MirrorScene()
    {
        ClearModelCaches();
        ClearFrameFaceLists();
        for (int page : {0, 82}) {
            ReleaseTextureHandle(gTexturePages[page].texture);
            gTexturePages[page].texture = nullptr;
        }
        kstest::SetDefaultView();
        kstest::ResetSceneGlobals();
    }

    // The frame of the last of the draws a path needs.
    Pixels Draw(Path path, bool mirrored = true)
    {
        // One scene draws several paths in turn, so each starts with empty caches and default
        // switches. Without the reset, streamModels set by the immediate path would still be on
        // for the draws without the mirror that follow it.
        ClearModelCaches();
        guard_.Reset();
        gRenderOptions.envMapping = 1;
        gRenderOptions.mirrors = 1;
        uint16_t flags = MODEL_DRAW_LIT | MODEL_DRAW_ENV_CAMERA | (mirrored ? MODEL_DRAW_MIRRORED : 0);
        int frames = 1;
        // The cached paths need frames to warm up: the GPU cache streams its first frame and draws
        // from the cache in the second, and the capture path is read in its third. The immediate
        // path keeps nothing between frames, so one is enough.
        switch (path) {
        case Path::GpuCache: flags |= MODEL_DRAW_STATIC_MESH; frames = 2; break;
        case Path::Capture: flags |= MODEL_DRAW_CAPTURE; frames = 3; break;
        case Path::Immediate: ModelDrawSwitches().streamModels = true; break;
        }
        Pixels pixels;
        for (int f = 0; f < frames; ++f) {
            pixels = Frame(flags);
            // Kept because a GPU cache run streams its first frame, which CheckPaths compares with
            // the cached one. Each call of Draw overwrites it.
            if (f == 0) first_ = pixels;
        }
        return pixels;
    }
    // Draws one complete frame and reads it back. The fog, cache budget, mirror height and
    // environment matrix are set before the model is drawn, the collected faces are prepared
    // before the frame ends, and the pixels are read only after that.
    Pixels Frame(uint16_t flags)
    {
        BeginRenderFrame(facade_);
        SetFrameClearColour(facade_, kClear);
        gDrawState.fogColour = 0x305070;
        gWorldDataPresent = 1;
        // Refilled for each frame, so that a build is not put off for lack of budget and the frame
        // counts in Draw hold.
        gCacheBuildBudget = 32;
        gMirrorHeight = 110.0f;
        SetEnvMatrixFromCamera(&position_, &matrix_, 0.0f, 0x406080, 0.0f, 1.0f);
        DrawModelInstance(model_.get(), &matrix_, &position_, flags);
        PrepareFrameFaces(false);
        EndRenderFrame();
        Pixels pixels;
        ReadFramePixels(facade_, pixels);
        gWorldDataPresent = 0;
        return pixels;
    }
    const Pixels& FirstFrame() const { return first_; }
    // Points on the model and on its reflection.
    std::vector<VECTOR3> SamplePoints() const
    {
        // Four points on the face 40 units in front of the model's centre, the size given to
        // ModelBytes, each followed by its mirror image. Reflection about height 110 turns y into
        // 220 - y: without the slight rotation, (15, 45, 460) would pair with (15, 175, 460).
        std::vector<VECTOR3> points;
        for (float dx : {-15.0f, 15.0f})
            for (float dy : {-15.0f, 15.0f}) {
                const VECTOR3 front = position_ + MatrixRow(matrix_, 0) * dx + MatrixRow(matrix_, 1) * dy -
                                      MatrixRow(matrix_, 2) * 40.0f;
                points.push_back(front);
                points.push_back({front.x, 2.0f * 110.0f - front.y, front.z});
            }
        return points;
    }

private:
    RendererFacade& facade_;
    kstest::ModelDrawGuard guard_;
    TestModel model_;
    MATRIX3 matrix_{};
    // The centre is 50 units above the mirror at 110, so the model, reaching about 40 units down,
    // stays clear of its own reflection.
    VECTOR3 position_{0, 60, 500};
    Pixels first_;
};

// Holds copies of the pixels and no renderer resources, so the frames of one back-end can still be
// compared after it has been destroyed.
struct PathFrames {
    Pixels gpu, capture, immediate;
    Pixels streamedFirst;   // the GPU path's first, streamed frame
    Pixels plainStreamed, plainCached;
    std::vector<std::array<int, 3>> gpuSamples;
};

// The vulkan argument changes only the count expected of the mirrored cache draw; the drawing
// calls are the same for both back-ends. The counters are checked right after each path, since
// equal pixels alone would not show that the intended path was taken.
PathFrames DrawPaths(RendererFacade& facade, bool vulkan)
{
    PathFrames out;
    MirrorScene scene(facade);
    out.gpu = scene.Draw(Path::GpuCache);
    if (vulkan) EXPECT_EQ(gModelGpuCacheCounters.draws, 1u);
    else EXPECT_EQ(gModelGpuCacheCounters.draws, 0u);   // OpenGL reflects on the CPU
    out.streamedFirst = scene.FirstFrame();
    // Sampled here because the scene's destructor puts the default view back, after which the
    // points would project elsewhere.
    for (const VECTOR3& p : scene.SamplePoints()) out.gpuSamples.push_back(PixelAt(out.gpu, p));
    out.capture = scene.Draw(Path::Capture);
    EXPECT_EQ(gModelCacheHits, 1u);
    out.immediate = scene.Draw(Path::Immediate);
    // Both counts are unsigned, so a sum of 0 means that neither cache took part.
    EXPECT_EQ(gModelCacheHits + gModelGpuCacheCounters.draws, 0u);
    // Without the mirror the model GPU cache serves both back-ends.
    out.plainCached = scene.Draw(Path::GpuCache, false);
    EXPECT_EQ(gModelGpuCacheCounters.draws, 1u);
    // Must follow the draw without the mirror directly, as FirstFrame returns the first frame of
    // the latest Draw.
    out.plainStreamed = scene.FirstFrame();
    return out;
}

void CheckPaths(const PathFrames& f)
{
    // The model and its reflection are there.
    EXPECT_GT(CountNotClear(f.gpu), 5000u);
    // The two frames differ only in MODEL_DRAW_MIRRORED, so the pixels that change are those of
    // the reflection. This keeps the comparisons below from passing on frames that all lack it.
    EXPECT_GT(Compare(f.gpu, f.plainCached, 0).pixelsOver, 1000u) << "no reflection drawn";
    for (const auto& [name, frame] : {std::pair{"capture", &f.capture}, std::pair{"immediate", &f.immediate},
                                      std::pair{"streamed first frame", &f.streamedFirst}}) {
        // The paths may differ by one step per channel, which allows for rounding. A single
        // channel beyond that fails the check.
        const Difference d = Compare(f.gpu, *frame, 1);
        EXPECT_EQ(d.over, 0u) << name << ": largest difference " << d.worst;
    }
    // No tolerance here: without the mirror, streaming and caching must give identical bytes.
    const Difference same = Compare(f.plainStreamed, f.plainCached, 0);
    EXPECT_EQ(same.over, 0u) << "streamed and cached differ by up to " << same.worst;
}

class SceneModelDrawVulkan : public kstest::VulkanBackendTest {
protected:
    void TearDown() override
    {
        // A skipped test never made its facade the current renderer, so the pointer is checked
        // first. The facade goes before the base class tears down what it was built on.
        if (gRenderer == &facade) DestroyRenderer(facade);
        VulkanBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(SceneModelDrawVulkan, ThreePathsDrawTheSamePixels)
{
    KS_START_VULKAN_OR_SKIP();
    // Ownership of the back-end moves into the facade, so from here on it ends with
    // DestroyRenderer.
    facade = CreateRendererFacade(std::move(backend));
    CheckPaths(DrawPaths(facade, true));
}

// Both back-ends in one test: OpenGL on a window, Vulkan headless.
class SceneModelDrawBothBackEnds : public kstest::GlBackendTest {
protected:
    void TearDown() override
    {
        // The test normally destroys the Vulkan facade itself, halfway through. This covers a test
        // that stopped before that point, and the OpenGL facade at its end.
        if (gRenderer == &vulkanFacade) DestroyRenderer(vulkanFacade);
        if (gRenderer == &glFacade) DestroyRenderer(glFacade);
        GlBackendTest::TearDown();
    }
    // A headless Vulkan back-end, or null without Vulkan.
    std::unique_ptr<VulkanBackend> StartVulkan()
    {
        auto vk = std::make_unique<VulkanBackend>();
        try {
            // No window is passed, which makes this back-end headless. A runtime_error from the
            // start is turned into a null result and its text is kept for the skip message.
            vk->Init(nullptr);
        } catch (const std::runtime_error& e) {
            vk.reset();
            vulkanMissing = e.what();
        }
        return vk;
    }
    RendererFacade vulkanFacade, glFacade;
    std::string vulkanMissing;
};

TEST_F(SceneModelDrawBothBackEnds, OpenGlCpuPathsAgreeWithTheVulkanModelCache)
{
    std::unique_ptr<VulkanBackend> vk = StartVulkan();
    if (!vk) GTEST_SKIP() << "no Vulkan: " << vulkanMissing;
    vulkanFacade = CreateRendererFacade(std::move(vk));
    const PathFrames vulkan = DrawPaths(vulkanFacade, true);
    // Vulkan is shut down before OpenGL starts, as only one renderer is current at a time. The
    // frames to compare are already in the vulkan variable.
    DestroyRenderer(vulkanFacade);

    KS_START_GL_OR_SKIP();
    // The facade is first created on a recording back-end and then given the OpenGL one.
    glFacade = CreateRendererFacade(CreateRecordingBackend());
    InstallOpenGlBackend(glFacade, std::move(backend));
    BeginRenderFrame(glFacade);
    const PathFrames gl = DrawPaths(glFacade, false);
    CheckPaths(gl);

    // Whole frames within 8 on at least 99 % of the pixels, the sample points
    // on the model and its reflection within 2.
    const Difference whole = Compare(vulkan.gpu, gl.gpu, 8);
    // 640 * 480 is 307200 pixels, so up to 3072 may differ by more than 8 in some channel, which
    // leaves room for edges that the two back-ends rasterise differently.
    EXPECT_LE(whole.pixelsOver, size_t(640 * 480) / 100) << "largest difference " << whole.worst;
    // The loop indexes both lists by the same i, so a mismatch has to stop the test here.
    ASSERT_EQ(vulkan.gpuSamples.size(), gl.gpuSamples.size());
    for (size_t i = 0; i < gl.gpuSamples.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(vulkan.gpuSamples[i][c], gl.gpuSamples[i][c], 2) << "sample " << i << " channel " << c;
}

// ---- Hollendune's custom animated objects ---------------------------------------------------

#ifdef KESTRUNE_CONTENT_TOOL

kstest::ScratchDir* sContent = nullptr;

bool GenerateContent()
{
    if (sContent) return true;
    // Held outside the fixtures so that the Vulkan and the OpenGL test can use the same directory.
    sContent = new kstest::ScratchDir();
    return kstest::MakeGeneratedContentView(sContent->path());
}

// Loads the level's animated objects, poses them and draws each one alone
// through its draw handler; returns the pixels each one drew.
std::vector<size_t> DrawHollenduneObjects(RendererFacade& facade)
{
    // The level paths below are relative, so the content directory has to stay current until the
    // function returns.
    kstest::ScopedCurrentDir cwd(sContent->path());
    kstest::ResetSceneGlobals();
    kstest::ModelDrawGuard guard;
    BeginRenderFrame(facade);
    ReadLevelInfo("hollendune", "levels/hollendune", false);
    gCustomAnimations.clear();
    gCustomModels.clear();
    LoadCustomAnimations("levels/hollendune/hollendune");
    InitObjectPool();
    std::vector<uint8_t> bytes;
    {
        FILE* file = std::fopen("levels/hollendune/hollendune.fob", "rb");
        EXPECT_NE(file, nullptr);
        // An empty result makes the object count check in CheckHollendune fail too, so a missing
        // file cannot pass unnoticed.
        if (!file) return {};
        // An int, because a byte of 0xFF has to stay distinct from EOF.
        int c;
        while ((c = std::fgetc(file)) != EOF) bytes.push_back(uint8_t(c));
        std::fclose(file);
    }
    ks::ByteReader r(bytes.data(), bytes.size());
    std::vector<OBJECT_FILE_RECORD> records;
    const char* error = nullptr;
    EXPECT_TRUE(ReadObjectFile(r, records, &error)) << (error ? error : "");
    for (const OBJECT_FILE_RECORD& rec : records)
        if (rec.type == CUSTOM_OBJECT_TYPE) LoadCustomAnimationModels(rec);

    std::vector<size_t> drawn;
    for (WORLD_OBJECT* object : gAnimatedObjects) {
        CUSTOM_ANIMATION_INSTANCE* inst = CustomAnimationOf(object);
        // The update comes before the test of visible, so the decision uses the pose about to be
        // drawn. Hidden objects add no entry, and an index in the result is therefore not an index
        // into gAnimatedObjects.
        UpdateCustomAnimatedObject(object, false);
        if (!inst || !inst->visible) continue;
        const VECTOR3 at = object->body.pos;
        // The eye is 900 units above the object and 1500 back along z, aimed 150 above its origin,
        // since -y is up. Moving the view with the object gives each the same framing wherever it
        // stands in the level.
        kstest::SetTestView(at + VECTOR3{0, -900, -1500}, at + VECTOR3{0, -150, 0}, 20000.0f);
        // A cleared frame per object keeps the pixels of one from hiding that another drew
        // nothing.
        BeginRenderFrame(facade);
        SetFrameClearColour(facade, kClear);
        object->onDraw(object);
        EndRenderFrame();
        Pixels pixels;
        ReadFramePixels(facade, pixels);
        drawn.push_back(CountNotClear(pixels));
    }
    // The objects are destroyed before the animations and models they were set up from are
    // cleared, and all of it while the renderer is still running.
    DestroyAllObjects();
    gCustomAnimations.clear();
    gCustomModels.clear();
    ClearModelCaches();
    kstest::SetDefaultView();
    kstest::ResetSceneGlobals();
    return drawn;
}

void CheckHollendune(RendererFacade& facade)
{
    ASSERT_TRUE(GenerateContent());
    const std::vector<size_t> drawn = DrawHollenduneObjects(facade);
    // Stops here when too few objects were drawn; with an empty list the loop below would check
    // nothing and pass.
    ASSERT_GE(drawn.size(), 3u);   // the tree, the turntable and the lift at least
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_GT(drawn[i], 200u) << "object " << i;
}

TEST_F(SceneModelDrawVulkan, HollenduneAnimatedObjectsShowThroughTheirDrawHandler)
{
    KS_START_VULKAN_OR_SKIP();
    facade = CreateRendererFacade(std::move(backend));
    CheckHollendune(facade);
}

class SceneModelDrawGl : public kstest::GlBackendTest {
protected:
    void TearDown() override
    {
        if (gRenderer == &facade) DestroyRenderer(facade);
        GlBackendTest::TearDown();
    }
    RendererFacade facade;
};

TEST_F(SceneModelDrawGl, HollenduneAnimatedObjectsShowThroughTheirDrawHandler)
{
    KS_START_GL_OR_SKIP();
    facade = CreateRendererFacade(CreateRecordingBackend());
    InstallOpenGlBackend(facade, std::move(backend));
    CheckHollendune(facade);
}

#endif

} // namespace
