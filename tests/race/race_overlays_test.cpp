// The overlays drawn over a race besides the HUD, read back from the
// recording renderer: the 3-2-1-GO pose of the start countdown, the blink of
// the practice star, the championship standings panel and the results table.
#include <algorithm>
#include <string>
#include <vector>

#include "frontend/menu/panels.h"
#include "level/level_queries.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/championship.h"
#include "race/cup_levels.h"
#include "race/progress_flags.h"
#include "race/race_hud_fixture.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "race/session_state.h"

namespace {

using namespace kstest;

// ---- the countdown --------------------------------------------------------------------

TEST(CountdownPoseTest, ShowsEachNumberInItsSecondAndGoAfterTheStart)
{
    struct Case {
        int32_t countdownMs;
        uint32_t raceTimeMs;
        bool timing;
        float menuSlide;
        int32_t model;      // 3 go3, 2 go2, 1 go1, 0 gogo, -1 nothing
        float turn, y, z;
    };
    const Case cases[] = {
        {2999, 0, true, 0.0f, 3, 0.0f, -32.0f, 57.0f},        // go3 coming in, unturned
        {2950, 0, true, 0.0f, 3, 0.0f, -32.0f, 106.0f},       // "3" does not swing in
        {2050, 0, true, 0.0f, 3, -0.125f, -32.0f, 256.0f},    // go3 swinging out
        {1950, 0, true, 0.0f, 2, 0.125f, -32.0f, 256.0f},     // go2 swinging in
        {1500, 0, true, 0.0f, 2, 0.0f, -32.0f, 256.0f},       // facing the camera
        {0, 10, true, 0.0f, 0, 0.225f, -32.0f, 256.0f},       // GO swinging in
        {0, 950, true, 0.0f, 0, 0.0f, -32.0f, 106.0f},        // GO going back, not swinging out
        {0, 500, true, 1.0f, 0, 0.0f, -1544.0f, 256.0f},      // flown up with the result menu
        {0, 500, true, 0.5f, 0, 0.0f, -788.0f, 256.0f},
        {0, 1000, true, 0.0f, 0, 0.0f, -32.0f, 56.0f},
        {0, 1001, true, 0.0f, -1, 0.0f, 0.0f, 0.0f},          // a second after GO: gone
        {3000, 0, true, 0.0f, -1, 0.0f, 0.0f, 0.0f},          // before the last three seconds
        {5000, 0, true, 0.0f, -1, 0.0f, 0.0f, 0.0f},
        {1500, 0, false, 0.0f, -1, 0.0f, 0.0f, 0.0f},         // the online start is pending
        {0, 10, false, 0.0f, -1, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "c " << c.countdownMs << " r " << c.raceTimeMs << " timing " << c.timing
                                        << " slide " << c.menuSlide);
        const COUNTDOWN_POSE pose = GetCountdownPose(c.countdownMs, c.raceTimeMs, c.timing, c.menuSlide);
        EXPECT_EQ(pose.model, c.model);
        if (c.model < 0) continue;
        EXPECT_NEAR(pose.turn, c.turn, 1e-5f);
        EXPECT_NEAR(pose.y, c.y, 1e-3f);
        EXPECT_NEAR(pose.z, c.z, 1e-3f);
    }
}

// ---- the practice star ----------------------------------------------------------------

TEST(PracticeStarTest, BlinksForTwoSecondsAfterThePickupThenStays)
{
    const int32_t saved = gPracticeStarBlinkMs;
    gPracticeStarBlinkMs = 2000;
    int shown = 0, hidden = 0, frames = 0;
    while (gPracticeStarBlinkMs > 0 && frames < 1000) {
        const int32_t before = gPracticeStarBlinkMs;
        const bool drawn = StepPracticeStarBlink(1.0f / 60.0f);
        EXPECT_EQ(gPracticeStarBlinkMs, std::max(before - 16, 0));
        // Hidden while bit 6 of the timer is set.
        if (gPracticeStarBlinkMs > 0) {
            EXPECT_EQ(drawn, (gPracticeStarBlinkMs & 64) == 0) << gPracticeStarBlinkMs;
        }
        (drawn ? shown : hidden)++;
        frames++;
    }
    EXPECT_EQ(frames, 125);   // 2 s of 16 ms steps
    EXPECT_GT(shown, 40);
    EXPECT_GT(hidden, 40);
    // Steady from then on, as in a later race where the timer starts at 0.
    for (int i = 0; i < 120; ++i) EXPECT_TRUE(StepPracticeStarBlink(1.0f / 60.0f));
    EXPECT_EQ(gPracticeStarBlinkMs, 0);
    gPracticeStarBlinkMs = saved;
}

TEST(PracticeStarTest, ShownOnlyOnceItsProgressBitIsSet)
{
    const SESSION_STATE savedSession = gSession;
    const int32_t savedTimer = gPracticeStarBlinkMs;
    CAMERA* const savedCamera = gCurrentCamera;
    const float savedDt = gFrameDt;
    int32_t* flags = GetLevelProgressFlags(0);
    ASSERT_NE(flags, nullptr);
    const int32_t savedFlags = *flags;
    gSession.levelIndex = 0;
    gCurrentCamera = nullptr;   // nothing reaches the renderer
    gFrameDt = 0.1f;

    // Not collected: the star is not drawn and its blink does not run.
    *flags &= ~PROGRESS_PRACTICE_STAR;
    gPracticeStarBlinkMs = 2000;
    DrawPracticeStar();
    EXPECT_EQ(gPracticeStarBlinkMs, 2000);
    // Collected: the blink counts down with the frames.
    *flags |= PROGRESS_PRACTICE_STAR;
    DrawPracticeStar();
    EXPECT_EQ(gPracticeStarBlinkMs, 1900);

    *flags = savedFlags;
    gSession = savedSession;
    gPracticeStarBlinkMs = savedTimer;
    gCurrentCamera = savedCamera;
    gFrameDt = savedDt;
}

// ---- the standings panel and the results table ------------------------------------------

class OverlayDrawTest : public RaceHudTest {
protected:
    void SetUp() override
    {
        RaceHudTest::SetUp();
        savedChampionship = gChampionship;
        savedCup = gCups[CUP_CUSTOM];
        savedSetup = gRaceSetup;
        savedBox = gMenuBoxTexture;
        std::copy(std::begin(gFinishTable), std::end(gFinishTable), savedFinish);
        for (int i = 0; i < CUP_ENTRANTS; ++i) std::copy_n(gPlayerSlots[i].playerName, PLAYER_NAME_SIZE, savedNames[i]);
        savedPlayerCount = gPlayerCount;
        gMenuBoxTexture = hudPage;
        gStandingsAnimTime = 0.0f;
        gStandingsShown = 0;
        std::fill(std::begin(gFinishTable), std::end(gFinishTable), FINISH_ENTRY{});
    }
    void TearDown() override
    {
        gChampionship = savedChampionship;
        gCups[CUP_CUSTOM] = savedCup;
        gRaceSetup = savedSetup;
        gMenuBoxTexture = savedBox;
        std::copy(std::begin(savedFinish), std::end(savedFinish), gFinishTable);
        for (int i = 0; i < CUP_ENTRANTS; ++i) std::copy_n(savedNames[i], PLAYER_NAME_SIZE, gPlayerSlots[i].playerName);
        gPlayerCount = savedPlayerCount;
        gStandingsAnimTime = 0.0f;
        gStandingsShown = 0;
        RaceHudTest::TearDown();
    }

