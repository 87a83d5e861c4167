// The host's room options: player limit, laps or time limit, car rating and
// bots. Every member can open the page; only the host of an active session
// changes values.
#include <algorithm>
#include <exception>
#include <string>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "online/lobby_operations.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_text.h"
#include "online/waiting_room.h"

constinit MultiplayerOptionsEngine gRoomOptionsEngine;


namespace {

constexpr uint32_t kYellow = 0xffebeb10u;
constexpr int32_t kTextOptions = 3;
constexpr float kValueWidth = 150.0f;

// These modes are limited by time, so row 1 shows and changes the time limit instead of laps.
bool Timed() { return gOnlineMode == ONLINE_MODE_BATTLE_TAG || gOnlineMode == ONLINE_MODE_STUNT_ARENA; }

void AddValueRow(const wchar_t* label) {
    const int32_t index = AddMenuRowText(label, ROW_SELECTABLE | ROW_ENABLED | ROW_VALUE);
    if (index < 0) return;
    MENU_ROW* row = gMenu.rows[index];
    row->draw = DrawRoomOptionValue;
    row->valueWidth = kValueWidth;
    // The menu shares one value column, so it is only ever widened here.
    gMenu.valueWidth = std::max(gMenu.valueWidth, kValueWidth);
}

// Row numbers follow the order in which AddRoomOptionRows adds the rows. Each change starts from
// the current rules, alters at most one value and passes the whole set on.
void ChangeRow(int32_t row, int32_t delta) {
    // Bots are a switch, so left and right do the same.
    if (row == 3) return SetOnlineRoomBots(!gOnlineBotsEnabled);
    int32_t limit = int32_t(gRoomRules.playerLimit), laps = gRoomRules.laps;
    int32_t time = int32_t(gRoomRules.timeLimitSeconds), rating = gRoomRules.carRating;
    // The limit cannot fall below the people already present: with four humans, left at 4 stays at
    // 4.
    if (row == 0) limit = std::max(CountOnlineHumans(), std::min(limit + delta, int32_t(ONLINE_MAX_PLAYERS)));
    // Steps of 30 s from 30 up to 120, or 300 in the stunt arena: the same bounds ReadRoomState
    // enforces on clients. In a championship neither row 1 branch applies, so laps stay fixed.
    if (row == 1 && Timed())
        time = std::max(30, std::min(time + 30 * delta, gOnlineMode == ONLINE_MODE_STUNT_ARENA ? 300 : 120));
    if (row == 1 && gOnlineMode == ONLINE_MODE_SINGLE_RACE) laps = std::max(1, std::min(laps + delta, 99));
    // -1 stands for any rating; 0 to 4 name one.
    if (row == 2) rating = std::max(-1, std::min(rating + delta, 4));
    SetOnlineRoomOptions(limit, laps, time, rating);
}

} // namespace

MENU_PAGE gRoomOptionsPage{kTextOptions, PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y,
                           AddRoomOptionRows, RoomOptionsPageInput, nullptr};

const wchar_t* MultiplayerOptionsEngine::GetName() { return L"Multiplayer Options"; }

int32_t MultiplayerOptionsEngine::Process() {
    // A session that ends while the page is open sends the player back to the online menus.
    if (!gOnlineSessionActive) {
        EnterOnlineMenus();
        return 1;
    }
    // The page is shown once, with the cursor at the top; later calls only update the menu.
    if (state == 0) {
        gRoomOptionsPage.cursor = 0;
        ShowMenu(&gRoomOptionsPage);
        state = 1;
    }
    UpdateMenu(gMenu);
    return 1;
}

// The order is binding: ChangeRow and RoomOptionValueText identify the options by index 0 to 3.
void AddRoomOptionRows(MENU_STATE*, MENU_PAGE*) {
    AddValueRow(L"Players");
    AddValueRow(Timed()                                    ? L"Time limit"
                : gOnlineMode == ONLINE_MODE_CHAMPIONSHIP ? L"Cup laps (fixed)"
                                                          : L"Laps");
    AddValueRow(L"Car rating");
    AddValueRow(L"Bots");
}

std::string RoomOptionValueText(int32_t row) {
    switch (row) {
    case 0: return std::to_string(gRoomRules.playerLimit);
    case 1: {
        if (!Timed()) return std::to_string(gRoomRules.laps);
        const uint32_t t = gRoomRules.timeLimitSeconds;
        // Enough because limits are multiples of 30 s: 90 gives 1:30 and 120 gives 2:00.
        return std::to_string(t / 60) + (t % 60 ? ":30" : ":00");
    }
    case 2: return RatingName(gRoomRules.carRating);
    case 3: return gOnlineBotsEnabled ? "On" : "Off";
    default: return "";
    }
}

// The text is built anew at each draw, so a change of the rules shows without rebuilding the rows.
void DrawRoomOptionValue(MENU_STATE* menu, MENU_PAGE*, MENU_ROW*, int32_t index) {
    const std::wstring text = WidenLatin1(RoomOptionValueText(index));
    DrawText(menu->x + menu->labelWidth + MENU_COLUMN_GAP, menu->y + MENU_ROW_PITCH * float(index), kYellow,
             text.c_str(), TEXT_FIT, kValueWidth);
}

int32_t RoomOptionsPageInput(MENU_STATE* menu, int32_t action) {
    if (action == MENU_HANDLER_BACK) {
        gRoomOptionsEngine.Return(1);
        return 1;
    }
    if (action == MENU_HANDLER_UP) MenuPrevSelectableRow(menu, menu->currentPage, menu->currentRow);
    if (action == MENU_HANDLER_DOWN) MenuNextSelectableRow(menu, menu->currentPage, menu->currentRow);
    // Guests can move the cursor but not change anything.
    if ((action != MENU_HANDLER_LEFT && action != MENU_HANDLER_RIGHT) || !IsOnlineHost() || !gOnlineSessionActive)
        return 1;
    try {
        ChangeRow(gRoomOptionsPage.cursor, action == MENU_HANDLER_LEFT ? -1 : 1);
    } catch (const std::exception& error) {
        // A refused change becomes the status text, and the page stays open.
        SetOnlineStatusText(error.what());
    }
    return 1;
}
