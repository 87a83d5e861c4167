// The race behind the menus: the backdrop state strings, the eligible tracks,
// the choice of frontend level, the set-up of the background race (its
// variants and its grid), its start without a countdown, the session swap,
// the cinematic cuts and their verification scenario, on the generated
// content.
#include "race/background_race.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_events.h"
#include "frontend/frontend_services.h"
#include "frontend/player_settings_values.h"
#include "frontend/world/frontend_world.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/visiboxes.h"
#include "objects/world_object.h"
#include "physics/physics_step.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/camera_nodes.h"
#include "race/cameras.h"
#include "race/race_checks.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// What these tests change beyond the race fixture's own records.
struct BACKDROP_GLOBALS {
    // These initializers read the globals when the object is built. The fixture holds it as a
    // member, so that happens before SetUp changes anything.
    int mode = gBackdropMode;
    std::string track = gBackdropTrackName;
    std::string snapshot = gBackdropStateSnapshot;
    std::string shown = gFrontendLevelName;
    std::string configured = gFrontendLevelSetting;
    float gain = gEffectsGain;
    bool inside = gInBackgroundContext;
    int32_t active = gBackgroundRaceActive;
    bool transition = gBackgroundRaceTransition;
    float cutTimer = gBackdropCutTimer;

    // A global that a test starts to change needs both a member above and a line here, or its
    // value leaks into the tests that follow.
    void Restore() const
    {
        gBackdropMode = mode;
        gBackdropTrackName = track;
        gBackdropStateSnapshot = snapshot;
        gFrontendLevelName = shown;
        gFrontendLevelSetting = configured;
        gEffectsGain = gain;
        gInBackgroundContext = inside;
        gBackgroundRaceActive = active;
        gBackgroundRaceTransition = transition;
        gBackdropCutTimer = cutTimer;
    }
};

// Starts each test as if the menus were open: a frontend session, the backdrop set to mode 2 with
// track_00, no variants wanted, and the background context not entered. The tests then call the
// set-up, load and start themselves, as far as they need them.
class BackgroundRace : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the values below are the ones that stand when the
        // test begins.
        RaceFixture::SetUp();
        gSession.gameMode = GAME_MODE_FRONTEND;
        // The swap test looks for this 13 again after the background race has started, as proof
        // that the menus' session came back and not the race's.
        gSession.levelIndex = 13;
        gBackdropMode = 2;
        gBackdropTrackName = "track_00";
        gPlayerSettings.frontend_track_mirror = 0;
        gPlayerSettings.frontend_track_reverse = 0;
        gInBackgroundContext = false;
        gEffectsGain = 1.0f;
    }
    void TearDown() override
    {
        // The flag is set for FreeRace here just as it is for LoadRace in LoadBackgroundRace.
        // Restore runs last, so it also undoes this change and whatever the race left in the saved
        // globals.
        gBackgroundRaceTransition = true;
        FreeRace();
        RaceFixture::TearDown();
        globals_.Restore();
    }

    // The frame loop's load and start of the background race; "" or the load's message.
    std::string LoadBackgroundRace()
    {
        // The order matters. CreateBackgroundRace puts the menus' session aside and enters the
        // background context, so LoadRace works on the race's session; StartBackgroundRace then
        // hands the menus' session back. After a load error the start is skipped, and with it that
        // return, so callers assert on the empty message before they go on.
        CreateBackgroundRace();
        gBackgroundRaceTransition = true;
        const std::string error = LoadRace();
        gBackgroundRaceTransition = false;
        if (error.empty()) StartBackgroundRace();
        return error;
    }
    // One menu frame of the background race, inside its context.
    void MenuFrame()
    {
        // The step must lie between the two calls, since only there does gSession hold the race's
        // session. Afterwards a test sees the menus' values again.
        EnterBackgroundRaceContext();
        StepFrame();
        LeaveBackgroundRaceContext();
    }
    // TestBackdropCinematicCamera's gap and printed lines; a failure is the test's.
    static std::pair<float, std::string> RunCinematicCameraScenario()
    {
        testing::internal::CaptureStdout();
        // If the scenario throws, the gap stays -1, a value the callers' checks reject. The
        // exception is caught here so that the capture is ended on that path too; gtest allows
        // only one capture of stdout at a time.
        float gap = -1.0f;
        try {
            gap = TestBackdropCinematicCamera();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        return {gap, testing::internal::GetCapturedStdout()};
    }
    // Returns the table entry itself and not a copy, so tests lock and unlock variants by writing
    // its flags. The folder must be one the level table holds.
    static LEVEL_ENTRY& Row(const char* folder) { return *GetLevelEntry(FindLevelIndex(folder)); }
    static std::vector<int32_t> GridCars()
    {
        std::vector<int32_t> cars;
        for (int32_t i = 0; i < gRaceSetup.entryCount; ++i) cars.push_back(gRaceSetup.entries[i].car);
        return cars;
    }
    // Only the given cars count as installed.
    static void InstallOnly(const std::vector<int32_t>& cars)
    {
        // Clearing everything first makes the list exact; an empty list leaves no car installed.
        // The numbers must be valid indices into gCarInstalled.
        std::fill(gCarInstalled.begin(), gCarInstalled.end(), uint8_t{0});
        for (int32_t car : cars) gCarInstalled[size_t(car)] = 1;
    }

private:
    BACKDROP_GLOBALS globals_;
};

