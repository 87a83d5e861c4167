// Grid operations, random cars and tracks, and the race setup of each offline
// game mode, with the single-race settings checkpoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frontend/player_settings_values.h"
#include "level/level_table.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "race/single_race_check.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

// Runs the race setup functions on global state and checks what they leave in gRaceSetup, gSession
// and gRenderOptions. The fixture saves those records when it is constructed, SetUp replaces them
// with a known set of cars and menu choices, and TearDown puts them back. Some tests build a grid
// through AddGridEntry, while others set gSession.gameMode and let SetupRaceForMode do the whole
// job. Exact random results depend on seeding gGameplayRandom just before the call under test.
// Expected failures are compared by message through ThrownText.
constexpr int32_t kCars = 40;
constexpr int32_t kPlayerCar = 3;   // rating 3

// Forty installed cars "Car 00".."Car 39", every one selectable and
// CPU-selectable, rating = id mod 5. The player "Ada" drives car 3 and has
// chosen level 2, 4 laps, 8 cars, the mirrored and reversed variant, pickups.
class RaceSetupTest : public testing::Test {
protected:
    // The car table has to be allocated and given its defaults before the loop writes names and
    // ratings into it. The loop does not touch cpuSelectable, so tests that need a particular
    // choice of opponents call CpuSelectableOnly afterwards.
    void SetUp() override {
        gSession = SESSION_STATE{};
        ResetLevelTable();
        AllocateCarInfo(kCars);
        InitCarInfoDefaults(kCars);
        gCarCatalogue.assign(kCars, "cars\\x\\parameters.txt");
        gCarInstalled.assign(kCars, 1);
        for (int32_t car = 0; car < kCars; car++) {
            std::snprintf(gCarInfo[car].name, sizeof gCarInfo[car].name, "Car %02d", car);
            gCarInfo[car].selectable = 1;
            // Gives eight cars to a rating. Rating 3, for example, belongs to cars 3, 8, 13, 18,
            // 23, 28, 33 and 38.
            gCarInfo[car].rating = car % 5;
        }
        gSelectedCar = kPlayerCar;
        std::snprintf(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name, "Ada");
        gMenuRaceOptions = MENU_RACE_OPTIONS{};
        gMenuRaceOptions.track = 2;
        gMenuRaceOptions.laps = 4;
        gMenuRaceOptions.cars = 8;
        gMenuRaceOptions.mirror = 1;
        gMenuRaceOptions.reverse = 1;
        gMenuRaceOptions.pickups = 1;
        gPlayerSettings = PLAYER_SETTINGS_VALUES{};
        gRaceSetup = RACE_SETUP{};
        gRenderOptions = RENDER_OPTIONS{};
        ks::gGameplayRandom.Seed(1234);
    }
    // The car table, catalogue and skins are emptied rather than restored, because the fixture
    // keeps no copy of them.
    void TearDown() override {
        gSession = session_;
        ResetLevelTable();
        // Written a second time after ResetLevelTable, so the saved count stands whatever the
        // reset leaves in the session.
        gSession.levelCount = session_.levelCount;
        gCarSkins.clear();
        gCarCatalogue.clear();
        gCarInstalled.clear();
        // Uses the current car count, so it has to run before AllocateCarInfo(0) changes the size
        // of the table.
        InitCarInfoDefaults(gCarCount);
        AllocateCarInfo(0);
        gSelectedCar = selectedCar_;
        std::memcpy(gLocalPlayers, players_, sizeof players_);
        gMenuRaceOptions = menu_;
        gPlayerSettings = settings_;
        gRaceSetup = setup_;
        gRenderOptions = render_;
        ks::gGameplayRandom.state = gameplay_;
        ks::gPresentationRandom.state = presentation_;
    }

    // Only the listed cars stay CPU-selectable.
    static void CpuSelectableOnly(std::initializer_list<int32_t> cars) {
        // Clears the flag on the whole table first, so an empty list leaves no car for the CPU at
        // all.
        for (int32_t car = 0; car < kCars; car++) GetCarInfoExt(car)->cpuSelectable = 0;
        for (int32_t car : cars) GetCarInfoExt(car)->cpuSelectable = 1;
    }
    // Stops at the first zero byte. Tests that care about the bytes behind the terminator read the
    // raw array instead.
    static std::string Name(int32_t entry) { return gRaceSetup.entries[entry].name; }

