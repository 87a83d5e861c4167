/*
 * Runs the lobby from the local player's side: it checks what a menu or command asks for, changes
 * the shared online globals and tells the other peers. A host edits gRoomRules and gRoster
 * directly and broadcasts the room state, while a client sends its car or ready request to
 * gOnlineHostConnection and leaves the decision to the host. Hosting and joining both begin with a
 * session reset. Starting a race broadcasts the race id, seed and content digests, then launches
 * locally. Room options are checked in full before anything is stored, so a refused option leaves
 * the room as it was.
 */
#include "online/lobby_operations.h"

#include <cstdlib>
#include <stdexcept>

#include "level/level_queries.h"
#include "level/level_table.h"
#include "online/car_motion.h"
#include "online/content_digest.h"
#include "online/lan_discovery.h"
#include "online/net_transport.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/packet_codec.h"
#include "online/race_launch.h"
#include "online/room_roster.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"

namespace {

constexpr const char kNetIdentity[] = "Kestrune";
constexpr const char kCarRatingText[] = "Select a car matching the room rating";

[[noreturn]] void Refuse(const char* text) { throw std::runtime_error(text); }

bool HostInLobby() { return IsOnlineHost() && !gInOnlineRace; }

// The session is open, this peer is in the lobby and, as a client, admitted.
bool LobbyOpen() { return gOnlineSessionActive && !gInOnlineRace && !gOnlineLocal.leaving && IsOnlineConnected(); }

// The reset has to come first because it shuts the transport down, and InitNetTransport then
// starts it for the new session. A rating of -1 accepts cars of any rating.
void StartFreshSession() {
    ResetOnlineSession();
    gRoomRules.carRating = -1;
    gRoomRules.timeLimitSeconds = 120;
    InitNetTransport(kNetIdentity);
}

// Gives an empty path when the menu's track index has no level entry.
std::string ChosenTrack() {
    const LEVEL_ENTRY* level = GetLevelEntry(gMenuRaceOptions.track);
    return level ? std::string(level->path) : std::string();
}

// Overwrites these fields without looking at gOnlineMode, so mode-specific overrides have to be
// applied after it. Reverse goes to gOnlineLocal, not to the room rules.
void TakeMenuRaceChoices() {
    gRoomRules.track = ChosenTrack();
    gRoomRules.laps = gMenuRaceOptions.laps;
    gRoomRules.mirror = gMenuRaceOptions.mirror != 0;
    gRoomRules.handlingMode = gSession.physicsMode;
    gOnlineLocal.reverse = gMenuRaceOptions.reverse != 0;
    gRoomRules.pickups = gMenuRaceOptions.pickups != 0;
}

// A negative rating matches any unlocked car, otherwise the rating must be equal: with rating 2, a
// locked car of rating 2 does not count.
bool AnySelectableCar(int32_t rating) {
    for (int32_t car = 0; car < gCarCount; car++)
        if (IsCarUnlockedForSelection(car) && (rating < 0 || gCarInfo[car].rating == rating)) return true;
    return false;
}

// An index outside 1 to 5 yields 0 rounds instead of a read of gCups.
int32_t CupRoundCount(int32_t cup) { return cup >= 1 && cup <= 5 ? gCups[cup].roundCount : 0; }

// The pointer leads into gRoster, so it must not be kept across a change of the roster. Null means
// no entry carries the local id.
RosterEntry* OwnEntry() {
    for (RosterEntry& entry : gRoster)
        if (entry.playerId == gOnlineLocal.playerId) return &entry;
    return nullptr;
}

// Id 0 is the host's. The other human entries lose their ready mark, because the track they agreed
// to may have changed.
void KeepHostAndBotsReady() {
    for (RosterEntry& entry : gRoster) entry.ready = entry.bot || entry.playerId == 0;
}

// In a test run the environment variable fixes the seed: "42" gives 42 whatever the race id, and
// text that does not start with a number gives 0.
uint32_t NextRaceSeed(uint32_t raceId) {
    if (IsOnlineTestRun())
        if (const char* text = std::getenv("KESTRUNE_TEST_BATTLE_SEED"); text && *text)
            return uint32_t(std::strtoul(text, nullptr, 10));
    return MakeOnlineRaceSeed(OnlineNowMs(), raceId);
}

} // namespace

// Does not assign gOnlineMode or the room's cup, so a mode picked while no session is open is
// still there when hosting begins.
void ResetOnlineSession() {
    if (gLanHost) {
        CloseLanDiscovery(*gLanHost);
        gLanHost->errorText.clear();
    }
    gOnlinePendingRaceSettings = false;
    gOnlineChampionship = {};
    gOnlineRoundScored = {};
    gOnlinePoints.clear();
    gOnlineMenusActive = false;
    gOnlineBotsEnabled = false;
    gOnlineDeparted.clear();
    gOnlineDepartedInRace.clear();
    gOnlineLeftRace = false;
    gOnlineLocal.leaving = false;
    ShutdownNetTransport();
    gOnlinePeers.clear();
    gOnlinePendingHandshakes.clear();
    gRoster.clear();
    gOnlineReceivedControls.clear();
    gOnlineLocal.connected = false;
    gOnlineLocal.endRaceReceived = false;
    gOnlineLocal.heldRoomState.clear();
    gOnlineRaceRunning = false;
    gOnlineRaceLoaded = false;
    gInOnlineRace = false;
    gOnlineIsHost = false;
    gOnlineSessionActive = false;
    gOnlineHostConnection = 0;
    gOnlineLocal.playerId = 0;
    ClearOnlineRaceMotion();
    gSession.networkRole = 0;
}

