// The "ONLINE:" steps of the menu scripts: the actions a player would take in
// the online menus and the checks of the menus, the LAN browser, the room and
// the running online race. A check that holds prints its "PASS " line or
// passes silently; one that fails throws std::runtime_error with its text.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/menu/menu_controller.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "objects/star_pickup.h"
#include "online/lobby_operations.h"
#include "online/online_engine.h"
#include "online/online_menu_pages.h"
#include "online/online_player_file.h"
#include "online/online_race_flow.h"
#include "online/online_scoring.h"
#include "online/online_script_steps.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "online/room_roster.h"
#include "online/waiting_room.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"

namespace {

// Both lists are indexed by car or level number. An empty list means no snapshot was taken, and
// CheckContentAccess then skips the comparison with it.
std::vector<uint32_t> gCarUnlockSnapshot;
std::vector<uint32_t> gLevelUnlockSnapshot;

// Being noreturn, it lets callers use a pointer right after the check that would have failed on
// null.
[[noreturn]] void Fail(const char* text) { throw std::runtime_error(text); }
// The text goes through "%s" so that a percent sign in it, perhaps from an error message, prints
// as it is. The flush gets the line out before a later step can end the run.
void Pass(const std::string& line) {
    std::printf("%s", line.c_str());
    std::fflush(stdout);
}
// Searching backwards from position 0 can match only at the start, so the rest of the step is not
// scanned.
bool Starts(const std::string& step, const char* prefix) { return step.rfind(prefix, 0) == 0; }
bool OnPage(const MENU_PAGE& page) { return gMenu.currentPage == &page; }

int32_t LevelCount() { return gLevelCount; }
// A level without an entry counts as having no flags, so the snapshot still gets one value per
// level number.
uint32_t LevelFlags(int32_t level) {
    const LEVEL_ENTRY* entry = GetLevelEntry(level);
    return entry ? entry->flags : 0;
}

// Each list is cleared first, so a second snapshot replaces the first instead of being appended
// and shifting the indices.
void SnapshotUnlocks() {
    gCarUnlockSnapshot.clear();
    for (int32_t car = 0; car < gCarCount; car++) gCarUnlockSnapshot.push_back(uint32_t(gCarInfo[car].selectable));
    gLevelUnlockSnapshot.clear();
    for (int32_t level = 0; level < LevelCount(); level++) gLevelUnlockSnapshot.push_back(LevelFlags(level));
}

// Checks both sides of multiplayer access: with unlocked true every car and every installed level
// of a known kind must be available, and with false a car is available only by its own selectable
// flag. In both cases the saved flags must equal the snapshot, which shows that access was granted
// without writing to them.
void CheckContentAccess(bool unlocked) {
    if (IsMultiplayerContext() != unlocked) Fail("Incorrect multiplayer content access lifetime");
    for (int32_t car = 0; car < gCarCount; car++) {
        if (IsCarUnlockedForSelection(car) != (unlocked || gCarInfo[car].selectable != 0))
            Fail("Multiplayer car unavailable");
        // A car number beyond the snapshot also fails, so a car added since then counts as a
        // change.
        if (!gCarUnlockSnapshot.empty() &&
            (size_t(car) >= gCarUnlockSnapshot.size() || uint32_t(gCarInfo[car].selectable) != gCarUnlockSnapshot[size_t(car)]))
            Fail("Multiplayer changed saved car unlocks");
    }
    // The level queries below are asked under the game mode that suits each level's kind. The
    // player's own mode is kept here and must be put back on every way out of the loop, also
    // before each Fail, which throws.
    const int32_t savedMode = gSession.gameMode;
    for (int32_t level = 0; level < LevelCount(); level++) {
        if (!gLevelUnlockSnapshot.empty() &&
            (size_t(level) >= gLevelUnlockSnapshot.size() || LevelFlags(level) != gLevelUnlockSnapshot[size_t(level)])) {
            gSession.gameMode = savedMode;
            Fail("Multiplayer changed saved track unlocks");
        }
        // After access is restored only the flags are compared; availability is asked just for
        // installed levels while unlocked.
        if (!unlocked || !IsLevelInstalled(level)) continue;
        const LEVEL_KIND kind = GetLevelEntry(level)->kind;
        if (kind == LEVEL_KIND_BATTLE) gSession.gameMode = GAME_MODE_BATTLE_TAG;
        else if (kind == LEVEL_KIND_STUNT) gSession.gameMode = GAME_MODE_STUNT_ARENA;
        else if (kind == LEVEL_KIND_RACE || kind == LEVEL_KIND_CUSTOM_RACE) gSession.gameMode = GAME_MODE_SINGLE_RACE;
        else continue;
        // A level without a reversed folder (the generated arenas) has no
        // reversed variant to unlock: its mirrored one is checked instead.
        const bool reversed = HasReversedFolder(level);
        // The level must pass all three queries under its own mode. A level with a reversed folder
        // is asked for its reversed variant, the others get false as the last argument.
        if (!IsLevelSelectable(level) || !IsLevelNormalUnlocked(level) ||
            !IsLevelVariantUnlocked(level, true, reversed)) {
            gSession.gameMode = savedMode;
            Fail("Multiplayer track unavailable");
        }
    }
    gSession.gameMode = savedMode;
    Pass(std::string("PASS multiplayer content access: ") + (unlocked ? "unlocked" : "restored") +
         ", original unlock flags unchanged\n");
}

// Takes players, laps, seconds and rating in that order and compares them with the rules in force.
// An argument that cannot be parsed fails with the same text as a mismatch.
void CheckRules(const std::string& argument) {
    RoomRulesArgument r;
    if (!ParseRoomRulesArgument(argument, r)) Fail("Multiplayer options mismatch");
    const int32_t players = r.players, laps = r.laps, seconds = r.seconds, rating = r.rating;
    if (players != int32_t(gRoomRules.playerLimit) || laps != gRoomRules.laps ||
        seconds != int32_t(gRoomRules.timeLimitSeconds) || rating != gRoomRules.carRating)
        Fail("Multiplayer options mismatch");
    // The fixed text takes 52 characters and four int32_t values at most 11 each, 96 in all, so
    // 128 holds any line.
    char line[128];
    std::snprintf(line, sizeof line, "PASS room rules: %d players, %d laps, %d seconds, rating %d\n", players, laps,
                  seconds, rating);
    Pass(line);
}

// Every bot in the roster must be ready, drive a valid car and have a name starting with "[BOT] ";
// human entries are passed over.
void CheckBots(const std::string& argument) {
    const int32_t wanted = ParseBotCountArgument(argument);
    int32_t bots = 0;
    for (const RosterEntry& entry : gRoster) {
        if (!entry.bot) continue;
        bots++;
        if (!entry.ready || !IsRosterCarValid(entry) || entry.name.rfind("[BOT] ", 0) != 0) Fail("Invalid lobby bot");
    }
    if (bots != wanted) Fail("Unexpected bot count");
    // The whole roster counts here, humans included: with a limit of 8 and 2 humans, 6 bots are
    // needed.
    if (gOnlineBotsEnabled && gRoster.size() != gRoomRules.playerLimit) Fail("Bots did not fill lobby");
}

// Refreshes the list itself before looking at it, so the result does not depend on when the page
// last did. One host with an empty text or a zero count fails the whole check.
void CheckLan() {
    RefreshLanBrowser();
    if (!OnPage(gLanBrowserPage) || gLanBrowserHosts.empty()) Fail("LAN host not discovered in browser");
    for (const LanGameInfo& host : gLanBrowserHosts)
        if (host.address.empty() || host.hostName.empty() || host.track.empty() || host.mode.empty() ||
            host.players == 0 || host.maxPlayers == 0)
            Fail("LAN browser metadata missing");
    Pass("PASS LAN browser: real host discovered with name, track, mode, player count and state\n");
}

// A text id takes precedence, and -1 means the row has none. The data pointer is read as text only
// under ROW_LITERAL; without that flag the result is null and the caller has to handle it.
const wchar_t* RowText(const MENU_ROW* row) {
    if (!row) return nullptr;
    if (row->textId != -1) return GetMenuText(row->textId);
    if (row->flags & ROW_LITERAL) return static_cast<const wchar_t*>(row->data);
    return nullptr;
}

// Each roster member's slot must have time left, but no more than the room allows: a limit of 120
// seconds accepts 1 to 120000 ms. A slot whose time has run out fails, so the step belongs before
// that point.
void CheckBattleTimer() {
    if (!gInOnlineRace || gOnlineMode != ONLINE_MODE_BATTLE_TAG) Fail("Battle did not start");
    const uint32_t limitMs = gRoomRules.timeLimitSeconds * 1000u;
    // Bounded by the slot array as well as the roster, since the index is used on both.
    for (size_t i = 0; i < gRoster.size() && i < size_t(PLAYER_SLOT_COUNT); i++) {
        const uint32_t left = gPlayerSlots[i].battleTimeLeftMs;
        if (left == 0 || left > limitMs) Fail("Battle time limit not applied");
    }
    Pass("PASS battle time limit: " + std::to_string(gRoomRules.timeLimitSeconds) + " seconds\n");
}

// Brings the local player to the stunt results by hand: ends the countdown, collects star 0 and
// finishes with a time of 1000 ms. The guard asks for at least one star because star 0 is used.
void FinishStunt() {
    if (!gInOnlineRace || !IsOnlineStuntArenaRace() || !IsOnlineHost() || gStarCount < 1)
        Fail("Stunt results fixture requires a running host");
    PLAYER_SLOT* local = GetOnlineLocalSlot();
    if (!local) Fail("Stunt results fixture requires a running host");
    gCountdownMs = 0;
    CollectOnlineStuntStar(local, 0);
    PlayerFinished(local, 1000);
    // Read after the finish, to show that finishing keeps the count. It must be exactly 1, so the
    // step needs a race in which the local player has collected nothing yet.
    if (GetOnlineStuntStarCount(local) != 1) Fail("Stunt result lost collected stars");
}

// Passes silently when no championship is running. Otherwise it reads the pause menu's rows, so
// that menu must be open, and then really leaves the race.
void CheckCupPause() {
    if (!IsOnlineChampionshipRunning()) return;
    // Resume, Options, Leave online: the leave is row 2, counted from 0 as
    // the pause page numbers its rows.
    const wchar_t* leave = gMenu.rowCount == 3 ? RowText(gMenu.rows[2]) : nullptr;
    // A wrong row count and a row without text both give null here, so the comparison never sees a
    // null pointer.
    if (!leave || std::wcscmp(leave, L"Leave online") != 0)
        Fail("Championship pause must only offer resume, leave online and options");
    LeaveOnlineRace();
    // Leaving a championship must not raise a race end request, which would take the player back
    // to the waiting room.
    if (gRaceEndRequest != 0) Fail("Championship allowed waiting-room return");
}

} // namespace

