// The car strip with the menu fixture's fakes and recorded pictures: how far
// a selection change glides it, which positions it draws, what a press, a
// held button, the wheel and the skin arrows pick, the split-screen strip,
// and the box pictures' texture cells.
#include "frontend/screens/car_strip.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "frontend/menu/menu_fixture.h"
#include "frontend/preview/car_preview.h"
#include "frontend/screens/select_car_screen.h"
#include "platform/pointer_input.h"
#include "race/split_screen.h"
#include "render/render_fixture.h"
#include "scene/texture_pages.h"
#include "test_support.h"
#include "vehicle/car_boxes.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

using menutest::gFake;

// One call of the strip's DrawIcon service, with the rectangle as it was passed in. The middle of
// a picture is x + w / 2.
struct DRAWN_ICON {
    int32_t car;
    float x, y, w, h;
};
// Global because the recording lambda captures nothing and so cannot reach the fixture. It holds
// the pictures of the latest Draw only.
std::vector<DRAWN_ICON> gIcons;

// The top edge handed to the strip. The pictures lie below it, and the skin arrows are clicked
// above it.
constexpr float kTop = 325.0f;

// Runs the strip on a list of made-up cars and records the pictures it asks for instead of drawing
// them. The strips, the pointer and the services are globals, so they are saved or reset around
// each test.
class CarStripTest : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        savedServices = gCarStripServices;
        gCarStripServices.DrawIcon = [](int32_t car, float x, float y, float w, float h) {
            gIcons.push_back({car, x, y, w, h});
        };
        savedPointer = gPointerInput;
        gPointerInput = POINTER_INPUT_STATE{};
        // The window is as large as the 640 x 480 canvas, so that pointer positions can be given
        // in canvas units.
        gPointerInput.windowWidth = 640;
        gPointerInput.windowHeight = 480;
        gPointerInput.keyboardFocus = gPointerInput.mouseFocus = 1;
        // A strip remembers its last car and its offset; left over from another test, they would
        // make the first draw start a glide.
        ResetCarStrips();
        // Time stands still unless a test sets it, so an offset can be read before any of it has
        // decayed.
        gFrameDt = 0.0f;
        gAspectScale = 1.0f;
        Cars(10);
    }
    void TearDown() override {
        ResetCarStrips();
        gSplitCarSelectDraw = 0;
        gAspectScale = 1.0f;
        gPointerInput = savedPointer;
        gCarStripServices = savedServices;
        gIcons.clear();
        MenuTest::TearDown();
    }
    void Cars(int32_t count) {
        cars.resize(size_t(count));
        // Ids start at 100 so that a car cannot be confused with its list position: position 1 is
        // car 101.
        std::iota(cars.begin(), cars.end(), 100);
    }
    // One draw with `selected` (a list position); returns the strip's result.
    int32_t Draw(int32_t selected, bool clickable = true, bool arrows = false) {
        gIcons.clear();
        gFake.boxes.clear();
        // The strip writes 0 or 1 here, so a remaining -1 would show that it wrote nothing.
        opened = -1;
        // The strip is told the selected car's id, not its position, and returns an id as well, or
        // -1 when nothing was picked.
        return DrawCarStrip(cars.data(), int32_t(cars.size()), kTop, cars[size_t(selected)], clickable, arrows, &opened);
    }
    // The pointer at canvas (x, y), the left button up or down.
    static void Point(float x, float y, bool down) {
        gPointerInput.x = x;
        gPointerInput.y = y;
        // This is the state of the button, not an event. The strip sees a press only as a change
        // from up to down between two draws, so a test has to draw once with the button up before
        // each press.
        gPointerInput.buttons = down ? POINTER_BUTTON_LEFT : 0;
    }
    // Null when the car was not drawn. The pointer leads into gIcons and is no longer valid after
    // the next Draw.
    const DRAWN_ICON* Icon(int32_t car) const {
        for (const DRAWN_ICON& icon : gIcons)
            if (icon.car == car) return &icon;
        return nullptr;
    }
    // The single-screen strip's remaining glide in canvas units; a positive value means the
    // pictures are still shifted to the right.
    float Offset() const { return gCarStrips[0].offset; }

    std::vector<int32_t> cars;
    int32_t opened = -1;
    CAR_STRIP_SERVICES savedServices{};
    POINTER_INPUT_STATE savedPointer{};
};

