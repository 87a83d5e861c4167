/*
 * Runs the menu from request to drawn page, one step per UpdateMenu call. ShowMenu records the
 * wanted page and sets the slide state; later steps slide the current page away, and
 * OpenRequestedMenuPage then swaps pages and has the create callback add rows. Added rows grow the
 * column widths, from which the page's size and centred position follow. Input comes after opening
 * and before drawing, so a cursor move shows in the same frame. The row adders write to the global
 * gMenu, whatever menu a create callback was given.
 */
#include "frontend/menu/menu_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <iterator>

#include "audio/sound_events.h"
#include "editor/editor_services.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_services.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "scene/view_state.h"

MENU_STATE gMenu;
float gMenuLogoAlpha = 0.0f;

namespace {

// Pooled rows: the row at pool index n is the page's row n, so pooled rows are
// rebuilt every time a page opens.
MENU_ROW sRowsById[MENU_MAX_ROWS];
MENU_ROW sRowsByText[MENU_MAX_ROWS];
bool sRowOverflowLogged = false;

// Only the count is reset; the old pointers stay in menu.rows, so readers must check an index
// against rowCount first.
void ClearRows(MENU_STATE& menu) {
    menu.rowCount = 0;
    sRowOverflowLogged = false;
}

// Room for one more row on the current page; a page listing run-time data
// must never write past the row arrays.
bool HasRowRoom(const MENU_STATE& menu) {
    if (menu.rowCount < MENU_MAX_ROWS) return true;
    if (!sRowOverflowLogged) {
        std::fprintf(stderr, "Menu page holds %d rows; further rows are not added\n", MENU_MAX_ROWS);
        std::fflush(stderr);
        sRowOverflowLogged = true;
    }
    return false;
}

// Stores the row at the end of the page and grows the columns.
int32_t AppendRow(MENU_STATE& menu, MENU_ROW* row) {
    // Nothing is checked here, so callers ask HasRowRoom first.
    const int32_t index = menu.rowCount;
    menu.rows[index] = row;
    menu.rowCount = static_cast<int16_t>(index + 1);
    if (row->textId != -1) menu.labelWidth = std::max(menu.labelWidth, MeasureMenuText(GetMenuText(row->textId)));
    else if (row->flags & ROW_LITERAL)
        menu.labelWidth = std::max(menu.labelWidth, MeasureMenuText(static_cast<const wchar_t*>(row->data)));
    // Pooled rows arrive here cleared, so a valueWidth assigned to one after adding does not widen
    // the column.
    menu.valueWidth = std::max(menu.valueWidth, row->valueWidth);
    return index;
}

// Moves `position` towards `target` by `step`, snapping when less than a step
// remains; true when it has arrived.
bool SlideAxis(float& position, float target, float step) {
    const float remaining = target - position;
    // Without the snap the position could keep jumping back and forth across the target and the
    // comparison below stay false.
    if (std::fabs(remaining) < step) position = target;
    else position += remaining > 0.0f ? step : -step;
    return position == target;
}

void SlidePage(MENU_STATE& menu) {
    if (!menu.currentPage && !menu.requestedPage) return;
    if (menu.slideState != MENU_SLIDE_OUT && menu.slideState != MENU_SLIDE_IN) return;
    bool arrived = true;
    if (menu.currentPage) {
        // At the cap a frame moves 25 px (1500 / 60), so a long frame of 0.1 s does not jump 150
        // px.
        const float step = std::min(gFrameDt, 1.0f / 60.0f) * MENU_SLIDE_SPEED;
        // Both axes are moved before the results are combined; calling SlideAxis inside the &&
        // would hold y still until x had arrived.
        const bool xArrived = SlideAxis(menu.x, menu.targetX, step);
        const bool yArrived = SlideAxis(menu.y, menu.targetY, step);
        arrived = xArrived && yArrived;
    }
    if (arrived) menu.slideState = menu.slideState == MENU_SLIDE_OUT ? MENU_SLIDE_OPEN : MENU_SLIDE_REST;
}

void PublishTitle(const MENU_STATE& menu) {
    const MENU_PAGE* page = menu.currentPage;
    if (page->flags & PAGE_CUSTOM) return;
    // A page that closes to nothing stops publishing its title at once; a page being switched
    // publishes until the next one opens.
    if (!menu.title || (menu.slideState == MENU_SLIDE_OUT && !menu.requestedPage)) return;
    // wcsncpy writes no terminator when the title has 255 or more characters, so the last element
    // is set by hand.
    std::wcsncpy(gPublishedTitle, menu.title, 255);
    gPublishedTitle[255] = L'\0';
    gTitlePublished = 1;
}

// The program logo fades towards half alpha while the title screen asks for it.
void UpdateProgramLogo(const MENU_STATE& menu) {
    if (menu.currentPage && (menu.currentPage->flags & PAGE_CUSTOM)) return;
    gMenuLogoAlpha += gTitleLogoFlag ? gFrameDt : -gFrameDt;
    gMenuLogoAlpha = std::clamp(gMenuLogoAlpha, 0.0f, 0.5f);
    if (gMenuLogoAlpha > 0.0f) gMenuServices.DrawProgramLogo(320.0f, 105.0f, 560.0f, 2.0f * gMenuLogoAlpha);
}

// The action of the controlling local slot: the split-screen player whose
// menu is being run, else the first slot (0 to 3) with an action.
int32_t TakeMenuAction(MENU_STATE& menu) {
    // During split-screen setup the other slots are ignored, and the player counts as controlling
    // even without an action. Otherwise the lowest slot wins when several act in one frame. The
    // action is read but not cleared.
    if (gSplitSetupActive) {
        const int32_t slot = gSplitMenuPlayer;
        if (slot < 0 || slot > 3) {
            menu.controllingPlayer = -1;
            return -1;
        }
        menu.controllingPlayer = slot;
        return gLocalInputs[slot].menuAction;
    }
    for (int32_t slot = 0; slot < 4; slot++) {
        if (gLocalInputs[slot].menuAction != -1) {
            menu.controllingPlayer = slot;
            return gLocalInputs[slot].menuAction;
        }
    }
    menu.controllingPlayer = -1;
    return -1;
}

} // namespace

