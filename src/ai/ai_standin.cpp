// Stand-in until the Battle Tag bots are built: no car is taken from the race
// driver.
#include "ai/ai_services.h"

bool ControlBattleBot(PLAYER_SLOT*) { return false; }