TEST_F(CarStripTest, TheNextCarGlidesInFromWhereItWasAndLongJumpsStartThreeStepsAway) {
    // The first draw after a reset has no earlier car to glide from.
    Draw(0);
    EXPECT_EQ(Offset(), 0.0f);
    const float before = Icon(101)->x + Icon(101)->w / 2.0f;
    Draw(1);
    EXPECT_EQ(Offset(), 88.0f);
    EXPECT_FLOAT_EQ(Icon(101)->x + Icon(101)->w / 2.0f, before) << "the new car starts where it was drawn";
    EXPECT_EQ(Icon(101)->w, 84.0f) << "and is drawn at the centre's size";
    struct Case {
        int32_t from, to;
        float offset;
    } cases[] = {
        {9, 0, 88.0f},    // last to first: one step, not across the list
        {0, 9, -88.0f},
        {0, 3, 264.0f},
        {0, 4, 264.0f},   // past three steps: three away
        {0, 5, 264.0f},   // half the list counts forwards
        {0, 6, -264.0f},
        {2, 1, -88.0f},
    };
    // The list has ten cars and a step is 88 wide. From 9 to 0 is -9, which wraps to +1 and gives
    // 88. From 0 to 4 is four steps, held at three: 3 * 88 = 264. From 0 to 6 the way back is
    // shorter, -4, held at -3.
    for (const Case& c : cases) {
        // Without the reset the offset of the previous case would be added to this one.
        ResetCarStrips();
        Draw(c.from);
        Draw(c.to);
        EXPECT_EQ(Offset(), c.offset) << c.from << " -> " << c.to;
    }
    // Quick steps add up to the limit; the glide decays as e^(-12 dt).
    ResetCarStrips();
    Draw(0);
    Draw(1);
    Draw(2);
    // No time passes between the draws, so two steps give 88 + 88 = 176. Two more would make 352,
    // which is held at 264.
    EXPECT_EQ(Offset(), 176.0f);
    Draw(3);
    Draw(4);
    EXPECT_EQ(Offset(), 264.0f);
    gFrameDt = 0.05f;
    // The selection stays the same, so only the decay acts: 264 * e^(-0.6) is about 144.9.
    Draw(4);
    EXPECT_NEAR(Offset(), 264.0f * std::exp(-0.6f), 1e-3f);
}

