// Frames drawn through the draw lists and the facade on the OpenGL back-end,
// read back at sample points.
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "render/opengl/gl_test_support.h"
#include "render/primitives.h"
#include "render/recording_backend.h"
#include "render/render_fixture.h"

namespace {

using kstest::ScopedEnv;
using RGB = std::array<int, 3>;

// Runs the drawing facade on an OpenGL back-end. StartFacade sets it up, a test draws after
// BeginRenderFrame, and Frame ends the frame and fills pixels for At to sample. The back-end is
// handed to the facade; gl is a plain pointer to it for reading counters and stream state, and is
// stale once the renderer is destroyed.
class GlFrameTest : public kstest::GlBackendTest {
protected:
    bool StartFacade() {
        if (!Start()) return false;
        kstest::ResetDrawGlobals();
        facade = CreateRendererFacade(CreateRecordingBackend());
        // The raw pointer must be taken before the move below, after which backend no longer holds
        // the object.
        gl = backend.get();
        InstallOpenGlBackend(facade, std::move(backend));
        return true;
    }
    // Also runs after a skipped test and after tests that destroyed their renderer themselves, so
    // these calls can come a second time. The draw state and canvas transform are globals and
    // would carry over into the next test.
    void TearDown() override {
        DestroyRenderer(facade);
        kstest::ResetDrawGlobals();
        for (float& f : gCanvasTransform) f = 0.0f;
        Stop();
    }
    void Frame() {
        EndRenderFrame();
        ReadFramePixels(facade, pixels);
    }
    RGB At(int x, int y) const {
        // Rows are 640 pixels of 4 bytes, top row first: At(5, 5) reads bytes 12820 to 12822.
        // There is no range check, and pixels must have been filled before.
        const size_t i = (size_t(y) * 640 + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // A canvas quad (x0, y0)-(x1, y1) in one colour (0xAARRGGBB), uv 0..1.
    static void Quad(float x0, float y0, float x1, float y1, uint32_t colour) {
        DrawVertex v[4] = {};
        const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; k++) {
            v[k].x = xs[k], v[k].y = ys[k], v[k].w = 1.0f;
            v[k].colour = colour;
            v[k].u = us[k], v[k].v = vs[k];
        }
        DrawPrimitives(v, PRIM_QUADS, 4, nullptr);
    }

    RendererFacade facade;
    OpenGlBackend* gl = nullptr;
    std::vector<uint8_t> pixels;
};

// GTEST_SKIP returns from the function it stands in, so it has to expand inside the test body;
// from a helper function the test would carry on.
#define KS_START_FACADE_OR_SKIP() \
    do {                          \
        if (!StartFacade()) GTEST_SKIP() << skipReason; \
    } while (0)

void ExpectNear(const RGB& got, const RGB& want, int tolerance, const char* what) {
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k << " got " << got[0] << "," << got[1]
                                               << "," << got[2];
}

const RGB kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// The canvas, clear, scissor and world fixtures run on both back-ends in
// tests/render/frame_test.cpp.

// Batches straight into the back-end, for the merge rules.
struct RAW_FRAME {
    std::vector<DrawVertex> vertices;
    std::vector<DrawBatch> batches;
};

// Batches made here differ just in their vertex range, so they can merge until a test changes
// another field.
DrawBatch ScreenBatch(uint32_t first, uint32_t count) {
    DrawBatch b{};
    InitBatchDescription(b);
    b.firstVertex = first, b.vertexCount = count, b.blendMode = 0, b.depthTest = 0, b.depthWrite = 0;
    return b;
}

// The count is in vertices: 12 gives four triangles, 40 pixels apart. Vertices 3 to 5 sit at (50,
// 10), (70, 10) and (90, 30).
RAW_FRAME ScreenTriangles(uint32_t count) {
    RAW_FRAME f;
    for (uint32_t i = 0; i < count; i++) {
        DrawVertex v{};
        v.x = float(10 + (i % 3) * 20 + (i / 3) * 40), v.y = float(10 + (i % 3 == 2) * 20), v.w = 1.0f;
        v.colour = 0xFFFFFFFFu;
        f.vertices.push_back(v);
    }
    return f;
}

TEST_F(GlFrameTest, AdjacentBatchesMergeIntoRangedOrIndexedDraws) {
    KS_START_FACADE_OR_SKIP();
    RAW_FRAME f = ScreenTriangles(12);
    // Ranges 0-2 and 3-5 touch, so one ranged draw of 6 vertices covers both. The counters are per
    // frame: the next frame expects one draw again, not two.
    f.batches = {ScreenBatch(0, 3), ScreenBatch(3, 3)};
    gl->RenderFrame(f.vertices, f.batches);
    EXPECT_EQ(gl->stats.draws, 1u);
    EXPECT_EQ(gl->stats.indexedDraws, 0u);
    EXPECT_EQ(gl->prepared[0].total, 6u);

    f.batches = {ScreenBatch(0, 3), ScreenBatch(6, 3)};  // a gap between the ranges
    gl->RenderFrame(f.vertices, f.batches);
    EXPECT_EQ(gl->stats.draws, 1u);
    EXPECT_EQ(gl->stats.indexedDraws, 1u);
    EXPECT_EQ(gl->indexList, (std::vector<uint32_t>{0, 1, 2, 6, 7, 8}));

    // A clear has to take effect between its neighbours and another blend mode needs other state,
    // so none of the three batches may merge.
    DrawBatch cleared = ScreenBatch(3, 3);
    cleared.clear = BATCH_CLEAR | BATCH_CLEAR_DEPTH_ONLY;
    DrawBatch other = ScreenBatch(6, 3);
    other.blendMode = 2;
    f.batches = {ScreenBatch(0, 3), cleared, other};
    gl->RenderFrame(f.vertices, f.batches);
    EXPECT_EQ(gl->stats.draws, 3u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlFrameTest, DrawOutsideGeometryAndExactStreamSizes) {
    KS_START_FACADE_OR_SKIP();
    RAW_FRAME f = ScreenTriangles(6);
    // The range 3 + 6 ends at 9, past the 6 vertices. The frame after the error must still draw on
    // the same back-end.
    f.batches = {ScreenBatch(3, 6)};
    EXPECT_EQ(kstest::ErrorText([&] { gl->RenderFrame(f.vertices, f.batches); }), "OpenGL draw outside geometry");
    f.batches = {ScreenBatch(0, 6)};
    gl->RenderFrame(f.vertices, f.batches);
    EXPECT_EQ(gl->streamCapacities[gl->currentSet][GL_STREAM_FRAME], 65536u);  // grown stream
    Stop();
    DestroyRenderer(facade);

    // Set before the restart so that the new back-end starts with it. The vertices in f are plain
    // memory and are reused; their stream then takes exactly 6 * 48 = 288 bytes instead of the
    // grown 65536.
    ScopedEnv env({{"KESTRUNE_GL_EXACT_STREAM_SIZES", ""}});
    KS_START_FACADE_OR_SKIP();
    EXPECT_TRUE(gl->exactStreamSizes);
    gl->RenderFrame(f.vertices, f.batches);
    EXPECT_EQ(gl->streamCapacities[gl->currentSet][GL_STREAM_FRAME], 6u * 48u);
    EXPECT_EQ(gl->streamCapacities[gl->currentSet][GL_STREAM_TRANSFORMED], 0u);
}

TEST_F(GlFrameTest, ModelDrawsPickTheirPath) {
    KS_START_FACADE_OR_SKIP();
    CameraUniforms camera{};
    camera.rowX[0] = 100.0f, camera.rowY[1] = -100.0f, camera.rowZ[2] = 1.0f;
    camera.projection[0] = 320.0f, camera.projection[1] = 240.0f, camera.projection[2] = 1.0f;
    camera.projection[3] = 0.5f;
    RAW_FRAME f;
    ks::VulkanModelParams params{};
    params.data[0] = params.data[5] = params.data[10] = 1.0f;
    params.data[34] = 1.0f;
    // One entry of eight floats. A vertex names its entry by w = -(entry + 1), so the w = -1 below
    // selects entry 0.
    params.vertexLights = std::make_shared<std::vector<float>>(8, 0.0f);
    for (int k = 0; k < 3; k++) {
        DrawVertex v{};
        v.x = float(k), v.y = float(k % 2), v.z = 3.0f, v.w = -1.0f;
        v.colour = 0xFF808080u;
        f.vertices.push_back(v);
    }
    DrawBatch b{};
    InitBatchDescription(b);
    b.vertexCount = 3, b.camera = &camera, b.parameters = &params;
    f.batches = {b};

    gl->RenderFrame(f.vertices, f.batches);  // GPU models: streamed
    EXPECT_EQ(gl->stats.modelStreamed, 3u);
    // A light takes 24 floats. The batch points at params, so the change shows in the next frame
    // without rebuilding the batch, and all three vertices move from the streamed count to the CPU
    // count.
    params.lights = std::make_shared<std::vector<float>>(17 * 24, 0.0f);  // 17 lights: CPU
    gl->RenderFrame(f.vertices, f.batches);
    EXPECT_EQ(gl->stats.modelStreamed, 0u);
    EXPECT_EQ(gl->stats.cpuTransformed, 3u);
    EXPECT_FALSE(gl->prepared[0].frameLayout);
    params.lights.reset();
    // The list is now empty, so the entry 0 that w = -1 asks for does not exist and the draw is
    // refused.
    params.vertexLights = std::make_shared<std::vector<float>>();
    EXPECT_EQ(kstest::ErrorText([&] { gl->RenderFrame(f.vertices, f.batches); }),
              "OpenGL streamed attribute 0/0 geometry 0");
    f.batches[0].parameters = nullptr;
    f.batches[0].camera = nullptr;
    EXPECT_EQ(kstest::ErrorText([&] { gl->RenderFrame(f.vertices, f.batches); }),
              "OpenGL world draw without camera");
}

// Canvas, projected, world and model batches drawn with the narrow programs
// give the same bytes as with the whole program for every batch.
TEST_F(GlFrameTest, NarrowProgramsDrawWhatTheWholeProgramDraws) {
    KS_START_FACADE_OR_SKIP();
    // If a narrow program were the whole one, the two renders below would use the same program and
    // their comparison would prove nothing.
    ASSERT_NE(gl->pathPrograms[GL_VERTEX_PATH_PLAIN].program, gl->program);
    ASSERT_NE(gl->pathPrograms[GL_VERTEX_PATH_CANVAS].program, gl->program);
    EXPECT_EQ(gl->pathPrograms[GL_VERTEX_PATH_ALL].program, gl->program);
    CameraUniforms camera{};
    camera.rowX[0] = 100.0f, camera.rowY[1] = -100.0f, camera.rowZ[2] = 1.0f;
    camera.projection[0] = 320.0f, camera.projection[1] = 240.0f, camera.projection[2] = 1.0f;
    camera.projection[3] = 0.5f;
    camera.fogParams[0] = 0.5f, camera.fogParams[1] = 600.0f, camera.fogParams[3] = 1.0f;
    const uint32_t colours[3] = {0xFF2040C0u, 0xC0C08020u, 0xFF10E010u};
    RAW_FRAME f;
    auto add = [&](float x, float y, float z, float w, uint32_t colour) {
        DrawVertex v{};
        v.x = x, v.y = y, v.z = z, v.w = w;
        v.colour = colour;
        v.fog = 0x40000000u;
        f.vertices.push_back(v);
    };
    // World, model (index -1 .. -3), projected and canvas triangles.
    for (int k = 0; k < 3; k++) add(-2.5f + 1.5f * float(k % 2), -1.5f + 1.8f * float(k / 2), 3.0f, 0.0f, colours[k]);
    // The pair (k % 2, k / 2) walks (0, 0), (1, 0), (0, 1), the corners of a right-angled
    // triangle. World and canvas vertices both carry w = 0, so what separates them is the camera
    // and parameters of their batch.
    for (int k = 0; k < 3; k++) add(0.2f + 1.4f * float(k % 2), -0.4f + 1.6f * float(k / 2), 2.5f, -float(k + 1), colours[k]);
    for (int k = 0; k < 3; k++) add(40.0f + 200.0f * float(k % 2), 300.0f + 150.0f * float(k / 2), 0.25f, 1.0f, colours[k]);
    for (int k = 0; k < 3; k++) add(380.0f + 220.0f * float(k % 2), 320.0f + 140.0f * float(k / 2), 0.0f, 0.0f, colours[k]);
    ks::VulkanModelParams model{};
    model.data[0] = model.data[5] = model.data[10] = 1.0f;
    model.data[3] = 0.3f;
    model.data[33] = 12.0f;   // brightness
    model.data[34] = 1.0f;
    model.vertexLights = std::make_shared<std::vector<float>>();
    for (int k = 0; k < 3; k++)
        model.vertexLights->insert(model.vertexLights->end(), {0.0f, 0.0f, 1.0f, 0.0f, 20.0f * float(k), 5.0f, 0.0f, 0.0f});
    ks::VulkanModelParams canvas{};
    canvas.data[2] = 0.75f, canvas.data[3] = 1.0f;
    canvas.data[MODEL_PARAMS_MODE_WORD] = MODEL_PARAMS_MODE_CANVAS;
    for (uint32_t k = 0; k < 4; k++) {
        // Batch k takes vertices 3k to 3k + 2, so the conditions on k below depend on the order of
        // the four add loops.
        DrawBatch b = ScreenBatch(3 * k, 3);
        b.blendMode = 1;
        b.camera = k < 2 ? &camera : nullptr;
        b.parameters = k == 1 ? &model : k == 3 ? &canvas : nullptr;
        f.batches.push_back(b);
    }

    std::vector<uint8_t> narrow, whole;
    gl->RenderFrame(f.vertices, f.batches);
    EXPECT_EQ(gl->stats.modelStreamed, 3u);   // the model batch takes the whole program
    gl->ReadFramePixels(narrow);
    // Entry 0 replaces the other paths after the first picture has been read back, so the second
    // render sends the same batches through one program.
    for (int32_t path = 1; path < GL_VERTEX_PATH_COUNT; path++) gl->pathPrograms[path] = gl->pathPrograms[0];
    gl->RenderFrame(f.vertices, f.batches);
    gl->ReadFramePixels(whole);
    ASSERT_EQ(narrow.size(), whole.size());
    // Drawn pixels by quarter: world (top left), model (top right), projected
    // (bottom left), canvas (bottom right).
    size_t drawn[4] = {}, differing = 0;
    for (size_t i = 0; i < narrow.size(); i += 4) {
        const size_t x = (i / 4) % 640, y = (i / 4) / 640;
        // The quarter is 1 for x >= 310 plus 2 for y >= 300, so the canvas triangle starting at
        // (380, 320) counts in quarter 3. The minimum counts below keep two empty pictures from
        // passing as equal.
        if (narrow[i] | narrow[i + 1] | narrow[i + 2]) drawn[(x >= 310 ? 1 : 0) + (y >= 300 ? 2 : 0)]++;
        differing += std::memcmp(&narrow[i], &whole[i], 4) != 0 ? 1 : 0;
    }
    for (int k = 0; k < 4; k++) EXPECT_GT(drawn[k], 500u) << "quarter " << k;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlFrameTest, ReadBackBeforeAndAfterPresentation) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    SetFrameClearColour(facade, 0x204060);
    EndRenderFrame();
    ReadFramePixels(facade, pixels);
    ASSERT_EQ(pixels.size(), 640u * 480u * 4u);
    ExpectNear(At(5, 5), RGB{0x20, 0x40, 0x60}, 0, "back buffer");
    EXPECT_EQ(pixels[3], 255);
    EXPECT_TRUE(PresentFrame(facade));
    EXPECT_TRUE(gl->framePresented);
    ReadFramePixels(facade, pixels);
    ExpectNear(At(600, 400), RGB{0x20, 0x40, 0x60}, 0, "front buffer");
    // Rows come top first: a quad at the top of the canvas is at the start.
    BeginRenderFrame(facade);
    // OpenGL counts window rows from the bottom, so a strip at the top shows that the rows were
    // turned round. The black bottom row also shows that the earlier clear colour does not carry
    // over.
    Quad(0, 0, 640, 10, 0xFFFFFFFFu);
    EndRenderFrame();
    EXPECT_FALSE(gl->framePresented);
    ReadFramePixels(facade, pixels);
    ExpectNear(At(5, 5), kWhite, 0, "top row");
    ExpectNear(At(5, 470), kBlack, 0, "bottom row");
}

TEST_F(GlFrameTest, PresentReturnsFalseWhileTheWindowIsMinimised) {
    KS_START_FACADE_OR_SKIP();
    // Static, so the lambda can read it without a capture and sees the later change to false.
    static bool minimised = true;
    gl->windowMinimised = [](SDL_Window*) { return minimised; };
    BeginRenderFrame(facade);
    EndRenderFrame();
    EXPECT_FALSE(PresentFrame(facade));
    EXPECT_FALSE(gl->framePresented);
    minimised = false;
    EXPECT_TRUE(PresentFrame(facade));
    EXPECT_TRUE(gl->framePresented);
}

TEST_F(GlFrameTest, MinimisedWindowIsNotPresented) {
    KS_START_FACADE_OR_SKIP();
    SDL_ShowWindow(window);
    SDL_MinimizeWindow(window);
    // Minimising may take effect later, and the window flags change as events are pumped. The loop
    // waits at most 50 * 10 ms, half a second, before the test is skipped.
    for (int i = 0; i < 50 && !(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED); i++) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED))
        GTEST_SKIP() << "this display has no window manager to minimise windows";
    BeginRenderFrame(facade);
    EndRenderFrame();
    EXPECT_FALSE(PresentFrame(facade));
    EXPECT_FALSE(gl->framePresented);
}

