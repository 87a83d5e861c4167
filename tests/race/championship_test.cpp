// Championships: the CPU field drawn from the rating pools, the results flow
// after a round (points, retry, game over, the standings panel's keys), the
// order of the standings and the step to the next round, on a catalogue of
// sixty cars written by the test (car i has rating i mod 5).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/game_sound_system.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/question_dialog.h"
#include "frontend/menu/text_table.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/championship.h"
#include "race/cup_levels.h"
#include "race/race_checks.h"
#include "race/race_message.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// Tests the championship functions by setting their globals by hand and checking what they leave
// there; no race is loaded or stepped. Control runs from StartChampionship, which builds the
// pools, the field and zeroed standings, through finish places put in gPlayerSlots, to
// UpdateChampionshipResults, which moves raceEndState on frame by frame. AdvanceChampionship comes
// last: it acts on nextAction and returns 1 when another race follows. RoundRaced jumps straight
// to the point where a round is over and the next key records it. All this state is global, so the
// fixture saves it before each test and puts it back afterwards.
constexpr int32_t kCars = 60;

// Cars 22 and 27 to 34 must stay out of the CPU field. The test holds its own copy of that rule,
// so a change to the reserved cars in the game has to be matched here.
bool IsReserved(int32_t car) { return car == 22 || (car >= 27 && car <= 34); }

// A test that changes a global not listed among the saved members must restore it itself, as the
// test of the continue message does with gViewFinishTimeMs; otherwise the value leaks into later
// tests.
class ChampionshipTest : public ::testing::Test {
protected:
    // Everything is saved first and only then overwritten, so TearDown brings back the state from
    // before the test and not the test catalogue.
    void SetUp() override
    {
        LoadDefaultTexts();
        savedInfo = gCarInfo;
        savedCount = gCarCount;
        savedInstalled = gCarInstalled;
        // The extended records are reached by car number and live outside the cars vector, so they
        // are copied one by one; swapping gCarInfo alone would leave the cpuSelectable changes
        // behind.
        for (int32_t car = 0; car < kCars; ++car) savedExt[car] = *GetCarInfoExt(car);
        savedLevel20 = gLevel20Installed;
        savedChampionship = gChampionship;
        savedPodium = gPodiumInfo;
        savedPodiumPending = gPodiumPending;
        savedOptions = gMenuRaceOptions;
        savedCar = gSelectedCar;
        savedSetup = gRaceSetup;
        savedSession = gSession;
        std::copy(std::begin(gCups), std::end(gCups), savedCups);
        std::copy(gPlayerSlots, gPlayerSlots + CUP_ENTRANTS, savedSlots);
        savedRandom = ks::gGameplayRandom;
        savedFrameDt = gFrameDt;
        savedMessage = gRaceMessage;
        savedAnswer = gQuestionAnswer;

        cars.assign(kCars, CAR_INFO{});
        for (int32_t car = 0; car < kCars; ++car) {
            // The ratings cycle 0, 1, 2, 3, 4 through the catalogue, so a car's rating can be read
            // off its number: car 48 has rating 3. The pool and field checks below rely on this.
            cars[size_t(car)].rating = car % CUP_RATING_COUNT;
            // These names have 17 or 18 characters, longer than the 15 a grid entry keeps, so the
            // cut made for CPU cars is visible in a test.
            std::snprintf(cars[size_t(car)].name, sizeof cars[size_t(car)].name, "Model %d long name", car);
            GetCarInfoExt(car)->cpuSelectable = 1;
        }
        // gCarInfo points into the vector's storage from here on, so cars must not grow or be
        // reassigned during a test.
        gCarInfo = cars.data();
        gCarCount = kCars;
        gCarInstalled.assign(kCars, 1);
        gLevel20Installed = 0;
        // Car 3 has rating 3. Cups 3 and 4 draw CPU cars of that rating, so there the draw has to
        // pass over the player's car; cups 1 and 2 do not.
        gSelectedCar = 3;
        gMenuRaceOptions.cup = 1;
        gChampionship = CHAMPIONSHIP_STATE{};
        gPodiumInfo = PODIUM_INFO{};
        gPodiumPending = false;
        gRaceMessage = RACE_MESSAGE{};
        gStandingsAnimTime = 0.0f;
        gStandingsShown = 0;
        gFrameDt = 1.0f / 60.0f;
        // A fixed seed makes the drawn field the same on each run, whatever tests ran before.
        ks::gGameplayRandom.Seed(1234);
    }
    // Puts the saved globals back while cars still exists, so gCarInfo is not left pointing at a
    // destroyed vector.
    void TearDown() override
    {
        gCarInfo = savedInfo;
        gCarCount = savedCount;
        gCarInstalled = savedInstalled;
        for (int32_t car = 0; car < kCars; ++car) *GetCarInfoExt(car) = savedExt[car];
        gLevel20Installed = savedLevel20;
        gChampionship = savedChampionship;
        gPodiumInfo = savedPodium;
        gPodiumPending = savedPodiumPending;
        gMenuRaceOptions = savedOptions;
        gSelectedCar = savedCar;
        gRaceSetup = savedSetup;
        gSession = savedSession;
        std::copy(std::begin(savedCups), std::end(savedCups), gCups);
        std::copy(savedSlots, savedSlots + CUP_ENTRANTS, gPlayerSlots);
        ks::gGameplayRandom = savedRandom;
        gFrameDt = savedFrameDt;
        gRaceMessage = savedMessage;
        gQuestionAnswer = savedAnswer;
        // The panel's two globals are set to zero rather than restored, and the menu is set up
        // afresh, so a question page requested by one test is not still requested in the next.
        gStandingsAnimTime = 0.0f;
        gStandingsShown = 0;
        InitMenu(gMenu);
    }

