// Stand-ins until the Battle Tag bots and the car reset are built: no car is
// taken from the race driver, and a respawning car is not moved.
#include "ai/ai_services.h"

bool ControlBattleBot(PLAYER_SLOT*) { return false; }
void RepositionCarOnTrack(PLAYER_SLOT*) {}
// Until the car reset is built no car is put back by the per-frame check.
void CheckCarNeedsReset(PLAYER_SLOT*) {}
