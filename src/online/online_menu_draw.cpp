// The online pages that draw themselves: the address entry, connecting, the
// LAN browser and the client's room page, on the full 640 x 480 canvas
// relative to the menu's sliding position; and the two text routines they
// share.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "online/lan_discovery.h"
#include "online/online_engine.h"
#include "online/online_menu_draw.h"
#include "online/online_menu_pages.h"
#include "online/online_player_file.h"
#include "online/online_state.h"
#include "online/online_text.h"
#include "online/packet_codec.h"
#include "platform/frame_clock.h"

namespace {

constexpr uint32_t kNormal = 0xffebebebu, kYellow = 0xffebeb10u, kOrange = 0xffeb7d20u;
// While the host list is empty and no error is set, the LAN page says it is searching for this
// long after the search start, then that no games were found.
constexpr uint64_t kSearchingMs = 3000;

} // namespace

void DrawOnlineText(const std::string& text, uint32_t colour, float x, float y) {
    DrawText(x, y, colour, WidenLatin1(text).c_str(), TEXT_FIT, 540.0f);
}

// Measures at 0.8 first, then narrows only the horizontal scale; the height scale stays 0.8. With
// a width of 118, a text measuring 130 is drawn at 0.8 x 0.91, while one measuring 200 would need
// 0.59, is held at 0.75 and comes out 150 wide, so DrawText cuts it at 118.
void DrawCompactOnlineText(const std::string& text, uint32_t colour, float x, float y, float width) {
    const FontScaleKeeper keep;
    const std::wstring wide = WidenLatin1(text);
    SetTextScale(0.8f, 0.8f);
    const float measured = OnlineTextWidth(wide);
    // The inner max keeps an empty text, which may measure 0, from dividing by zero.
    SetTextScale(0.8f * std::max(0.75f, std::min(1.0f, width / std::max(measured, 1.0f))), 0.8f);
    DrawText(x, y, colour, wide.c_str(), TEXT_FIT, width);
}

// Measures at whatever scale the font has now, so call it before applying the factor, or the line
// is shrunk twice. A line of 700 px gives 560 / 700 = 0.8.
float HostAddressFitScale() {
    const float w = OnlineTextWidth(WidenLatin1(gHostAddress + "_")) + OnlineTextWidth(L"Address: ");
    return std::min(1.0f, 560.0f / std::max(w, 1.0f));
}

void DrawHostAddressPage(MENU_STATE* menu, MENU_PAGE*) {
    // The phase runs from 0 up to 1 and wraps; a negative frame time counts as zero so that it
    // can't run backwards.
    gHostAddressBlink = std::fmod(gHostAddressBlink + std::max(gFrameDt, 0.0f), 1.0f);
    const FontScaleKeeper keep;
    // The font's scales on entry are kept because the factor multiplies them and the scale is
    // switched several times below.
    const float s = gMenuFont->scaleX, sy = gMenuFont->scaleY;
    const float f = HostAddressFitScale();
    SetTextScale(f * s, f * sy);
    const std::wstring address = WidenLatin1(gHostAddress);
    const float label = OnlineTextWidth(L"Address: "), width = OnlineTextWidth(address), cursor = OnlineTextWidth(L"_");
    const float line = label + width + cursor;
    const bool status = gOnlineSessionActive || gHostAddressError;
    float box = line, height = 18.0f * f;
    // The status text widens the box only as far as 560, and the box is never narrower than the
    // address line. A status 600 wide over a line of 300 gives 560, and DrawCompactOnlineText then
    // squeezes the text into that.
    if (status) {
        SetTextScale(0.8f * s, 0.8f * sy);
        box = std::max(std::min(OnlineTextWidth(WidenLatin1(gOnlineStatusText)), 560.0f), line);
        height = 48.4f;
        // Back to the scale at which label and address were measured; drawn at the status scale
        // they would not match their widths.
        SetTextScale(f * s, f * sy);
    }
    const float centre = menu->x + 320.0f, top = menu->y + (480.0f - height) / 2.0f;
    DrawBox(0, centre - box / 2.0f - 16.0f, top - 5.0f, box + 32.0f, height + 20.0f, 34.0f, 0.0f);
    const float left = centre - line / 2.0f;
    DrawText(left, top, kYellow, L"Address: ", TEXT_FIT, label + 1.0f);
    DrawText(left + label, top, kNormal, address.c_str(), TEXT_FIT, width + 1.0f);
    // The cursor's width is counted in the line even while it is hidden, so the address doesn't
    // shift sideways with each blink.
    if (gHostAddressTyping && !gOnlineSessionActive && gHostAddressBlink < 0.5f)
        DrawText(left + label + width, top, kNormal, L"_", TEXT_FIT, 32.0f);
    if (status) DrawCompactOnlineText(gOnlineStatusText, kNormal, centre - box / 2.0f, top + 34.0f, box);
}