    // A started championship of `cup` whose round `round` every entrant has
    // raced, entrant k finishing in places[k] (0-based, -1 not at all).
    void RoundRaced(int32_t cup, int32_t round, const std::array<int32_t, CUP_ENTRANTS>& places, int32_t tries)
    {
        // The cup has to be chosen before StartChampionship, which reads it from the menu options.
        gMenuRaceOptions.cup = cup;
        // The custom cup borrows the rounds of cup 1, because StartChampionship throws for a cup
        // with no rounds.
        if (cup == CUP_CUSTOM) gCups[CUP_CUSTOM] = gCups[1];
        StartChampionship();
        CHAMPIONSHIP_STATE& c = gChampionship;
        // These fields are written after StartChampionship because it sets the round to 0 and the
        // tries to 3, which would undo them.
        c.round = round;
        c.triesLeft = tries;
        // In this state the player's finish has already been noticed, so the next Frame(true)
        // records the round, while a Frame without a key changes nothing.
        c.raceEndState = CUP_RESULTS_FINISHED;
        // No grid is built here, so the entry count that the sort and the recording work with is
        // filled in by hand.
        gRaceSetup.entryCount = CUP_ENTRANTS;
        for (int32_t k = 0; k < CUP_ENTRANTS; ++k) {
            gPlayerSlots[k].finishPlace = places[size_t(k)];
            // A time of 0 marks an entrant that did not finish. Otherwise the time grows with the
            // place: place 0 gets 60000 ms and place 2 gets 62000 ms.
            gPlayerSlots[k].finishTimeMs = places[size_t(k)] < 0 ? 0u : 60000u + 1000u * uint32_t(places[size_t(k)]);
        }
    }

    // The results flow for a frame, with or without a key.
    static void Frame(bool key = false) { UpdateChampionshipResults(key); }

    // Backs gCarInfo for the length of a test.
    std::vector<CAR_INFO> cars;
    CAR_INFO* savedInfo = nullptr;
    int32_t savedCount = 0;
    std::vector<uint8_t> savedInstalled;
    std::map<int32_t, CAR_INFO_EXT> savedExt;
    int32_t savedLevel20 = 0;
    CHAMPIONSHIP_STATE savedChampionship{};
    PODIUM_INFO savedPodium{};
    bool savedPodiumPending = false;
    MENU_RACE_OPTIONS savedOptions{};
    int32_t savedCar = 0;
    RACE_SETUP savedSetup{};
    SESSION_STATE savedSession{};
    CUP savedCups[CUP_COUNT]{};
    // Covers the first CUP_ENTRANTS slots, which are the ones RoundRaced writes.
    PLAYER_SLOT savedSlots[CUP_ENTRANTS]{};
    ks::RandomStream savedRandom{};
    float savedFrameDt = 0.0f;
    RACE_MESSAGE savedMessage{};
    int32_t savedAnswer = 0;
};

// ---- the CPU field ---------------------------------------------------------------------

