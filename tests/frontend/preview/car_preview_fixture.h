// The car preview dialog on a recording back-end with the menu fixture's
// fakes: three cars of two skins each, a clock the test moves (gFrameDt), and
// jobs that finish when the test says (each request keeps its promise).
#pragma once
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/message_pages.h"
#include "frontend/preview/car_preview.h"
#include "platform/pointer_input.h"
#include "race/race_services.h"
#include "render/recording_backend.h"
#include "render/render_fixture.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace previewtest {

using menutest::gFake;

// One mesh job the preview has asked for and the test has not yet answered. The promise makes it
// movable but not copyable.
struct MESH_REQUEST {
    std::string car;                                  // the name in the CAR_INFO copy
    std::array<std::string, CAR_MODEL_SLOTS> paths;
    // Setting it completes the future that the preview holds. It can be set once; destroying it
    // unset leaves that future with a broken_promise error.
    std::promise<PreviewMesh> result;
};
struct PIXELS_REQUEST {
    std::string path;
    std::promise<KsPreviewPixels> result;
};
// Requests stay in the order they were made, so back() is the newest. Growth of the vector moves
// the promises without disturbing futures already handed out.
inline std::vector<MESH_REQUEST> gMeshRequests;
inline std::vector<PIXELS_REQUEST> gPixelsRequests;

inline const CAR_PREVIEW_JOBS kHeldJobs = {
    [](const CAR_INFO& info, const std::array<std::string, CAR_MODEL_SLOTS>& paths) {
        // The request is stored first and its future taken from the stored promise, so the test
        // can answer through the list later.
        gMeshRequests.push_back({info.name, paths, {}});
        return gMeshRequests.back().result.get_future();
    },
    [](const std::string& path) {
        gPixelsRequests.push_back({path, {}});
        return gPixelsRequests.back().result.get_future();
    },
};

// One opaque textured triangle of the given colour (0xAARRGGBB) about the
// origin, its normal n.
inline PreviewFace Triangle(VECTOR3 a, VECTOR3 b, VECTOR3 c, uint32_t colour = 0xFFFFFFFFu, VECTOR3 n = {0, -1, 0}) {
    PreviewFace face{};
    const VECTOR3 corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        PreviewVertex& v = face.vertices[k];
        v.position[0] = corners[k].x;
        v.position[1] = corners[k].y;
        v.position[2] = corners[k].z;
        v.normal[0] = n.x;
        v.normal[1] = n.y;
        v.normal[2] = n.z;
        // Takes the lowest byte first, so 0xFF102030 is stored as 30, 20, 10, FF: blue, green,
        // red, alpha.
        for (int b = 0; b < 4; ++b) v.colour[b] = uint8_t(colour >> (8 * b));
        // The corners get (0, 0), (0.5, 0.25) and (1, 0.5), all different, so a test can tell them
        // apart in the drawn vertices.
        v.u = 0.5f * float(k);
        v.v = 0.25f * float(k);
    }
    face.textured = 1;
    return face;
}

inline PreviewMesh SmallMesh() {
    PreviewMesh mesh;
    mesh.faces = {Triangle({-10, 0, -5}, {10, 0, -5}, {0, -8, 5})};
    // Set by hand, as nothing here computes bounds: y runs from -8 to 0, hence -4. The farthest
    // corner is about 11.9 from this centre, just inside the radius of 12.
    mesh.centre = {0.0f, -4.0f, 0.0f};
    mesh.radius = 12.0f;
    return mesh;
}

