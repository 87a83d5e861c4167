// A round of the championship editor: its track and variant chosen on the
// track selection screen (RoundTrackPicker), then its laps and bot rating on
// the "Track settings" page.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/screens/cup_editor.h"
#include "frontend/screens/select_track_screen.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/opponent_choice.h"

namespace {

// The track selection on behalf of the edited round. It sets the session up
// as for a single race on the round's track and variant, lets the track
// screen offer every installed race track, and puts back every choice it
// changed once the track screen's page has gone.
class RoundTrackPicker final : public CUIStateEngine {
public:
    constexpr RoundTrackPicker() = default;
    const wchar_t* GetName() override { return L"<unknown>"; }

    // State 0 saves the session and pushes the track screen, state 1 reads that screen's result
    // when the picker runs again, and state 2 waits for the old page to go. Each pass updates the
    // menu once and returns 1.
    int32_t Process() override {
        switch (state) {
        case 0: Begin(); break;
        case 1: TakeChoice(); break;
        case 2:
            // The outgoing page still draws from gMenuRaceOptions while it slides away. Restoring
            // sooner would switch its title and figures to the session's own track during those
            // last frames.
            if (gMenu.currentPage != &gSelectTrackPage) {
                Finish();
                UpdateMenu(gMenu);
                return 1;
            }
            break;
        default: break;
        }
        UpdateMenu(gMenu);
        return 1;
    }

    // Everything saved put back; the previous screen is current again and
    // the page just requested stays requested.
    void Finish() {
        gMenuRaceOptions = options_;
        std::copy(std::begin(levelIndices_), std::end(levelIndices_), gSelectedLevelIndices);
        std::memcpy(gSelectedTrackPath, trackPath_, sizeof trackPath_);
        std::memcpy(gRaceSetup.levelFolder, setupFolder_, sizeof setupFolder_);
        gSession.gameMode = gameMode_;
        gSession.randomTracks = randomTracks_;
        gSession.levelIndex = levelIndex_;
        gCupTrackPickerActive = 0;
        // The status is 1 even when the player backed out. The outcome lies in gEditedRound and in
        // the page TakeChoice asked for.
        status = 1;
        Leave();
    }

private:
    void Begin() {
        // The copies must be taken before the assignments below, or Finish would restore the
        // picker's own values.
        options_ = gMenuRaceOptions;
        std::copy(std::begin(gSelectedLevelIndices), std::end(gSelectedLevelIndices), levelIndices_);
        std::memcpy(trackPath_, gSelectedTrackPath, sizeof trackPath_);
        std::memcpy(setupFolder_, gRaceSetup.levelFolder, sizeof setupFolder_);
        gameMode_ = gSession.gameMode;
        randomTracks_ = gSession.randomTracks;
        levelIndex_ = gSession.levelIndex;

        // Single race keeps the stunt rules from fixing the variants. Random tracks must be off,
        // because the track screen would otherwise return 1 at once without showing a page.
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.randomTracks = 0;
        gMenuRaceOptions.mirror = gEditedRound.mirrored != 0;
        gMenuRaceOptions.reverse = gEditedRound.reversed != 0;
        // The track screen looks up gSelectedTrackPath when it opens, so this makes it start on
        // the round's track. If the round's track has no level entry, the path stays and the
        // screen starts on the session's last selection.
        if (const LEVEL_ENTRY* row = GetLevelEntry(FindLevelIndex(gEditedRound.track.c_str())))
            std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", row->path);
        // Raised before Push and lowered only in Finish, so it covers the track screen's whole
        // stay, its closing slide included.
        gCupTrackPickerActive = 1;
        Push(&gSelectTrackScreen);
        state = 1;
    }