TEST_F(ChampionshipTest, PoolsLeaveOutReservedCarsAndFollowTheConsoleLevel)
{
    for (const int32_t level20 : {0, 1}) {
        SCOPED_TRACE(level20);
        gLevel20Installed = level20;
        // Gathers the cars over all four numbered cups, so the checks after the loop look at the
        // union of their pools.
        std::set<int32_t> seen;
        for (int32_t cup = 1; cup <= 4; ++cup) {
            gMenuRaceOptions.cup = cup;
            StartChampionship();
            for (int32_t rating = 0; rating < CUP_RATING_COUNT; ++rating)
                for (const int32_t car : gCupCarPools[rating]) {
                    // A car filed under the wrong rating shows up here, since its number modulo 5
                    // is its rating.
                    EXPECT_EQ(car % CUP_RATING_COUNT, rating) << car;
                    seen.insert(car);
                }
        }
        for (const int32_t car : seen) {
            EXPECT_FALSE(IsReserved(car)) << car;
            // Without the level the numbered cups stop at car 34, with it at car 48. Cars 49 to 59
            // are installed and selectable in this catalogue and must still stay out.
            EXPECT_LT(car, level20 ? 49 : 35) << car;
        }
        // Car 26 is the last one before the reserved run 27 to 34 and belongs to the pools in both
        // settings, while 40 and 48 come in only with the level.
        EXPECT_EQ(seen.count(26), 1u);
        EXPECT_EQ(seen.count(40), size_t(level20));
        EXPECT_EQ(seen.count(48), size_t(level20));
    }
    // The custom cup takes every CPU-selectable car, add-ons included.
    gMenuRaceOptions.cup = CUP_CUSTOM;
    gCups[CUP_CUSTOM] = gCups[1];
    StartChampionship();
    // Car 55 lies past the limit of 48 that holds for the numbered cups, so finding it once shows
    // the custom cup has no such limit. Car 30 is selectable too but reserved, and the custom cup
    // still leaves it out.
    EXPECT_EQ(std::count(gCupEligibleCars.begin(), gCupEligibleCars.end(), 55), 1);
    EXPECT_EQ(std::count(gCupEligibleCars.begin(), gCupEligibleCars.end(), 30), 0);
    // A car its file marks as not CPU-selectable never races as one.
    GetCarInfoExt(5)->cpuSelectable = 0;
    // The eligible list is built when a championship starts, so a changed flag takes effect only
    // after another start.
    StartChampionship();
    EXPECT_EQ(std::count(gCupEligibleCars.begin(), gCupEligibleCars.end(), 5), 0);
}

// Each row of counts adds up to seven, the eight entrants less the player; cup 2, for example,
// takes four Amateurs and three Advanced cars. Row 0 only fills the place of cup 0, as the loop
// begins at cup 1.
TEST_F(ChampionshipTest, FieldTakesEachCupsRatingsWithoutRepeatsWhileThePoolLasts)
{
    // CPU cars per rating: Rookie, Amateur, Advanced, Semi-Pro, Pro.
    const std::array<std::array<int32_t, CUP_RATING_COUNT>, 5> counts = {{
        {}, {7, 0, 0, 0, 0}, {0, 4, 3, 0, 0}, {0, 0, 4, 3, 0}, {0, 0, 1, 3, 3}}};
    // With the console level's cars every rating has nine or more.
    gLevel20Installed = 1;
    for (int32_t cup = 1; cup <= 4; ++cup) {
        SCOPED_TRACE(cup);
        gMenuRaceOptions.cup = cup;
        StartChampionship();
        EXPECT_EQ(gCupFieldCars[0], gSelectedCar);
        std::array<int32_t, CUP_RATING_COUNT> byRating{};
        // Counting starts at entrant 1 because entrant 0 is the player, whose car may have a
        // rating the cup does not draw.
        for (int32_t k = 1; k < CUP_ENTRANTS; ++k) byRating[size_t(gCupFieldCars[k] % CUP_RATING_COUNT)]++;
        EXPECT_EQ(byRating, counts[size_t(cup)]);
        // The player's car (3, Semi-Pro) is taken: no CPU car repeats it or another.
        const std::set<int32_t> field(gCupFieldCars, gCupFieldCars + CUP_ENTRANTS);
        // A set drops duplicates, so eight members mean that the seven CPU cars differ from each
        // other and from the player's car.
        EXPECT_EQ(field.size(), size_t(CUP_ENTRANTS));
        for (int32_t k = 0; k < CUP_ENTRANTS; ++k) {
            EXPECT_EQ(gChampionship.standings[k].slot, k);
            EXPECT_EQ(gChampionship.standings[k].car, gCupFieldCars[k]);
            EXPECT_EQ(gChampionship.standings[k].points, 0);
        }
        EXPECT_EQ(gChampionship.round, 0);
        EXPECT_EQ(gChampionship.triesLeft, 3);
    }

    // Two Rookies left: the seven Rookie places repeat them.
    for (int32_t car = 0; car < kCars; ++car)
        GetCarInfoExt(car)->cpuSelectable = car % CUP_RATING_COUNT != 0 || car == 10 || car == 15;
    gMenuRaceOptions.cup = 1;
    StartChampionship();
    for (int32_t k = 1; k < CUP_ENTRANTS; ++k) EXPECT_TRUE(gCupFieldCars[k] == 10 || gCupFieldCars[k] == 15);
    // Both remaining cars have to turn up: a short pool is used up before it repeats, rather than
    // one car filling all seven places.
    EXPECT_NE(std::count(gCupFieldCars, gCupFieldCars + CUP_ENTRANTS, 10), 0);
    EXPECT_NE(std::count(gCupFieldCars, gCupFieldCars + CUP_ENTRANTS, 15), 0);

    // No Rookie at all: any eligible car.
    for (int32_t car = 0; car < kCars; ++car) GetCarInfoExt(car)->cpuSelectable = car % CUP_RATING_COUNT != 0;
    StartChampionship();
    // An empty rating is no error as long as some car is eligible; the places then go to cars of
    // other ratings, here 1 to 4.
    for (int32_t k = 1; k < CUP_ENTRANTS; ++k) EXPECT_NE(gCupFieldCars[k] % CUP_RATING_COUNT, 0);
}