    // A custom cup of ten rounds with `played` rounds raced: entrant k has
    // finished every round in place k and is shown in slot order.
    static void Standings(int32_t played, int32_t round, int32_t rounds = CUP_MAX_ROUNDS)
    {
        gCups[CUP_CUSTOM].roundCount = rounds;
        CHAMPIONSHIP_STATE& c = gChampionship;
        c.cup = CUP_CUSTOM;
        c.round = round;
        c.raceEndState = CUP_RESULTS_COUNTING;
        gRaceSetup.entryCount = CUP_ENTRANTS;
        for (int32_t k = 0; k < CUP_ENTRANTS; ++k) {
            CHAMP_STANDING& s = c.sortedStandings[k];
            s = CHAMP_STANDING{};
            s.slot = k;
            s.points = 10 * (CUP_ENTRANTS - k);
            s.pending = k == 1 ? 6 : 0;
            std::fill(std::begin(s.place), std::end(s.place), -1);
            std::fill(s.place, s.place + played, k);
            std::snprintf(gPlayerSlots[k].playerName, PLAYER_NAME_SIZE, "Entrant%d", k);
        }
    }

    // The panel fully in: enough 16 ms frames for its 0.35 s slide.
    void DrawStandingsIn()
    {
        for (int i = 0; i < 30; ++i) {
            BeginRenderFrame(facade);
            DrawCupStandings();
        }
    }

