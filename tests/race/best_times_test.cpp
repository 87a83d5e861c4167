// Best times: a time-trial lap entering the list (places, ghost hand-over,
// challenge bits and unlock messages), the merge into the variant's file,
// the cup level set with its tier tests, and the finish estimates of CPU
// cars still racing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/route_data.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "physics/player_slots.h"
#include "platform/file_access.h"
#include "race/best_times.h"
#include "race/cup_levels.h"
#include "race/progress_flags.h"
#include "race/race_clock.h"
#include "race/race_message.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "vehicle/car_info.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A list whose entry k holds (k + 1) x 10 s, each named "P<k>".
BEST_TIMES TenTimes()
{
    BEST_TIMES t;
    SetBestTimesDefaults(&t);
    for (int32_t k = 0; k < 10; ++k) {
        t.entries[k].timeMs = (k + 1) * 10000;
        std::snprintf(t.entries[k].name, sizeof t.entries[k].name, "P%d", k);
        // The ten splits run from 1000 to 1009, while LapCar's run from 100 to 1000. Index 9
        // therefore reads 1009 while the list's old splits stand and 1000 once a lap from LapCar
        // has replaced them, which is what the tests look at.
        t.bestLapSplitsMs[k] = 1000 + k;
    }
    return t;
}

std::vector<int32_t> Times(const BEST_TIMES& t)
{
    std::vector<int32_t> v;
    for (const BEST_TIME_ENTRY& e : t.entries) v.push_back(e.timeMs);
    return v;
}

// Raw bytes rather than fields, so a comparison also covers what follows a terminator in the name
// and car fields, and the string can be written to disk as a ready-made record.
std::string Image(const BEST_TIMES& t) { return std::string(reinterpret_cast<const char*>(&t), sizeof t); }

// Everything the best-times code reads or writes, saved and put back; a
// scratch save folder; the stock level rows; one car named "Runabout".
class BestTimesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This has to come first: constructing Saved copies the globals, so anything assigned
        // before it would be saved as if it were the original value and put back by TearDown.
        saved_ = std::make_unique<Saved>();
        gSaveDirectory = "save";
        ResetLevelTable();
        // Two entries make 0 and 1 the valid car indices. LapCar uses entry 1, and the test of a
        // car outside the table uses 7.
        AllocateCarInfo(2);
        std::snprintf(gCarInfo[1].name, sizeof gCarInfo[1].name, "Runabout");
        gBestTimes = TenTimes();
        std::fill(std::begin(gBestTimesPending), std::end(gBestTimesPending), 0);
        std::snprintf(gPlayerSlots[0].playerName, sizeof gPlayerSlots[0].playerName, "Tester");
        gSession.gameMode = GAME_MODE_TIME_TRIAL;
        gSession.levelIndex = 4;   // tier 2, challenge 27 s forward and 34 s reversed
        gSession.reverse = 0;
        gSession.mirror = 0;
        gSession.trialGhost = 1;
        gGameProgress = GAME_PROGRESS{};
        std::fill(std::begin(gCustomLevelProgress), std::end(gCustomLevelProgress), 0);
        gFullInstallation = 1;
        gLevel20Installed = 0;
        gPendingUnlockMessage = UNLOCK_MESSAGE_NONE;
        gChampionship = CHAMPIONSHIP_STATE{};
        SetGhost(*gGhostBuffers.stored, GHOST_EMPTY_LAP_MS, 0);
        SetGhost(*gGhostBuffers.recording, GHOST_EMPTY_LAP_MS, 0);
        gGhostsEnabled = false;
        gGhostValid = false;
    }
    void TearDown() override
    {
        gBestTimes = saved_->bestTimes;
        std::copy(std::begin(saved_->pending), std::end(saved_->pending), gBestTimesPending);
        // The pointers go back before the two writes through them. A hand-over makes `stored`
        // point at the former recording buffer, so with the order swapped the saved ghost headers
        // would land in the wrong buffers.
        gGhostBuffers = saved_->buffers;
        *gGhostBuffers.stored = saved_->stored;
        *gGhostBuffers.recording = saved_->recording;
        gGhostsEnabled = saved_->ghostsEnabled;
        gGhostValid = saved_->ghostValid;
        gSession = saved_->session;
        gGameProgress = saved_->progress;
        std::copy(std::begin(saved_->custom), std::end(saved_->custom), gCustomLevelProgress);
        gFullInstallation = saved_->full;
        gLevel20Installed = saved_->level20;
        gPendingUnlockMessage = saved_->message;
        gChampionship = saved_->championship;
        std::memcpy(gPlayerSlots[0].playerName, saved_->name, sizeof saved_->name);
        gSaveDirectory = saved_->saveDir;
        AllocateCarInfo(0);
        ResetLevelTable();
    }

    // Resets the header and sets lap time and sample count; the sample array itself is not
    // touched. A count of 0 stands for an empty recording.
    static void SetGhost(GHOST_INFO& g, uint32_t lapMs, int32_t samples)
    {
        g = GHOST_INFO{};
        g.lapTimeMs = lapMs;
        g.sampleCount = samples;
    }

    // A car of catalogue entry 1 whose last lap is `lapMs`, with splits 1..10 x 100.
    static CAR LapCar(int32_t lapMs)
    {
        CAR car{};
        car.carInfoIndex = 1;
        car.lastLapMs = lapMs;
        for (int32_t i = 0; i < 10; ++i) car.splitMs[i] = (i + 1) * 100;
        return car;
    }

    // The member initialisers read the globals at the moment of construction. The two ghost
    // headers are copied by value next to the buffer pointers, because a test can change both
    // which buffer is stored and what it contains.
    struct Saved {
        BEST_TIMES bestTimes = gBestTimes;
        int32_t pending[10];
        GHOST_BUFFERS buffers = gGhostBuffers;
        GHOST_INFO stored = *gGhostBuffers.stored;
        GHOST_INFO recording = *gGhostBuffers.recording;
        bool ghostsEnabled = gGhostsEnabled, ghostValid = gGhostValid;
        SESSION_STATE session = gSession;
        GAME_PROGRESS progress = gGameProgress;
        int32_t custom[236];
        int32_t full = gFullInstallation, level20 = gLevel20Installed, message = gPendingUnlockMessage;
        CHAMPIONSHIP_STATE championship = gChampionship;
        char name[16];
        std::string saveDir = gSaveDirectory;
        // Built-in arrays cannot be initialised from other arrays, so these three are copied in
        // the body. The player name is copied as 16 raw bytes, since one test fills it without a
        // terminator.
        Saved()
        {
            std::copy(std::begin(gBestTimesPending), std::end(gBestTimesPending), pending);
            std::copy(std::begin(gCustomLevelProgress), std::end(gCustomLevelProgress), custom);
            std::memcpy(name, gPlayerSlots[0].playerName, sizeof name);
        }
    };
    std::unique_ptr<Saved> saved_;
    // Declared before cwd_, whose initialiser calls dir_.path(). Members are destroyed in reverse
    // order, so the working directory is released before the folder it points into.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
};

