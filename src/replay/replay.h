// Replays: the viewing state that local input reads.
#pragma once

extern bool gReplayViewing;  // a replay is being viewed (driving bindings are off)
