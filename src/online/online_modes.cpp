/*
 * Tells whether the running online race is a Stunt Arena one.
 */
#include "online/online_services.h"

#include "race/session_state.h"

bool IsOnlineStuntArenaRace()
{
    return gInOnlineRace && gOnlineMode == ONLINE_MODE_STUNT_ARENA && gSession.gameMode == 9;
}
