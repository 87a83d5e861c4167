// The pause menu's next-race page: its rows by mode, what left, right and the
// variant buttons change, what its start writes into the race set-up and the
// session, how it is drawn, and a start that cannot build its grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/menu/message_pages.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/in_game_menu.h"
#include "frontend/screens/next_race_page.h"
#include "frontend/screens/track_preview_strip.h"
#include "frontend/screens/track_screen_fixture.h"
#include "online/online_services.h"
#include "platform/random.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

// Expected results below depend on this count together with the rating rule: rating 0 has cars 0,
// 3 and 6, rating 1 has 1, 4 and 7, and rating 2 has 2 and 5. Changing it shifts those lists.
constexpr int32_t kCars = 8;

// Cars "Car 0".."Car 7", selectable, CPU-selectable and installed; rating
// = id mod 3, so ratings 0, 1 and 2 have two or three cars each.
void InstallCars() {
    AllocateCarInfo(kCars);
    InitCarInfoDefaults(kCars);
    // The catalogue and the installed list get one item per car, so the same id is valid in them
    // and in gCarInfo.
    gCarCatalogue.assign(kCars, "cars\\x\\parameters.txt");
    gCarInstalled.assign(kCars, 1);
    for (int32_t car = 0; car < kCars; car++) {
        std::snprintf(gCarInfo[car].name, sizeof gCarInfo[car].name, "Car %d", car);
        gCarInfo[car].selectable = 1;
        gCarInfo[car].rating = car % 3;
        GetCarInfoExt(car)->cpuSelectable = 1;
    }
}

const IN_GAME_MENU_SERVICES kQuietRace = {
    .PauseAllSounds = [] {},
    .ResumeAllSounds = [] {},
    .PauseTrackMusic = [] {},
    .ResumeTrackMusic = [] {},
    .EstimateCpuFinishTimes = [] {},
    .EnterPhotoMode = [] {},
    .IsReplayRecordingAllowed = [] { return false; },
    .GetRecordedReplayFrames = [] { return 0; },
    .SaveRecordingAsReplay = [] {},
    .ViewCurrentRecording = [] {},
    .StartEventReplay = [] {},
    .IsOnlineChampionshipRunning = [] { return false; },
    .IsOnlineStuntArenaRace = [] { return false; },
    .LeaveOnlineRace = [] {},
    .ResetOnlineSession = [] {},
    .ShowBestTrialTimes = [](CStateEngine*) { return false; },
};

// The race that is paused: its mode, level, humans and CPU cars.
struct PAUSED_RACE {
    int32_t mode = GAME_MODE_SINGLE_RACE;
    const char* level = "track_00";
    int32_t humans = 1;
    // With the one default human this makes four cars, the count the page starts from.
    int32_t cpus = 3;
    // Index of the human entry that drives humanCar; any other human gets car 5.
    int32_t localEntry = 0;
    int32_t laps = 3;
    int32_t humanCar = 2;
    bool mirrored = false;
    bool reversed = false;
};

// Fixture for the page reached from the pause menu during a race. A test describes the paused race
// in a PAUSED_RACE, OpenPage builds it and walks through the real pause menu, Press and GoToRow
// change the pending gNextRaceChoice, and Start confirms the last row. Only then are the race
// set-up and the session expected to change. The set-up, settings, service tables and random state
// are shared globals, so they are saved first and restored before the base TearDown.
class NextRacePageTest : public tracktest::TrackScreenTest {
protected:
    void SetUp() override {
        TrackScreenTest::SetUp();
        savedSetup_ = gRaceSetup;
        savedSettings_ = gPlayerSettings;
        savedServices_ = gInGameMenuServices;
        savedStrip_ = gTrackStripServices;
        savedGameplay_ = ks::gGameplayRandom.state;
        gInGameMenuServices = kQuietRace;
        // No pictures are loaded or drawn, so the track strip is tested for its layout only.
        gTrackStripServices = {
            .LoadPicture = [](const char*) -> TextureHandle* { return nullptr; },
            .ReleasePicture = [](TextureHandle*) {},
            .DrawPicture = [](TextureHandle*, float, float, float, float) {},
        };
        InstallCars();
        // Default settings, so a test that wants another bot option must set it after this and
        // before OpenPage.
        gPlayerSettings = PLAYER_SETTINGS_VALUES{};
        gNextRaceStarted = 0;
        gRaceEndRequest = 0;
        // A fixed seed makes the random choices of a start the same in every run.
        ks::gGameplayRandom.Seed(77);
    }
    void TearDown() override {
        gCurrentStateEngine = nullptr;
        // Runs while the stub strip services are still installed, so anything it releases goes
        // back through the table that loaded it.
        ReleaseTrackPreviewCache();
        gCarSkins.clear();
        gCarCatalogue.clear();
        gCarInstalled.clear();
        // The rows are reset while they still exist; the next call shrinks the table to no cars.
        InitCarInfoDefaults(gCarCount);
        AllocateCarInfo(0);
        gRaceSetup = savedSetup_;
        gPlayerSettings = savedSettings_;
        gInGameMenuServices = savedServices_;
        gTrackStripServices = savedStrip_;
        ks::gGameplayRandom.state = savedGameplay_;
        gNextRaceStarted = 0;
        gRaceEndRequest = 0;
        gScreenFadeMode = SCREEN_FADE_NONE;
        TrackScreenTest::TearDown();
    }