    // n finishers in slot order, a second apart; gPlayerCount racers.
    void Finishers(int n, int racerCount)
    {
        Racers(std::max(n, 1));
        gPlayerCount = racerCount;
        gRaceSetup.entryCount = racerCount;
        for (int i = 0; i < n; ++i) {
            Slot(i).finishTimeMs = 60000u + 1000u * uint32_t(i);
            gFinishTable[i] = FINISH_ENTRY{Slot(i).finishTimeMs, &Slot(i)};
        }
    }

    // The rectangle of the box: the outline of its quads (everything but
    // the font), whose frame reaches 4 units beyond it on the pixel grid.
    static DrawnQuad BoxBounds()
    {
        DrawnQuad b{1e9f, 1e9f, -1e9f, -1e9f, 0, 0, 0, 0, 0, 0};
        for (const DrawnQuad& q : Quads()) {
            b.x0 = std::min({b.x0, q.x0, q.x1});
            b.y0 = std::min({b.y0, q.y0, q.y1});
            b.x1 = std::max({b.x1, q.x0, q.x1});
            b.y1 = std::max({b.y1, q.y0, q.y1});
        }
        return DrawnQuad{b.x0 + 4.5f, b.y0 + 4.5f, b.x1 - 3.5f, b.y1 - 3.5f, 0, 0, 0, 0, 0, 0};
    }

