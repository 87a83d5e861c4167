// Message screens over a parent screen, the content-error notice, the message
// box and timed message pages, and the question dialog.
#include "frontend/menu/message_pages.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/question_dialog.h"

namespace {

using menutest::gFake;

// Plays messages over a small parent screen and checks what is drawn, what answer comes out and
// that control returns to the parent. The screen tests enter sParent, show a message and advance
// with ScreenFrame, which runs whichever screen is current; the timed message and question tests
// run their pages on the menu directly with Frame. Both ways share gMenu and the message globals,
// which the fixture resets around a test. A page has to settle before input is sent or its drawing
// is measured, because opening and leaving take several frames.
void CreateTwoRows(MENU_STATE*, MENU_PAGE*) {
    AddMenuRowText(L"First", 3);
    AddMenuRowText(L"Second", 3);
}

// A global page keeps its cursor from one test to the next, so SetUp sets it back to 0. The
// question test looks for this title later.
MENU_PAGE gParentPage = {.flags = 0x381, .create = CreateTwoRows, .titleText = L"Options"};

// A menu screen with one page, as every screen of the frontend is made.
class CParentScreen final : public CUIStateEngine {
public:
    const wchar_t* GetName() override { return L"Parent"; }
    int32_t Process() override {
        // The page is requested on the first pass only. Later passes just run the menu, so a test
        // can put another page up under this screen without it being replaced.
        if (state == 0) {
            ShowMenu(&gParentPage);
            state = 1;
        }
        UpdateMenu(gMenu);
        return 1;
    }
};
constinit CParentScreen sParent;

// Another message, as the credits and the address display derive from it.
class COtherMessage final : public CShowSimpleMessage {};
// A second message object lets a test have a message up that is not gMessageBox.
constinit COtherMessage sOtherMessage;

class MessageScreens : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The base fixture does not save these message globals, so they are cleared here to keep
        // one test's answer or pending error out of the next.
        gMessageBoxAnswered = 0;
        gMessageBoxAnswer = 0;
        gContentErrorPending = 0;
        gTimedMessage = TIMED_MESSAGE{};
        gParentPage.cursor = 0;
    }
    void TearDown() override {
        gContentErrorPending = 0;
        gMessageBoxAnswered = 0;
        // The box is a global object, so its last title and text would otherwise carry over into
        // the next test.
        gMessageBox.title = gMessageBox.text = nullptr;
        MenuTest::TearDown();
    }
    // At least one frame, then frames until a page is at rest (at most 200).
    void SettleScreen() {
        int frames = 0;
        // Being at rest is not enough: just after a request the menu can still rest on the old
        // page, so the loop also waits for the current page to be the requested one. The frame
        // comes before the check because the parent asks for its page only when it is processed.
        do {
            ScreenFrame();
        } while (++frames < 200 && (gMenu.slideState != MENU_SLIDE_REST || !gMenu.currentPage ||
                                    gMenu.currentPage != gMenu.requestedPage));
    }
    // Frames until `screen` is current again (at most 200).
    int UntilCurrent(CStateEngine* screen) {
        int frames = 0;
        while (gCurrentStateEngine != screen && frames < 200) {
            ScreenFrame();
            ++frames;
        }
        // 0 means the screen was already current. 200 means the limit was reached, which is why
        // callers assert a result below 200.
        return frames;
    }
    void EnterParent() {
        sParent.Enter(nullptr);
        SettleScreen();
        ASSERT_EQ(gMenu.currentPage, &gParentPage);
    }
};

