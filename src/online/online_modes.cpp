#include "online/online_services.h"

#include "race/race_services.h"

bool IsOnlineStuntArenaRace()
{
    return gInOnlineRace && gOnlineMode == ONLINE_MODE_STUNT_ARENA && gSession.gameMode == 9;
}
