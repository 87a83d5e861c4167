// Settings rows that the options screen and the pause menu both add: "Speed
// Units", "Rocket camera" (whose value and input are the race's,
// race/race_option_rows.h), the HUD scale and HUD centring values and the
// "Yaw-feedback steering" switch with its help box. They edit
// gPlayerSettings.speed_units (0..4), rocket_camera (0 or 1), hud_scale
// (50..150 %), center_hud (0..100 %) and yaw_feedback_steering (0 or 1).
#pragma once
#include <cstdint>

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

constexpr int32_t HUD_SCALE_MIN = 50, HUD_SCALE_MAX = 150;
constexpr int32_t HUD_CENTER_MIN = 0, HUD_CENTER_MAX = 100;
constexpr int32_t HUD_VALUE_STEP = 5;
constexpr int32_t SPEED_UNITS_COUNT = 5;    // "MPH", "Scaled MPH", "FPM", "KPH", "Scaled KPH"
constexpr int32_t TEXT_FIRST_SPEED_UNIT = 145;

// "Speed Units" (a value row of speed_units whose value column fits the
// widest unit name and " >"); null when the page is full.
MENU_ROW* AddSpeedUnitsRow();
// "Rocket camera" (drawn by DrawRocketCameraOptionValue, remembered in
// gRocketCameraRow; the value column at least 110 px); null when the page is
// full.
MENU_ROW* AddRocketCameraRow();
// "On" / "Off" in the value column of row `index`, with arrows on the cursor
// row: the value of literal rows, whose datum is their label.
void DrawOnOffValue(MENU_STATE* menu, MENU_PAGE* page, int32_t index, bool on);
// Left and right on "Speed Units" step the units down and up; 1 when
// handled, 0 on other rows and actions.
int32_t HandleSpeedUnitsInput(MENU_STATE* menu, int32_t handlerIndex);

// Adds "HUD Scale" and "Center HUD" (from a page's create callback); the
// value column becomes at least 110 px wide.
void AddHudValueRows(MENU_STATE* menu);
void DrawHudScaleRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
void DrawHudCenterRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
// Left and right on a HUD row step its value by 5 within its limits; 1 when
// handled. The owning page's input callback calls it.
int32_t HandleHudValueInput(MENU_STATE* menu, int32_t handlerIndex);

// The value "On" / "Off" of the steering assist; on the cursor row also the
// arrows and a help box under the page.
void DrawSteeringAssistRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
bool IsSteeringAssistRow(const MENU_ROW* row);
// Left switches the assist off and right on, on its row; 1 when handled.
int32_t HandleSteeringAssistInput(MENU_STATE* menu, int32_t handlerIndex);
