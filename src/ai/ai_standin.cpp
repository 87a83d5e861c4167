// Stand-in until the Battle Tag bots are built: no car is taken from the race
// driver.
#include "ai/ai_services.h"

bool ControlBattleBot(PLAYER_SLOT*) { return false; }
// Until the car reset is built no car is put back by the per-frame check.
void CheckCarNeedsReset(PLAYER_SLOT*) {}