    CHAMPIONSHIP_STATE savedChampionship{};
    CUP savedCup{};
    RACE_SETUP savedSetup{};
    TextureHandle* savedBox = nullptr;
    FINISH_ENTRY savedFinish[std::size(gFinishTable)]{};
    char savedNames[CUP_ENTRANTS][PLAYER_NAME_SIZE]{};
    int32_t savedPlayerCount = 0;
};

TEST_F(OverlayDrawTest, StandingsShowOrdinalsUpToFiveRoundsAndNumbersFromSix)
{
    struct Case {
        int32_t round;                 // 0-based round just raced
        std::vector<std::wstring> shown, absent;
    };
    const Case cases[] = {
        {4, {L"1st", L"5th", L"8th", L"1", L"5"}, {L"6"}},
        {5, {L"1", L"6", L"8"}, {L"1st", L"8th"}},
        {9, {L"10"}, {L"1st"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.round);
        Standings(c.round + 1, c.round);
        gStandingsAnimTime = 0.0f;
        DrawStandingsIn();
        const std::vector<DrawnText> texts = Texts();
        for (const std::wstring& t : c.shown) EXPECT_NE(FindText(texts, t), nullptr) << std::string(t.begin(), t.end());
        for (const std::wstring& t : c.absent) EXPECT_EQ(FindText(texts, t), nullptr) << std::string(t.begin(), t.end());
        // The round columns share 210 units from x 252.
        const float cw = 210.0f / float(c.round + 1);
        const DrawnText* header = FindText(texts, L"1");
        ASSERT_NE(header, nullptr);
        EXPECT_NEAR((header->x + header->end) / 2.0f, 252.0f + 0.5f * cw, 1.0f);
    }
}

TEST_F(OverlayDrawTest, StandingsRowsPointsAndWhatIsStillToAdd)
{
    Standings(2, 1, 4);
    DrawStandingsIn();
    const std::vector<DrawnText> texts = Texts();
    // Congratulations on a round before the last.
    EXPECT_NE(FindText(texts, L"YOU QUALIFIED"), nullptr);
    EXPECT_EQ(FindText(texts, L"CHAMPIONSHIP FINISHED!"), nullptr);
    // Rows 20 apart from y 179 in the order given, points right-aligned at
    // 525 in yellow and what is still to add left-aligned at 533 in red.
    for (int k = 0; k < CUP_ENTRANTS; ++k) {
        SCOPED_TRACE(k);
        const std::wstring name = L"Entrant" + std::to_wstring(k);
        const DrawnText* row = FindText(texts, name);
        ASSERT_NE(row, nullptr);
        EXPECT_NEAR(row->x, 72.0f, 1.0f);
        EXPECT_NEAR(row->y, 179.0f + 20.0f * float(k), 1.0f);
        EXPECT_EQ(row->colour, 0xffebebebu);
        const std::wstring pointsText = std::to_wstring(10 * (CUP_ENTRANTS - k));
        const DrawnText* points = FindText(texts, pointsText);
        ASSERT_NE(points, nullptr);
        EXPECT_NEAR(points->end - 2.0f, 525.0f, 2.5f);
        EXPECT_EQ(points->colour, 0xffebeb10u);
    }
    const DrawnText* pending = FindText(texts, L"+6");
    ASSERT_NE(pending, nullptr);
    EXPECT_NEAR(pending->x, 533.0f, 1.0f);
    EXPECT_NEAR(pending->y, 199.0f, 1.0f);
    EXPECT_EQ(pending->colour, 0xffeb1010u);
    EXPECT_EQ(FindText(texts, L"+0"), nullptr);

    // The last round: the cup is finished.
    Standings(4, 3, 4);
    DrawStandingsIn();
    EXPECT_TRUE(HasText(L"CHAMPIONSHIP FINISHED!"));
    EXPECT_FALSE(HasText(L"YOU QUALIFIED"));
}

TEST_F(OverlayDrawTest, StandingsSlideInFromTheLeftAndOutOnceShown)
{
    Standings(1, 0, 4);
    // Not drawn outside the counting state.
    gChampionship.raceEndState = CUP_RESULTS_FINISHED;
    BeginRenderFrame(facade);
    DrawCupStandings();
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(gStandingsAnimTime, 0.0f);

    gChampionship.raceEndState = CUP_RESULTS_COUNTING;
    BeginRenderFrame(facade);
    DrawCupStandings();
    EXPECT_NEAR(gStandingsAnimTime, kDt / 0.35f, 1e-5f);
    const std::vector<DrawnText> earlyTexts = Texts();
    const DrawnText* early = FindText(earlyTexts, L"Entrant0");
    ASSERT_NE(early, nullptr);
    EXPECT_LT(early->x, 72.0f - 300.0f);   // still far to the left
    for (int i = 0; i < 21; ++i) {
        BeginRenderFrame(facade);
        DrawCupStandings();
    }
    EXPECT_EQ(gStandingsAnimTime, 1.0f);
    EXPECT_FALSE(IsStandingsOverlayGone());

    // Every point shown: out over 0.35 s, and gone only then.
    gStandingsShown = 1;
    int frames = 0;
    while (!IsStandingsOverlayGone() && frames < 100) {
        BeginRenderFrame(facade);
        DrawCupStandings();
        frames++;
    }
    EXPECT_GE(frames, 21);   // 0.35 s of 1/60 s frames
    EXPECT_LE(frames, 22);
    EXPECT_EQ(gStandingsAnimTime, 0.0f);
}

TEST_F(OverlayDrawTest, ResultsTableOneColumnUpToTwelveRacersTwoFromThirteen)
{
    struct Case {
        int racers;
        float width, top, height;
        int rowsPerColumn;
        float rowStep;
    };
    const Case cases[] = {
        {12, 560.0f, 150.0f, 12 * 20.0f + 48.0f, 12, 20.0f},
        {13, 608.0f, 116.0f, 7 * 15.0f + 45.0f, 7, 15.0f},
        {16, 608.0f, 116.0f, 8 * 15.0f + 45.0f, 8, 15.0f},
    };
    const float offset = 20.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.racers);
        Finishers(c.racers, c.racers);
        BeginRenderFrame(facade);
        EXPECT_EQ(DrawResultsTable(offset), c.racers);
        const DrawnQuad box = BoxBounds();
        EXPECT_NEAR(box.x0, (640.0f - c.width) / 2.0f, 1.0f);
        EXPECT_NEAR(box.x1 - box.x0, c.width, 1.0f);
        EXPECT_NEAR(box.y0, c.top + offset, 1.0f);
        EXPECT_NEAR(box.y1 - box.y0, c.height, 1.0f);

        const std::vector<DrawnText> texts = Texts();
        const DrawnText* title = FindText(texts, L"Race Results");
        ASSERT_NE(title, nullptr);
        const bool big = c.racers > 12;
        const float rowTop = (big ? 154.0f : 190.0f) + offset;
        for (int n = 0; n < c.racers; ++n) {
            SCOPED_TRACE(n);
            const std::wstring place = (n + 1 < 10 ? L"0" : L"") + std::to_wstring(n + 1);
            const DrawnText* row = FindText(texts, place);
            ASSERT_NE(row, nullptr);
            const int column = n / c.rowsPerColumn;
            EXPECT_NEAR(row->y, rowTop + float(n % c.rowsPerColumn) * c.rowStep, 1.0f);
            EXPECT_NEAR(row->x, (640.0f - c.width) / 2.0f + 16.0f + float(column) * (big ? c.width / 2.0f : 0.0f), 1.0f);
            EXPECT_NEAR(row->scale, big ? 0.8f : 1.0f, 1e-3f);
        }
        EXPECT_EQ(gHudPosition, 1);   // the view player finished first
    }
}