TEST_F(CarStripTest, ShortListsDrawEachCarOnceLongerOnesElevenPositions) {
    for (int32_t count : {1, 2, 5, 8}) {
        Cars(count);
        ResetCarStrips();
        Draw(0);
        std::vector<int32_t> drawn;
        for (const DRAWN_ICON& icon : gIcons) drawn.push_back(icon.car);
        // Sorting puts a car that was drawn twice side by side, where adjacent_find sees it.
        std::sort(drawn.begin(), drawn.end());
        EXPECT_TRUE(std::adjacent_find(drawn.begin(), drawn.end()) == drawn.end()) << count << " cars: one each";
        // Eight cars reach four steps left, one past the visible range.
        EXPECT_EQ(int32_t(drawn.size()), std::min(count, 7)) << count;
    }
    // Twelve cars: positions -5..5 around the selection, so a strip shifted
    // by three steps shows five cars to the left and not a sixth.
    Cars(12);
    ResetCarStrips();
    Draw(0);
    // Six of twelve is half the list and counts forwards, so the strip starts three steps to the
    // right. Position -5 then shows two places left of the middle, and position -6 would show
    // three places left.
    Draw(6);
    EXPECT_NE(Icon(106 - 5), nullptr);
    EXPECT_EQ(Icon(106 - 6), nullptr) << "its place would be visible";
    const DRAWN_ICON* centre = Icon(106);
    ASSERT_NE(centre, nullptr);
    EXPECT_FLOAT_EQ(centre->y, kTop + 8.0f);
    EXPECT_FLOAT_EQ(Icon(105)->y, kTop + 15.0f);
    for (const DRAWN_ICON& icon : gIcons) {
        // Pictures that are cut by the edge are still drawn; those wholly outside 29 to 611 are
        // left out.
        EXPECT_GE(icon.x + icon.w, 29.0f);
        EXPECT_LE(icon.x, 611.0f);
    }
    // The panel and the clip, reset after drawing.
    ASSERT_EQ(gFake.boxes.size(), 1u);
    // From 24 to 24 + 592 = 616, which leaves 24 on either side of the canvas.
    EXPECT_EQ(gFake.boxes[0].x, 24.0f);
    EXPECT_EQ(gFake.boxes[0].w, 592.0f);
    EXPECT_EQ(gViewportRect[2], 0.0f);
}

TEST_F(CarStripTest, OnlyAPressPicksAndOpensAHeldButtonPicksNothing) {
    Draw(0);
    // Copied because the next Draw clears the list they come from. The rectangles stay right for
    // the whole test: it keeps passing position 0 as the selection, since the strip reports a pick
    // and leaves the change to its caller.
    const DRAWN_ICON next = *Icon(101), after = *Icon(102);
    Point(next.x + 5.0f, next.y + 5.0f, true);
    EXPECT_EQ(Draw(0), 101);
    EXPECT_EQ(opened, 1);
    // Held down and moved over another picture: nothing.
    Point(after.x + 5.0f, after.y + 5.0f, true);
    EXPECT_EQ(Draw(0), -1);
    EXPECT_EQ(opened, 0);
    // The button has to be seen up for one draw before the next press counts.
    Point(after.x + 5.0f, after.y + 5.0f, false);
    EXPECT_EQ(Draw(0), -1);
    Point(after.x + 5.0f, after.y + 5.0f, true);
    EXPECT_EQ(Draw(0), 102);
    // Not clickable, or without focus, a press does nothing; nor between pictures.
    Point(after.x + 5.0f, after.y + 5.0f, false);
    Draw(0);
    Point(after.x + 5.0f, after.y + 5.0f, true);
    // Each refused press below also follows a draw with the button up, so the -1 comes from the
    // condition under test and not from a held button.
    EXPECT_EQ(Draw(0, false), -1);
    Point(after.x + 5.0f, after.y + 5.0f, false);
    Draw(0);
    gPointerInput.keyboardFocus = 0;
    Point(after.x + 5.0f, after.y + 5.0f, true);
    EXPECT_EQ(Draw(0), -1);
    gPointerInput.keyboardFocus = 1;
    // Two units left of the picture, in the gap before it.
    Point(after.x - 2.0f, after.y + 5.0f, false);
    Draw(0);
    Point(after.x - 2.0f, after.y + 5.0f, true);
    EXPECT_EQ(Draw(0), -1);
}

