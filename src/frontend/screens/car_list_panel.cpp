// The car selection's pages as drawn: the stats panel (name, class,
// transmission, rating and the three bars), the skin line, the 2-D
// presentation's strip and preview dialog, and the split-screen draw.
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iterator>
#include <vector>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/preview/car_preview.h"
#include "frontend/preview/car_stands.h"
#include "frontend/screens/car_strip.h"
#include "frontend/screens/select_car_screen.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

// The values of a group must stay consecutive: TableText adds the car's index to the group's first
// id, and PanelWidth walks from TEXT_ELECTRIC to TEXT_4WD + 2 in one loop.
enum : int32_t {
    TEXT_CLASS = 178,        // 178..183 Class, Rating, Speed, Accel, Weight, Trans
    TEXT_RATING = 179,
    TEXT_SPEED = 180,
    TEXT_ACCEL = 181,
    TEXT_WEIGHT = 182,
    TEXT_TRANS = 183,
    TEXT_ELECTRIC = 184,     // 184..186 the classes
    TEXT_ROOKIE = 187,       // 187..191 the ratings
    TEXT_4WD = 192,          // 192..194 the transmissions
    TEXT_UNKNOWN = 195,      // "???"
    TEXT_CHEAT_MARK = 431,   // "(CHT)"
};

// The stat values at which the bars are empty. They serve both as zero points of the percent
// functions and as starting values of the shown stats.
constexpr float kEmptySpeed = 2325.5813f;
constexpr float kEmptyAccel = 12.0f;
constexpr float kEmptyWeight = 0.6f;
constexpr uint32_t kDragHintColour = 0xFFDDDDDDu;

// Turns a missing text into an empty one, so callers can measure and draw the result without a
// null check.
const wchar_t* Text(int32_t id) {
    const wchar_t* text = GetMenuText(id);
    return text ? text : L"";
}

// Must hold before gCarInfo[car] is read: the index is in range and the table exists.
bool ValidCar(int32_t car) { return car >= 0 && car < gCarCount && gCarInfo; }

// Clamped because the result indexes the per-player arrays, whatever gMenuPlayer holds.
int32_t MenuPlayer() { return std::clamp(gMenuPlayer, 0, MENU_PLAYER_COUNT - 1); }

// A table value of the car, or "???" for an index outside its texts.
const wchar_t* TableText(int32_t first, int32_t count, int32_t index) {
    return index >= 0 && index < count ? Text(first + index) : Text(TEXT_UNKNOWN);
}