TEST_F(OverlayDrawTest, ResultsTableWithoutFinishersIsAnEmptyBox)
{
    Finishers(0, 8);
    BeginRenderFrame(facade);
    EXPECT_EQ(DrawResultsTable(0.0f), 0);
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(Quads().empty());
    EXPECT_EQ(gHudPosition, 0);
}

TEST_F(OverlayDrawTest, ResultsTableShrinksALongNameIntoTheRoomLeft)
{
    // A large HUD on thirteen racers leaves a narrow column; the canvas
    // shows HUD units 1.5 times as large.
    const float hud = 1.5f;
    gPlayerSettings.hud_scale = 150;
    Finishers(13, 13);
    std::snprintf(Slot(2).playerName, sizeof Slot(2).playerName, "%s", "ABCDEFGHIJKLMNOP");
    std::snprintf(Slot(3).playerName, sizeof Slot(3).playerName, "%s", "Al");
    BeginRenderFrame(facade);
    DrawResultsTable(0.0f);
    const std::vector<DrawnText> texts = Texts();
    // At most sixteen characters, shrunk to end before the time's room.
    const DrawnText* longName = FindText(texts, L"ABCDEFGHIJKLMNOP");
    ASSERT_NE(longName, nullptr);
    const DrawnText* shortName = FindText(texts, L"Al");
    ASSERT_NE(shortName, nullptr);
    EXPECT_NEAR(shortName->scale, 0.8f * hud, 1e-3f);
    EXPECT_LT(longName->scale, 0.8f * hud - 0.1f);
    const DrawnText* time = FindText(texts, L"01:02:000");
    ASSERT_NE(time, nullptr);
    EXPECT_LE(longName->end - 2.0f * longName->scale, time->x - 12.0f * hud + 0.5f);
    EXPECT_GT(longName->end, time->x - 14.0f * hud);   // and uses the room it has
    // It stays on the row's baseline: its top moves down by what it lost.
    const DrawnText* place = FindText(texts, L"03");
    ASSERT_NE(place, nullptr);
    // (to the pixel the glyphs snap to)
    const float drop = (0.8f * hud - longName->scale) * 10.0f;
    EXPECT_GT(drop, 3.0f);
    EXPECT_NEAR(longName->y, place->y + drop, 1.01f);
}

} // namespace
