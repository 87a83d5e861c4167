// The next-race page as drawn: the track's preview strip, the box with the
// track title, the option rows and the mode's start text.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/screens/next_race_page.h"
#include "frontend/screens/track_preview_strip.h"
#include "level/catalogue_names.h"
#include "level/level_queries.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"
#include "vehicle/opponent_choice.h"

namespace {

constexpr float kCentreX = 320.0f;
constexpr float kLabelX = 66.0f, kValueX = 335.0f, kValueWidth = 210.0f, kTitleWidth = 360.0f;
constexpr float kRowPitch = 22.0f;

// Option row i takes label i - 1, so the order must follow the row numbers 1 to 6 that RowValue
// switches on.
const wchar_t* const kLabels[] = {L"Car", L"Number of Cars", L"Number of Laps", L"Pickups", L"Bots use player car",
                                  L"Bot car rating"};

const wchar_t* OnOff(int32_t value) { return value ? L"On" : L"Off"; }

std::wstring CarName(int32_t car) {
    if (!gCarInfo || car < 0 || car >= gCarCount) return L"";
    const CAR_INFO& info = gCarInfo[car];
    // The length is capped at the field's size, so a name that fills the field without a
    // terminating zero is not read past its end.
    return CodePageToWide(std::string(info.name, strnlen(info.name, sizeof info.name)));
}

// The value of option row i (1..6).
std::wstring RowValue(int32_t i) {
    const NEXT_RACE_CHOICE& c = gNextRaceChoice;
    switch (i) {
    case NEXT_RACE_ROW_CAR: return CarName(c.car);
    case NEXT_RACE_ROW_CAR_COUNT: return std::to_wstring(c.carCount);
    case NEXT_RACE_ROW_LAPS: return std::to_wstring(c.laps);
    case NEXT_RACE_ROW_PICKUPS: return OnOff(c.pickups);
    case NEXT_RACE_ROW_SAME_CAR: return OnOff(c.sameCar);
    case NEXT_RACE_ROW_BOT_RATING: return GetRatingFilterName(c.botRating);
    default: return L"";
    }
}

std::wstring TrackTitle() {
    const NEXT_RACE_CHOICE& c = gNextRaceChoice;
    const LEVEL_ENTRY* row = GetLevelEntry(c.track);
    wchar_t title[128];
    // The size counts wide characters, not bytes, which is why std::size is used. A mirrored and
    // reversed track reads as its name followed by " (M) (R)".
    std::swprintf(title, std::size(title), L"%ls%ls%ls", row ? row->displayName : L"", c.mirrored ? L" (M)" : L"",
                  c.reversed ? L" (R)" : L"");
    return title;
}

const wchar_t* StartText(int32_t mode) {
    switch (mode) {
    case GAME_MODE_TIME_TRIAL: return L"Start Time Trial";
    case GAME_MODE_PRACTICE: return L"Start Practice";
    case GAME_MODE_STUNT_ARENA: return L"Start Stunt Arena";
    default: return L"Start race";
    }
}

uint32_t RowColour(bool current) { return current ? MENU_COLOUR_HIGHLIGHT : MENU_COLOUR_TEXT; }

} // namespace

// The cursor counts 0 for the track title, 1 to n for the option rows and n + 1 for the start
// text. Without a page it is -1 and nothing is highlighted.
void DrawNextRacePage(MENU_STATE* menu, MENU_PAGE* page) {
    const NEXT_RACE_CHOICE& c = gNextRaceChoice;
    const bool singleRace = c.mode == GAME_MODE_SINGLE_RACE;
    const int32_t cursor = page ? page->cursor : -1;
    const int32_t n = GetNextRaceOptionRowCount();
    // The top and the strip's height differ by the same 44 px between the two layouts. With
    // menu->y at 0 the strip starts at 244 - 22 - 148 = 74 or 288 - 22 - 192 = 74.
    const float top = (singleRace ? 230.0f : 274.0f) + menu->y;

    // The strip's pictures end 22 px above their bottom edge: its top lands at
    // y 74 either way, and the box below follows on from its frame.
    DrawTrackPreviewStrip(c.track, top + 14.0f, singleRace ? 148.0f : 192.0f);
    // The height grows with the rows: six rows give 6 * 22 + 66 = 198.
    gMenuServices.DrawBox(0, 50.0f, top, 540.0f, float(n) * kRowPitch + 66.0f, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();

    const std::wstring title = TrackTitle();
    // The capped width is also used for centring: a title 200 wide starts at x 220, while one 500
    // wide counts as 360 and starts at 140, within the box.
    const float titleWidth = std::min(MeasureMenuText(title.c_str()), kTitleWidth);
    gMenuServices.DrawValueWithArrows(cursor == 0, RowColour(cursor == 0), kCentreX - titleWidth / 2.0f, top + 4.0f,
                                      title.c_str(), kTitleWidth);

    for (int32_t i = 1; i <= n; i++) {
        const float y = top + 14.0f + float(i) * kRowPitch;
        gMenuServices.DrawText(kLabelX, y, RowColour(cursor == i), kLabels[i - 1], 0, 0.0f);
        const std::wstring value = RowValue(i);
        // Only the label changes colour on the current row; the value keeps the text colour and is
        // marked by its arrows.
        gMenuServices.DrawValueWithArrows(cursor == i, MENU_COLOUR_TEXT, kValueX, y, value.c_str(), kValueWidth);
    }

    // Sits one pixel above where option row n + 1 would be: n pitches plus 35 against n pitches
    // plus 36.
    gMenuServices.DrawText(kCentreX, float(n) * kRowPitch + top + 35.0f, RowColour(cursor == n + 1),
                           StartText(c.mode), TEXT_CENTRE, 0.0f);
}
