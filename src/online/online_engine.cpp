#include "online/online_engine.h"

#include "frontend/menu/menu_controller.h"
#include "online/online_player_file.h"
#include "online/online_state.h"

constinit OnlineEngine gOnlineEngine;

const wchar_t* OnlineEngine::GetName() { return L"Online"; }

bool IsOnlineStateWithoutSession(int32_t s) {
    return s == 0 || s == 6 || s == 8 || (s >= 20 && s <= 27) || (s >= 40 && s <= 44);
}

int32_t OnlineEngine::Process() {
    gOnlineMenusActive = true;
    if (!gOnlineSessionActive && !IsOnlineStateWithoutSession(state)) state = 0;
    if (gCurrentStateEngine == this) UpdateMenu(gMenu);
    return 1;
}

bool IsOnlineMenuCurrent() { return gCurrentStateEngine == &gOnlineEngine; }