    // The race set-up and session of a race of that kind; humans first.
    static void Arrange(const PAUSED_RACE& race) {
        gSession.gameMode = race.mode;
        gSession.mirror = race.mirrored;
        gSession.reverse = race.reversed;
        gSession.pickups = 1;
        gSession.paused = 0;
        gSession.randomTracks = 0;
        // Emptied before the entries are added, since AddGridEntry appends to what the set-up
        // already holds.
        gRaceSetup = RACE_SETUP{};
        gRaceSetup.gameMode = race.mode;
        gRaceSetup.laps = race.laps;
        gRaceSetup.pickups = 1;
        // A full path under a made-up root: Folder() still has to find the level table's row for
        // it.
        std::snprintf(gRaceSetup.levelFolder, sizeof gRaceSetup.levelFolder, "D:\\levels\\%s", race.level);
        for (int32_t i = 0; i < race.humans; i++) {
            const int32_t car = i == race.localEntry ? race.humanCar : 5;
            const std::string name = "Human " + std::to_string(i);
            AddGridEntry(GRID_KIND_HUMAN, i, car, CONTROL_SOURCE_LOCAL, 0, name.c_str());
        }
        // CPU ids carry on after the humans', and all of them drive car 4, so a test can tell a
        // rebuilt opponent from an original one.
        for (int32_t i = 0; i < race.cpus; i++)
            AddGridEntry(GRID_KIND_CPU, race.humans + i, 4, CONTROL_SOURCE_NONE, 0, "Car 4");
        gRaceSetup.localEntry = race.localEntry;
    }

    // The in-game menu over the race, on the next-race page.
    void OpenPage(const PAUSED_RACE& race) {
        // The race has to be in place before the menu opens, because the pause menu and the page
        // take their rows and first values from it.
        Arrange(race);
        gCurrentStateEngine = nullptr;
        OpenInGameMenu();
        Settle();
        ASSERT_EQ(gMenu.currentPage, &gPausedPage);
        ASSERT_NE(gNextRaceRow, nullptr);
        // The position of this row depends on which other rows the pause menu shows, so it is
        // looked up by pointer.
        for (int32_t i = 0; i < gMenu.rowCount; i++)
            if (gMenu.rows[i] == gNextRaceRow) gPausedPage.cursor = i;
        Press(MENU_CONFIRM);
        ASSERT_EQ(gMenu.currentPage, &gNextRacePage);
    }
    // Settles after each press, so a page change or a closing menu is finished before the next
    // action arrives.
    void Press(int32_t action, int times = 1) {
        for (int i = 0; i < times; i++) {
            ScreenFrame(action);
            Settle();
        }
    }
    // Places the cursor directly instead of pressing Down. The frame that follows draws the page
    // with the new row, so drawing checks can come straight after it.
    void GoToRow(int32_t row) {
        gNextRacePage.cursor = row;
        ScreenFrame();
    }
    // Down to the start row and Select.
    void Start() {
        // The start is the last visible row in every mode, whatever its logical number is.
        GoToRow(gMenu.rowCount - 1);
        Press(MENU_CONFIRM);
    }
    // Gives an empty string when the level is not in the table, so a failed lookup shows up as a
    // failed comparison.
    static std::string Folder() {
        const LEVEL_ENTRY* row = GetLevelEntry(FindRaceSetupLevel(gRaceSetup));
        return row ? row->folder : "";
    }
    // The folder must be in the level table, since the row is dereferenced without a check.
    static const LEVEL_ENTRY& Level(const char* folder) { return *GetLevelEntry(FindLevelIndex(folder)); }

private:
    RACE_SETUP savedSetup_{};
    PLAYER_SETTINGS_VALUES savedSettings_{};
    IN_GAME_MENU_SERVICES savedServices_{};
    TRACK_STRIP_SERVICES savedStrip_{};
    uint32_t savedGameplay_ = 0;
};

