// The named race regressions on a Single Race of eight cars on the generated
// track_00: the checks every call runs, the status lines, the setup and menu
// rows and the debug console rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>

#include "devtools/devtools_services.h"
#include "devtools/race_debug_tools.h"
#include "devtools/race_regressions.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/options_screen.h"
#include "objects/pickups.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/car_setup.h"
#include "physics/collision_polys.h"
#include "physics/player_slots.h"
#include "platform/not_in_build.h"
#include "race/cameras.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/replay_services.h"
#include "vehicle/car_info.h"
#include "devtools/race_regression_run.h"

namespace {

// Runs regression texts against a loaded race and compares the error message each yields, where an
// empty string means it passed. The fixture loads the race, steps 20 frames and keeps the view
// player; a test then bends shared globals such as the session, race setup, menu or camera so that
// one check fails, and mends them to see it pass. Some texts record state that a later text
// compares, so the order of calls within a test matters. Those globals outlive a test, so TearDown
// resets pause, playback stepping, player settings, menu, debug tools and regression records.
const char kRaceLine[] =
    "^RACE race-[a-z0-9-]+: players=[0-9]+ time=[0-9]+ countdown=[0-9]+ paused=[01] lap=-?[0-9]+ finish=[0-9]+ "
    "pos=-?[0-9.]+ -?[0-9.]+ -?[0-9.]+ contacts=[0-9]+ pickups=[0-9]+$";

using kstest::Error;
using kstest::RUN_RESULT;
using kstest::RunCaptured;

// Cuts the output into lines and searches each by itself, so ^ and $ in a pattern bind to one line
// and not to the whole text. With "a\nb" and the pattern "b" the first cut is "a", the second
// starts at 2 and runs to the end, and the result is 1. A closing newline adds no empty line,
// because the loop stops once the position reaches the size.
int CountLines(const std::string& out, const std::regex& pattern)
{
    int n = 0;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        // A last line without a newline ends at the text's end. Left at npos, the step to end + 1
        // would wrap to 0 and the loop would start over without end.
        if (end == std::string::npos) end = out.size();
        if (std::regex_search(out.substr(at, end - at), pattern)) ++n;
        at = end + 1;
    }
    return n;
}

// Gives each test a freshly loaded race and holds what is needed to compare or to put back: the
// local car's slot and the player settings as they were before the test.
class RaceRegressions : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        // Both records are globals. A weapon still awaiting its shot, or a car remembered from an
        // earlier test, would otherwise be checked against this test's race.
        ResetRaceTestViews();
        ResetRaceRegressionState();
        // Copied before the test body runs, since the bot car test overwrites the single-race
        // settings in place and TearDown writes this copy back.
        settings_ = gPlayerSettings;
        SetUpRace(GAME_MODE_SINGLE_RACE);
        // LoadRace returns its error as text, empty on success. A failed ASSERT in SetUp also
        // keeps the test body from running on a race that is not there.
        ASSERT_EQ(LoadRace(), "");
        StepFrames(20);
        local_ = gViewPlayer;
        ASSERT_NE(local_, nullptr);
        // The literal "players=8" and the tests that add one to the entry count rely on this
        // number.
        ASSERT_EQ(gPlayerCount, 8);
    }
    void TearDown() override
    {
        // TearDown runs even after a failed ASSERT has left the test early, so a pause or stepping
        // flag still set there does not reach the next test.
        gSession.paused = 0;
        gPlaybackStepping = 0;
        gPlayerSettings = settings_;
        // The Race Options test points the menu at a page and rows that live on its own stack.
        // They are gone by now, so the menu is set up anew before anything else can follow those
        // pointers.
        InitMenu(gMenu);
        ResetDebugToolState();
        ResetRaceTestViews();
        ResetRaceRegressionState();
        RaceFixture::TearDown();
    }
    // Past the countdown, the cars racing.
    void StartRace()
    {
        while (gCountdownMs > 0) StepFrame();
        StepFrames(5);
    }

    // Not owned: it points at a slot of the loaded race, so it is of use only between SetUp and
    // the fixture's teardown.
    PLAYER_SLOT* local_ = nullptr;
    PLAYER_SETTINGS_VALUES settings_;
};

