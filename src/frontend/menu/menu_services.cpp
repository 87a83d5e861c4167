#include "frontend/menu/menu_services.h"

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"

MENU_SERVICES gMenuServices = {
    .GetFrontendCameraIndex = GetFrontendCameraIndex,
    .MoveFrontendCamera = [](int index) { MoveFrontendCamera(index); },
    .UpdateFrontendCamera = UpdateFrontendCamera,
    .GetTextExtent = GetTextExtent,
    .DrawText = DrawText,
    .DrawValueWithArrows = DrawValueWithArrows,
    .ResetTextDrawState = ResetTextDrawState,
    .DrawBox = DrawBox,
    .DrawProgramLogo = DrawProgramLogo,
};
