// The race overview: the last screen before a race from the menus. One page
// ("Summary") with one row whose draw paints a box of what is about to be
// raced: game mode, racers, track and variant, length, laps, car, the
// practice star or the arena's stars; in a championship the cup and its
// rules. Select accepts (status 1) and Back returns (status -1): at once in
// Single Race, otherwise once the page has slid away.
#pragma once
#include <cstdint>
#include <string>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

class CRaceOverviewStateEngine final : public CUIStateEngine {
public:
    constexpr CRaceOverviewStateEngine() = default;
    const wchar_t* GetName() override;    // "Overview"
    int32_t Process() override;
};

extern CRaceOverviewStateEngine gRaceOverviewScreen;
extern MENU_PAGE gOverviewPage;
extern MENU_ROW gOverviewRow;
// 0 while the page is up, 1 accepted, -1 back.
extern int32_t gOverviewResult;

int32_t HandleOverviewInput(MENU_STATE* menu, int32_t action);
void DrawRaceOverview(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);

// The rows the summary shows for a game mode, in order (text ids of their
// labels); the box's content height follows from their number.
struct OVERVIEW_LAYOUT {
    int32_t rowCount;
    int32_t rows[8];
    float contentHeight;
};
OVERVIEW_LAYOUT GetOverviewLayout(int32_t gameMode);