// Hidden rows keep their logical numbers. A time trial shows three rows (track, car, start), yet
// its start is logical row 5, so visible row 2 must translate to 5. A single race shows all eight
// and its start is row 7; using the player's car for the bots takes one option away and makes that
// 7 rows and row 6.
TEST_F(NextRacePageTest, TheRowsFollowTheMode) {
    struct Case {
        PAUSED_RACE race;
        bool sameCar;
        // optionRows leaves out the track row and the start, so it is two less than rows in each
        // case.
        int32_t rows, startRow, optionRows;
        const wchar_t* title;   // of the page
        const wchar_t* start;
    };
    const Case cases[] = {
        {{.mode = GAME_MODE_TIME_TRIAL, .cpus = 0}, false, 3, 5, 1, L"Next Time Trial", L"Start Time Trial"},
        {{.mode = GAME_MODE_PRACTICE, .cpus = 0}, false, 3, 5, 1, L"Next Practice", L"Start Practice"},
        {{.mode = GAME_MODE_SINGLE_RACE}, false, 8, 7, 6, L"Next Race", L"Start race"},
        {{.mode = GAME_MODE_SINGLE_RACE}, true, 7, 6, 5, L"Next Race", L"Start race"},
        {{.mode = GAME_MODE_TINDREL_FERRAGO}, false, 6, 5, 4, L"Next Race", L"Start race"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.race.mode << " same car " << c.sameCar);
        // Clears the menu left by the previous case before the page is opened again.
        InitMenu(gMenu);
        // Set before the page opens, because the page starts from the stored setting.
        gPlayerSettings.single_same_car = c.sameCar;
        OpenPage(c.race);
        EXPECT_EQ(gMenu.rowCount, c.rows);
        EXPECT_EQ(GetNextRaceStartRow(), c.startRow);
        EXPECT_EQ(GetNextRaceLogicalRow(c.rows - 1), c.startRow);
        EXPECT_EQ(GetNextRaceOptionRowCount(), c.optionRows);
        EXPECT_EQ(std::wstring(gMenu.title), c.title);
        EXPECT_TRUE(Drew(c.start));
        EXPECT_EQ(gNextRacePage.cursor, 0);
        gCurrentStateEngine = nullptr;
    }
}

TEST_F(NextRacePageTest, TheStartCopiesTrackLapsAndCar) {
    // Car 3 has its second skin selected, so the start has to carry skin 1 over together with the
    // car.
    gCarSkins.resize(kCars);
    gCarSkins[3].imagePaths = {"a.bmp", "b.bmp"};
    gCarSkins[3].selected = 1;
    OpenPage({.level = "track_00", .laps = 3, .humanCar = 2});
    Press(MENU_RIGHT);           // track_02
    GoToRow(1);
    Press(MENU_RIGHT);           // car 3
    GoToRow(3);
    Press(MENU_RIGHT, 2);        // 5 laps
    EXPECT_EQ(gRaceSetup.laps, 3) << "nothing reaches the race set-up before the start";
    EXPECT_EQ(Folder(), "track_00");
    Start();
    EXPECT_EQ(Folder(), "track_02");
    // The start replaces the path written by Arrange with the one from the level table.
    EXPECT_STREQ(gRaceSetup.levelFolder, Level("track_02").path);
    EXPECT_EQ(gRaceSetup.laps, 5);
    EXPECT_EQ(gRaceSetup.entries[0].car, 3);
    EXPECT_EQ(gRaceSetup.entries[0].skin, 1);
    // A new car changes the car and skin of the human's entry but not the player's name.
    EXPECT_STREQ(gRaceSetup.entries[0].name, "Human 0");
    EXPECT_EQ(gSession.menuCar, 3);
    EXPECT_EQ(gRaceSetup.gameMode, GAME_MODE_SINGLE_RACE);
    EXPECT_EQ(gSession.randomTracks, 0);
}