TEST_F(MessageScreens, SelectAnswersOneAndBackMinusOneWithOrWithoutACancelPrompt) {
    struct Case {
        const wchar_t* cancelPrompt;
        int32_t action;
        int32_t status;
    };
    // The cancel prompt affects only what is shown: Back gives -1 even when there is none.
    const Case cases[] = {{L"\u0081 No", MENU_CONFIRM, 1}, {L"\u0081 No", MENU_BACK, -1},
                          {nullptr, MENU_CONFIRM, 1}, {nullptr, MENU_BACK, -1}};
    for (const Case& c : cases) {
        EnterParent();
        gMessageBox.Show(nullptr, L"Quit Kestrune?", L"\u0080 Yes", c.cancelPrompt);
        // Show switches screens at once, before any frame has run, and remembers the screen it
        // covers.
        EXPECT_EQ(gCurrentStateEngine, &gMessageBox);
        EXPECT_EQ(gMessageBox.previous, &sParent);
        SettleScreen();
        ASSERT_EQ(gMenu.currentPage, &gMessageBoxPage);
        EXPECT_TRUE(gMessageBoxPage.flags & PAGE_NO_FRAME);
        // The answer is registered in this frame, but the box stays current while its page slides
        // out, so the status is read only after control is back.
        ScreenFrame(c.action);
        EXPECT_EQ(gMessageBoxAnswered, 1);
        EXPECT_EQ(gCurrentStateEngine, &gMessageBox) << "it returns once its page has left";
        ASSERT_LT(UntilCurrent(&sParent), 200);
        EXPECT_EQ(gMessageBox.status, c.status);
        // The flag is cleared on the way back while status keeps the answer for the caller.
        EXPECT_EQ(gMessageBoxAnswered, 0);
        // UntilCurrent stops before the parent has been processed again, so it is the return
        // itself that requests the parent's page.
        EXPECT_EQ(gMenu.requestedPage, &gParentPage) << "the parent's page comes back";
        SettleScreen();
        EXPECT_EQ(gMenu.currentPage, &gParentPage);
    }
}

TEST_F(MessageScreens, TheBoxIsCentredAndATitleMakesIt40PixelsTaller) {
    EnterParent();
    float heights[2] = {};
    for (int titled = 0; titled < 2; ++titled) {
        gMessageBox.Show(titled ? L"Notice" : nullptr, L"Two lines\nof text here", L"OK", nullptr);
        SettleScreen();
        // ScreenFrame drops earlier recordings, so the boxes and texts below belong to this single
        // frame.
        ScreenFrame();
        ASSERT_EQ(gFake.boxes.size(), 2u);
        const menutest::DRAWN_BOX bars = gFake.boxes[0], box = gFake.boxes[1];
        // Text 96 x 74 (the fake font: 8 px a character, 37 px a line).
        const float h = 74.0f + (titled ? 40.0f : 0.0f);
        // The box is centred on (320, 240), so without a title left is 272 and top is 240 - 37 =
        // 203. With one, h is 114 and top moves up to 183, which puts the body at 223.
        const float left = gMenu.x - 48.0f, top = gMenu.y - h / 2.0f;
        EXPECT_EQ(gMenu.x, 320.0f);
        EXPECT_EQ(gMenu.y, 240.0f);
        EXPECT_EQ(bars.style, 2);
        EXPECT_EQ(std::make_pair(bars.u, bars.v), std::make_pair(0.0f, 34.0f));
        EXPECT_FLOAT_EQ(bars.x, left);
        EXPECT_FLOAT_EQ(bars.y, top - 24.0f);
        EXPECT_FLOAT_EQ(bars.w, 96.0f);
        EXPECT_FLOAT_EQ(bars.h, h + 48.0f);
        EXPECT_EQ(box.style, 0);
        EXPECT_EQ(std::make_pair(box.u, box.v), std::make_pair(34.0f, 0.0f));
        EXPECT_FLOAT_EQ(box.x, left - 20.0f);
        EXPECT_FLOAT_EQ(box.y, top - 15.0f);
        EXPECT_FLOAT_EQ(box.w, 136.0f);
        EXPECT_FLOAT_EQ(box.h, h + 30.0f);
        heights[titled] = box.h;
        // The title at the top, the body 40 px below it, both centred.
        ASSERT_EQ(gFake.texts.size(), titled ? 2u : 1u);
        if (titled) {
            EXPECT_EQ(gFake.texts[0].text, L"Notice");
            EXPECT_FLOAT_EQ(gFake.texts[0].y, top);
        }
        const menutest::DRAWN_TEXT& body = gFake.texts.back();
        EXPECT_EQ(body.text, L"Two lines\nof text here");
        EXPECT_FLOAT_EQ(body.x, 320.0f);
        EXPECT_FLOAT_EQ(body.y, top + (titled ? 40.0f : 0.0f));
        EXPECT_EQ(body.flags, uint32_t(TEXT_CENTRE));
        // The message's title replaces the menu's (the parent's) in the band.
        EXPECT_EQ(gMenu.title ? std::wstring(gMenu.title) : L"", titled ? L"Notice" : L"");
        // The box must be closed and the parent settled before the next pass shows it again.
        ScreenFrame(MENU_CONFIRM);
        ASSERT_LT(UntilCurrent(&sParent), 200);
        SettleScreen();
    }
    EXPECT_EQ(heights[1] - heights[0], 40.0f);
}