// Failure is tested first, so a failed attempt is reported as such whatever the connection state
// says.
std::string ConnectingHeading() {
    if (gConnectFailed) return "Connection failed";
    if (IsOnlineConnected()) return "Connected";
    return "Connecting to " + gHostAddress + "...";
}

void DrawConnectingPage(MENU_STATE* menu, MENU_PAGE*) {
    // Stamps the first frame on which the page has stopped sliding. Zero means not stamped yet, so
    // a clock reading of 0 is stored as 1; otherwise the next frame would stamp it again.
    if (menu->slideState == MENU_SLIDE_REST && gConnectShownMs == 0) gConnectShownMs = std::max<uint64_t>(OnlineNowMs(), 1);
    const FontScaleKeeper keep;
    SetTextScale(1.0f, 1.0f);
    const std::wstring heading = WidenLatin1(ConnectingHeading());
    // Wrapped while the scale is 1, the same scale the lines are measured and drawn at. A changed
    // scale here would break the 520 px limit.
    const std::vector<std::string> lines =
        gConnectFailed ? WrapOnlineText(ConnectFailureText(gConnectError), 520.0f) : std::vector<std::string>{};
    // Only the heading shrinks: one 675 px wide is drawn at 0.8. The failure lines keep scale 1.
    const float h = std::min(1.0f, 540.0f / std::max(OnlineTextWidth(heading), 1.0f));
    float width = 0.0f, contentHeight = 0.0f;
    for (const std::string& line : lines) {
        width = std::max(width, OnlineTextWidth(WidenLatin1(line)));
        contentHeight += OnlineTextHeight(WidenLatin1(line)) + 8.0f;
    }
    // The heading's height and final width must be taken at its reduced scale, after the lines
    // have been measured at 1.
    SetTextScale(h, h);
    width = std::max(width, OnlineTextWidth(heading));
    const float headingHeight = OnlineTextHeight(heading);
    contentHeight += headingHeight;
    const float centre = menu->x + 320.0f, top = menu->y + (480.0f - contentHeight) / 2.0f;
    DrawBox(2, centre - width / 2.0f, top - 24.0f, width, contentHeight + 48.0f, 0.0f, 34.0f);
    DrawBox(0, centre - width / 2.0f - 20.0f, top - 15.0f, width + 40.0f, contentHeight + 30.0f, 34.0f, 0.0f);
    DrawText(centre, top, kYellow, heading.c_str(), TEXT_CENTRE, 0.0f);
    float y = top + headingHeight + 8.0f;
    SetTextScale(1.0f, 1.0f);
    for (const std::string& line : lines) {
        const std::wstring wide = WidenLatin1(line);
        DrawText(centre, y, kYellow, wide.c_str(), TEXT_CENTRE, 0.0f);
        // The step must equal the one used in the measuring loop above, or the text drifts out of
        // the box.
        y += OnlineTextHeight(wide) + 8.0f;
    }
}

