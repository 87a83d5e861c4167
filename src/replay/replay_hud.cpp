// The viewer's bar: a panel with the title and times, the progress bar with
// the followed car's lap markers, and the nine buttons with their hints.
#include <cstdio>
#include <cwchar>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/panels.h"
#include "race/race_setup.h"
#include "replay/file/replay_header.h"
#include "replay/replay_load.h"
#include "replay/replay_playback.h"
#include "replay/replay_services.h"
#include "replay/replay_viewer.h"

namespace {

constexpr uint32_t kTitleColour = 0xFF10EBEB;
constexpr uint32_t kLabelColour = 0xFFEBEBEB;
constexpr uint32_t kSelectedColour = 0xFFEB7D20;

void Centred(float x, float y, uint32_t colour, const wchar_t* text) { DrawText(x, y, colour, text, TEXT_CENTRE, 0.0f); }

} // namespace

// Minutes are not carried into hours: 83456 ms reads 01:23.456 and 3600000 ms reads 60:00.000. In
// a standard wide format %s takes a narrow string, which is why the name is passed as it is.
void FormatReplayTitle(uint32_t positionMs, uint32_t durationMs, const char* name, wchar_t* out, size_t size)
{
    std::swprintf(out, size, L"Replay   %02u:%02u.%03u / %02u:%02u.%03u   %s", positionMs / 60000,
                  positionMs / 1000 % 60, positionMs % 1000, durationMs / 60000, durationMs / 1000 % 60,
                  durationMs % 1000, name ? name : "");
}

void DrawReplayHud()
{
    if (gReplayOverlayHidden) return;
    const uint32_t duration = gReplayHeader.durationMs;
    // A negative position is raised to zero first, since converting a negative double to an
    // unsigned integer is undefined.
    const uint32_t position = uint32_t(gReplayPositionMs < 0.0 ? 0.0 : gReplayPositionMs);
    DrawBoxDefault(18.0f, 350.0f, 604.0f, 118.0f);

    const int32_t entry = gReplayFollowedEntry;
    char name[GRID_NAME_SIZE + 1] = {};
    // The precision bounds the read, so a name filling its whole field without a terminator still
    // fits the buffer. An entry outside the grid leaves the name empty.
    if (entry >= 0 && entry < GRID_ENTRY_MAX)
        std::snprintf(name, sizeof name, "%.*s", int(GRID_NAME_SIZE), gRaceSetup.entries[entry].name);
    wchar_t title[160];
    FormatReplayTitle(position, duration, name, title, 160);
    Centred(320.0f, 357.0f, kTitleColour, title);

    // The bar takes a percentage: 30000 ms of 120000 ms gives 25. A zero duration gives 0 instead
    // of a division by zero.
    DrawValueBar(duration ? float(gReplayPositionMs * 100.0 / duration) : 0.0f, 38.0f, 388.0f, 564.0f, 10.0f);
    if (entry >= 0 && size_t(entry) < gReplayLapMarkers.size()) {
        // Markers use the bar's own span, x 38 to 602, so a lap at half the duration lands at 320.
        // ReplayTimelineTimeAt inverts the same span and must change with it.
        for (uint32_t t : gReplayLapMarkers[size_t(entry)])
            Centred(38.0f + float(t) * 564.0f / float(duration ? duration : 1), 381.0f, kLabelColour, L"|");
    }

    ResetTextDrawState();
    const float scaleX = gMenuFont ? gMenuFont->scaleX : 1.0f, scaleY = gMenuFont ? gMenuFont->scaleY : 1.0f;
    for (int32_t i = 0; i < REPLAY_BUTTON_COUNT; ++i) {
        const float x = 18.0f + (float(i) + 0.5f) * REPLAY_BUTTON_WIDTH;
        DrawReplayControlHints(i, x, 432.0f);
        wchar_t label[16];
        // Indexed by button number, so the order must follow the button constants. Play and speed
        // take their text from the current state instead.
        static const wchar_t* const kLabels[REPLAY_BUTTON_COUNT] = {L"",       L"Rewind", L"Forward",
                                                                    L"",       L"Player", L"Camera",
                                                                    L"Exit",   L"Photo",  L"Hide HUD"};
        if (i == REPLAY_BUTTON_PLAY) {
            std::swprintf(label, 16, L"%ls", gReplayPaused ? L"Play" : L"Pause");
        } else if (i == REPLAY_BUTTON_SPEED) {
            char speed[16];
            // The modulo keeps an index at or beyond the count inside the speed table.
            FormatReplaySpeed(ReplaySpeeds[gReplaySpeedIndex % REPLAY_SPEED_COUNT], speed, 16);
            std::swprintf(label, 16, L"%s", speed);
        } else {
            std::swprintf(label, 16, L"%ls", kLabels[i]);
        }
        SetTextScale(0.72f, 0.72f);
        Centred(x, 409.0f, i == gReplaySelectedButton ? kSelectedColour : kLabelColour, label);
        // Restored inside the loop because the next pass calls DrawReplayControlHints before it
        // sets the label scale again.
        SetTextScale(scaleX, scaleY);
    }
}