// A null text gives an empty string; bytes are widened as unsigned, so those above 127 keep their
// value.
std::wstring Wide(const char* text) {
    std::wstring out;
    for (const char* p = text; p && *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
}

void DrawLeft(float x, float y, uint32_t colour, const wchar_t* text) {
    gMenuServices.DrawText(x, y, colour, text, 0, 0.0f);
}

// A maxWidth of 0 means no limit: TEXT_FIT is added only for a positive width.
void DrawCentred(float x, float y, uint32_t colour, const wchar_t* text, float maxWidth = 0.0f) {
    gMenuServices.DrawText(x, y, colour, text, TEXT_CENTRE | TEXT_CENTRE_Y | (maxWidth > 0.0f ? TEXT_FIT : 0u),
                           maxWidth);
}

// The width is taken over the texts of any car, not the selected one, so the box keeps its size
// while the player steps through the cars.
float PanelWidth(bool flat) {
    const int32_t labels[] = {TEXT_CLASS, TEXT_RATING, TEXT_SPEED, TEXT_ACCEL, TEXT_WEIGHT, TEXT_TRANS};
    std::vector<const wchar_t*> texts;
    for (int32_t id : labels) texts.push_back(Text(id));
    const float labelWidth = MeasureWidestText(int32_t(texts.size()), texts.data());
    texts.clear();
    texts.push_back(L"100");
    for (int32_t id = TEXT_ELECTRIC; id <= TEXT_4WD + 2; ++id) texts.push_back(Text(id));
    const float valueWidth = MeasureWidestText(int32_t(texts.size()), texts.data());
    float width = labelWidth + 20.0f + valueWidth;
    if (!flat) {
        wchar_t line[64];
        for (int32_t car = 0; car < gCarCount; ++car) {
            // The mark is added to each name, marked or not, which leaves room for it beside the
            // longest one.
            std::swprintf(line, std::size(line), L"%ls %ls", Wide(gCarInfo[car].name).c_str(), Text(TEXT_CHEAT_MARK));
            width = std::max(width, MeasureMenuText(line));
        }
    }
    return width;
}

// Sets where the value column starts. Its labels must match those drawn by DrawNameAndStats, or a
// longer one would run into the values.
float LabelWidth() {
    const int32_t labels[] = {TEXT_CLASS, TEXT_RATING, TEXT_SPEED, TEXT_ACCEL, TEXT_WEIGHT, TEXT_TRANS};
    float widest = 0.0f;
    for (int32_t id : labels) widest = std::max(widest, MeasureMenuText(Text(id)));
    return widest;
}

// "Skin %d/%d: %S" of the car's selected skin.
std::wstring SkinLine(int32_t car) {
    // An invalid car falls back to one skin, number 0, which reads "Skin 1/1: Default".
    const int32_t count = ValidCar(car) ? std::max(GetCarSkinCount(car), 1) : 1;
    const int32_t skin = ValidCar(car) ? GetCarSelectedSkin(car) : 0;
    const std::wstring name = Wide(ValidCar(car) ? GetCarSkinName(car) : "Default");
    wchar_t line[96];
    // Skins count from 0 inside and from 1 on screen: skin 0 of 4 reads "Skin 1/4".
    std::swprintf(line, std::size(line), L"Skin %d/%d: %ls", int(skin + 1), int(count), name.c_str());
    return line;
}

// One stat bar: the shown value glides a tenth of the way to the car's.
void DrawStatBar(float& shown, float target, float percentOf(float), float x, float y) {
    // The reference keeps the value between draws: a gap of 100 is 90 after one draw and 81 after
    // two.
    shown += (target - shown) * 0.1f;
    // A value beyond the bar's scale fills it or leaves it empty; the bar
    // never grows out of its place.
    DrawValueBar(std::clamp(percentOf(shown), 0.0f, 100.0f), x, y + 3.0f, 100.0f, 18.0f);
    gMenuServices.ResetTextDrawState();
}

float SpeedPercent(float v) { return (v - kEmptySpeed) * 100.0f / 1431.127f; }
// A lower value is better here, so the scale runs backwards: 12 gives 0, 8 gives 50 and 4 gives
// 100 percent.
float AccelPercent(float v) { return (kEmptyAccel - v) * 100.0f * 0.125f; }
// Full at 3.0: 1.8 gives (1.8 - 0.6) * 100 / 2.4 = 50 percent.
float WeightPercent(float v) { return (v - kEmptyWeight) * 100.0f / 2.4f; }

void DrawNameAndStats(float x, float y, float labelWidth) {
    const int32_t car = ProfileCarOf(MenuPlayer());
    if (!ValidCar(car)) return;
    const CAR_INFO& info = gCarInfo[car];
    const std::wstring name = Wide(info.name);
    if (gSplitCarSelectDraw) {
        SetTextScale(1.4f, 1.4f);
        gMenuServices.DrawText(x, y, MENU_COLOUR_VALUE, name.c_str(), TEXT_FIT, 540.0f);
        // The scale is global to the text drawing, so it goes back to 1 before the stat lines.
        SetTextScale(1.0f, 1.0f);
    } else {
        gMenuServices.DrawText(x, y, MENU_COLOUR_VALUE, name.c_str(), TEXT_FIT, 0.0f);
    }
    if (info.cheatMarks[0] || info.cheatMarks[1])
        DrawLeft(x + 20.0f + MeasureMenuText(name.c_str()), y, MENU_COLOUR_DISABLED, Text(TEXT_CHEAT_MARK));

    const float valueX = x + 20.0f + labelWidth;
    float row = y + 40.0f;
    // Draws one line and moves row down by 20 through the reference capture. A null value leaves
    // the value column free for a bar.
    auto line = [&](int32_t label, const wchar_t* value) {
        DrawLeft(x, row, MENU_COLOUR_TEXT, Text(label));
        if (value) DrawLeft(valueX, row, MENU_COLOUR_TEXT, value);
        row += 20.0f;
    };
    line(TEXT_CLASS, TableText(TEXT_ELECTRIC, 3, info.carClass));
    line(TEXT_TRANS, TableText(TEXT_4WD, 3, info.trans));
    line(TEXT_RATING, TableText(TEXT_ROOKIE, 5, info.rating));
    const bool stats = GetCarInfoExt(car)->statistics != 0;
    const int32_t p = MenuPlayer();
    // Each entry points at the menu player's own shown value, so one player's bars do not glide
    // from another's car.
    const struct {
        int32_t label;
        float* shown;
        float target;
        float (*percent)(float);
    } bars[3] = {{TEXT_SPEED, &gShownCarSpeed[p], info.topEnd, SpeedPercent},
                 {TEXT_ACCEL, &gShownCarAccel[p], info.acc, AccelPercent},
                 {TEXT_WEIGHT, &gShownCarWeight[p], info.weight, WeightPercent}};
    for (const auto& bar : bars) {
        if (stats) {
            // Kept because line() has already moved row on when the bar is drawn; without it the
            // bar would land one line too low.
            const float at = row;
            line(bar.label, nullptr);
            DrawStatBar(*bar.shown, bar.target, bar.percent, valueX, at);
        } else {
            line(bar.label, Text(TEXT_UNKNOWN));
        }
    }
}

} // namespace