const wchar_t* GetMenuText(int32_t textId) {
    if (textId < 0 || textId >= static_cast<int32_t>(std::size(gTextTable))) return nullptr;
    return gTextTable[textId];
}

const wchar_t* GetMenuPageTitle(const MENU_PAGE* page) {
    if (!page) return nullptr;
    if (page->titleText) return page->titleText;
    if (page->title == MENU_NO_TITLE || page->title > 0xFFFF) return nullptr;
    return GetMenuText(static_cast<int32_t>(page->title));
}

float MeasureMenuText(const wchar_t* text) {
    if (!text) return 0.0f;
    float width = 0.0f, height = 0.0f;
    if (gMenuServices.GetTextExtent(text, &width, &height) != 0) return 0.0f;
    return width;
}

float MeasureWidestText(int32_t count, const wchar_t* const* texts) {
    float widest = 0.0f;
    for (int32_t i = 0; i < count; i++) widest = std::max(widest, MeasureMenuText(texts[i]));
    return widest;
}

void InitMenu(MENU_STATE& menu) {
    menu.currentPage = nullptr;
    menu.requestedPage = nullptr;
    menu.currentRow = nullptr;
    ClearRows(menu);
    menu.title = nullptr;
    menu.x = menu.y = 0.0f;
    menu.targetX = menu.targetY = 0.0f;
    menu.width = menu.height = 0.0f;
    menu.measuredWidth = menu.measuredHeight = 0.0f;
    menu.slideState = MENU_SLIDE_OUT;
}

void ShowMenu(MENU_PAGE* page) { ShowMenu(gMenu, page); }

void ShowMenu(MENU_STATE& menu, MENU_PAGE* page) {
    menu.requestedPage = page;
    if (!menu.currentPage) {
        menu.slideState = MENU_SLIDE_OPEN;
        return;
    }
    const uint32_t flags = menu.currentPage->flags;
    // Targets lie 100 px beyond the canvas: a page 300 wide leaves for x = -400 or 740. An axis
    // without an out flag only drops its fraction, so it arrives almost at once.
    if (flags & PAGE_OUT_LEFT) menu.targetX = -menu.width - 100.0f;
    else if (flags & PAGE_OUT_RIGHT) menu.targetX = 740.0f;
    else menu.targetX = std::floor(menu.x);
    if (flags & PAGE_OUT_TOP) menu.targetY = -menu.height - 100.0f;
    else if (flags & PAGE_OUT_BOTTOM) menu.targetY = 580.0f;
    else menu.targetY = std::floor(menu.y);
    menu.slideState = MENU_SLIDE_OUT;
}

