// The saved-championship row the cup list and the View/edit page share, and
// the message box of the championship pages.
#include <cwchar>
#include <iterator>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/message_pages.h"
#include "frontend/screens/cup_editor.h"
#include "frontend/screens/custom_cups.h"
#include "level/catalogue_names.h"

// Label rows point straight into this string's buffer, so code that rebuilds it must also renew
// the row's data pointer.
std::wstring gCustomCupLabel;

namespace {

constexpr int32_t kTextBack = 530;
constexpr size_t kMessageLimit = 480;

// The message box keeps pointers: the texts live here until the next message.
std::wstring sMessage;
std::wstring sMessageTitle;

// Recognises the row by the address of its text, not by its characters, so the test has to run
// before FormatCustomCupLabel can move the buffer.
bool IsLabelRow(const MENU_ROW* row) {
    return row && (row->flags & ROW_LITERAL) && row->textId == -1 && row->data == gCustomCupLabel.c_str();
}

} // namespace

void FormatCustomCupLabel() {
    const bool any = gSelectedCustomCup >= 0 && gSelectedCustomCup < int32_t(gCustomCups.size());
    const std::wstring name = any ? CodePageToWide(gCustomCups[size_t(gSelectedCustomCup)].name) : L"None saved";
    gCustomCupLabel = L"Custom: < " + name + L" >";
}

bool CycleCustomCup(int32_t action) {
    MENU_ROW* row = gMenu.currentRow;
    if (!IsLabelRow(row) || (action != MENU_HANDLER_LEFT && action != MENU_HANDLER_RIGHT) || gCustomCups.empty())
        return false;
    const int32_t count = int32_t(gCustomCups.size());
    const int32_t step = action == MENU_HANDLER_LEFT ? -1 : 1;
    // Wraps at both ends: with three championships, left from 0 gives -1, then -1 + 3 = 2, and
    // right from 2 gives 0.
    gSelectedCustomCup = ((gSelectedCustomCup + step) % count + count) % count;
    FormatCustomCupLabel();
    row->data = const_cast<wchar_t*>(gCustomCupLabel.c_str());   // the label may have moved
    return true;
}

bool SelectCustomCup() {
    if (gCustomCups.empty()) return false;
    // An index out of the list's range falls back to the first championship. A validation error of
    // StartCustomCup passes on to the caller.
    if (gSelectedCustomCup < 0 || gSelectedCustomCup >= int32_t(gCustomCups.size())) gSelectedCustomCup = 0;
    StartCustomCup(gCustomCups[size_t(gSelectedCustomCup)]);
    return true;
}

void ShowCustomCupMessage(const wchar_t* message, const wchar_t* title) {
    // Both arguments are copied before either static string changes, so a caller may pass a
    // pointer into the text now shown.
    std::wstring text = message ? message : L"";
    if (text.size() > kMessageLimit) text.resize(kMessageLimit);
    std::wstring heading = title ? title : L"";
    sMessage = std::move(text);
    sMessageTitle = std::move(heading);
    gMessageBox.Show(title ? sMessageTitle.c_str() : nullptr, sMessage.c_str(), nullptr, GetMenuText(kTextBack));
}

void ShowCustomCupMessage(const char* message, const wchar_t* title) {
    // The temporary wide string lasts until the call ends, which is enough because the other
    // overload copies it.
    ShowCustomCupMessage(CodePageToWide(message ? message : "").c_str(), title);
}
