// The option rows of the race's look on the settings pages of the frontend
// and of the pause menu: "Route arrows", "Arrow color" and "HUD color"
// (AddRouteOptionRows), "Split screen" and, for the horizontal split, "Split
// screen HUD" (AddSplitScreenOptionRows; both adders in race/race_services.h),
// and "Rocket camera", which the pages add right after the route rows. They
// edit gPlayerSettings.route_arrows (0 off, 1 on), route_arrow_color (0..5),
// hud_color (0 default, k the named colour k - 1; 2 is never offered),
// split_screen_vertical (1 side by side, 0 one above the other),
// split_screen_hud_layout (0 "Full width", 1 "16:9", 2 "4:3") and
// rocket_camera (0 or 1).
//
// A page calls HandleRouteOptionRow and HandleRocketCameraOptionRow first in
// its input callback, with the handler index of the action (MENU_HANDLER_...).
#pragma once
#include <cstdint>

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

// The rows of the page being built (null until added): the two route rows
// share one draw callback, which tells them apart by these.
extern MENU_ROW* gRouteArrowsRow;
extern MENU_ROW* gArrowColourRow;
extern MENU_ROW* gRocketCameraRow;

// Left, right and select on the current row when it is one of the route,
// HUD colour or split-screen rows; true when handled. "Split screen" adds or
// removes "Split screen HUD" (the page's last row) and measures the page again.
bool HandleRouteOptionRow(MENU_STATE* menu, int32_t action);

// The values at the value column of row `index`, with arrows on the cursor row.
void DrawRouteArrowColourOptionValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
void DrawHudColourOptionValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
void DrawSplitScreenOptionValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
void DrawSplitHudOptionValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);

// "Rocket camera": "On" or "Off"; left switches it off and right on (1 each),
// select moves on as MenuNextSelectableRow does; 0 on other rows and actions.
void DrawRocketCameraOptionValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
int32_t HandleRocketCameraOptionRow(MENU_STATE* menu, int32_t action);
