// Frames drawn through the draw lists and the facade, read back at sample
// points: the same fixtures on the OpenGL and on the Vulkan back-end.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "render/backend_facade.h"
#include "render/opengl/gl_test_support.h"
#include "render/primitives.h"
#include "render/recording_backend.h"
#include "render/render_fixture.h"
#include "render/vulkan/vulkan_backend.h"

namespace {

using RGB = std::array<int, 3>;

using kstest::Backend;

// Runs each test on the back-end given as its parameter. A test starts the facade, calls
// BeginRenderFrame, draws, and calls Frame, which fills `pixels`; only then does At have something
// to read.
class BackendFrameTest : public ::testing::TestWithParam<Backend> {
protected:
    // Starts the back-end of the test's parameter in a facade: OpenGL on a
    // hidden window, Vulkan headless.
    bool StartFacade() {
        kstest::ResetDrawGlobals();
        // On failure the window may already exist. It stays in the member so that TearDown, which
        // also runs after a skip, can destroy it.
        if (!kstest::StartBackendFacade(GetParam(), facade, window, skipReason)) return false;
        started = true;
        return true;
    }
    void TearDown() override {
        // The renderer goes before the window, since its OpenGL objects belong to that window's
        // context. For Vulkan the window is still null here.
        DestroyRenderer(facade);
        kstest::ResetDrawGlobals();
        // The split-screen test leaves its transform set, which would squeeze the canvas of later
        // tests.
        for (float& f : gCanvasTransform) f = 0.0f;
        kstest::DestroyHiddenGlWindow(window);
    }
    void Frame() {
        EndRenderFrame();
        ReadFramePixels(facade, pixels);
        // 640 * 480 pixels of four bytes make 1,228,800; At relies on this size for its index.
        ASSERT_EQ(pixels.size(), 640u * 480u * 4u);
    }
    RGB At(int x, int y) const {
        // Rows run from the top with no padding: (1, 2) starts at byte (2 * 640 + 1) * 4 = 5,124.
        // Alpha is left out. x must be in 0..639 and y in 0..479.
        const size_t i = (size_t(y) * 640 + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // A canvas quad (x0, y0)-(x1, y1) in one colour (0xAARRGGBB), uv 0..1.
    static void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f) {
        DrawVertex v[4] = {};
        const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; k++) {
            v[k].x = xs[k], v[k].y = ys[k], v[k].z = z, v[k].w = 1.0f;
            v[k].colour = colour;
            v[k].u = us[k], v[k].v = vs[k];
        }
        // Texture and depth flags are taken from gDrawState at this call, so callers set them
        // before Quad and may restore them before the frame ends.
        DrawPrimitives(v, PRIM_QUADS, 4, nullptr);
    }
    // Tests take a null result to mean Vulkan and then leave out the OpenGL draw counts.
    OpenGlBackend* Gl() { return GetOpenGlBackend(facade); }

    SDL_Window* window = nullptr;
    RendererFacade facade;
    std::vector<uint8_t> pixels;
    std::string skipReason;
    bool started = false;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would go on.
#define KS_START_FACADE_OR_SKIP() \
    do {                          \
        if (!StartFacade()) GTEST_SKIP() << skipReason; \
    } while (0)

// Prints the whole pixel with each failing channel, since one number rarely shows which colour was
// drawn. A tolerance of 0 asks for an exact match.
void ExpectNear(const RGB& got, const RGB& want, int tolerance, const char* what) {
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k << " got " << got[0] << "," << got[1]
                                               << "," << got[2];
}

const RGB kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

TEST_P(BackendFrameTest, EmptyFrameReadsBackOpaqueBlack) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    Frame();
    // Compares raw bytes of the first and last pixel because At drops the alpha, which must be 255
    // here.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), (std::vector<uint8_t>{0, 0, 0, 255}));
}

TEST_P(BackendFrameTest, TexturedCanvasQuad) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    // Row by row in r, g, b, a order: red and green above, blue and white below. On the 200-pixel
    // quad each texel covers 100 pixels, so the samples at 150 and 250 hit texel centres, where
    // filtering mixes in least of the neighbours.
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
    if (Gl()) {
        EXPECT_EQ(Gl()->stats.draws, 1u);
    }
    // Released only after Frame, because the listed batch still needs the texture when the frame
    // is drawn.
    ReleaseTextureHandle(texture);
}

TEST_P(BackendFrameTest, BevelledClearKeepsItsCornersAndDepthOnlyClearKeepsColour) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    SetFrameClearColour(facade, 0x000000);
    Quad(0, 0, 640, 480, 0xFFFF0000u);  // red everywhere
    // The bevel cuts a corner where the distances from the two edges add up to less than 20. Pixel
    // (101, 101) is about 1.5 from each, 3 in all, and stays red; (112, 112) gives 25 and is
    // cleared.
    SetViewport(100, 100, 300, 300, 20, 20);
    ClearViewport(0x00FF00, true);
    SetViewport(400, 100, 600, 300, 0, 0);
    // The blue is there to be ignored: any trace of it at (500, 200) would mean that a depth-only
    // clear wrote colour.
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

TEST_P(BackendFrameTest, BevelledDepthOnlyClearResetsDepthInsideItsCorners) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    SetFrameClearColour(facade, 0x000000);
    gDrawState.depthTest = 1;
    gDrawState.depthWrite = 1;
    // Writes depth 0.2 everywhere, so the later quad at 0.5 fails the depth test wherever this
    // value survives.
    Quad(0, 0, 640, 480, 0xFFFF0000u, 0.2f);  // red and near, everywhere
    SetViewport(100, 100, 300, 300, 20, 20);
    ClearViewport(0x0000FF, false);           // depth only, corners cut
    // Without this the green quad would be limited to the cleared rectangle, and the sample at
    // (50, 50) would prove nothing about depth outside it.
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

