// The cup list of a championship ("Select Cup"): the playable stock cups,
// greyed while progress keeps them locked, and a row for the saved custom
// championships when there are any. Select on an open cup sets the chosen
// cup (gMenuRaceOptions.cup, 5 for the custom championship) and returns 1;
// on a locked cup it does nothing and makes no sound. Back returns -1.
#pragma once
#include <cstdint>
#include <vector>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;

class COfflineCupStateEngine final : public CUIStateEngine {
public:
    constexpr COfflineCupStateEngine() = default;
    const wchar_t* GetName() override;    // "OfflineCup"
    int32_t Process() override;
};

extern COfflineCupStateEngine gOfflineCupScreen;
extern MENU_PAGE gOfflineCupPage;
// The stock cup (1..4) of each stock row, rebuilt whenever the page opens.
extern std::vector<int32_t> gOfflineCups;

void CreateOfflineCupPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleOfflineCupInput(MENU_STATE* menu, int32_t action);
// Progress keeps the stock cup 1..4 locked.
bool IsCupLocked(int32_t cup);
