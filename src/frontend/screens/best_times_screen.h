// The best trial times of a track variant ("Best Trial Times"): the ten
// entries of gBestTimes under the variant's name, grey while the variant is
// locked. From the pause menu it shows the race's variant; on the frontend
// level it shows the chosen track in Time Trial, and left/right step the
// track, up/down switch the mirrored and reversed variants. Back returns -1.
#pragma once
#include <cstdint>
#include <string>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;
struct BEST_TIME_ENTRY;

class CBestTimesStateEngine final : public CUIStateEngine {
public:
    constexpr CBestTimesStateEngine() = default;
    const wchar_t* GetName() override;   // "BestTimes"
    int32_t Process() override;
};

extern CBestTimesStateEngine gBestTimesScreen;
extern MENU_PAGE gBestTimesPage;

constexpr int32_t BEST_TIMES_CAMERA = 15;

void CreateBestTimesPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleBestTimesInput(MENU_STATE* menu, int32_t handlerIndex);
void DrawBestTimesTable(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);

// The three texts of an entry: "%02d:%02d:%03d", the name and the car; an
// empty entry (30 minutes or more) shows "--:--:---", "--", "--".
struct BEST_TIME_TEXTS {
    std::wstring time, name, car;
};
BEST_TIME_TEXTS FormatBestTimeEntry(const BEST_TIME_ENTRY& entry);
