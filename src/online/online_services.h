// Online session services the shell calls each frame and at start-up and shutdown.
#pragma once
#include <cstdint>
#include <string>

#include "online/car_folders.h"
#include "online/online_state.h"

// The time limit of the room's rules in seconds (Battle Tag holding time,
// Stunt Arena time).
int32_t GetRoomTimeLimitSeconds();

void UpdateOnlineSession();
void ResetOnlineSession();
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
// The online menus with the waiting-room screen over them.
void EnterOnlineWaitingRoom();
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

// --- The console's online calls ---------------------------------------------------------
// "/pickup" in a session: asks for the pickup supply (the host gives it at
// once, a client sends the request); false when the race is not ready for it.
bool RequestOnlinePickup(int32_t weapon, int32_t count);
// "/addbot" (add, n bots) and "/removebot" (slot n, -1 every bot) on the host.
void ChangeOnlineBots(bool add, int32_t count);
// Sends the local player's car choice to the room.
void SubmitOnlineCarSelection(int32_t car);

// --- What the physics step and the bodies ask of the session ---------------------------
struct WORLD_OBJECT;
void CountOnlineStepStatistics();              // after every physics step

// --- The race frame's online calls ------------------------------------------------------
void SendOnlineControls();
void UpdateOnlineRace();
// After the local car finished: true when the result menu opened (a running
// championship waits until every player still racing has finished).
bool TryOpenOnlineResultMenu();
// The shared post-race result menu without a continue action.
void OpenOnlineResultScreen();
void DrawStarCaptureNotice();
// A launched online race is not yet running: its logic and timers stand.
bool IsOnlineRaceWaiting();
// IsOfflineOrOnlineRaceRunning (online/online_state.h): the bots drive nothing before it.
void SmoothRemoteCar(WORLD_OBJECT* object);    // acts on cars owned by another peer
// Called by the car's move before it integrates: the body's pose and
// velocities from the received samples of a remote car (player type 2), or
// from the newest sample of a sample-driven car (type 5).
void InterpolateRemoteCar(WORLD_OBJECT* carBody);
void ApplyLatestNetSample(WORLD_OBJECT* carBody);
void InterpolateRemoteObject(WORLD_OBJECT* object);
// The object's motion is sent by the host: a client holds a received motion
// for its id. Such an object never sleeps by its own rest timer, only when the
// host marks it asleep (SmoothRemoteCar's rest mode).
bool IsHostDrivenObject(int32_t objectId);