    // A confirmed track goes into gEditedRound and leads on to the settings page. Backing out, or
    // a choice without a level entry, leaves the round as it was and returns to the cup editor.
    void TakeChoice() {
        const LEVEL_ENTRY* row = GetLevelEntry(gMenuRaceOptions.track);
        if (gSelectTrackScreen.status == 1 && row) {
            gEditedRound.track = row->folder;
            gEditedRound.mirrored = gMenuRaceOptions.mirror ? 1 : 0;
            gEditedRound.reversed = gMenuRaceOptions.reverse ? 1 : 0;
            gRoundSettingsPage.cursor = 0;
            ShowMenu(&gRoundSettingsPage);
        } else {
            ShowMenu(&gCupEditorPage);
        }
        // Nothing is restored yet: the page was only requested, and state 2 watches for the
        // change.
        state = 2;
    }

    MENU_RACE_OPTIONS options_{};
    int32_t levelIndices_[2]{};
    char trackPath_[260]{};
    // Saved because the track screen writes the level's path into the race set-up at every step,
    // not just on confirmation.
    char setupFolder_[RACE_SETUP_FOLDER_SIZE]{};
    int32_t gameMode_ = 0;
    int32_t randomTracks_ = 0;
    int32_t levelIndex_ = 0;
};

constinit RoundTrackPicker gRoundTrackPicker;

// A new round has no "Save changes" row, since adding it already stores it. The row array is sized
// for the longer page.
constexpr int32_t kRowCountAdding = 4, kRowCountEditing = 5;
MENU_ROW sRoundRows[kRowCountEditing];

int32_t RoundRowCount() { return gAddingRound ? kRowCountAdding : kRowCountEditing; }

const wchar_t* RowLabel(int32_t row) {
    switch (row) {
    case ROUND_ROW_LAPS: return L"Laps";
    case ROUND_ROW_BOTS: return L"Bot rating";
    case ROUND_ROW_ADD_OR_REMOVE: return gAddingRound ? L"Add track" : L"Remove track";
    case ROUND_ROW_SAVE: return L"Save changes";
    default: return L"";
    }
}

// Laps stop at both ends: Left at 1 gives clamp(0, 1, max) = 1. Rows other than these two are
// ignored, so callers may pass whichever row the cursor is on. Only the working copy changes; the
// championship sees it in ApplyRound.
void ChangeSetting(int32_t row, int32_t direction) {
    if (row == ROUND_ROW_LAPS)
        gEditedRound.laps = std::clamp(gEditedRound.laps + direction, 1, CUSTOM_CUP_MAX_LAPS);
    else if (row == ROUND_ROW_BOTS)
        gEditedRound.botCategory = CycleRatingFilter(gEditedRound.botCategory, direction);
}

// The round goes into the championship: appended, removed or written over.
void ApplyRound(int32_t row) {
    std::vector<CustomCupRound>& rounds = gEditedCustomCup.rounds;
    // Guards both the erase and the overwrite: with an index outside the list, neither happens and
    // the editor simply reopens.
    const bool known = gEditedRoundIndex >= 0 && gEditedRoundIndex < int32_t(rounds.size());
    if (gAddingRound) {
        // A championship already at its maximum keeps its rounds, and the new one is not appended.
        if (rounds.size() < size_t(CUSTOM_CUP_MAX_ROUNDS)) rounds.push_back(gEditedRound);
        // The size is read after the append, so the cursor lands on the add row of the lengthened
        // list, ready for another round.
        gCupEditorPage.cursor = CupEditorAddRow(int32_t(rounds.size()));
    } else {
        if (known && row == ROUND_ROW_ADD_OR_REMOVE) rounds.erase(rounds.begin() + gEditedRoundIndex);
        if (known && row == ROUND_ROW_SAVE) rounds[size_t(gEditedRoundIndex)] = gEditedRound;
        gCupEditorPage.cursor = 0;
    }
    ShowMenu(&gCupEditorPage);
}

} // namespace

int32_t gCupTrackPickerActive = 0;

