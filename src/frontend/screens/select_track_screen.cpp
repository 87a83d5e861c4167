/*
 * Lets the player choose a level and its mirrored or reversed variant, and publishes the choice to
 * the rest of the game as it is made. Process turns the stored path into a level index, moves it
 * to a level on offer, clears variants that do not apply and opens the page. From then on the
 * input handler changes gMenuRaceOptions, and the panel is drawn from those same options.
 * StepTrack also keeps the selected indices, the stored path, the race set-up and the best times
 * in step with the level. Return(1) or Return(-1) therefore reports only whether the player
 * confirmed; backing out does not undo the steps taken.
 */
#include "frontend/screens/select_track_screen.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu_checks.h"
#include "frontend/menu/panels.h"
#include "frontend/screens/track_preview_strip.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "online/online_services.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"

// The selection the menus keep beside the race options, and the backdrop
// picker's switch (declared with the frontend services).
int32_t gBackdropPickerActive = 0;
// Element 1 is also reachable as gTrackScreenLevel below. StepTrack writes the same level to both
// elements.
int32_t gSelectedLevelIndices[2] = {};
char gSelectedTrackPath[260] = {};
// A reference, not a copy: saving and restoring the array covers this name as well.
int32_t& gTrackScreenLevel = gSelectedLevelIndices[1];

constinit CSelectTrackStateEngine gSelectTrackScreen;

