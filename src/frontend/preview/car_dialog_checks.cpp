// The car dialog's menu-script checks: which mode the 2-D selector is in,
// and that the dialog shows the profile's car in its selected skin and turns
// by mouse, by the right stick beyond its dead zone, and by itself.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "frontend/preview/car_preview.h"
#include "frontend/preview/car_stands.h"
#include "frontend/screens/select_car_screen.h"
#include "race/race_services.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

void Check(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

void TestPreviewRotation() {
    CarPreviewState& p = gCarPreview;
    Check(!p.mesh.empty() && p.textureSkin >= 0 && p.skinTexture, "Car dialog has no model or skin texture");
    const int32_t car = ProfileCarOf(std::clamp(gMenuPlayer, 0, MENU_PLAYER_COUNT - 1));
    const int32_t skin = car >= 0 && car < gCarCount ? GetCarSelectedSkin(car) : 0;
    Check(p.meshCar == car && p.textureSkin == skin, "Car dialog displays a stale asynchronous preview");

    const float savedYaw = p.yaw, savedPitch = p.pitch;
    float yaw = p.yaw, pitch = p.pitch;
    RotatePreview(30.0f, 8.0f, 0.0f, 0.0f, 0.0f);
    Check(p.yaw < yaw && p.pitch > pitch, "Mouse drag did not rotate the car dialog");
    yaw = p.yaw;
    RotatePreview(0.0f, 0.0f, 1.0f, -0.5f, 0.25f);
    Check(p.yaw != yaw, "Right stick did not rotate the car dialog");
    yaw = p.yaw;
    pitch = p.pitch;
    RotatePreview(0.0f, 0.0f, 0.1f, -0.1f, 1.0f);
    Check(p.yaw == yaw && p.pitch == pitch, "Car dialog ignores the stick deadzone");
    ApplyPreviewAutoTurn(0.5f, 0.0f, 1.0f);
    ApplyPreviewAutoTurn(0.0f, -0.5f, 1.0f);
    Check(p.yaw == yaw, "Automatic rotation interferes with manual control");
    ApplyPreviewAutoTurn(0.1f, -0.1f, 1.0f);
    Check(std::fabs(std::remainder(p.yaw - yaw - PREVIEW_AUTO_TURN, kTwoPi)) < 1e-5f && p.pitch == pitch,
          "Idle preview did not rotate horizontally");
    // The checks leave the car as the player had it.
    p.yaw = savedYaw;
    p.pitch = savedPitch;
    std::printf("PASS car dialog model, skin, mouse rotation and right-stick deadzone\n");
    std::fflush(stdout);
}

} // namespace

bool IsCarDialogCheck(const std::string& name) {
    return name == "TEST_SELECTOR_CAR" || name == "TEST_SELECTOR_SKIN" || name == "TEST_PREVIEW_ROTATE";
}

void TestCarDialog(const std::string& name) {
    if (name == "TEST_SELECTOR_CAR") Check(!IsCarDialogOverlayActive(), "Unified car selector is in the wrong mode");
    else if (name == "TEST_SELECTOR_SKIN") Check(IsCarDialogOverlayActive(), "Unified car selector is in the wrong mode");
    else if (name == "TEST_PREVIEW_ROTATE") TestPreviewRotation();
}