MENU_PAGE gRoundSettingsPage = {
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X,
    .create = InitRoundSettingsPage,
    .input = HandleRoundSettingsInput,
    .y = 130.0f,
    .fixedWidth = ROUND_SETTINGS_WIDTH,
    .fixedHeight = 20.0f * kRowCountEditing,
    .titleText = L"Track settings",
};

void EnterRoundTrackPicker() {
    // A page that opened in the picker's last frame may ask again before it is gone.
    if (gCurrentStateEngine == &gRoundTrackPicker) gRoundTrackPicker.Finish();
    // Finish has put the session back and made the earlier screen current, so gCurrentStateEngine
    // is read only now. Entering without it would make the picker its own predecessor and save its
    // temporary settings as the session's.
    gRoundTrackPicker.Enter(gCurrentStateEngine);
}

// The rows are rebuilt at each opening because their number depends on gAddingRound.
void InitRoundSettingsPage(MENU_STATE*, MENU_PAGE* page) {
    const int32_t count = RoundRowCount();
    for (int32_t i = 0; i < count; i++) {
        MENU_ROW& row = sRoundRows[i];
        row = MENU_ROW{};
        // The row's own text is just a blank; DrawRoundSettingsRow paints the label and value.
        row.data = const_cast<wchar_t*>(L" ");
        row.draw = DrawRoundSettingsRow;
        // The spacer is not selectable, so Up and Down pass over it.
        AddMenuRow(&row, ROW_LITERAL | (i == ROUND_ROW_SPACER ? 0u : ROW_SELECTABLE | ROW_ENABLED));
    }
    page->fixedWidth = ROUND_SETTINGS_WIDTH;
    // Replaces the height in the page's initialiser: 4 rows give 80 units, 5 give 100.
    page->fixedHeight = 20.0f * float(count);
}

int32_t HandleRoundSettingsInput(MENU_STATE* menu, int32_t action) {
    MENU_PAGE* page = menu->currentPage;
    const int32_t row = page->cursor;
    switch (action) {
    // Back leads to the track selection, not to the cup editor, so the track can be changed
    // without losing the laps and bot rating held in gEditedRound.
    case MENU_HANDLER_BACK: EnterRoundTrackPicker(); return 1;
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_LEFT: ChangeSetting(row, -1); return 1;
    case MENU_HANDLER_RIGHT: ChangeSetting(row, +1); return 1;
    case MENU_HANDLER_SELECT:
        // On the laps and bot rows Select acts like Right.
        if (row == ROUND_ROW_ADD_OR_REMOVE || (row == ROUND_ROW_SAVE && !gAddingRound)) ApplyRound(row);
        else ChangeSetting(row, +1);
        return 1;
    default: return 1;
    }
}

void DrawRoundSettingsRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index) {
    if (index == ROUND_ROW_SPACER || index >= RoundRowCount()) return;
    const bool current = page->cursor == index;
    const uint32_t colour = current ? MENU_COLOUR_HIGHLIGHT : MENU_COLOUR_TEXT;
    const float x = menu->x, y = menu->y + 20.0f * float(index);
    // The rows from here down are buttons: a centred label without a value.
    if (index >= ROUND_ROW_ADD_OR_REMOVE) {
        gMenuServices.DrawText(x + ROUND_SETTINGS_WIDTH / 2.0f, y, colour, RowLabel(index), TEXT_CENTRE, 0.0f);
        return;
    }
    gMenuServices.DrawText(x, y, colour, RowLabel(index), TEXT_FIT, 230.0f);
    wchar_t value[64];
    if (index == ROUND_ROW_LAPS) {
        std::swprintf(value, std::size(value), L"%d", gEditedRound.laps);
    } else {
        // The name is passed as an argument, never as the format, and a null name becomes an empty
        // value.
        const wchar_t* name = GetRatingFilterName(gEditedRound.botCategory);
        std::swprintf(value, std::size(value), L"%ls", name ? name : L"");
    }
    gMenuServices.DrawValueWithArrows(current, MENU_COLOUR_TEXT, x + 210.0f, y, value, 210.0f);
}
