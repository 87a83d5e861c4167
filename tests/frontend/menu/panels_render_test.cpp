// The menus' panels drawn from the generated pictures on the real back-ends
// and read back: boxes whole at their corners with a fading skirt, the title
// band in one piece with its title, a message box and a timed message.
//
// With KESTRUNE_MENU_SPECIMEN=<folder> each back-end also writes the frames
// as <folder>/panel-boxes-, title-band-, message-box- and timed-message-
// <back-end>.png, to be looked at.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "frontend/frontend_services.h"
#include "frontend/menu/language_screen.h"
#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/message_pages.h"
#include "frontend/menu/panels.h"
#include "frontend/menu/title_band.h"
#include "frontend/text_read_back_fixture.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"

namespace {

using kstest::Backend;

constinit menutest::CMenuOnlyScreen sBackdrop;

class PanelRenderTest : public kstest::TextReadBackTest {
protected:
    void SetUp() override {
        savedMenu = gMenu;
        savedDt = gFrameDt;
        savedCurrent = gCurrentStateEngine;
        std::copy(std::begin(gTextTable), std::end(gTextTable), savedTexts);
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        gFrameDt = 1.0f / 60.0f;
        LoadDefaultTexts();
        InitMenu(gMenu);
        ResetMenuTitle();
        gCurrentStateEngine = nullptr;
    }
    void TearDown() override {
        TextReadBackTest::TearDown();
        ResetMenuTitle();
        gMessageBoxAnswered = 0;
        gCurrentStateEngine = savedCurrent;
        std::copy(std::begin(savedTexts), std::end(savedTexts), gTextTable);
        gFrameDt = savedDt;
        gMenu = savedMenu;
    }
    void NextFrame() {
        EndRenderFrame();
        BeginRenderFrame(facade);
    }
    // One frame as the frame loop's UI pass runs it.
    void UiFrame() {
        NextFrame();
        gTitlePublished = 0;
        if (gCurrentStateEngine) gCurrentStateEngine->Process();
        UpdateMenuTitle();
    }
    int Brightness(int x, int y) const {
        const std::array<int, 3> c = At(x, y);
        return c[0] + c[1] + c[2];
    }

    MENU_STATE savedMenu{};
    float savedDt = 0.0f;
    CStateEngine* savedCurrent = nullptr;
    const wchar_t* savedTexts[TEXT_COUNT]{};
};

bool Navy(int r, int g, int b) { return b > 40 && b > r + 20 && b > g + 10 && r < 90; }
bool Orange(int r, int g, int b) { return r > 150 && g > 50 && g < r - 40 && b < g - 20; }
bool LightGrey(int r, int g, int b) { return r > 150 && std::abs(r - g) < 12 && std::abs(g - b) < 12; }
bool Gold(int r, int g, int b) { return r > 150 && g > 110 && b < g - 50; }
bool Black(int r, int g, int b) { return r + g + b < 10; }

TEST_P(PanelRenderTest, BoxesAreWholeAtTheirCornersWithAFadingSkirt) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    ASSERT_NE(gMenuBoxTexture, nullptr);
    DrawBoxDefault(40.0f, 40.0f, 240.0f, 160.0f);                           // a page's box
    DrawBox(1, 360.0f, 40.0f, 240.0f, 160.0f, 0.0f, 0.0f);                  // a bare frame
    DrawBox(2, 80.0f, 260.0f, 160.0f, 120.0f, 0.0f, 34.0f);                 // the message box's bars
    DrawBoxDefault(60.0f, 275.0f, 200.0f, 90.0f);
    DrawBoxDefault(400.0f, 300.0f, 24.0f, 20.0f);                           // smaller than its corners
    Frame();

