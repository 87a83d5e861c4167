// The message box page and the timed message page.
#include "frontend/menu/message_pages.h"

#include <algorithm>
#include <cwchar>

#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "platform/frame_clock.h"
#include "race/progress_flags.h"

// Each of the two pages here has a single row whose draw callback paints everything. For the
// message box, DrawMessageBox takes its texts from gCurrentStateEngine, and HandleMessageBoxInput
// leaves the answer in two globals that CShowSimpleMessage::Process reads once the menu has
// closed. For the timed message, SetTimedMessage has to run before the page is created, because
// InitTimedMessagePage sizes the page from the stored line lengths. DrawTimedMessage also runs the
// clock that closes the page.
MENU_ROW gMessageBoxRow = {.draw = DrawMessageBox, .flags = ROW_LITERAL};
MENU_PAGE gMessageBoxPage = {
    .flags = PAGE_IN_BOTTOM | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y,
    .create = InitMessageBoxPage,
    .input = HandleMessageBoxInput,
};
int32_t gMessageBoxAnswer = 0;
int32_t gMessageBoxAnswered = 0;

TIMED_MESSAGE gTimedMessage = {};
MENU_ROW gTimedMessageRow = {.draw = DrawTimedMessage, .flags = ROW_LITERAL};
MENU_PAGE gTimedMessagePage = {
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y,
    .create = InitTimedMessagePage,
    .input = HandleTimedMessageInput,
};

namespace {

// A null text or a non-zero result from GetTextExtent counts as width 0, so callers can go on with
// their layout.
float TextWidth(const wchar_t* text) {
    float width = 0.0f, height = 0.0f;
    if (!text || gMenuServices.GetTextExtent(text, &width, &height) != 0) return 0.0f;
    return width;
}

} // namespace

// --- Message box page ------------------------------------------------------------

void InitMessageBoxPage(MENU_STATE*, MENU_PAGE* page) {
    AddMenuRow(&gMessageBoxRow, ROW_SELECTABLE | ROW_ENABLED | ROW_LITERAL);
    // With no page behind the box there is no title to take over, so both fields are reset instead
    // of keeping those of an earlier showing.
    page->title = page->back ? page->back->title : MENU_NO_TITLE;
    page->titleText = page->back ? page->back->titleText : nullptr;
    page->flags |= PAGE_NO_FRAME;
}

int32_t HandleMessageBoxInput(MENU_STATE* menu, int32_t handlerIndex) {
    if (handlerIndex != MENU_HANDLER_BACK && handlerIndex != MENU_HANDLER_SELECT) return 0;
    // The answer and its flag are stored before the menu is asked to close. Process then keeps
    // updating the menu until no page is left, and only then hands the answer on.
    gMessageBoxAnswer = handlerIndex == MENU_HANDLER_BACK ? -1 : 1;
    gMessageBoxAnswered = 1;
    ShowMenu(*menu, nullptr);
    return 1;
}

void DrawMessageBox(MENU_STATE* menu, MENU_PAGE*, MENU_ROW*, int32_t) {
    // The page draws nothing when the current state engine is not a simple message or has no text.
    auto* message = dynamic_cast<CShowSimpleMessage*>(gCurrentStateEngine);
    if (!message || !message->text) return;
    // The title band shows the message's title instead of the page's.
    if (menu->title) menu->title = message->GetTitle();

    const wchar_t* title = message->title;
    float textWidth = 0.0f, textHeight = 0.0f;
    gMenuServices.GetTextExtent(message->text, &textWidth, &textHeight);
    // The box fits the wider of title and text, and a title adds 40 px of height. A 120 px title
    // over a 300 x 60 text gives 300 x 100, so with the menu at (320, 240) left is 170 and top is
    // 190.
    const float width = std::max(title ? TextWidth(title) : 0.0f, textWidth);
    const float height = textHeight + (title ? 40.0f : 0.0f);
    const float left = menu->x - width / 2.0f;
    float top = menu->y - height / 2.0f;

    // The bars go first so that the main box covers their middle. They reach 9 px further than the
    // main box above and below, and stop 20 px short of it on each side.
    gMenuServices.DrawBox(2, left, top - 24.0f, width, height + 48.0f, BOX_TILE_BARS_U, BOX_TILE_BARS_V);
    gMenuServices.DrawBox(0, left - 20.0f, top - 15.0f, width + 40.0f, height + 30.0f, BOX_TILE_DEFAULT_U,
                          BOX_TILE_DEFAULT_V);
    const float centre = left + width / 2.0f;
    if (title) {
        gMenuServices.DrawText(centre, top, MENU_COLOUR_TEXT, title, TEXT_CENTRE, 0.0f);
        top += 40.0f;
    }
    message->DrawBody(centre, top);
}