// --- The backdrop choice ------------------------------------------------------------

TEST_F(BackgroundRace, StateStringsNameTheChoice)
{
    gFrontendLevelSetting = "track_24";
    gBackdropTrackName = "track_05";
    // Mode 0 adds the configured frontend level, and mode 2 adds the track and two digits, mirror
    // before reverse: mirror 1 and reverse 0 give "2|track_05|10". The other modes give their
    // number alone, even values such as 7 and -4, and ignore the variant settings.
    const struct {
        int mode;
        int32_t mirror, reverse;
        const char* text;
    } cases[] = {
        {0, 1, 1, "0|track_24"}, {1, 1, 1, "1"},         {2, 1, 0, "2|track_05|10"}, {2, 0, 1, "2|track_05|01"},
        {2, 0, 0, "2|track_05|00"}, {3, 1, 1, "3"},      {7, 0, 0, "7"},             {-4, 0, 0, "-4"},
    };
    for (const auto& c : cases) {
        gBackdropMode = c.mode;
        gPlayerSettings.frontend_track_mirror = c.mirror;
        gPlayerSettings.frontend_track_reverse = c.reverse;
        EXPECT_EQ(GetBackdropStateString(), c.text);
    }
}

TEST_F(BackgroundRace, OnlyInstalledUnlockedRaceTracksWithAiNodesHostIt)
{
    const int32_t track = FindLevelIndex("track_00");
    // The question is asked from a battle session to show that the answer does not hang on the
    // current mode.
    gSession.gameMode = GAME_MODE_BATTLE_TAG;
    EXPECT_TRUE(IsBackdropLevelEligible(track));
    EXPECT_EQ(gSession.gameMode, GAME_MODE_BATTLE_TAG);   // put back
    EXPECT_FALSE(IsBackdropLevelEligible(-1));
    EXPECT_FALSE(IsBackdropLevelEligible(gLevelCount));
    EXPECT_FALSE(IsBackdropLevelEligible(FindLevelIndex("frontend")));
    EXPECT_FALSE(IsBackdropLevelEligible(FindLevelIndex("track_16")));   // a battle arena
    EXPECT_FALSE(IsBackdropLevelEligible(FindLevelIndex("stunts")));
    // A custom race track counts as a stock one does.
    const int32_t custom = FindLevelIndex("marlowisk");
    ASSERT_EQ(GetLevelEntry(custom)->kind, LEVEL_KIND_CUSTOM_RACE);
    EXPECT_TRUE(IsBackdropLevelEligible(custom));
    // Locked for Single Race or without its unlock bit.
    const uint32_t flags = Row("track_00").flags;
    Row("track_00").flags = flags & ~0x02u;
    EXPECT_FALSE(IsBackdropLevelEligible(track));
    Row("track_00").flags = flags & ~uint32_t(LEVEL_OPEN);
    EXPECT_FALSE(IsBackdropLevelEligible(track));
    Row("track_00").flags = flags;
    // The AI-node file is looked for beside the level's files, in any case.
    HideFile("levels/track_00/track_00.fan");
    EXPECT_FALSE(IsBackdropLevelEligible(track));
    RestoreFiles();
    // The hidden file has to be back in place first, because std::filesystem::rename throws when
    // its source is missing.
    std::filesystem::rename("levels/track_00/track_00.fan", "levels/track_00/TRACK_00.FAN");
    EXPECT_TRUE(IsBackdropLevelEligible(track));
    std::filesystem::rename("levels/track_00/TRACK_00.FAN", "levels/track_00/track_00.fan");
}