    // The default box: navy inside, in one piece along a row through its middle.
    EXPECT_GT(Count(60, 60, 260, 180, Navy), 200 * 120 * 9 / 10) << Name();
    int lo = 1000, hi = 0;
    for (int x = 60; x < 260; ++x) {
        lo = std::min(lo, Brightness(x, 120));
        hi = std::max(hi, Brightness(x, 120));
    }
    EXPECT_LT(hi - lo, 12) << Name() << ": the box's middle row is striped";
    // Its corners are round: the very corner pixel is clear, the rim just inside it lit.
    EXPECT_TRUE(Black(At(40, 40)[0], At(40, 40)[1], At(40, 40)[2])) << Name();
    EXPECT_GT(Brightness(52, 41), 300) << Name() << ": the rim along the top";
    EXPECT_GT(Brightness(41, 120), 300) << Name() << ": the rim along the left side";
    // The skirt fades outwards from the rim over 4 px.
    const int skirt[4] = {Brightness(160, 39), Brightness(160, 38), Brightness(160, 37), Brightness(160, 35)};
    EXPECT_GT(skirt[0], skirt[1]) << Name();
    EXPECT_GT(skirt[1], skirt[2]) << Name();
    EXPECT_LT(skirt[3], 30) << Name();
    EXPECT_GT(skirt[0], 100) << Name();

    // The frame has no inside.
    EXPECT_GT(Brightness(480, 41), 300) << Name();
    EXPECT_EQ(Count(380, 60, 580, 180, [](int r, int g, int b) { return r + g + b > 30; }), 0) << Name();

    // The bars show above and below the box drawn over them, in orange.
    EXPECT_GT(Count(90, 260, 230, 272, Orange), 140 * 8) << Name();
    EXPECT_GT(Count(90, 368, 230, 378, Orange), 140 * 6) << Name();
    EXPECT_EQ(Count(90, 290, 230, 350, Orange), 0) << Name();

    // A box smaller than its corners is still a closed rounded shape.
    EXPECT_GT(Count(402, 302, 422, 318, Navy) + Count(402, 302, 422, 318, LightGrey), 150) << Name();
    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "panel-boxes");
}

TEST_P(PanelRenderTest, TheTitleBandSlidesInWithItsTitleInOnePiece) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    ASSERT_NE(gMenuHeadingCornerTexture, nullptr);
    sBackdrop.Enter(nullptr);
    sBackdrop.Push(&gSelectLanguageScreen);
    for (int frame = 0; frame < 60; ++frame) UiFrame();
    ASSERT_EQ(gMenu.currentPage, &gLanguagePage);
    ASSERT_EQ(gTitleBandAlpha, 1.0f);
    ASSERT_STREQ(gShownTitle, L"Language");
    Frame();

    // At 4:3 the band is scaled by 624 / 796 about (319.5, -0.5): its strip
    // runs from y 17.5 to 55, the navy between the gold lines at rows 12..46.
    const float s = 624.0f / 796.0f;
    const int navyRow = int(-0.5f + (23.0f + 38.0f) * s);
    const int goldRow = int(-0.5f + (23.0f + 44.5f) * s);
    int lo = 1000, hi = 0;
    // Across the band from end to end (at 4:3 its slanted ends show at x 18
    // and 621), but for the sockets (x 133 and 506) and the title.
    for (int x = 40; x < 600; ++x) {
        if ((x > 200 && x < 440) || std::abs(x - 133) < 16 || std::abs(x - 506) < 16) continue;
        const std::array<int, 3> c = At(x, navyRow);
        EXPECT_TRUE(Navy(c[0], c[1], c[2])) << Name() << " at x " << x;
        lo = std::min(lo, Brightness(x, navyRow));
        hi = std::max(hi, Brightness(x, navyRow));
    }
    EXPECT_LT(hi - lo, 40) << Name() << ": the band is striped";
    EXPECT_GT(Count(0, goldRow - 1, 640, goldRow + 2, Gold), 600) << Name() << ": the gold line";
    // The title in light grey on the band, centred.
    const int title = Count(200, 20, 440, 56, LightGrey);
    EXPECT_GT(title, 150) << Name();
    EXPECT_LT(std::abs(Count(200, 20, 320, 56, LightGrey) - Count(320, 20, 440, 56, LightGrey)), title / 3) << Name();
    // The hangers above the band.
    // The hangers above the band, at x0 + 128 and x0 + width - 128, scaled.
    EXPECT_GT(Count(160, 0, 180, 18, Gold), 20) << Name();
    EXPECT_GT(Count(460, 0, 480, 18, Gold), 20) << Name();
    // The language list in its box under the band.
    EXPECT_GT(Count(262, 178, 378, 406, Navy), 5000) << Name();
    EXPECT_GT(Count(288, 200, 378, 220, Orange), 50) << Name() << ": English, highlighted";
    EXPECT_GT(Count(288, 220, 378, 240, LightGrey), 50) << Name() << ": French";
    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "title-band");
}