namespace {

enum : int32_t {
    TEXT_SELECT_TRACK = 15,
    TEXT_LENGTH = 55,
    TEXT_METERS = 56,
    TEXT_LOCKED = 58,
    TEXT_UNKNOWN = 59,
    TEXT_DIFFICULTY = 71,
    TEXT_EASY = 78,              // 78..81 Easy, Medium, Hard, Extreme
    TEXT_MIRRORED_MARK = 176,    // "(M)"
    TEXT_REVERSED_MARK = 177,    // "(R)"
    TEXT_STARS = 213,
};

// The widest "<name> (M)(R)" title of the levels offered, measured when the
// page opens (the levels offered do not change while it is up).
float sWidestTitle = 0.0f;

// A missing text becomes an empty string, so the results can go straight into %ls and the
// measuring calls.
const wchar_t* Text(int32_t id) {
    const wchar_t* text = GetMenuText(id);
    return text ? text : L"";
}

bool IsStuntMode() { return gSession.gameMode == GAME_MODE_STUNT_ARENA; }

bool IsBattleArena(int32_t level) {
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    return row && row->kind == LEVEL_KIND_BATTLE;
}

// Taking the array by reference keeps sizeof at 260; a pointer parameter would yield the pointer's
// size. Longer paths are cut to 259 characters and stay terminated.
void CopyPath(char (&target)[260], const char* path) { std::snprintf(target, sizeof target, "%s", path); }

// The chosen level's path into the race set-up and the "track" setting.
void PublishLevelPath(int32_t level) {
    // An index without an entry leaves both paths as they were. The stored path matters beyond the
    // race: Process looks it up to reopen the screen on the same level.
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    if (!row) return;
    std::snprintf(gRaceSetup.levelFolder, sizeof gRaceSetup.levelFolder, "%s", row->path);
    CopyPath(gSelectedTrackPath, row->path);
}

// The times belong to one track and variant, so this has to follow any change to the track, mirror
// or reverse option.
void LoadChosenBestTimes() {
    LoadBestTimes(gMenuRaceOptions.track, gMenuRaceOptions.reverse != 0, gMenuRaceOptions.mirror != 0);
}

// Walks the table in one direction to the next selectable level, wrapping at the ends, and returns
// false with nothing changed when there is none.
bool StepTrack(int32_t direction) {
    const int32_t count = gLevelCount;
    if (count <= 0) return false;
    const int32_t start = gMenuRaceOptions.track;
    int32_t level = start;
    bool found = false;
    // Up to a full round is walked, so the search can end on its starting level. If that is the
    // only one on offer, the step succeeds and still refreshes everything below.
    for (int32_t steps = 0; steps < count && !found; steps++) {
        // Adding count makes a negative remainder positive: with 10 levels, stepping back from 0
        // gives (-1 % 10 + 10) % 10 = 9.
        level = ((level + direction) % count + count) % count;
        found = IsLevelSelectable(level);
    }
    if (!found) return false;   // nothing to offer: the choice stays
    // Stored before the calls below, because LoadChosenBestTimes takes the track from the options
    // and not from a parameter.
    gMenuRaceOptions.track = level;
    gSelectedLevelIndices[0] = level;
    gTrackScreenLevel = level;
    if (IsStuntMode() && !gBackdropPickerActive) SelectStuntArenaProgress(level);
    PublishLevelPath(level);
    LoadChosenBestTimes();
    if (!IsLevelInstalled(level)) LockLevelVariants(level);
    return true;
}

// In these cases both toggles do nothing. Process clears the two options for the same cases on
// entry, so they stay off.
bool VariantsFixed() {
    return gBackdropPickerActive || IsStuntMode() || IsBattleArena(gMenuRaceOptions.track);
}

bool IsChosenVariantUnlocked() {
    return IsLevelVariantUnlocked(gMenuRaceOptions.track, gMenuRaceOptions.mirror != 0, gMenuRaceOptions.reverse != 0);
}

// "<name> <(M)><(R)> <Online>", each part empty when it does not apply.
std::wstring LevelTitle(const LEVEL_ENTRY& row, bool mirrored, bool reversed, bool online) {
    wchar_t title[160];
    std::swprintf(title, std::size(title), L"%ls %ls%ls %ls", row.displayName, mirrored ? Text(TEXT_MIRRORED_MARK) : L"",
                  reversed ? Text(TEXT_REVERSED_MARK) : L"", online ? L"Online" : L"");
    return title;
}

float MeasureWidestTitle() {
    float widest = 0.0f;
    wchar_t title[160];
    for (int32_t level = 0; level < gLevelCount; level++) {
        if (!IsLevelSelectable(level)) continue;
        // Both marks are counted whether or not a variant is on, so the panel keeps its width
        // while the player steps through tracks and toggles variants.
        std::swprintf(title, std::size(title), L"%ls %ls%ls", GetLevelEntry(level)->displayName,
                      Text(TEXT_MIRRORED_MARK), Text(TEXT_REVERSED_MARK));
        widest = std::max(widest, MeasureMenuText(title));
    }
    return widest;
}

void InitSelectTrackPage(MENU_STATE*, MENU_PAGE* page) {
    page->flags = gBackgroundRaceActive ? (PAGE_NO_FRAME | PAGE_IN_BOTTOM | PAGE_OUT_BOTTOM)
                                        : (PAGE_NO_FRAME | PAGE_IN_LEFT | PAGE_OUT_BOTTOM);
    // Over a running race the page itself sits at 0 and DrawTrackInfoPanel adds 350; otherwise the
    // page sits at 350. The panel rests at the same height both ways.
    page->y = gBackgroundRaceActive ? 0.0f : 350.0f;
    ResetTrackPreviewStrip();
    // Must be measured before the panel is drawn, as it sets the least width of the box.
    sWidestTitle = MeasureWidestTitle();
}

void DrawCentred(float x, float y, uint32_t colour, const wchar_t* text) {
    gMenuServices.DrawText(x, y, colour, text, TEXT_CENTRE, 0.0f);
}

// The blinking "Locked" over the middle of the screen: 128 ms on, 128 off.
void DrawLockedLabel() {
    if (gWallTimeMs & 128u) return;
    const wchar_t* locked = Text(TEXT_LOCKED);
    const float width = MeasureMenuText(locked);
    // The box is 12 units wider than the text on each side. A text 76 wide gives a box from 270 to
    // 370, centred on 320.
    gMenuServices.DrawBox(0, 320.0f - width / 2.0f - 12.0f, 221.0f, width + 24.0f, 47.0f, BOX_TILE_DEFAULT_U,
                          BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();
    gMenuServices.DrawText(320.0f - width / 2.0f, 231.0f, MENU_COLOUR_HIGHLIGHT, locked, 0, 0.0f);
}

} // namespace

MENU_PAGE gSelectTrackPage = {
    .title = TEXT_SELECT_TRACK,
    .create = InitSelectTrackPage,
    .input = HandleSelectTrackInput,
    .draw = DrawTrackInfoPanel,
    .x = 320.0f,
    .y = 350.0f,
};

bool SelectPreviousTrack() { return StepTrack(-1); }
bool SelectNextTrack() { return StepTrack(+1); }

// Mirroring a track whose mirrored variant is locked is allowed, so that it can be looked at; the
// Select handler is what refuses it.
void ToggleMirroredTrack() {
    if (VariantsFixed()) return;
    gMenuRaceOptions.mirror = !gMenuRaceOptions.mirror;
    LoadChosenBestTimes();
}

void ToggleReversedTrack() {
    if (VariantsFixed()) return;
    // Switching reverse off needs no condition, while switching it on needs a level with a
    // reversed folder.
    if (gMenuRaceOptions.reverse) gMenuRaceOptions.reverse = 0;
    else if (HasReversedFolder(gMenuRaceOptions.track)) gMenuRaceOptions.reverse = 1;
    LoadChosenBestTimes();
}

// The page has no rows to move between, so Up and Down serve as the variant toggles. A refused
// Select returns 0 and leaves the screen open.
int32_t HandleSelectTrackInput(MENU_STATE*, int32_t action) {
    switch (action) {
    case MENU_HANDLER_UP: ToggleMirroredTrack(); return 1;
    case MENU_HANDLER_DOWN: ToggleReversedTrack(); return 1;
    case MENU_HANDLER_LEFT: SelectPreviousTrack(); return 1;
    case MENU_HANDLER_RIGHT: SelectNextTrack(); return 1;
    case MENU_HANDLER_BACK: gSelectTrackScreen.Return(-1); return 1;
    case MENU_HANDLER_SELECT:
        // A level that is not on offer (nothing was selectable) is never accepted.
        if (!IsLevelSelectable(gMenuRaceOptions.track)) return 0;
        // A backdrop is not raced on, so its locks are ignored.
        if (!gBackdropPickerActive && !IsChosenVariantUnlocked()) return 0;
        gSelectTrackScreen.Return(1);
        return 1;
    default: return 0;
    }
}

// Tiers 1 to 4 pass through and anything else, a missing entry included, gives 0 for unknown. The
// panel adds the tier to TEXT_EASY less one: tier 3 gives 78 + 3 - 1 = 80, Hard.
int32_t GetLevelDifficulty(int32_t level) {
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    return row && row->cupTier >= 1 && row->cupTier <= 4 ? row->cupTier : 0;
}

void DrawTrackInfoPanel(MENU_STATE* menu, MENU_PAGE*) {
    const int32_t level = gMenuRaceOptions.track;
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    // Makes up for the page's different origin over a running race, see InitSelectTrackPage.
    const float top = gBackgroundRaceActive ? menu->y + 350.0f : menu->y;
    if (gBackgroundRaceActive) DrawTrackPreviewStrip(level, top - 5.0f, 192.0f);
    if (!row) return;

    wchar_t text[160];
    const wchar_t* difficulties[4] = {Text(TEXT_EASY), Text(TEXT_EASY + 1), Text(TEXT_EASY + 2), Text(TEXT_EASY + 3)};
    const float labelWidth = std::max(MeasureMenuText(Text(TEXT_LENGTH)), MeasureMenuText(Text(TEXT_DIFFICULTY)));
    // A five-digit sample length stands in for the real one, so the value column does not change
    // width from track to track.
    std::swprintf(text, std::size(text), L"%d %ls", 99999, Text(TEXT_METERS));
    const float valueWidth = std::max(MeasureWidestText(4, difficulties), MeasureMenuText(text));
    // The wider of the two columns and the widest title wins. Columns of 90 and 110 need 90 + 20 +
    // 110 = 220; with a title of 260 the content is 260 and the box, with 20 added on each side,
    // is 300.
    const float content = std::max(labelWidth + 20.0f + valueWidth, sWidestTitle);

    gMenuServices.DrawBox(0, menu->x - content / 2.0f - 20.0f, top - 5.0f, content + 40.0f, 78.0f, BOX_TILE_DEFAULT_U,
                          BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();

    const bool unlocked = IsChosenVariantUnlocked();
    const std::wstring title = LevelTitle(*row, gMenuRaceOptions.mirror != 0, gMenuRaceOptions.reverse != 0,
                                          (row->flags & LEVEL_HIDDEN_WHEN_ORDERED) != 0);
    DrawCentred(menu->x, top, unlocked ? MENU_COLOUR_VALUE : MENU_COLOUR_DISABLED, title.c_str());

    const float line = top + 22.0f;
    // The backdrop choice ends here, without length, difficulty or the Locked label.
    if (gBackdropPickerActive) {
        DrawCentred(menu->x, line, MENU_COLOUR_TEXT, L"Frontend");
        return;
    }
    // Stunt arenas show stars in place of length and difficulty. In a multiplayer context only the
    // total appears, without the player's own count.
    if (row->kind == LEVEL_KIND_STUNT) {
        if (IsMultiplayerContext())
            std::swprintf(text, std::size(text), L"%ls: %ld", Text(TEXT_STARS), long(gStarProgress.total));
        else
            std::swprintf(text, std::size(text), L"%ls: %ld / %ld", Text(TEXT_STARS), long(gStarProgress.collected),
                          long(gStarProgress.total));
        DrawCentred(menu->x, line, MENU_COLOUR_TEXT, text);
        return;
    }

    const float left = menu->x - content / 2.0f, valueX = left + labelWidth + 20.0f;
    // The negated comparison also sends a length that is not a number to the unknown text. A valid
    // length loses its fraction: 3456.9 is shown as 3456.
    if (row->kind == LEVEL_KIND_BATTLE) std::swprintf(text, std::size(text), L"n/a");
    else if (!(row->lapLength > 0.0f)) std::swprintf(text, std::size(text), L"%ls", Text(TEXT_UNKNOWN));
    else std::swprintf(text, std::size(text), L"%d %ls", int(row->lapLength), Text(TEXT_METERS));
    gMenuServices.DrawText(left, line, MENU_COLOUR_TEXT, Text(TEXT_LENGTH), 0, 0.0f);
    gMenuServices.DrawText(valueX, line, MENU_COLOUR_TEXT, text, 0, 0.0f);
    const int32_t difficulty = GetLevelDifficulty(level);
    gMenuServices.DrawText(left, line + 20.0f, MENU_COLOUR_TEXT, Text(TEXT_DIFFICULTY), 0, 0.0f);
    gMenuServices.DrawText(valueX, line + 20.0f, MENU_COLOUR_TEXT,
                           difficulty > 0 ? Text(TEXT_EASY + difficulty - 1) : Text(TEXT_UNKNOWN), 0, 0.0f);
    // Drawn last so that it lies over the rest of the panel.
    if (!unlocked) DrawLockedLabel();
}

// The menu-script checks of the track choice read gMenuRaceOptions directly.
void RequireTrackChoice() {}

const wchar_t* CSelectTrackStateEngine::GetName() { return L"SelectTrack"; }

int32_t CSelectTrackStateEngine::Process() {
    if (state == 0) {
        // With random tracks there is nothing to choose and the page is never shown. The backdrop
        // picker still needs a real choice, so it carries on.
        if (gSession.randomTracks && !gBackdropPickerActive) {
            Return(1);
            UpdateMenu(gMenu);
            return 1;
        }
        // Multiplayer-only tracks are offered only in a multiplayer context.
        for (int32_t level = 0; level < gLevelCount; level++) {
            // This clears the flag in the level table itself, so it remains cleared after the
            // screen closes.
            LEVEL_ENTRY* row = GetLevelEntry(level);
            if (row->flags & LEVEL_HIDDEN_WHEN_ORDERED) row->flags &= ~LEVEL_OPEN;
        }
        LoadChosenBestTimes();
        int32_t level =
            FindLevelIndex(gBackdropPickerActive ? gFrontendLevelName.c_str() : gSelectedTrackPath);
        // An unknown path falls back to the first level, which the two steps below replace if it
        // is not on offer.
        if (level < 0) level = 0;
        gMenuRaceOptions.track = level;
        if (const LEVEL_ENTRY* row = GetLevelEntry(level))
            std::snprintf(gRaceSetup.levelFolder, sizeof gRaceSetup.levelFolder, "%s", row->path);
        if (!IsLevelInstalled(level)) LockLevelVariants(level);
        // One step back and one forward return to the same level if it is selectable, and
        // otherwise reach the next one that is. With only 1 and 3 on offer, 2 goes to 1 and then
        // 3, while 3 goes to 1 and back to 3. The steps also publish the level's path and indices.
        SelectPreviousTrack();
        SelectNextTrack();
        // Variants the level or the mode does not have.
        const int32_t chosen = gMenuRaceOptions.track;
        // The variants are cleared after the steps, because only now is the final level known.
        if (IsBattleArena(chosen)) gMenuRaceOptions.mirror = gMenuRaceOptions.reverse = 0;
        if (!HasReversedFolder(chosen)) gMenuRaceOptions.reverse = 0;
        if (gBackdropPickerActive || IsStuntMode()) gMenuRaceOptions.mirror = gMenuRaceOptions.reverse = 0;
        // Needed when nothing was selectable, since StepTrack then returned without writing the
        // index.
        gTrackScreenLevel = chosen;
        ShowMenu(&gSelectTrackPage);
        gMenuServices.MoveFrontendCamera(4);
        state = 1;
    }
    UpdateMenu(gMenu);
    return 1;
}