// Runs the dialog with no threads or files: Frame draws once, the held jobs pile up in the request
// lists, and the test answers them when it likes. A derived fixture can install other jobs after
// this SetUp.
class CarPreviewTest : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        kstest::ResetDrawGlobals();
        facade = CreateRendererFacade(CreateRecordingBackend());
        recorder = GetRecordingBackend(facade);
        BeginRenderFrame(facade);
        cars.assign(3, CAR_INFO{});
        for (size_t i = 0; i < cars.size(); ++i) {
            std::snprintf(cars[i].name, sizeof cars[i].name, "Car %d", int(i));
            std::snprintf(cars[i].modelFile[0], CAR_PATH_SIZE, "D:\\cars\\car%d\\body.m", int(i));
            // Gives 0x102030, 0x204060 and 0x306090, so each car has its own colour.
            cars[i].envRgb = 0x102030u * uint32_t(i + 1);
        }
        savedInfo = gCarInfo;
        savedCount = gCarCount;
        // Points into cars, which must keep its size until TearDown restores the old pointer.
        gCarInfo = cars.data();
        gCarCount = int32_t(cars.size());
        savedSkins = gCarSkins;
        gCarSkins.assign(cars.size(), CAR_SKIN_SET{});
        for (size_t i = 0; i < cars.size(); ++i) {
            // Paths and names run in parallel: skin 0 is the default and skin 1 the blue one.
            gCarSkins[i].imagePaths = {"D:\\cars\\car" + std::to_string(i) + "\\car.bmp",
                                       "D:\\cars\\car" + std::to_string(i) + "\\car_blue.bmp"};
            gCarSkins[i].names = {"Default", "_blue"};
        }
        savedJobs = gCarPreviewJobs;
        gCarPreviewJobs = kHeldJobs;
        gMeshRequests.clear();
        gPixelsRequests.clear();
        gCarPreview = CarPreviewState{};
        savedPointer = gPointerInput;
        gPointerInput = POINTER_INPUT_STATE{};
        savedEnv = gRenderOptions.envMapping;
        gRenderOptions.envMapping = 0;
    }
    void TearDown() override {
        // The handle has to be released before the state that holds it is overwritten, and while
        // the renderer still exists.
        ReleaseTextureHandle(gCarPreview.skinTexture);
        // Drops the futures before the requests are cleared, so nobody is left waiting on the
        // abandoned promises.
        gCarPreview = CarPreviewState{};
        gContentErrorPending = 0;
        gMeshRequests.clear();
        gPixelsRequests.clear();
        gCarPreviewJobs = savedJobs;
        gRenderOptions.envMapping = savedEnv;
        gPointerInput = savedPointer;
        gCarSkins = savedSkins;
        gCarInfo = savedInfo;
        gCarCount = savedCount;
        DestroyRenderer(facade);
        kstest::ResetDrawGlobals();
        MenuTest::TearDown();
    }

    // One drawn frame of the dialog for `car`, `dt` seconds after the last.
    void Frame(int32_t car, float dt = 0.06f, bool interactive = false) {
        gFrameDt = dt;
        BeginRenderFrame(facade);
        // Emptied before each draw, so Line reports only text from the latest frame.
        gFake.texts.clear();
        DrawCarPreviewDialog(car, interactive, kX, kY, kW, kH);
    }
    // The batches of this frame that draw (not the viewport's depth clear),
    // and their vertices in order.
    static std::vector<DrawBatch> FaceBatches() {
        std::vector<DrawBatch> out;
        for (const DrawBatch& b : gFrameBatches)
            if (!(b.clear & BATCH_CLEAR)) out.push_back(b);
        return out;
    }
    static std::vector<DrawVertex> FaceVertices() {
        std::vector<DrawVertex> out;
        // Batches index into the frame's shared vertex array, so the vertices are copied out in
        // draw order and stay usable after the next frame.
        for (const DrawBatch& b : FaceBatches())
            out.insert(out.end(), gFrameVertices.begin() + b.firstVertex,
                       gFrameVertices.begin() + b.firstVertex + b.vertexCount);
        return out;
    }
    // The line drawn in the dialog this frame, "" for none.
    static std::wstring Line() { return gFake.texts.empty() ? std::wstring() : gFake.texts.back().text; }
    // Frames on car until its mesh is shown and its skin bound.
    void ShowCar(int32_t car, PreviewMesh mesh = SmallMesh()) {
        // Three frames of 0.06 s let the choice rest for 0.18 s, by which time the mesh must have
        // been requested.
        for (int i = 0; i < 3; ++i) Frame(car);
        // A fatal failure leaves only ShowCar, not the test that called it.
        ASSERT_FALSE(gMeshRequests.empty());
        gMeshRequests.back().result.set_value(mesh);
        // The mesh is taken up and the skin requested within these two frames; the pixels need one
        // more frame after they are delivered.
        Frame(car);
        Frame(car);
        ASSERT_FALSE(gPixelsRequests.empty());
        FinishPixels(gPixelsRequests.back());
        Frame(car);
        ASSERT_EQ(gCarPreview.meshCar, car);
        ASSERT_GE(gCarPreview.textureSkin, 0);
    }
    static void FinishPixels(PIXELS_REQUEST& request, uint8_t shade = 200) {
        KsPreviewPixels pixels;
        pixels.width = pixels.height = 2;
        // 2 by 2 pixels of four bytes each make 16, all of the same shade.
        pixels.pixels.assign(16, shade);
        request.result.set_value(pixels);
    }

    static constexpr float kX = 150.0f, kY = 90.0f, kW = 340.0f, kH = 270.0f;
    RendererFacade facade;
    // Belongs to the facade, so it is valid only until DestroyRenderer.
    RecordingBackend* recorder = nullptr;
    std::vector<CAR_INFO> cars;
    CAR_INFO* savedInfo = nullptr;
    int32_t savedCount = 0;
    std::vector<CAR_SKIN_SET> savedSkins;
    CAR_PREVIEW_JOBS savedJobs{};
    POINTER_INPUT_STATE savedPointer{};
    int32_t savedEnv = 1;
};

} // namespace previewtest
