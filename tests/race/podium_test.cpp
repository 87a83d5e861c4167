// The podium ceremony's banner, the order and timing of its drops, the
// winner's sparks, and the closing fade, run without a frontend room (no
// cars: the ceremony's states and timers alone).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../render/render_fixture.h"
#include "frontend/frontend_services.h"
#include "frontend/screen_fade.h"
#include "objects/sparks.h"
#include "objects/world_object.h"
#include "platform/frame_clock.h"
#include "race/championship.h"
#include "race/podium.h"
#include "race/progress_flags.h"
#include "race/race_services.h"
#include "race/split_screen.h"

namespace {

// Fixture for tests that drive the ceremony through its globals. It saves the ones other tests
// share, puts them back afterwards, and starts each test with a zeroed ceremony and no sparks or
// world objects left from an earlier one.
class PodiumTest : public kstest::RenderFrameTest {
protected:
    void SetUp() override
    {
        RenderFrameTest::SetUp();
        LoadDefaultTexts();
        savedInfo_ = gPodiumInfo;
        savedCup_ = gChampionship.cup;
        savedUnlock_ = gPendingUnlockMessage;
        savedFade_ = gScreenFadeMode;
        savedFrameDt_ = gFrameDt;
        // -1 means no unlock message is waiting; a value such as 7 would cut the banner down to
        // its first line.
        gPendingUnlockMessage = -1;
        gSplitSetupActive = 0;
        gPodium = PODIUM{};
        InitObjectPool();
        ResetSparks();
    }
    void TearDown() override
    {
        gPodiumInfo = savedInfo_;
        gChampionship.cup = savedCup_;
        gPendingUnlockMessage = savedUnlock_;
        gScreenFadeMode = savedFade_;
        gFrameDt = savedFrameDt_;
        gSplitSetupActive = 0;
        gPodium = PODIUM{};
        DestroyAllObjects();
        ResetSparks();
        RenderFrameTest::TearDown();
    }

    // Puts the ceremony at its first frame for a player in `place`, counted from 1. Split-screen
    // must be set before the call, because the car count depends on it.
    void Start(int32_t place)
    {
        gPodiumInfo = PODIUM_INFO{};
        gPodiumInfo.cupFinished = place <= 3;
        gPodiumInfo.playerPlace = place;
        gPodium = PODIUM{};
        // Place 5 alone gives 4 cars, the three on the podium and then the player's own; place 2,
        // or any place in split-screen, gives 3.
        gPodium.carCount = place > 3 && !gSplitSetupActive ? 4 : 3;
        // Run() finds the closing fade by seeing this mode change, so it must not already be
        // fading out.
        gScreenFadeMode = SCREEN_FADE_NONE;
    }

    // What happened at each frame of `seconds` at 60 frames a second.
    struct EVENT {
        float time;
        int32_t carsPlaced;
        float showTime;
        int32_t labelOn;
        int32_t sparksOn;
        int32_t sparks;   // podium sparks made so far
    };
    // Steps the ceremony and records an event only on frames where carsPlaced changes, so three
    // cars landing together make one event. A caller that wants the fade time passes a negative
    // *fadeAt; it receives the first frame's time and keeps it.
    std::vector<EVENT> Run(float seconds, float* fadeAt = nullptr)
    {
        std::vector<EVENT> drops;
        const float dt = 1.0f / 60.0f;
        int32_t placed = 0;
        // t is the time before the frame's step and gathers float error, hence the 0.05 s
        // tolerance in the tests, three frames at this rate.
        for (float t = 0.0f; t < seconds; t += dt) {
            gFrameDt = dt;
            UpdatePodiumCeremony();
            if (gPodium.carsPlaced != placed) {
                placed = gPodium.carsPlaced;
                // showTime is copied in the frame that placed the car, while it still holds the
                // full display time.
                drops.push_back({t, placed, gPodium.showTime, gPodium.labelOn, gPodium.sparksOn, gSparkTypeCounts[25]});
            }
            if (fadeAt && *fadeAt < 0.0f && gScreenFadeMode == SCREEN_FADE_OUT) *fadeAt = t;
        }
        return drops;
    }

    // Banner lines may be null, which a wstring cannot be built from; here null compares equal to
    // an empty line.
    static std::wstring Text(const wchar_t* text) { return text ? text : L""; }

