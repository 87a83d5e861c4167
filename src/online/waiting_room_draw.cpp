// The waiting room's page on the full 640 x 480 canvas, relative to the
// menu's sliding position: the roster, the room's track and rules, the items
// and the status line.
#include <algorithm>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/panels.h"
#include "frontend/world/frontend_objects.h"
#include "online/car_folders.h"
#include "online/online_menu_draw.h"
#include "online/online_state.h"
#include "online/online_text.h"
#include "online/room_roster.h"
#include "online/waiting_room.h"
#include "render/draw_list.h"
#include "scene/texture_pages.h"
#include "vehicle/car_info.h"

namespace {

constexpr uint32_t kNormal = 0xffebebebu, kYellow = 0xffebeb10u, kOrange = 0xffeb7d20u;
constexpr uint32_t kGreen = 0xff40ff40u, kRed = 0xffff4040u, kGrey = 0xff464646u;
constexpr int32_t kTextRookie = 187;

// Points into gRoster, so use it at once and do not keep it across a change of the roster.
const RosterEntry* LocalEntry() {
    for (const RosterEntry& entry : gRoster)
        if (entry.playerId == gOnlineLocal.playerId) return &entry;
    return nullptr;
}

} // namespace

std::string RatingName(int32_t rating) {
    static const char* const kNames[] = {"Rookie", "Amateur", "Advanced", "Semi-Pro", "Pro"};
    // Ratings 0 to 4 map to text ids 187 to 191, with the English names as fallback; everything
    // else reads "Any".
    if (rating < 0 || rating > 4) return "Any";
    const wchar_t* text = GetMenuText(kTextRookie + rating);
    return text ? NarrowLatin1(text) : kNames[rating];
}

bool LocalCarBreaksRoomRating() {
    const RosterEntry* local = LocalEntry();
    // A missing entry or an empty car folder is not a break, so nobody is warned before a car is
    // known.
    return local && !local->carFolder.empty() && !IsRosterCarValid(*local);
}

std::string WaitingRoomStatusLine() {
    static const char* const kHidden[] = {"Connected", "Room options updated", "Race running",
                                          "Waiting for players to load", "A player left. The race continues.",
                                          "Select a car matching the room rating"};
    std::string line = gOnlineStatusText;
    // rfind at position 0 tests the beginning only, which hides this text whatever port follows.
    if (line.rfind("Hosting on UDP port ", 0) == 0) line.clear();
    // These must match as a whole; a longer text that merely begins the same stays visible.
    for (const char* hidden : kHidden)
        if (line == hidden) line.clear();
    // Comes last so it wins over any other status. The same text is in kHidden, so a copy left in
    // gOnlineStatusText vanishes once the car fits.
    if (LocalCarBreaksRoomRating()) line = "Select a car matching the room rating";
    return line;
}


void DrawWrappedStatusText(const std::string& text, float x, float width, float bottom) {
    if (text.empty()) return;
    const FontScaleKeeper keep;
    std::vector<std::string> lines;
    float d = 0.0f;
    // Tries scales from 0.8 down to 0.45 until the lines fit into 38 units; if none does, the
    // smallest stays. With a nominal height of 19 two lines take 2 * 19 = 38 at 0.8, while three
    // fit only at 0.45 with 3 * 12 = 36.
    for (int step = 0; step <= 7; step++) {
        const float s = 0.8f - 0.05f * float(step);
        SetTextScale(s, s);
        // Wrapped anew at each scale, because smaller letters put more words on a line.
        lines = WrapOnlineText(text, width - 24.0f);
        d = (float(gMenuFont->nominalHeight) + 1.0f) * s + 3.0f;
        if (float(lines.size()) * d <= 38.0f) break;
    }
    // The 3 units of spacing after the last line are taken off, so the block ends at bottom and
    // grows upwards.
    float y = bottom - (float(lines.size()) * d - 3.0f);
    for (const std::string& line : lines) {
        DrawText(x + width / 2.0f, y, kYellow, WidenLatin1(line).c_str(), TEXT_CENTRE, 0.0f);
        y += d;
    }
}

