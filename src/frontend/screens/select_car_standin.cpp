// Stand-in until the car selection is built: a "Select Car" page without
// rows that keeps the player's car as it is; Select goes on with it (1),
// Back goes back (-1).
#include "frontend/screens/select_car_screen.h"

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "race/session_state.h"

constinit CSelectCarStateEngine gSelectCarScreen;

namespace {

int32_t HandleStandInCarInput(MENU_STATE*, int32_t action) {
    if (action == MENU_HANDLER_SELECT) gSelectCarScreen.Return(1);
    else if (action == MENU_HANDLER_BACK) gSelectCarScreen.Return(-1);
    else return 0;
    return 1;
}

MENU_PAGE gStandInCarPage = {
    .title = 14,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_NO_FRAME,
    .input = HandleStandInCarInput,
    .x = 48.0f,
    .y = 100.0f,
};

} // namespace

const wchar_t* CSelectCarStateEngine::GetName() { return L"SelectCar"; }

int32_t CSelectCarStateEngine::Process() {
    if (state == 0) {
        if (gSession.randomCars) {
            Return(1);
            UpdateMenu(gMenu);
            return 1;
        }
        ShowMenu(&gStandInCarPage);
        gMenuServices.MoveFrontendCamera(2);
        state = 1;
    }
    UpdateMenu(gMenu);
    return 1;
}