void HostOnlineSession() {
    StartFreshSession();
    // Listening comes before the host and session flags, so a failure to open the port leaves the
    // session inactive, as the reset set it.
    ListenNetTransport();   // "Cannot open host UDP port"
    gOnlineIsHost = true;
    gOnlineSessionActive = true;
    gOnlineLocal.playerId = 0;
    // Id 0 is taken by the host, so the first admitted client becomes 1 and the next 2.
    gRoomRules.nextPlayerId = 1;
    RosterEntry local = MakeLocalRosterEntry();
    local.playerId = 0;
    local.ready = true;
    gRoster = {local};
    TakeMenuRaceChoices();
    gSession.networkRole = 1;
    SetOnlineStatusText("Hosting on UDP port " + std::to_string(kOnlinePort));
}

void JoinOnlineSession(const std::string& address) {
    // Checked before the reset, so a mistyped address does not end a session that is already open.
    if (!IsValidHostAddress(address)) Refuse("Enter a valid IP address or hostname without a port");
    StartFreshSession();
    gOnlineHostConnection = ConnectNetTransport(address);
    // Active here means that connecting has begun; gOnlineLocal.connected stays false until the
    // host's Welcome has been accepted.
    gOnlineSessionActive = true;
    gSession.networkRole = 2;
    SetOnlineStatusText("Connecting to " + address);
}

void SetOnlineGameMode(int32_t mode, int32_t cup) {
    // The mode may also be set with no session open, which is how it can be chosen before hosting;
    // within a session the host alone may change it.
    if (mode < 0 || mode > 3 || cup < 1 || cup > 5 || gInOnlineRace || (gOnlineSessionActive && !gOnlineIsHost))
        Refuse("Invalid online game mode");
    if (mode == ONLINE_MODE_CHAMPIONSHIP) {
        const int32_t rounds = CupRoundCount(cup);
        if (rounds < 1 || rounds > 10) Refuse("Select a valid championship first");
        for (int32_t r = 0; r < rounds; r++)
            if (!IsLevelInstalled(gCups[cup].rounds[r].level)) Refuse("Missing championship track");
    }
    gOnlineMode = mode;
    gRoomRules.cupIndex = cup;
    gOnlineChampionship = {};
    gOnlineRoundScored = {};
    gOnlinePoints.clear();
    if (mode == ONLINE_MODE_STUNT_ARENA) gOnlineBotsEnabled = false;
    // A limit of 300 seconds left over from the Stunt Arena becomes 120, the highest value the
    // other modes accept.
    if (gRoomRules.timeLimitSeconds > 120) gRoomRules.timeLimitSeconds = 120;
}

void ApplyRoomTrackChoice() {
    if (!HostInLobby()) return;
    TakeMenuRaceChoices();
    if (gOnlineMode == ONLINE_MODE_CHAMPIONSHIP) ApplyChampionshipRoundToRoom();
    // These overrides must follow TakeMenuRaceChoices, which has just written the menu's values
    // into the same fields.
    if (gOnlineMode == ONLINE_MODE_STUNT_ARENA) {
        gRoomRules.pickups = false;
        gOnlineLocal.reverse = false;
        gRoomRules.mirror = false;
        gRoomRules.handlingMode = 1;
    }
    KeepHostAndBotsReady();
    BroadcastRoomState();
}

void SetOnlineRoomOptions(int32_t limit, int32_t laps, int32_t timeLimit, int32_t rating) {
    if (!HostInLobby()) Refuse("Only the host can change room options");
    // Bots do not count here: with three humans connected, a limit of 2 is refused but 3 passes.
    if (limit < 1 || limit > int32_t(ONLINE_MAX_PLAYERS) || limit < CountOnlineHumans())
        Refuse("Player limit cannot be below the connected player count");
    // Time limits go in steps of 30 seconds, so 30, 60, 90 and 120 pass, and the Stunt Arena goes
    // on up to 300.
    const int32_t timeMax = gOnlineMode == ONLINE_MODE_STUNT_ARENA ? 300 : 120;
    if (laps < 1 || laps > 99 || timeLimit < 30 || timeLimit > timeMax || timeLimit % 30 != 0 || rating < -1 ||
        rating > 4)
        Refuse("Invalid multiplayer options");
    if (!AnySelectableCar(rating)) Refuse("No selectable cars in this rating");
    if (gOnlineBotsEnabled && ListRoomBotCars(rating).empty()) Refuse("No AI cars available for this rating");
    // Confirming unchanged options returns here, so it does not cost the players their ready
    // marks.
    if (uint32_t(limit) == gRoomRules.playerLimit && laps == gRoomRules.laps &&
        uint32_t(timeLimit) == gRoomRules.timeLimitSeconds && rating == gRoomRules.carRating)
        return;
    const bool ratingChanged = rating != gRoomRules.carRating;
    gRoomRules.playerLimit = uint32_t(limit);
    gRoomRules.laps = laps;
    if (gOnlineMode == ONLINE_MODE_CHAMPIONSHIP) ApplyChampionshipRoundToRoom();
    gRoomRules.timeLimitSeconds = uint32_t(timeLimit);
    gRoomRules.carRating = rating;
    // Read back from the rules instead of the argument, because applying the championship round
    // may have replaced the lap count.
    gMenuRaceOptions.laps = gRoomRules.laps;
    for (RosterEntry& entry : gRoster) entry.ready = false;
    RefillRoomBots(ratingChanged);
    SetOnlineStatusText("Room options updated");
    BroadcastRoomState();
}