void OpenRequestedMenuPage(MENU_STATE& menu) {
    // The answer survives only when leaving the question page, so the page opened next can still
    // read it.
    if (menu.currentPage != &gQuestionPage) gQuestionAnswer = 0;
    MENU_PAGE* page = menu.requestedPage;
    // Going back must not rewrite the link. If A opens B, B.back is A; returning to A matches
    // B.back and is skipped, or A.back would become B and Back would loop between them.
    if (menu.currentPage && page && page != menu.currentPage && page != menu.currentPage->back)
        page->back = menu.currentPage;
    menu.title = nullptr;
    ClearRows(menu);
    menu.currentPage = page;
    // Must be zero before create, as adding a row can widen a column but not narrow it.
    menu.labelWidth = menu.valueWidth = 0.0f;
    if (!page) {
        menu.width = menu.height = 0.0f;
        return;
    }
    menu.slideState = MENU_SLIDE_IN;
    if (page->create) page->create(&menu, page);
    MeasureMenuPage(menu);
    menu.width = menu.measuredWidth;
    menu.height = menu.measuredHeight;

    const float centredX = (640.0f - menu.width) / 2.0f;
    const float centredY = (480.0f - menu.height) / 2.0f;
    // Read only after create has run, because create may change the flags.
    const uint32_t flags = page->flags;
    if (flags & PAGE_IN_LEFT) menu.x = -menu.width - 64.0f;
    else if (flags & PAGE_IN_RIGHT) menu.x = 704.0f;
    else if (flags & PAGE_CENTRE_X) menu.x = centredX;
    else menu.x = page->x;
    if (flags & PAGE_IN_TOP) menu.y = -menu.height - 64.0f;
    else if (flags & PAGE_IN_BOTTOM) menu.y = 544.0f;
    else if (flags & PAGE_CENTRE_Y) menu.y = centredY;
    else menu.y = page->y;
    menu.targetX = (flags & PAGE_CENTRE_X) ? std::floor(centredX) : page->x;
    menu.targetY = (flags & PAGE_CENTRE_Y) ? std::floor(centredY) : page->y;
    menu.title = GetMenuPageTitle(page);
}

void RefreshMenuPage(MENU_STATE& menu) {
    MENU_PAGE* page = menu.currentPage;
    if (!page) return;
    ClearRows(menu);
    menu.labelWidth = menu.valueWidth = 0.0f;
    if (page->create) page->create(&menu, page);
    MeasureMenuPage(menu);
    menu.width = menu.measuredWidth;
    menu.height = menu.measuredHeight;
    // SlidePage does not move a resting page, so it is placed directly; a sliding page keeps its
    // position and gets a new target.
    const bool resting = menu.slideState == MENU_SLIDE_REST;
    if (page->flags & PAGE_CENTRE_X) {
        menu.targetX = std::floor((640.0f - menu.width) / 2.0f);
        if (resting) menu.x = menu.targetX;
    }
    if (page->flags & PAGE_CENTRE_Y) {
        menu.targetY = std::floor((480.0f - menu.height) / 2.0f);
        if (resting) menu.y = menu.targetY;
    }
    // Cursor 5 on a page that now has 3 rows becomes 2; on an empty page it becomes 0 and
    // currentRow null.
    if (page->cursor >= menu.rowCount) page->cursor = std::max(0, menu.rowCount - 1);
    menu.currentRow = page->cursor < menu.rowCount ? menu.rows[page->cursor] : nullptr;
}

void MeasureMenuPage(MENU_STATE& menu) {
    const MENU_PAGE* page = menu.currentPage;
    if (page && page->fixedWidth != 0.0f && page->fixedHeight != 0.0f) {
        menu.measuredWidth = page->fixedWidth;
        menu.measuredHeight = page->fixedHeight;
        return;
    }
    if (menu.labelWidth == 0.0f && menu.valueWidth == 0.0f) {
        menu.measuredWidth = menu.measuredHeight = 0.0f;
        return;
    }
    // Labels of 150 and values of 60 give 150 + 60 + 32 = 242, and 5 rows give 5 * 18 + 4 * 2 =
    // 98.
    float width = menu.labelWidth + menu.valueWidth;
    if (menu.labelWidth > 0.0f && menu.valueWidth > 0.0f) width += MENU_COLUMN_GAP;
    if (page && (page->flags & PAGE_ARROW_COLUMN)) width += MeasureMenuText(L" >");
    const int32_t n = menu.rowCount;
    menu.measuredWidth = width;
    menu.measuredHeight = n >= 1 ? MENU_ROW_HEIGHT * n + 2.0f * (n - 1) : 0.0f;
}

void UpdateMenu(MENU_STATE& menu) {
    if (!gBackgroundRaceActive && !gEditorActive && gSession.gameMode != GAME_MODE_TEST_DRIVE)
        gMenuServices.UpdateFrontendCamera();
    // Sliding comes first so that a page that has just left is replaced in the same call.
    SlidePage(menu);
    if (menu.slideState == MENU_SLIDE_OPEN) OpenRequestedMenuPage(menu);
    HandleMenuInput(menu);
    if (menu.currentPage) {
        PublishTitle(menu);
        DrawMenuRows(menu);
    }
    UpdateProgramLogo(menu);
}

