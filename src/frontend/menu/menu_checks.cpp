// What the menu scripts read of the menu controller: the MENU line's title and
// item, and the page checks.
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu_checks.h"
#include "frontend/state_engine.h"
#include "platform/text_format.h"

void RequireMenuPages() {}

int32_t GetMenuRowCount() { return gMenu.rowCount; }

// A row's kind is its label's text id (3 "Options", 5 the progress table).
int32_t GetMenuRowKind(int32_t row) {
    if (row < 0 || row >= gMenu.rowCount) return -1;
    return gMenu.rows[row]->textId;
}

float GetMenuWidth() { return gMenu.width; }
float GetMenuMeasuredWidth() { return gMenu.measuredWidth; }

bool IsMainMenuPageCurrent() {
    const MENU_PAGE* page = gMenu.currentPage;
    return page && !page->titleText && page->title == 0;
}

bool IsMenuPageOpen() { return gMenu.currentPage != nullptr; }

std::string GetMenuTitleText() {
    const wchar_t* title = gMenu.currentPage ? gMenu.title : nullptr;
    if (const auto* message = dynamic_cast<CShowSimpleMessage*>(gCurrentStateEngine)) title = message->text;
    return WideToUtf8(title, 256);
}

int32_t GetMenuCurrentItem() { return gMenu.currentPage ? gMenu.currentPage->cursor : -1; }