TEST_F(BackgroundRace, TheChosenTrackOrARandomEligibleOne)
{
    gBackdropTrackName = "TRACK_03";
    EXPECT_EQ(GetBackdropTrackLevel(), FindLevelIndex("track_03"));
    // A level that exists but cannot host the race gives -1, the same answer as a name that is not
    // in the table.
    gBackdropTrackName = "track_16";
    EXPECT_EQ(GetBackdropTrackLevel(), -1);
    gBackdropTrackName = "no_such_track";
    EXPECT_EQ(GetBackdropTrackLevel(), -1);
    std::set<int32_t> eligible, drawn;
    for (int32_t i = 0; i < gLevelCount; ++i)
        if (IsBackdropLevelEligible(i)) eligible.insert(i);
    ASSERT_GE(eligible.size(), 2u);
    // Enough draws to meet each eligible track: with ten of them, an even draw would miss a given
    // one with a chance of 0.9^200, less than one in a billion. Equality of the sets also shows
    // that no ineligible track is drawn.
    for (int i = 0; i < 200; ++i) drawn.insert(PickRandomBackdropTrack());
    EXPECT_EQ(drawn, eligible);
    for (int32_t i = 0; i < gLevelCount; ++i) GetLevelEntry(i)->flags &= ~0x02u;
    EXPECT_EQ(PickRandomBackdropTrack(), -1);
    EXPECT_EQ(GetLevelDisplayName(-1), L"-");
    EXPECT_EQ(GetLevelDisplayName(gLevelCount), L"-");
    EXPECT_EQ(GetLevelDisplayName(FindLevelIndex("track_00")), std::wstring(Row("track_00").displayName));
}

TEST_F(BackgroundRace, PickingAFrontendLevelKeepsTheConfiguredOne)
{
    gBackdropMode = 0;
    gFrontendLevelSetting = "TRACK_24";
    PickBackdropLevel(true);
    // The setting is matched without regard to case, and the shown name takes the table's
    // spelling.
    EXPECT_EQ(gFrontendLevelName, "track_24");
    EXPECT_EQ(gBackdropMode, 0);
    // A random frontend level is shown; the configured one stays.
    gBackdropMode = 1;
    gFrontendLevelSetting = "track_25";
    std::set<std::string> shown;
    for (int i = 0; i < 40; ++i) {
        PickBackdropLevel(true);
        EXPECT_EQ(GetLevelEntry(FindLevelIndex(gFrontendLevelName.c_str()))->kind, LEVEL_KIND_FRONTEND);
        shown.insert(gFrontendLevelName);
    }
    EXPECT_GE(shown.size(), 3u);
    EXPECT_EQ(gFrontendLevelSetting, "track_25");
    EXPECT_EQ(gBackdropMode, 1);
    // Without a repick nothing changes.
    gFrontendLevelName = "frontend";
    PickBackdropLevel(false);
    EXPECT_EQ(gFrontendLevelName, "frontend");
    // Modes 2 and 3 leave the frontend level alone.
    gBackdropMode = 3;
    PickBackdropLevel(true);
    EXPECT_EQ(gFrontendLevelName, "frontend");
}

TEST_F(BackgroundRace, WithoutAFrontendWorldTheFirstRaceTrackRunsBehindTheMenus)
{
    // With the .w file of each frontend-kind level hidden, neither the configured level of mode 0
    // nor the random draw of mode 1 can find a world to show.
    for (int32_t i = 0; i < gLevelCount; ++i)
        if (GetLevelEntry(i)->kind == LEVEL_KIND_FRONTEND)
            HideFile("levels/" + std::string(GetLevelEntry(i)->folder) + "/" + GetLevelEntry(i)->folder + ".w");
    for (int mode : {0, 1}) {
        // The pass before has switched the mode to 2 and may have rewritten the setting, so both
        // are set again. track_05 and the two variant wishes are there to be overwritten: the
        // fallback has to read "2|track_00|00".
        gBackdropMode = mode;
        gFrontendLevelSetting = "frontend";
        gBackdropTrackName = "track_05";
        gPlayerSettings.frontend_track_mirror = gPlayerSettings.frontend_track_reverse = 1;
        PickBackdropLevel(true);
        EXPECT_EQ(gBackdropMode, 2) << mode;
        EXPECT_EQ(gBackdropTrackName, "track_00") << mode;
        EXPECT_EQ(GetBackdropStateString(), "2|track_00|00") << mode;
        // Mode 1 shows the fallback without making it the configured level.
        EXPECT_EQ(gFrontendLevelSetting, mode == 0 ? "track_00" : "frontend") << mode;
    }
    // No frontend-kind level for the podium either.
    gBackdropMode = 0;
    gFrontendLevelName = "track_00";
    EXPECT_FALSE(ChooseBackdropFrontendLevel());
    EXPECT_EQ(gFrontendLevelName, "track_00");
}