// ---- A lap entering the list, and the ghost ---------------------------------------

struct InsertCase {
    const char* what;
    int32_t lapMs;
    uint32_t storedGhostMs;   // lap time of the stored ghost
    bool ghostValid;
    bool recording;           // gGhostsEnabled
    // Also the index at which the closing sample is expected after a hand-over: with 5 recorded
    // samples it is sample 5, one past the counted ones.
    int32_t recordedSamples;  // samples of the lap just recorded
    int32_t trialGhost;
    int32_t place;            // -1: not in the list
    bool handedOver;          // the recording became the stored ghost
};

// Two rules are crossed here. For the list, an equal time goes behind: 40000 ties entry 3 and
// takes place 4, while 100000 ties the tenth and stays out. For the ghost, place 0 needs just a
// running, non-empty recording with the trial ghost on; elsewhere the lap must also be strictly
// under the stored ghost's time, or there must be no valid stored ghost. The last row shows that
// the ghost test does not depend on a place: 150000 is outside the list yet beats 200000.
const InsertCase kInsertCases[] = {
    {"equal to entry 3 goes behind it", 40000, 1000, true, true, 5, 1, 4, false},
    {"equal to the tenth stays out", 100000, 1000, true, true, 5, 1, -1, false},
    {"slower than the tenth stays out", 150000, 1000, true, true, 5, 1, -1, false},
    {"place 0 hands over even against a faster ghost", 5000, 1000, true, true, 5, 1, 0, true},
    {"place 0 with an empty recording keeps the ghost", 5000, 1000, true, true, 0, 1, 0, false},
    {"place 0 with the ghost switched off keeps the ghost", 5000, 1000, true, true, 5, 0, 0, false},
    {"place 0 while not recording keeps the ghost", 5000, 1000, true, false, 5, 1, 0, false},
    {"place 3 beating the stored ghost", 35000, 36000, true, true, 5, 1, 3, true},
    {"place 3 slower than the stored ghost", 35000, 30000, true, true, 5, 1, 3, false},
    {"place 3 equal to the stored ghost", 35000, 35000, true, true, 5, 1, 3, false},
    {"place 3 with no stored ghost while recording", 35000, 30000, false, true, 5, 1, 3, true},
    {"place 3 with no stored ghost, not recording", 35000, 30000, false, false, 5, 1, 3, false},
    {"out of the list but beating the ghost", 150000, 200000, true, true, 5, 1, -1, true},
};