// ---- The common checks --------------------------------------------------------------------

TEST_F(RaceRegressions, ATextNamingNoCheckPrintsTheRaceLineAndOneLinePerPlayer)
{
    // This name matches no row of its own, so just the common checks run. The tests below use it
    // as a neutral probe of them.
    const RUN_RESULT r = RunCaptured("race-anything");
    ASSERT_EQ(r.error, "");
    // The pattern is anchored at both ends: a field added to, dropped from or moved within the
    // race line fails here and has to be changed in kRaceLine too.
    EXPECT_EQ(CountLines(r.out, std::regex(kRaceLine)), 1) << r.out;
    EXPECT_EQ(CountLines(r.out, std::regex("^  car [0-9]+ lap -?[0-9]+ finish [0-9]+ node -?[0-9]+$")), gPlayerCount);
    EXPECT_NE(r.out.find("RACE race-anything: players=8 "), std::string::npos) << r.out;
    // The line is the race's: the local car's finish time (all 32 bits), its
    // wheel contacts and the placed pickups.
    local_->finishTimeMs = 4000000000u;
    const int32_t contacts = local_->car.contactCount;
    // A known value stands in for the simulated contact count during one call and is put back
    // straight after it.
    local_->car.contactCount = 3;
    const RUN_RESULT finished = RunCaptured("race-anything");
    local_->car.contactCount = contacts;
    // 4000000000 is above the signed 32-bit limit of 2147483647; printed as signed it would read
    // -294967296.
    EXPECT_NE(finished.out.find(" finish=4000000000 "), std::string::npos) << finished.out;
    // The newline in the searched text pins the pickup count as the last field, so a longer number
    // starting with the same digits does not match.
    EXPECT_NE(finished.out.find(" contacts=3 pickups=" + std::to_string(gPickupCount) + "\n"), std::string::npos)
        << finished.out;
    EXPECT_NE(finished.out.find("  car 0 lap 0 finish 4000000000 node "), std::string::npos) << finished.out;
}