// The count includes humans and CPU cars. Two humans cannot go below 2. Twelve CPU cars and one
// human make 13, and six presses stop at 16 instead of 19; in the thirty-car mode 26 stops at 30
// instead of 32.
TEST_F(NextRacePageTest, TheCarCountStaysBetweenTheHumansAndTheLimit) {
    struct Case {
        const char* what;
        PAUSED_RACE race;
        int32_t action, presses, expected;
    };
    const Case cases[] = {
        {"two humans, no fewer cars", {.humans = 2, .cpus = 0}, MENU_LEFT, 3, 2},
        {"one human alone", {.humans = 1, .cpus = 2}, MENU_LEFT, 5, 1},
        {"16 at most", {.cpus = 12}, MENU_RIGHT, 6, 16},
        {"30 in the thirty-car mode", {.mode = GAME_MODE_TINDREL_FERRAGO, .cpus = 25}, MENU_RIGHT, 6, 30},
        {"a step up", {.cpus = 3}, MENU_RIGHT, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitMenu(gMenu);
        OpenPage(c.race);
        GoToRow(NEXT_RACE_ROW_CAR_COUNT);
        Press(c.action, c.presses);
        EXPECT_EQ(gNextRaceChoice.carCount, c.expected);
        gCurrentStateEngine = nullptr;
    }
}

// The ends do not wrap: 19 laps and three presses give 20, and left from 1 stays at 1. A set-up
// with -1 laps comes out at 1 after one press.
TEST_F(NextRacePageTest, LapsStayWithinOneToTwenty) {
    struct Case {
        int32_t laps, action, presses, expected;
    } cases[] = {{1, MENU_LEFT, 2, 1}, {19, MENU_RIGHT, 3, 20}, {5, MENU_LEFT, 1, 4}, {-1, MENU_RIGHT, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.laps);
        InitMenu(gMenu);
        OpenPage({.laps = c.laps});
        GoToRow(NEXT_RACE_ROW_LAPS);
        Press(c.action, c.presses);
        EXPECT_EQ(gNextRaceChoice.laps, c.expected);
        gCurrentStateEngine = nullptr;
    }
}

TEST_F(NextRacePageTest, BotsUsePlayerCarRemovesTheRatingRow) {
    OpenPage({});
    ASSERT_EQ(gMenu.rowCount, 8);
    EXPECT_TRUE(Drew(L"Bot car rating"));
    GoToRow(NEXT_RACE_ROW_SAME_CAR);
    // The rating row lies below this one, so the cursor keeps its row when the rating disappears,
    // and the Left further down switches the same option back.
    Press(MENU_RIGHT);
    EXPECT_EQ(gNextRaceChoice.sameCar, 1);
    EXPECT_EQ(gMenu.rowCount, 7);
    EXPECT_EQ(GetNextRaceStartRow(), 6);
    // A fresh frame, so the check looks at what the shorter page draws.
    ScreenFrame();
    EXPECT_FALSE(Drew(L"Bot car rating"));
    Press(MENU_LEFT);
    EXPECT_EQ(gMenu.rowCount, 8);
    EXPECT_EQ(GetNextRaceStartRow(), 7);
}

// The setting starts at "Same as player", so five presses go once round: any rating, the three
// ratings that have cars, and back to the start.
TEST_F(NextRacePageTest, TheBotRatingCyclesThroughTheFilterNames) {
    OpenPage({});
    GoToRow(NEXT_RACE_ROW_BOT_RATING);
    std::vector<std::wstring> shown;
    for (int i = 0; i < 5; i++) {
        Press(MENU_RIGHT);
        ScreenFrame();
        // Only the value of the row under the cursor is highlighted, which picks the rating out of
        // all the values drawn.
        for (const menutest::DRAWN_VALUE& v : menutest::gFake.values)
            if (v.highlighted) shown.push_back(v.text);
    }
    // No car of ratings 3 and 4: those are skipped.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Any", L"Rookie", L"Amateur", L"Advanced", L"Same as player"}));
}

// The local player sits at index 1 behind another human. After the start that player is the only
// entry left, so the entry moves to index 0 and localEntry has to follow from 1 to 0.
TEST_F(NextRacePageTest, ATimeTrialWithAnotherCarKeepsOnlyTheLocalHuman) {
    OpenPage({.mode = GAME_MODE_TIME_TRIAL, .humans = 2, .cpus = 1, .localEntry = 1, .humanCar = 2});
    GoToRow(NEXT_RACE_ROW_CAR);
    Press(MENU_LEFT);   // car 1
    Start();
    EXPECT_EQ(gRaceSetup.entryCount, 1);
    EXPECT_EQ(gRaceSetup.localEntry, 0);
    EXPECT_EQ(gRaceSetup.humanCount, 1);
    EXPECT_EQ(gRaceSetup.entries[0].kind, GRID_KIND_HUMAN);
    EXPECT_EQ(gRaceSetup.entries[0].car, 1);
    EXPECT_STREQ(gRaceSetup.entries[0].name, "Human 1");
    // Arrange switched pickups on in both places, so the start itself must have switched them off.
    EXPECT_EQ(gRaceSetup.pickups, 0);
    EXPECT_EQ(gSession.pickups, 0);
}

TEST_F(NextRacePageTest, ALockedMirroredVariantIsNeverSwitchedOn) {
    // track_00 has a reversed folder but only its normal variant unlocked;
    // track_02 is unlocked mirrored too.
    GetLevelEntry(FindLevelIndex("track_02"))->flags |= LEVEL_MIRROR_UNLOCKED;
    OpenPage({.level = "track_00"});
    // The two buttons ask for the mirrored and the reversed variant; both requests are refused on
    // this track.
    Press(MENU_X);
    Press(MENU_Y);
    EXPECT_EQ(gNextRaceChoice.mirrored, 0);
    EXPECT_EQ(gNextRaceChoice.reversed, 0);

    Press(MENU_RIGHT);   // track_02
    Press(MENU_X);
    EXPECT_EQ(gNextRaceChoice.mirrored, 1);
    ScreenFrame();
    EXPECT_TRUE(std::any_of(menutest::gFake.values.begin(), menutest::gFake.values.end(),
                            [](const menutest::DRAWN_VALUE& v) { return v.text == L"Track 2 (M)"; }));
    Press(MENU_LEFT);    // back on track_00: the flag goes
    EXPECT_EQ(gNextRaceChoice.mirrored, 0);
    Start();
    // The mirror flag is kept in the session, the race set-up and the menu options, and the three
    // must agree after a start.
    EXPECT_EQ(gSession.mirror, 0);
    EXPECT_EQ(gRaceSetup.mirror, 0);
    EXPECT_EQ(gMenuRaceOptions.mirror, 0);
}

TEST_F(NextRacePageTest, AVariantTheRaceHadButTheTrackLacksIsDroppedWhenThePageOpens) {
    // The paused race carries both flags, but the default table has neither variant of this track
    // unlocked, so the page drops them while opening.
    OpenPage({.level = "track_00", .mirrored = true, .reversed = true});
    EXPECT_EQ(gNextRaceChoice.mirrored, 0);
    EXPECT_EQ(gNextRaceChoice.reversed, 0);
}

TEST_F(NextRacePageTest, AVariantIsAvailableWhereTheTrackHasItUnlocked) {
    // track_00 has a reversed folder, track_02 none; track_17 is a battle arena.
    struct Case {
        int32_t mode;
        const char* level;
        // 0x1C unlocks all the variants. A reversed race needs its folder as well as its bit, so
        // track_02 stays unavailable reversed, while mirrored needs only the bit. The two arenas
        // offer no variant here, not even the normal one.
        uint32_t unlocked;   // variant bits added to the row
        bool mirrored, reversed, available;
    };
    const Case cases[] = {
        {GAME_MODE_SINGLE_RACE, "track_00", 0x00, false, false, true},
        {GAME_MODE_SINGLE_RACE, "track_00", 0x00, true, false, false},
        {GAME_MODE_SINGLE_RACE, "track_00", 0x00, false, true, false},
        {GAME_MODE_SINGLE_RACE, "track_00", 0x1C, true, true, true},
        {GAME_MODE_SINGLE_RACE, "track_02", 0x1C, false, true, false},
        {GAME_MODE_SINGLE_RACE, "track_02", 0x1C, true, false, true},
        {GAME_MODE_SINGLE_RACE, "track_17", 0x1C, false, false, false},
        {GAME_MODE_STUNT_ARENA, "stunts", 0x1C, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.mirrored << c.reversed);
        // Starts each case from a clean table, or the bits added for one case would still be set
        // for the next one on the same track.
        ResetLevelTable();
        GetLevelEntry(FindLevelIndex(c.level))->flags |= 0x03u | c.unlocked;
        // The check reads only the pending choice and the level table here, so the page need not
        // be open.
        gNextRaceChoice.mode = c.mode;
        gNextRaceChoice.track = FindLevelIndex(c.level);
        EXPECT_EQ(IsPauseNextRaceVariantAvailable(c.mirrored, c.reversed), c.available);
    }
}

TEST_F(NextRacePageTest, VariantButtonsOnOtherRowsAreNotHandled) {
    GetLevelEntry(FindLevelIndex("track_00"))->flags |= LEVEL_MIRROR_UNLOCKED;
    OpenPage({.level = "track_00"});
    GoToRow(NEXT_RACE_ROW_CAR);
    // The handler is called directly and not through a menu frame, so the current row is set by
    // hand.
    gMenu.currentRow = gMenu.rows[NEXT_RACE_ROW_CAR];
    // 0 tells the menu that the button was not handled; the same button on the track row below
    // returns 1 and switches the flag.
    EXPECT_EQ(HandleNextRaceInput(&gMenu, MENU_HANDLER_EXTRA1), 0);
    EXPECT_EQ(gNextRaceChoice.mirrored, 0);
    GoToRow(NEXT_RACE_ROW_TRACK);
    gMenu.currentRow = gMenu.rows[NEXT_RACE_ROW_TRACK];
    EXPECT_EQ(HandleNextRaceInput(&gMenu, MENU_HANDLER_EXTRA1), 1);
    EXPECT_EQ(gNextRaceChoice.mirrored, 1);
    EXPECT_EQ(HandleNextRaceInput(&gMenu, MENU_HANDLER_EXTRA1), 1);   // off is always allowed
    EXPECT_EQ(gNextRaceChoice.mirrored, 0);
}

TEST_F(NextRacePageTest, StuntArenaClearsBothVariantsAndSetsTheRules) {
    // The pause menu offers a next stunt arena only when there is another one.
    // Both arenas are unlocked in every variant: the mode alone rules them out.
    GetLevelEntry(FindLevelIndex("track_16"))->kind = LEVEL_KIND_STUNT;
    GetLevelEntry(FindLevelIndex("track_16"))->flags |= 0x1Cu;
    GetLevelEntry(FindLevelIndex("stunts"))->flags |= 0x1Cu;
    // Gives the arena a reversed folder too, so a missing folder cannot be what rules the variant
    // out.
    dir_.write("levels/stunts/reversed/stunts.w", "rw");
    OpenPage({.mode = GAME_MODE_STUNT_ARENA, .level = "stunts", .cpus = 0, .mirrored = true, .reversed = true});
    EXPECT_EQ(std::wstring(gMenu.title), L"Next Stunt Arena");
    // Even the normal variant counts as unavailable in this mode, yet the start below still goes
    // through.
    EXPECT_FALSE(IsPauseNextRaceVariantAvailable(false, false));
    Press(MENU_X);
    Press(MENU_Y);
    EXPECT_EQ(gNextRaceChoice.mirrored, 0);
    EXPECT_EQ(gNextRaceChoice.reversed, 0);
    Press(MENU_RIGHT);   // race tracks and the battle arena track_17 are passed over
    EXPECT_EQ(gNextRaceChoice.track, FindLevelIndex("track_16"));
    // Only two arenas exist here, so another step right wraps round to the first.
    Press(MENU_RIGHT);
    EXPECT_EQ(gNextRaceChoice.track, FindLevelIndex("stunts"));
    // Back to track_16, so the started level differs from the paused one.
    Press(MENU_LEFT);
    // Set just before the start, to show that the start itself turns the physics back to arcade.
    gSession.physicsMode = PHYSICS_MODE_SIMULATION;
    Start();
    EXPECT_EQ(gSession.mirror, 0);
    EXPECT_EQ(gSession.reverse, 0);
    EXPECT_EQ(gRaceSetup.mirror, 0);
    EXPECT_EQ(gRaceSetup.reverse, 0);
    EXPECT_EQ(gSession.physicsMode, PHYSICS_MODE_ARCADE);
    EXPECT_EQ(gRaceSetup.gameMode, GAME_MODE_STUNT_ARENA);
    EXPECT_EQ(gRaceSetup.entryCount, 1);
    EXPECT_EQ(Folder(), "track_16");
}

TEST_F(NextRacePageTest, SingleRaceOpponentsComeFromTheRatingFilterLeastUsedFirst) {
    gPlayerSettings.single_bot_rating = 1;   // cars 1, 4 and 7
    OpenPage({.cpus = 1, .humanCar = 2});
    GoToRow(NEXT_RACE_ROW_CAR_COUNT);
    // The race has two cars, and five more make seven: the human and six opponents.
    Press(MENU_RIGHT, 5);   // 7 cars: six opponents
    Start();
    ASSERT_EQ(gRaceSetup.entryCount, 7);
    std::map<int32_t, int> uses;
    // Entry 0 is the human; the opponents follow from index 1.
    for (int32_t i = 1; i < 7; i++) {
        const GRID_ENTRY& e = gRaceSetup.entries[i];
        EXPECT_EQ(e.kind, GRID_KIND_CPU);
        EXPECT_EQ(e.controlSource, CONTROL_SOURCE_NONE);
        EXPECT_EQ(e.skin, 0);
        EXPECT_EQ(gCarInfo[e.car].rating, 1) << i;
        // An opponent is named after its car, not after the entry it replaces.
        EXPECT_EQ(std::string(e.name), gCarInfo[e.car].name);
        uses[e.car]++;
    }
    // Taken cars count: six picks over three cars use each twice.
    EXPECT_EQ(uses, (std::map<int32_t, int>{{1, 2}, {4, 2}, {7, 2}}));
    // The start leaves the chosen filter in the player's settings, ready for the next race.
    EXPECT_EQ(gPlayerSettings.single_bot_rating, 1);
    EXPECT_EQ(gPlayerSettings.single_same_car, 0);
}

// The opponents began in car 4, so finding car 2 and its name in each entry shows that they were
// rebuilt rather than kept.
TEST_F(NextRacePageTest, BotsUsingThePlayerCarAllDriveIt) {
    OpenPage({.cpus = 3, .humanCar = 2});
    GoToRow(NEXT_RACE_ROW_SAME_CAR);
    Press(MENU_RIGHT);
    Start();
    ASSERT_EQ(gRaceSetup.entryCount, 4);
    for (int32_t i = 1; i < 4; i++) {
        EXPECT_EQ(gRaceSetup.entries[i].car, 2);
        EXPECT_STREQ(gRaceSetup.entries[i].name, "Car 2");
    }
    // The option was off when the page opened; the start stores the new choice in the settings.
    EXPECT_EQ(gPlayerSettings.single_same_car, 1);
}

TEST_F(NextRacePageTest, TheGridPutsTheHumansLast) {
    OpenPage({.humans = 2, .cpus = 2});
    GoToRow(NEXT_RACE_ROW_CAR_COUNT);
    // Two humans and two CPU cars make four; two more cars give grid slots 0 to 5.
    Press(MENU_RIGHT, 2);   // 6 cars
    Start();
    ASSERT_EQ(gRaceSetup.entryCount, 6);
    // The first human takes the last slot and the second the one before it.
    EXPECT_EQ(gRaceSetup.entries[0].gridSlot, 5);
    EXPECT_EQ(gRaceSetup.entries[1].gridSlot, 4);
    // The order of the CPU cars on the grid does not matter, so their slots are compared as a set.
    // Four different values also prove that no slot is used twice.
    std::set<int32_t> front;
    for (int32_t i = 2; i < 6; i++) front.insert(gRaceSetup.entries[i].gridSlot);
    EXPECT_EQ(front, (std::set<int32_t>{0, 1, 2, 3}));
}

TEST_F(NextRacePageTest, FewerCarsDropTheLastEntries) {
    OpenPage({.mode = GAME_MODE_TINDREL_FERRAGO, .cpus = 5});
    GoToRow(NEXT_RACE_ROW_CAR_COUNT);
    // One human and five CPU cars make six, and three fewer leave three. Entries go from the end
    // of the list, so the human at index 0 stays.
    Press(MENU_LEFT, 3);
    Start();
    EXPECT_EQ(gRaceSetup.entryCount, 3);
    EXPECT_EQ(gRaceSetup.humanCount, 1);
    EXPECT_EQ(gRaceSetup.entries[0].kind, GRID_KIND_HUMAN);
}

TEST_F(NextRacePageTest, AfterTheStartEveryActionIsSwallowedUntilTheMenuRestarts) {
    OpenPage({});
    GoToRow(NEXT_RACE_ROW_LAPS);
    gMenu.currentRow = gMenu.rows[NEXT_RACE_ROW_LAPS];
    // Sets the flag by hand to hold the moment between a start and the restart, which the menu
    // otherwise passes through while it settles.
    gNextRaceStarted = 1;
    const NEXT_RACE_CHOICE before = gNextRaceChoice;
    // Each action is reported as handled, so the menu does not go on to move the cursor or leave
    // the page by itself.
    for (int32_t handler : {MENU_HANDLER_RIGHT, MENU_HANDLER_BACK, MENU_HANDLER_DOWN, MENU_HANDLER_SELECT})
        EXPECT_EQ(HandleNextRaceInput(&gMenu, handler), 1) << handler;
    // Comparing the whole struct catches a change to any field, not just the laps under the
    // cursor.
    EXPECT_EQ(std::memcmp(&before, &gNextRaceChoice, sizeof before), 0);
    EXPECT_EQ(gMenu.requestedPage, &gNextRacePage);
    EXPECT_EQ(gNextRacePage.cursor, NEXT_RACE_ROW_LAPS);
    // Must be cleared again, or the real start below would be swallowed as well.
    gNextRaceStarted = 0;

    Start();
    // The menu has closed and the in-game menu took the flag: the race restarts.
    EXPECT_EQ(gNextRaceStarted, 0);
    EXPECT_EQ(gRaceEndRequest, 5);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_OUT);
    EXPECT_EQ(gCurrentStateEngine, nullptr);
}