TEST_F(BestTimesTest, LapEntersTheListAndHandsOverTheGhost)
{
    for (const InsertCase& c : kInsertCases) {
        SCOPED_TRACE(c.what);
        gBestTimes = TenTimes();
        std::fill(std::begin(gBestTimesPending), std::end(gBestTimesPending), 0);
        // A mark belongs to its entry, not to its position. A lap entering at place 3 pushes this
        // entry from 5 to 6, so marks 3 and 6 are expected; a lap that stays out leaves the mark
        // at 5.
        gBestTimesPending[5] = 1;   // an earlier lap of this race, still to be saved
        // An earlier row may have handed its recording over and so changed the pointers. Each row
        // starts again from the buffers the fixture saved.
        gGhostBuffers = saved_->buffers;
        SetGhost(*gGhostBuffers.stored, c.storedGhostMs, 7);
        SetGhost(*gGhostBuffers.recording, uint32_t(c.lapMs), c.recordedSamples);
        gGhostValid = c.ghostValid;
        gGhostsEnabled = c.recording;
        gSession.trialGhost = c.trialGhost;
        // Both addresses are taken before the insertion, because a hand-over changes what
        // gGhostBuffers points at and the former recording could not be identified afterwards.
        GHOST_INFO* const recording = gGhostBuffers.recording;
        GHOST_SAMPLE* const recordingSamples = gGhostBuffers.recordingSamples;
        const BEST_TIMES before = gBestTimes;

        CAR car = LapCar(c.lapMs);
        InsertTimeTrialLap(&car);

        std::vector<int32_t> expected = Times(before);
        std::vector<int32_t> marks(10, 0);
        marks[5] = 1;
        if (c.place >= 0) {
            // Models the insertion independently of the code under test: put the lap at its place,
            // then drop the eleventh. With 35000 at place 3, the old 40000 moves to index 4 and
            // 100000 falls off. The marks are shifted in the same way.
            expected.insert(expected.begin() + c.place, c.lapMs);
            expected.pop_back();
            marks.insert(marks.begin() + c.place, 1);
            marks.pop_back();
            const BEST_TIME_ENTRY& e = gBestTimes.entries[c.place];
            EXPECT_STREQ(e.name, "Tester");
            EXPECT_STREQ(e.car, "Runabout");
        }
        EXPECT_EQ(Times(gBestTimes), expected);
        EXPECT_EQ(std::vector<int32_t>(std::begin(gBestTimesPending), std::end(gBestTimesPending)), marks);
        // Only a new best replaces the splits of the best lap.
        EXPECT_EQ(gBestTimes.bestLapSplitsMs[9], c.place == 0 ? 1000 : 1009);

        // The hand-over is checked by address, not by content: the recording buffer itself has to
        // become the stored one, and storedSamples has to follow it so that header and samples
        // stay together.
        EXPECT_EQ(gGhostBuffers.stored == recording, c.handedOver);
        if (c.handedOver) {
            EXPECT_TRUE(gGhostValid);
            EXPECT_EQ(gGhostBuffers.storedSamples, recordingSamples);
            // The closing sample after the last one carries the lap time.
            EXPECT_EQ(gGhostBuffers.storedSamples[c.recordedSamples].timeMs, uint32_t(c.lapMs));
        } else {
            EXPECT_EQ(gGhostValid, c.ghostValid);
        }
        // Whenever the ghost is considered, it takes the list's best splits.
        if (c.place == 0 || c.handedOver) {
            // These are the list's splits, not necessarily those of the lap that was handed over.
            // A lap handed over at place 3 gets 1000, the old best lap's first split; a lap at
            // place 0 gets its own 100, even where the stored ghost was kept.
            EXPECT_EQ(gGhostBuffers.stored->splitMs[0], uint32_t(gBestTimes.bestLapSplitsMs[0]));
        }
    }
}

TEST_F(BestTimesTest, WrittenNamesAreTerminatedAndACarOutsideTheTableHasNone)
{
    // Sixteen letters fill the source buffer completely, so code that looked for a terminator
    // would read past its end.
    std::memcpy(gPlayerSlots[0].playerName, "ABCDEFGHIJKLMNOP", 16);   // no terminator
    CAR car = LapCar(5000);
    car.carInfoIndex = 7;   // the catalogue has 2 cars
    InsertTimeTrialLap(&car);
    // Comparing 16 explicit bytes shows where the terminator lands: 15 letters are kept and the
    // last byte is zero, so P is lost.
    EXPECT_EQ(std::string(gBestTimes.entries[0].name, 16), std::string("ABCDEFGHIJKLMNO\0", 16));
    EXPECT_EQ(BestTimesText(gBestTimes.entries[0].car), "");
}

// ---- Challenge bits and unlock messages ---------------------------------------------

struct ChallengeCase {
    const char* what;
    int32_t level;
    int32_t reverse, mirror;
    // The limits are strict, so 26999 earns the forward bit and 27000 does not. A mirrored lap is
    // held to the forward time: 30000 would pass the reversed limit of 34000 but earns nothing.
    int32_t lapMs;
    int32_t bit;              // expected bit on the level, 0 none
};

// Level 4: tier 2, 27 s forward and 34 s reversed.
const ChallengeCase kChallengeCases[] = {
    {"forward under the forward time", 4, 0, 0, 26999, 0x01},
    {"forward equal to the forward time", 4, 0, 0, 27000, 0},
    {"reversed under the reversed time", 4, 1, 0, 33999, 0x02},
    {"reversed equal to the reversed time", 4, 1, 0, 34000, 0},
    {"mirrored under the forward time", 4, 0, 1, 26999, 0x04},
    {"mirrored between the two times", 4, 0, 1, 30000, 0},
    {"reversed and mirrored earns nothing", 4, 1, 1, 1000, 0},
    {"level 20 while it is not installed", 20, 0, 0, 1000, 0},
};

