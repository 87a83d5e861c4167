// The scripted online runs ("--test-online host|client"): two copies of the
// game play a scenario over 127.0.0.1 with nobody at the menus. This is the
// framework the scenarios share: the run's state, the table of scenarios and
// the hooks each one fills, the clocks the checks count from, and the pass
// and failure helpers. RunOnlineTest (online_services.h) sets a run up; the
// session pump, the race load, the controls send and the online race update
// call in here after their normal work, only while a role is set.
//
// A scenario is one OnlineTestScenario record in the table of
// online_test_table.cpp; its hook functions live in a file of their own group
// (online_test_<group>.cpp). Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/vector3.h"

// --- The run ------------------------------------------------------------------------------
extern std::string gOnlineTestScenario;     // KESTRUNE_TEST_LIFECYCLE; empty for the default run
extern uint64_t gOnlineTestStartMs;         // OnlineNowMs at set-up
extern uint32_t gOnlineTestRaceCount;       // online races loaded in this run
extern std::string gOnlineTestFailure;      // recorded by the pump, thrown at its end
extern std::string gOnlineTestPlayerName;   // the host's player and room name
extern uint32_t gOnlineTestRejections;      // championship-in-progress refusals seen
extern std::string gOnlineTestRefusal;      // host: the last refusal it closed a peer with
// gOnlineTestLoadMs (remote_smoothing.h): when the last online race finished loading.

// Per-race counters and positions, cleared at every race load.
constexpr uint32_t kOnlineTestSlots = 16;
struct OnlineTestRace {
    VECTOR3 startPositions[kOnlineTestSlots] = {};   // each roster car at the load
    VECTOR3 remoteStart = {};                        // the remote car (slot 1, or 0 alone)
    int32_t remoteSlot = -1;
    uint32_t weaponKindsSeen = 0;                    // bit per weapon kind
    bool firePressed = false;                        // the client pressed fire once
    bool fireControlsDropped = false;                // its first Controls was not sent
    uint32_t flags = 0;                              // one-shot flags of the scenario's checks
    bool runningSeen = false;                        // this side has seen the race running
    uint64_t runningMs = 0;                          // OnlineNowMs when it first did
};
extern OnlineTestRace gOnlineTestRace;
// Counted by the session while a role is set, for the whole run.
extern uint32_t gOnlineTestOwnerMotions;     // host: owner-motion messages taken
extern uint32_t gOnlineTestSnapshots;        // client: snapshots applied (this race)
// gOnlineStaleOwnerMotion (car_motion.h): the host's dropped stale owner motions.

// --- The scenario table ------------------------------------------------------------------
struct OnlineTestScenario {
    const char* name;
    // Host, set-up step 8: after HostOnlineSession, before the waiting room.
    void (*hostSetUp)();
    // Every session pump, after the automatic start (in or out of a race).
    void (*pump)();
    // Every online race update of a loaded race, after the frame's sends.
    void (*race)();
    // Every finished race load, after the common counters were reset.
    void (*loaded)();
    // Client: the host closed the connection with this reason, which the
    // scenario expects (no "Disconnected: " failure); may be null.
    bool (*expectsClose)(const std::string& reason);
    // The automatic start keeps starting races after the first one.
    bool restartRaces;
};
// The scenario of this name; the lifecycle scenario for a name nobody lists.
const OnlineTestScenario& FindOnlineTestScenario(const std::string& name);
const OnlineTestScenario* CurrentOnlineTestScenario();   // null outside a set-up run
// The scenario the run plays (RunOnlineTest; tests choose their own); null ends the checks.
void SelectOnlineTestScenario(const OnlineTestScenario* scenario);
extern const OnlineTestScenario kOnlineTestDefault;      // the two-player race (empty name)
extern const OnlineTestScenario kOnlineTestLifecycle;    // any name nobody lists

// --- What the checks use ------------------------------------------------------------------
bool IsOnlineTestHost();                  // the role is "host"
uint64_t OnlineTestSinceStart();          // ms since set-up
uint64_t OnlineTestSinceLoad();           // ms since the last race load (0 before one)
// ms since this side first saw the last loaded race running (0 before it
// did). A side that loads first waits for the others before the race runs,
// so checks that need a running race count from here, not from the load.
uint64_t OnlineTestSinceRunning();
bool OnlineTestRacing();                  // a loaded online race runs here
// Prints "PASS online: <text>" and a line break; `ends` sets gOnlineTestPassed.
void PassOnlineTest(const std::string& text, bool ends = true);
[[noreturn]] void FailOnlineTest(const std::string& text);
// A one-shot flag of gOnlineTestRace.flags: true the first time only.
bool OnlineTestOnce(uint32_t bit);

// --- Hooks the session calls (online_test_hooks.cpp, online_test_pump.cpp) ----------------
void RunOnlineTestPump();                            // end of UpdateOnlineSession
void RunOnlineTestRaceChecks();                      // end of UpdateOnlineRace
void NoteOnlineTestRaceLoaded();                     // UpdateOnlineLoading
void NoteOnlineTestHostClosed(const std::string& reason);   // a client's host connection ended
void NoteOnlineTestRefusal(const std::string& reason);      // the host closed a peer it refused
const char* OnlineTestHelloVersion();                // the game version Hello announces
// SendOnlineControls, client: the scripted steer wave (8 to 13 s after the
// load) and the one fire press (after 7 s) over what the controls read.
void AdjustOnlineTestControls(int8_t& steer, uint16_t& buttons);
// True once: the Controls message that first counts the fire press is not
// sent (the press must arrive on the counters of the next one).
bool DropOnlineTestControls(uint32_t firePresses);
