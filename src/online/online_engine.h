// The online menus' screen: one OnlineEngine, gOnlineEngine, whose Process
// runs the numbered state machine of the online menus once a frame while it
// is the current screen: the choice between hosting and joining, the join
// method, the address, a connecting step shown for at least a second, the
// LAN browser, the host's game mode, cup and track, and the way into the
// waiting room. The pages are online/online_menu_pages.h.
#pragma once
#include <cstdint>
#include <string>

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

// --- The menus' side of a join and of a room set-up -------------------------------------
extern bool gJoinFromLan;           // the current join started from the LAN browser
extern bool gConnectFailed;         // the current join failed; the connecting page shows why
extern bool gJoinAttempted;         // JoinOnlineSession ran for the current connecting page
extern uint64_t gConnectShownMs;    // when the connecting page was first fully shown; 0 not yet
extern uint64_t gConnectElapsedMs;  // how long it was shown when the join completed
extern std::string gConnectError;
extern int32_t gMenuOnlineMode;     // ONLINE_MODE_... chosen in the menus
extern int32_t gMenuOnlineCup;      // 1..4 the stock cups, 5 the custom championship

constexpr uint64_t kConnectingShownMs = 1000;