TEST_F(CarStripTest, TheWheelStepsWholeNotchesOverTheStripOnly) {
    Point(320.0f, kTop + 50.0f, false);
    gPointerInput.wheel = 0.5f;
    // Nothing clears the wheel field between draws, so each Draw here adds another 0.5. The first
    // leaves a remainder of 0.5, the second completes a notch and steps from position 3 to 2.
    EXPECT_EQ(Draw(3), -1) << "half a notch";
    EXPECT_EQ(Draw(3), 102) << "the next half steps one car back";
    EXPECT_EQ(opened, 0) << "the wheel does not open the dialog";
    gPointerInput.wheel = -1.0f;
    EXPECT_EQ(Draw(3), 104);
    gPointerInput.wheel = -2.5f;
    // From position 9 two steps forward go over the end to position 1, and -0.5 stays behind as
    // the remainder.
    EXPECT_EQ(Draw(9), 101) << "two notches on, wrapping";
    gPointerInput.wheel = -0.5f;
    EXPECT_EQ(Draw(1), 102) << "the half notch left over and this one make a notch";
    // Anywhere else the remainder is dropped.
    gPointerInput.wheel = 0.0f;
    Point(320.0f, 200.0f, false);
    Draw(3);
    EXPECT_EQ(gCarStripWheelRemainder, 0.0f);
    Point(320.0f, kTop + 50.0f, false);
    gPointerInput.wheel = 0.5f;
    // Leaves half a notch waiting. The wheel still reads 0.5 in the next draw, so if the half
    // survived the loss of focus, that draw would step a car.
    EXPECT_EQ(Draw(3), -1);
    gPointerInput.keyboardFocus = 0;
    EXPECT_EQ(Draw(3), -1) << "without focus the wheel does nothing";
    EXPECT_EQ(gCarStripWheelRemainder, 0.0f);
}

// The arrows reach 150 to either side of the middle, 320: x = 170 and 470 still hit, 471 does not.
// At y = 326 the pointer is already below the strip's top edge and misses both the arrows and the
// pictures.
TEST_F(CarStripTest, TheSkinArrowsAnswerClicksOnlyWithTheDialogOpen) {
    struct Case {
        float x, y;
        bool arrows;
        int32_t result;
    } cases[] = {
        {200.0f, 310.0f, true, CAR_STRIP_PREVIOUS_SKIN}, {440.0f, 310.0f, true, CAR_STRIP_NEXT_SKIN},
        {200.0f, 310.0f, false, -1},                     {320.0f, 310.0f, true, -1},
        {200.0f, 326.0f, true, -1},                      {170.0f, 310.0f, true, CAR_STRIP_PREVIOUS_SKIN},
        {470.0f, 310.0f, true, CAR_STRIP_NEXT_SKIN},     {471.0f, 310.0f, true, -1},
    };
    for (const Case& c : cases) {
        // The draw with the button up makes the next one a fresh press, whatever the case before
        // left behind.
        Point(c.x, c.y, false);
        Draw(0, true, c.arrows);
        Point(c.x, c.y, true);
        EXPECT_EQ(Draw(0, true, c.arrows), c.result) << c.x << ", " << c.y;
    }
    // On a wide window the arrows sit closer to the middle.
    gAspectScale = 0.75f;
    // x = 220 instead of the 200 used above, as a scale of 0.75 pulls the arrows inwards.
    Point(320.0f - 100.0f, 310.0f, false);
    Draw(0, true, true);
    Point(320.0f - 100.0f, 310.0f, true);
    EXPECT_EQ(Draw(0, true, true), CAR_STRIP_PREVIOUS_SKIN);
}

TEST_F(CarStripTest, TheSplitScreenStripIsLargerAndEachPlayerGlidesOnItsOwn) {
    ResetSplitSession();
    gSplitSetupActive = 1;
    gSplitCarSelectDraw = 1;
    // The draws between the two swaps are recorded in gCarStrips[3], while entry 0 keeps the -1
    // that a reset leaves in lastCar.
    SwapCarPreviewState(2);
    Draw(0);
    Draw(1);
    SwapCarPreviewState(2);
    gSplitCarSelectDraw = 0;
    EXPECT_FLOAT_EQ(gCarStrips[3].offset, 88.0f * 1.6f);
    EXPECT_EQ(gCarStrips[3].lastCar, 101);
    EXPECT_EQ(gCarStrips[0].lastCar, -1) << "the single-screen strip is untouched";
    EXPECT_TRUE(gFake.boxes.empty()) << "no panel of its own";
    const DRAWN_ICON* centre = Icon(101);
    ASSERT_NE(centre, nullptr);
    EXPECT_FLOAT_EQ(centre->w, 84.0f * 1.6f);
    // Up to ceil(592 / 176) + 3 = 7 positions either side within its 592 wide view.
    for (const DRAWN_ICON& icon : gIcons) EXPECT_LE(icon.x, 320.0f + 296.0f);
    // The places are 88 * 1.6 = 140.8 apart. Those with middles at 38.4, 179.2, 320, 460.8 and
    // 601.6 fall in the view from 24 to 616; the next ones, at -102.4 and 742.4, lie outside even
    // with half a picture's width of 67.2 added.
    EXPECT_EQ(gIcons.size(), size_t(std::min<size_t>(cars.size(), 5)));
}

