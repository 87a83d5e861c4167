// Stand-in until the race result screen is built: the result menu is left at
// once, going on as its continue choice would (back to the menus when there
// is nothing to go on with).
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/split_results.h"

void OpenResultMenu(void (*onContinue)())
{
    if (onContinue) onContinue();
    else gRaceEndRequest = 1;
}
