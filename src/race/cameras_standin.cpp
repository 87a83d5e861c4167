// Stand-ins until the track camera nodes are built: no level has nodes, so the
// node camera is the far chase view (SetNodeCamera).
#include "race/cameras.h"

int32_t gCameraNodeCount = 0;
int32_t ReadCameraNodes(FILE*) { return 0; }   // no node is read in this build