TEST_F(GlFrameTest, NoVertexArraysAndNoSamplersDrawTheSame) {
    std::vector<uint8_t> reference;
    for (int pass = 0; pass < 2; pass++) {
        // Declared inside the loop so the variables last for one pass, and set before the start so
        // the new back-end sees them. Pass 0 runs with neither and gives the reference.
        ScopedEnv env;
        if (pass == 1) {
            env.set("KESTRUNE_TEST_GL_NO_VAO", "1");
            env.set("KESTRUNE_TEST_GL_NO_SAMPLERS", "1");
        }
        KS_START_FACADE_OR_SKIP();
        BeginRenderFrame(facade);
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        TextureHandle* texture = CreateTextureHandle(2, 2, texels, false, false);
        gDrawState.texture = texture;
        gDrawState.repeatUv = 1;
        Quad(0, 0, 320, 240, 0xFFFFFFFFu);
        // The draw state is global: clearing it leaves the second quad untextured and keeps no
        // pointer to the texture that is released below.
        gDrawState.texture = nullptr;
        gDrawState.repeatUv = 0;
        Quad(320, 240, 640, 480, 0xFF00FF00u);
        Frame();
        ReleaseTextureHandle(texture);
        if (pass == 0) reference = pixels;
        else EXPECT_EQ(pixels, reference);
        DestroyRenderer(facade);
        Stop();
    }
}

}  // namespace
