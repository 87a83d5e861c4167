// Stand-in until viewing the race just recorded is built.
#include "replay/replay_services.h"

#include "platform/not_in_build.h"

static const char kReplaySystem[] = "the replay system";

void ViewCurrentRecording() { throw ks::NotInBuild(kReplaySystem); }