// Each case breaks one condition only, so the order in which StartChampionship checks candidates
// and rounds is not fixed by this test.
TEST_F(ChampionshipTest, RefusesAFieldWithoutCandidatesAndACupWithoutRounds)
{
    struct Case {
        const char* name;
        int32_t cup;
        int32_t rounds;      // of the custom cup
        bool candidates;
        const char* error;
    };
    const Case cases[] = {
        {"no CPU-selectable car", 1, 4, false, "Championship requires a CPUSelectable car"},
        {"custom cup without candidates", CUP_CUSTOM, 3, false, "Championship requires a CPUSelectable car"},
        {"custom cup without rounds", CUP_CUSTOM, 0, true, "Championship cup has no rounds"},
        {"the empty cup", 0, 0, true, "Championship cup has no rounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t car = 0; car < kCars; ++car) GetCarInfoExt(car)->cpuSelectable = c.candidates;
        gCups[CUP_CUSTOM] = gCups[1];
        // The round count is changed on the custom cup alone. The first case runs cup 1, which
        // keeps its own rounds, and fails for want of cars.
        gCups[CUP_CUSTOM].roundCount = c.rounds;
        gMenuRaceOptions.cup = c.cup;
        try {
            StartChampionship();
            // Reached only if StartChampionship returns normally. An exception of another type
            // would pass the handler and fail the test as well.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST_F(ChampionshipTest, EachRoundRacesItsLevelLapsAndVariantAgainstTheField)
{
    gMenuRaceOptions.cup = 4;
    gMenuRaceOptions.pickups = 0;
    // Level 4, ten laps, mirrored and reversed: the variant flags are both set, so a dropped one
    // shows up as 0 in the session.
    gCups[4].rounds[2] = {4, 10, 1, 1};
    StartChampionship();
    // The round is moved on after the start, which resets it to 0, and before
    // StartChampionshipRace, which picks the level by it.
    gChampionship.round = 2;
    StartChampionshipRace();
    EXPECT_EQ(gSession.gameMode, GAME_MODE_CHAMPIONSHIP);
    EXPECT_EQ(gSession.levelIndex, 4);
    EXPECT_EQ(gSession.laps, 10);
    EXPECT_EQ(gSession.mirror, 1);
    EXPECT_EQ(gSession.reverse, 1);
    EXPECT_EQ(gSession.pickups, 0);
    EXPECT_EQ(gRaceSetup.gameMode, GAME_MODE_CHAMPIONSHIP);
    EXPECT_EQ(gRaceSetup.laps, 10);
    // ASSERT ends the test here on a wrong count, before the loop reads eight grid entries.
    ASSERT_EQ(gRaceSetup.entryCount, CUP_ENTRANTS);
    EXPECT_EQ(gRaceSetup.humanCount, 1);
    for (int32_t k = 0; k < CUP_ENTRANTS; ++k) {
        SCOPED_TRACE(k);
        const GRID_ENTRY& e = gRaceSetup.entries[k];
        EXPECT_EQ(e.car, gChampionship.standings[k].car);
        EXPECT_EQ(e.kind, k == 0 ? GRID_KIND_HUMAN : GRID_KIND_CPU);
        EXPECT_EQ(e.controlSource, k == 0 ? CONTROL_SOURCE_LOCAL : CONTROL_SOURCE_NONE);
        // A CPU car races under the first 15 characters of its name.
        if (k > 0) {
            // Car 12, for example, is called "Model 12 long name" in the catalogue and races as
            // "Model 12 long n".
            EXPECT_EQ(std::string(e.name), std::string(cars[size_t(e.car)].name).substr(0, 15));
        }
    }
}

// ---- the results flow ------------------------------------------------------------------

TEST_F(ChampionshipTest, TheContinueMessageWaitsForThePlayersFinish)
{
    gChampionship.raceEndState = CUP_RESULTS_WAITING;
    // The fixture does not save this global, so the test keeps the old value and writes it back at
    // its end.
    const uint32_t savedFinish = gViewFinishTimeMs;
    gViewFinishTimeMs = 0;
    // While the player's finish time is 0 even a key does nothing: the state stays and no message
    // is posted.
    Frame(true);
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_WAITING);
    EXPECT_EQ(gRaceMessage.timeLeft, 0.0f);
    gViewFinishTimeMs = 61000;
    Frame();
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_FINISHED);
    EXPECT_EQ(std::wstring(gRaceMessage.line1), L"Press any button to continue");
    EXPECT_EQ(gRaceMessage.colour1, 0x10EB10u);
    // This priority is one below the highest, so a message posted at 0x7FFFFFFF is not replaced by
    // the prompt.
    EXPECT_EQ(gRaceMessage.priority, 0x7FFFFFFE);
    // A message of the top priority stays.
    gChampionship.raceEndState = CUP_RESULTS_WAITING;
    PostRaceMessage(L"Top", L"", 0, 0, 0x7FFFFFFF, 2.0f);
    Frame();
    EXPECT_EQ(std::wstring(gRaceMessage.line1), L"Top");
    // The state moves on even though the prompt could not be shown, so the results do not hang
    // behind another message.
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_FINISHED);
    gViewFinishTimeMs = savedFinish;
}

TEST_F(ChampionshipTest, PodiumPlacesCountThePointsUpAndKeysHurryThemAndEndThePanel)
{
    // The player, entrant 0, comes second (places count from 0). A place from 0 to 2 passes the
    // round; place 3 leads to the retry question tested further down.
    RoundRaced(1, 0, {1, 0, 2, 3, 4, 5, 6, 7}, 3);
    Frame();
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_FINISHED);   // a key is needed
    Frame(true);
    ASSERT_EQ(gChampionship.raceEndState, CUP_RESULTS_COUNTING);
    EXPECT_EQ(gChampionship.nextAction, CUP_NEXT_ROUND);
    EXPECT_EQ(gSession.paused, 1);
    const std::array<int32_t, CUP_ENTRANTS> points = {6, 10, 4, 3, 2, 1, 0, 0};
    for (int32_t k = 0; k < CUP_ENTRANTS; ++k) {
        // The finish is stored under the index of the round, here 0, so later rounds do not
        // overwrite it.
        EXPECT_EQ(gChampionship.standings[k].place[0], gPlayerSlots[k].finishPlace);
        EXPECT_EQ(gChampionship.standings[k].timeMs[0], gPlayerSlots[k].finishTimeMs);
        // The round's points wait in pending and move over to points step by step. By place they
        // are 10, 6, 4, 3, 2, 1, 0, 0, which makes 26 a round.
        EXPECT_EQ(gChampionship.standings[k].pending, points[size_t(k)]);
        EXPECT_EQ(gChampionship.standings[k].points, 0);
    }

    // Two seconds before the first point, then one point each 0.2 s.
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_EQ(gChampionship.standings[1].points, 0);
    // At 1/60 s a frame the 120 frames above come to 2 s, and the first point falls within the
    // next two. The spare frame leaves room for rounding in the summed float times.
    for (int i = 0; i < 2; ++i) Frame();
    EXPECT_EQ(gChampionship.standings[1].points, 1);
    EXPECT_EQ(gChampionship.standings[7].points, 0);
    // Twelve frames are 0.2 s, one more step: entrant 1 now has 2 of its 10 points and 8 pending.
    for (int i = 0; i < 12; ++i) Frame();
    EXPECT_EQ(gChampionship.standings[1].points, 2);
    EXPECT_EQ(gChampionship.standings[1].pending, 8);
    // Sorted as they count: slots 0..4 are level on 2 points, and the
    // worse place of this round comes first.
    EXPECT_EQ(gChampionship.sortedStandings[0].slot, 4);
    // Entrants 4, 3, 2, 0 and 1 share 2 points and finished in places 4, 3, 2, 1 and 0, so they
    // stand in that order. Entrant 5 had a single point to gain and comes after them.
    EXPECT_EQ(gChampionship.sortedStandings[4].slot, 1);
    EXPECT_EQ(gChampionship.sortedStandings[5].slot, 5);

    // A key adds every point left at once; the panel stays.
    gStandingsAnimTime = 1.0f;
    Frame(true);
    for (int32_t k = 0; k < CUP_ENTRANTS; ++k) {
        EXPECT_EQ(gChampionship.standings[k].points, points[size_t(k)]);
        EXPECT_EQ(gChampionship.standings[k].pending, 0);
    }
    EXPECT_EQ(gStandingsShown, 0);
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_COUNTING);
    // Once all points are in, the player's 6 are behind entrant 1's 10, hence second. This place
    // counts from 1, unlike finishPlace.
    EXPECT_EQ(gPodiumInfo.playerPlace, 2);
    // The next sends the panel out; the results end once it is out.
    Frame(true);
    // The value 1 here goes with the panel being sent out; it was still 0 while the points were
    // counted.
    EXPECT_EQ(gStandingsShown, 1);
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_COUNTING);
    // A panel still on its way out keeps the results open; they end only when the time is down to
    // 0.
    gStandingsAnimTime = 0.4f;
    Frame();
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_COUNTING);
    gStandingsAnimTime = 0.0f;
    Frame();
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_DONE);
    EXPECT_EQ(gRaceMessage.priority, 0x7FFFFFFF);   // the message is blanked
    EXPECT_EQ(gRaceMessage.line1[0], L'\0');
}