TEST_F(RaceRegressions, BrokenRacesFailWhateverTheTextNames)
{
    // One way to break the race and its exact undoing. The same race serves all rows and both
    // texts, so mend must restore what spoil changed or the later rows would fail for the wrong
    // reason.
    struct Case {
        const char* what;
        void (*spoil)(PLAYER_SLOT* local);
        void (*mend)(PLAYER_SLOT* local);
        const char* message;
    };
    // The lambdas are stored as plain function pointers and so cannot capture. A static local can
    // be used without capture, which is how spoil hands the old coordinate to mend.
    static float keptY = 0.0f;
    const Case cases[] = {
        {"a NaN position", [](PLAYER_SLOT*) { keptY = gPlayerListTail->body->body.pos.y;
                                             gPlayerListTail->body->body.pos.y = std::numeric_limits<float>::quiet_NaN(); },
         [](PLAYER_SLOT*) { gPlayerListTail->body->body.pos.y = keptY; }, "Non-finite race physics"},
        {"an infinite position", [](PLAYER_SLOT* p) { keptY = p->body->body.pos.x;
                                                     p->body->body.pos.x = std::numeric_limits<float>::infinity(); },
         [](PLAYER_SLOT* p) { p->body->body.pos.x = keptY; }, "Non-finite race physics"},
        {"a participant more", [](PLAYER_SLOT*) { gRaceSetup.entryCount++; },
         [](PLAYER_SLOT*) { gRaceSetup.entryCount--; }, "Incomplete race simulation"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The broken race must give the same message for both texts. The second call after mending
        // shows that the spoiled value was the sole cause.
        for (const char* text : {"race-anything", "race-right-car-x"}) {
            k.spoil(local_);
            EXPECT_EQ(Error(text), k.message);
            k.mend(local_);
            EXPECT_EQ(Error(text), "");
        }
    }
    // Without world polygons even the debug-tools texts fail.
    const int32_t polys = gWorldPolyCount;
    // The debug-tools prefix lifts the player count check but not this one. EXPECT does not leave
    // the function, so the count is restored even on a mismatch.
    gWorldPolyCount = 0;
    EXPECT_EQ(Error("race-debug-tools-2"), "Incomplete race simulation");
    gWorldPolyCount = polys;
}

TEST_F(RaceRegressions, OnlyTheDebugToolsPrefixSkipsThePlayerCount)
{
    // Nine entries now stand against eight cars, which the common count check refuses.
    gRaceSetup.entryCount++;
    EXPECT_EQ(Error("race-debug-tools-2"), "");
    // One letter short of the prefix "race-debug-tools", so the exemption does not apply and the
    // nine entries are noticed.
    EXPECT_EQ(Error("race-debug-tool"), "Incomplete race simulation");
    gRaceSetup.entryCount--;
    // race-debug-tools-2 is not the sequence itself: the bots are all there.
    EXPECT_EQ(gPlayerCount, 8);
}

TEST_F(RaceRegressions, APausedRaceMustStandStillBetweenTwoPausedSteps)
{
    // A paused call is compared with the record of the previous paused call. A mismatch fails but
    // also rewrites the record: after the 16 ms jump below the first call fails and the second,
    // with the time unchanged since, passes.
    gSession.paused = 1;
    EXPECT_EQ(Error("race-anything"), "");   // the first paused step after an unpaused one
    EXPECT_EQ(Error("race-anything"), "");   // unchanged
    StepFrames(3);                            // paused frames: nothing moves
    EXPECT_EQ(Error("race-anything"), "");
    gRaceTimeMs += 16;
    EXPECT_EQ(Error("race-anything"), "Race advanced while paused");
    EXPECT_EQ(Error("race-anything"), "");   // the record was rewritten
    // Race time stays as recorded here, so a moved car alone is enough to fail.
    local_->body->body.pos.z += 0.5f;
    EXPECT_EQ(Error("race-anything"), "Race advanced while paused");
    // Running again, then the first paused step passes however far it got.
    gSession.paused = 0;
    StepFrames(5);
    // This call sees the race unpaused. The paused call after it therefore counts as a first one
    // and does not compare the jumps of 5.0 units and 100 ms.
    EXPECT_EQ(Error("race-anything"), "");
    gSession.paused = 1;
    local_->body->body.pos.z += 5.0f;
    gRaceTimeMs += 100;
    EXPECT_EQ(Error("race-anything"), "");
}

TEST_F(RaceRegressions, TheWeaponGivenByTheCommandMustBeUsedUp)
{
    RACE_TEST_VIEWS& t = gRaceTestViews;
    // Sets both sides of the comparison: the weapon and ammunition recorded for the test command,
    // and what the car really holds. The check decides from the difference whether the shot was
    // fired.
    auto give = [&](int32_t weapon, int32_t ammo) {
        t.weapon = weapon;
        t.weaponAmmo = ammo;
        local_->heldWeapon = weapon;
        local_->ammo = ammo;
    };
    const std::string pass = "PASS weapon 1 consumed via original controls\n";
    give(WEAPON_FIREWORK, 1);
    EXPECT_EQ(Error("race-anything"), "Original weapon control did not consume ammunition");
    // A failed check keeps the record, so the next call looks again; a passed one sets it to -1,
    // meaning that no weapon is awaited.
    EXPECT_EQ(t.weapon, WEAPON_FIREWORK);
    local_->ammo = 0;   // fired
    RUN_RESULT r = RunCaptured("race-anything");
    EXPECT_EQ(r.error, "");
    // rfind with start 0 can match at the very beginning only, so this tests that the PASS line
    // comes before the race line.
    EXPECT_EQ(r.out.rfind(pass, 0), 0u) << r.out;
    EXPECT_EQ(t.weapon, -1);
    // Fired, and another pickup taken since.
    give(WEAPON_FIREWORK, 1);
    // The car holds more ammunition than was given, 5 against 1, but of another weapon. The
    // changed weapon is what shows that the given one was used up.
    local_->heldWeapon = WEAPON_FIREWORKS;
    local_->ammo = 5;
    r = RunCaptured("race-anything");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.out.rfind(pass, 0), 0u) << r.out;
    // A weapon given with nothing to fire is only forgotten.
    give(WEAPON_FIREWORK, 0);
    r = RunCaptured("race-anything");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.out.find("PASS weapon"), std::string::npos) << r.out;
    EXPECT_EQ(t.weapon, -1);
}