// The pictures themselves, on a recording back-end.
class CarBoxIconTest : public kstest::RenderFrameTest {
protected:
    void SetUp() override {
        RenderFrameTest::SetUp();
        savedInfo = gCarInfo;
        savedCount = gCarCount;
        savedInstalled = gCarInstalled;
        savedCatalogue = gCarCatalogue;
        cars.assign(40, CAR_INFO{});
        // The global table now points into the fixture's own vector, so it has to be pointed back
        // before the fixture is destroyed.
        gCarInfo = cars.data();
        gCarCount = int32_t(cars.size());
        gCarInstalled.assign(cars.size(), 1);
        gCarCatalogue.resize(cars.size());
        // The loaded box pictures are kept by car index, so any left from another car table would
        // be taken for these cars.
        ReleaseCarBoxes();
    }
    void TearDown() override {
        ReleaseCarBoxes();
        gCarCatalogue = savedCatalogue;
        gCarInstalled = savedInstalled;
        gCarInfo = savedInfo;
        gCarCount = savedCount;
        RenderFrameTest::TearDown();
    }
    // The quad of one icon: its four corners as DrawPrimitives made them.
    std::vector<DrawVertex> Quad(int32_t car) {
        // A new frame starts with no vertices, so the list returned holds this icon alone.
        BeginRenderFrame(facade);
        DrawCarBoxIcon(car, 100.0f, 50.0f, 80.0f, 60.0f);
        return gFrameVertices;
    }

    std::vector<CAR_INFO> cars;
    CAR_INFO* savedInfo = nullptr;
    int32_t savedCount = 0;
    std::vector<uint8_t> savedInstalled;
    decltype(gCarCatalogue) savedCatalogue;
};

