/*
 * Checks the renderer facade against a back-end that records textures, geometry and settings in
 * plain fields, so a test makes a facade call and then reads what arrived. Texture handles and
 * retained geometry are created without passing the facade, through the renderer in use, and
 * report "No renderer" once it is destroyed. The fixture tests start with a running 640 x 480
 * facade; the lifecycle tests build their own to watch start-up and shutdown.
 */
#include "render/renderer.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/render_fixture.h"

namespace {

class RendererTest : public kstest::RenderFrameTest {};

// Turns a thrown std::runtime_error into its message and a normal return into "", so one
// comparison covers both outcomes. An exception of another type is not caught and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The release callback is a plain function pointer that receives just the handle, so its count and
// last argument are kept in globals. A test has to reset the count before using them.
int gReleaseCalls = 0;
TextureHandle* gReleasedHandle = nullptr;
void CountRelease(TextureHandle* h) {
    ++gReleaseCalls;
    gReleasedHandle = h;
}

TEST_F(RendererTest, TextureHandleReferenceCounts) {
    const uint8_t pixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    TextureHandle* h = CreateTextureHandle(2, 2, pixels, true, false);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->id, 1u);  // id 0 is the built-in white texture
    EXPECT_EQ(h->references, 1);
    EXPECT_EQ(h->release, nullptr);
    EXPECT_EQ(h->repeat, 0);
    EXPECT_EQ(h->texelCoordinates, 1);
    EXPECT_EQ(h->width, 2u);
    EXPECT_EQ(h->height, 2u);
    ASSERT_EQ(recorder->textures.size(), 2u);
    EXPECT_EQ(recorder->textures[1].pixels, std::vector<uint8_t>(pixels, pixels + 16));
    EXPECT_FALSE(recorder->textures[1].dynamic);

    gReleaseCalls = 0;
    h->release = CountRelease;
    h->references += 2;  // two more holders
    struct Step {
        int32_t remaining;
        int releaseCalls;
    };
    // Three references are held here (1 from creation plus 2), so the releases return 2, 1 and 0,
    // and the callback runs on the last one alone.
    const Step steps[] = {{2, 0}, {1, 0}, {0, 1}};
    for (const Step& s : steps) {
        EXPECT_EQ(ReleaseTextureHandle(h), s.remaining);
        EXPECT_EQ(gReleaseCalls, s.releaseCalls);
    }
    EXPECT_EQ(gReleasedHandle, h);
    EXPECT_EQ(ReleaseTextureHandle(nullptr), 0);

    // A second handle of the same pixels gets a new id here (ids are never reused).
    TextureHandle* second = CreateTextureHandle(2, 2, pixels, false, true);
    EXPECT_EQ(second->id, 2u);
    EXPECT_TRUE(recorder->textures[2].alphaMipmaps);
    EXPECT_EQ(ReleaseTextureHandle(second), 0);
}

TEST_F(RendererTest, TextureCallsNeedARenderer) {
    DestroyRenderer(facade);
    const uint8_t pixel[4] = {};
    EXPECT_EQ(ErrorOf([&] { CreateTextureHandle(1, 1, pixel, false, false); }), "No renderer");
    // Built by hand, because CreateTextureHandle itself fails without a renderer.
    TextureHandle h{nullptr, 0, 1, 1, 0, 0, 1};
    EXPECT_EQ(ErrorOf([&] { UpdateDynamicTexture(&h, pixel); }), "No renderer");
    EXPECT_EQ(ErrorOf([&] { CreateRetainedGeometry({DrawVertex{}}); }), "No renderer");
    ReleaseRetainedGeometry(1);  // nothing to release without a renderer
}