TEST_F(BackgroundRace, ThePodiumsFrontendLevelKeepsTheOneShownOrDrawsOne)
{
    // The three modes differ in what they do with the level already shown: mode 0 replaces it with
    // the configured one, mode 1 keeps it, and mode 3 draws a frontend level.
    gBackdropMode = 0;
    gFrontendLevelSetting = "TRACK_25";
    gFrontendLevelName = "frontend";
    ASSERT_TRUE(ChooseBackdropFrontendLevel());
    EXPECT_EQ(gFrontendLevelName, "track_25");
    gBackdropMode = 1;
    gFrontendLevelName = "track_24";
    ASSERT_TRUE(ChooseBackdropFrontendLevel());
    EXPECT_EQ(gFrontendLevelName, "track_24");
    gBackdropMode = 3;
    // A copy of the stream taken before the draws. An unchanged state after forty of them shows
    // that none came from the gameplay stream, whose sequence the race depends on.
    const ks::RandomStream gameplay = ks::gGameplayRandom;
    std::set<std::string> drawn;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(ChooseBackdropFrontendLevel());
        drawn.insert(gFrontendLevelName);
    }
    EXPECT_GE(drawn.size(), 3u);
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay.state);   // a presentation draw
}

// --- The set-up ---------------------------------------------------------------------

TEST_F(BackgroundRace, ModeTwoTakesOnlyTheUnlockedVariantsItWants)
{
    const uint32_t all = Row("track_00").flags;
    // With both variants wanted, the reversed mirrored one is tried first, then reverse alone.
    // Bits 0x0E lack 0x10, so the result is mirror 0 and reverse 1; bits 0x06 lack 0x08 as well,
    // so neither is taken, although the mirror bit is set.
    const struct {
        int mode;
        int32_t wantMirror, wantReverse;
        uint32_t bits;   // of 0x02 normal, 0x04 mirror, 0x08 reverse, 0x10 reversed mirror
        int32_t mirror, reverse;
    } cases[] = {
        {2, 1, 1, 0x1E, 1, 1}, {2, 1, 1, 0x0E, 0, 1},  // the reversed mirrored variant is locked
        {2, 1, 1, 0x06, 0, 0},                          // mirror alone unlocked: neither variant
        {2, 1, 1, 0x12, 1, 1},                          // reversed mirrored needs 0x12 alone
        {2, 1, 0, 0x06, 1, 0}, {2, 1, 0, 0x02, 0, 0}, {2, 0, 1, 0x0A, 0, 1}, {2, 0, 1, 0x06, 0, 0},
        {3, 1, 1, 0x1E, 0, 0},  // a random track never takes a variant
    };
    for (const auto& c : cases) {
        // Removes the three variant bits from all rows but keeps 0x02, so the other tracks stay
        // unlocked for the random draw of mode 3. The next line then gives track_00 the bits of
        // the case and keeps its remaining flags.
        for (int32_t i = 0; i < gLevelCount; ++i) GetLevelEntry(i)->flags &= ~0x1Cu;
        Row("track_00").flags = (all & ~0x1Eu) | c.bits;
        gBackdropMode = c.mode;
        gPlayerSettings.frontend_track_mirror = c.wantMirror;
        gPlayerSettings.frontend_track_reverse = c.wantReverse;
        CreateBackgroundRace();
        EXPECT_EQ(gSession.mirror, c.mirror) << c.mode << " " << c.bits;
        EXPECT_EQ(gSession.reverse, c.reverse) << c.mode << " " << c.bits;
        // Each round has to leave the context, because CreateBackgroundRace does not save the
        // menus' session again while it is already inside.
        LeaveBackgroundRaceContext();
    }
}

