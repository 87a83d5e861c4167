// Stand-in for the replay system until it exists: no replay is viewed.
#include "replay/replay.h"

bool gReplayViewing = false;