TEST_F(ChampionshipTest, TheResultsSoundTheRoundEachPointCountedAndTheEnd)
{
    kstest::ScopedGameSound sound;
    // The log is not emptied during the test, so each expected list repeats the earlier sounds: 19
    // when the round is recorded, 18 for a counting step, 20 at the end.
    auto sounds = [] {
        std::vector<std::pair<uint32_t, int32_t>> out;   // sound, volume
        for (const SoundEventRecord& e : gSoundEventLog) out.emplace_back(e.sound, e.volume);
        return out;
    };
    using Log = std::vector<std::pair<uint32_t, int32_t>>;
    RoundRaced(1, 0, {0, 1, 2, 3, 4, 5, 6, 7}, 3);
    gStandingsAnimTime = 1.0f;   // the panel is in
    Frame(true);
    EXPECT_EQ(sounds(), (Log{{19, 127}}));
    // A tick for each step that counts a point, none while nothing moves.
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_EQ(sounds(), (Log{{19, 127}}));
    for (int i = 0; i < 2; ++i) Frame();
    // Six entrants gain a point in this step, yet it sounds once: the tick belongs to the step,
    // not to the entrant.
    EXPECT_EQ(sounds(), (Log{{19, 127}, {18, 127}}));
    Frame(true);   // every point at once: no tick
    Frame(true);   // the panel leaves
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(sounds().size(), 2u);
    gStandingsAnimTime = 0.0f;   // ... and has gone
    Frame();
    EXPECT_EQ(sounds(), (Log{{19, 127}, {18, 127}, {20, 127}}));
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_DONE);
}

