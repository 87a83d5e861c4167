// Online session services the shell calls each frame and at start-up and shutdown.
#pragma once
#include <cstdint>
#include <string>

extern bool gOnlineSessionActive;
extern bool gOnlineIsHost;
extern bool gInOnlineRace;
extern bool gOnlineRaceLaunched;  // an online race was launched from the waiting room
// The online game mode: 0 Single Race, 1 Battle Tag, 2 Stunt Arena, 3 Championship.
extern int32_t gOnlineMode;
constexpr int32_t ONLINE_MODE_STUNT_ARENA = 2;

// An online race was launched, in the online Stunt Arena mode, and the session
// plays game mode 9.
bool IsOnlineStuntArenaRace();
// The time limit of the room's rules in seconds (Battle Tag holding time,
// Stunt Arena time).
int32_t GetRoomTimeLimitSeconds();

void SetOnlineDebugMode(bool debug);
void UpdateOnlineSession();
void ResetOnlineSession();
// An online championship has started and is not finished.
bool IsOnlineChampionshipRunning();
// Leaves the current online race: the host ends it for everyone, a client
// returns to the waiting room.
void LeaveOnlineRace();
void ReturnOnlineRaceToLobby();
// Fills gSession and gRaceSetup from the room: game mode, level, laps, pickups,
// variant, seed and one grid entry per roster participant.
void ApplyOnlineRaceSettings();
void ApplyPendingOnlineRaceSettings();   // race settings the session flagged, after a race ends
// At the end of a race load: a client holds the race timers until the host
// reports the race running; the host starts the countdown once every peer has
// loaded.
void UpdateOnlineLoading();
void EnterOnlineMenus();
void RunOnlineTest(int argc, char** argv);
bool IsOnlineTestRun();
// The scripted role of a test run ("host" or "client"; tests set their own);
// empty outside one. The bots' self-checks and debug lines run only when set.
extern std::string gOnlineTestRole;
// At least one entry of the room roster is a bot (the host then runs the
// Battle Tag bots).
bool RoomRosterHasBot();
// The room roster has an entry at this index (the player slot it drives) and
// the entry is a bot.
bool IsRosterBotEntry(int32_t index);
void CheckOnlineTestCompleted();
extern bool gOnlineTestPassed;   // set by the session pump when an online test run has passed
// Script actions beginning "ONLINE:": the online menu steps.
bool IsOnlineMenuCheck(const std::string& action);
void RunOnlineMenuCheck(const std::string& action);

extern bool gOnlineMenusActive;
// Online menus, an online session or local split-screen play.
bool IsMultiplayerContext();
// The room's car rating (0 Rookie .. 4 Pro), -1 when any rating may race.
extern int32_t gRoomRules;
// A car the player may pick: installed, valid and SELECTABLE; or any
// installed car in a multiplayer context (online menus, an online session,
// split-screen set-up or play).
bool IsCarUnlockedForSelection(int32_t car);
// A valid car that may race in the room: always with no session open or a
// room of any rating, else only a car of the room's RATING.
bool CarMatchesRoomRating(int32_t car);
// The name of the folder that holds a car's catalogue file ("" for an invalid id).
std::string GetCarFolderName(int car);

// --- What the physics step and the bodies ask of the session ---------------------------
struct WORLD_OBJECT;
void CountOnlineStepStatistics();              // after every physics step

// --- The race frame's online calls ------------------------------------------------------
void SendOnlineControls();
void UpdateOnlineRace();
void TryOpenOnlineResultMenu();
void DrawStarCaptureNotice();
// A launched online race is not yet running: its logic and timers stand.
bool IsOnlineRaceWaiting();
// Offline always; in an online race once it runs. The bots drive nothing before.
inline bool IsOfflineOrOnlineRaceRunning() { return !gInOnlineRace || !IsOnlineRaceWaiting(); }
void SmoothRemoteCar(WORLD_OBJECT* object);    // acts on cars owned by another peer
// Called by the car's move before it integrates: the body's pose and
// velocities from the received samples of a remote car (player type 2), or
// from the newest sample of a sample-driven car (type 5).
void InterpolateRemoteCar(WORLD_OBJECT* carBody);
void ApplyLatestNetSample(WORLD_OBJECT* carBody);
void InterpolateRemoteObject(WORLD_OBJECT* object);
// The object's motion is sent by the host (on a client it never falls asleep).
bool IsHostDrivenObject(int32_t objectId);
