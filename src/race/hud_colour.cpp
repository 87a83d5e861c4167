/*
 * Turns the colour setting and the split-screen state into the 0xRRGGBB value for HUD texts. While
 * the split-screen set-up is active, the setting is ignored.
 */
#include "race/hud_colour.h"

#include "frontend/player_settings_values.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "scene/view_state.h"

const wchar_t* const kColourNames[HUD_COLOUR_COUNT] = {L"Blue", L"Cyan", L"Green", L"Orange", L"Purple", L"White"};
const uint32_t kColourValues[HUD_COLOUR_COUNT] = {0x408CFF, 0x40FFFF, 0x60FF70, 0xFFA050, 0xF070FF, 0xFFFFFF};
const uint32_t kSplitPlayerColours[4] = {0xFF4040, 0x408CFF, 0x40FF40, 0xFFFF40};

int32_t GetHudColourIndex()
{
    const int32_t index = gPlayerSettings.hud_color;
    if (index < 0 || index == 2) return 0;
    return index > 6 ? 6 : index;
}

uint32_t GetHudColour()
{
    if (gSplitSetupActive) {
        const bool inView = gSplitRaceActive && gSplitViewIndex >= 0 && gSplitViewIndex <= 3;
        return inView ? kSplitPlayerColours[gSplitViewIndex] : kDefaultHudColour;
    }
    const int32_t index = GetHudColourIndex();
    // The named colours sit one below their setting: 3 reads entry 2, green 0x60FF70.
    return index == 0 ? kDefaultHudColour : kColourValues[index - 1];
}
