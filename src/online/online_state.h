// The state of one online session (hosted or joined): flags and identities,
// the local peer, the room rules, the roster and the other containers, with
// the predicates the rest of the game asks and the texts that describe the
// room. Main thread only; ResetOnlineSession clears it together.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

using NetConnection = uint32_t;   // a transport connection handle; 0 is none

constexpr int32_t ONLINE_MODE_SINGLE_RACE = 0;
constexpr int32_t ONLINE_MODE_BATTLE_TAG = 1;
constexpr int32_t ONLINE_MODE_STUNT_ARENA = 2;
constexpr int32_t ONLINE_MODE_CHAMPIONSHIP = 3;
constexpr int32_t ONLINE_CUSTOM_CUP = 5;

// --- Session flags and identities ---------------------------------------------------------
extern bool gOnlineMenusActive;
extern bool gOnlineIsHost;
extern bool gOnlineSessionActive;
extern NetConnection gOnlineHostConnection;   // a client's connection to the host
extern bool gOnlineDebugMode;                  // this peer runs with -debug
extern uint32_t gOnlineRaceId;
extern bool gInOnlineRace;                     // a race was launched and has not returned to the lobby
extern bool gOnlineRaceLoaded;
extern bool gOnlineRaceRunning;
extern bool gOnlineRaceEnding;
extern bool gOnlineLeftRace;
extern int32_t gOnlineMode;                    // ONLINE_MODE_...

struct OnlineChampionship {
    bool started = false;
    bool finished = false;
    int32_t round = 0;    // 0-based
};
extern OnlineChampionship gOnlineChampionship;

struct OnlineRoundScore {
    bool scored = false;
    uint64_t atMs = 0;
};
extern OnlineRoundScore gOnlineRoundScored;
extern bool gOnlinePendingRaceSettings;
extern bool gOnlineBotsEnabled;
extern uint32_t gOnlineRaceSeed;
extern std::string gOnlineStatusText;

// --- The local peer -----------------------------------------------------------------------
struct OnlineLocal {
    uint32_t playerId = 0;        // the host is 0; clients get theirs in Welcome
    bool reverse = false;         // the room's reverse-track rule
    uint64_t launchTimeMs = 0;    // tick count when the current race was launched
    bool leaving = false;         // a client left the race and waits for EndRace
    bool connected = false;       // a client received Welcome
    uint32_t messageSequence = 0; // client: Controls sequence; host: snapshot sequence
    uint32_t snapshotSequence = 0;   // client: the newest snapshot applied
    uint64_t snapshotReceivedMs = 0; // client: when it was applied
    bool endRaceReceived = false;    // client: the host ended the launched race (result screen)
    std::vector<uint8_t> heldRoomState;   // client: the newest RoomState since then, applied at the next StartRace
};
extern OnlineLocal gOnlineLocal;

// --- The room rules -----------------------------------------------------------------------
constexpr uint32_t ONLINE_MAX_PLAYERS = 16;
struct RoomRules {
    uint32_t nextPlayerId = 1;
    int32_t carRating = -1;        // -1 any rating, else the only allowed CAR_INFO rating
    uint32_t playerLimit = 8;      // 1..16, humans and bots
    int32_t cupIndex = 1;          // gCups row for the championship (5 the custom one)
    bool pickups = true;
    uint32_t timeLimitSeconds = 120;
    int32_t laps = 3;
    bool mirror = false;           // reverse lives in gOnlineLocal
    int32_t handlingMode = 0;
    std::string roomName = "Kestrune game";
    std::string track;             // the chosen level's stored path
};
extern RoomRules gRoomRules;

// --- The roster ---------------------------------------------------------------------------
struct RosterEntry {
    uint32_t playerId = 0;
    std::string name;       // at most 15 printable bytes on the wire
    std::string carFolder;  // GetCarFolderName of the car
    int32_t skin = 0;
    bool ready = false;
    bool loaded = false;
    bool bot = false;
};
extern std::vector<RosterEntry> gRoster;

// The newest controls of one remote player.
struct ReceivedControls {
    uint32_t sequence = 0;
    int32_t steer = 0;
    int32_t throttle = 0;
    uint32_t buttons = 0;
    uint32_t firePresses = 0;
    uint32_t repositionPresses = 0;
    uint32_t hornPresses = 0;
    uint32_t pendingPresses = 0;    // CONTROL_FIRE, _REPOSITION and _HORN presses not yet consumed
    uint32_t appliedSequence = 0;   // the sequence the car's control source last consumed
    uint64_t receivedMs = 0;        // tick count of the newest
};

extern std::map<uint32_t, int32_t> gOnlinePoints;
extern std::set<uint32_t> gOnlineDeparted;
extern std::set<uint32_t> gOnlineDepartedInRace;
extern std::set<uint32_t> gOnlineContinued;
extern std::map<uint32_t, ReceivedControls> gOnlineReceivedControls;
extern std::map<NetConnection, uint32_t> gOnlinePeers;
extern std::map<NetConnection, uint64_t> gOnlinePendingHandshakes;
// Online Stunt Arena: the star indexes each player slot collected, one set per
// roster entry from the launch on.
extern std::vector<std::set<uint32_t>> gOnlineStars;

// The session's millisecond tick count (steady, from an arbitrary origin);
// tests put their own clock in gOnlineClock.
using OnlineClock = uint64_t (*)();
extern OnlineClock gOnlineClock;
uint64_t OnlineNowMs();

// Puts every variable above back to its program-start value, except
// gOnlineMode and the room rules' name, which outlive a session.
void ClearOnlineSessionState();

// --- Predicates ---------------------------------------------------------------------------
bool IsOnlineHost();
bool IsOnlineConnected();
bool IsOnlineChampionshipRunning();
bool IsOnlineStuntArenaRace();
bool IsOfflineOrOnlineRaceRunning();
bool IsMultiplayerContext();
bool IsCarUnlockedForSelection(int32_t car);
bool CarMatchesRoomRating(int32_t car);
int32_t CountOnlineHumans();
int32_t GetOnlineChampionshipPoints(uint32_t playerId);
int32_t FindOnlineTrackIndex();

// --- Texts --------------------------------------------------------------------------------
std::string GetOnlineTrackName();
std::string GetOnlineModeName();
std::string FormatRoomRulesText();
void SetOnlineStatusText(const std::string& text);
void SetOnlineDebugMode(bool on);