TEST_F(BackgroundRace, ASessionOfEightCpuCarsOnEndlessLaps)
{
    gPlayerSettings.mode = PHYSICS_MODE_CONSOLE;
    // A lap count unlike the race's -1, so that it shows which of the two sessions is in gSession.
    gSession.laps = 3;
    CreateBackgroundRace();
    EXPECT_TRUE(gInBackgroundContext);
    EXPECT_EQ(gEffectsGain, 0.2f);
    EXPECT_EQ(gMenuSessionSave.gameMode, GAME_MODE_FRONTEND);
    EXPECT_EQ(gMenuSessionSave.laps, 3);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_DEMO);
    EXPECT_EQ(gSession.physicsMode, PHYSICS_MODE_CONSOLE);
    EXPECT_EQ(gSession.levelIndex, FindLevelIndex("track_00"));
    EXPECT_EQ(gSession.laps, -1);
    EXPECT_EQ(gSession.pickups, 1);
    EXPECT_EQ(gSession.randomCars + gSession.randomTracks + gSession.paused, 0);
    const RACE_SETUP& setup = gRaceSetup;
    EXPECT_EQ(setup.gameMode, GAME_MODE_DEMO);
    EXPECT_EQ(setup.laps, -1);
    EXPECT_EQ(setup.pickups, 1);
    EXPECT_EQ(setup.humanCount, 0);
    EXPECT_EQ(setup.localEntry, 0);
    EXPECT_EQ(FindRaceSetupLevel(setup), FindLevelIndex("track_00"));
    ASSERT_EQ(setup.entryCount, 8);
    std::set<int32_t> slots;
    for (int32_t i = 0; i < 8; ++i) {
        const GRID_ENTRY& e = setup.entries[i];
        EXPECT_EQ(e.kind, GRID_KIND_CPU);
        EXPECT_EQ(e.controlSource, CONTROL_SOURCE_NONE);
        EXPECT_EQ(e.rosterId, 0);
        EXPECT_TRUE(IsCarInstalled(e.car));
        // The grid entry holds at most the first fifteen characters of the car's name.
        EXPECT_EQ(std::string(e.name), std::string(gCarInfo[e.car].name).substr(0, 15));
        slots.insert(e.gridSlot);
    }
    // Eight entries and eight different values from 0 to 7: no grid slot is given twice, whatever
    // the order.
    EXPECT_EQ(slots, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // A second call keeps the menus' session it put aside.
    CreateBackgroundRace();
    EXPECT_EQ(gMenuSessionSave.gameMode, GAME_MODE_FRONTEND);
    LeaveBackgroundRaceContext();
    EXPECT_EQ(gSession.gameMode, GAME_MODE_FRONTEND);
    EXPECT_EQ(gSession.laps, 3);
    EXPECT_EQ(gEffectsGain, 1.0f);
}

TEST_F(BackgroundRace, TheGridDrawsEveryInstalledCarBeforeAnyAgain)
{
    const int32_t first = gSelectedCar;
    InstallOnly({first});
    CreateBackgroundRace();
    EXPECT_EQ(GridCars(), std::vector<int32_t>(8, first));
    LeaveBackgroundRaceContext();

    // Eight places for three cars make two full rounds and two places over. Places 0 to 2 and 3 to
    // 5 must each hold all three cars in some order; the last two places are not checked.
    InstallOnly({2, 5, 11});
    for (int round = 0; round < 20; ++round) {
        CreateBackgroundRace();
        const std::vector<int32_t> cars = GridCars();
        ASSERT_EQ(cars.size(), 8u);
        EXPECT_EQ(std::set<int32_t>(cars.begin(), cars.begin() + 3), (std::set<int32_t>{2, 5, 11})) << round;
        EXPECT_EQ(std::set<int32_t>(cars.begin() + 3, cars.begin() + 6), (std::set<int32_t>{2, 5, 11})) << round;
        LeaveBackgroundRaceContext();
    }
    // The grid is a gameplay draw: the presentation stream stays.
    const ks::RandomStream presentation = ks::gPresentationRandom;
    CreateBackgroundRace();
    EXPECT_EQ(ks::gPresentationRandom.state, presentation.state);
    LeaveBackgroundRaceContext();

    InstallOnly({});
    try {
        // The failure is an exception and not a short grid. Leaving the context afterwards is
        // right wherever the throw came, since a call made outside the context changes nothing.
        CreateBackgroundRace();
        ADD_FAILURE() << "no error without cars";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No installed cars for the background race");
    }
    LeaveBackgroundRaceContext();
}

TEST_F(BackgroundRace, AGoneChosenTrackIsReplacedByARandomOneWithoutVariants)
{
    gPlayerSettings.frontend_track_mirror = gPlayerSettings.frontend_track_reverse = 1;
    HideFile("levels/track_00/track_00.fan");
    CreateBackgroundRace();
    // Both variants were wanted for track_00 only; they must not pass to the track that takes its
    // place.
    EXPECT_NE(gSession.levelIndex, FindLevelIndex("track_00"));
    EXPECT_TRUE(IsBackdropLevelEligible(gSession.levelIndex));
    EXPECT_EQ(gSession.mirror + gSession.reverse, 0);
    LeaveBackgroundRaceContext();
    // No eligible track at all: level 0 is prepared.
    for (int32_t i = 0; i < gLevelCount; ++i) GetLevelEntry(i)->flags &= ~0x02u;
    CreateBackgroundRace();
    EXPECT_EQ(gSession.levelIndex, 0);
    LeaveBackgroundRaceContext();
}

// --- The start and the session swap ------------------------------------------------------