TEST_F(BestTimesTest, ChallengeBitsByVariant)
{
    for (const ChallengeCase& c : kChallengeCases) {
        SCOPED_TRACE(c.what);
        // Earned bits stay on the level, so without this reset a bit from an earlier row would
        // still be there when the flags are compared as a whole value below.
        gGameProgress = GAME_PROGRESS{};
        std::fill(std::begin(gCustomLevelProgress), std::end(gCustomLevelProgress), 0);
        gSession.levelIndex = c.level;
        gSession.reverse = c.reverse;
        gSession.mirror = c.mirror;
        CAR car = LapCar(c.lapMs);
        InsertTimeTrialLap(&car);
        EXPECT_EQ(*GetLevelProgressFlags(c.level), c.bit);
        EXPECT_EQ(gPendingUnlockMessage, UNLOCK_MESSAGE_NONE);   // levels 5 and 6 lack the bit
    }
}

TEST_F(BestTimesTest, ChallengeNamesTheCupAndUnlocksOnlyWhenTheTierCompletes)
{
    struct Case {
        const char* what;
        int32_t reverse, mirror;
        int32_t others;       // bits levels 5 and 6 (the rest of tier 2) already have
        // Separates completing a tier from finding it complete. If level 4 already has the bit,
        // the same lap announces nothing, although the tier test holds both before and after it.
        int32_t own;          // bits level 4 already has
        int32_t message;
    };
    const Case cases[] = {
        {"forward completes the tier", 0, 0, 0x01, 0, UNLOCK_MESSAGE_REVERSE},
        {"reversed completes the tier", 1, 0, 0x02, 0, UNLOCK_MESSAGE_MIRROR},
        {"mirrored completes the tier", 0, 1, 0x04, 0, UNLOCK_MESSAGE_REVERSE_MIRROR},
        {"the tier was complete already", 0, 0, 0x01, 0x01, UNLOCK_MESSAGE_NONE},
        {"another bit does not count", 0, 0, 0x02, 0, UNLOCK_MESSAGE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGameProgress = GAME_PROGRESS{};
        gGameProgress.levelFlags[4] = c.own;
        gGameProgress.levelFlags[5] = gGameProgress.levelFlags[6] = c.others;
        gPendingUnlockMessage = UNLOCK_MESSAGE_NONE;
        // Cleared so that the 2 expected below must come from this lap. The cup is set to the
        // level's tier on the rows without a message too.
        gChampionship.cup = 0;
        gSession.reverse = c.reverse;
        gSession.mirror = c.mirror;
        // At 1000 ms the lap is under both of level 4's limits. The list is not reset between
        // rows, so later laps tie the first and go in behind it; they still earn their bits, which
        // shows that a challenge does not need a new best.
        CAR car = LapCar(1000);
        InsertTimeTrialLap(&car);
        EXPECT_EQ(gPendingUnlockMessage, c.message);
        EXPECT_EQ(gChampionship.cup, 2);
    }

    // Without the stock progression nothing is earned.
    gGameProgress = GAME_PROGRESS{};
    // Levels 5 and 6 hold the forward bit, so this lap would complete tier 2 if it counted. The
    // missing message can then be put down to gFullInstallation being 0.
    gGameProgress.levelFlags[5] = gGameProgress.levelFlags[6] = 0x01;
    gSession.reverse = gSession.mirror = 0;
    gPendingUnlockMessage = UNLOCK_MESSAGE_NONE;
    gFullInstallation = 0;
    CAR car = LapCar(1000);
    InsertTimeTrialLap(&car);
    EXPECT_EQ(gGameProgress.levelFlags[4], 0);
    EXPECT_EQ(gPendingUnlockMessage, UNLOCK_MESSAGE_NONE);

    // Level 20 joins tier 2 while it is installed: the three stock levels no
    // longer complete it.
    gFullInstallation = 1;
    gLevel20Installed = 1;
    // The previous lap left level 4 without its bit, and levels 5 and 6 still hold 0x01. This lap
    // therefore completes the three stock levels, and the missing bit on level 20 is what holds
    // the message back.
    car = LapCar(1000);
    InsertTimeTrialLap(&car);
    EXPECT_EQ(gGameProgress.levelFlags[4], 0x01);
    EXPECT_EQ(gPendingUnlockMessage, UNLOCK_MESSAGE_NONE);
}

// ---- The cup level set and the tier tests ------------------------------------------

TEST_F(BestTimesTest, CupLevelSetFollowsLevel20)
{
    // With level 20 absent the set is 0 to 12. The values tested cover both sides of the gap from
    // 13 to 19, the neighbour 21, and numbers far outside on either end.
    for (int32_t level : {-1, 13, 14, 15, 19, 21, 255}) EXPECT_FALSE(IsCupLevelIndex(level)) << level;
    for (int32_t level = 0; level <= 12; ++level) EXPECT_TRUE(IsCupLevelIndex(level)) << level;
    EXPECT_FALSE(IsCupLevelIndex(20));
    gLevel20Installed = 1;
    EXPECT_TRUE(IsCupLevelIndex(20));
}

TEST_F(BestTimesTest, TierTestsLookAtTheirOwnBitAndTier)
{
    // Runs parallel to `bits`: tests[t] must look at bits[t], so the two arrays have to keep the
    // same order.
    bool (*const tests[6])(int32_t) = {AllCupLevelsHaveFlag01, AllCupLevelsHaveFlag02, AllCupLevelsHaveFlag04,
                                       AllCupLevelsHaveFlag08, AllCupLevelsHaveFlag10, AllCupLevelsHaveFlag20};
    const int32_t bits[6] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};
    for (int32_t t = 0; t < 6; ++t) {
        SCOPED_TRACE(bits[t]);
        gGameProgress = GAME_PROGRESS{};
        std::fill(std::begin(gCustomLevelProgress), std::end(gCustomLevelProgress), 0);
        gLevel20Installed = 0;
        // Tiers without levels hold always.
        EXPECT_TRUE(tests[t](0));
        EXPECT_TRUE(tests[t](5));
        EXPECT_FALSE(tests[t](1));
        // Every other bit on every level: still false.
        for (int32_t& f : gGameProgress.levelFlags) f = 0x3F & ~bits[t];
        // For the 0x04 test the levels now hold 0x3B. A test that accepted any non-zero flags, or
        // looked at a neighbouring bit, would fail here.
        EXPECT_FALSE(tests[t](1));
        // Tier 1 is levels 0..3.
        for (int32_t level = 0; level <= 3; ++level) gGameProgress.levelFlags[level] |= bits[t];
        EXPECT_TRUE(tests[t](1));
        EXPECT_FALSE(tests[t](2));
        // One level without the bit is enough to fail the tier. Level 2 lies inside the range, so
        // checking the ends alone would miss it.
        gGameProgress.levelFlags[2] &= ~bits[t];
        EXPECT_FALSE(tests[t](1));
        // Tier 2 is levels 4..6, and level 20 while it is installed.
        for (int32_t level = 4; level <= 6; ++level) gGameProgress.levelFlags[level] |= bits[t];
        EXPECT_TRUE(tests[t](2));
        gLevel20Installed = 1;
        // Installing level 20 withdraws a tier that held a moment ago, because its own flags still
        // lack the bit. Setting that one bit brings the tier back.
        EXPECT_FALSE(tests[t](2));
        *GetLevelProgressFlags(20) = bits[t];
        EXPECT_TRUE(tests[t](2));
    }
}