TEST_F(NextRacePageTest, BackReturnsToPaused) {
    OpenPage({});
    GoToRow(NEXT_RACE_ROW_LAPS);
    Press(MENU_RIGHT);
    Press(MENU_BACK);
    EXPECT_EQ(gMenu.currentPage, &gPausedPage);
    EXPECT_EQ(std::wstring(gMenu.title), L"Paused");
    // The page had already moved to 4 laps; Back throws the pending choice away and the race keeps
    // its 3.
    EXPECT_EQ(gRaceSetup.laps, 3);
    EXPECT_EQ(gRaceEndRequest, 0);
}

TEST_F(NextRacePageTest, NoSelectableCarShowsTheMessageAndChangesNothing) {
    OpenPage({.cpus = 0});
    // Done after the page has opened, so the shortage of cars only comes to light when the start
    // builds the grid.
    for (int32_t car = 0; car < kCars; car++) gCarInfo[car].selectable = 0;
    GoToRow(NEXT_RACE_ROW_CAR_COUNT);
    // With a single car there would be no opponent to find; a second one forces the search that
    // fails.
    Press(MENU_RIGHT);   // two cars
    ASSERT_EQ(gNextRaceChoice.carCount, 2);
    GoToRow(NEXT_RACE_ROW_TRACK);
    // Leaves a different track pending, so a start that wrote the track before finding its cars
    // would be noticed below.
    Press(MENU_RIGHT);
    // Copies of everything a start may write, taken after the last change on the page and compared
    // as a whole after the failure.
    const RACE_SETUP setup = gRaceSetup;
    const SESSION_STATE session = gSession;
    const MENU_RACE_OPTIONS options = gMenuRaceOptions;
    const uint32_t gameplay = ks::gGameplayRandom.state;
    Start();
    ASSERT_EQ(gCurrentStateEngine, &gMessageBox);
    EXPECT_EQ(std::wstring(gMessageBox.text), L"No selectable cars installed");
    EXPECT_EQ(std::memcmp(&setup, &gRaceSetup, sizeof setup), 0);
    EXPECT_EQ(std::memcmp(&session, &gSession, sizeof session), 0);
    EXPECT_EQ(std::memcmp(&options, &gMenuRaceOptions, sizeof options), 0);
    // A failed start must not use up random numbers either, or the race that goes on would take a
    // different course.
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay);
    EXPECT_EQ(gNextRaceStarted, 0);

    Press(MENU_CONFIRM);   // OK: the paused race and its menu go on
    EXPECT_EQ(gCurrentStateEngine, &gInGameMenu);
    EXPECT_EQ(gInGameMenu.state, IN_GAME_MENU_RUNNING);
    EXPECT_EQ(gMenu.currentPage, &gNextRacePage);
    EXPECT_EQ(gSession.paused, 1);
    EXPECT_EQ(gRaceEndRequest, 0);
}

