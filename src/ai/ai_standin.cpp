// Stand-ins until the AI driver and the race progress are built: no zone is
// found, no progress is made, the driver keeps its state.
#include "ai/ai_services.h"

int32_t gStartPositionNode = 0;

void FindCarZone(PLAYER_SLOT*) {}
bool UpdateCarZone(PLAYER_SLOT*) { return false; }
int32_t ComputeRaceProgress(PLAYER_SLOT*, int32_t*) { return 0; }
void InitAiDriver(PLAYER_SLOT*) {}
void SelectAiProfile(int32_t) {}
