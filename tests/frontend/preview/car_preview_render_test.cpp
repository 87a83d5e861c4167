// The preview dialog drawn on the real back-ends and read back: a red square
// in front of a larger blue one comes out red where they overlap although it
// is drawn first (the depth test of the cleared viewport), in red, not in the
// blue its bytes would give if red and blue were exchanged; the blue square
// shows around it and nothing of the car leaves the dialog's clip.
//
// With KESTRUNE_MENU_SPECIMEN=<folder> each back-end also writes the frame as
// <folder>/car-preview-<back-end>.png, to be looked at.
#include "frontend/menu/message_pages.h"
#include "frontend/preview/car_preview.h"
#include "frontend/preview/car_preview_fixture.h"
#include "frontend/text_read_back_fixture.h"
#include "platform/frame_clock.h"

namespace {

using kstest::Backend;

class CarPreviewRenderTest : public kstest::TextReadBackTest {
protected:
    void SetUp() override {
        savedInfo = gCarInfo;
        savedCount = gCarCount;
        savedSkins = gCarSkins;
        savedDt = gFrameDt;
        car = CAR_INFO{};
        gCarInfo = &car;
        gCarCount = 1;
        gCarSkins.assign(1, CAR_SKIN_SET{});
        gFrameDt = 0.0f;
    }
    void TearDown() override {
        gCarPreview = CarPreviewState{};
        TextReadBackTest::TearDown();
        gFrameDt = savedDt;
        gCarSkins = savedSkins;
        gCarInfo = savedInfo;
        gCarCount = savedCount;
    }
    // Car 0's mesh shown and its skin in, looking along +z.
    static void Show(std::vector<PreviewFace> faces, float radius) {
        CarPreviewState& p = gCarPreview;
        p = CarPreviewState{};
        p.mesh = std::move(faces);
        p.radius = radius;
        p.meshCar = p.meshWatchedCar = 0;
        p.textureSkin = 0;
        p.textureWatchedCar = p.textureWatchedSkin = 0;
        p.yaw = p.pitch = 0.0f;
    }
    // A square of half-size h at depth z, untextured, lit fully.
    static void Square(std::vector<PreviewFace>& faces, float h, float z, uint32_t colour) {
        const VECTOR3 n{-0.4f, -0.7f, -0.6f};
        PreviewFace a = previewtest::Triangle({-h, -h, z}, {h, -h, z}, {h, h, z}, colour, n);
        PreviewFace b = previewtest::Triangle({-h, -h, z}, {h, h, z}, {-h, h, z}, colour, n);
        a.textured = b.textured = 0;
        faces.push_back(a);
        faces.push_back(b);
    }

    CAR_INFO car{};
    CAR_INFO* savedInfo = nullptr;
    int32_t savedCount = 0;
    std::vector<CAR_SKIN_SET> savedSkins;
    float savedDt = 0.0f;
};

bool Red(int r, int g, int b) { return r > 200 && g < 40 && b < 40; }
bool Blue(int r, int g, int b) { return b > 200 && r < 40 && g < 40; }

TEST_P(CarPreviewRenderTest, TheNearerFaceWinsInItsOwnColour) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    std::vector<PreviewFace> faces;
    Square(faces, 5.0f, -10.0f, 0xFFFF0000u);   // near, drawn first
    Square(faces, 15.0f, 10.0f, 0xFF0000FFu);   // far, larger
    Show(faces, 20.0f);
    DrawCarPreviewDialog(0, false, 150.0f, 90.0f, 340.0f, 270.0f);
    Frame();
    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "car-preview");
    // The dialog's centre: the red square, about 46 px each way.
    EXPECT_EQ(Count(300, 205, 340, 245, Red), 40 * 40) << Name();
    // Around it the blue one, out to about 100 px.
    EXPECT_GT(Count(370, 205, 410, 245, Blue), 1500) << Name();
    EXPECT_EQ(Count(0, 0, 640, 480, Red) + Count(0, 0, 640, 480, Blue),
              Count(155, 95, 485, 355, Red) + Count(155, 95, 485, 355, Blue))
        << "nothing outside the clip";
}

INSTANTIATE_TEST_SUITE_P(OpenGl, CarPreviewRenderTest, ::testing::Values(Backend::OpenGl));
INSTANTIATE_TEST_SUITE_P(Vulkan, CarPreviewRenderTest, ::testing::Values(Backend::Vulkan));

} // namespace