    // These initialisers run at construction, before SetUp, and GoogleTest constructs a new
    // fixture for each test. Moving the copies behind the assignments in SetUp would save the test
    // values instead of the earlier ones.
    SESSION_STATE session_ = gSession;
    MENU_RACE_OPTIONS menu_ = gMenuRaceOptions;
    PLAYER_SETTINGS_VALUES settings_ = gPlayerSettings;
    RACE_SETUP setup_ = gRaceSetup;
    RENDER_OPTIONS render_ = gRenderOptions;
    int32_t selectedCar_ = gSelectedCar;
    LOCAL_PLAYER_RECORD players_[4] = {gLocalPlayers[0], gLocalPlayers[1], gLocalPlayers[2], gLocalPlayers[3]};
    // Both generator states are kept so that seeding and drawing in one test does not shift the
    // random numbers of the next.
    uint32_t gameplay_ = ks::gGameplayRandom.state;
    uint32_t presentation_ = ks::gPresentationRandom.state;
};

// Returns a fixed text when the call succeeds, so a missing exception shows up as a readable
// mismatch. Exceptions not derived from std::runtime_error pass through to the test.
std::string ThrownText(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST_F(RaceSetupTest, AddGridEntryStopsAtTheLimitOfItsMode) {
    struct Case {
        int32_t mode, limit;
    } cases[] = {{GAME_MODE_SINGLE_RACE, 16}, {GAME_MODE_TIME_TRIAL, 16}, {GAME_MODE_TINDREL_FERRAGO, 30}};
    for (const Case& c : cases) {
        // Entries add up in gRaceSetup, so without this reset the 16 of the first case would use
        // up the limit of the second.
        gRaceSetup = RACE_SETUP{};
        gRaceSetup.gameMode = c.mode;
        for (int32_t i = 0; i < c.limit; i++) ASSERT_TRUE(AddGridEntry(GRID_KIND_CPU, i, 1, 2, 0, "Bot")) << c.mode;
        // Taken when the grid is exactly full. The refused entry is a human one, so a changed
        // humanCount would show in the byte comparison just as a changed entryCount or a stray
        // write would.
        const RACE_SETUP full = gRaceSetup;
        EXPECT_FALSE(AddGridEntry(GRID_KIND_HUMAN, 0, 2, 1, 0, "One more")) << c.mode;
        EXPECT_EQ(std::memcmp(&full, &gRaceSetup, sizeof full), 0) << c.mode;
        EXPECT_EQ(gRaceSetup.entryCount, c.limit);
    }
}

TEST_F(RaceSetupTest, AddGridEntryWritesEveryFieldButTheLastReservedWord) {
    // Valid skin indexes are 0 to 5, which makes car 5 the last one with a record and puts car 30
    // outside the table.
    gCarSkins.resize(6);
    gCarSkins[5].imagePaths = {"a.bmp", "b.bmp", "c.bmp"};
    gCarSkins[5].selected = 2;
    // The pattern makes unwritten fields visible: reserved32 must still read 0x55555555 at the
    // end, while the other checked fields must have lost it. The counts lie outside the filled
    // array and stay zero.
    std::memset(gRaceSetup.entries, 0x55, sizeof gRaceSetup.entries);
    gRaceSetup.gameMode = GAME_MODE_SINGLE_RACE;

    ASSERT_TRUE(AddGridEntry(GRID_KIND_HUMAN, 4, 5, CONTROL_SOURCE_LOCAL, 77, "ABCDEFGHIJKLMNOPQRSTU"));
    ASSERT_TRUE(AddGridEntry(GRID_KIND_CPU, 1, 5, CONTROL_SOURCE_NONE, 0, "Short"));
    ASSERT_TRUE(AddGridEntry(GRID_KIND_HUMAN, 2, 30, CONTROL_SOURCE_LOCAL, 0, nullptr));   // car beyond the skin table
    const GRID_ENTRY& human = gRaceSetup.entries[0];
    EXPECT_EQ(human.kind, GRID_KIND_HUMAN);
    EXPECT_EQ(human.gridSlot, 4);
    EXPECT_EQ(human.car, 5);
    EXPECT_EQ(human.skin, 2);              // the car's selected skin
    EXPECT_EQ(human.outOfPlay, 0);
    EXPECT_EQ(human.reserved20, 0);
    EXPECT_EQ(human.controlSource, CONTROL_SOURCE_LOCAL);
    EXPECT_EQ(human.rosterId, 77);
    EXPECT_EQ(human.reserved32, 0x55555555);
    EXPECT_EQ(Name(0), "ABCDEFGHIJKLMNO");  // 15 characters kept
    EXPECT_EQ(human.name[15], 0);
    EXPECT_EQ(gRaceSetup.entries[1].skin, 0);   // CPU entries get theirs later
    EXPECT_EQ(Name(1), "Short");
    // "Short" and its terminator take bytes 0 to 5, so this checks that bytes 6 to 15 were cleared
    // and do not still hold 0x55.
    EXPECT_EQ(std::string(gRaceSetup.entries[1].name + 6, 10), std::string(10, '\0'));
    EXPECT_EQ(gRaceSetup.entries[2].skin, 0);
    EXPECT_EQ(Name(2), "");
    EXPECT_EQ(gRaceSetup.entryCount, 3);
    EXPECT_EQ(gRaceSetup.humanCount, 2);
}

// The entries are added with grid slot 0 throughout, so the slots seen at the end come from
// AssignGridOrder.
TEST_F(RaceSetupTest, HumansStartLastAndCpuSlotsAreAPermutationOfTheFront) {
    for (int32_t i = 0; i < 8; i++)
        AddGridEntry(i < 2 ? GRID_KIND_HUMAN : GRID_KIND_CPU, 0, 1, i < 2 ? 1 : 2, 0, "x");
    // Seeded again right before the call, so the expected order does not depend on whether adding
    // entries draws numbers.
    ks::gGameplayRandom.Seed(1234);
    AssignGridOrder();
    std::vector<int32_t> slots;
    for (int32_t i = 0; i < 8; i++) slots.push_back(gRaceSetup.entries[i].gridSlot);
    // Humans 7 and 6; the CPU draws index = rand() mod (numbers left) from 0..5.
    EXPECT_EQ(slots, (std::vector<int32_t>{7, 6, 0, 4, 2, 3, 1, 5}));
}

// The entries start out with car 32, so the mix comes from the shuffle, and entry 0, the human, is
// dealt a car too. The list holds cars 29 and 30 seven times and cars 31 and 32 eight times. It
// pins the generator as well as the order of draws: one extra draw before or during the shuffle
// would change it.
TEST_F(RaceSetupTest, TindrelShuffleForAFixedSeed) {
    gRaceSetup.gameMode = GAME_MODE_TINDREL_FERRAGO;
    for (int32_t i = 0; i < 30; i++) AddGridEntry(i == 0 ? 1 : 3, i, 32, i == 0 ? 1 : 2, 0, "x");
    ks::gGameplayRandom.Seed(5);
    ShuffleTindrelGrid();
    const std::vector<int32_t> expected = {31, 29, 31, 31, 30, 29, 31, 32, 29, 31, 32, 30, 32, 30, 31,
                                           30, 30, 31, 30, 32, 30, 29, 29, 32, 29, 29, 31, 32, 32, 32};
    for (int32_t i = 0; i < 30; i++) EXPECT_EQ(gRaceSetup.entries[i].car, expected[i]) << i;
}

TEST_F(RaceSetupTest, TindrelRaceDrivesTheFourToyCarsOnAllThirtyEntries) {
    // Several seeds, because what follows must hold for any shuffle and not just for one lucky
    // order.
    for (uint32_t seed : {1u, 2u, 77u, 4000u}) {
        gRaceSetup = RACE_SETUP{};
        gSession.gameMode = GAME_MODE_TINDREL_FERRAGO;
        ks::gGameplayRandom.Seed(seed);
        SetupRaceForMode();
        ASSERT_EQ(gRaceSetup.entryCount, 30);
        EXPECT_EQ(gRaceSetup.humanCount, 1);
        std::map<int32_t, int32_t> uses;
        std::set<int32_t> cpuSlots;
        for (int32_t i = 0; i < 30; i++) {
            uses[gRaceSetup.entries[i].car]++;
            if (i > 0) {
                cpuSlots.insert(gRaceSetup.entries[i].gridSlot);
                EXPECT_EQ(Name(i), gBotNames[i - 1]);
                EXPECT_EQ(gRaceSetup.entries[i].controlSource, CONTROL_SOURCE_NONE);
            }
        }
        EXPECT_EQ(Name(0), "Ada");
        EXPECT_EQ(gRaceSetup.entries[0].gridSlot, 29);
        EXPECT_EQ(cpuSlots.size(), 29u);
        // With 29 different slots and 28 the highest, slots counted from zero must be 0 to 28 with
        // no gap, leaving 29 to the human.
        EXPECT_EQ(*cpuSlots.rbegin(), 28);
        ASSERT_EQ(uses.size(), 4u) << seed;
        for (const auto& [car, count] : uses) {
            EXPECT_GE(car, 29);
            EXPECT_LE(car, 32);
            // Thirty does not divide by four, so an even deal gives two cars seven entries and two
            // cars eight: 14 + 16 = 30.
            EXPECT_TRUE(count == 7 || count == 8) << "car " << car << " x" << count;
        }
    }
}

TEST_F(RaceSetupTest, BotNamesAreShortAndDistinct) {
    std::set<std::string> names;
    for (const char* name : gBotNames) {
        ASSERT_NE(name, nullptr);
        EXPECT_GT(std::strlen(name), 0u);
        // A grid entry keeps 15 characters and a terminator. A longer name would be cut there and
        // no longer match gBotNames in the thirty-car test.
        EXPECT_LE(std::strlen(name), 15u);
        names.insert(name);
    }
    // The set drops duplicates, so a repeated name makes it smaller than the table.
    EXPECT_EQ(names.size(), size_t(BOT_NAME_COUNT));
}

TEST_F(RaceSetupTest, SameCarOpponentsDriveAndAreNamedAfterThePlayersCar) {
    gPlayerSettings.single_same_car = 1;
    // The name has 19 characters, so the copy in the grid entry must end after the 15th, at
    // "Nineteen Charac".
    std::snprintf(gCarInfo[kPlayerCar].name, sizeof gCarInfo[kPlayerCar].name, "Nineteen Characters");
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    SetupRaceForMode();
    ASSERT_EQ(gRaceSetup.entryCount, 8);
    for (int32_t i = 1; i < 8; i++) {
        EXPECT_EQ(gRaceSetup.entries[i].car, kPlayerCar);
        EXPECT_EQ(gRaceSetup.entries[i].kind, GRID_KIND_CPU);
        EXPECT_EQ(Name(i), "Nineteen Charac");
    }
}

// Filter -2 asks for the rating of the player's own car, which is 3 here, while 1 and 4 name the
// rating directly.
TEST_F(RaceSetupTest, RandomOpponentsFollowTheRatingFilter) {
    struct Case {
        int32_t filter, rating;
    } cases[] = {{-2, 3}, {1, 1}, {4, 4}};
    for (const Case& c : cases) {
        gPlayerSettings.single_bot_rating = c.filter;
        gRaceSetup = RACE_SETUP{};
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        SetupRaceForMode();
        ASSERT_EQ(gRaceSetup.entryCount, 8);
        for (int32_t i = 1; i < 8; i++) {
            const int32_t car = gRaceSetup.entries[i].car;
            EXPECT_EQ(gCarInfo[car].rating, c.rating) << "filter " << c.filter;
            // These cars never race as random opponents, even with a matching rating. Cars 28 and
            // 33 have rating 3, car 31 has rating 1, and cars 29 and 34 have rating 4, so each
            // filter has something to reject. Car 22 has rating 2, which none of the three cases
            // asks for.
            EXPECT_TRUE(car != 22 && (car < 27 || car > 34)) << car;
            EXPECT_EQ(Name(i), gCarInfo[car].name);
        }
    }
}

TEST_F(RaceSetupTest, CpuGridByRatingWithOneAndWithNoEligibleCar) {
    // Car 26 has rating 26 mod 5 = 1, so car 0 with rating 0 lies below the player and is
    // eligible.
    gSelectedCar = 26;
    CpuSelectableOnly({0});
    // The function takes the wanted grid size, player included, from entryCount and fills the
    // places from 1 up. One eligible car is enough, as it is simply repeated.
    gRaceSetup.entryCount = 8;
    FillCpuGridByRating();
    EXPECT_EQ(gRaceSetup.entryCount, 8);
    for (int32_t i = 1; i < 8; i++) {
        EXPECT_EQ(gRaceSetup.entries[i].car, 0);
        EXPECT_EQ(Name(i), "Car 00");
    }
    CpuSelectableOnly({});
    gRaceSetup.entryCount = 8;
    FillCpuGridByRating();
    // With nobody to draw, the count shrinks to the player's entry alone instead of leaving empty
    // CPU places.
    EXPECT_EQ(gRaceSetup.entryCount, 1);
}

TEST_F(RaceSetupTest, CpuGridByRatingFillsFromThePlayersRatingDown) {
    // Player rating 2. Rating 2: cars 5, 6 (and 22, 30, which never race);
    // rating 1: cars 10..19; rating 3: car 20 (above the player).
    gSelectedCar = 7;
    // Puts the cars not named below above the player's rating, so they would be out of the draw
    // even without the CPU-selectable list.
    for (int32_t car = 0; car < kCars; car++) gCarInfo[car].rating = 4;
    for (int32_t car : {5, 6, 7, 22, 30}) gCarInfo[car].rating = 2;
    for (int32_t car = 10; car < 20; car++) gCarInfo[car].rating = 1;
    gCarInfo[20].rating = 3;
    CpuSelectableOnly({5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 30});
    gRaceSetup.entryCount = 8;
    FillCpuGridByRating();
    ASSERT_EQ(gRaceSetup.entryCount, 8);
    std::set<int32_t> lower, own;
    // Seven CPU places are wanted and the player's rating offers two cars, 5 and 6, as car 7 is
    // the player's own. The remaining five come from the ten cars of rating 1, and they take the
    // front entries.
    for (int32_t i = 1; i <= 5; i++) lower.insert(gRaceSetup.entries[i].car);   // rating 1 drawn first
    for (int32_t i = 6; i <= 7; i++) own.insert(gRaceSetup.entries[i].car);
    // Five different cars: nothing repeats while enough eligible cars are left.
    EXPECT_EQ(lower.size(), 5u);
    for (int32_t car : lower) EXPECT_EQ(gCarInfo[car].rating, 1) << car;
    EXPECT_EQ(own, (std::set<int32_t>{5, 6}));

    // Three eligible cars for seven places: the drawn list repeats in order.
    CpuSelectableOnly({5, 6, 10});
    gRaceSetup.entryCount = 8;
    FillCpuGridByRating();
    ASSERT_EQ(gRaceSetup.entryCount, 8);
    EXPECT_EQ(gRaceSetup.entries[1].car, 10);
    // The pattern has a period of three: 10, a, b, 10, a, b, 10, where a and b are cars 5 and 6 in
    // either order. That is why the next check compares them as a set.
    for (int32_t k = 4; k <= 7; k++) EXPECT_EQ(gRaceSetup.entries[k].car, gRaceSetup.entries[k - 3].car) << k;
    EXPECT_EQ(std::set<int32_t>({gRaceSetup.entries[2].car, gRaceSetup.entries[3].car}), (std::set<int32_t>{5, 6}));
}

TEST_F(RaceSetupTest, RandomCpuCarIsASelectableCar) {
    for (int32_t car = 0; car < kCars; car++) gCarInfo[car].selectable = 0;
    EXPECT_EQ(ThrownText([] { PickRandomCpuCar(); }), "No selectable cars installed");
    gCarInfo[4].selectable = 1;
    gCarInfo[9].selectable = 1;
    std::set<int32_t> seen;
    // The fixture's seed makes this repeatable, and a hundred draws between two cars leave
    // practically no chance of missing one.
    for (int i = 0; i < 100; i++) seen.insert(PickRandomCpuCar());
    EXPECT_EQ(seen, (std::set<int32_t>{4, 9}));
}

TEST_F(RaceSetupTest, RandomStockLevelIsSelectableAndUnlocked) {
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    ks::gGameplayRandom.Seed(99);
    // Pins the first draw for this seed. The 200 draws below then show the full range of levels
    // that can come up.
    EXPECT_EQ(PickRandomStockLevel(), 2);   // the 2nd of levels 0, 2, 3, 4 (open and unlocked race tracks)
    std::set<int32_t> seen;
    for (int i = 0; i < 200; i++) seen.insert(PickRandomStockLevel());
    EXPECT_EQ(seen, (std::set<int32_t>{0, 2, 3, 4}));

    gSession.gameMode = GAME_MODE_STUNT_ARENA;   // the stunt arena is not open yet
    EXPECT_EQ(ThrownText([] { PickRandomStockLevel(); }),
              "Random tracks: no stock track is selectable and unlocked in this mode");
    // Makes level 15 the sole candidate in this mode, so the result does not depend on the draw.
    // ResetLevelTable in TearDown undoes the change.
    gLevelTable[15].flags = 0x03;
    EXPECT_EQ(PickRandomStockLevel(), 15);
}

TEST_F(RaceSetupTest, SceneSwitchesAndSparkDensityComeFromTheMenus) {
    // The switches alternate between 1 and 0, so a value copied into a neighbouring field would be
    // noticed.
    gMenuRaceOptions.envMapping = 1;
    gMenuRaceOptions.mirrors = 0;
    gMenuRaceOptions.shadows = 1;
    gMenuRaceOptions.dynamicLights = 0;
    gMenuRaceOptions.trackInstances = 1;
    gMenuRaceOptions.skidMarks = 0;
    gMenuRaceOptions.sparkLevel = 1;
    // Set before the call to show that the copy writes individual fields and does not replace the
    // whole record.
    gRenderOptions.greyScale = 1;
    CopyWorldEnvironmentSettings();
    EXPECT_EQ(gRenderOptions.envMapping, 1);
    EXPECT_EQ(gRenderOptions.mirrors, 0);
    EXPECT_EQ(gRenderOptions.shadows, 1);
    EXPECT_EQ(gRenderOptions.dynamicLights, 0);
    EXPECT_EQ(gRenderOptions.trackInstances, 1);
    EXPECT_EQ(gRenderOptions.skidMarks, 0);
    // Spark level 1 becomes half density. The value 0.5 is exact in binary floating point, so no
    // tolerance is needed.
    EXPECT_EQ(gRenderOptions.sparkDensity, 0.5f);
    EXPECT_EQ(gRenderOptions.greyScale, 1);   // not a menu switch
}

// Each offline mode's row lands in gRaceSetup and gSession.
TEST_F(RaceSetupTest, EachModesRowLandsInBothRecords) {
    struct Row {
        int32_t mode;
        int32_t entries, humanSlot, laps, mirror, reverse, pickups, physicsMode;
    } rows[] = {
        {GAME_MODE_TIME_TRIAL, 1, 5, 4, 1, 1, 0, 0},
        {GAME_MODE_SINGLE_RACE, 8, 7, 4, 1, 1, 1, 0},
        {GAME_MODE_TINDREL_FERRAGO, 30, 29, 4, 1, 1, 1, 0},
        {GAME_MODE_PRACTICE, 1, 0, 4, 1, 1, 0, 0},
        {GAME_MODE_STUNT_ARENA, 1, 0, 4, 0, 0, 0, PHYSICS_MODE_ARCADE},
        {GAME_MODE_TEST_DRIVE, 1, 0, -1, 1, 1, 1, 0},
    };
    // The player asks for simulation, so the arcade value expected in the stunt arena must come
    // from the mode itself. Likewise the menus ask for mirror, reverse and pickups, and a 0 in the
    // table means that the mode overrules them.
    gPlayerSettings.mode = PHYSICS_MODE_SIMULATION;
    gMenuRaceOptions.trialGhost = 0;
    for (const Row& r : rows) {
        // The garbage also covers the counts and the level folder, so the checks below pass only
        // if the setup clears the record before filling it.
        std::memset(&gRaceSetup, 0x33, sizeof gRaceSetup);   // leftovers of an earlier race
        gSession.gameMode = r.mode;
        // Opposite to the menu value, so the last check can tell which mode copied the menu's
        // choice: the time trial ends with 0 and the others keep this 1.
        gSession.trialGhost = 1;
        SetupRaceForMode();
        const RACE_SETUP& s = gRaceSetup;
        SCOPED_TRACE(r.mode);
        EXPECT_EQ(s.gameMode, r.mode);
        EXPECT_EQ(s.entryCount, r.entries);
        EXPECT_EQ(s.humanCount, 1);
        EXPECT_EQ(s.localEntry, 0);
        EXPECT_EQ(s.entries[0].kind, GRID_KIND_HUMAN);
        EXPECT_EQ(s.entries[0].controlSource, CONTROL_SOURCE_LOCAL);
        EXPECT_EQ(s.entries[0].gridSlot, r.humanSlot);
        // In this mode the player's car is dealt by the shuffle, so it need not be the selected
        // one.
        if (r.mode != GAME_MODE_TINDREL_FERRAGO) {
            EXPECT_EQ(s.entries[0].car, kPlayerCar);
        }
        EXPECT_EQ(Name(0), "Ada");
        EXPECT_STREQ(s.levelFolder, "D:\\levels\\track_02");
        // The path is 18 characters long and its terminator sits at index 18. Bytes 19 to 258 must
        // be zero too, which matters where whole setups are compared with memcmp.
        EXPECT_EQ(std::string(s.levelFolder + 19, 240), std::string(240, '\0'));
        EXPECT_EQ(FindRaceSetupLevel(s), 2);
        EXPECT_EQ(gSession.levelIndex, 2);
        EXPECT_EQ(s.laps, r.laps);
        EXPECT_EQ(gSession.laps, r.laps);
        EXPECT_EQ(s.mirror, r.mirror);
        EXPECT_EQ(gSession.mirror, r.mirror);
        EXPECT_EQ(s.reverse, r.reverse);
        EXPECT_EQ(gSession.reverse, r.reverse);
        EXPECT_EQ(s.pickups, r.pickups);
        EXPECT_EQ(gSession.pickups, r.pickups);
        EXPECT_EQ(gSession.physicsMode, r.physicsMode);
        EXPECT_EQ(gSession.trialGhost, r.mode == GAME_MODE_TIME_TRIAL ? 0 : 1);
    }
}

TEST_F(RaceSetupTest, ModesWithoutAnOfflineRowLeaveTheSetup) {
    // The race modes that other parts set up are named instead of racing the
    // last race's setup ("--race 0 0 0 4" once said "Race has no local player").
    const std::pair<int32_t, const char*> named[] = {
        {GAME_MODE_MULTIPLAYER, "Multiplayer races are not available in this build"},
        {GAME_MODE_REPLAY, "Replays are not available in this build"},
        {GAME_MODE_BATTLE_TAG, "Battle Tag is not available in this build"},
    };
    for (const auto& [mode, message] : named) {
        // The binding is copied into a variable of its own because C++ before C++20 does not let a
        // lambda capture a structured binding directly.
        EXPECT_EQ(ThrownText([mode = mode] {
                      gSession.gameMode = mode;
                      SetupRaceForMode();
                  }),
                  message);
    }
    const RACE_SETUP empty{};
    for (int32_t mode : {GAME_MODE_NONE, GAME_MODE_FRONTEND, GAME_MODE_DEMO}) {
        gRaceSetup = empty;
        gSession.gameMode = mode;
        // A marker that differs from the menu's track 2, so a level written by the setup would be
        // noticed.
        gSession.levelIndex = 13;
        SetupRaceForMode();
        EXPECT_EQ(std::memcmp(&gRaceSetup, &empty, sizeof empty), 0) << mode;
        EXPECT_EQ(gSession.levelIndex, 13) << mode;
        EXPECT_EQ(gSession.physicsMode, gPlayerSettings.mode) << mode;
    }
}

TEST_F(RaceSetupTest, SingleRaceCarCountRandomTrackAndSeed) {
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    gMenuRaceOptions.cars = 20;   // at most 16 outside mode 3
    gSession.randomTracks = 1;
    gSession.randomCars = 1;
    SetupRaceForMode();
    EXPECT_EQ(gRaceSetup.entryCount, 16);
    // The request for random cars is used up by the setup, so it does not carry over to the next
    // race.
    EXPECT_EQ(gSession.randomCars, 0);
    const int32_t level = gSession.levelIndex;
    EXPECT_TRUE(level == 0 || level == 2 || level == 3 || level == 4) << level;
    EXPECT_EQ(FindRaceSetupLevel(gRaceSetup), level);

    // Every setup draws a fresh seed from the gameplay stream, and only from it.
    ks::gGameplayRandom.Seed(42);
    SetupRaceForMode();
    // The second setup continues the gameplay stream and so gets another seed. Going back to 42
    // must then reproduce this first record byte for byte.
    const RACE_SETUP first = gRaceSetup;
    SetupRaceForMode();
    EXPECT_NE(gRaceSetup.randomSeed, first.randomSeed);
    ks::gGameplayRandom.Seed(42);
    // Moves the presentation stream on by 50 numbers. If the setup drew from it anywhere, the
    // final comparison would fail.
    for (int i = 0; i < 50; i++) ks::gPresentationRandom.Next();
    SetupRaceForMode();
    EXPECT_EQ(std::memcmp(&gRaceSetup, &first, sizeof first), 0);
}

TEST_F(RaceSetupTest, SingleRaceCheckpointPassesOnASetUpRace) {
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    SetupRaceForMode();
    testing::internal::CaptureStdout();
    CheckSingleRaceSettings(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS single race settings, player identity, bot selection and car limit\n");

    gPlayerSettings.single_same_car = 1;
    // With same-car opponents the checkpoint also tries the car limit, which needs a full grid.
    // Eight cars would fail here, as the last case of the failure test shows.
    gMenuRaceOptions.cars = 16;
    SetupRaceForMode();
    testing::internal::CaptureStdout();
    CheckSingleRaceSettings(true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PASS single race"), std::string::npos);
    EXPECT_EQ(gRaceSetup.entryCount, 16);   // the refused "Overflow" entry left no trace
}

TEST_F(RaceSetupTest, SingleRaceCheckpointFailures) {
    // A case spoils one thing in a race that was set up correctly, so the message shows which
    // check caught it. The "no race" case changes nothing and just passes false for running.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool running;
        const char* message;
    } cases[] = {
        {"no race", [] {}, false, "Single race settings were not applied"},
        {"laps", [] { gSession.laps = 9; }, true, "Single race settings were not applied"},
        {"pickups", [] { gSession.pickups = 0; }, true, "Single race settings were not applied"},
        {"car count", [] { gMenuRaceOptions.cars = 6; }, true, "Single race settings were not applied"},
        {"player car", [] { gRaceSetup.entries[0].car = 8; }, true, "Single race changed the selected player car"},
        {"bot rating", [] { gRaceSetup.entries[5].car = 4; }, true, "Single race bot rating filter failed"},
        {"same car", [] { gPlayerSettings.single_same_car = 1; gRaceSetup.entries[2].car = 8; }, true,
         "Single race changed the selected player car"},
        {"same car below 16", [] {
             // Putting the player's car in the eight entries satisfies the same-car check, so the
             // checkpoint gets as far as the limit. The grid has eight places left there, and the
             // limit message comes out.
             gPlayerSettings.single_same_car = 1;
             for (int32_t i = 0; i < 8; i++) gRaceSetup.entries[i].car = kPlayerCar;
         }, true, "Single race exceeded the 16 car limit"},
    };
    for (const Case& c : cases) {
        // Resets the two settings that a case may have changed. The new setup then repairs laps,
        // pickups and grid cars.
        gPlayerSettings.single_same_car = 0;
        gMenuRaceOptions.cars = 8;
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        SetupRaceForMode();
        // Has to follow the setup, which would otherwise overwrite the changed laps, pickups or
        // cars.
        c.change();
        EXPECT_EQ(ThrownText([&] { CheckSingleRaceSettings(c.running); }), c.message) << c.what;
    }
}

} // namespace