TEST_F(RaceRegressions, TheFinishAndTheReplayEndAreCheckedByTheirNames)
{
    EXPECT_EQ(Error("race-finished"), "Race did not finish");
    EXPECT_EQ(Error("race-replay-ended"), "Replay did not finish in the original menu");
    RunRaceTestCommand("FINISH_RACE");
    EXPECT_EQ(Error("race-finished"), "");
    // FINISH_RACE has already run and nothing but the lap count is lowered, so one missing lap is
    // enough to count as not finished.
    local_->car.lapsDone = gSession.laps - 1;
    EXPECT_EQ(Error("race-finished"), "Race did not finish");
    // Stepping a replay that plays its ring, but no menu open.
    gPlaybackStepping = 1;
    // Kept by hand, because TearDown clears the stepping flag but not this one.
    const int32_t playing = gEventReplay.playing;
    gEventReplay.playing = 1;
    EXPECT_EQ(Error("race-replay-ended"), "Replay did not finish in the original menu");
    gEventReplay.playing = playing;
}

TEST_F(RaceRegressions, PrefixesAreMatchedOnTheirFirstCharacters)
{
    // race-mode- wants a digit after it: race-mode-12 reaches the mode check,
    // race-mode-x none.
    EXPECT_EQ(Error("race-mode-12"), "Wrong offline game mode");
    EXPECT_EQ(Error("race-mode-x"), "");
    EXPECT_EQ(Error("race-mode-"), "");
    // An exact name with more after it is no longer that row.
    EXPECT_EQ(Error("race-variants-bothx"), "");
    // With mirror and reverse both off this row must fail. That failure shows the exact name is
    // recognised, while the same name with one more letter ran through without reaching the row.
    EXPECT_EQ(Error("race-variants-both"), "Next race track variants were not applied or cancelled correctly");
    EXPECT_FALSE(IsRaceRegressionName("race-camera"));
    EXPECT_TRUE(IsRaceRegressionName("race-anything"));
    // Names outside the race- prefix are accepted too, but not loosely: an added letter on the
    // first, or the second cut off before its hyphen, is refused.
    EXPECT_TRUE(IsRaceRegressionName("tindrel-results"));
    EXPECT_FALSE(IsRaceRegressionName("tindrel-resultsx"));
    EXPECT_TRUE(IsRaceRegressionName("corvelline-loaded"));
    EXPECT_FALSE(IsRaceRegressionName("corvelline"));
}

TEST_F(RaceRegressions, WithoutALocalPlayerNothingRuns)
{
    gViewPlayer = nullptr;
    EXPECT_EQ(Error("race-anything"), "Race regressions need a running race");
    // The slot kept in SetUp is what makes this restore possible, as the global was the thing
    // cleared.
    gViewPlayer = local_;
}

// ---- Setup and menus ----------------------------------------------------------------------

TEST_F(RaceRegressions, TrackVariantsMustMatchTheName)
{
    EXPECT_EQ(RunCaptured("race-variants-normal").out.rfind("PASS next race variants: mirror=0 reverse=0\n", 0), 0u);
    gSession.mirror = 1;
    // Mirror alone is 1 and 0, which fits neither "normal" (0 and 0) nor "both" (1 and 1), so both
    // names must fail.
    EXPECT_EQ(Error("race-variants-normal"), "Next race track variants were not applied or cancelled correctly");
    EXPECT_EQ(Error("race-variants-both"), "Next race track variants were not applied or cancelled correctly");
    gSession.reverse = 1;
    EXPECT_EQ(RunCaptured("race-variants-both").out.rfind("PASS next race variants: mirror=1 reverse=1\n", 0), 0u);
}