TEST_F(BackgroundRace, StartsWithoutACountdownAndHandsTheSessionBack)
{
    // The race clock starts at 5000 ms, as if the countdown were over, and the start is dated back
    // to match: 250000 - 5000 = 245000.
    gWallTimeMs = 250000;
    gSession.laps = 4;
    ASSERT_EQ(LoadBackgroundRace(), "");
    EXPECT_EQ(gCountdownMs, 0);
    EXPECT_EQ(gRaceClockMs, 5000u);
    EXPECT_EQ(gRaceTimeMs, 5000u);
    EXPECT_EQ(gRaceStartMs, 245000);
    EXPECT_EQ(gStepRemainderMs, 0u);
    EXPECT_EQ(gBackgroundRaceActive, 1);
    EXPECT_FALSE(gInBackgroundContext);
    EXPECT_EQ(gEffectsGain, 1.0f);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_FRONTEND);
    EXPECT_EQ(gSession.levelIndex, 13);
    EXPECT_EQ(gSession.laps, 4);
    EXPECT_EQ(gBackgroundSessionSave.gameMode, GAME_MODE_DEMO);
    EXPECT_EQ(gBackgroundSessionSave.laps, -1);
    // The first cut was made at once, to a CPU car.
    ASSERT_NE(gCurrentCamera, nullptr);
    ASSERT_NE(gCurrentCamera->target, nullptr);
    EXPECT_EQ(gCurrentCamera->target->owner->type, PLAYER_CPU);
    EXPECT_GE(gBackdropCutTimer, 6.0f);
    EXPECT_LE(gBackdropCutTimer, 10.0f);

    // The swap: a second call in the same direction does nothing.
    EnterBackgroundRaceContext();
    EXPECT_EQ(gSession.gameMode, GAME_MODE_DEMO);
    EXPECT_EQ(gEffectsGain, 0.2f);
    gSession.paused = 0;
    // A second swap would save the demo session over the menus' one; the check of gMenuSessionSave
    // below would catch that.
    EnterBackgroundRaceContext();
    EXPECT_EQ(gSession.gameMode, GAME_MODE_DEMO);
    EXPECT_EQ(gMenuSessionSave.gameMode, GAME_MODE_FRONTEND);
    LeaveBackgroundRaceContext();
    LeaveBackgroundRaceContext();
    EXPECT_EQ(gSession.gameMode, GAME_MODE_FRONTEND);
    EXPECT_EQ(gBackgroundSessionSave.gameMode, GAME_MODE_DEMO);
    EXPECT_EQ(gEffectsGain, 1.0f);

    // The cars drive at once, and on: no lap ends the race.
    std::vector<VECTOR3> start;
    // The positions are matched by order alone: the loop further down walks Players() again and
    // counts k along with it.
    for (PLAYER_SLOT* p : Players()) start.push_back(p->body->body.pos);
    for (int i = 0; i < 600; ++i) MenuFrame();
    int moved = 0;
    size_t k = 0;
    for (PLAYER_SLOT* p : Players()) {
        EXPECT_EQ(p->type, PLAYER_CPU);
        EXPECT_EQ(p->finishTimeMs, 0u);
        // Adds one for each car more than 1000 units from its start in a straight line, so the
        // expected 8 means that the whole grid is driving.
        moved += VectorLength(p->body->body.pos - start[k++]) > 1000.0f;
    }
    EXPECT_EQ(moved, 8);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_FRONTEND);
    EXPECT_EQ(gBackgroundSessionSave.laps, -1);
}

TEST_F(BackgroundRace, ACutEverySixToTenSecondsFromThePresentationStream)
{
    ASSERT_EQ(LoadBackgroundRace(), "");
    ASSERT_GT(gCameraNodeCount, 0);
    int cuts = 0;
    // The load has just made a cut, so the first interval is measured from zero like the later
    // ones. The start value of 100 lies above any allowed interval and is replaced at the first
    // cut.
    float sinceCut = 0.0f, longest = 0.0f, shortest = 100.0f;
    float timer = gBackdropCutTimer;
    // 2400 frames of 1/60 s are 40 seconds; even at ten seconds a cut, that gives the four cuts
    // asked for below.
    for (int frame = 0; frame < 60 * 40; ++frame) {
        const uint32_t gameplay = ks::gGameplayRandom.state;
        EnterBackgroundRaceContext();
        // No race step runs in this loop, so the frame time the camera timer counts with is set by
        // hand.
        gFrameDt = 1.0f / 60.0f;
        UpdateBackgroundRaceCamera();
        LeaveBackgroundRaceContext();
        EXPECT_EQ(ks::gGameplayRandom.state, gameplay);
        sinceCut += 1.0f / 60.0f;
        // The timer runs down between cuts, so a rise from one frame to the next marks a new cut.
        if (gBackdropCutTimer > timer) {
            cuts++;
            longest = std::max(longest, sinceCut);
            shortest = std::min(shortest, sinceCut);
            sinceCut = 0.0f;
            EXPECT_EQ(gCurrentCamera->mode, CAMERA_MODE_NODE);
            EXPECT_EQ(gCurrentCamera->target->owner->type, PLAYER_CPU);
        }
        timer = gBackdropCutTimer;
    }
    EXPECT_GE(cuts, 4);
    // A cut falls on a whole frame, so an interval can differ from the drawn time by up to 1/60 s,
    // about 0.017; the margin of 0.02 covers that.
    EXPECT_GE(shortest, 6.0f - 0.02f);
    EXPECT_LE(longest, 10.0f + 0.02f);
}

