// Online session services the shell calls each frame and at start-up and shutdown.
#pragma once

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
