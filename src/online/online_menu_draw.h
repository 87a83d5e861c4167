// The drawing of the online pages that paint themselves (see
// online/online_menu_pages.h) and the text routines they share. Narrow texts
// are widened one byte per character.
#pragma once
#include <cstdint>
#include <string>

struct MENU_STATE;
struct MENU_PAGE;

// At the font's current scale, cut with "..." beyond 540 px.
void DrawOnlineText(const std::string& text, uint32_t colour, float x, float y);
// At 0.8 scale, squeezed to no less than 75 % to fit `width`, the rest cut.
void DrawCompactOnlineText(const std::string& text, uint32_t colour, float x, float y, float width);

void DrawHostAddressPage(MENU_STATE* menu, MENU_PAGE* page);
void DrawConnectingPage(MENU_STATE* menu, MENU_PAGE* page);
void DrawLanBrowserPage(MENU_STATE* menu, MENU_PAGE* page);
void DrawOnlineHubPage(MENU_STATE* menu, MENU_PAGE* page);

// The factor the address line is drawn at so that label, address and cursor
// fit in 560 px (1 when they fit at the font's scale).
float HostAddressFitScale();
// The connecting page's heading: failed, connected or connecting to the address.
std::string ConnectingHeading();
