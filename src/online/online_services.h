// Online session services the shell calls each frame and at start-up and shutdown.
#pragma once
#include <cstdint>
#include <string>

extern bool gOnlineSessionActive;
extern bool gOnlineIsHost;
extern bool gInOnlineRace;
extern bool gOnlineRaceLaunched;  // an online race was launched from the waiting room

void SetOnlineDebugMode(bool debug);
void UpdateOnlineSession();
void ResetOnlineSession();
void ReturnOnlineRaceToLobby();
void EnterOnlineMenus();
void RunOnlineTest(int argc, char** argv);
bool IsOnlineTestRun();
void CheckOnlineTestCompleted();

extern bool gOnlineMenusActive;
// Online menus, an online session or local split-screen play.
bool IsMultiplayerContext();
// The name of the folder that holds a car's catalogue file ("" for an invalid id).
std::string GetCarFolderName(int car);

// --- What the physics step and the bodies ask of the session ---------------------------
struct WORLD_OBJECT;
void CountOnlineStepStatistics();              // after every physics step
void SmoothRemoteCar(WORLD_OBJECT* object);    // acts on cars owned by another peer
void InterpolateRemoteObject(WORLD_OBJECT* object);
// The object's motion is sent by the host (on a client it never falls asleep).
bool IsHostDrivenObject(int32_t objectId);
// A race of the room's Stunt Arena mode runs.
bool IsOnlineStuntArenaRace();
