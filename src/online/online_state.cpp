/*
 * Holds the session state that the race flow and scoring share, and answers questions about it.
 * The predicates and text builders work from the globals on each call and keep no copies, so a
 * change shows at once. The flags mark stages: gOnlineSessionActive the session, gInOnlineRace a
 * launched race, gOnlineRaceLoaded and gOnlineRaceRunning its progress. ClearOnlineSessionState
 * takes nearly all of it back to the starting values, and OnlineNowMs gives the code one time
 * source.
 */
#include "online/online_state.h"

#include <chrono>

#include "frontend/frontend_services.h"
#include "level/level_queries.h"
#include "online/car_motion.h"
#include "online/online_services.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

bool gOnlineMenusActive = false;
bool gOnlineIsHost = false;
bool gOnlineSessionActive = false;
NetConnection gOnlineHostConnection = 0;
// ClearOnlineSessionState leaves this and gOnlineMode alone, so both outlast a session.
bool gOnlineDebugMode = false;
uint32_t gOnlineRaceId = 0;
bool gInOnlineRace = false;
bool gOnlineRaceLoaded = false;
bool gOnlineRaceRunning = false;
bool gOnlineRaceEnding = false;
bool gOnlineLeftRace = false;
int32_t gOnlineMode = ONLINE_MODE_SINGLE_RACE;
OnlineChampionship gOnlineChampionship;
OnlineRoundScore gOnlineRoundScored;
bool gOnlinePendingRaceSettings = false;
bool gOnlineBotsEnabled = false;
uint32_t gOnlineRaceSeed = 0;
std::string gOnlineStatusText;
OnlineLocal gOnlineLocal;
RoomRules gRoomRules;
std::vector<RosterEntry> gRoster;
// Championship totals by player id rather than roster index, so they stay with the player when
// roster entries move.
std::map<uint32_t, int32_t> gOnlinePoints;
// Scoring skips the players in this set and their cars get neutral controls. gOnlineDepartedInRace
// names the ones the host drops from the roster after the race.
std::set<uint32_t> gOnlineDeparted;
std::set<uint32_t> gOnlineDepartedInRace;
std::set<uint32_t> gOnlineContinued;
std::map<uint32_t, ReceivedControls> gOnlineReceivedControls;
std::map<NetConnection, uint32_t> gOnlinePeers;
std::map<NetConnection, uint64_t> gOnlinePendingHandshakes;
// Star indexes collected, one set per roster index. It is empty after a clear, so readers check
// its size before indexing.
std::vector<std::set<uint32_t>> gOnlineStars;

