// The title screen and the main menu over it: unlock announcements, the
// press-start prompt, the main menu's rows and its quit question.
#include "frontend/world/title_screen.h"

#include <cmath>
#include <string>

#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/message_pages.h"
#include "frontend/screens/top_level_menu.h"
#include "platform/quit_request.h"
#include "race/progress_flags.h"
#include "race/race_services.h"
#include "race/split_engine.h"

namespace {

using menutest::gFake;

// Fixture that starts each test with no unlock pending, nothing confirmed or answered and the main
// menu's cursor on its first row. The helpers run whole frames until a page or screen is reached,
// so the tests depend on the state arrived at and not on exact slide times.
class TitleScreen : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        LoadDefaultTexts();
        savedUnlock_ = gPendingUnlockMessage;
        savedCup_ = gChampionship.cup;
        gPendingUnlockMessage = UNLOCK_MESSAGE_NONE;
        gQuitRequested = false;
        // HandlePressStartInput refuses a select while this is set, so a value left by an earlier
        // test would block the prompt.
        gTitleConfirmed = 0;
        gMessageBoxAnswered = 0;
        gTimedMessage = TIMED_MESSAGE{};
        gMainMenuPage.cursor = 0;
    }
    void TearDown() override {
        gQuitRequested = false;
        gMessageBoxAnswered = 0;
        gMessageBox.title = gMessageBox.text = nullptr;
        gPendingUnlockMessage = savedUnlock_;
        gChampionship.cup = savedCup_;
        MenuTest::TearDown();
    }
    // Frames until `page` is shown at rest (at most 400); the frames taken.
    int UntilPageRests(MENU_PAGE* page) {
        int frames = 0;
        // A page becomes current before it has finished sliding in, so both conditions are needed.
        // A result of 400 means it did not arrive in time, which is why callers assert that the
        // count is below 400.
        while (frames < 400 && (gMenu.currentPage != page || gMenu.slideState != MENU_SLIDE_REST)) {
            ScreenFrame();
            frames++;
        }
        return frames;
    }
    // Frames until the given screen is the current one, with the same limit of 400. The check
    // comes before the frame, so a screen that is already current costs none.
    int UntilCurrent(CStateEngine* screen) {
        int frames = 0;
        while (gCurrentStateEngine != screen && frames < 400) {
            ScreenFrame();
            frames++;
        }
        return frames;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, and needs a function
    // returning void.
    void EnterTitle() {
        gSplashScreen.Enter(nullptr);
        ASSERT_LT(UntilPageRests(&gPressStartPage), 400);
    }
    // The screen changes first and its page slides in afterwards, so the two waits must stay in
    // this order.
    void ConfirmIntoMainMenu() {
        ScreenFrame(MENU_CONFIRM);
        ASSERT_LT(UntilCurrent(&gTopLevelMenu), 400);
        ASSERT_LT(UntilPageRests(&gMainMenuPage), 400);
    }

    int32_t savedUnlock_ = 0;
    int32_t savedCup_ = 0;
};

TEST_F(TitleScreen, AnUnlockIsAnnouncedForFiveSecondsBeforeThePrompt) {
    gPendingUnlockMessage = 1;   // reverse tracks, of the running cup
    gChampionship.cup = 2;
    gSplashScreen.Enter(nullptr);
    ScreenFrame();
    // One frame after entering, the message has been requested in place of the prompt, and the
    // camera has not been moved.
    ASSERT_EQ(gMenu.requestedPage, &gTimedMessagePage);
    EXPECT_TRUE(gFake.cameraMoves.empty()) << "the camera waits for the prompt";
    ASSERT_EQ(gTimedMessage.lineCount, 4);
    EXPECT_EQ(std::wstring(gTimedMessage.lines[0]), L"CONGRATULATIONS!");
    EXPECT_EQ(std::wstring(gTimedMessage.lines[1]), L"SILVER CUP TRACKS ARE NOW");
    EXPECT_EQ(std::wstring(gTimedMessage.lines[3]), L"(Press DOWN on Track Selection screen)");
    // The line in brackets has 38 characters, and its line break makes 39.
    EXPECT_EQ(gTimedMessage.longest, 39);   // the longest line with its break
    EXPECT_EQ(gTimedMessage.duration, 5.0f);
    // It closes by itself after 5 s of being drawn; then the prompt comes.
    int frames = UntilPageRests(&gTimedMessagePage);
    EXPECT_EQ(gPendingUnlockMessage, UNLOCK_MESSAGE_NONE) << "shown once";
    while (gMenu.requestedPage == &gTimedMessagePage && frames < 1000) {
        ScreenFrame();
        frames++;
    }
    // At 60 frames a second, 5 s are 300 frames, and the tolerance allows 6 either way. The count
    // includes the frames the message took to slide in.
    EXPECT_NEAR(float(frames) / 60.0f, 5.0f, 0.1f);
    ASSERT_LT(UntilPageRests(&gPressStartPage), 400);
    // The list was empty while the message was up, so this single move came with the prompt.
    EXPECT_EQ(gFake.cameraMoves, std::vector<int>{0});
    EXPECT_EQ(gTitleLogoFlag, 1);
}