TEST_F(RendererTest, DynamicTextureUpdates) {
    const uint8_t first[4] = {1, 2, 3, 4}, next[4] = {9, 8, 7, 6};
    // CreateTextureHandle makes fixed textures, so the dynamic one is created through the facade
    // and wrapped in a local handle. Updating it keeps the id and replaces the pixels in place.
    TextureHandle dynamic{nullptr, CreateRendererTexture(facade, 1, 1, first, true, false), 1, 1, 0, 0, 1};
    UpdateDynamicTexture(&dynamic, next);
    EXPECT_EQ(recorder->textures[dynamic.id].pixels, std::vector<uint8_t>(next, next + 4));
    EXPECT_EQ(recorder->textures[dynamic.id].updates, 1u);

    TextureHandle* fixed = CreateTextureHandle(1, 1, first, false, false);
    TextureHandle unknown{nullptr, 99, 1, 1, 0, 0, 1};
    struct Case {
        const char* name;
        TextureHandle* handle;
        const uint8_t* pixels;
    };
    const Case cases[] = {{"not dynamic", fixed, next}, {"unknown id", &unknown, next}, {"no pixels", &dynamic, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { UpdateDynamicTexture(c.handle, c.pixels); }), "Invalid dynamic texture");
    }
    ReleaseTextureHandle(fixed);
}

TEST_F(RendererTest, SettingsReachTheActiveBackEnd) {
    // A zero in either dimension leaves the previous size standing, so the recorder still shows
    // 640 x 480 after both calls.
    ResizeRenderer(facade, 0, 600);
    ResizeRenderer(facade, 800, 0);
    EXPECT_EQ(recorder->width, 640);
    EXPECT_EQ(recorder->height, 480);
    ResizeRenderer(facade, 1280, 720);
    EXPECT_EQ(recorder->width, 1280);
    EXPECT_EQ(recorder->height, 720);
    SetVsync(facade, true);
    SetVirtualCanvasSize(facade, 640, 480);
    SetAntiAliasing(facade, 4, true);
    SetTextureFiltering(facade, true, 8.0f);
    EXPECT_TRUE(recorder->vsync);
    EXPECT_EQ(recorder->canvasWidth, 640.0f);
    EXPECT_EQ(recorder->msaaSamples, 4u);
    EXPECT_TRUE(recorder->trilinear);
    EXPECT_EQ(recorder->anisotropy, 8.0f);
    EXPECT_STREQ(GetRendererDeviceName(facade), "Recording renderer");
    EXPECT_EQ(GetMaxMsaaSamples(facade), 1);
    EXPECT_EQ(GetMaxAnisotropy(facade), 1.0f);
    EXPECT_FALSE(IsFxaaSupported(facade));

    // The colour is packed as 0xRRGGBB: 0x112233 reads back as the bytes 0x11, 0x22, 0x33,
    // followed by an opaque alpha of 0xFF.
    SetFrameClearColour(facade, 0x112233);
    std::vector<uint8_t> pixels;
    ReadFramePixels(facade, pixels);
    ASSERT_EQ(pixels.size(), 1280u * 720u * 4u);
    EXPECT_EQ(pixels[0], 0x11);
    EXPECT_EQ(pixels[1], 0x22);
    EXPECT_EQ(pixels[2], 0x33);
    EXPECT_EQ(pixels[3], 0xFF);
    EXPECT_TRUE(PresentFrame(facade));
    EXPECT_EQ(recorder->framesPresented, 1u);
}

TEST_F(RendererTest, OpenGlBackEndTakesOverWhenInstalled) {
    EXPECT_EQ(GetRendererKind(facade), RENDERER_KIND_VULKAN);
    EXPECT_TRUE(IsVulkanActive());
    // The OpenGL back-end takes precedence over the one already present but does not destroy it:
    // recorder is still read below, to show that the vsync call went to the new back-end alone.
    InstallOpenGlBackend(facade, CreateRecordingBackend());
    RecordingBackend* gl = GetRecordingBackend(facade);
    ASSERT_NE(gl, recorder);
    EXPECT_EQ(GetRendererKind(facade), RENDERER_KIND_OPENGL);
    EXPECT_FALSE(IsVulkanActive());
    SetVsync(facade, true);
    EXPECT_TRUE(gl->vsync);
    EXPECT_FALSE(recorder->vsync);
}

TEST(RendererLifecycle, AFacadeWithoutBackEndsIsNoRenderer) {
    // The game's facade before (or after a failed) start-up: no Vulkan back-end
    // is pretended.
    RendererFacade facade;
    EXPECT_EQ(GetRendererKind(facade), RENDERER_KIND_NONE);
    // IsVulkanActive takes no facade, so the empty one has to be published by hand.
    gRenderer = &facade;
    EXPECT_FALSE(IsVulkanActive());
    EXPECT_THROW(GetRendererDeviceName(facade), std::runtime_error);
    DestroyRenderer(facade);
}

