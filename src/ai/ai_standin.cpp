// Stand-ins until the Battle Tag bots and the car reset are built: no car is
// taken from the race driver, and a respawning car is not moved.
#include "ai/ai_services.h"

bool ControlBattleBot(PLAYER_SLOT*) { return false; }
void RepositionCarOnTrack(PLAYER_SLOT*) {}