// --- Timed message page ------------------------------------------------------------

void SetTimedMessage(wchar_t* text, float duration) {
    // Starting from an empty struct also resets lineCount, longest and elapsed, so nothing of the
    // previous message remains.
    gTimedMessage = TIMED_MESSAGE{};
    gTimedMessage.duration = duration;
    wchar_t* line = text;
    // Empty lines count: "a\n\nb" gives three lines, and a line feed at the end adds an empty last
    // one. A null text gives no lines.
    while (line && gTimedMessage.lineCount < TIMED_MESSAGE_LINES) {
        wchar_t* end = std::wcschr(line, L'\n');
        if (end) *end = L'\0';
        gTimedMessage.lines[gTimedMessage.lineCount++] = line;
        gTimedMessage.longest = std::max(gTimedMessage.longest, int32_t(std::wcslen(line)));
        line = end ? end + 1 : nullptr;
    }
}

void InitTimedMessagePage(MENU_STATE* menu, MENU_PAGE* page) {
    AddMenuRow(&gTimedMessageRow, ROW_SELECTABLE | ROW_ENABLED | ROW_LITERAL);
    // The unlock message it shows has been shown: the title screen takes the next.
    gPendingUnlockMessage = UNLOCK_MESSAGE_NONE;
    // Uses the same 8 px per character as DrawTimedMessage, so page and panel agree on the width:
    // 30 characters give 240 px.
    menu->labelWidth = 8.0f * float(gTimedMessage.longest);
    page->flags |= PAGE_NO_FRAME;
}

int32_t HandleTimedMessageInput(MENU_STATE* menu, int32_t handlerIndex) {
    if (handlerIndex != MENU_HANDLER_BACK && handlerIndex != MENU_HANDLER_SELECT) return 0;
    ShowMenu(*menu, nullptr);
    return 1;
}

void DrawTimedMessage(MENU_STATE* menu, MENU_PAGE*, MENU_ROW* row, int32_t) {
    const int32_t count = std::clamp(gTimedMessage.lineCount, 0, TIMED_MESSAGE_LINES);
    const float longest = 8.0f * float(gTimedMessage.longest);
    // The panel leaves 32 px around the text. Three lines, the longest of 30 characters, give 304
    // x 124. DrawFramedPanel does not restore the draw state, hence the reset before the text.
    DrawFramedPanel(3, menu->x - 32.0f, menu->y - 32.0f, longest + 64.0f, 20.0f * float(count) + 64.0f);
    gMenuServices.ResetTextDrawState();
    for (int32_t i = 0; i < count; ++i) {
        const wchar_t* line = gTimedMessage.lines[i];
        if (!line) continue;
        // Centres the line within the longest one: 10 characters under a longest of 30 start (240
        // - 80) / 2 = 80 px in.
        const float x = menu->x + (longest - 8.0f * float(std::wcslen(line))) / 2.0f;
        gMenuServices.DrawText(x, menu->y + 20.0f * float(i), MENU_COLOUR_HIGHLIGHT, line, 0, 0.0f);
    }
    // Time is counted here, so it passes only while the page is being drawn.
    gTimedMessage.elapsed += gFrameDt;
    if (gTimedMessage.elapsed > gTimedMessage.duration) {
        // Back to 0, so that further draws of this page do not ask for the switch again on every
        // frame.
        gTimedMessage.elapsed = 0.0f;
        // The row's data is the page that follows. If it is null the menu closes, as it does on
        // Select or Back.
        ShowMenu(*menu, static_cast<MENU_PAGE*>(row->data));
    }
}