TEST_F(ChampionshipTest, ALostRoundWithTriesLeftAsksToRetryAndKeepsTheRound)
{
    // The player finishes in place 3, fourth and just off the podium, with three tries left.
    RoundRaced(1, 2, {3, 0, 1, 2, 4, 5, 6, 7}, 3);
    Frame(true);
    ASSERT_EQ(gChampionship.raceEndState, CUP_RESULTS_QUESTION);
    EXPECT_EQ(gChampionship.nextAction, CUP_NEXT_RETRY);
    EXPECT_EQ(gMenu.requestedPage, &gQuestionPage);
    // The question has no page to go back to, so the player has to answer it.
    EXPECT_EQ(gQuestionPage.back, nullptr);
    EXPECT_FALSE(gPodiumPending);
    EXPECT_EQ(gRaceMessage.priority, 0x7FFFFFFF);

    // Yes: the round is raced again with a try less.
    gQuestionAnswer = QUESTION_FIRST;
    // The answer is acted on once the menu has slid away, so the test sets that state along with
    // the answer.
    gMenu.slideState = MENU_SLIDE_OPEN;
    Frame();
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_DONE);
    EXPECT_EQ(gChampionship.nextAction, CUP_NEXT_RETRY);
    // The retry uses up the try here, not when the question is answered, and returns 1 because a
    // race follows.
    EXPECT_EQ(AdvanceChampionship(), 1);
    EXPECT_EQ(gChampionship.round, 2);
    EXPECT_EQ(gChampionship.triesLeft, 2);
    EXPECT_EQ(gSession.levelIndex, gCups[1].rounds[2].level);

    // No: nothing follows.
    RoundRaced(1, 2, {3, 0, 1, 2, 4, 5, 6, 7}, 2);
    Frame(true);
    gQuestionAnswer = QUESTION_SECOND;
    gMenu.slideState = MENU_SLIDE_OPEN;
    Frame();
    EXPECT_EQ(gChampionship.nextAction, CUP_NEXT_NOTHING);
    EXPECT_EQ(AdvanceChampionship(), 0);
    // Turning the retry down costs no try.
    EXPECT_EQ(gChampionship.triesLeft, 2);

    // A retry asked for with no try left does nothing.
    gChampionship.nextAction = CUP_NEXT_RETRY;
    gChampionship.triesLeft = 0;
    EXPECT_EQ(AdvanceChampionship(), 0);
    EXPECT_EQ(gChampionship.round, 2);
    EXPECT_EQ(gChampionship.triesLeft, 0);
}