TEST_F(MessageScreens, TheMessageBoxPageDrawsNothingUnderAnotherScreen) {
    EnterParent();
    // Requesting the page without gMessageBox.Show leaves the parent as the current screen, and
    // the page must then stay blank.
    ShowMenu(&gMessageBoxPage);
    SettleScreen();
    ASSERT_EQ(gMenu.currentPage, &gMessageBoxPage);
    ScreenFrame();
    EXPECT_TRUE(gFake.boxes.empty());
    EXPECT_TRUE(gFake.texts.empty());
}

TEST_F(MessageScreens, ContentErrorsLogEveryLineAndShowOneNotice) {
    ::testing::internal::CaptureStderr();
    ReportContentError("Car parameters", "cars/car40/parameters.txt: line 1");
    // Null arguments fall back to "Content" and "Load failed". Two reports leave one pending flag,
    // hence a single notice.
    ReportContentError(nullptr, nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "CONTENT ERROR: Car parameters: cars/car40/parameters.txt: line 1\n"
                   "CONTENT ERROR: Content: Load failed\n");
    EXPECT_EQ(gContentErrorPending, 1);

    // Not before a screen is up.
    ShowPendingContentError();
    EXPECT_EQ(gCurrentStateEngine, nullptr);
    EnterParent();
    ShowPendingContentError();
    ASSERT_EQ(gCurrentStateEngine, &gMessageBox);
    EXPECT_EQ(gContentErrorPending, 0);
    EXPECT_STREQ(gMessageBox.title, L"Content error");
    EXPECT_STREQ(gMessageBox.text, L"An error occurred while loading content.\nPlease check the log files for details.");
    EXPECT_STREQ(gMessageBox.confirmPrompt, L"OK");
    EXPECT_EQ(gMessageBox.cancelPrompt, nullptr);
    EXPECT_EQ(gMessageBox.previous, &sParent);

    // An error while the notice shows is logged, and queues nothing.
    ::testing::internal::CaptureStderr();
    ReportContentError("Level", "broken");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "CONTENT ERROR: Level: broken\n");
    EXPECT_EQ(gContentErrorPending, 0);
    SettleScreen();
    // The notice has no cancel prompt, yet Back closes it too.
    ScreenFrame(MENU_BACK);
    ASSERT_LT(UntilCurrent(&sParent), 200);
    ShowPendingContentError();
    EXPECT_EQ(gCurrentStateEngine, &sParent) << "shown once";
}

TEST_F(MessageScreens, AContentErrorWaitsWhileAnotherMessageIsUp) {
    EnterParent();
    sOtherMessage.Show(nullptr, L"Saved", L"OK", nullptr);
    ::testing::internal::CaptureStderr();
    // The log line is captured just to keep it out of the test output; its text is not checked.
    ReportContentError("Car", "broken");
    ::testing::internal::GetCapturedStderr();
    ShowPendingContentError();
    EXPECT_EQ(gCurrentStateEngine, &sOtherMessage);
    // Unlike an error reported while the notice itself is up, this one stays pending and is shown
    // when the other message has closed.
    EXPECT_EQ(gContentErrorPending, 1);
    SettleScreen();
    ScreenFrame(MENU_CONFIRM);
    ASSERT_LT(UntilCurrent(&sParent), 200);
    ShowPendingContentError();
    EXPECT_EQ(gCurrentStateEngine, &gMessageBox);
    EXPECT_EQ(gMessageBox.previous, &sParent);
}

