// The menu pages of the replay screens.
#include "frontend/menu/menu_controller.h"
#include "replay/replay_screens.h"

MENU_PAGE gReplaysPage;
MENU_PAGE gRaceFinishedPage;

void InitReplayMenuPages()
{
    constexpr uint32_t kFlags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y;
    // Stops the build when a changed flag alters the combined value; 897 is 512 + 256 + 128 + 1.
    static_assert(kFlags == 897);
    // Assigning a whole new page resets the fields not named here, so a repeated call discards
    // whatever the page held.
    gReplaysPage = MENU_PAGE{.flags = kFlags, .create = BuildReplayBrowserPage,
                             .input = ReplayBrowserInput, .titleText = L"Replays"};
    gRaceFinishedPage = MENU_PAGE{.flags = kFlags, .create = BuildRaceFinishedPage,
                                  .input = RaceFinishedInput, .titleText = L"Race finished"};
}
