// The join page ("Split Screen"): four panels, one per player, each showing
// "Press START to join", the name being entered (with the on-screen
// keyboard for a pad player) or the player's car choice.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/screens/car_strip.h"
#include "frontend/screens/select_car_screen.h"
#include "platform/frame_clock.h"
#include "race/session_state.h"
#include "race/split_engine.h"
#include "race/split_screen.h"
#include "render/draw_list.h"

namespace {

constexpr uint32_t kWhite = 0xFFEBEBEBu, kOrange = 0xFFEB7D20u, kYellow = 0xFFEBEB10u, kCyan = 0xFF10EBEBu;
// Other offsets here follow from this width: 149 is its half, 286 leaves 12 at the right, and 258
// leaves 20 on each side.
constexpr float kPanelWidth = 298.0f;

uint32_t PlayerColour(int32_t player) { return 0xFF000000u | GetSplitPlayerColour(player); }

std::wstring Wide(const char* text) {
    std::wstring out;
    // Going through uint8_t keeps bytes above 127 from being sign-extended: 0xE9 becomes 0x00E9.
    for (const char* c = text; *c; ++c) out.push_back(wchar_t(uint8_t(*c)));
    return out;
}

float TextWidth(const wchar_t* text) {
    float w = 0.0f, h = 0.0f;
    gMenuServices.GetTextExtent(text, &w, &h);
    return w;
}

void DrawNameEntry(int32_t i, float x, float y, float h) {
    const SPLIT_PLAYER_SETUP& setup = gSplitPlayers[i];
    const bool keyboard = gSplitDeviceIds[i] == SPLIT_KEYBOARD;
    const std::wstring name = Wide(SplitPlayerName(i));
    SetTextScale(1.0f, 1.0f);
    // Measured at scale 1 and with the cursor included, so the name does not jump sideways as the
    // cursor blinks. A width of 516 gives scale 0.5 and starts 20 inside the panel.
    const float width = TextWidth((name + L"_").c_str());
    const float scale = std::min(1.0f, 258.0f / std::max(1.0f, width));
    SetTextScale(scale, scale);
    const float left = x + (kPanelWidth - width * scale) * 0.5f;
    // A pad player's name sits higher, because the on-screen keyboard begins at 0.52 of the
    // height.
    const float cy = y + (keyboard ? 0.5f : 0.32f) * h;
    const std::wstring shown = gSplitCursorBlink < 0.5f ? name + L"_" : name;
    gMenuServices.DrawText(left, cy, PlayerColour(i), shown.c_str(), TEXT_CENTRE_Y, 0.0f);
    if (keyboard) return;
    for (int32_t k = 0; k < SPLIT_KEY_COUNT; ++k) {
        // Must match the rows of ten that StepNameEntry moves through. Key 29 falls in column 9,
        // row 2, and its centre is 31.1 from the right edge, as column 0's is from the left.
        const int32_t column = k % 10, row = k / 10;
        const bool wide = k == SPLIT_KEY_DEL || k == SPLIT_KEY_OK;
        SetTextScale(wide ? 0.5f : 0.7f, 0.7f);
        gMenuServices.DrawText(x + 31.1f + 26.2f * float(column), y + 0.52f * h + 25.0f * float(row),
                               k == setup.keyboardCursor ? kOrange : kWhite, GetSplitKeyLabel(k, setup.lowerCase != 0),
                               TEXT_CENTRE | TEXT_CENTRE_Y, 0.0f);
    }
}

// The player's car dialog mapped into the panel.
void DrawCarChoice(MENU_STATE* menu, int32_t i, float x, float y, float h) {
    // The dialog reads shared globals, so they are set for this panel and put back at the end; an
    // early return in between would leave them changed for later drawing.
    const int32_t savedPlayer = gSplitMenuPlayer, savedProfile = gMenuPlayer;
    const float savedAspect = gAspectScale, savedWidth = gCarStripSplitWidth;
    gSplitMenuPlayer = i;
    gMenuPlayer = i;
    // At most one of the two is below 1: an aspect scale of 1.25 gives a = 1 and b = 0.8. They
    // take over the aspect correction, so gAspectScale itself is set to 1 for the dialog.
    const float a = std::min(savedAspect, 1.0f), b = std::min(1.0f / savedAspect, 1.0f);
    gAspectScale = 1.0f;
    gCarStripSplitWidth = 592.0f;
    // The cap makes the 592 wide strip 282 wide, 16 less than the panel. With h = 228 the height
    // alone would allow 0.579, so the cap decides.
    const float s = std::min((h - 34.0f) / 335.0f, 0.47635135f);
    // The offsets place the dialog's point 320, 90 at x + 149, y + 25 in the panel; a and b then
    // scale about the screen centre 320, 240.
    gCanvasTransform[0] = (a * (x + 149.0f - 320.0f * s - 320.0f) + 320.0f) / 640.0f;
    gCanvasTransform[1] = (b * (y + 25.0f - 90.0f * s - 240.0f) + 240.0f) / 480.0f;
    gCanvasTransform[2] = a * s;
    gCanvasTransform[3] = b * s;
    gViewportFollowsCanvas = 1;
    DrawSplitScreenCarSelect(menu, i, gSplitPlayers[i].skin, gSplitPlayers[i].carConfirmed);
    ResetViewport();
    // The header and the remaining panels are drawn in plain canvas coordinates, so the mapping
    // must be gone before this returns.
    std::fill(std::begin(gCanvasTransform), std::end(gCanvasTransform), 0.0f);
    gViewportFollowsCanvas = 0;
    gAspectScale = savedAspect;
    gCarStripSplitWidth = savedWidth;
    gSplitMenuPlayer = savedPlayer;
    gMenuPlayer = savedProfile;
}

void DrawPanelHeader(int32_t i, float x, float y) {
    SetTextScale(0.65f, 0.65f);
    const std::wstring name = Wide(SplitPlayerName(i));
    gMenuServices.DrawText(x + 12.0f, y + 9.0f, PlayerColour(i), name.c_str(), TEXT_FIT, 168.0f);
    wchar_t wins[16];
    std::swprintf(wins, std::size(wins), L"%u", unsigned(gSplitPlayers[i].wins));
    gMenuServices.DrawText(x + 286.0f, y + 9.0f, kWhite, wins, TEXT_RIGHT, 0.0f);
    const float gap = TextWidth(L" ");
    // Placed by the measured width of the count, so more digits push the label left instead of
    // overlapping it.
    gMenuServices.DrawText(x + 286.0f - TextWidth(wins) - gap, y + 9.0f, kCyan, L"Wins:", TEXT_RIGHT, 0.0f);
}

} // namespace