namespace {
// The steady clock does not jump when the system time is changed, so differences between two
// readings stay valid.
uint64_t SteadyTickMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

// A pointer, so another clock can be put in its place. It must not run backwards: callers subtract
// unsigned times, and a negative difference would turn into a huge one.
OnlineClock gOnlineClock = SteadyTickMs;

uint64_t OnlineNowMs() { return gOnlineClock(); }

void ClearOnlineSessionState() {
    gOnlineMenusActive = false;
    gOnlineIsHost = false;
    gOnlineSessionActive = false;
    gOnlineHostConnection = 0;
    gOnlineRaceId = 0;
    gInOnlineRace = false;
    gOnlineRaceLoaded = false;
    gOnlineRaceRunning = false;
    gOnlineRaceEnding = false;
    gOnlineLeftRace = false;
    gOnlineChampionship = {};
    gOnlineRoundScored = {};
    gOnlinePendingRaceSettings = false;
    gOnlineBotsEnabled = false;
    gOnlineRaceSeed = 0;
    gOnlineStatusText.clear();
    gOnlineLocal = {};
    // The room name is carried over the reset of the rules, so the next room starts with it.
    const std::string roomName = gRoomRules.roomName;
    gRoomRules = {};
    gRoomRules.roomName = roomName;
    gRoster.clear();
    gOnlinePoints.clear();
    gOnlineDeparted.clear();
    gOnlineDepartedInRace.clear();
    gOnlineContinued.clear();
    gOnlineReceivedControls.clear();
    gOnlinePeers.clear();
    gOnlinePendingHandshakes.clear();
    gOnlineStars.clear();
    ClearOnlineRaceMotion();
}

// --- Predicates ---------------------------------------------------------------------------

bool IsOnlineHost() { return gOnlineIsHost && gOnlineSessionActive; }

// A host needs no connection of its own to count as connected; a client does.
bool IsOnlineConnected() { return gOnlineSessionActive && (gOnlineIsHost || gOnlineLocal.connected); }

bool IsOnlineChampionshipRunning() {
    return gOnlineSessionActive && gOnlineMode == ONLINE_MODE_CHAMPIONSHIP && gOnlineChampionship.started &&
           !gOnlineChampionship.finished;
}

bool IsOnlineStuntArenaRace() {
    return gInOnlineRace && gOnlineMode == ONLINE_MODE_STUNT_ARENA && gSession.gameMode == 9;
}

// Also true when no online race is launched, so offline play is not held back.
bool IsOfflineOrOnlineRaceRunning() { return !gInOnlineRace || gOnlineRaceRunning; }

bool IsMultiplayerContext() {
    return gOnlineMenusActive || gOnlineSessionActive || gSplitSetupActive || gSplitRaceActive;
}

// In a multiplayer context an installed car may be chosen even when its selectable flag is 0;
// otherwise the flag decides.
bool IsCarUnlockedForSelection(int32_t car) {
    if (car < 0 || car >= gCarCount || !IsCarInstalled(car)) return false;
    return IsMultiplayerContext() || gCarInfo[car].selectable != 0;
}

// A room rating of -1 admits cars of any rating, and outside a session the rating is not compared
// at all.
bool CarMatchesRoomRating(int32_t car) {
    if (car < 0 || car >= gCarCount) return false;
    return !gOnlineSessionActive || gRoomRules.carRating == -1 || gCarInfo[car].rating == gRoomRules.carRating;
}

int32_t CountOnlineHumans() {
    int32_t humans = 0;
    for (const RosterEntry& entry : gRoster)
        if (!entry.bot) humans++;
    return humans;
}

bool RoomRosterHasBot() {
    for (const RosterEntry& entry : gRoster)
        if (entry.bot) return true;
    return false;
}

bool IsRosterBotEntry(int32_t index) { return index >= 0 && size_t(index) < gRoster.size() && gRoster[size_t(index)].bot; }

int32_t GetOnlineChampionshipPoints(uint32_t playerId) {
    // Looked up with find, since indexing would add an entry for a player without points.
    const auto found = gOnlinePoints.find(playerId);
    return found == gOnlinePoints.end() ? 0 : found->second;
}

int32_t FindOnlineTrackIndex() { return FindLevelIndex(gRoomRules.track.c_str()); }

int32_t GetRoomTimeLimitSeconds() { return int32_t(gRoomRules.timeLimitSeconds); }

// --- Texts --------------------------------------------------------------------------------

namespace {

// One byte per character: the low byte of each.
std::string Narrow(const std::wstring& text) {
    // Characters above 0xFF lose their high bits: U+0141 becomes 0x41, the letter A.
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) narrow.push_back(char(uint32_t(c) & 0xFFu));
    return narrow;
}

} // namespace

std::string GetOnlineTrackName() {
    const LEVEL_ENTRY* level = GetLevelEntry(FindOnlineTrackIndex());
    // A track that is not among the levels is shown by its name from the rules.
    if (!level) return gRoomRules.track;
    return Narrow(level->displayName);
}

std::string GetOnlineModeName() {
    switch (gOnlineMode) {
    case ONLINE_MODE_SINGLE_RACE: return "Single Race";
    case ONLINE_MODE_BATTLE_TAG: return "Battle Tag";
    case ONLINE_MODE_STUNT_ARENA: return "Stunt Arena";
    default: break;
    }
    // The modes left are championships, with rounds shown from 1: round 0 of a 4-round cup reads
    // "Championship 1/4". A cup index outside 0..5 shows 0 as the total, and a finished cup shows
    // "complete" instead of the numbers.
    const bool custom = gRoomRules.cupIndex == ONLINE_CUSTOM_CUP;
    std::string text = custom ? Narrow(gCustomCupTitle) + " " : "Championship ";
    if (gOnlineChampionship.finished) return text + "complete";
    int32_t rounds = 0;
    if (gRoomRules.cupIndex >= 0 && gRoomRules.cupIndex < 6) rounds = gCups[gRoomRules.cupIndex].roundCount;
    return text + std::to_string(gOnlineChampionship.round + 1) + "/" + std::to_string(rounds);
}

// Laps appear just for the two racing modes. A single race over 3 laps with pickups reads "Single
// Race | ", the track name, then "  |  3 laps  Pickups". Reverse comes from gOnlineLocal, the
// other options from the room's rules.
std::string FormatRoomRulesText() {
    std::string text = GetOnlineModeName() + " | " + GetOnlineTrackName();
    if (gOnlineMode == ONLINE_MODE_SINGLE_RACE || gOnlineMode == ONLINE_MODE_CHAMPIONSHIP)
        text += "  |  " + std::to_string(gRoomRules.laps) + " laps";
    if (gRoomRules.mirror) text += "  Mirror";
    if (gOnlineLocal.reverse) text += "  Reverse";
    if (gRoomRules.pickups) text += "  Pickups";
    return text;
}

void SetOnlineStatusText(const std::string& text) { gOnlineStatusText = text; }

void SetOnlineDebugMode(bool on) { gOnlineDebugMode = on; }
