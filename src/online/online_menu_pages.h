// The pages the online menus show before the waiting room: host or join, the
// join method, the address entry, connecting, the LAN browser, the client's
// room page (hub), the game mode and the championship cup. Their input
// callbacks move gOnlineEngine by writing its state. Also the LAN browser's
// copy of the discovered hosts and the texts the pages derive. Main thread
// only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/menu/menu_controller.h"
#include "online/lan_datagram.h"

extern MENU_PAGE gHostOrJoinPage;
extern MENU_PAGE gJoinMethodPage;
extern MENU_PAGE gHostAddressPage;
extern MENU_PAGE gConnectingPage;
extern MENU_PAGE gLanBrowserPage;
extern MENU_PAGE gOnlineHubPage;
extern MENU_PAGE gOnlineModePage;
extern MENU_PAGE gOnlineCupPage;

extern std::vector<int> gShownOnlineModes;   // the modes the game-mode page lists, in row order
extern std::vector<int> gShownOnlineCups;    // the stock cups the cup page lists
extern bool gHubLeaveConfirm;
extern int32_t gHubCursor;
extern int32_t gLanSelection;                // 0 the refresh row, n the host at n - 1
extern uint64_t gLanSearchStartMs;
extern std::vector<LanGameInfo> gLanBrowserHosts;

constexpr int32_t kLanRowsShown = 9;

void SetFullCanvasPageSize(MENU_STATE* menu, MENU_PAGE* page);

// The LAN list: a new search with an empty list and the refresh row
// selected; once a frame the search's hosts, the selected host kept by its id.
void RestartLanBrowser();
void RefreshLanBrowser();
// Same game version, joinable, not racing and not full.
bool IsLanHostJoinable(const LanGameInfo& host);
// The index of the first host row shown (at most nine rows are).
int32_t FirstShownLanHost();
// Why the selected row can or cannot be joined (the browser's detail line).
std::string LanDetailLine(const std::string& searchError);

// The connecting page's message after a failure: the error text without a
// leading "Disconnected:" and the spaces after it.
std::string ConnectFailureText(const std::string& error);

// The game-mode page's input (exposed for the menu scripts and tests).
int32_t OnlineModePageInput(MENU_STATE* menu, int32_t action);
int32_t HostAddressPageInput(MENU_STATE* menu, int32_t action);
int32_t ConnectingPageInput(MENU_STATE* menu, int32_t action);
int32_t LanBrowserPageInput(MENU_STATE* menu, int32_t action);