// Messages 1 to 3 put the cup's name into their second line. Messages 0 and 4 are given a cup as
// well, to show that it leaves their text alone.
TEST_F(TitleScreen, EveryUnlockTextNamesItsCupWhereItTakesOne) {
    struct Case {
        int32_t message;
        int32_t cup;
        const wchar_t* secondLine;
    };
    const Case cases[] = {
        {0, 3, L"(Check the stack of boxes on"},
        {1, 1, L"BRONZE CUP TRACKS ARE NOW"},    // cups count from 1: text 152 + cup
        {2, 3, L"GOLD CUP TRACKS ARE NOW"},
        {3, 4, L"SPECIAL CUP TRACKS ARE NOW AVAILABLE"},
        {4, 2, L"\"TINDREL FERRAGO\""},
    };
    for (const Case& c : cases) {
        PrepareUnlockMessage(c.message, c.cup);
        ASSERT_GE(gTimedMessage.lineCount, 2) << c.message;
        EXPECT_EQ(std::wstring(gTimedMessage.lines[1]), c.secondLine) << c.message;
    }
}

TEST_F(TitleScreen, OnlyTheFirstSelectIsHandled) {
    // The first select sets gTitleConfirmed and returns 1 for handled. While the flag stays set, a
    // further select returns 0, so a repeated press cannot start the change of screen twice.
    EXPECT_EQ(HandlePressStartInput(&gMenu, MENU_HANDLER_SELECT), 1);
    EXPECT_EQ(gTitleConfirmed, 1);
    EXPECT_EQ(HandlePressStartInput(&gMenu, MENU_HANDLER_SELECT), 0);
    for (int32_t other : {MENU_HANDLER_UP, MENU_HANDLER_DOWN, MENU_HANDLER_BACK, MENU_HANDLER_EXTRA1}) {
        // Cleared for each key, so that a result of 0 is due to the key and not to an earlier
        // confirm.
        gTitleConfirmed = 0;
        EXPECT_EQ(HandlePressStartInput(&gMenu, other), 0) << other;
        EXPECT_EQ(gTitleConfirmed, 0) << other;
    }
}

TEST_F(TitleScreen, ThePromptPulsesBetweenHalfAndFullOpacity) {
    // 192 is the middle of the pulse. The trough lies 64 below it at 128; the same swing upwards
    // would give 256, which does not fit in a byte, so the peak must stop at 255.
    EXPECT_EQ(PressStartPromptAlpha(0), 192u);
    EXPECT_EQ(PressStartPromptAlpha(942), 128u);    // 200 * 3 pi / 2: the trough
    EXPECT_EQ(PressStartPromptAlpha(314), 255u);    // 200 * pi / 2: the peak, not wrapped
    // One pulse takes 2 pi * 200, about 1257 ms, so 5000 ms cover nearly four of them.
    for (uint32_t ms = 0; ms < 5000; ms += 7) {
        EXPECT_GE(PressStartPromptAlpha(ms), 128u) << ms;
        EXPECT_LE(PressStartPromptAlpha(ms), 255u) << ms;
    }
    // The wall clock wraps; the prompt does not care.
    EXPECT_LE(PressStartPromptAlpha(0xFFFFFFFFu), 255u);

    EnterTitle();
    // The time of the trough, where the opacity is 128. That is the 0x80 at the top of the text
    // colour expected below.
    gWallTimeMs = 942;
    ScreenFrame();
    ASSERT_FALSE(gFake.boxes.empty());
    const menutest::DRAWN_BOX& box = gFake.boxes.back();
    EXPECT_EQ(box.style, 0);
    EXPECT_FLOAT_EQ(box.x, gMenu.x + 100.0f);
    EXPECT_FLOAT_EQ(box.y, gMenu.y + 395.0f);
    EXPECT_EQ(std::make_pair(box.w, box.h), std::make_pair(440.0f, 37.0f));
    // Without this flag the loop would also pass when the prompt was not drawn at all.
    bool prompt = false;
    for (const menutest::DRAWN_TEXT& text : gFake.texts)
        if (text.text == L"Press START To Play") {
            prompt = true;
            EXPECT_EQ(text.colour, 0x80EBEBEBu);
            EXPECT_FLOAT_EQ(text.x, gMenu.x + 320.0f);
            EXPECT_FLOAT_EQ(text.y, gMenu.y + 400.0f);
        }
    EXPECT_TRUE(prompt);
}