TEST(RendererLifecycle, VulkanIsNotActiveBeforeTheFirstFrame) {
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    EXPECT_FALSE(IsVulkanActive());
    BeginRenderFrame(facade);
    EXPECT_TRUE(IsVulkanActive());
    bool shutDown = false;
    // The flag lives in the test and not in the back-end, because the facade owns that object
    // through a unique_ptr and it may be gone when the result is checked.
    struct Watch : RecordingBackend {
        bool* flag;
        explicit Watch(bool* f) : flag(f) {}
        void Shutdown() override { *flag = true; }
    };
    InstallOpenGlBackend(facade, std::make_unique<Watch>(&shutDown));
    DestroyRenderer(facade);
    EXPECT_TRUE(shutDown);
    EXPECT_EQ(gRenderer, nullptr);
    EXPECT_FALSE(IsVulkanActive());
}

DrawVertex Vertex(float x) {
    DrawVertex v{};
    v.x = x;
    return v;
}

TEST_F(RendererTest, RetainedGeometry) {
    EXPECT_EQ(CreateRetainedGeometry({}), 0u);
    const uint32_t a = CreateRetainedGeometry({Vertex(1), Vertex(2), Vertex(3)});
    const uint32_t b = CreateRetainedGeometry({Vertex(4), Vertex(5), Vertex(6), Vertex(7), Vertex(8), Vertex(9)});
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    // An update may change the vertex count, here from 3 to 6. The geometry counter includes the
    // creation, hence 2 after a single update.
    UpdateRetainedGeometry(a, {Vertex(1), Vertex(2), Vertex(3), Vertex(4), Vertex(5), Vertex(6)});
    EXPECT_EQ(recorder->geometry[a].vertices.size(), 6u);
    EXPECT_EQ(recorder->geometry[a].updates, 2u);

    struct UpdateCase {
        uint32_t id;
        size_t count;
    };
    const UpdateCase badUpdates[] = {{0, 3}, {7, 3}, {a, 0}};
    for (const UpdateCase& c : badUpdates) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ErrorOf([&] { UpdateRetainedGeometry(c.id, std::vector<DrawVertex>(c.count)); }),
                  "Invalid geometry update");
    }

    struct ResolveCase {
        uint32_t geometry, first, count;
        const char* error;
    };
    // Geometry b holds 6 vertices: 3 + 3 = 6 just fits, while 4 + 3 = 7 runs past the end. Id 0
    // marks a batch without retained geometry, so its range is accepted as it is.
    const ResolveCase resolves[] = {
        {b, 0, 6, ""},
        {b, 3, 3, ""},
        {b, 4, 3, "Invalid retained batch range"},
        {9, 0, 3, "Invalid retained batch geometry"},
        {0, 0, 3, ""},
    };
    for (const ResolveCase& c : resolves) {
        SCOPED_TRACE(c.geometry * 100 + c.first);
        DrawBatch batch{};
        batch.geometry = c.geometry;
        batch.firstVertex = c.first;
        batch.vertexCount = c.count;
        // Non-zero start values make the reset to 0 visible when resolving succeeds.
        batch.retainedDraw = 5;
        batch.drawPacket = 5;
        EXPECT_EQ(ErrorOf([&] { ResolveRetainedBatch(batch); }), c.error);
        if (std::string(c.error).empty()) {
            EXPECT_EQ(batch.retainedDraw, 0u);
            EXPECT_EQ(batch.drawPacket, 0u);
        }
    }

    // Releases wait for the next frame; the freed id is then taken again.
    ReleaseRetainedGeometry(a);
    EXPECT_EQ(recorder->geometry[a].vertices.size(), 6u);
    BeginRenderFrame(facade);
    EXPECT_TRUE(recorder->geometry[a].vertices.empty());
    EXPECT_EQ(CreateRetainedGeometry({Vertex(1)}), a);

    std::vector<DrawBatch> list(3);
    BuildRetainedDrawPackets(list);
    EXPECT_EQ(list.size(), 3u);
}

}  // namespace