void DrawLanBrowserPage(MENU_STATE* menu, MENU_PAGE*) {
    const float X = menu->x, Y = menu->y, left = X + 28.0f;
    DrawBox(0, X + 16.0f, Y + 108.0f, 608.0f, 294.0f, 34.0f, 0.0f);
    struct Column {
        const char* heading;
        float at, width;
    } const columns[] = {{"Host", 0, 118}, {"Track", 128, 148}, {"Mode", 286, 86}, {"Players", 382, 60},
                         {"Status", 452, 126}};
    for (const Column& c : columns) DrawCompactOnlineText(c.heading, kYellow, left + c.at, Y + 118.0f, c.width);
    const int32_t first = FirstShownLanHost();
    // Selection counts from 1 for hosts, hence the + 1 in the colour test. With selection 12,
    // `first` is 3, hosts 3 to 11 are shown and the last of the nine rows is orange.
    for (int32_t k = 0; k < kLanRowsShown && size_t(first + k) < gLanBrowserHosts.size(); k++) {
        const LanGameInfo& host = gLanBrowserHosts[size_t(first + k)];
        const uint32_t colour = first + k + 1 == gLanSelection ? kOrange : kNormal;
        const float y = Y + 147.0f + 22.0f * float(k);
        const std::string values[] = {host.hostName, host.track, host.mode,
                                      std::to_string(host.players) + "/" + std::to_string(host.maxPlayers),
                                      host.inRace ? "Racing" : "Waiting room"};
        for (size_t i = 0; i < 5; i++) DrawCompactOnlineText(values[i], colour, left + columns[i].at, y, columns[i].width);
    }
    const std::string error = gLanSearch ? gLanSearch->errorText : std::string();
    if (gLanBrowserHosts.empty()) {
        // A search error ends the searching message at once instead of after the delay.
        const bool searching = OnlineNowMs() - gLanSearchStartMs < kSearchingMs && error.empty();
        DrawCompactOnlineText(searching ? "Searching local network..." : "No LAN games found", kNormal, left,
                              Y + 178.0f, 565.0f);
    }
    DrawCompactOnlineText("Refresh list", gLanSelection == 0 ? kOrange : kNormal, left, Y + 353.0f, 160.0f);
    if (!gLanBrowserHosts.empty())
        DrawCompactOnlineText(std::to_string(gLanBrowserHosts.size()) + " LAN game(s)", kNormal, X + 218.0f,
                              Y + 353.0f, 370.0f);
    DrawCompactOnlineText(LanDetailLine(error), kNormal, left, Y + 378.0f, 570.0f);
}

// The leave question takes the place of the item list, following the same flag by which
// OnlineHubPageInput decides what Select and Back do.
void DrawOnlineHubPage(MENU_STATE* menu, MENU_PAGE*) {
    const float X = menu->x, Y = menu->y, left = X + 48.0f;
    DrawBox(0, X + 38.0f, Y + 85.0f, 564.0f, 325.0f, 34.0f, 0.0f);
    DrawOnlineText(gRoomRules.roomName, kOrange, left, Y + 90.0f);
    DrawOnlineText(FormatRoomRulesText(), kNormal, left, Y + 125.0f);
    DrawOnlineText(std::to_string(gRoster.size()) + " / " + std::to_string(gRoomRules.playerLimit) +
                       " players connected",
                   kNormal, left, Y + 155.0f);
    if (gHubLeaveConfirm) {
        DrawOnlineText("Disconnect from this room?", kNormal, left, Y + 205.0f);
        DrawOnlineText("A / Enter: Leave    B / Escape: Cancel", kYellow, left, Y + 245.0f);
    } else {
        // The order must match the cursor values 0, 1 and 2 that OnlineHubPageInput acts on.
        const char* items[] = {"Enter waiting room", "Options", "Leave multiplayer"};
        for (int i = 0; i < 3; i++)
            DrawOnlineText(items[i], i == gHubCursor ? kYellow : kNormal, left, Y + 200.0f + 30.0f * float(i));
        DrawOnlineText("A / Enter: Select    Up / Down: Choose", kNormal, left, Y + 330.0f);
    }
    DrawOnlineText(gOnlineStatusText, kNormal, left, Y + 350.0f);
}