// One slot per player, starting at the empty values so the bars grow from nothing on the first
// draw. A change of car then glides on from the previous car's values.
float gShownCarSpeed[4] = {kEmptySpeed, kEmptySpeed, kEmptySpeed, kEmptySpeed};
float gShownCarAccel[4] = {kEmptyAccel, kEmptyAccel, kEmptyAccel, kEmptyAccel};
float gShownCarWeight[4] = {kEmptyWeight, kEmptyWeight, kEmptyWeight, kEmptyWeight};

// Draws one of two layouts: the plain stats panel at the menu's position, or the flat one with
// preview dialog, car strip and skin line. Clicks on the strip are also handled here, during the
// draw.
void DrawCarListPage(MENU_STATE* menu, MENU_PAGE*) {
    const bool flat = IsFlatCarSelection();
    const float labelWidth = LabelWidth();
    const float width = flat ? 236.0f : PanelWidth(false);
    // Zero when the menu is at x 48. The panel adds it while dialog and strip subtract it, so they
    // part as the page slides: at -100 the panel moves 100 left, the dialog 100 right and the
    // strip 100 down.
    const float slide = menu->x - 48.0f;
    const float x = flat ? slide + 44.0f : menu->x;
    const float y = flat ? 111.0f : menu->y;
    if (!gSplitCarSelectDraw)
        gMenuServices.DrawBox(0, x - 20.0f, flat ? 90.0f : y - 5.0f, width + 40.0f, flat ? 210.0f : 178.0f,
                              BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();
    const int32_t car = ProfileCarOf(MenuPlayer());
    if (flat) {
        const bool settled = menu->slideState == MENU_SLIDE_REST;
        if (gSplitCarSelectDraw) DrawCarPreviewDialog(car, settled, 301.0f - slide, 55.0f, 330.0f, 280.0f);
        else DrawCarPreviewDialog(car, settled, 316.0f - slide, 90.0f, 300.0f, 210.0f);
        std::vector<int32_t> strip{car};
        // Collects the selectable cars in stepping order with the current one first. The size
        // limit ends the loop even if stepping never comes back to the starting car.
        for (int32_t next = StepSelectableCar(car, +1); next != car && int32_t(strip.size()) < gCarCount;
             next = StepSelectableCar(next, +1))
            strip.push_back(next);
        int32_t opened = 0;
        const int32_t picked = DrawCarStrip(strip.data(), int32_t(strip.size()), 325.0f - slide, car, settled,
                                            gCarDialogOverlay != 0, &opened);
        // The two skin codes are tested before the car range so they cannot be taken for a car; -1
        // means nothing was picked and falls through.
        if (picked == CAR_STRIP_NEXT_SKIN) CycleCarSkin(car, +1);
        else if (picked == CAR_STRIP_PREVIOUS_SKIN) CycleCarSkin(car, -1);
        else if (picked >= 0) {
            ProfileCarOf(MenuPlayer()) = picked;
            gSession.menuCar = picked;
            // Clicking an icon opens the overlay, while a car picked with the wheel reports 0 and
            // closes it.
            gCarDialogOverlay = opened;
        }
        gMenuServices.ResetTextDrawState();
        // With the page at rest this is 312.5, the middle of the 300 to 325 band in which
        // DrawCarStrip accepts arrow clicks. The "<" and ">" below must stay within its 170 to 230
        // and 410 to 470 ranges.
        const float skinY = 312.5f - slide;
        if (gCarDialogOverlay) {
            DrawCentred(320.0f, skinY, MENU_COLOUR_VALUE, SkinLine(car).c_str(), 230.0f);
            DrawCentred(188.0f, skinY, MENU_COLOUR_VALUE, L"<");
            DrawCentred(452.0f, skinY, MENU_COLOUR_VALUE, L">");
        } else if (!gSplitCarSelectDraw) {
            DrawCentred(320.0f, skinY, MENU_COLOUR_TEXT, L"Select car to choose skin");
        }
    }
    // Reads the profile again, so a car picked above already shows its name and stats in this
    // draw, while the skin line still belongs to the previous one.
    DrawNameAndStats(x, y, labelWidth);
}

void DrawCarDialogPage(MENU_STATE* menu, MENU_PAGE* page) {
    const bool flat = IsFlatCarSelection();
    if (!flat && !IsCarPreviewReady()) return;
    // The page's distance from its resting height; adding it makes the flat dialog's parts slide
    // together.
    const float v = flat ? menu->y - page->y : 0.0f;
    const int32_t car = ProfileCarOf(MenuPlayer());
    if (flat) {
        DrawCarPreviewDialog(car, menu->slideState == MENU_SLIDE_REST, 150.0f, 90.0f + v, 340.0f, 270.0f);
        gMenuServices.ResetTextDrawState();
        DrawCentred(320.0f, 368.0f + v, kDragHintColour, L"Drag to rotate / Right stick");
    }
    DrawCentred(320.0f, 390.0f + v, MENU_COLOUR_VALUE, SkinLine(car).c_str());
}

// Draws the flat or plain list page for one split-screen view by lending it the shared menu, skin
// and preview state, then putting that back. The car comes from gMenuPlayer, while player picks
// the preview state and the stick.
void DrawSplitScreenCarSelect(MENU_STATE* menu, int32_t player, int32_t skin, int32_t dialogOpen) {
    if (!menu || player < 0 || player >= MENU_PLAYER_COUNT) return;
    const int32_t car = ProfileCarOf(MenuPlayer());
    const int32_t remembered = ValidCar(car) ? GetCarSelectedSkin(car) : 0;
    // Skins are set by difference: from 1 to a wanted 3 is a step of +2, undone at the end by -2.
    if (ValidCar(car)) CycleCarSkin(car, skin - remembered);
    const float savedX = menu->x, savedY = menu->y;
    const int32_t savedSlide = menu->slideState, savedOverlay = gCarDialogOverlay;
    menu->x = gCarListPage.x;
    menu->y = gCarListPage.y;
    menu->slideState = -1;
    gCarDialogOverlay = dialogOpen;
    // Exchanges the player's preview state in; the second call with the same player exchanges it
    // out. The stick must be applied between the two, or it would turn another preview.
    SwapCarPreviewState(player);

    const INPUT_STICK& stick = gLocalInputs[player].rightStick;
    RotatePreview(0.0f, 0.0f, stick.x, stick.y, gFrameDt);
    ApplyPreviewAutoTurn(stick.x, stick.y, gFrameDt);
    // On just for this draw: the panel, the name and the strip read it to choose their
    // split-screen sizes.
    gSplitCarSelectDraw = 1;
    DrawCarListPage(menu, &gCarListPage);
    gSplitCarSelectDraw = 0;

    SwapCarPreviewState(player);
    // Measured from the skin selected now, so a change made during the draw is undone as well.
    if (ValidCar(car)) CycleCarSkin(car, remembered - GetCarSelectedSkin(car));
    menu->x = savedX;
    menu->y = savedY;
    menu->slideState = savedSlide;
    gCarDialogOverlay = savedOverlay;
}