TEST_F(CarBoxIconTest, StockCarsUseTheirAtlasCellOthersTheFrontendPictures) {
    // An atlas of 256 x 256 holds nine cells in three rows of three, 85 texels apart and starting
    // at 1. Car 17 is 17 - 9 = 8 in the second atlas: column 8 % 3 = 2 and row 8 / 3 = 2, both at
    // 1 + 2 * 85 = 171. Cars 27 and 30 lie past the three atlases and have places of their own.
    struct Case {
        int32_t car;
        float u, v;
    } cases[] = {
        {4, 86.0f / 256.0f, 86.0f / 256.0f},
        {0, 1.0f / 256.0f, 1.0f / 256.0f},
        {17, 171.0f / 256.0f, 171.0f / 256.0f},   // atlas 1, last cell
        {26, 171.0f / 256.0f, 171.0f / 256.0f},
        {27, 171.0f / 256.0f, 73.0f / 256.0f},
        {30, 0.0f, 171.0f / 256.0f},
    };
    for (const Case& c : cases) {
        const std::vector<DrawVertex> v = Quad(c.car);
        ASSERT_EQ(v.size(), 6u) << c.car << ": one quad as a fan of two triangles";
        // The corners are found as minimum and maximum, so the test does not depend on the order
        // of the vertices.
        float u0 = 1e9f, v0 = 1e9f, u1 = -1e9f, x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const DrawVertex& d : v) {
            u0 = std::min(u0, d.u);
            u1 = std::max(u1, d.u);
            v0 = std::min(v0, d.v);
            x0 = std::min(x0, d.x);
            x1 = std::max(x1, d.x);
            y0 = std::min(y0, d.y);
            y1 = std::max(y1, d.y);
            EXPECT_EQ(d.colour, 0xFFFFFFFFu);
            EXPECT_EQ(d.z, 1.0f);
        }
        EXPECT_FLOAT_EQ(u0, c.u) << c.car;
        EXPECT_FLOAT_EQ(v0, c.v) << c.car;
        EXPECT_FLOAT_EQ(u1 - u0, 84.0f / 256.0f);
        // A 60 x 60 square centred in the 80 x 60 rectangle, less half a pixel.
        EXPECT_FLOAT_EQ(x0, 109.5f);
        // The left edge is 100 + (80 - 60) / 2 - 0.5 = 109.5, and the square is 60 wide.
        EXPECT_FLOAT_EQ(x1, 169.5f);
        EXPECT_FLOAT_EQ(y0, 49.5f);
        EXPECT_FLOAT_EQ(y1, 109.5f);
        const DrawBatch& b = gFrameBatches.back();
        EXPECT_NE(b.texture, 0u);
        EXPECT_EQ(b.blendMode, BLEND_MODE_OPAQUE);
        EXPECT_FALSE(b.depthTest);
        EXPECT_NEAR(b.alphaReference, 128.0f / 255.0f, 1e-6f);
    }
    EXPECT_EQ(gDrawState.texture, nullptr) << "the draw state is put back";
}

TEST_F(CarBoxIconTest, ACarsOwnBoxPictureIsDrawnWholeAndPageSixPutBack) {
    kstest::ScratchDir dir;
    // Declared after the scratch folder and so destroyed before it: the current directory is put
    // back while the folder still exists.
    kstest::ScopedCurrentDir cwd(dir.path());
    std::vector<uint8_t> pixels(16 * 16 * 3, 90);
    std::filesystem::create_directories(dir.path() / "cars/mine");
    ASSERT_NE(stbi_write_bmp((dir.path() / "cars/mine/box.bmp").c_str(), 16, 16, 3, pixels.data()), 0);
    // The stored path has a drive and backslashes, while the picture was written to
    // cars/mine/box.bmp under the current directory. The test passes only if the loader maps one
    // to the other.
    std::snprintf(cars[5].tCarBoxFile, CAR_PATH_SIZE, "D:\\cars\\mine\\box.bmp");
    TEXTURE_PAGE& page = gTexturePages[6];
    const TEXTURE_PAGE saved = page;
    // A null texture and the odd width 7 mark page 6, so that anything the drawing leaves behind
    // in it shows up below.
    page.texture = nullptr;
    page.width = 7;
    const std::vector<DrawVertex> v = Quad(5);
    ASSERT_EQ(v.size(), 6u);
    float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
    for (const DrawVertex& d : v) {
        u0 = std::min(u0, d.u);
        u1 = std::max(u1, d.u);
        v0 = std::min(v0, d.v);
        v1 = std::max(v1, d.v);
    }
    // The coordinates run over the full 0 to 1, unlike the 84 texel cells of the shared pictures.
    EXPECT_EQ(u0, 0.0f);
    EXPECT_EQ(u1, 1.0f);
    EXPECT_EQ(v0, 0.0f);
    EXPECT_EQ(v1, 1.0f);
    ASSERT_NE(gCarBoxTextures[5], nullptr);
    EXPECT_EQ(gFrameBatches.back().texture, gCarBoxTextures[5]->id);
    EXPECT_EQ(page.texture, nullptr) << "page 6 is the frontend's again";
    EXPECT_EQ(page.width, 7);
    page = saved;
}

} // namespace