    PODIUM_INFO savedInfo_{};
    int32_t savedCup_ = 0, savedUnlock_ = -1, savedFade_ = 0;
    float savedFrameDt_ = 0.0f;
};

TEST_F(PodiumTest, TheBannerNamesThePlaceAndWhatTheCupUnlocks)
{
    struct CASE {
        int32_t place, cup, unlock;
        bool split;
        std::wstring line1, line2, line3, closing;
        float height;
    };
    // A height of 142 goes with the further lines or a closing text, and 90 with the first line
    // alone. The last row shows that a place off the podium keeps 142 although every text is
    // empty.
    const CASE cases[] = {
        {1, 1, -1, false, L"YOU FINISHED 1ST!", L"SILVER CUP", L"IS UNLOCKED", L"", 142.0f},
        {1, 3, -1, false, L"YOU FINISHED 1ST!", Text(gTextTable[156]), L"IS UNLOCKED", L"", 142.0f},
        {1, 4, -1, false, L"YOU FINISHED 1ST!", L"", L"", Text(gTextTable[523]), 142.0f},
        {2, 2, -1, false, L"YOU FINISHED 2ND!", L"TRY TO COME IN HIGHER TO", L"UNLOCK THE NEXT CHALLENGE!", L"",
         142.0f},
        {3, 4, -1, false, L"YOU FINISHED 3RD!", L"", L"", Text(gTextTable[524]), 142.0f},
        // An unlock message waiting, a custom cup and split-screen keep the first line alone.
        {1, 1, 7, false, L"YOU FINISHED 1ST!", L"", L"", L"", 90.0f},
        {1, 5, -1, false, L"YOU FINISHED 1ST!", L"", L"", L"", 90.0f},
        {6, 2, -1, true, L"Championship finished!", L"", L"", L"", 90.0f},
        // Off the podium: no banner.
        {5, 1, -1, false, L"", L"", L"", L"", 142.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "place " << c.place << " cup " << c.cup << " split " << c.split);
        gSplitSetupActive = c.split ? 1 : 0;
        gPodiumInfo.playerPlace = c.place;
        gChampionship.cup = c.cup;
        gPendingUnlockMessage = c.unlock;
        wchar_t first[128];
        const PODIUM_BANNER_TEXT t = GetPodiumBannerText(first, 128);
        EXPECT_EQ(Text(t.line1), c.line1);
        EXPECT_EQ(Text(t.line2), c.line2);
        EXPECT_EQ(Text(t.line3), c.line3);
        EXPECT_EQ(Text(t.closing), c.closing);
        EXPECT_FLOAT_EQ(t.height, c.height);
    }
}

TEST_F(PodiumTest, CarsDropThirdSecondFirstOrTheThreeTogetherThenThePlayer)
{
    // Places count from 0 here, so slot 0 gives 2, the third-placed car. With false, slot 0 stands
    // for the whole podium and slot 3 is the player's car.
    EXPECT_EQ(GetPodiumSlotToPlace(0, true), 2);
    EXPECT_EQ(GetPodiumSlotToPlace(1, true), 1);
    EXPECT_EQ(GetPodiumSlotToPlace(2, true), 0);
    EXPECT_EQ(GetPodiumSlotToPlace(0, false), PODIUM_ALL_THREE);
    EXPECT_EQ(GetPodiumSlotToPlace(3, false), 3);
}

TEST_F(PodiumTest, AWinnersCeremonyShowsEachCarFiveSecondsWithTheWinnersSparks)
{
    Start(1);
    float fadeAt = -1.0f;
    const std::vector<EVENT> drops = Run(22.0f, &fadeAt);
    ASSERT_EQ(drops.size(), 3u);
    // A 3 s lead-in, then 5 s for each car: 3, 8 and 13. The fade follows at 13 + 5 + 3 = 21,
    // inside the 22 s run.
    const float starts[3] = {3.0f, 8.0f, 13.0f};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(drops[k].time, starts[k], 0.05f);
        EXPECT_FLOAT_EQ(drops[k].showTime, 5.0f);
        EXPECT_EQ(drops[k].labelOn, 1);
        EXPECT_EQ(drops[k].sparksOn, k == 2 ? 1 : 0);   // only the winner, the last to land
    }
    // The sparks rise and fall over the winner's five seconds, and only then.
    EXPECT_EQ(drops[2].sparks, 0);
    // Read after the whole run; the count was 0 when the winner landed, so these sparks came
    // later.
    EXPECT_GT(gSparkTypeCounts[25], 0);
    // The end: 3 s after the winner's five.
    EXPECT_NEAR(fadeAt, 21.0f, 0.05f);
    EXPECT_EQ(gPodium.state, PODIUM_END);
    EXPECT_EQ(gPodium.sparksOn, 0);
}

TEST_F(PodiumTest, AfterAGameOverTheThreeDropTogetherThenThePlayersCarAndTheEndWaitsLonger)
{
    Start(5);
    float fadeAt = -1.0f;
    const std::vector<EVENT> drops = Run(22.0f, &fadeAt);
    // Four cars but two events: carsPlaced goes from 0 to 3 in one frame, then to 4.
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_NEAR(drops[0].time, 3.0f, 0.05f);
    EXPECT_EQ(drops[0].carsPlaced, 3);
    EXPECT_FLOAT_EQ(drops[0].showTime, 7.0f);
    EXPECT_EQ(drops[0].labelOn, 0);
    EXPECT_NEAR(drops[1].time, 10.0f, 0.05f);
    EXPECT_EQ(drops[1].carsPlaced, 4);
    EXPECT_FLOAT_EQ(drops[1].showTime, 5.0f);
    EXPECT_EQ(drops[1].sparksOn, 0);
    EXPECT_EQ(gSparkTypeCounts[25], 0);
    // 5.5 s after the player's car has been shown.
    EXPECT_NEAR(fadeAt, 20.5f, 0.05f);
}

TEST_F(PodiumTest, ThePlaceLabelShrinksAndFadesInUntilItIsSmall)
{
    gPodium.carsPlaced = 1;
    gPodium.labelSize = 300.0f;
    gFrameDt = 0.1f;
    DrawPodiumPlaceLabel();
    // The label loses 500 units a second: 300 - 0.1 * 500 = 250.
    EXPECT_FLOAT_EQ(gPodium.labelSize, 250.0f);
    gFrameDt = 1.0f;
    DrawPodiumPlaceLabel();
    // A full second would take it to -250, so the size stops at its lower limit of 32.
    EXPECT_FLOAT_EQ(gPodium.labelSize, 32.0f);
}

} // namespace
