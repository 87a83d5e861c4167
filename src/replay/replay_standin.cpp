// Stand-ins until replays are built: no replay is viewed.
#include "replay/replay_services.h"

#include "platform/not_in_build.h"

static const char kReplaySystem[] = "the replay system";
bool IsReplayTestStep(const std::string& action) { return action.rfind("ARCHIVE_", 0) == 0; }
void RunReplayTests(const std::string&) { throw ks::NotInBuild(kReplaySystem); }

void ViewCurrentRecording() { throw ks::NotInBuild(kReplaySystem); }