// ---- The merge into the file -------------------------------------------------------

TEST_F(BestTimesTest, MergeDropsWhatDoesNotBeatTheFilesTenthAndClearsEveryMark)
{
    BEST_TIMES file = TenTimes();
    BEST_TIMES memory;
    SetBestTimesDefaults(&memory);
    memory.entries[0] = {5000, "New", "Runabout"};                 // new best
    memory.entries[1] = {100000, "Tie", "Runabout"};               // equal to the tenth: dropped
    memory.entries[2] = {30000, "Same", "Runabout"};               // goes behind the file's 30 s
    memory.entries[3] = {150000, "Slow", "Runabout"};              // slower than the tenth: dropped
    memory.entries[4] = {1000, "Unmarked", "Runabout"};            // no mark: not merged
    for (int32_t i = 0; i < 10; ++i) memory.bestLapSplitsMs[i] = 50 + i;
    int32_t pending[10] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0};

    // The entries in memory are deliberately unsorted, so each marked one has to find its own
    // place. 5000 enters at 0 and 30000 at 4, behind the file's equal time, which pushes 90000 and
    // 100000 out; the tie at 100000 and the 150000 are dropped.
    const BEST_TIMES_MERGE m = MergeBestTimes(&file, memory, pending);
    EXPECT_TRUE(m.changed);
    EXPECT_TRUE(m.newBest);
    EXPECT_EQ(Times(file), (std::vector<int32_t>{5000, 10000, 20000, 30000, 30000, 40000, 50000, 60000, 70000, 80000}));
    EXPECT_STREQ(file.entries[0].name, "New");
    EXPECT_STREQ(file.entries[3].name, "P2");
    EXPECT_STREQ(file.entries[4].name, "Same");
    // 59 is 50 + 9 from the list in memory: a new best brings its splits along.
    EXPECT_EQ(file.bestLapSplitsMs[9], 59);
    for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(pending[k], 0) << k;

    // Only entries that miss the file: no change, marks cleared all the same.
    BEST_TIMES again = TenTimes();
    // Marks the 100000 and 150000 entries, neither of which beats a tenth time of 100000.
    int32_t late[10] = {0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    const BEST_TIMES_MERGE none = MergeBestTimes(&again, memory, late);
    EXPECT_FALSE(none.changed);
    EXPECT_FALSE(none.newBest);
    EXPECT_EQ(Image(again), Image(TenTimes()));
    EXPECT_EQ(late[1] + late[3], 0);

    // A lap that enters below place 0 keeps the file's best-lap splits.
    BEST_TIMES third = TenTimes();
    // Marks the 30000 entry alone. It goes in at place 3, so the file changes without a new best
    // and keeps 1009 rather than taking 59.
    int32_t one[10] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const BEST_TIMES_MERGE placed = MergeBestTimes(&third, memory, one);
    EXPECT_TRUE(placed.changed);
    EXPECT_FALSE(placed.newBest);
    EXPECT_EQ(third.bestLapSplitsMs[9], 1009);
}

