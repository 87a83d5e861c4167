// The race overview: the rows each game mode shows and their values, the
// box's size and place as it slides, the championship box, and when Select
// and Back hand the result to the screen below.
#include "frontend/screens/race_overview_screen.h"

#include <string>
#include <vector>

#include "frontend/screens/track_screen_fixture.h"
#include "vehicle/car_info.h"

namespace {

using menutest::gFake;
using tracktest::gParentScreen;

// Opens the overview over a parent screen and reads the result from the recorded texts, boxes and
// camera moves. SetUp replaces the car catalogue with one car and fixes the race options, so the
// expected strings in the tests follow from the values set there.
class RaceOverviewScreen : public tracktest::TrackScreenTest {
protected:
    void SetUp() override {
        TrackScreenTest::SetUp();
        savedCars_ = gCarInfo;
        savedCarCount_ = gCarCount;
        savedCar_ = gSelectedCar;
        savedCup_ = gCups[5];
        savedTitle_ = gCustomCupTitle;
        std::snprintf(car_.name, sizeof car_.name, "Bruiser");
        // The global now points into this fixture object, so TearDown must put the old pointer
        // back before the object goes.
        gCarInfo = &car_;
        gCarCount = 1;
        gSelectedCar = 0;
        gMenuRaceOptions.track = 2;
        gMenuRaceOptions.laps = 5;
        gMenuRaceOptions.cars = 8;
        gMenuRaceOptions.cup = 1;
        // The fraction is there on purpose of the length row: 431.7 must come out as "431m", cut
        // and not rounded.
        gLevelTable[2].lapLength = 431.7f;
    }
    void TearDown() override {
        gCustomCupTitle = savedTitle_;
        gCups[5] = savedCup_;
        gSelectedCar = savedCar_;
        gCarCount = savedCarCount_;
        gCarInfo = savedCars_;
        // The base fixture is torn down last, mirroring SetUp, where it is set up before anything
        // here is saved or changed.
        TrackScreenTest::TearDown();
    }
    void Open() {
        // Settling lets the page finish sliding in, so the positions read afterwards are those at
        // rest.
        gParentScreen.Push(&gRaceOverviewScreen);
        Settle();
    }
    // The labels (orange) in the order drawn, and the value drawn beside a label.
    std::vector<std::wstring> Labels() const {
        std::vector<std::wstring> labels;
        for (const menutest::DRAWN_TEXT& t : gFake.texts)
            if (t.colour == MENU_COLOUR_HIGHLIGHT) labels.push_back(t.text);
        return labels;
    }
    // A value is the first plain-coloured text on the label's line and to its right. The two
    // bracketed strings tell a missing label from a missing value in a failure message.
    std::wstring ValueOf(const std::wstring& label) const {
        const menutest::DRAWN_TEXT* l = Find(label);
        if (!l) return L"<no label>";
        for (const menutest::DRAWN_TEXT& t : gFake.texts)
            if (t.colour == MENU_COLOUR_TEXT && t.y == l->y && t.x > l->x) return t.text;
        return L"<no value>";
    }

private:
    CAR_INFO car_{};
    CAR_INFO* savedCars_ = nullptr;
    int32_t savedCarCount_ = 0;
    int32_t savedCar_ = 0;
    CUP savedCup_{};
    std::wstring savedTitle_;
};

TEST_F(RaceOverviewScreen, EachModeListsItsRowsInABoxOfTheirHeight) {
    struct Case {
        int32_t mode;
        std::vector<std::wstring> labels;
    } cases[] = {
        {GAME_MODE_TIME_TRIAL, {L"Game Mode:", L"Track:", L"Length:", L"Car:"}},
        {GAME_MODE_SINGLE_RACE, {L"Game Mode:", L"Racers:", L"Track:", L"Length:", L"Laps:", L"Car:"}},
        {GAME_MODE_TINDREL_FERRAGO, {L"Game Mode:", L"Track:", L"Length:", L"Laps:"}},
        {GAME_MODE_BATTLE_TAG, {L"Game Mode:", L"Track:", L"Car:"}},
        {GAME_MODE_PRACTICE, {L"Game Mode:", L"Track:", L"Length:", L"Car:", L"Found Star:"}},
        {GAME_MODE_STUNT_ARENA, {L"Game Mode:", L"Car:", L"Stars:"}},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        Open();
        EXPECT_EQ(Labels(), c.labels) << "mode " << c.mode;
        const float n = float(c.labels.size());
        ASSERT_FALSE(gFake.boxes.empty());
        // Each row counts 18, each gap between rows 2, and the box adds 20 in all. Time trial has
        // four rows: 72 + 6 + 20 = 98.
        EXPECT_EQ(gFake.boxes.back().h, n * 18.0f + (n - 1.0f) * 2.0f + 20.0f) << "mode " << c.mode;
        // The rows 20 px apart, the box centred on the screen at rest.
        const menutest::DRAWN_TEXT* first = Find(L"Game Mode:");
        ASSERT_TRUE(first);
        // For four rows this is (480 - 78 - 20) / 2 + 5 = 196, the top of the centred box plus 5.
        EXPECT_EQ(first->y, (480.0f - (n * 20.0f - 2.0f) - 20.0f) / 2.0f + 5.0f);
        EXPECT_EQ(gFake.boxes.back().x + gFake.boxes.back().w / 2.0f, 320.0f);
        ScreenFrame(MENU_BACK);
        // The page may take several frames to leave, and the parent must be current again before
        // the next case pushes the screen. The limit of 200 frames keeps a page that never leaves
        // from hanging the test.
        for (int i = 0; i < 200 && gCurrentStateEngine != &gParentScreen; i++) ScreenFrame();
    }
    gSession.gameMode = GAME_MODE_TIME_TRIAL;
    // Four rows at a pitch of 20 less the last gap: 4 * 20 - 2 = 78, the box height of 98 without
    // its 20 of padding.
    EXPECT_EQ(GetOverviewLayout(GAME_MODE_TIME_TRIAL).contentHeight, 78.0f);
}

TEST_F(RaceOverviewScreen, TheValuesNameModeRacersTrackLengthLapsAndCar) {
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    Open();
    EXPECT_EQ(ValueOf(L"Game Mode:"), L"Single Race");
    EXPECT_EQ(ValueOf(L"Racers:"), L"8 (7 CPU)");
    // The space before the variant letters is drawn even when there are no letters, so it belongs
    // to the expected text.
    EXPECT_EQ(ValueOf(L"Track:"), L"Track 2 ");
    EXPECT_EQ(ValueOf(L"Length:"), L"431m");
    EXPECT_EQ(ValueOf(L"Laps:"), L"5");
    EXPECT_EQ(ValueOf(L"Car:"), L"Bruiser");
    // Random tracks show "Random" and still the variant letters.
    gSession.randomTracks = 1;
    // With both variants on, R comes before M in the title.
    gMenuRaceOptions.mirror = gMenuRaceOptions.reverse = 1;
    ScreenFrame();
    EXPECT_EQ(ValueOf(L"Track:"), L"Random RM");
    gSession.randomTracks = 0;
    gMenuRaceOptions.reverse = 0;
    ScreenFrame();
    EXPECT_EQ(ValueOf(L"Track:"), L"Track 2 M");
}

TEST_F(RaceOverviewScreen, PracticeAndStuntArenaShowTheirStars) {
    gSession.gameMode = GAME_MODE_PRACTICE;
    Open();
    EXPECT_EQ(ValueOf(L"Found Star:"), L"No");
    *GetLevelProgressFlags(2) |= 0x08;
    // The progress flags are read again for the drawing, so a single frame turns No into Yes
    // without reopening the screen.
    ScreenFrame();
    EXPECT_EQ(ValueOf(L"Found Star:"), L"Yes");
    *GetLevelProgressFlags(2) &= ~0x08;

    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    gStarProgress.collected = 4;
    gStarProgress.total = 9;
    // The mode changes while the screen stays open, and the next frame already lists the rows of
    // the new mode.
    ScreenFrame();
    EXPECT_EQ(ValueOf(L"Stars:"), L"4 of 9");
    EXPECT_EQ(Find(L"Track:"), nullptr);
}

TEST_F(RaceOverviewScreen, AChampionshipShowsItsCupAndRules) {
    gSession.gameMode = GAME_MODE_CHAMPIONSHIP;
    struct Case {
        int32_t cup;
        std::vector<std::wstring> lines;
    } cases[] = {
        {1, {L"Bronze Cup", L"Place 3rd or better in each", L"race to progress!", L"Finish top of the table to",
             L"access the next challenge!"}},
        {4, {L"Platinum Cup", L"Place 3rd or better in each", L"race to progress!", L"Finish top of the table and",
             L"be crowned \"Kestrune Master\"!"}},
        {5, {L"Autumn Series", L"6 races - most points wins"}},
    };
    // Cup 5 takes its title from this string and its number of races from the cup record, while
    // the other two cases show fixed texts.
    gCustomCupTitle = L"Autumn Series";
    gCups[5].roundCount = 6;
    for (const Case& c : cases) {
        gMenuRaceOptions.cup = c.cup;
        Open();
        EXPECT_EQ(gFake.cameraMoves.back(), 10);
        std::vector<std::wstring> lines;
        for (const menutest::DRAWN_TEXT& t : gFake.texts) lines.push_back(t.text);
        // The whole list of drawn texts is compared, so an extra line, such as a row of the
        // ordinary overview, would fail as well.
        EXPECT_EQ(lines, c.lines) << "cup " << c.cup;
        // Unlike the row box, this one keeps its height whether the cup has five lines or two.
        EXPECT_EQ(gFake.boxes.back().h, 130.0f);
        EXPECT_EQ(gFake.texts[0].colour, MENU_COLOUR_HIGHLIGHT);
        EXPECT_EQ(gFake.texts[1].y, gFake.texts[0].y + 26.0f);
        ScreenFrame(MENU_BACK);
        for (int i = 0; i < 200 && gCurrentStateEngine != &gParentScreen; i++) ScreenFrame();
    }
}

TEST_F(RaceOverviewScreen, BackInSingleRaceReturnsAtOnceElsewhereOnceThePageHasLeft) {
    struct Case {
        int32_t mode;
        int32_t action;
        int32_t status;
        bool atOnce;
    } cases[] = {
        {GAME_MODE_SINGLE_RACE, MENU_BACK, -1, true},
        {GAME_MODE_TIME_TRIAL, MENU_BACK, -1, false},
        {GAME_MODE_CHAMPIONSHIP, MENU_BACK, -1, false},
        {GAME_MODE_SINGLE_RACE, MENU_CONFIRM, 1, false},
        {GAME_MODE_STUNT_ARENA, MENU_CONFIRM, 1, false},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        Open();
        ASSERT_EQ(gMenu.currentPage, &gOverviewPage);
        EXPECT_EQ(gFake.cameraMoves.back(), c.mode == GAME_MODE_CHAMPIONSHIP ? 10 : 17);
        ScreenFrame(c.action);
        // Checked after exactly one frame: Back in a single race is already at the parent, while
        // the other cases still have their page sliding out.
        EXPECT_EQ(gCurrentStateEngine == &gParentScreen, c.atOnce) << "mode " << c.mode;
        int frames = 0;
        // Back is pressed on every frame of the slide. In the Confirm cases the status must still
        // be 1 at the end, so a Back that got through would show as -1. When the return was
        // immediate the loop does not run, and the parent gets no extra input.
        while (gCurrentStateEngine != &gParentScreen && frames < 200) {
            // Nothing further is taken while the page slides away.
            ScreenFrame(MENU_BACK);
            frames++;
        }
        EXPECT_EQ(gCurrentStateEngine, &gParentScreen) << "mode " << c.mode;
        EXPECT_EQ(gRaceOverviewScreen.status, c.status) << "mode " << c.mode;
        if (!c.atOnce) {
            EXPECT_GT(frames, 3) << "mode " << c.mode;
        }
    }
}

TEST_F(RaceOverviewScreen, TheBoxSlidesInWithThePage) {
    gSession.gameMode = GAME_MODE_TIME_TRIAL;
    gParentScreen.Push(&gRaceOverviewScreen);
    // One frame without settling catches the box while the page is still on its way in.
    ScreenFrame();
    ASSERT_FALSE(gFake.boxes.empty());
    const float start = gFake.boxes.back().x;
    Settle();
    const float rest = gFake.boxes.back().x;
    EXPECT_LT(start, rest - 200.0f);   // it came from the left with the page
    EXPECT_EQ(rest + gFake.boxes.back().w / 2.0f, 320.0f);
}

} // namespace
