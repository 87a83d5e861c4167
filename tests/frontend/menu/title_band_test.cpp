// The title band at the scripted 1/60 s step: when the scramble restarts, how
// characters scramble and settle, the band's fade and the script check.
#include "frontend/menu/title_band.h"

#include <cwchar>
#include <stdexcept>
#include <string>

#include "frontend/menu/menu_fixture.h"

namespace {

using menutest::gFake;

void CreateOneRow(MENU_STATE*, MENU_PAGE*) { AddMenuRowText(L"Row", 3); }

class TitleBand : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        ResetMenuTitle();
        gTitleChangeCount = 0;
    }
    void TearDown() override {
        ResetMenuTitle();
        MenuTest::TearDown();
    }
    // One frame as the frame loop runs it: the flag cleared, `title` published
    // (null: nothing), the band updated. Returns the characters drawn.
    std::wstring BandFrame(const wchar_t* title) {
        gTitlePublished = 0;
        if (title) {
            std::wcsncpy(gPublishedTitle, title, 255);
            gTitlePublished = 1;
        }
        gFake.texts.clear();
        UpdateMenuTitle();
        std::wstring shown;
        for (const menutest::DRAWN_TEXT& t : gFake.texts) shown += t.text;
        return shown;
    }
    // One frame of the menus (which publish their page's title) and the band.
    void MenuFrame() {
        gTitlePublished = 0;
        Frame();
        UpdateMenuTitle();
    }
};

TEST_F(TitleBand, TheSameTitleKeepsItsScrambleAndANewOneRestartsIt) {
    // The first title after none appears settled.
    EXPECT_EQ(BandFrame(L"Options"), L"Options");
    EXPECT_EQ(gTitleChangeCount, 1u);
    EXPECT_EQ(gTitleScrambleTime, TITLE_SCRAMBLE_SETTLED);
    EXPECT_STREQ(gShownTitle, L"Options");

    BandFrame(L"Select Car");
    EXPECT_EQ(gTitleChangeCount, 2u);
    EXPECT_FLOAT_EQ(gTitleScrambleTime, 1.0f / 60.0f);
    for (int i = 0; i < 5; ++i) BandFrame(L"Select Car");
    EXPECT_EQ(gTitleChangeCount, 2u) << "the same title every frame";
    EXPECT_FLOAT_EQ(gTitleScrambleTime, 6.0f / 60.0f);
    // A different title restarts it while the last one still scrambles.
    BandFrame(L"Select Track");
    EXPECT_EQ(gTitleChangeCount, 3u);
    EXPECT_FLOAT_EQ(gTitleScrambleTime, 1.0f / 60.0f);
    // Frames without a title keep what is shown.
    BandFrame(nullptr);
    EXPECT_STREQ(gShownTitle, L"Select Track");
    EXPECT_EQ(gTitleChangeCount, 3u);
}

TEST_F(TitleBand, CharactersScrambleThroughSimilarWidthsAndSettleInTime) {
    BandFrame(L"First");
    const std::wstring title = L"Single Race Mode";
    std::wstring first = BandFrame(title.c_str());
    ASSERT_EQ(first.size(), title.size());
    EXPECT_NE(first, title) << "scrambling at first";
    for (size_t i = 0; i < title.size(); ++i)
        if (title[i] == L' ') {
            EXPECT_EQ(first[i], L' ') << "spaces never scramble";
        }
    // Each character settles by 0.55 s: 33 frames at 1/60 s.
    std::wstring shown;
    int frames = 1;
    while (shown != title && frames < 60) {
        shown = BandFrame(title.c_str());
        ++frames;
        for (size_t i = 0; i < title.size(); ++i)
            if (title[i] == L' ') {
                ASSERT_EQ(shown[i], L' ');
            }
    }
    EXPECT_EQ(shown, title);
    EXPECT_GE(frames, 8) << "none settles before 0.12 s";
    EXPECT_LE(frames, 34);
    // The layout never moves: each character is centred in its own cell.
    ASSERT_EQ(gFake.texts.size(), title.size());
    for (size_t i = 0; i < title.size(); ++i) {
        EXPECT_FLOAT_EQ(gFake.texts[i].x, 320.0f - 64.0f + 8.0f * float(i) + 4.0f);
        EXPECT_EQ(gFake.texts[i].flags, uint32_t(TEXT_CENTRE | TEXT_CENTRE_Y));
        EXPECT_EQ(gFake.texts[i].colour, MENU_COLOUR_TEXT);
    }
}