TEST_P(BackendFrameTest, ScissorAndSplitScreenCanvasTransform) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    // The white quad covers the whole canvas, so the viewport alone limits it to the top left
    // quarter.
    SetViewport(0, 0, 320, 240, 0, 0);
    Quad(0, 0, 640, 480, 0xFFFFFFFFu);
    ResetViewport();
    // The right half of the window shows a whole canvas squeezed to half width.
    gCanvasTransform[0] = 0.5f, gCanvasTransform[1] = 0.0f, gCanvasTransform[2] = 0.5f, gCanvasTransform[3] = 1.0f;
    // Canvas x 0..320 lands on window x 320..480 and 320..640 on 480..640. The samples at 400 and
    // 560 are the middles of these halves, and x 200 lies left of the split view.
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

TEST_P(BackendFrameTest, WorldTrianglesAndAViewportOutsideTheWindow) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    CameraUniforms camera{};
    // A point lands at x = 320 + 100 * x / z and y = 240 - 100 * y / z; the minus is needed
    // because window rows grow downwards. At z 2 the corners fall on (220, 340), (420, 340) and
    // (320, 140).
    camera.rowX[0] = 100.0f, camera.rowY[1] = -100.0f, camera.rowZ[2] = 1.0f;
    camera.projection[0] = 320.0f, camera.projection[1] = 240.0f, camera.projection[2] = 1.0f;
    camera.projection[3] = 0.5f;
    const CameraUniforms* interned = InternCameraUniforms(camera);
    uint32_t first = 0;
    DrawVertex* v = ReserveDrawVertices(3, &first);
    const float xyz[3][3] = {{-2, -2, 2}, {2, -2, 2}, {0, 2, 2}};  // eye z 2: pixels x 220..420
    for (int k = 0; k < 3; k++) {
        v[k].x = xyz[k][0], v[k].y = xyz[k][1], v[k].z = xyz[k][2], v[k].w = 0.0f;
        // Written straight into the list, a colour has red in its low byte, unlike the 0xAARRGGBB
        // that Quad passes to DrawPrimitives.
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
    if (Gl()) {
        // Only the world triangle counts; the clear and the quad outside the window must not issue
        // a draw.
        EXPECT_EQ(Gl()->stats.draws, 1u);
    }
}

TEST_P(BackendFrameTest, LitModelTriangle) {
    KS_START_FACADE_OR_SKIP();
    BeginRenderFrame(facade);
    CameraUniforms camera{};
    camera.rowX[0] = 100.0f, camera.rowY[1] = -100.0f, camera.rowZ[2] = 1.0f;
    camera.projection[0] = 320.0f, camera.projection[1] = 240.0f, camera.projection[2] = 1.0f;
    camera.projection[3] = 0.5f;
    // A model drawn with the identity transform: one far point light whose
    // amount is the same at every vertex, replacing the baked light.
    std::shared_ptr<ks::VulkanModelParams> params = AcquireModelParams();
    params->data[0] = params->data[5] = params->data[10] = 1.0f;
    params->data[34] = 1.0f;                                            // position scale
    params->vertexLights = std::make_shared<std::vector<float>>(8, 0.0f);
    (*params->vertexLights)[4] = 90.0f;                                 // baked red, replaced by the light
    // One light takes 24 floats, so this size means a single light.
    params->lights = std::make_shared<std::vector<float>>(24, 0.0f);
    std::vector<float>& light = *params->lights;
    light[2] = -100.0f;                                                 // position (0, 0, -100), point light
    light[9] = 200.0f, light[11] = 1.0e6f;                              // green 200, range squared
    uint32_t first = 0;
    DrawVertex* v = ReserveDrawVertices(3, &first);
    const float xyz[3][3] = {{-2, -2, 2}, {2, -2, 2}, {0, 2, 2}};
    for (int k = 0; k < 3; k++) {
        v[k].x = xyz[k][0], v[k].y = xyz[k][1], v[k].z = xyz[k][2], v[k].w = -1.0f;  // vertex-light entry 0
        v[k].colour = 0xFF202020u;
    }
    DrawBatch batch{};
    InitBatchDescription(batch);
    batch.firstVertex = first, batch.vertexCount = 3, batch.blendMode = 0;
    batch.camera = InternCameraUniforms(camera);
    // The batch holds a bare pointer; the local `params` keeps the record alive until Frame has
    // drawn it.
    batch.parameters = params.get();
    SubmitDrawBatch(batch);
    Frame();
    // amount = 1 - s / range^2 with s about 10,404: m = 253, lit = floor(200 * 253 / 256) = 197.
    ExpectNear(At(320, 240), RGB{32, 32 + 197, 32}, 1, "lit model");
    ExpectNear(At(225, 160), kBlack, 0, "beside the model");
}

// Separate instantiations put the back-end's name in front of the test names, so one back-end can
// be selected with a filter.
INSTANTIATE_TEST_SUITE_P(OpenGl, BackendFrameTest, ::testing::Values(Backend::OpenGl));
INSTANTIATE_TEST_SUITE_P(Vulkan, BackendFrameTest, ::testing::Values(Backend::Vulkan));

}  // namespace
