// The online menus' screen: one OnlineEngine, gOnlineEngine, whose Process
// runs the numbered state machine of the online menus once a frame while it
// is the current screen. Its pages and the states that show them come with
// the online menu pages; until then Process keeps the menus' session flag,
// sends a state that needs a session back to 0 when none is open, and runs
// the menu controller.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

class OnlineEngine : public CUIStateEngine {
public:
    constexpr OnlineEngine() = default;
    ~OnlineEngine() = default;
    const wchar_t* GetName() override;
    int32_t Process() override;   // always 1
};
extern OnlineEngine gOnlineEngine;

// The states that stay when no session is open: the start, connecting, the
// host-or-join, address, join-method and LAN pages, and the host's game-mode
// and cup pages.
bool IsOnlineStateWithoutSession(int32_t state);
