// Frames drawn through the draw lists and the facade on the OpenGL back-end,
// read back at sample points.
#include "test_support.h"
#include <array>
#include <cstdlib>
#include <vector>

#include "render/opengl/gl_test_support.h"
#include "render/primitives.h"
#include "render/recording_backend.h"
#include "render/render_fixture.h"

namespace {

using kstest::ScopedEnv;
using RGB = std::array<int, 3>;

class GlFrameTest : public kstest::GlBackendTest {
protected:
    bool StartFacade() {
        if (!Start()) return false;
        kstest::ResetDrawGlobals();
        facade = CreateRendererFacade(CreateRecordingBackend());
        gl = backend.get();
        InstallOpenGlBackend(facade, std::move(backend));
        return true;
    }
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
        const size_t i = (size_t(y) * 640 + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // A canvas quad (x0, y0)-(x1, y1) in one colour (0xAARRGGBB), uv 0..1, at
    // canvas depth z (0 near .. 1 far; it counts while gDrawState tests depth).
    static void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f) {
        DrawVertex v[4] = {};
        const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; k++) {
            v[k].x = xs[k], v[k].y = ys[k], v[k].z = z, v[k].w = 1.0f;
            v[k].colour = colour;
            v[k].u = us[k], v[k].v = vs[k];
        }
        DrawPrimitives(v, PRIM_QUADS, 4, nullptr);
    }

    RendererFacade facade;
    OpenGlBackend* gl = nullptr;
    std::vector<uint8_t> pixels;
};

#define KS_START_FACADE_OR_SKIP() \
    do {                          \
        if (!StartFacade()) KS_SKIP_WITHOUT_DISPLAY(skipReason); \
    } while (0)

void ExpectNear(const RGB& got, const RGB& want, int tolerance, const char* what) {
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k << " got " << got[0] << "," << got[1]
                                               << "," << got[2];
}

const RGB kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

TEST_F(GlFrameTest, TexturedCanvasQuad) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    TextureHandle* texture = CreateTextureHandle(2, 2, texels, false, false);
    gDrawState.texture = texture;
    Quad(100, 100, 300, 300, 0xFFFFFFFFu);
    gDrawState.texture = nullptr;
    Frame();
    ExpectNear(At(150, 150), kRed, 8, "top left texel");
    ExpectNear(At(250, 150), kGreen, 8, "top right texel");
    ExpectNear(At(150, 250), kBlue, 8, "bottom left texel");
    ExpectNear(At(250, 250), kWhite, 8, "bottom right texel");
    ExpectNear(At(50, 50), kBlack, 0, "outside");
    ExpectNear(At(320, 320), kBlack, 0, "outside");
    EXPECT_EQ(gl->stats.draws, 1u);
    ReleaseTextureHandle(texture);
}

TEST_F(GlFrameTest, BevelledClearKeepsItsCornersAndDepthOnlyClearKeepsColour) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    SetFrameClearColour(facade, 0x000000);
    Quad(0, 0, 640, 480, 0xFFFF0000u);  // red everywhere
    SetViewport(100, 100, 300, 300, 20, 20);
    ClearViewport(0x00FF00, true);
    SetViewport(400, 100, 600, 300, 0, 0);
    ClearViewport(0x0000FF, false);  // depth only
    ResetViewport();
    Frame();
    ExpectNear(At(200, 200), kGreen, 0, "clear centre");
    ExpectNear(At(200, 101), kGreen, 0, "clear edge middle");
    ExpectNear(At(101, 200), kGreen, 0, "clear edge middle");
    ExpectNear(At(101, 101), kRed, 0, "cut corner");
    ExpectNear(At(298, 298), kRed, 0, "cut corner");
    ExpectNear(At(112, 112), kGreen, 0, "inside the chamfer");
    ExpectNear(At(50, 50), kRed, 0, "outside the clear");
    ExpectNear(At(500, 200), kRed, 0, "depth-only clear keeps colour");
}

TEST_F(GlFrameTest, BevelledDepthOnlyClearResetsDepthInsideItsCorners) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    SetFrameClearColour(facade, 0x000000);
    gDrawState.depthTest = 1;
    gDrawState.depthWrite = 1;
    Quad(0, 0, 640, 480, 0xFFFF0000u, 0.2f);  // red and near, everywhere
    SetViewport(100, 100, 300, 300, 20, 20);
    ClearViewport(0x0000FF, false);           // depth only, corners cut
    ResetViewport();
    // Green and farther: it shows only where the clear reset the depth.
    Quad(0, 0, 640, 480, 0xFF00FF00u, 0.5f);
    gDrawState.depthTest = 0;
    gDrawState.depthWrite = 0;
    Frame();
    ExpectNear(At(200, 200), kGreen, 0, "depth cleared in the centre");
    ExpectNear(At(200, 101), kGreen, 0, "depth cleared at an edge");
    ExpectNear(At(112, 112), kGreen, 0, "depth cleared inside the chamfer");
    ExpectNear(At(101, 101), kRed, 0, "cut corner keeps its depth");
    ExpectNear(At(298, 298), kRed, 0, "cut corner keeps its depth");
    ExpectNear(At(50, 50), kRed, 0, "outside the clear");
}