TEST_F(ChampionshipTest, GameOverOnTheLastTryPutsThisRoundsTopThreeOnThePodium)
{
    // The player is fourth again, now with no try left. Places 0, 1 and 2 belong to entrants 2, 3
    // and 1.
    RoundRaced(1, 1, {3, 2, 0, 1, 4, 5, 6, 7}, 0);
    // Points from an earlier round, in the standings' order, that the
    // podium of a game over ignores.
    gChampionship.standings[7].points = 30;
    gChampionship.standings[1].points = 20;
    // Sorting now puts entrants 7 and 1 on top by points, so a podium taken from the standings
    // would differ from the one expected below.
    SortChampionshipStandings();
    Frame(true);
    ASSERT_EQ(gChampionship.raceEndState, CUP_RESULTS_QUESTION);
    EXPECT_EQ(gChampionship.nextAction, CUP_NEXT_NOTHING);
    EXPECT_EQ(gMenu.requestedPage, &gQuestionPage);
    EXPECT_TRUE(gPodiumPending);
    // Stays 0 for a game over; a cup raced to its last round sets it to 1.
    EXPECT_EQ(gPodiumInfo.cupFinished, 0);
    // The finish place 3 counted from 1.
    EXPECT_EQ(gPodiumInfo.playerPlace, 4);
    EXPECT_EQ(gPodiumInfo.cars[0], gChampionship.standings[2].car);
    EXPECT_EQ(gPodiumInfo.cars[1], gChampionship.standings[3].car);
    EXPECT_EQ(gPodiumInfo.cars[2], gChampionship.standings[1].car);
    EXPECT_EQ(gPodiumInfo.playerCar, gChampionship.standings[0].car);

    // The page is up: a key closes it; once the menu has gone the results
    // are done and nothing follows: no cup is won.
    gMenu.currentPage = gMenu.requestedPage;
    gMenu.slideState = MENU_SLIDE_REST;
    Frame();
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_QUESTION);
    Frame(true);
    EXPECT_EQ(gMenu.requestedPage, nullptr);
    // Closing the page is only a request; the results stay at the question until the menu has slid
    // away.
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_QUESTION);
    gMenu.slideState = MENU_SLIDE_OPEN;
    Frame();
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_DONE);
    EXPECT_EQ(AdvanceChampionship(), 0);
    EXPECT_FALSE(IsCupResultWon());
    EXPECT_EQ(gChampionship.round, 1);
}

TEST_F(ChampionshipTest, AnAbandonedRoundIsRecordedWithoutAQuestion)
{
    // Tries left: the retry is taken as asked for.
    RoundRaced(1, 0, {-1, 0, 1, 2, 3, 4, 5, 6}, 2);
    gChampionship.raceEndState = CUP_RESULTS_ABANDONED;
    gQuestionAnswer = QUESTION_NO_ANSWER;
    gMenu.slideState = MENU_SLIDE_OPEN;   // the pause page has gone
    // No key is needed here: an abandoned round is recorded on the first frame once the menu has
    // gone.
    Frame();
    EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_QUESTION);
    EXPECT_EQ(gChampionship.nextAction, CUP_NEXT_RETRY);
    // The flow fills in the answer for a retry itself and goes through the question state without
    // requesting the page.
    EXPECT_EQ(gQuestionAnswer, QUESTION_FIRST);
    EXPECT_NE(gMenu.requestedPage, &gQuestionPage);
    // The missing finish is recorded as -1 and earns no points.
    EXPECT_EQ(gChampionship.standings[0].place[0], -1);
    EXPECT_EQ(gChampionship.standings[0].pending, 0);

    // The last try: game over with the standings' next three on the podium.
    RoundRaced(1, 0, {-1, 0, 1, 2, 3, 4, 5, 6}, 0);
    gChampionship.raceEndState = CUP_RESULTS_ABANDONED;
    Frame(true);
    // Not finishing counts as last of the eight, although the stored place is -1.
    EXPECT_EQ(gPodiumInfo.playerPlace, 8);
    EXPECT_EQ(gPodiumInfo.cars[0], gChampionship.standings[1].car);
    EXPECT_EQ(gPodiumInfo.cars[2], gChampionship.standings[3].car);
}

