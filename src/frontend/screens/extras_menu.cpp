/*
 * Builds the Extras page and sends each chosen row to its screen, page or message box. Since the
 * set of rows depends on the installation, the page records the kind of each row while it is
 * built, and the input handler looks the cursor up there instead of relying on fixed numbers. The
 * credits use a message box of their own that also publishes the page title. The track editor is
 * not opened here but requested through shared variables.
 */
#include "frontend/screens/extras_menu.h"

#include <cwchar>

#include "editor/editor_services.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/screens/cup_editor.h"
#include "frontend/screens/help_weapons_screen.h"
#include "frontend/screens/progress_table_screen.h"
#include "frontend/screens/top_level_menu.h"
#include "frontend/state_engine.h"
#include "level/level_table.h"
#include "replay/replay_services.h"

MENU_PAGE gExtrasPage = {
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y,
    .create = InitExtrasPage,
    .input = HandleExtrasInput,
    .titleText = L"Extras",
};

const wchar_t kCreditsText[] =
    L"Zapcar (1999)\n"
    L"made by the Zapcar developers\n"
    L"published by the Zapcar publisher\n"
    L"\n"
    L"Kestrune\n"
    L"written by the Kestrune contributors\n"
    L"\n"
    L"Kestrune is free of charge.\n"
    L"It must never be sold or paid for.\n"
    L"If you paid for it, ask the seller for a refund.";

namespace {

constexpr int32_t kTextInstructions = 539;
constexpr int32_t kTextBack = 530;

// The kind of each row of the page as it was built.
EXTRAS_ROW sRowKinds[EXTRAS_ROW_COUNT];
int32_t sRowCount = 0;

// A negative index, meaning that no row was added, changes nothing. Otherwise the kind is stored
// at the row's real place, so without the progress table Credits moves from index 4 to 3 and is
// still found.
void AddRow(EXTRAS_ROW kind, int32_t index) {
    if (index >= 0 && index < EXTRAS_ROW_COUNT) sRowKinds[index] = kind;
    if (index >= 0) sRowCount = index + 1;
}

// The credits: a message box without a confirm prompt that publishes its own
// title.
class CreditsMessage final : public CShowSimpleMessage {
public:
    constexpr CreditsMessage() = default;
    const wchar_t* GetTitle() override { return L"Credits"; }
    int32_t Process() override {
        // Runs first because it may close the box. The comparison below then sees another current
        // screen and publishes "Extras" again.
        CShowSimpleMessage::Process();
        const wchar_t* title = gCurrentStateEngine == this ? L"Credits" : L"Extras";
        std::wcsncpy(gPublishedTitle, title, 255);
        // wcsncpy writes no terminator when the source fills all 255 characters, so one is set
        // here.
        gPublishedTitle[255] = L'\0';
        gTitlePublished = 1;
        return 1;
    }
};

constinit CreditsMessage gCredits;

void PushScreen(CStateEngine* screen) {
    if (gCurrentStateEngine) gCurrentStateEngine->Push(screen);
}

} // namespace

void OpenExtrasMenu() { ShowMenu(&gExtrasPage); }

void InitExtrasPage(MENU_STATE*, MENU_PAGE*) {
    // The page can be built repeatedly, so the kinds of an earlier build must not count any more.
    sRowCount = 0;
    constexpr uint32_t kRow = ROW_SELECTABLE | ROW_ENABLED;
    AddRow(EXTRAS_REPLAYS, AddMenuRowText(L"Replays", kRow));
    AddRow(EXTRAS_CUSTOM_CUPS, AddMenuRowText(L"Custom championships", kRow));
    AddRow(EXTRAS_INSTRUCTIONS, AddMenuRowById(kTextInstructions, kRow));
    if (gFullInstallation) AddRow(EXTRAS_PROGRESS_TABLE, AddMenuRowById(TEXT_PROGRESS_TABLE, kRow));
    AddRow(EXTRAS_CREDITS, AddMenuRowText(L"Credits", kRow));
    // Without the editor the row is still added, but with no flags, so it is neither selectable
    // nor enabled.
    AddRow(EXTRAS_TRACK_EDITOR, AddMenuRowText(L"Track editor", IsTrackEditorAvailable() ? kRow : 0u));
}

// EXTRAS_ROW_COUNT stands for "no such row" and lands in the default case of HandleExtrasInput.
EXTRAS_ROW GetExtrasRowKind(int32_t row) {
    return row >= 0 && row < sRowCount ? sRowKinds[row] : EXTRAS_ROW_COUNT;
}

int32_t HandleExtrasInput(MENU_STATE* menu, int32_t action) {
    MENU_PAGE* page = menu->currentPage;
    switch (action) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_BACK: ShowMenu(&gMainMenuPage); return 1;
    case MENU_HANDLER_SELECT: break;
    // Other actions are reported as handled, although nothing happens.
    default: return 1;
    }
    switch (GetExtrasRowKind(page->cursor)) {
    case EXTRAS_REPLAYS: OpenReplayBrowser(); break;
    case EXTRAS_CUSTOM_CUPS: ShowMenu(&gCustomCupsPage); break;
    case EXTRAS_INSTRUCTIONS: PushScreen(&gHelpWeaponsScreen); break;
    case EXTRAS_PROGRESS_TABLE: PushScreen(&gProgressTableScreen); break;
    case EXTRAS_CREDITS: ShowCredits(); break;
    case EXTRAS_TRACK_EDITOR:
        // Asked again at selection time, so a request is not made when the editor is unavailable.
        if (!IsTrackEditorAvailable()) break;
        gEditorReturnPage = &gExtrasPage;
        gEditorRequest = 1;
        break;
    default: break;
    }
    return 1;
}

// The message box keeps pointers to its texts; the credits text is a constant that lasts as long
// as the program.
void ShowCredits() { gCredits.Show(nullptr, kCreditsText, nullptr, GetMenuText(kTextBack)); }

bool AreCreditsShown() { return gCurrentStateEngine == &gCredits; }
