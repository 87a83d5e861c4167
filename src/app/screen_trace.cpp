#include "app/screen_trace.h"

#include <cstdio>

#include "app/frame_loop.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/message_pages.h"
#include "frontend/screens/select_car_screen.h"
#include "frontend/world/title_screen.h"

std::string CurrentScreenName(const MainLoopState& state) {
    if (state.startupPhase == 1) return "pictures";
    if (state.startupPhase == 2 || state.startupPhase == 3) return "intro";
    if (state.loadingCountdown > 0) return "loading";
    std::string title = GetMenuTitleText();
    // The car dialog takes Select once the box has brought the car.
    if (gMenu.currentPage == &gCarDialogPage && IsCarPreviewReady()) return title + ": car delivered";
    if (!title.empty()) return title;
    if (gMenu.currentPage == &gPressStartPage) return "Press Start";
    if (state.raceRunning) return "race";
    return "-";
}

void TraceScreenChange(const MainLoopState& state) {
    // A page that slides out takes no input, nor a message before its box is
    // up: the screen that follows is named once its page can take a key.
    if (gMenu.currentPage && gMenu.slideState == MENU_SLIDE_OUT) return;
    if (gCurrentStateEngine == &gMessageBox && gMenu.currentPage != &gMessageBoxPage) return;
    static std::string last;
    std::string name = CurrentScreenName(state);
    if (name == last) return;
    last = std::move(name);
    std::printf("SCREEN: %s\n", last.c_str());
    std::fflush(stdout);
}