TEST_F(RaceRegressions, NewRaceKeepsTheRaceWhenCancelledAndAppliesItsChoices)
{
    // This call records the current car and the next selectable one. The cancelled row compares
    // the race with that record, so it has to come first.
    ASSERT_EQ(Error("race-new-original"), "");
    const int32_t first = gRaceSetup.entries[gRaceSetup.localEntry].car;
    EXPECT_EQ(gRaceRegressionState.firstCar, first);
    EXPECT_EQ(gRaceRegressionState.nextCar, NextSelectableCar(first));
    EXPECT_EQ(Error("race-new-cancelled"), "");
    const char* changed = "Cancelling New Race changed the current race";
    // The race was recorded with 3 laps; any one changed setting must be reported, and each is put
    // back before the next is tried.
    gSession.laps = 4;
    EXPECT_EQ(Error("race-new-cancelled"), changed);
    gSession.laps = 3;
    gSession.paused = 1;
    EXPECT_EQ(Error("race-new-cancelled"), changed);
    gSession.paused = 0;
    // Shifting the recorded car instead of the race's gives the same mismatch without touching the
    // running race.
    gRaceRegressionState.firstCar = first + 1;
    EXPECT_EQ(Error("race-new-cancelled"), changed);
    // The unchanged race is not the configured one.
    EXPECT_EQ(Error("race-new-configured"), "New Race did not apply the selected track and race settings");
}

