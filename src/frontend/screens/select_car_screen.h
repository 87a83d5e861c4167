// The car selection screen ("SelectCar"): the local player whom the menus
// serve (gMenuPlayer) chooses the car for the coming race. The choice is that
// player's profile car (gSelectedCar for player 0, gLocalPlayers[p].car for
// the others), mirrored into gSession.menuCar. Status 1 when a car was
// confirmed (or random cars are on), -1 when the player backed out.
//
// Two presentations, chosen on every entry:
// - world mode: the frontend world is a frontend-kind level; the car list is
//   shown by its car boxes (frontend/preview/car_stands.h) at viewpoint 2, the
//   car dialog page at viewpoint 3 shows the car on its turntable, where
//   Left/Right change the skin once the car was delivered and Select confirms;
// - 2-D mode: a race runs behind the menus, split-screen set-up is open or the
//   backdrop is a race track; one page with a stats panel, the strip of box
//   pictures and the preview dialog drawn over it (gCarDialogOverlay).
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;

class CSelectCarStateEngine final : public CUIStateEngine {
public:
    constexpr CSelectCarStateEngine() = default;
    const wchar_t* GetName() override;    // "SelectCar"
    // State 0 sets the screen up (or returns 1 at once with random cars);
    // state 1 follows the room's rating while an online session is open.
    int32_t Process() override;
};

extern CSelectCarStateEngine gSelectCarScreen;
extern MENU_PAGE gCarListPage;
extern MENU_PAGE gCarDialogPage;

// 2-D mode only: the preview dialog is open over the car list page.
extern int32_t gCarDialogOverlay;
// Set while DrawSplitScreenCarSelect draws one player's page.
extern int32_t gSplitCarSelectDraw;
// The stats panel's shown values per local player, gliding a tenth of the
// way to the car's values every draw; they start at the empty bars.
extern float gShownCarSpeed[4], gShownCarAccel[4], gShownCarWeight[4];

// The presentation of this entry: true for 2-D mode.
bool IsFlatCarSelection();
// The next (+1) or previous (-1) car that may be chosen, wrapping; the car
// itself when none. Single-player walks the selectable, unlocked cars; the
// multiplayer contexts walk every installed car of the allowed rating.
int32_t StepSelectableCar(int32_t car, int32_t direction);
bool IsCarDialogOverlayActive();
// 2-D mode: always; world mode: the menu player's box has delivered the car
// to the stand.
bool IsCarPreviewReady();

int32_t HandleCarListInput(MENU_STATE* menu, int32_t action);
int32_t HandleCarDialogInput(MENU_STATE* menu, int32_t action);
void DrawCarListPage(MENU_STATE* menu, MENU_PAGE* page);
void DrawCarDialogPage(MENU_STATE* menu, MENU_PAGE* page);
// One split-screen player's car choice inside that player's view, with the
// player's own skin and dialog flag; the shared selection is left as it was.
void DrawSplitScreenCarSelect(MENU_STATE* menu, int32_t player, int32_t skin, int32_t dialogOpen);