TEST_F(MessageScreens, ATimedMessageSitsInItsPanelAndClosesAfterItsTime) {
    wchar_t text[] = L"NEW DELIVERY OF CARS\nTHREE\nCHECK THE BOXES!";
    SetTimedMessage(text, 5.0f);
    ASSERT_EQ(gTimedMessage.lineCount, 3);
    // The lines are 20, 5 and 16 characters long; the longest sets the label width below, 20 * 8 =
    // 160 px.
    EXPECT_EQ(gTimedMessage.longest, 20);
    EXPECT_STREQ(gTimedMessage.lines[1], L"THREE");
    ShowMenu(&gTimedMessagePage);
    SettleMenu();
    ASSERT_EQ(gMenu.currentPage, &gTimedMessagePage);
    EXPECT_EQ(gMenu.labelWidth, 160.0f);

    // The panel goes straight into the frame's vertex list and not through the fake DrawBox, so
    // that list is emptied and read instead.
    gFrameVertices.clear();
    gFrameBatches.clear();
    gFake.texts.clear();
    Frame();
    // The panel: (menu x - 32, menu y - 32), 224 x 124.
    ASSERT_GE(gFrameVertices.size(), 6u);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    // The first six vertices are the panel's two triangles. Taking their extremes makes the check
    // independent of the corner order. 224 is 160 + 2 * 32, and 124 is three lines of 20 plus 2 *
    // 32.
    for (size_t i = 0; i < 6; ++i) {
        minX = std::min(minX, gFrameVertices[i].x);
        maxX = std::max(maxX, gFrameVertices[i].x);
        minY = std::min(minY, gFrameVertices[i].y);
        maxY = std::max(maxY, gFrameVertices[i].y);
    }
    EXPECT_EQ(minX, gMenu.x - 32.0f);
    EXPECT_EQ(minY, gMenu.y - 32.0f);
    EXPECT_EQ(maxX - minX, 224.0f);
    EXPECT_EQ(maxY - minY, 124.0f);
    // Lines centred by their character count, 20 px apart, in the heading colour.
    ASSERT_EQ(gFake.texts.size(), 3u);
    EXPECT_EQ(gFake.texts[1].text, L"THREE");
    // "THREE" is 40 px wide, so it starts 60 px into the 160 px column.
    EXPECT_EQ(gFake.texts[1].x, gMenu.x + (160.0f - 40.0f) / 2.0f);
    EXPECT_EQ(gFake.texts[1].y, gMenu.y + 20.0f);
    EXPECT_EQ(gFake.texts[1].colour, MENU_COLOUR_HIGHLIGHT);

    // It closes itself once 5 s have passed since it was shown.
    int frames = 0;
    // Closing shows as the requested page becoming null. The message's time also runs while the
    // page slides in, so fewer than 300 frames may be left here; the checks accept more than 240
    // and fewer than 400.
    while (gMenu.requestedPage && frames < 400) {
        Frame();
        ++frames;
    }
    EXPECT_NEAR(gTimedMessage.elapsed, 0.0f, 1e-6f);
    EXPECT_LT(frames, 400);
    EXPECT_GT(float(frames) / 60.0f, 4.0f);
}