TEST_F(TitleScreen, ConfirmOpensTheMainMenuAndBackReturnsToTheTitle) {
    EnterTitle();
    EXPECT_EQ(gTitleLogoFlag, 1);
    gFake.cameraMoves.clear();
    // This confirm sets the flag. ConfirmIntoMainMenu then sends another while the title may still
    // be leaving, and that one must do no harm.
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gTitleConfirmed, 1);
    ConfirmIntoMainMenu();
    EXPECT_EQ(gTopLevelMenu.previous, &gSplashScreen);
    EXPECT_EQ(gTitleLogoFlag, 0) << "the logo fades out over the main menu";
    ASSERT_FALSE(gFake.cameraMoves.empty());
    EXPECT_EQ(gFake.cameraMoves.front(), 1);

    // Five rows in order; the Extras row is known by identity.
    ASSERT_EQ(gMenu.rowCount, MAIN_MENU_ROW_COUNT);
    EXPECT_EQ(gMenu.rows[0]->textId, 17);
    EXPECT_EQ(gMenu.rows[1]->textId, 18);
    EXPECT_EQ(gMenu.rows[2]->textId, 3);
    EXPECT_EQ(gMenu.rows[MAIN_MENU_ROW_EXTRAS], gExtrasRow);
    EXPECT_EQ(gMenu.rows[4]->textId, 33);
    for (int i = 0; i < gMenu.rowCount; i++) EXPECT_EQ(gMenu.rows[i]->flags & 3u, 3u) << i;

    // Back: the title is current again and waits for the next confirm.
    ScreenFrame(MENU_BACK);
    ASSERT_LT(UntilCurrent(&gSplashScreen), 400);
    // Half a second without input shows that the earlier confirm does not carry the title straight
    // back into the menu.
    for (int i = 0; i < 30; i++) ScreenFrame();
    EXPECT_EQ(gCurrentStateEngine, &gSplashScreen);
    ScreenFrame(MENU_CONFIRM);
    ASSERT_LT(UntilCurrent(&gTopLevelMenu), 400);
}

TEST_F(TitleScreen, TheQuitQuestionEndsTheProgramOnlyOnYes) {
    EnterTopLevelMenu();
    ASSERT_LT(UntilPageRests(&gMainMenuPage), 400);
    // As the root screen Back is not taken.
    EXPECT_EQ(HandleMainMenuInput(&gMenu, MENU_HANDLER_BACK), 0);
    // Multiplayer opens the split-screen pages; Back there comes back here.
    ScreenFrame(MENU_DOWN);
    // A frame without input separates one press from the next.
    ScreenFrame();
    ASSERT_EQ(gMainMenuPage.cursor, MAIN_MENU_ROW_MULTIPLAYER);
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gCurrentStateEngine, &gSplitEngine);
    ASSERT_LT(UntilPageRests(&gSplitMultiplayerPage), 400);
    ScreenFrame(MENU_BACK);
    ASSERT_LT(UntilCurrent(&gTopLevelMenu), 400);
    ASSERT_LT(UntilPageRests(&gMainMenuPage), 400);
    ASSERT_EQ(gMainMenuPage.cursor, MAIN_MENU_ROW_MULTIPLAYER);
    // One press for each row between Multiplayer and Quit; the assertion after the loop catches a
    // row that was skipped or stuck.
    for (int i = MAIN_MENU_ROW_MULTIPLAYER; i < MAIN_MENU_ROW_QUIT; i++) {
        ScreenFrame(MENU_DOWN);
        ScreenFrame();
    }
    ASSERT_EQ(gMainMenuPage.cursor, MAIN_MENU_ROW_QUIT);

    // Back must come first: gQuitRequested is not cleared between the rounds, so after a yes the
    // no could not be checked.
    for (int32_t answer : {MENU_BACK, MENU_CONFIRM}) {
        ScreenFrame(MENU_CONFIRM);
        ASSERT_EQ(gCurrentStateEngine, &gMessageBox);
        EXPECT_EQ(std::wstring(gMessageBox.text), L"Quit Kestrune?");
        EXPECT_EQ(gMessageBox.title, nullptr);
        ASSERT_LT(UntilPageRests(&gMessageBoxPage), 400);
        ScreenFrame(answer);
        ASSERT_LT(UntilCurrent(&gTopLevelMenu), 400);
        // A few more frames give the main menu time to act on the answer before the flag is read.
        for (int i = 0; i < 5; i++) ScreenFrame();
        EXPECT_EQ(gQuitRequested, answer == MENU_CONFIRM);
        EXPECT_EQ(gMenu.requestedPage, &gMainMenuPage) << "the main menu stays";
        ASSERT_LT(UntilPageRests(&gMainMenuPage), 400);
        // The cursor still being on Quit is also what lets the next round ask again with a single
        // confirm.
        EXPECT_EQ(gMainMenuPage.cursor, MAIN_MENU_ROW_QUIT);
    }
}

} // namespace