TEST_F(RaceRegressions, TheBotCarRulesFollowThePlayerSettings)
{
    // The race as New Race would have made it: nine cars, four laps, no
    // pickups, another track, the next car.
    const int32_t next = local_->car.carInfoIndex;
    // Taking the car the player already drives as the expected next one meets that condition
    // without loading another race.
    gRaceRegressionState.nextCar = next;
    gRaceSetup.entryCount = 9;
    gSession.laps = 4;
    gSession.pickups = 0;
    gSession.levelIndex = 1;
    // Entry 1 is the single bot moved to another car further down to break a rule that the other
    // bots still keep, so it must really be a CPU entry.
    GRID_ENTRY* cpu = &gRaceSetup.entries[1];
    ASSERT_EQ(cpu->kind, GRID_KIND_CPU);
    const int32_t rating = gCarInfo[next].rating;
    int32_t other = -1;   // a car of another rating
    for (int32_t c = 0; c < gCarCount; ++c)
        if (gCarInfo[c].rating != rating) other = c;
    // Without a car of another rating the index stays -1 and the lookups in gCarInfo below would
    // read outside the table.
    ASSERT_GE(other, 0);
    // Moves the CPU entries alone; the player's entry keeps its car, as the rules compare the bots
    // with it.
    auto all = [&](int32_t car) {
        for (int32_t i = 0; i < gRaceSetup.entryCount; ++i)
            if (gRaceSetup.entries[i].kind == GRID_KIND_CPU) gRaceSetup.entries[i].car = car;
    };
    // Yields the first output line on success and the error message otherwise, so one comparison
    // covers both outcomes.
    auto configured = [&] {
        const RUN_RESULT r = RunCaptured("race-new-configured");
        return r.error.empty() ? r.out.substr(0, r.out.find('\n')) : r.error;
    };
    const std::string pass = "PASS Next Race bot car rules", broken = "Next Race bot car rules were not applied";
    all(next);
    gPlayerSettings.single_same_car = 1;
    // The whole call: the row passes, then the common checks find nine
    // participants for eight cars.
    EXPECT_EQ(configured(), "Incomplete race simulation");
    // The named row alone, without the common checks' player count.
    auto named = [&] {
        // Calls the rows directly, so the thrown message has to be turned into text here. Another
        // kind of exception is not caught and fails the test.
        try {
            RunNamedRaceRegressions("race-new-configured");
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        // Written out as std::string because both return statements of the lambda must deduce the
        // same type.
        return std::string();
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(named(), "");
    // One bot in another car is enough to break the same-car rule.
    cpu->car = other;
    EXPECT_EQ(named(), broken);
    gPlayerSettings.single_same_car = 0;
    gPlayerSettings.single_bot_rating = -2;   // the player car's rating
    EXPECT_EQ(named(), broken);
    all(next);
    EXPECT_EQ(named(), "");
    // The rule now asks for the other car's rating while the bots still drive the player's car, so
    // it fails until they are all moved.
    gPlayerSettings.single_bot_rating = gCarInfo[other].rating;
    EXPECT_EQ(named(), broken);
    all(other);
    EXPECT_EQ(named(), "");
    gPlayerSettings.single_bot_rating = -1;   // any
    // The field is now mixed, one bot in the player's car and the rest in the other, which no
    // same-car or rating rule would accept.
    cpu->car = next;
    EXPECT_EQ(named(), "");
    gPlayerSettings.single_bot_rating = -5;   // no rule either
    EXPECT_EQ(named(), "");
    // The bot cars pass under the current settings, so the pickups switched back on are the one
    // thing left to fail.
    gSession.pickups = 1;
    EXPECT_EQ(named(), "New Race did not apply the selected track and race settings");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(pass + "\n"), std::string::npos);
}

TEST_F(RaceRegressions, TheRaceOptionsShowFourPagesAndOpenTheCurrentOnes)
{
    MENU_PAGE page = {};
    MENU_ROW rows[4] = {};
    // The order counts as well as the set: exchanging the second and third ids below is reported
    // as a missing entry.
    const int32_t ids[4] = {6, 9, 7, 10};
    for (int i = 0; i < 4; ++i) {
        rows[i].textId = ids[i];
        rows[i].flags = ROW_SELECTABLE | ROW_ENABLED;
        gMenu.rows[i] = &rows[i];
    }
    gMenu.currentPage = &page;
    gMenu.rowCount = 4;
    EXPECT_EQ(Error("race-options-complete"), "");
    // The row can still be selected but has lost its enabled flag; both flags are needed.
    rows[2].flags = ROW_SELECTABLE;
    EXPECT_EQ(Error("race-options-complete"), "Race Options entry missing or disabled");
    rows[2].flags = ROW_SELECTABLE | ROW_ENABLED;
    std::swap(rows[1].textId, rows[2].textId);
    EXPECT_EQ(Error("race-options-complete"), "Race Options entry missing or disabled");
    // The two ids are still exchanged here, yet the message is about the number of pages: the
    // count is checked before the entries.
    gMenu.rowCount = 3;
    EXPECT_EQ(Error("race-options-complete"), "Race Options must expose exactly four settings pages");

    EXPECT_EQ(Error("race-options-video"), "Race Options opened a legacy settings page");
    // The row goes by which page the menu points at, so setting the pointer is enough and no page
    // needs to be opened.
    gMenu.currentPage = &gVideoSettingsPage;
    EXPECT_EQ(Error("race-options-video"), "");
    EXPECT_EQ(Error("race-options-controls"), "Race Options opened a legacy settings page");
    gMenu.currentPage = &gControllerSettingsPage;
    EXPECT_EQ(Error("race-options-controls"), "");

    EXPECT_EQ(Error("race-options-resumed"), "");
    gSession.paused = 1;
    EXPECT_EQ(Error("race-options-resumed"), "Options did not return to the running race");
}

// ---- The debug console --------------------------------------------------------------------

TEST_F(RaceRegressions, ThePausedCameraStandsWhileRocketsAreGranted)
{
    EXPECT_EQ(Error("race-pause-camera-begin"), "Camera regression requires a paused race");
    gSession.paused = 1;
    ASSERT_NE(gCurrentCamera, nullptr);
    // Records the camera and gives the local car 99 fireworks; the end row compares against that
    // record, so it cannot run without this one.
    ASSERT_EQ(Error("race-pause-camera-begin"), "");
    EXPECT_EQ(local_->heldWeapon, WEAPON_FIREWORK);
    EXPECT_EQ(local_->ammo, 99);
    StepFrames(3);
    const RUN_RESULT r = RunCaptured("race-pause-camera-end");
    EXPECT_EQ(r.error, "");
    // The timer value is left open, but the paused flag, the ammunition and the matrix difference
    // are fixed.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("(^|\n)Pause camera: paused=1 ammo=99 timer=.* matrix=0\n")))
        << r.out;
    // Position, camera clock and ammunition are changed one at a time, with the camera put back in
    // between, so each is shown to fail the row alone.
    gCurrentCamera->pos.x += 1.0f;
    const RUN_RESULT moved = RunCaptured("race-pause-camera-end");
    EXPECT_EQ(moved.error, "Paused camera moved while granting debug rockets");
    gCurrentCamera->pos.x -= 1.0f;
    gCurrentCamera->clock += 0.25f;
    EXPECT_EQ(Error("race-pause-camera-end"), "Paused camera moved while granting debug rockets");
    gCurrentCamera->clock -= 0.25f;
    local_->ammo = 98;
    EXPECT_EQ(Error("race-pause-camera-end"), "Paused camera moved while granting debug rockets");
}

TEST_F(RaceRegressions, NoclipHeldOverFramesKeepsTheCarOutOfThePhysics)
{
    StartRace();
    WORLD_OBJECT* body = local_->body;
    // Kept to show that the end row gives back the very handler the car had before noclip, not
    // just some handler.
    const OBJECT_HANDLER move = body->onMove;
    ASSERT_NE(move, nullptr);
    ASSERT_EQ(Error("race-debug-noclip-hold"), "");
    EXPECT_TRUE(gNoclipEnabled);
    StepFrames(10);
    ASSERT_EQ(Error("race-debug-noclip-end"), "");
    EXPECT_FALSE(gNoclipEnabled);
    EXPECT_EQ(body->onMove, move);
    // Handlers back while noclip is on: the end row catches it.
    ASSERT_EQ(Error("race-debug-noclip-hold"), "");
    // Puts the movement handler back behind noclip's back while the flag is still on, the state
    // the end row has to notice.
    body->onMove = move;
    EXPECT_EQ(Error("race-debug-noclip-end"), "Noclip physics reactivated");
}

TEST_F(RaceRegressions, TheDebugToolsSequencePassesAndLeavesThreeCars)
{
    StartRace();
    const OBJECT_HANDLER move = local_->body->onMove;
    const RUN_RESULT r = RunCaptured("race-debug-tools");
    ASSERT_EQ(r.error, "") << r.out;
    // The sequence takes five of the eight cars out of the race, so it must run last on this race;
    // a later common count check would find too few.
    EXPECT_EQ(gPlayerCount, 3);
    EXPECT_FALSE(gNoclipEnabled);
    EXPECT_FALSE(gFreecamEnabled);
    EXPECT_TRUE(gShowBotPaths);
    EXPECT_TRUE(gShowBotPickups);
    EXPECT_EQ(local_->body->onMove, move);
    EXPECT_EQ(gPlayerSlots[1].heldWeapon, WEAPON_FIREWORKS);
    EXPECT_EQ(gPlayerSlots[1].ammo, 99);
    // The other detached slots are still out: a reload must bring them back.
    EXPECT_EQ(Error("race-debug-reset"), "Retired bot slot survived race reload");
    ResetDebugToolState();
    gSession.paused = 0;
}

TEST_F(RaceRegressions, TheDebugResetWantsTheToolsOff)
{
    EXPECT_EQ(Error("race-debug-reset"), "");
    // Each flag is set alone and cleared before the other, so either one is shown to fail the row
    // without the other's help.
    gFreecamEnabled = true;
    EXPECT_EQ(Error("race-debug-reset"), "Debug movement survived race reload");
    gFreecamEnabled = false;
    gNoclipEnabled = true;
    EXPECT_EQ(Error("race-debug-reset"), "Debug movement survived race reload");
    gNoclipEnabled = false;
}

TEST_F(RaceRegressions, ConsolePickupsApplyValidCountsOnlyInTheRace)
{
    // Steps past the countdown first, so the sequence starts with the cars racing.
    StartRace();
    const RUN_RESULT r = RunCaptured("race-console-pickup");
    ASSERT_EQ(r.error, "") << r.out;
    EXPECT_EQ(local_->heldWeapon, 6);   // oil
    EXPECT_EQ(local_->ammo, 98);
}

} // namespace