void CreateSplitJoinPage(MENU_STATE*, MENU_PAGE* page) {
    AddMenuRowText(L"", ROW_SELECTABLE | ROW_ENABLED);
    page->fixedWidth = 640.0f;
    page->fixedHeight = 350.0f;
}

int32_t HandleSplitJoinPageInput(MENU_STATE*, int32_t action) {
    // Only back is handled here; UpdateSplitJoinPlayers reads each player's presses from
    // gLocalInputs.
    if (action != MENU_HANDLER_BACK) return 0;
    gSplitJoinOpen = 0;
    // A half-run countdown must not carry over to the next visit.
    gSplitReadyTimer = 0.0f;
    gSplitEngine.state = SPLIT_ENGINE_MENUS;
    ShowMenu(&gSplitSettingsPage);
    return 1;
}

void DrawSplitJoinPage(MENU_STATE* menu, MENU_PAGE*) {
    const float savedScaleX = gMenuFont ? gMenuFont->scaleX : 1.0f, savedScaleY = gMenuFont ? gMenuFont->scaleY : 1.0f;
    // Advanced once a frame, outside the panel loop, so all cursors blink together: 0.9 plus 0.2
    // wraps to 0.1.
    gSplitCursorBlink = std::fmod(gSplitCursorBlink + gFrameDt, 1.0f);
    const float ox = menu->x - 320.0f, oy = menu->y - 90.0f;
    // The canvas height beyond 480 above and below: at an aspect scale of 1.25, m is 60 and h is
    // 288. The 24 is three gaps of 8, so the panels run from -52 to 532 on a canvas from -60 to
    // 540.
    const float m = std::max(0.0f, (gAspectScale * 480.0f - 480.0f) * 0.5f);
    const float h = (2.0f * m + 480.0f - 24.0f) * 0.5f;
    for (int32_t i = 0; i < SPLIT_MAX_PLAYERS; ++i) {
        const int32_t c = i % 2, r = i / 2;
        const float x = 310.0f * float(c) + 16.0f + ox, y = (h + 8.0f) * float(r) + 8.0f - m + oy;
        gMenuServices.DrawBox(0, x, y, kPanelWidth, h, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
        SetTextScale(0.65f, 0.65f);
        if (i >= gSplitPlayerCount) {
            gMenuServices.ResetTextDrawState();
            gMenuServices.DrawText(x + 149.0f, y + h * 0.5f, kWhite, L"Press START to join",
                                   TEXT_CENTRE | TEXT_CENTRE_Y | TEXT_FIT, 266.0f);
            continue;
        }
        const SPLIT_PLAYER_SETUP& setup = gSplitPlayers[i];
        if (setup.state == SPLIT_STATE_NAME) {
            DrawNameEntry(i, x, y, h);
        } else {
            DrawCarChoice(menu, i, x, y, h);
            gMenuServices.ResetTextDrawState();
            DrawPanelHeader(i, x, y);
        }
        if (setup.state == SPLIT_STATE_READY) {
            SetTextScale(0.5f, 0.5f);
            gMenuServices.DrawText(x + 173.0f, y + 11.0f, kYellow, L"Ready!", 0, 0.0f);
        }
        // Drawn last to lie over the panel's content, which stays because the player's set-up is
        // kept.
        if (!gSplitConnected[i]) {
            SetTextScale(0.55f, 0.55f);
            gMenuServices.DrawText(x + 14.0f, y + 151.0f, kOrange, L"Reconnect and press START", 0, 0.0f);
        }
    }
    // The panels leave their own text scales behind, so the one found on entry is put back.
    SetTextScale(savedScaleX, savedScaleY);
}