TEST_F(BackgroundRace, WithoutCpuCarsNoCutIsMadeAndTheNextFrameTriesAgain)
{
    ASSERT_EQ(LoadBackgroundRace(), "");
    for (PLAYER_SLOT* p : Players()) p->type = PLAYER_HELD;
    const VECTOR3 eye = gCurrentCamera->pos;
    // Makes a cut due at once. Without a CPU car to film, the timer must stay run down, which is
    // what makes the next call try again, and no random number may be used up.
    gBackdropCutTimer = 0.0f;
    gFrameDt = 1.0f / 60.0f;
    const uint32_t presentation = ks::gPresentationRandom.state;
    UpdateBackgroundRaceCamera();
    EXPECT_LE(gBackdropCutTimer, 0.0f);
    EXPECT_EQ(ks::gPresentationRandom.state, presentation);
    EXPECT_EQ(gCurrentCamera->pos.x, eye.x);
    for (PLAYER_SLOT* p : Players()) p->type = PLAYER_CPU;
    UpdateBackgroundRaceCamera();
    EXPECT_GE(gBackdropCutTimer, 6.0f);
}

// --- The verification scenario ---------------------------------------------------------

TEST_F(BackgroundRace, CinematicCameraScenarioOnTrack00CutsToItsNodes)
{
    ASSERT_EQ(LoadBackgroundRace(), "");
    for (int i = 0; i < 120; ++i) MenuFrame();
    EnterBackgroundRaceContext();
    const auto [gap, out] = RunCinematicCameraScenario();
    const std::string n = std::to_string(gCameraNodeCount);
    EXPECT_EQ(out, "BACKDROP camera nodes inside track " + n + "/" + n + "\nBACKDROP camera nodes " + n +
                       ", cinematic cuts 24/24\n");
    // When all 24 cuts go to camera nodes, no chase cut is left to measure, and the gap is zero.
    EXPECT_EQ(gap, 0.0f);
    LeaveBackgroundRaceContext();
}

TEST_F(BackgroundRace, CinematicCameraScenarioWithoutNodesMeasuresTheChaseCuts)
{
    ASSERT_EQ(LoadBackgroundRace(), "");
    for (int i = 0; i < 120; ++i) MenuFrame();
    EnterBackgroundRaceContext();
    // Only the count is cleared, after the load, so the race runs on as before while the cuts find
    // no node. The line about nodes inside the track is then not printed either.
    gCameraNodeCount = 0;
    const auto [gap, out] = RunCinematicCameraScenario();
    EXPECT_EQ(out, "BACKDROP camera nodes 0, cinematic cuts 0/24\n");
    // The chase rows lie 230 to 480 units from the car; the cut starts there.
    EXPECT_GT(gap, 200.0f);
    EXPECT_LE(gap, 1000.0f);
    LeaveBackgroundRaceContext();
}

