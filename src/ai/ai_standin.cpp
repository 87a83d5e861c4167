// Stand-in until the AI driver is built: the driver keeps its state.
#include "ai/ai_services.h"

void InitAiDriver(PLAYER_SLOT*) {}
void RepositionCarOnTrack(PLAYER_SLOT*) {}