TEST_F(MessageScreens, SelectOrBackClosesATimedMessageAtOnce) {
    for (const int32_t action : {MENU_CONFIRM, MENU_BACK}) {
        wchar_t text[] = L"ONE LINE";
        SetTimedMessage(text, 5.0f);
        ShowMenu(&gTimedMessagePage);
        SettleMenu();
        ASSERT_EQ(gMenu.currentPage, &gTimedMessagePage);
        Frame(action);
        EXPECT_EQ(gMenu.requestedPage, nullptr) << action;
        // The request is dropped at once, but the page stays current until it has slid out.
        // Waiting for that gives the second action an empty menu to start from.
        for (int i = 0; i < 100 && gMenu.currentPage; ++i) Frame();
        EXPECT_EQ(gMenu.currentPage, nullptr);
    }
    // More than ten lines: the first ten are shown.
    wchar_t many[] = L"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12";
    SetTimedMessage(many, 5.0f);
    EXPECT_EQ(gTimedMessage.lineCount, 10);
    EXPECT_STREQ(gTimedMessage.lines[9], L"10");
}

TEST_F(MessageScreens, TheQuestionAnswerSurvivesOnePageSwitch) {
    gParentPage.cursor = 0;
    ShowMenu(&gParentPage);
    SettleMenu();
    SetQuestionTexts(L"Save changes?", L"Yes", L"No", QUESTION_FIRST);
    ShowMenu(&gQuestionPage);
    SettleMenu();
    ASSERT_EQ(gMenu.currentPage, &gQuestionPage);
    // The question page takes the page it was opened from as its way back, so it can be asked from
    // different pages.
    EXPECT_EQ(gQuestionPage.back, &gParentPage);
    EXPECT_EQ(gMenu.title ? std::wstring(gMenu.title) : L"", L"Options") << "the title of the page it came from";
    EXPECT_EQ(gQuestionAnswer, QUESTION_FIRST);
    // "Save changes?" + "Yes" + "No" + 10 characters, 8 px each.
    EXPECT_EQ(gMenu.valueWidth, 8.0f * 28.0f);

    // The answers do not wrap round: Left on the first one stays there.
    Frame(MENU_LEFT);
    EXPECT_EQ(gQuestionAnswer, QUESTION_FIRST) << "left on the first answer does nothing";
    Frame(MENU_RIGHT);
    EXPECT_EQ(gQuestionAnswer, QUESTION_SECOND);
    gFake.texts.clear();
    Frame();
    ASSERT_EQ(gFake.texts.size(), 3u);
    EXPECT_EQ(gFake.texts[0].colour, MENU_COLOUR_HIGHLIGHT);
    // The answer not chosen is drawn in a darker yellow than the chosen one.
    EXPECT_EQ(gFake.texts[1].colour, 0xFF7D7D10u);
    EXPECT_EQ(gFake.texts[2].colour, MENU_COLOUR_VALUE);
    // The question's 13 characters plus a gap of 5 put the first answer at 18; its 3 characters
    // and another 5 put the second at 26. With "No" the line ends at 28, the width checked above.
    EXPECT_EQ(gFake.texts[1].x, gMenu.x + 8.0f * 18.0f);
    EXPECT_EQ(gFake.texts[2].x, gMenu.x + 8.0f * 26.0f);
    EXPECT_EQ(gFake.texts[0].maxWidth, 8.0f * (13.0f + 3.0f + 2.0f + 5.0f));

    Frame(MENU_CONFIRM);
    SettleMenu();
    ASSERT_EQ(gMenu.currentPage, &gParentPage);
    // The asking page can read the answer after it is back on screen, but must do so before the
    // next page switch, which resets it.
    EXPECT_EQ(gQuestionAnswer, QUESTION_SECOND) << "kept across the switch back";
    MENU_PAGE next = {.flags = 0x381, .create = CreateTwoRows};
    ShowMenu(&next);
    SettleMenu();
    EXPECT_EQ(gQuestionAnswer, QUESTION_NO_ANSWER) << "cleared by the next switch";

    // Back cancels.
    ShowMenu(&gQuestionPage);
    SettleMenu();
    Frame(MENU_BACK);
    EXPECT_EQ(gQuestionAnswer, QUESTION_CANCELLED);
    // No frames have run to finish the switch, so the requested page is checked. It is now next,
    // the page this second question came from.
    EXPECT_EQ(gMenu.requestedPage, &next);
}

} // namespace