class BestTimesFileTest : public BestTimesTest {
protected:
    // Built from the session at the time of the call, so it follows a test that changes the
    // variant.
    std::string Path() const
    {
        return GetBestTimesPath(gSession.levelIndex, gSession.reverse != 0, gSession.mirror != 0, "times");
    }
    // UpdateBestTimesFile where the record cannot be made: it returns false
    // without throwing; what it printed.
    static std::string FailedUpdate()
    {
        testing::internal::CaptureStderr();
        // Starts as true so that the check below also fails if the call throws before it assigns a
        // result.
        bool saved = true;
        EXPECT_NO_THROW(saved = UpdateBestTimesFile());
        EXPECT_FALSE(saved);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(BestTimesFileTest, CreatedFileReadsBackInEveryVariant)
{
    const char* const folders[4] = {"Normal", "Reverse", "Mirror", "ReverseMirror"};
    for (int32_t v = 0; v < 4; ++v) {
        SCOPED_TRACE(folders[v]);
        // Bit 0 of v is reverse and bit 1 is mirror, matching the order of the folder names: 2
        // gives Mirror and 3 gives ReverseMirror.
        gSession.reverse = v & 1;
        gSession.mirror = v >> 1;
        gBestTimes = TenTimes();
        // A different best time per variant, 1234 to 1237, so that reading another variant's file
        // would show up in the comparison.
        gBestTimes.entries[0].timeMs = 1234 + v;
        std::fill(std::begin(gBestTimesPending), std::end(gBestTimesPending), 1);
        const std::string expected = Image(gBestTimes);

        ASSERT_TRUE(UpdateBestTimesFile());
        const fs::path file = fs::path("save/times") / folders[v] / "track_04.times";
        ASSERT_TRUE(fs::exists(file));
        // Ten splits of 4 bytes make 40, and ten entries of 4 + 16 + 20 bytes make 400.
        EXPECT_EQ(fs::file_size(file), 440u);
        EXPECT_EQ(kstest::ReadWholeFile(file), expected);
        EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
        for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(gBestTimesPending[k], 0);

        // The reader asks for the same name the writer used.
        SetBestTimesDefaults(&gBestTimes);
        // The list was set back to defaults just before, so a match with the saved image has to
        // come from the file.
        LoadBestTimes(4, gSession.reverse != 0, gSession.mirror != 0);
        EXPECT_EQ(Image(gBestTimes), expected);
    }
}

TEST_F(BestTimesFileTest, FasterLapMergesIntoTheFile)
{
    // No entry is marked at this point, yet the new file takes the whole list from memory. The
    // mark expected at index 1 below depends on it: 15000 lands there because 10000 was read back
    // as the first time.
    gBestTimes = TenTimes();
    ASSERT_TRUE(UpdateBestTimesFile());   // the file of the first run

    // The next run's list, read from that file, gets a faster lap.
    LoadBestTimes(4, false, false);
    CAR car = LapCar(15000);
    InsertTimeTrialLap(&car);
    EXPECT_EQ(gBestTimesPending[1], 1);
    // Meanwhile another race wrote a 12 s lap into the file.
    BEST_TIMES other = TenTimes();
    // Replaces the 20 s entry, so the file now holds 10, 12, 30 s and so on. The list in memory
    // still has 20 s, but unmarked, so the merge does not bring it back; the marked 15 s goes in
    // behind 12 s and 100 s drops out.
    other.entries[1].timeMs = 12000;
    std::string bytes = Image(other);
    FILE* f = std::fopen(Path().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    ASSERT_TRUE(UpdateBestTimesFile());
    LoadBestTimes(4, false, false);
    EXPECT_EQ(Times(gBestTimes), (std::vector<int32_t>{10000, 12000, 15000, 30000, 40000, 50000, 60000, 70000, 80000, 90000}));
    EXPECT_STREQ(gBestTimes.entries[2].name, "Tester");
}

TEST_F(BestTimesFileTest, ShortFileKeepsTheDefaultsForWhatItLacks)
{
    // The splits and the first entry's time only.
    BEST_TIMES head = TenTimes();
    // 40 bytes of splits plus the 4 bytes of the first time; the cut falls just before the first
    // name.
    const std::string bytes = Image(head).substr(0, 44);
    // Nothing has been saved yet in this test, so the folder has to be made before the file can be
    // placed in it.
    fs::create_directories(fs::path(Path()).parent_path());
    {
        FILE* f = std::fopen(Path().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    SetBestTimesDefaults(&gBestTimes);
    // The file's one time, 10000, stays ahead, and the entries it lacks count as 1800000, so this
    // lap goes in at place 1. It is not a new best, which is why the file's splits survive.
    gBestTimes.entries[0] = {25000, "Tester", "Runabout"};
    gBestTimesPending[0] = 1;
    ASSERT_TRUE(UpdateBestTimesFile());

    const std::string written = kstest::ReadWholeFile(Path());
    ASSERT_EQ(written.size(), 440u);
    BEST_TIMES back;
    std::memcpy(&back, written.data(), sizeof back);
    EXPECT_EQ(Times(back), (std::vector<int32_t>{10000, 25000, 1800000, 1800000, 1800000, 1800000, 1800000, 1800000,
                                                 1800000, 1800000}));
    EXPECT_EQ(back.bestLapSplitsMs[9], 1009);
    EXPECT_EQ(std::string(back.entries[0].name, 16), std::string(16, '-'));   // the first name was not in the file
    // The default text is 16 dashes. That fills the 16-byte name with no room for a terminator,
    // while the 20-byte car field has four zero bytes left.
    EXPECT_EQ(std::string(back.entries[9].car, 20), std::string(16, '-') + std::string(4, '\0'));
    EXPECT_STREQ(back.entries[1].car, "Runabout");

    // A short file with nothing to merge is written back whole all the same.
    {
        FILE* f = std::fopen(Path().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Ten bytes end in the middle of the third split. The marks were cleared by the save
        // above, so there is no lap to merge and the file's length is the reason to write.
        std::fwrite(bytes.data(), 1, 10, f);
        std::fclose(f);
    }
    ASSERT_TRUE(UpdateBestTimesFile());
    EXPECT_EQ(fs::file_size(Path()), 440u);
}

TEST_F(BestTimesFileTest, FailedSaveLeavesTheOldFileAndTheMarks)
{
    gBestTimes = TenTimes();
    ASSERT_TRUE(UpdateBestTimesFile());
    const std::string old = kstest::ReadWholeFile(Path());

    CAR car = LapCar(5000);
    InsertTimeTrialLap(&car);
    // A folder under the temporary file's name makes opening it for writing fail, whatever rights
    // the test runs with.
    fs::create_directory(Path() + ".tmp");   // the save cannot write its temporary file
    testing::internal::CaptureStderr();
    EXPECT_FALSE(UpdateBestTimesFile());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("track_04.times.tmp"), std::string::npos) << said;
    EXPECT_EQ(kstest::ReadWholeFile(Path()), old);
    EXPECT_EQ(gBestTimesPending[0], 1);   // still to be saved

    // The blocking folder is empty, so a plain remove is enough. The lap is not inserted again:
    // the mark kept by the failed save is what makes the next one write it.
    fs::remove(Path() + ".tmp");
    ASSERT_TRUE(UpdateBestTimesFile());
    LoadBestTimes(4, false, false);
    EXPECT_EQ(gBestTimes.entries[0].timeMs, 5000);
    EXPECT_EQ(gBestTimes.entries[1].timeMs, 10000);
}

// A record that can neither be read nor created is reported, and the race
// that saves it still ends: the marks stay for a later save.
TEST_F(BestTimesFileTest, FileThatCanNeitherBeReadNorCreatedIsReportedAndTheRaceGoesOn)
{
    // The variant's folder is made here so that the blocked temporary file is the sole obstacle to
    // creating the record.
    fs::create_directories(fs::path(Path()).parent_path());
    fs::create_directory(Path() + ".tmp");
    gBestTimesPending[2] = 1;
    const std::string said = FailedUpdate();
    EXPECT_NE(said.find("ASSET: Asset error: Failed to create record file\n"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(Path()));
    EXPECT_EQ(gBestTimesPending[2], 1);
}

// Reading the best times makes no folder. A plain file where the variant's
// folder would be leaves the defaults to read and the save reports it.
TEST_F(BestTimesFileTest, ReadingCreatesNothingAndAFileInPlaceOfTheFolderIsReported)
{
    LoadBestTimes(4, false, true);
    EXPECT_FALSE(fs::exists("save/times")) << "a read made a folder";
    EXPECT_EQ(Times(gBestTimes), std::vector<int32_t>(10, BEST_TIMES_DEFAULT_MS));

    fs::create_directories("save/times");
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the load runs.
    std::ofstream("save/times/Normal") << "not a folder";
    // Loads a list that differs from the defaults, so the check after the read shows that a failed
    // read replaces what was there instead of leaving it.
    gBestTimes = TenTimes();
    EXPECT_NO_THROW(LoadBestTimes(4, false, false));
    EXPECT_EQ(Times(gBestTimes), std::vector<int32_t>(10, BEST_TIMES_DEFAULT_MS));
    gBestTimesPending[0] = 1;
    const std::string said = FailedUpdate();
    EXPECT_NE(said.find("Failed to create record file"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_regular_file("save/times/Normal"));
}

// ---- Finish estimates of CPU cars ----------------------------------------------------

class CpuFinishEstimateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lapLength_ = gLapLength;
        laps_ = gSession.laps;
        raceTime_ = gRaceTimeMs;
        view_ = gViewPlayer;
        gViewPlayer = nullptr;
        InitPlayerSlots();
        for (FINISH_ENTRY& e : gFinishTable) e = FINISH_ENTRY{};
        gRaceMessage = RACE_MESSAGE{};
        // Three laps of 1000 units make a race of 3000 units, and the clock stands at 60 s. The
        // estimates scale the elapsed time by the whole distance over the distance covered.
        gLapLength = 1000.0f;
        gSession.laps = 3;
        gRaceTimeMs = 60000;
    }
    void TearDown() override
    {
        gLapLength = lapLength_;
        gSession.laps = laps_;
        gRaceTimeMs = raceTime_;
        gViewPlayer = view_;
        for (FINISH_ENTRY& e : gFinishTable) e = FINISH_ENTRY{};
        gRaceMessage = RACE_MESSAGE{};
        InitPlayerSlots();
    }
    // Puts slots on the active list without cars.
    PLAYER_SLOT* Add(int32_t type, int32_t lapsDone, float remaining)
    {
        // Slots are handed out from the front, so count_ has to return to 0 when the slots are
        // initialised again. The new slot is appended at the tail, and becomes the head if the
        // list is empty.
        PLAYER_SLOT* p = &gPlayerSlots[count_++];
        p->type = type;
        p->car.lapsDone = lapsDone;
        p->progress.remaining = remaining;
        // Zero means that the car has no finish time yet. That is why an estimate must not come
        // out as 0.
        p->finishTimeMs = 0;
        p->prev = gPlayerListTail;
        p->next = nullptr;
        if (gPlayerListTail) gPlayerListTail->next = p;
        else gPlayerList = p;
        gPlayerListTail = p;
        return p;
    }
    int32_t count_ = 0;
    float lapLength_;
    int32_t laps_;
    uint32_t raceTime_;
    PLAYER_SLOT* view_;
};

TEST_F(CpuFinishEstimateTest, CarsStillRacingFinishByTheirProgress)
{
    gPlayerList = gPlayerListTail = nullptr;
    PLAYER_SLOT* atStart = Add(PLAYER_CPU, 0, 1000.0f);    // nothing covered yet
    PLAYER_SLOT* halfway = Add(PLAYER_CPU, 1, 500.0f);     // 1.5 laps of 3 in 60 s
    PLAYER_SLOT* pastLine = Add(PLAYER_CPU, 0, -10.0f);    // just over the line: 10 units covered
    PLAYER_SLOT* human = Add(PLAYER_LOCAL, 0, 1000.0f);
    PLAYER_SLOT* done = Add(PLAYER_CPU, 3, 0.0f);
    // A car with a time of its own must keep it; the estimate passes over it.
    done->finishTimeMs = 50000;

    EstimateCpuFinishTimes();
    // 1500 units are covered, so 60000 x 3000 / 1500 = 120000. For the car 10 units past the line
    // it is 60000 x 3000 / 10 = 18000000.
    EXPECT_EQ(halfway->finishTimeMs, 120000u);
    EXPECT_EQ(pastLine->finishTimeMs, 18000000u);
    EXPECT_NE(atStart->finishTimeMs, 0u);
    EXPECT_GT(atStart->finishTimeMs, pastLine->finishTimeMs);
    EXPECT_EQ(human->finishTimeMs, 0u);
    EXPECT_EQ(done->finishTimeMs, 50000u);
    // Estimated cars enter the table by rising time, not in list order: atStart was added first
    // and comes last. The finished car is absent because the test wrote its time directly and the
    // estimate does not enter it.
    EXPECT_EQ(gFinishTable[0].player, halfway);
    EXPECT_EQ(gFinishTable[1].player, pastLine);
    EXPECT_EQ(gFinishTable[2].player, atStart);
}

TEST_F(CpuFinishEstimateTest, EstimatesStayWithinAFiniteNonZeroMillisecondCount)
{
    struct Case {
        const char* what;
        float lapLength;
        uint32_t raceMs;
        float remaining;
        uint32_t expected;
    };
    // The first row would overflow 32 bits and is held at 4294967040, the largest float below
    // 2^32. The next two come to 0 and are raised to 1, since 0 would mean still racing. In the
    // last, 60000 x 3000 = 180000000, so a car with no distance is treated as having covered one
    // unit.
    const Case cases[] = {
        {"at the start late in a long race", 1000.0f, 4000000000u, 1000.0f, 4294967040u},
        {"a level without a lap length", 0.0f, 60000, 0.0f, 1},
        {"at the start of the race clock", 1000.0f, 0, 500.0f, 1},
        {"a distance that is not a number counts as none", 1000.0f, 60000, std::nanf(""), 180000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitPlayerSlots();
        // Goes with the InitPlayerSlots call above, so that each row uses slot 0 again instead of
        // moving on through the slots.
        count_ = 0;
        for (FINISH_ENTRY& e : gFinishTable) e = FINISH_ENTRY{};
        gLapLength = c.lapLength;
        gRaceTimeMs = c.raceMs;
        PLAYER_SLOT* p = Add(PLAYER_CPU, 0, c.remaining);
        EstimateCpuFinishTimes();
        EXPECT_EQ(p->finishTimeMs, c.expected);
    }
}

} // namespace
