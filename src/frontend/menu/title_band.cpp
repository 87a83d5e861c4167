/*
 * Animates the title band from the published title and flag. UpdateMenuTitle copies a changed
 * title into gShownTitle, restarts the scramble clock, moves the slide and then draws the band
 * with DrawMenuTitle. The scramble keeps no state per character: hashes of the change count,
 * position and time give the same picture for the same values.
 */
#include "frontend/menu/title_band.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "platform/frame_clock.h"
#include "race/split_screen.h"
#include "render/draw_list.h"
#include "scene/texture_pages.h"

wchar_t gPublishedTitle[256] = {};
int32_t gTitlePublished = 0;
wchar_t gShownTitle[256] = {};
uint32_t gTitleChangeCount = 0;
float gTitleScrambleTime = TITLE_SCRAMBLE_SETTLED;
float gTitleBandAlpha = 0.0f;

namespace {

// The characters a scrambling character may show.
constexpr wchar_t kScrambleSet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Leaves out the terminating null, which gives 62 characters.
constexpr int32_t kScrambleSetSize = int32_t(std::size(kScrambleSet)) - 1;

float CharacterWidth(wchar_t c) {
    const wchar_t text[2] = {c, L'\0'};
    return MeasureMenuText(text);
}

bool FontLoaded() { return gMenuFont && gMenuFont->texture; }

} // namespace

uint32_t MixTitleHash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The empty shown title makes the next published one appear without a scramble.
void ResetMenuTitle() {
    gPublishedTitle[0] = L'\0';
    gShownTitle[0] = L'\0';
    gTitlePublished = 0;
    gTitleBandAlpha = 0.0f;
    gTitleScrambleTime = TITLE_SCRAMBLE_SETTLED;
}

void DrawMenuTitle(float y) {
    const bool scrambling = gTitleScrambleTime < TITLE_SCRAMBLE_SETTLED;
    float setWidths[kScrambleSetSize] = {};
    if (scrambling)
        for (int32_t k = 0; k < kScrambleSetSize; ++k) setWidths[k] = CharacterWidth(kScrambleSet[k]);
    float x = 320.0f - MeasureMenuText(gShownTitle) / 2.0f;
    // Replacements change 24 times a second, whatever the frame rate: 0.5 s gives step 12.
    const uint32_t frame = uint32_t(gTitleScrambleTime * 24.0f);
    // BeginText throws without a font, hence the test. The outer batch joins the per-character
    // draws.
    const bool batched = FontLoaded();
    if (batched) BeginText();
    for (uint32_t i = 0; gShownTitle[i]; ++i) {
        const wchar_t c = gShownTitle[i];
        const float w = CharacterWidth(c);
        // Depends on the change count and position only, so a character keeps its settling time
        // throughout one change. The unsigned arithmetic wraps.
        const uint32_t h = MixTitleHash(gTitleChangeCount - i * 0x61C88647u);
        wchar_t shown[2] = {c, L'\0'};
        // Maps the low 16 bits to 0.12..0.55 s; 0x8000 gives about 0.335 s. The upper end matches
        // TITLE_SCRAMBLE_SETTLED.
        const float settlesAt = float(h & 0xFFFFu) * 0.43f / 65535.0f + 0.12f;
        if (scrambling && c != L' ' && gTitleScrambleTime < settlesAt) {
            int32_t similar[kScrambleSetSize];
            int32_t count = 0;
            for (int32_t k = 0; k < kScrambleSetSize; ++k)
                if (setWidths[k] >= w * 0.7f && setWidths[k] <= w + 0.001f) similar[count++] = k;
            if (count > 0) shown[0] = kScrambleSet[similar[MixTitleHash(frame + h) % uint32_t(count)]];
        }
        gMenuServices.DrawText(x + w / 2.0f, y, MENU_COLOUR_TEXT, shown, TEXT_CENTRE | TEXT_CENTRE_Y, 0.0f);
        // Advances by the real character's width, so the title does not shift while it scrambles.
        x += w;
    }
    if (batched) EndText();
}

void UpdateMenuTitle() {
    // The split-screen join page keeps the band away.
    if (gSplitSetupActive && gSplitJoinOpen) {
        gTitleBandAlpha = 0.0f;
        return;
    }
    if (gTitlePublished && std::wcscmp(gPublishedTitle, gShownTitle) != 0) {
        gTitleChangeCount++;
        // The first title after none appears settled.
        gTitleScrambleTime = gShownTitle[0] == L'\0' ? TITLE_SCRAMBLE_SETTLED : 0.0f;
        // Must follow the test above, which reads the old title. A title of 255 characters or more
        // is cut, and the next line terminates it.
        std::wcsncpy(gShownTitle, gPublishedTitle, std::size(gShownTitle) - 1);
        gShownTitle[std::size(gShownTitle) - 1] = L'\0';
    }
    gTitleScrambleTime = std::min(TITLE_SCRAMBLE_SETTLED, gTitleScrambleTime + std::max(0.0f, gFrameDt));
    // A frame of 0.07 s moves the slide by a quarter.
    const float step = gFrameDt / TITLE_BAND_FADE_SECONDS;
    gTitleBandAlpha = std::clamp(gTitleBandAlpha + (gTitlePublished ? step : -step), 0.0f, 1.0f);
    if (gTitleBandAlpha <= 0.0f) return;

    // The band slides down from 120 px above its place (smoothstep).
    const float a = gTitleBandAlpha;
    // Half the view height beyond 480: an aspect scale of 1.25 gives 60, which lifts the band to
    // the visible top edge.
    const float top = std::max(0.0f, (480.0f * gAspectScale - 480.0f) / 2.0f);
    const float bandY = -top - (1.0f - a * a * (3.0f - 2.0f * a)) * 120.0f;

    // Drawing the text changes the draw state and the current page, so both are saved with the
    // preset and restored after the title's batch has been flushed.
    const DrawState savedState = gDrawState;
    const int16_t savedPreset = gBlendPreset;
    const int32_t savedPage = gCurrentTexturePage;
    const float savedScaleX = gMenuFont ? gMenuFont->scaleX : 1.0f;
    const float savedScaleY = gMenuFont ? gMenuFont->scaleY : 1.0f;
    DrawHeadingBand(0.0f, bandY + 23.0f, 640.0f);
    gMenuServices.ResetTextDrawState();
    const float s = GetTitleBandScale();
    if (gMenuFont) SetTextScale(1.5f * s, 1.5f * s);
    DrawMenuTitle(53.5f * s + bandY);
    if (gMenuFont) SetTextScale(savedScaleX, savedScaleY);
    gDrawState = savedState;
    gBlendPreset = savedPreset;
    gCurrentTexturePage = savedPage;
}

// Throws unless the menu's title is shown, settled and fully slid in; a null title throws too.
void TestMenuTitleScramble() {
    const bool settled = gMenu.title && std::wcscmp(gShownTitle, gMenu.title) == 0 &&
                         gTitleScrambleTime >= TITLE_SCRAMBLE_SETTLED && gTitleBandAlpha >= 1.0f;
    if (!settled) throw std::runtime_error("Menu title did not finish its scramble animation");
}
