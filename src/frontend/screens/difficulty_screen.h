// The driving-mode screen ("Mode"): Simulation, Arcade, Console and, except
// in Battle Tag, Rireza RA. The highlighted mode takes effect at once (it is
// the player setting "mode", gPlayerSettings.mode) and its description is
// drawn under the rows. Select returns 1, Back -1.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

class CSelectDifficultyStateEngine final : public CUIStateEngine {
public:
    constexpr CSelectDifficultyStateEngine() = default;
    const wchar_t* GetName() override;    // "SelectDifficulty"
    int32_t Process() override;
};

extern CSelectDifficultyStateEngine gSelectDifficultyScreen;
extern MENU_PAGE gDifficultyPage;

void CreateDifficultyPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleDifficultyInput(MENU_STATE* menu, int32_t action);
// Every row's draw: the cursor's mode becomes the setting; its description.
void DrawDifficultyDescription(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