TEST_F(NextRacePageTest, ThePageDrawsTheStripTheBoxAndTheRows) {
    struct Case {
        PAUSED_RACE race;
        // base is the top of the options box. The strip's frame ends exactly there: 66 + 148 + 16
        // = 230 for a race and 66 + 192 + 16 = 274 for practice, so fewer rows mean a taller strip
        // and a lower box.
        float base, stripHeight;
        std::vector<std::wstring> labels;
    };
    const Case cases[] = {
        {{}, 230.0f, 148.0f,
         {L"Car", L"Number of Cars", L"Number of Laps", L"Pickups", L"Bots use player car", L"Bot car rating"}},
        {{.mode = GAME_MODE_PRACTICE, .cpus = 0}, 274.0f, 192.0f, {L"Car"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        InitMenu(gMenu);
        OpenPage(c.race);
        GoToRow(1);
        // With the menu at 0, the positions below can be compared as plain screen coordinates.
        ASSERT_EQ(gMenu.y, 0.0f);
        const float n = float(c.labels.size());
        // The strip's frame (8 px around pictures whose top is at 74), then the box.
        ASSERT_GE(menutest::gFake.boxes.size(), 2u);
        EXPECT_FLOAT_EQ(menutest::gFake.boxes[0].y, 66.0f);
        EXPECT_FLOAT_EQ(menutest::gFake.boxes[0].h, c.stripHeight + 16.0f);
        const menutest::DRAWN_BOX& box = menutest::gFake.boxes[1];
        EXPECT_FLOAT_EQ(box.x, 50.0f);
        EXPECT_FLOAT_EQ(box.y, c.base);
        EXPECT_FLOAT_EQ(box.w, 540.0f);
        // Six options give 6 * 22 + 66 = 198, and the single one of practice gives 88.
        EXPECT_FLOAT_EQ(box.h, n * 22.0f + 66.0f);
        for (size_t i = 0; i < c.labels.size(); i++) {
            const menutest::DRAWN_TEXT* label = Find(c.labels[i]);
            ASSERT_NE(label, nullptr);
            EXPECT_FLOAT_EQ(label->x, 66.0f);
            // Labels are 22 px apart; the first one of a race is at 230 + 14 + 22 = 266.
            EXPECT_FLOAT_EQ(label->y, c.base + 14.0f + float(i + 1) * 22.0f);
            // The cursor is on row 1, which is the first label because row 0 is the track title.
            EXPECT_EQ(label->colour, i == 0 ? MENU_COLOUR_HIGHLIGHT : MENU_COLOUR_TEXT);
        }
        // Title row, then one value a row; only the current row's has arrows.
        ASSERT_EQ(menutest::gFake.values.size(), c.labels.size() + 1);
        EXPECT_EQ(menutest::gFake.values[0].text, L"Track 0");
        EXPECT_FALSE(menutest::gFake.values[0].highlighted);
        EXPECT_FLOAT_EQ(menutest::gFake.values[0].y, c.base + 4.0f);
        // The title is centred on 320: seven characters of 8 px are 56 px wide, so it begins at
        // 292.
        EXPECT_FLOAT_EQ(menutest::gFake.values[0].x, 320.0f - 7.0f * 8.0f / 2.0f);
        const menutest::DRAWN_VALUE& car = menutest::gFake.values[1];
        EXPECT_EQ(car.text, L"Car 2");
        EXPECT_TRUE(car.highlighted);
        EXPECT_FLOAT_EQ(car.x, 335.0f);
        EXPECT_FLOAT_EQ(car.maxWidth, 210.0f);
        EXPECT_EQ(car.colour, MENU_COLOUR_TEXT);
        const menutest::DRAWN_TEXT* start =
            Find(c.race.mode == GAME_MODE_PRACTICE ? L"Start Practice" : L"Start race");
        ASSERT_NE(start, nullptr);
        // Follows the last option: 6 * 22 + 230 + 35 = 397 for a race and 331 for practice.
        EXPECT_FLOAT_EQ(start->y, n * 22.0f + c.base + 35.0f);
        EXPECT_EQ(start->flags & TEXT_CENTRE, TEXT_CENTRE);
        EXPECT_EQ(start->colour, MENU_COLOUR_TEXT);
        gCurrentStateEngine = nullptr;
    }
}

// Values come in row order: track, car, one human plus three CPU cars as 4, laps, pickups, bots in
// the player's car, and bot rating. The page opens with its cursor on the track, so that first
// value is the highlighted one.
TEST_F(NextRacePageTest, TheValuesReadTheChoice) {
    OpenPage({.cpus = 3, .laps = 7});
    ScreenFrame();
    std::vector<std::wstring> values;
    for (const menutest::DRAWN_VALUE& v : menutest::gFake.values) values.push_back(v.text);
    EXPECT_EQ(values, (std::vector<std::wstring>{L"Track 0", L"Car 2", L"4", L"7", L"On", L"Off", L"Same as player"}));
    EXPECT_TRUE(menutest::gFake.values[0].highlighted);
    EXPECT_EQ(menutest::gFake.values[0].colour, MENU_COLOUR_HIGHLIGHT);
}

} // namespace