int32_t GetMenuHandlerIndex(int32_t action) {
    switch (action) {
    case MENU_UP: return MENU_HANDLER_UP;
    case MENU_DOWN: return MENU_HANDLER_DOWN;
    case MENU_LEFT: return MENU_HANDLER_LEFT;
    case MENU_RIGHT: return MENU_HANDLER_RIGHT;
    case MENU_VIEW:
    case MENU_BACK: return MENU_HANDLER_BACK;
    case MENU_START:
    case MENU_CONFIRM: return MENU_HANDLER_SELECT;
    case MENU_X: return MENU_HANDLER_EXTRA1;
    case MENU_Y: return MENU_HANDLER_EXTRA2;
    default: return -1;
    }
}

int32_t GetMenuClickSound(int32_t handlerIndex) {
    // Ordered by handler index, so it must change together with the MENU_HANDLER_ values.
    static constexpr int32_t kClicks[MENU_HANDLER_COUNT] = {21, 21, 18, 18, 20, 19, 19, 19};
    return handlerIndex >= 0 && handlerIndex < MENU_HANDLER_COUNT ? kClicks[handlerIndex] : -1;
}

void HandleMenuInput(MENU_STATE& menu) {
    MENU_PAGE* page = menu.currentPage;
    if (!page || menu.slideState == MENU_SLIDE_OUT) return;

    menu.currentRow = nullptr;
    // Moves up to the nearest selectable row but stops at row 0 even if that is inert. A cursor
    // outside the rows is left alone and gives no current row.
    while (page->cursor > 0 && page->cursor < menu.rowCount && !(menu.rows[page->cursor]->flags & ROW_SELECTABLE))
        page->cursor--;
    if (page->cursor >= 0 && page->cursor < menu.rowCount) menu.currentRow = menu.rows[page->cursor];

    const int32_t index = GetMenuHandlerIndex(TakeMenuAction(menu));
    if (index >= 0) {
        const int32_t cursorBefore = page->cursor;
        int32_t handled = 0;
        // The first matching case decides: Select on a value row moves on without asking the page,
        // and a page input callback replaces the row handlers even when it returns 0.
        if (index == MENU_HANDLER_SELECT && IsMenuValueRow(menu.currentRow))
            handled = MenuNextSelectableRow(&menu, page, menu.currentRow);
        else if (page->input)
            handled = page->input(&menu, index);
        else if (menu.currentRow && menu.currentRow->handlers[index])
            handled = menu.currentRow->handlers[index](&menu, page, menu.currentRow);
        if (handled) {
            int32_t sound = GetMenuClickSound(index);
            // A Select that merely moved the cursor sounds like a move, 21 instead of 19.
            if (index == MENU_HANDLER_SELECT && menu.requestedPage == page && page->cursor != cursorBefore)
                sound = GetMenuClickSound(MENU_HANDLER_DOWN);
            PlaySoundEvent(sound, 0, nullptr, 44100, 127);
        }
    }
    // Handlers only need to set requestedPage; the slide out starts here.
    if (menu.requestedPage != menu.currentPage) ShowMenu(menu, menu.requestedPage);
}

void AddMenuRow(MENU_ROW* row, uint32_t flags) {
    if (!HasRowRoom(gMenu)) return;
    // The caller's row itself is stored, so it must stay alive as long as the page lists it.
    row->flags = flags;
    AppendRow(gMenu, row);
}

int32_t AddMenuRowById(int32_t textId, uint32_t flags) {
    if (!HasRowRoom(gMenu)) return -1;
    // The slot may hold a row of an earlier page; clearing it removes old handlers, data and value
    // width.
    MENU_ROW* row = &sRowsById[gMenu.rowCount];
    *row = MENU_ROW{};
    row->textId = textId;
    row->flags = flags;
    return AppendRow(gMenu, row);
}

int32_t AddMenuRowText(const wchar_t* text, uint32_t flags) {
    if (!HasRowRoom(gMenu)) return -1;
    MENU_ROW* row = &sRowsByText[gMenu.rowCount];
    *row = MENU_ROW{};
    row->textId = -1;
    // The pointer is kept, not the characters, so the text must stay valid while the page can be
    // drawn.
    row->data = const_cast<wchar_t*>(text);  // labels are only read
    row->flags = flags | ROW_LITERAL;
    return AppendRow(gMenu, row);
}