TEST_F(GlFrameTest, ScissorAndSplitScreenCanvasTransform) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    SetViewport(0, 0, 320, 240, 0, 0);
    Quad(0, 0, 640, 480, 0xFFFFFFFFu);
    ResetViewport();
    // The right half of the window shows a whole canvas squeezed to half width.
    gCanvasTransform[0] = 0.5f, gCanvasTransform[1] = 0.0f, gCanvasTransform[2] = 0.5f, gCanvasTransform[3] = 1.0f;
    Quad(0, 240, 320, 480, 0xFFFF0000u);
    Quad(320, 240, 640, 480, 0xFF00FF00u);
    Frame();
    ExpectNear(At(100, 100), kWhite, 0, "inside the scissor");
    ExpectNear(At(100, 300), kBlack, 0, "below the scissor");
    ExpectNear(At(330, 100), kBlack, 0, "right of the scissor");
    ExpectNear(At(400, 400), kRed, 0, "left half of the split canvas");
    ExpectNear(At(560, 400), kGreen, 0, "right half of the split canvas");
    ExpectNear(At(200, 400), kBlack, 0, "outside the split view");
}

TEST_F(GlFrameTest, WorldTrianglesAndAViewportOutsideTheWindow) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    CameraUniforms camera{};
    camera.rowX[0] = 100.0f, camera.rowY[1] = -100.0f, camera.rowZ[2] = 1.0f;
    camera.projection[0] = 320.0f, camera.projection[1] = 240.0f, camera.projection[2] = 1.0f;
    camera.projection[3] = 0.5f;
    const CameraUniforms* interned = InternCameraUniforms(camera);
    uint32_t first = 0;
    DrawVertex* v = ReserveDrawVertices(3, &first);
    const float xyz[3][3] = {{-2, -2, 2}, {2, -2, 2}, {0, 2, 2}};  // eye z 2: pixels x 220..420
    for (int k = 0; k < 3; k++) {
        v[k].x = xyz[k][0], v[k].y = xyz[k][1], v[k].z = xyz[k][2], v[k].w = 0.0f;
        v[k].colour = 0xFF00FFFFu;  // stored order r, g, b, a: yellow
    }
    DrawBatch batch{};
    InitBatchDescription(batch);
    batch.firstVertex = first, batch.vertexCount = 3, batch.camera = interned, batch.blendMode = 0;
    SubmitDrawBatch(batch);
    // Nothing of this viewport lies in the window: clear and quad are skipped.
    SetViewport(700, 500, 800, 600, 0, 0);
    ClearViewport(0xFFFFFF, true);
    Quad(0, 0, 640, 480, 0xFFFFFFFFu);
    ResetViewport();
    Frame();
    ExpectNear(At(320, 240), RGB{255, 255, 0}, 0, "world triangle");
    ExpectNear(At(225, 160), kBlack, 0, "beside the triangle");
    ExpectNear(At(20, 20), kBlack, 0, "untouched by the outside viewport");
    ExpectNear(At(630, 470), kBlack, 0, "untouched by the outside viewport");
    EXPECT_EQ(gl->stats.draws, 1u);
}

// Batches straight into the back-end, for the merge rules.
struct RAW_FRAME {
    std::vector<DrawVertex> vertices;
    std::vector<DrawBatch> batches;
};

DrawBatch ScreenBatch(uint32_t first, uint32_t count) {
    DrawBatch b{};
    InitBatchDescription(b);
    b.firstVertex = first, b.vertexCount = count, b.blendMode = 0, b.depthTest = 0, b.depthWrite = 0;
    return b;
}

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
    f.batches = {ScreenBatch(3, 6)};
    EXPECT_EQ(kstest::ErrorText([&] { gl->RenderFrame(f.vertices, f.batches); }), "OpenGL draw outside geometry");
    f.batches = {ScreenBatch(0, 6)};
    gl->RenderFrame(f.vertices, f.batches);
    EXPECT_EQ(gl->streamCapacities[gl->currentSet][GL_STREAM_FRAME], 65536u);  // grown stream
    Stop();
    DestroyRenderer(facade);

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
    params.lights = std::make_shared<std::vector<float>>(17 * 24, 0.0f);  // 17 lights: CPU
    gl->RenderFrame(f.vertices, f.batches);
    EXPECT_EQ(gl->stats.modelStreamed, 0u);
    EXPECT_EQ(gl->stats.cpuTransformed, 3u);
    EXPECT_FALSE(gl->prepared[0].frameLayout);
    params.lights.reset();
    params.vertexLights = std::make_shared<std::vector<float>>();
    EXPECT_EQ(kstest::ErrorText([&] { gl->RenderFrame(f.vertices, f.batches); }),
              "OpenGL streamed attribute 0/0 geometry 0");
    f.batches[0].parameters = nullptr;
    f.batches[0].camera = nullptr;
    EXPECT_EQ(kstest::ErrorText([&] { gl->RenderFrame(f.vertices, f.batches); }),
              "OpenGL world draw without camera");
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
    Quad(0, 0, 640, 10, 0xFFFFFFFFu);
    EndRenderFrame();
    EXPECT_FALSE(gl->framePresented);
    ReadFramePixels(facade, pixels);
    ExpectNear(At(5, 5), kWhite, 0, "top row");
    ExpectNear(At(5, 470), kBlack, 0, "bottom row");
}

TEST_F(GlFrameTest, PresentReturnsFalseWhileTheWindowIsMinimised) {
    KS_START_FACADE_OR_SKIP();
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