// Both ':' and '-' separate the numbers, so "8:3:300:2" and "8-3-300-2" both give 8 players, 3
// laps, 300 seconds and rating 2. A minus sign is thus read as a separator. Fewer than four
// numbers give false, and rules may then be partly filled; text after the fourth is ignored.
bool ParseRoomRulesArgument(const std::string& text, RoomRulesArgument& rules) {
    std::string spaced = text;
    for (char& c : spaced)
        if (c == ':' || c == '-') c = ' ';
    std::istringstream in(spaced);
    return bool(in >> rules.players >> rules.laps >> rules.seconds >> rules.rating);
}

// std::stoi throws std::invalid_argument when there is no number and std::out_of_range when it
// does not fit; text after the number is ignored.
int32_t ParseBotCountArgument(const std::string& text) { return std::stoi(text); }

bool IsOnlineMenuCheck(const std::string& action) { return action.rfind("ONLINE:", 0) == 0; }

// Steps with an argument are matched by prefix and the others as a whole. The number given to
// substr is the prefix's length and has to change with it. A step that matches no branch does
// nothing.
void RunOnlineMenuCheck(const std::string& step) {
    if (step == "ONLINE:CHECK:JOIN-CHOICE") {
        if (!OnPage(gJoinMethodPage) || gMenu.rowCount != 2 || (gHostAddressTyping && IsOnlineMenuCurrent()))
            Fail("Join method selection is missing");
    } else if (Starts(step, "ONLINE:TEXT:")) {
        // Character 1 is sent ahead of the text, then the text goes in one character at a time, as
        // typing would.
        HandleHostAddressChar(1);
        // The cast keeps characters above 127 from arriving as negative values where char is
        // signed.
        for (char c : step.substr(12)) HandleHostAddressChar(uint8_t(c));
    } else if (step == "ONLINE:CHECK:CONNECTING") {
        // Holds only in the first second after the page was fully shown: 999 ms passes and 1000
        // fails. A zero time means the page is not fully shown yet.
        if (!OnPage(gConnectingPage) || gConnectShownMs == 0 || OnlineNowMs() - gConnectShownMs >= kConnectingShownMs)
            Fail("Connection menu did not remain visible during its first second");
        Pass("PASS join UI: connecting screen visible before one second\n");
    } else if (step == "ONLINE:CHECK:JOINED") {
        // ConnectStep writes the elapsed time only when a join succeeds, and state 6 sets it to 0,
        // so a value of 1000 or more proves this join went through the connecting page.
        if (!IsOnlineConnected() || gConnectElapsedMs < kConnectingShownMs || !OnPage(gWaitingRoomPage))
            Fail("Join did not reach waiting room after minimum display time");
        Pass("PASS join UI: connected after " + std::to_string(gConnectElapsedMs) +
             " ms of visible connection screen\n");
    } else if (step == "ONLINE:CHECK:FAILED") {
        // The session must be closed while the page and its error are still there, which is how
        // the engine's Fail leaves them.
        if (!gConnectFailed || gConnectError.empty() || gOnlineSessionActive || !OnPage(gConnectingPage))
            Fail("Connection error was not retained on screen");
        Pass("PASS join UI: retained connection error: " + gConnectError + "\n");
    } else if (step == "ONLINE:CHECK:LAN") {
        CheckLan();
    } else if (step == "ONLINE:CHECK:LAN-REFRESH") {
        // The search must have started within the last 1500 ms: one begun at 10000 passes at 11400
        // and fails at 11501.
        if (!OnPage(gLanBrowserPage) || OnlineNowMs() - gLanSearchStartMs > 1500)
            Fail("LAN refresh did not restart discovery");
    } else if (step == "ONLINE:SNAPSHOT:UNLOCKS") {
        SnapshotUnlocks();
    } else if (step == "ONLINE:CHECK:UNLOCKED" || step == "ONLINE:CHECK:RESTORED") {
        // Both steps share one check; RESTORED passes false and so expects multiplayer access to
        // be over.
        CheckContentAccess(step == "ONLINE:CHECK:UNLOCKED");
    } else if (step.size() > 19 && Starts(step, "ONLINE:CHECK:RULES:")) {
        // The size test asks for at least one character after the 19 of the prefix.
        CheckRules(step.substr(19));
    } else if (step == "ONLINE:CHECK:CAR-RATING") {
        // The first player's car is kept in gSelectedCar and the others' in gLocalPlayers; the
        // mask keeps the index within 0..3.
        const int32_t car = gMenuPlayer == 0 ? gSelectedCar : gLocalPlayers[gMenuPlayer & 3].car;
        if (!CarMatchesRoomRating(car)) Fail("Car selector ignored rating restriction");
        Pass("PASS car selector rating restriction\n");
    } else if (Starts(step, "ONLINE:CHECK:BOTS:")) {
        CheckBots(step.substr(18));
    } else if (step == "ONLINE:CHECK:READY" || step == "ONLINE:CHECK:UNREADY") {
        const bool wanted = step == "ONLINE:CHECK:READY";
        if (IsLocalPlayerReady() != wanted) Fail("Waiting room readiness toggle failed");
        Pass(std::string("PASS waiting room: ") + (wanted ? "ready" : "unready") + "\n");
    } else if (step == "ONLINE:HOST") {
        HostOnlineSession();
        EnterOnlineWaitingRoom();
    } else if (step == "ONLINE:JOIN") {
        // Joins a host on this machine without the connecting page, so there is no minimum display
        // time, and an exception from the join goes straight to the script's caller.
        JoinOnlineSession("127.0.0.1");
        EnterOnlineWaitingRoom();
    } else if (step == "ONLINE:READY") {
        SetOnlineReady(true);
    } else if (step == "ONLINE:START") {
        StartOnlineRace();
    } else if (step == "ONLINE:BACK") {
        EndOnlineRace();
    } else if (step == "ONLINE:CHECK:STUNT") {
        // Beyond the mode itself, the arena must hold at least two stars and bots must be off.
        if (!gInOnlineRace || !IsOnlineStuntArenaRace() || gStarCount < 2 || gOnlineBotsEnabled)
            Fail("Selected online mode did not launch");
        Pass("PASS online mode selector: " + GetOnlineModeName() + "\n");
    } else if (step == "ONLINE:CHECK:CHAMPIONSHIP") {
        if (!gInOnlineRace || gOnlineMode != ONLINE_MODE_CHAMPIONSHIP) Fail("Selected online mode did not launch");
        Pass("PASS online mode selector: " + GetOnlineModeName() + "\n");
    } else if (step == "ONLINE:CHECK:BATTLE-TIMER") {
        CheckBattleTimer();
    } else if (step == "ONLINE:FINISH:STUNT") {
        FinishStunt();
    } else if (step == "ONLINE:CHECK:CUP-PAUSE") {
        CheckCupPause();
    }
}