void SetOnlineRoomBots(bool enabled) {
    if (enabled && gOnlineMode == ONLINE_MODE_STUNT_ARENA) Refuse("Stunt Arena is for human players");
    if (!HostInLobby()) Refuse("Only the host can change bots");
    if (enabled && ListRoomBotCars(gRoomRules.carRating).empty()) Refuse("No AI cars available for this rating");
    if (enabled == gOnlineBotsEnabled) return;
    gOnlineBotsEnabled = enabled;
    // Bots keep their ready mark; human players have to confirm again now that the field of
    // opponents changes.
    for (RosterEntry& entry : gRoster)
        if (!entry.bot) entry.ready = false;
    RefillRoomBots(true);
    BroadcastRoomState();
}

void SubmitOnlineCarSelection() {
    if (!LobbyOpen()) return;
    const RosterEntry chosen = MakeLocalRosterEntry();
    if (!IsRosterCarValid(chosen)) {
        SetOnlineStatusText(kCarRatingText);
        return;
    }
    if (gOnlineIsHost) {
        // Copies just the name, car and skin, so the host's id and ready mark survive the change.
        if (RosterEntry* own = OwnEntry()) {
            own->name = chosen.name;
            own->carFolder = chosen.carFolder;
            own->skin = chosen.skin;
        }
        BroadcastRoomState();
        return;
    }
    CarChoiceMessage message;
    message.entry = chosen;
    message.entry.playerId = gOnlineLocal.playerId;
    // The host computes the same digest from its own copy of the car folder and refuses the choice
    // if they differ.
    message.carDigest = ComputeCarDigest(chosen.carFolder);
    SendOnlineMessage(gOnlineHostConnection, WriteCarChoiceMessage(message), true);
}

// The console's car switch: the car is already gSelectedCar.
void SubmitOnlineCarSelection(int32_t) { SubmitOnlineCarSelection(); }

void SetOnlineReady(bool ready) {
    if (!LobbyOpen()) return;
    RosterEntry* own = OwnEntry();
    // Tests the car in the roster, not the one in the menu. Withdrawing readiness is not held to
    // this check.
    if (ready && (!own || !IsRosterCarValid(*own))) {
        SetOnlineStatusText(kCarRatingText);
        return;
    }
    if (gOnlineIsHost) {
        if (own) own->ready = ready;
        BroadcastRoomState();
        return;
    }
    SendOnlineMessage(gOnlineHostConnection, WriteReadyMessage(ready), true);
}

bool StartOnlineRace() {
    if (!HostInLobby() || gRoster.empty()) {
        SetOnlineStatusText("Only the host can start a race.");
        return false;
    }
    if (!CanStartOnlineRace()) {
        SetOnlineStatusText("Need a ready player and cars matching the room rating.");
        return false;
    }
    // Starting again after a finished championship begins a new one at round 0 with no points. The
    // room state goes out first, so that clients hold the first round's rules before StartRace
    // makes them compare the track digest.
    if (gOnlineMode == ONLINE_MODE_CHAMPIONSHIP && gOnlineChampionship.finished) {
        gOnlineChampionship.finished = false;
        gOnlineChampionship.round = 0;
        gOnlinePoints.clear();
        ApplyChampionshipRoundToRoom();
        BroadcastRoomState();
    }
    if (gOnlineMode == ONLINE_MODE_CHAMPIONSHIP) gOnlineChampionship.started = true;
    // The id separates races: messages that carry an older one are ignored, so it has to change
    // before the launch.
    gOnlineRaceId++;
    gOnlineRaceSeed = NextRaceSeed(gOnlineRaceId);
    StartRaceMessage message;
    message.raceId = gOnlineRaceId;
    message.raceSeed = gOnlineRaceSeed;
    message.trackDigest = ComputeTrackDigest();
    // Digests are added in roster order because the client compares them with its own roster by
    // position. Clearing the loaded marks makes the host wait for fresh Loaded messages.
    for (RosterEntry& entry : gRoster) {
        message.carDigests.push_back(ComputeCarDigest(entry.carFolder));
        entry.loaded = false;
    }
    BroadcastOnlineMessage(WriteStartRaceMessage(message), true);
    LaunchOnlineRace(false);
    return true;
}
