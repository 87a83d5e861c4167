// Photo mode's overlay in place of the race HUD: the control hints, the field
// of view and roll line above them and the save message above that. A frame
// that is to be saved draws none of it.
#include "race/photo_mode.h"

#include <cwchar>
#include <numbers>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "race/hud_colour.h"

namespace {

constexpr float kOverlayTextScale = 0.65f;
constexpr uint32_t kNumberColour = 0xFFFFFFFFu;
constexpr uint32_t kMessageColour = 0xFFEBEBEBu;

float TextWidth(const wchar_t* text) {
    float width = 0.0f, height = 0.0f;
    GetTextExtent(text, &width, &height);
    return width;
}

// "FOV: <fov>   Roll: <roll>" centred on x 320, labels in the HUD colour.
void DrawLensLine(float y) {
    wchar_t fov[32], roll[32];
    std::swprintf(fov, 32, L"%.0f", double(gPhotoFov));
    std::swprintf(roll, 32, L"%.0f", double(gPhotoRoll) * 180.0 / std::numbers::pi);
    const uint32_t label = GetHudColour() | 0xFF000000u;
    const struct {
        const wchar_t* text;
        uint32_t colour;
    } pieces[] = {{L"FOV: ", label}, {fov, kNumberColour}, {L"   Roll: ", label}, {roll, kNumberColour}};
    float width = 0.0f;
    for (const auto& piece : pieces) width += TextWidth(piece.text);
    float x = 320.0f - width / 2.0f;
    for (const auto& piece : pieces) {
        DrawText(x, y, piece.colour, piece.text, 0, 0.0f);
        x += TextWidth(piece.text);
    }
}

} // namespace

void DrawPhotoOverlay() {
    if (!gPhotoModeActive || gPhotoSaveRequested || gPhotoOverlayHidden) return;
    if (!gPhotoMessage.empty() && std::chrono::steady_clock::now() >= gPhotoMessageUntil) gPhotoMessage.clear();
    if (!gMenuFont) return;
    const float scaleX = gMenuFont->scaleX, scaleY = gMenuFont->scaleY;
    SetTextScale(kOverlayTextScale, kOverlayTextScale);
    const float top = DrawControlHints(-1, false, false);
    SetTextScale(kOverlayTextScale, kOverlayTextScale);
    DrawLensLine(top - 24.0f);
    if (!gPhotoMessage.empty()) DrawText(320.0f, top - 48.0f, kMessageColour, gPhotoMessage.c_str(), TEXT_CENTRE, 0.0f);
    SetTextScale(scaleX, scaleY);
}