void DrawRoomInfoLine(float x, float width, float y, const std::string& text) {
    const std::wstring wide = WidenLatin1(text);
    SetTextScale(0.65f, 0.65f);
    if (OnlineTextWidth(wide) > width) {
        SetTextScale(1.0f, 1.0f);
        // Measured at full size to find the fitting scale: 200 units of text in a width of 112
        // give 0.56. The text is only refitted when it is too wide at 0.65.
        const float s = width / std::max(OnlineTextWidth(wide), 1.0f);
        SetTextScale(s, s);
    }
    DrawText(x, y, kNormal, wide.c_str(), TEXT_FIT, width);
    SetTextScale(1.0f, 1.0f);
}

std::string RosterStatusText(const RosterEntry& entry, uint32_t* colour) {
    // The car is judged before readiness: a player marked ready with a car outside the rating
    // still shows "Rating!" in red.
    const bool valid = IsRosterCarValid(entry);
    *colour = valid && entry.ready ? kGreen : kRed;
    return !valid ? "Rating!" : entry.ready ? "Ready" : "Not ready";
}

uint32_t WaitingRoomItemColour(int32_t item, uint64_t nowMs) {
    // Grey is tested before the cursor, so a start that is not possible never looks selected.
    if (item == 0 && IsOnlineHost() && !CanStartOnlineRace()) return kGrey;
    if (item == gWaitingRoomCursor) return kOrange;
    const int32_t carItem = IsOnlineHost() ? 3 : 2;
    // Yellow from 0 to 499 ms, normal from 500 to 999 ms, and so on. Under the cursor the item
    // stays orange and does not blink.
    if (item == carItem && LocalCarBreaksRoomRating() && (nowMs / 500) % 2 == 0) return kYellow;
    return kNormal;
}

void DrawRoomTrackPicture(float x, float y) {
    const int32_t page = gTrackScreenPage;
    if (page < 0 || page >= TEXTURE_PAGE_COUNT) return;
    // One untinted quad, blending, depth and fog off; the draw state is
    // restored afterwards.
    DrawTextureQuad(gTexturePages[page].texture, x, y, 88.0f, 66.0f);
}

