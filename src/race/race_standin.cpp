// Stand-ins until these parts of the race session are built: no podium ever
// starts, and split-screen views keep no state. The records these parts
// share with the built ones live with their owners
// (session_state.cpp, progress_flags.cpp, cup_levels.cpp, split_session.cpp,
// race_setup.cpp, progress.cpp); the values here are the stand-ins' answers,
// which nothing changes.
#include "race/race_services.h"

#include "platform/not_in_build.h"

void DrawSplitScreenFrame() {}
void UpdatePodiumCeremony() {}

void LoadPodiumAssets() {}

static const char kRaceSession[] = "the race session";
void StartScriptPodium() { throw ks::NotInBuild(kRaceSession); }

bool IsPerPlayerStarMode() { return false; }   // no split, online or replayed Stunt Arena race runs yet
// Read only in per-player star mode, which never runs in this build.
int32_t GetPlayerStarCount(const PLAYER_SLOT*) { return 0; }
int32_t GetStuntPlace(const PLAYER_SLOT*) { return 0; }
void CollectStarForPlayer(PLAYER_SLOT*, int32_t) {}
float GetStarCollectInfo(const PLAYER_SLOT*, int32_t, VECTOR3*) { return -1.0f; }
int32_t gLevelStarCount = 0;
float gStuntElapsed = 0.0f;

