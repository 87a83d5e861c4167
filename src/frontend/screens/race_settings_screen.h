// The race settings of a single race ("Race Settings"): number of cars (2 to
// 16), number of laps (1 to 20), pickups, whether the CPU drivers use the
// player's car and, when they choose their own, the rating of their cars;
// then "Continue" (status 1). Back returns -1. The values are the menus' race
// options (gMenuRaceOptions) and the player settings single_same_car and
// single_bot_rating.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

class CSingleRaceSettingsStateEngine final : public CUIStateEngine {
public:
    constexpr CSingleRaceSettingsStateEngine() = default;
    const wchar_t* GetName() override;    // "SingleRaceSettings"
    int32_t Process() override;
};

extern CSingleRaceSettingsStateEngine gSingleRaceSettingsScreen;
extern MENU_PAGE gRaceSettingsPage;

enum : int32_t {
    RACE_SETTING_CARS,
    RACE_SETTING_LAPS,
    RACE_SETTING_PICKUPS,
    RACE_SETTING_SAME_CAR,
    RACE_SETTING_RATING,
    RACE_SETTING_SPACER,
    RACE_SETTING_CONTINUE,
    RACE_SETTING_ROW_COUNT,
};
constexpr int32_t RACE_SETTINGS_MIN_CARS = 2, RACE_SETTINGS_MAX_CARS = 16;
constexpr int32_t RACE_SETTINGS_MIN_LAPS = 1, RACE_SETTINGS_MAX_LAPS = 20;
constexpr float RACE_SETTINGS_WIDTH = 520.0f;

void CreateRaceSettingsPage(MENU_STATE* menu, MENU_PAGE* page);
// The rows and the page size for the current "Bots use player car" value:
// without the rating row when it is on (120 px high), with it otherwise (140).
void LayOutRaceSettings(MENU_STATE& menu);
int32_t HandleRaceSettingsInput(MENU_STATE* menu, int32_t action);
void DrawRaceSettingsRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
// The setting a row of the page stands for (RACE_SETTING_...), -1 for none.
int32_t GetRaceSettingOfRow(const MENU_ROW* row);