void DrawWaitingRoomPage(MENU_STATE* menu, MENU_PAGE*) {
    const FontScaleKeeper keep;
    SetTextScale(1.0f, 1.0f);
    const float X = menu->x, Y = menu->y;
    // Part of the extra width of a wide screen: an aspect scale of 0.75 gives 0.7 * (853.3 - 640)
    // / 2, about 74.7. The roster moves out by this on both sides and the right-hand boxes move
    // right by it; at a scale of 1 it is 0.
    const float m = 0.7f * std::max(0.0f, (640.0f / gAspectScale - 640.0f) / 2.0f);
    const std::vector<std::wstring> items = WaitingRoomItems();
    const int32_t n = int32_t(items.size());
    // The name and car columns share what the status column (110) and two gaps of 6 leave: with m
    // at 0, (374 - 122) / 2 = 126 each.
    const float top = Y + 90.0f, left = X + 28.0f - m, Lw = 374.0f + 2.0f * m, cw = (Lw - 122.0f) / 2.0f;
    float Iw = 0.0f;
    for (const std::wstring& item : items) Iw = std::max(Iw, OnlineTextWidth(item));
    const float itemX = X + 624.0f + m - 20.0f - Iw;
    // Reaches down to the lower of two ends: the picture's, 26 + 66 = 92, or that of the fourth
    // info line, which starts at 80.
    const float Ih = std::max(92.0f, 0.65f * (float(gMenuFont->nominalHeight) + 1.0f) + 80.0f);
    const float Iw2 = std::max(228.0f, Iw + 40.0f), infoX = X + 624.0f + m - Iw2;
    // Makes the vertical gap between the info box and the item box as large as the horizontal gap
    // between the roster box and the item box, and not below 0.
    const float itemY = top + Ih + 20.0f + std::max(0.0f, (itemX - 20.0f) - (left - 12.0f + Lw));

    DrawBox(0, left - 12.0f, top - 5.0f, Lw, 385.0f, 34.0f, 0.0f);
    DrawBox(0, itemX - 20.0f, itemY - 5.0f, Iw + 40.0f, 20.0f * float(n) + 18.0f, 34.0f, 0.0f);
    DrawBox(0, infoX, top - 5.0f, Iw2, Ih + 20.0f, 34.0f, 0.0f);

    // The picture the track screen shows of the room's track.
    DrawRoomTrackPicture(infoX + 10.0f, top + 26.0f);

    // The track name, smaller when it would not fit.
    const std::wstring track = WidenLatin1(GetOnlineTrackName());
    SetTextScale(0.8f, 0.8f);
    const float trackWidth = OnlineTextWidth(track);
    if (trackWidth > Iw2 - 20.0f) {
        // With 208 units of room, a name 260 wide at 0.8 is drawn at 0.8 * 208 / 260 = 0.64.
        const float s = 0.8f * (Iw2 - 20.0f) / trackWidth;
        SetTextScale(s, s);
    }
    DrawText(infoX + Iw2 / 2.0f, top, kYellow, track.c_str(), TEXT_CENTRE, 0.0f);

    const int32_t mode = gOnlineMode;
    const float infoLineX = infoX + 106.0f, infoLineW = Iw2 - 116.0f;
    DrawRoomInfoLine(infoLineX, infoLineW, top + 26.0f, GetOnlineModeName());
    // These two modes are shown with a time limit, the others with a number of laps.
    const bool timed = mode == ONLINE_MODE_BATTLE_TAG || mode == ONLINE_MODE_STUNT_ARENA;
    DrawRoomInfoLine(infoLineX, infoLineW, top + 44.0f,
                     timed ? "Time: " + std::to_string(gRoomRules.timeLimitSeconds) + " sec"
                           : "Laps: " + std::to_string(gRoomRules.laps));
    DrawRoomInfoLine(infoLineX, infoLineW, top + 62.0f, "Cars: " + RatingName(gRoomRules.carRating));
    DrawRoomInfoLine(infoLineX, infoLineW, top + 80.0f, "Max players: " + std::to_string(gRoomRules.playerLimit));

    const bool cup = mode == ONLINE_MODE_CHAMPIONSHIP;
    DrawCompactOnlineText("Player", kYellow, left, top, cw);
    DrawCompactOnlineText(cup ? "Cup points" : "Car", kYellow, left + cw + 6.0f, top, cw);
    DrawCompactOnlineText("Status", kYellow, left + Lw - 110.0f, top, 86.0f);
    for (size_t i = 0; i < gRoster.size(); i++) {
        const RosterEntry& entry = gRoster[i];
        const float y = top + 23.0f + 19.0f * float(i);
        DrawCompactOnlineText(entry.name, kNormal, left, y, cw);
        std::string second;
        if (cup) {
            second = std::to_string(GetOnlineChampionshipPoints(entry.playerId)) + " pts";
        } else {
            const int32_t car = FindCarByFolderName(entry.carFolder);
            // A car folder that is not known here leaves the column empty instead of reading
            // outside gCarInfo.
            if (car >= 0 && car < gCarCount) second = gCarInfo[car].name;
        }
        DrawCompactOnlineText(second, kNormal, left + cw + 6.0f, y, cw);
        uint32_t colour = kNormal;
        const std::string status = RosterStatusText(entry, &colour);
        DrawCompactOnlineText(status, colour, left + Lw - 110.0f, y, 86.0f);
    }

    DrawWrappedStatusText(WaitingRoomStatusLine(), left - 2.0f, Lw - 20.0f, top + 365.0f);

    // Iw was measured at scale 1, so the items must be drawn at the same scale to fit their box.
    SetTextScale(1.0f, 1.0f);
    // One time for the whole list, so all items are coloured for the same moment.
    const uint64_t now = OnlineNowMs();
    for (int32_t i = 0; i < n; i++) {
        const uint32_t colour = WaitingRoomItemColour(i, now);
        DrawText(itemX, itemY + 20.0f * float(i), colour, items[size_t(i)].c_str(), TEXT_FIT, Iw + 1.0f);
    }
}