TEST_F(TitleBand, ACharacterWithNoSimilarWidthShowsItselfThroughout) {
    // '#' is 20 px wide here; nothing of the scramble set is within 14..20 px.
    gMenuServices.GetTextExtent = [](const wchar_t* text, float* width, float* height) -> int32_t {
        if (!text || !width || !height) return int32_t(0x80070057u);
        *width = 0.0f;
        for (const wchar_t* p = text; *p; ++p) *width += *p == L'#' ? 20.0f : 8.0f;
        *height = 37.0f;
        return 0;
    };
    BandFrame(L"First");
    bool otherScrambled = false;
    for (int frame = 0; frame < 40; ++frame) {
        const std::wstring shown = BandFrame(L"##A#");
        ASSERT_EQ(shown.size(), 4u);
        EXPECT_EQ(shown[0], L'#');
        EXPECT_EQ(shown[1], L'#');
        EXPECT_EQ(shown[3], L'#');
        otherScrambled |= shown[2] != L'A';
    }
    EXPECT_TRUE(otherScrambled);
}

TEST_F(TitleBand, TheBandFadesInWhilePublishedAndOut028SecondsAfter) {
    for (int i = 0; i < 16; ++i) BandFrame(L"Options");
    EXPECT_NEAR(gTitleBandAlpha, 16.0f / 60.0f / 0.28f, 1e-4f);
    BandFrame(L"Options");
    EXPECT_EQ(gTitleBandAlpha, 1.0f) << "in after 17 frames (0.283 s)";
    for (int i = 0; i < 16; ++i) BandFrame(nullptr);
    EXPECT_GT(gTitleBandAlpha, 0.0f);
    gFake.texts.clear();
    BandFrame(nullptr);
    EXPECT_EQ(gTitleBandAlpha, 0.0f) << "gone 17 frames (0.283 s) after the last title";
    EXPECT_TRUE(gFake.texts.empty()) << "nothing drawn once faded";

    // A reset leaves no title and a settled scramble.
    ResetMenuTitle();
    EXPECT_EQ(gShownTitle[0], L'\0');
    EXPECT_EQ(gTitleBandAlpha, 0.0f);
    EXPECT_EQ(gTitleScrambleTime, TITLE_SCRAMBLE_SETTLED);
}

TEST_F(TitleBand, TheBandStaysAwayWhileSplitScreenPlayersJoin) {
    gSplitSetupActive = true;
    gSplitJoinOpen = true;
    for (int i = 0; i < 30; ++i) EXPECT_EQ(BandFrame(L"Options"), L"");
    EXPECT_EQ(gTitleBandAlpha, 0.0f);
}

TEST_F(TitleBand, TheScriptCheckWantsASettledBandShowingTheMenuTitle) {
    const std::string failure = "Menu title did not finish its scramble animation";
    auto check = [&]() -> std::string {
        try {
            TestMenuTitleScramble();
            return "";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    };
    EXPECT_EQ(check(), failure) << "no menu title";
    MENU_PAGE options = {.title = 3, .flags = 0x381, .create = CreateOneRow, .titleText = L"Options"};
    MENU_PAGE extras = {.flags = 0x381, .create = CreateOneRow, .titleText = L"Extras"};
    ShowMenu(&options);
    for (int i = 0; i < 40; ++i) MenuFrame();
    EXPECT_EQ(check(), "");

    ShowMenu(&extras);
    int frames = 0;
    while (std::wcscmp(gShownTitle, L"Extras") != 0 && frames < 100) {
        MenuFrame();
        ++frames;
    }
    ASSERT_LT(frames, 100);
    for (int i = 0; i < 4; ++i) MenuFrame();
    EXPECT_EQ(check(), failure) << "5 frames after the change";
    for (int i = 0; i < 35; ++i) MenuFrame();
    EXPECT_EQ(check(), "") << "40 frames after the change";
}

} // namespace
