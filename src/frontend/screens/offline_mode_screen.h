// The game-mode list of the single-player flow ("Select Race"): Single Race,
// Championship, Time Trial, Practice, Stunt Arena and Tindrel Ferrago, each
// only when the installed content has what it needs (and Tindrel Ferrago,
// while progress locks content, only once every star of the stock Stunt
// Arena is collected). Select sets the session's game mode (status 1), Back
// returns -1.
#pragma once
#include <cstdint>
#include <vector>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;

class COfflineModeStateEngine final : public CUIStateEngine {
public:
    constexpr COfflineModeStateEngine() = default;
    const wchar_t* GetName() override;    // "OfflineRaceMode"
    int32_t Process() override;
};

extern COfflineModeStateEngine gOfflineModeScreen;
extern MENU_PAGE gOfflineModePage;
// The game mode of each row, rebuilt whenever the page opens.
extern std::vector<int32_t> gOfflineModes;

void CreateOfflineModePage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleOfflineModeInput(MENU_STATE* menu, int32_t action);
// Whether the mode list offers a game mode now.
bool IsOfflineModeOffered(int32_t gameMode);
