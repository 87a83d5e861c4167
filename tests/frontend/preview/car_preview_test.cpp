// The car preview dialog with jobs the test finishes and a clock it moves:
// when a job starts and what becomes of a late one, the skin kept through a
// skin change, failures, the turn by mouse, stick and itself, and what one
// frame draws (the fit, the shading, the order of the faces, the
// environment pass and the clipped viewport).
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "frontend/preview/car_preview_fixture.h"
#include "frontend/preview/car_stands.h"
#include "platform/data_paths.h"
#include "platform/local_input.h"
#include "render/draw_list.h"

namespace {

using previewtest::CarPreviewTest;
using previewtest::gMeshRequests;
using previewtest::gPixelsRequests;
using previewtest::Triangle;

TEST_F(CarPreviewTest, ScrollingStartsNoJobUntilTheChoiceRestsAndNeverShowsTheLastCar) {
    // Across the cars at one car a frame: nothing is built, "Loading..." shows.
    for (int i = 0; i < 8; ++i) {
        Frame(i % 3);
        EXPECT_EQ(Line(), L"Loading...");
    }
    EXPECT_TRUE(gMeshRequests.empty());
    // Resting on car 2 for 0.15 s starts its job, once.
    Frame(2);
    Frame(2);
    EXPECT_TRUE(gMeshRequests.empty()) << "0.12 s of rest";
    Frame(2);
    ASSERT_EQ(gMeshRequests.size(), 1u);
    EXPECT_EQ(gMeshRequests[0].car, "Car 2");
    EXPECT_EQ(gMeshRequests[0].paths[0], ResolveDataPath("D:\\cars\\car2\\body.m"));
    EXPECT_TRUE(gMeshRequests[0].paths[1].empty());
    Frame(2);
    Frame(2);
    EXPECT_EQ(gMeshRequests.size(), 1u) << "one job in flight";
    gMeshRequests[0].result.set_value(previewtest::SmallMesh());
    Frame(2);
    EXPECT_EQ(gCarPreview.meshCar, 2);
    // Moving on: the shown mesh is the previous car's, so nothing of it is drawn.
    gCarPreview.textureSkin = 0;
    Frame(1);
    EXPECT_EQ(Line(), L"Loading...");
    EXPECT_TRUE(gFrameVertices.empty());
    EXPECT_FLOAT_EQ(gCarPreview.yaw, PREVIEW_START_YAW) << "a car change resets the view";
}

TEST_F(CarPreviewTest, AJobThatFinishesAfterTheChoiceMovedIsDroppedAndTheNextStartsAtOnce) {
    for (int i = 0; i < 3; ++i) Frame(0);
    ASSERT_EQ(gMeshRequests.size(), 1u);
    for (int i = 0; i < 4; ++i) Frame(1);
    EXPECT_EQ(gMeshRequests.size(), 1u) << "no second job while the first runs";
    gMeshRequests[0].result.set_value(previewtest::SmallMesh());
    Frame(1);
    EXPECT_EQ(gCarPreview.meshCar, -1) << "car 0's mesh is dropped";
    EXPECT_EQ(Line(), L"Loading...");
    ASSERT_EQ(gMeshRequests.size(), 2u) << "car 1 has rested long enough: its job starts in the same frame";
    EXPECT_EQ(gMeshRequests[1].car, "Car 1");
    gMeshRequests[1].result.set_value(previewtest::SmallMesh());
    Frame(1);
    EXPECT_EQ(gCarPreview.meshCar, 1);
    EXPECT_EQ(gCarPreview.textureSkin, -1) << "a new mesh waits for its skin";
    EXPECT_EQ(Line(), L"Loading...");
}

TEST_F(CarPreviewTest, ASkinChangeKeepsTheMeshAndTheOldSkinUntilTheNewOneIsIn) {
    ShowCar(0);
    const uint32_t firstTexture = gCarPreview.skinTexture->id;
    EXPECT_EQ(gPixelsRequests[0].path, ResolveDataPath("D:\\cars\\car0\\car.bmp"));
    Frame(0);
    ASSERT_FALSE(gFrameBatches.empty());
    EXPECT_EQ(gFrameBatches.back().texture, firstTexture);

    gCarSkins[0].selected = 1;
    Frame(0);
    EXPECT_EQ(gPixelsRequests.size(), 1u) << "0.06 s: the skin has not rested yet";
    EXPECT_TRUE(Line().empty()) << "the car is drawn, not \"Loading...\"";
    EXPECT_EQ(gFrameBatches.back().texture, firstTexture) << "with the skin it had";
    Frame(0);
    ASSERT_EQ(gPixelsRequests.size(), 2u);
    EXPECT_EQ(gPixelsRequests[1].path, ResolveDataPath("D:\\cars\\car0\\car_blue.bmp"));
    EXPECT_EQ(gMeshRequests.size(), 1u) << "the mesh is kept";
    Frame(0);
    EXPECT_EQ(gFrameBatches.back().texture, firstTexture);
    previewtest::CarPreviewTest::FinishPixels(gPixelsRequests[1], 40);
    Frame(0);
    EXPECT_EQ(gCarPreview.textureSkin, 1);
    EXPECT_NE(gCarPreview.skinTexture->id, firstTexture);
    EXPECT_EQ(gFrameBatches.back().texture, gCarPreview.skinTexture->id);
    EXPECT_EQ(recorder->textures[gCarPreview.skinTexture->id].pixels[0], 40);

    // An image that arrives for a skin no longer selected is dropped.
    gCarSkins[0].selected = 0;
    Frame(0);
    Frame(0);
    ASSERT_EQ(gPixelsRequests.size(), 3u);
    gCarSkins[0].selected = 1;
    Frame(0);
    Frame(0);
    previewtest::CarPreviewTest::FinishPixels(gPixelsRequests[2]);
    Frame(0);
    EXPECT_EQ(gCarPreview.textureSkin, 1);
    EXPECT_EQ(gPixelsRequests.size(), 3u) << "skin 1 is the one bound: nothing more to load";
}

TEST_F(CarPreviewTest, ANewCarsMeshWaitsForItsOwnSkinNotTheLastCars) {
    ShowCar(0);
    for (int i = 0; i < 3; ++i) Frame(1);
    ASSERT_EQ(gMeshRequests.size(), 2u);
    gMeshRequests[1].result.set_value(previewtest::SmallMesh());
    Frame(1);
    EXPECT_EQ(gCarPreview.meshCar, 1);
    EXPECT_EQ(Line(), L"Loading...") << "car 0's skin is not drawn on car 1";
    Frame(1);
    ASSERT_EQ(gPixelsRequests.size(), 2u);
    EXPECT_EQ(gPixelsRequests[1].path, ResolveDataPath("D:\\cars\\car1\\car.bmp"));
}

TEST_F(CarPreviewTest, FailedJobsAreReportedAndTheCarShownWithoutThem) {
    for (int i = 0; i < 3; ++i) Frame(0);
    gMeshRequests[0].result.set_exception(std::make_exception_ptr(std::runtime_error("bad model")));
    testing::internal::CaptureStderr();
    Frame(0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CONTENT ERROR: Car preview model: bad model"),
              std::string::npos);
    EXPECT_EQ(Line(), L"Preview unavailable");
    Frame(0);
    EXPECT_EQ(gMeshRequests.size(), 1u) << "not tried again until the selection changes";
    ShowCar(1);
    gCarSkins[1].selected = 1;
    Frame(1);
    Frame(1);
    gPixelsRequests.back().result.set_exception(std::make_exception_ptr(std::runtime_error("bad image")));
    testing::internal::CaptureStderr();
    Frame(1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CONTENT ERROR: Car preview texture: bad image"),
              std::string::npos);
    EXPECT_EQ(gCarPreview.textureSkin, 1);
    EXPECT_EQ(gCarPreview.skinTexture, nullptr);
    Frame(1);
    ASSERT_FALSE(gFrameBatches.empty());
    EXPECT_EQ(gFrameBatches.back().texture, 0u) << "drawn untextured";
    // A car that is not in the catalogue has no preview.
    for (int i = 0; i < 4; ++i) Frame(7);
    EXPECT_EQ(Line(), L"Preview unavailable");
}

TEST(CarPreviewRotation, PitchStopsAtItsLimitsYawKeepsItsSignAndSmallSticksDoNothing) {
    const CarPreviewState saved = {};
    struct Case {
        float yaw, pitch, dx, dy, sx, sy, dt, yawAfter, pitchAfter;
    } cases[] = {
        {0.0f, 0.0f, 10.0f, 5.0f, 0, 0, 0, -0.12f, 0.06f},            // dragging right turns yaw down, pitch up
        {0.0f, 1.3f, 0.0f, 100.0f, 0, 0, 0, 0.0f, 1.4f},              // pitch stops at +1.4
        {0.0f, -1.3f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 2.5f, -1.4f},     // and at -1.4; the stick turns yaw 2.5/s
        {0.1f, 0.0f, 1000.0f, 0.0f, 0, 0, 0, std::fmod(0.1f - 12.0f, kTwoPi), 0.0f},  // yaw wraps below 0
        {-0.1f, 0.0f, -1000.0f, 0.0f, 0, 0, 0, std::fmod(-0.1f + 12.0f, kTwoPi), 0.0f},
        {1.0f, 0.5f, 0, 0, 0.2f, -0.2f, 1.0f, 1.0f, 0.5f},            // 0.2 is inside the dead zone
        {1.0f, 0.5f, 0, 0, 0.25f, 0.0f, 1.0f, 1.625f, 0.5f},
    };
    for (const Case& c : cases) {
        gCarPreview.yaw = c.yaw;
        gCarPreview.pitch = c.pitch;
        RotatePreview(c.dx, c.dy, c.sx, c.sy, c.dt);
        EXPECT_NEAR(gCarPreview.yaw, c.yawAfter, 1e-5f) << c.yaw << " " << c.dx;
        EXPECT_NEAR(gCarPreview.pitch, c.pitchAfter, 1e-5f) << c.pitch << " " << c.dy;
    }
    EXPECT_LT(std::fmod(0.1f - 12.0f, kTwoPi), 0.0f);
    gCarPreview.yaw = saved.yaw;
    gCarPreview.pitch = saved.pitch;
}

TEST_F(CarPreviewTest, ThePointerDragsTheCarAndSmallSticksLeaveTheSlowTurn) {
    ShowCar(0);
    const float dt = 0.1f;
    gPointerInput.windowWidth = 1280;
    gPointerInput.windowHeight = 960;
    gPointerInput.keyboardFocus = gPointerInput.mouseFocus = 1;
    gPointerInput.x = 600.0f;   // canvas (300, 300): inside the dialog
    gPointerInput.y = 600.0f;
    auto turn = [&](float stickX, float stickY) {
        gLocalInputs[0].rightStick = {stickX, stickY};
        const float yaw = gCarPreview.yaw, pitch = gCarPreview.pitch;
        Frame(0, dt, true);
        return std::pair<float, float>{std::remainder(gCarPreview.yaw - yaw, kTwoPi), gCarPreview.pitch - pitch};
    };
    // Sticks of 0.2 neither turn the car nor stop its slow turn.
    auto [yaw, pitch] = turn(0.2f, -0.2f);
    EXPECT_NEAR(yaw, PREVIEW_AUTO_TURN * dt, 1e-5f);
    EXPECT_EQ(pitch, 0.0f);
    std::tie(yaw, pitch) = turn(0.5f, 0.0f);
    EXPECT_NEAR(yaw, 0.5f * dt * 2.5f, 1e-5f) << "a stick beyond the dead zone stops the slow turn";
    // A press over the dialog starts a drag; its first frame only takes the position.
    gPointerInput.buttons = POINTER_BUTTON_LEFT;
    std::tie(yaw, pitch) = turn(0.0f, 0.0f);
    EXPECT_EQ(gCarPreview.dragging, 1);
    EXPECT_EQ(yaw, 0.0f);
    gPointerInput.x += 20.0f;   // 10 canvas units right, 5 down
    gPointerInput.y += 10.0f;
    std::tie(yaw, pitch) = turn(0.0f, 0.0f);
    EXPECT_NEAR(yaw, -0.12f, 1e-5f);
    EXPECT_NEAR(pitch, 0.06f, 1e-5f);
    // The drag goes on outside the dialog while the button is held.
    gPointerInput.x = 500.0f;   // canvas (250, 50): above the dialog
    gPointerInput.y = 100.0f;
    std::tie(yaw, pitch) = turn(0.0f, 0.0f);
    EXPECT_NEAR(yaw, (620.0f - 500.0f) / 2.0f * 0.012f, 1e-4f);
    EXPECT_EQ(gCarPreview.dragging, 1);
    gPointerInput.buttons = 0;
    turn(0.0f, 0.0f);
    EXPECT_EQ(gCarPreview.dragging, 0);
    // Held over the dialog, but without focus, or while a binding is being
    // captured, or input waits for a release: the car turns slowly and is not dragged.
    gPointerInput.x = gPointerInput.y = 600.0f;
    gPointerInput.buttons = POINTER_BUTTON_LEFT;
    for (uint8_t POINTER_INPUT_STATE::*blocker :
         {&POINTER_INPUT_STATE::keyboardFocus, &POINTER_INPUT_STATE::bindingCapture, &POINTER_INPUT_STATE::waitRelease}) {
        gPointerInput.keyboardFocus = 1;
        gPointerInput.bindingCapture = gPointerInput.waitRelease = 0;
        gPointerInput.*blocker = uint8_t(!(gPointerInput.*blocker));
        for (int i = 0; i < 3; ++i) {
            gPointerInput.x += 40.0f;
            std::tie(yaw, pitch) = turn(0.8f, 0.8f);
            EXPECT_NEAR(yaw, PREVIEW_AUTO_TURN * dt, 1e-5f);
            EXPECT_EQ(pitch, 0.0f);
            EXPECT_EQ(gCarPreview.dragging, 0);
        }
    }
    // The mouse over another window than the focused one starts no drag.
    gPointerInput = POINTER_INPUT_STATE{0, 0, 0, 0, POINTER_BUTTON_LEFT, 0, 1280, 960, 1, 0, 0, 0};
    gPointerInput.x = gPointerInput.y = 600.0f;
    turn(0.0f, 0.0f);
    EXPECT_EQ(gCarPreview.dragging, 0);
    // Not interactive (the page slides): no drag, no turn.
    gPointerInput.mouseFocus = 1;
    gFrameDt = dt;
    const float before = gCarPreview.yaw;
    Frame(0, dt, false);
    EXPECT_EQ(gCarPreview.yaw, before);
    EXPECT_EQ(gCarPreview.dragging, 0);
}

TEST_F(CarPreviewTest, TheCarFitsItsBoxAtEveryAngle) {
    PreviewMesh mesh;
    mesh.faces = {Triangle({-60, 10, -30}, {55, 12, 25}, {0, -35, 40}), Triangle({-20, 30, 60}, {30, -20, -60}, {5, 0, 0})};
    mesh.centre = {0.0f, 0.0f, 0.0f};
    mesh.radius = 30.0f;   // smaller than the mesh: the fit, not the largest focal, decides
    ShowCar(0, mesh);
    for (float yaw : {0.0f, 1.0f, 2.5f, -3.0f, 5.5f})
        for (float pitch : {-1.4f, -0.5f, 0.35f, 1.4f}) {
            gCarPreview.yaw = yaw;
            gCarPreview.pitch = pitch;
            Frame(0, 0.0f);
            ASSERT_EQ(FaceVertices().size(), 6u);
            float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
            for (const DrawVertex& v : FaceVertices()) {
                left = std::min(left, v.x);
                right = std::max(right, v.x);
                top = std::min(top, v.y);
                bottom = std::max(bottom, v.y);
                EXPECT_GT(v.w, 0.0f);
            }
            EXPECT_GE(left, kX + 12.0f - 1e-3f) << yaw << " " << pitch;
            EXPECT_LE(right, kX + kW - 12.0f + 1e-3f);
            EXPECT_GE(top, kY + 12.0f - 1e-3f);
            EXPECT_LE(bottom, kY + kH - 12.0f + 1e-3f);
            // It touches the margin on one side at least: the largest fit.
            const float slack = std::min({left - kX, kX + kW - right, top - kY, kY + kH - bottom});
            EXPECT_NEAR(slack, 12.0f, 0.01f);
        }
}

TEST_F(CarPreviewTest, FacesAreLitOpaqueInOrderAndTranslucentBackToFront) {
    PreviewMesh mesh;
    // With yaw and pitch 0 the view looks along +z: larger z is farther.
    PreviewFace opaqueA = Triangle({-5, 0, 0}, {5, 0, 0}, {0, 5, 0}, 0x80204060u, {0, 0, 0});
    PreviewFace opaqueB = Triangle({-5, 1, 0}, {5, 1, 0}, {0, 6, 0}, 0xFF000000u | 0x0A0B0Cu, {-0.4f, -0.7f, -0.6f});
    PreviewFace nearGlass = Triangle({-5, 0, -20}, {5, 0, -20}, {0, 5, -20}, 0x80FFFFFFu, {0, 0, 0});
    PreviewFace farGlass = Triangle({-5, 0, 20}, {5, 0, 20}, {0, 5, 20}, 0x40FFFFFFu, {0, 0, 0});
    farGlass.translucent = nearGlass.translucent = 1;
    farGlass.additive = 1;
    nearGlass.textured = 0;
    mesh.faces = {opaqueA, opaqueB, nearGlass, farGlass};
    mesh.radius = 25.0f;
    ShowCar(0, mesh);
    gCarPreview.yaw = gCarPreview.pitch = 0.0f;
    Frame(0, 0.0f);
    ASSERT_EQ(FaceVertices().size(), 12u);
    // Light 0.75 for a normal of 0; alpha 255 on opaque faces. The colour
    // keeps its channels: 0x20 red, 0x40 green, 0x60 blue.
    EXPECT_EQ(FaceVertices()[0].colour, 0xFF183048u);
    // Lit from straight above left (light 1): the colour as it is.
    EXPECT_EQ(FaceVertices()[3].colour, 0xFF0A0B0Cu);
    // The farther glass comes first, with its own alpha.
    EXPECT_EQ(FaceVertices()[6].colour >> 24, 0x40u);
    EXPECT_EQ(FaceVertices()[9].colour >> 24, 0x80u);
    EXPECT_GT(FaceVertices()[6].z, FaceVertices()[9].z) << "depth 1 - r/10K grows with distance";
    EXPECT_NEAR(FaceVertices()[9].w, 1.0f / (-20.0f + 25.0f * 3.3f), 1e-6f);
    EXPECT_FLOAT_EQ(FaceVertices()[1].u, 0.5f);
    EXPECT_FLOAT_EQ(FaceVertices()[2].v, 0.5f);
    // The batches: opaque ones write depth, glass does not; the additive one
    // adds; the untextured glass has no texture.
    ASSERT_EQ(FaceBatches().size(), 3u);
    EXPECT_EQ(FaceBatches()[0].blendMode, BLEND_MODE_OPAQUE);
    EXPECT_TRUE(FaceBatches()[0].depthWrite);
    EXPECT_TRUE(FaceBatches()[0].depthTest);
    EXPECT_EQ(FaceBatches()[0].vertexCount, 6u);
    EXPECT_EQ(FaceBatches()[0].texture, gCarPreview.skinTexture->id);
    EXPECT_EQ(FaceBatches()[1].blendMode, BLEND_MODE_ADDITIVE);
    EXPECT_FALSE(FaceBatches()[1].depthWrite);
    EXPECT_EQ(FaceBatches()[2].blendMode, BLEND_MODE_ALPHA);
    EXPECT_EQ(FaceBatches()[2].texture, 0u);
    // Clipped to the box less 5 on every side.
    EXPECT_FLOAT_EQ(FaceBatches()[0].viewport[0], kX + 5.0f);
    EXPECT_FLOAT_EQ(FaceBatches()[0].viewport[3], kY + kH - 5.0f);
    EXPECT_EQ(gViewportRect[2], 0.0f) << "the viewport is reset afterwards";
}

TEST_F(CarPreviewTest, EnvironmentFacesAreDrawnAgainWithTheCarsColour) {
    PreviewMesh mesh = previewtest::SmallMesh();
    mesh.faces.push_back(mesh.faces[0]);
    mesh.faces[1].environment = 1;
    ShowCar(2, mesh);
    gRenderOptions.envMapping = 1;
    Frame(2);
    ASSERT_EQ(FaceVertices().size(), 9u) << "two faces and the second once more";
    EXPECT_EQ(FaceVertices()[6].colour, 0xFF000000u | 0x306090u);
    const DrawBatch pass2 = FaceBatches().back();
    EXPECT_EQ(pass2.blendMode, BLEND_MODE_ADDITIVE);
    EXPECT_FALSE(pass2.depthWrite);
    EXPECT_NE(pass2.texture, gCarPreview.skinTexture->id);
    gRenderOptions.envMapping = 0;
    Frame(2);
    EXPECT_EQ(FaceVertices().size(), 6u);
}

TEST_F(CarPreviewTest, OnAWideWindowTheUiPassScalesTheCarAndTheClipFollows) {
    ShowCar(0);
    gCarPreview.yaw = gCarPreview.pitch = 0.0f;
    Frame(0, 0.0f);
    const std::vector<DrawVertex> square = FaceVertices();
    gAspectScale = 0.75f;   // 16:9
    gUiPass = 1;
    Frame(0, 0.0f);
    gUiPass = 0;
    ASSERT_EQ(FaceVertices().size(), square.size());
    for (size_t i = 0; i < square.size(); ++i) EXPECT_FLOAT_EQ(FaceVertices()[i].x, square[i].x);
    const DrawBatch b = FaceBatches().back();
    EXPECT_FLOAT_EQ(b.parameters->data[2], 0.75f) << "the UI pass narrows the car about x 320";
    EXPECT_FLOAT_EQ(b.viewport[0], (kX + 5.0f - 320.0f) * 0.75f + 320.0f);
    EXPECT_FLOAT_EQ(b.viewport[1], kY + 5.0f);
    // Outside the UI pass the dialog narrows the car itself.
    Frame(0, 0.0f);
    EXPECT_FLOAT_EQ(FaceVertices()[0].x, (square[0].x - 320.0f) * 0.75f + 320.0f);
}

TEST_F(CarPreviewTest, TheDialogChecksPassOnTheProfilesCarInItsSkin) {
    const int32_t savedCar = gSelectedCar;
    gSelectedCar = 1;
    EXPECT_THROW(TestCarDialog("TEST_PREVIEW_ROTATE"), std::runtime_error);
    ShowCar(1);
    const float yaw = gCarPreview.yaw, pitch = gCarPreview.pitch;
    testing::internal::CaptureStdout();
    TestCarDialog("TEST_PREVIEW_ROTATE");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS car dialog model, skin, mouse rotation and right-stick deadzone\n");
    EXPECT_EQ(gCarPreview.yaw, yaw);
    EXPECT_EQ(gCarPreview.pitch, pitch);
    gCarSkins[1].selected = 1;
    try {
        TestCarDialog("TEST_PREVIEW_ROTATE");
        ADD_FAILURE() << "a skin not yet loaded passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Car dialog displays a stale asynchronous preview");
    }
    gSelectedCar = 2;
    EXPECT_THROW(TestCarDialog("TEST_PREVIEW_ROTATE"), std::runtime_error);
    // Outside the 2-D dialog the car check passes and the skin check does not.
    EXPECT_NO_THROW(TestCarDialog("TEST_SELECTOR_CAR"));
    EXPECT_THROW(TestCarDialog("TEST_SELECTOR_SKIN"), std::runtime_error);
    EXPECT_TRUE(IsCarDialogCheck("TEST_SELECTOR_SKIN"));
    EXPECT_FALSE(IsCarDialogCheck("TEST_CAR:1"));
    gSelectedCar = savedCar;
}

} // namespace