TEST_P(PanelRenderTest, AMessageBoxShowsItsTitleAndTextInItsBox) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    sBackdrop.Enter(nullptr);
    gContentErrorPending = 1;
    ShowPendingContentError();
    ASSERT_EQ(gCurrentStateEngine, &gMessageBox);
    for (int frame = 0; frame < 60; ++frame) UiFrame();
    ASSERT_EQ(gMenu.currentPage, &gMessageBoxPage);
    ASSERT_EQ(gMenu.slideState, MENU_SLIDE_REST);
    Frame();

    float w = 0.0f, h = 0.0f;
    GetTextExtent(gMessageBox.text, &w, &h);
    const int left = int(320.0f - w / 2.0f), top = int(240.0f - (h + 40.0f) / 2.0f);
    EXPECT_GT(w, 200.0f);
    EXPECT_LT(w, 440.0f) << "the text fits the screen with room to spare";
    // The title line, then the two lines of text, light grey on navy.
    EXPECT_GT(Count(left, top, left + int(w), top + 20, LightGrey), 60) << Name() << ": the title";
    EXPECT_GT(Count(left, top + 40, left + int(w), top + 60, LightGrey), 200) << Name() << ": the first line";
    EXPECT_GT(Count(left, top + 61, left + int(w), top + 81, LightGrey), 200) << Name() << ": the second line";
    EXPECT_GT(Count(left - 15, top - 10, left + int(w) + 15, top + int(h) + 50, Navy), int(w) * 40) << Name();
    // The orange bars above and below.
    EXPECT_GT(Count(left + 10, top - 24, left + int(w) - 10, top - 15, Orange), int(w) * 4) << Name();
    EXPECT_GT(Count(left + 10, top + int(h) + 56, left + int(w) - 10, top + int(h) + 64, Orange), int(w) * 4) << Name();
    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "message-box");
}

TEST_P(PanelRenderTest, ATimedMessageSitsInItsFramedPanel) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    wchar_t text[] = L"NEW DELIVERY OF CARS!\n(Check the stack of boxes on\nthe Car Selection Screen)";
    SetTimedMessage(text, 5.0f);
    ShowMenu(&gTimedMessagePage);
    for (int frame = 0; frame < 60; ++frame) {
        NextFrame();
        UpdateMenu(gMenu);
    }
    ASSERT_EQ(gMenu.slideState, MENU_SLIDE_REST);
    Frame();
    const int x = int(gMenu.x) - 32, y = int(gMenu.y) - 32;
    const int w = 8 * gTimedMessage.longest + 64, h = 20 * 3 + 64;
    // Dark and translucent inside, an orange line around it, orange text.
    EXPECT_GT(Count(x + 10, y + 10, x + w - 10, y + 28, [](int r, int g, int b) { return r + g + b < 100 && r > 5; }),
              (w - 20) * 15) << Name();
    EXPECT_GT(Count(x - 4, y - 4, x + w + 4, y, Orange), w * 2) << Name() << ": the top line";
    EXPECT_GT(Count(x - 4, y + 20, x, y + h - 20, Orange), h - 40) << Name() << ": the left line";
    EXPECT_GT(Count(x - 4, y + h, x + w + 4, y + h + 4, Orange), w * 3) << Name() << ": the bottom line";
    EXPECT_GT(Count(x + 24, y + 32, x + w - 24, y + 92, Orange), 400) << Name() << ": the text";
    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "timed-message");
}

INSTANTIATE_TEST_SUITE_P(OpenGl, PanelRenderTest, ::testing::Values(Backend::OpenGl));
INSTANTIATE_TEST_SUITE_P(Vulkan, PanelRenderTest, ::testing::Values(Backend::Vulkan));

} // namespace
