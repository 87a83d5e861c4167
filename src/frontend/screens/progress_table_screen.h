// The progress table ("Progress Table") of the stock championship tracks:
// per cup whether it is completed, per track the race won, the three time
// trials and the practice star, and the stars collected in the stock Stunt
// Arena. Shown only under the progression rule (the complete stock content):
// otherwise the screen returns -1 at once. Back returns -1.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

class CProgressTableStateEngine final : public CUIStateEngine {
public:
    constexpr CProgressTableStateEngine() = default;
    const wchar_t* GetName() override;   // "ProgressTable"
    int32_t Process() override;
};

extern CProgressTableStateEngine gProgressTableScreen;
extern MENU_PAGE gProgressTablePage;

constexpr int32_t PROGRESS_TABLE_CAMERA = 10;
constexpr int32_t TEXT_PROGRESS_TABLE = 5;

void CreateProgressTablePage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleProgressTableInput(MENU_STATE* menu, int32_t handlerIndex);
void DrawProgressTable(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
// The levels of the table in their order: 0..3, 20 when it is in the
// championship set, 4..12. Returns the count written (at most 14).
int32_t GetProgressTableLevels(int32_t (&levels)[14]);
