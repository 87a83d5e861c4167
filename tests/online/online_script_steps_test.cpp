// The "ONLINE:" menu-script steps on a test clock: each case sets the menus
// or the room up, runs one step and compares its PASS line or its failure
// text; and the step arguments as the script reader's fuzz target feeds them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "frontend/menu/menu_controller.h"
#include "online/online_engine.h"
#include "online/online_menu_pages.h"
#include "online/online_player_file.h"
#include "online/online_script_steps.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "physics/player_slots.h"

namespace {

// Milliseconds, moved by the tests alone; the connecting page's age is measured against it.
uint64_t gNow = 0;
uint64_t Now() { return gNow; }

// The step's PASS output, or "ERROR: " and its failure text.
std::string RunStep(const std::string& step) {
    // Steps report success on stdout, so it is captured around the call. The capture is ended
    // below on the failure path too, as gtest allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    std::string error;
    try {
        RunOnlineMenuCheck(step);
    } catch (const std::runtime_error& e) {
        error = std::string("ERROR: ") + e.what();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // A failure text replaces whatever the step printed before it failed.
    return error.empty() ? out : error;
}

class OnlineScriptSteps : public ::testing::Test {
protected:
    void SetUp() override {
        savedClock_ = gOnlineClock;
        savedMenu_ = gMenu;
        savedAddress_ = gHostAddress;
        gOnlineClock = Now;
        gNow = 100000;
        InitMenu(gMenu);
        ClearOnlineSessionState();
        // These four values are what the RULES rows compare with, in the order players, laps,
        // seconds, rating: 8, 3, 120, 0.
        gRoomRules.playerLimit = 8;
        gRoomRules.laps = 3;
        gRoomRules.timeLimitSeconds = 120;
        gRoomRules.carRating = 0;
    }
    void TearDown() override {
        ClearOnlineSessionState();
        gOnlineClock = savedClock_;
        gMenu = savedMenu_;
        gHostAddress = savedAddress_;
        gHostAddressTyping = false;
        gConnectShownMs = 0;
    }
    OnlineClock savedClock_ = nullptr;
    MENU_STATE savedMenu_{};
    std::string savedAddress_;
};

TEST_F(OnlineScriptSteps, Table) {
    // The setup is a plain function pointer, so the lambdas cannot capture and work on the
    // globals. With the clock at 100000, a page shown at 99500 is 500 ms old and passes, while one
    // shown at 98800 fails. A step that has nothing to report gives an empty result.
    struct Case {
        const char* name;
        void (*setUp)();
        const char* step;
        const char* result;
    } const cases[] = {
        {"connecting page shown 1.2 s", [] { gMenu.currentPage = &gConnectingPage; gConnectShownMs = gNow - 1200; },
         "ONLINE:CHECK:CONNECTING", "ERROR: Connection menu did not remain visible during its first second"},
        {"connecting page shown 0.5 s", [] { gMenu.currentPage = &gConnectingPage; gConnectShownMs = gNow - 500; },
         "ONLINE:CHECK:CONNECTING", "PASS join UI: connecting screen visible before one second\n"},
        {"connecting page not yet shown", [] { gMenu.currentPage = &gConnectingPage; gConnectShownMs = 0; },
         "ONLINE:CHECK:CONNECTING", "ERROR: Connection menu did not remain visible during its first second"},
        {"rules with dashes", [] {}, "ONLINE:CHECK:RULES:8-3-120-0",
         "PASS room rules: 8 players, 3 laps, 120 seconds, rating 0\n"},
        {"rules with colons", [] {}, "ONLINE:CHECK:RULES:8:3:120:0",
         "PASS room rules: 8 players, 3 laps, 120 seconds, rating 0\n"},
        {"a '-' is no minus sign", [] { gRoomRules.carRating = 1; }, "ONLINE:CHECK:RULES:8:3:120:-1",
         "PASS room rules: 8 players, 3 laps, 120 seconds, rating 1\n"},
        {"other laps", [] {}, "ONLINE:CHECK:RULES:8:4:120:0", "ERROR: Multiplayer options mismatch"},
        {"unreadable rules", [] {}, "ONLINE:CHECK:RULES:eight", "ERROR: Multiplayer options mismatch"},
        {"no bots, bots off", [] { gRoster = {RosterEntry{}}; }, "ONLINE:CHECK:BOTS:0", ""},
        {"no bots, bots on, room not full", [] { gRoster = {RosterEntry{}}; gOnlineBotsEnabled = true; },
         "ONLINE:CHECK:BOTS:0", "ERROR: Bots did not fill lobby"},
        {"no bots, bots on, full of humans",
         [] { gRoster = {RosterEntry{}}; gRoomRules.playerLimit = 1; gOnlineBotsEnabled = true; },
         "ONLINE:CHECK:BOTS:0", ""},
        {"one bot expected", [] { gRoster = {RosterEntry{}}; }, "ONLINE:CHECK:BOTS:1", "ERROR: Unexpected bot count"},
        {"ready", [] { gRoster = {RosterEntry{}}; gRoster[0].ready = true; }, "ONLINE:CHECK:READY",
         "PASS waiting room: ready\n"},
        {"unready", [] { gRoster = {RosterEntry{}}; }, "ONLINE:CHECK:UNREADY", "PASS waiting room: unready\n"},
        {"no entry is unready", [] { gRoster.clear(); }, "ONLINE:CHECK:READY",
         "ERROR: Waiting room readiness toggle failed"},
        {"join method missing", [] {}, "ONLINE:CHECK:JOIN-CHOICE", "ERROR: Join method selection is missing"},
        {"failed join retained",
         [] { gMenu.currentPage = &gConnectingPage; gConnectFailed = true; gConnectError = "Connection refused"; },
         "ONLINE:CHECK:FAILED", "PASS join UI: retained connection error: Connection refused\n"},
        {"another step", [] {}, "ONLINE-NOT:CHECK", ""},
    };
    for (const Case& c : cases) {
        // Run by hand for each row, because the rows write to shared globals: a roster or player
        // limit left by one row would change the result of the next.
        SetUp();
        c.setUp();
        EXPECT_EQ(RunStep(c.step), c.result) << c.name;
        // The fixture does not name these two, so the failed join is taken back here, after the
        // result has been compared.
        gConnectFailed = false;
        gConnectError.clear();
        TearDown();
    }
}

TEST_F(OnlineScriptSteps, TextWhileTypingIsOffChangesNothing) {
    gHostAddress = "127.0.0.1";
    // Text is accepted while this flag is on; with it off the step is ignored without an error.
    gHostAddressTyping = false;
    RunOnlineMenuCheck("ONLINE:TEXT:10.0.0.7");
    EXPECT_EQ(gHostAddress, "127.0.0.1");
}

TEST_F(OnlineScriptSteps, BotCountThatIsNoNumberRaisesTheConversionError) {
    gRoster = {RosterEntry{}};
    // The step does not turn a bad number into a failure text of its own; the caller sees the
    // conversion's exception.
    EXPECT_THROW(RunOnlineMenuCheck("ONLINE:CHECK:BOTS:two"), std::invalid_argument);
    // All digits, but too large for a 32-bit int, hence a range error and not an invalid argument.
    EXPECT_THROW(ParseBotCountArgument("99999999999999"), std::out_of_range);
    RoomRulesArgument rules;
    EXPECT_TRUE(ParseRoomRulesArgument("16-99-300-4", rules));
    EXPECT_EQ(rules.players, 16);
    EXPECT_EQ(rules.rating, 4);
    // All four numbers are needed; three make the argument unreadable, which is reported by the
    // return value and not by an exception.
    EXPECT_FALSE(ParseRoomRulesArgument("8:3:120", rules));
}

TEST_F(OnlineScriptSteps, BattleTimerReadsEveryRosterSlot) {
    // The fixture does not save player slots, so the two used here are copied and put back at the
    // end.
    const PLAYER_SLOT saved[2] = {gPlayerSlots[0], gPlayerSlots[1]};
    gRoster = {RosterEntry{}, RosterEntry{}};
    gOnlineMode = ONLINE_MODE_BATTLE_TAG;
    // The mode alone is not enough; the step also wants the online race to have begun.
    EXPECT_EQ(RunStep("ONLINE:CHECK:BATTLE-TIMER"), "ERROR: Battle did not start");
    gInOnlineRace = true;
    gPlayerSlots[0].battleTimeLeftMs = 120000;
    // The limit is 120 s, so 1 to 120000 ms left is accepted. Slot 0 stays valid throughout, so
    // the failures at 120001 and 0 come from slot 1 and show that the check goes past the first
    // slot.
    gPlayerSlots[1].battleTimeLeftMs = 120001;
    EXPECT_EQ(RunStep("ONLINE:CHECK:BATTLE-TIMER"), "ERROR: Battle time limit not applied");
    gPlayerSlots[1].battleTimeLeftMs = 0;
    EXPECT_EQ(RunStep("ONLINE:CHECK:BATTLE-TIMER"), "ERROR: Battle time limit not applied");
    gPlayerSlots[1].battleTimeLeftMs = 1;
    EXPECT_EQ(RunStep("ONLINE:CHECK:BATTLE-TIMER"), "PASS battle time limit: 120 seconds\n");
    // The timers are still good here; the other mode alone makes the step fail.
    gOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
    EXPECT_EQ(RunStep("ONLINE:CHECK:BATTLE-TIMER"), "ERROR: Battle did not start");
    gPlayerSlots[0] = saved[0];
    gPlayerSlots[1] = saved[1];
    // Clearing the session keeps the mode, so it has to be set back by hand.
    gOnlineMode = ONLINE_MODE_SINGLE_RACE;
}

} // namespace