TEST_F(ChampionshipTest, ACustomCupNeverAsksToRetry)
{
    for (const int32_t tries : {3, 0}) {
        SCOPED_TRACE(tries);
        // The player comes last, which in cup 1 would bring the question or a game over. The
        // custom cup counts the points and goes on, whatever tries are left.
        RoundRaced(CUP_CUSTOM, 0, {7, 0, 1, 2, 3, 4, 5, 6}, tries);
        Frame(true);
        EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_COUNTING);
        EXPECT_EQ(gChampionship.nextAction, CUP_NEXT_ROUND);
        EXPECT_FALSE(gPodiumPending);
    }
}

TEST_F(ChampionshipTest, EqualPointsPutTheWorsePlaceOfThisRoundFirst)
{
    struct Case {
        const char* name;
        std::array<int32_t, 3> points, places;   // of slots 0, 1, 2
        std::array<int32_t, 3> order;            // slots, in display order
    };
    const Case cases[] = {
        {"more points first", {5, 9, 7}, {0, 1, 2}, {1, 2, 0}},
        {"equal points: worse place first", {8, 8, 8}, {0, 2, 1}, {1, 2, 0}},
        {"an abandoned round is worst", {8, 8, 3}, {1, -1, 0}, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tie is broken by the place of the current round, so the places below go into index 3
        // and the round has to match.
        gChampionship.round = 3;
        // Only the three entrants filled in here take part in the sort.
        gRaceSetup.entryCount = 3;
        for (int32_t k = 0; k < 3; ++k) {
            CHAMP_STANDING& s = gChampionship.standings[k];
            s = CHAMP_STANDING{};
            s.slot = k;
            s.points = c.points[size_t(k)];
            s.place[3] = c.places[size_t(k)];
        }
        SortChampionshipStandings();
        // In the third case entrants 0 and 1 both have 8 points; the -1 of entrant 1 ranks as
        // worse than place 1, so it comes first and entrant 2 with 3 points last.
        for (int32_t d = 0; d < 3; ++d) EXPECT_EQ(gChampionship.sortedStandings[d].slot, c.order[size_t(d)]) << d;
        const auto at = std::find(c.order.begin(), c.order.end(), 0);
        // The sort also stores the player's place, counted from 1. In the second case slot 0
        // stands at index 2, so the place is 3.
        EXPECT_EQ(gPodiumInfo.playerPlace, int32_t(at - c.order.begin()) + 1);
    }
}

// Another race follows only while the round after this one is below both the cup's count and ten.
// With 4 rounds, round 2 leads to 3 and goes on, round 3 leads to 4 and ends. With a count of 12,
// round 9 leads to 10 and ends too.
TEST_F(ChampionshipTest, TheCupEndsOnceTheRoundReachesOrPassesTheCount)
{
    struct Case {
        const char* name;
        int32_t rounds, round;
        int expected;
    };
    const Case cases[] = {
        {"a round left", 4, 2, 1},
        {"the last round raced", 4, 3, 0},
        {"past the count", 4, 6, 0},
        {"past the tenth round", 10, 10, 0},
        {"a count above ten", 12, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gMenuRaceOptions.cup = 1;
        StartChampionship();
        // The count is changed after the start, so StartChampionship still sees a normal cup and
        // the test reaches AdvanceChampionship.
        gCups[1].roundCount = c.rounds;
        for (CUP_ROUND& r : gCups[1].rounds) r = {1, 2, 0, 0};
        gChampionship.round = c.round;
        gChampionship.nextAction = CUP_NEXT_ROUND;
        // A marker for the leader of the standings, looked for on the podium when the cup ends.
        gChampionship.sortedStandings[0].car = 40;
        gPodiumPending = false;
        gPodiumInfo = PODIUM_INFO{};
        EXPECT_EQ(AdvanceChampionship(), c.expected);
        // The round number goes up even when the cup is over, so afterwards it may equal or exceed
        // the count and must not be used as an index into the rounds.
        EXPECT_EQ(gChampionship.round, c.round + 1);
        EXPECT_EQ(gPodiumPending, c.expected == 0);
        EXPECT_EQ(gPodiumInfo.cupFinished, c.expected == 0 ? 1 : 0);
        if (c.expected == 0) {
            EXPECT_EQ(gPodiumInfo.cars[0], 40);
        }
    }
}

} // namespace
