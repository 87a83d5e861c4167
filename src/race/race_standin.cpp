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