TEST_F(BackgroundRace, CinematicCameraScenarioNamesItsFaults)
{
    ASSERT_EQ(LoadBackgroundRace(), "");
    EnterBackgroundRaceContext();
    const int32_t count = gCameraNodeCount;
    const struct {
        const char* what;
        void (*spoil)(int32_t count);
        const char* message;
    } cases[] = {
        {"nodes far off", [](int32_t n) { for (int32_t i = 0; i < n; ++i) gCameraNodes[i].pos.y -= 1.0e5f; },
         "Cinematic camera nodes lie outside the track"},
        {"every node hidden", [](int32_t n) { for (int32_t i = 0; i < n; ++i) gCameraNodes[i].boxMask = ~uint64_t(0); },
         "Background race does not use the track's cinematic cameras"},
    };
    // Both faults are written straight into the loaded nodes. This copy is put back after each
    // case, so that the second one does not run on nodes moved by the first.
    const std::vector<CAMERA_NODE> kept(gCameraNodes, gCameraNodes + count);
    for (const auto& c : cases) {
        c.spoil(count);
        if (std::string(c.what) == "every node hidden") {
            // The car stands in a camera box of every id.
            VISIBOX* box = AllocVisibox();
            ASSERT_NE(box, nullptr);
            *box = VISIBOX{0x1, 0, -1e9f, 1e9f, -1e9f, 1e9f, -1e9f, 1e9f};
            BuildVisiboxLists();
        }
        testing::internal::CaptureStdout();
        try {
            TestBackdropCinematicCamera();
            ADD_FAILURE() << c.what;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        testing::internal::GetCapturedStdout();
        std::copy(kept.begin(), kept.end(), gCameraNodes);
    }
    LeaveBackgroundRaceContext();
}

// The race load reads the track's camera nodes, the reversed folder's when
// the track runs reversed; a bad file leaves the track without nodes, and the
// cuts then use the chase views.
TEST_F(BackgroundRace, TheLoadReadsTheVariantsCameraNodesAndABadFileGivesNone)
{
    std::vector<CAMERA_NODE_RECORD> forward, reversed;
    const std::string forwardBytes = ReadFile("levels/track_00/track_00.cam");
    ASSERT_TRUE(ReadCameraNodeFile(std::vector<uint8_t>(forwardBytes.begin(), forwardBytes.end()), forward));
    const std::string reversedBytes = ReadFile("levels/track_00/reversed/track_00.cam");
    ASSERT_TRUE(ReadCameraNodeFile(std::vector<uint8_t>(reversedBytes.begin(), reversedBytes.end()), reversed));
    // The checks below tell the two files apart by the x of their first node, which works only if
    // these differ.
    ASSERT_NE(forward[0].x, reversed[0].x);

    ASSERT_EQ(LoadBackgroundRace(), "");
    ASSERT_EQ(gCameraNodeCount, int32_t(forward.size()));
    EXPECT_EQ(gCameraNodes[0].pos.x, forward[0].x);
    // The loaded race is freed before the next load, with the transition flag set as in TearDown.
    gBackgroundRaceTransition = true;
    FreeRace();
    gBackgroundRaceTransition = false;

    gPlayerSettings.frontend_track_reverse = 1;
    // 0x0A is 0x02, the normal race, together with 0x08, the reverse variant; without the second
    // bit the wish above would be ignored and the forward nodes loaded.
    Row("track_00").flags |= 0x0Au;   // the reversed variant unlocked
    ASSERT_EQ(LoadBackgroundRace(), "");
    // The reverse flag belongs to the race's session, so it can be read from gSession only inside
    // the context.
    EnterBackgroundRaceContext();
    ASSERT_EQ(gSession.reverse, 1);
    LeaveBackgroundRaceContext();
    ASSERT_EQ(gCameraNodeCount, int32_t(reversed.size()));
    EXPECT_EQ(gCameraNodes[0].pos.x, reversed[0].x);
    gBackgroundRaceTransition = true;
    FreeRace();
    gBackgroundRaceTransition = false;

    // A node with a coordinate that is no number: no nodes at all.
    gPlayerSettings.frontend_track_reverse = 0;
    std::string broken = ReadFile("levels/track_00/track_00.cam");
    const uint32_t nan = 0x7FC00000u;
    // The offset is 4 + 108 + 4 = 116: past the first 4 bytes and three records of 36, then 4
    // bytes into the fourth. The pattern 0x7FC00000 is a float NaN, and one such value is enough
    // to drop all nodes.
    std::memcpy(&broken[4 + 36 * 3 + 4], &nan, 4);
    WriteFile("levels/track_00/track_00.cam", broken);
    // The load itself still succeeds, so a bad camera file costs the nodes but not the race.
    ASSERT_EQ(LoadBackgroundRace(), "");
    EXPECT_EQ(gCameraNodeCount, 0);
    EXPECT_EQ(gCurrentCamera->mode, CAMERA_MODE_FOLLOW);
}

TEST_F(BackgroundRace, EveryCarOfTheGridHasItsBodyModel)
{
    ASSERT_EQ(LoadBackgroundRace(), "");
    for (PLAYER_SLOT* p : Players()) EXPECT_TRUE(IsCarBodyModelLoaded(p));
    EXPECT_FALSE(IsCarBodyModelLoaded(nullptr));
    // A zeroed slot stands for a player without a car; like the null pointer, it must give false.
    PLAYER_SLOT empty{};
    EXPECT_FALSE(IsCarBodyModelLoaded(&empty));
}

} // namespace
