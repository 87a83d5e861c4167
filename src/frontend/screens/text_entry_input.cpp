// Typed characters: which field wants them, and where each one goes.
#include <stdexcept>
#include <string>

#include "editor/editor_services.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu_checks.h"
#include "frontend/screens/enter_name_screen.h"
#include "frontend/screens/text_entry.h"
#include "online/online_player_file.h"
#include "race/split_screen.h"

namespace {

// The position of a printable character in the first 28 places of a set.
bool FindNameChar(uint32_t code, int32_t& set, int32_t& position) {
    for (set = 0; set < NAME_CHARSET_COUNT; set++)
        for (position = 0; position < NAME_WHEEL_DEL; position++)
            if (static_cast<unsigned char>(gNameCharSets[set][position]) == code) return true;
    return false;
}

// The online address page takes typing while its field is open.
bool IsHostAddressTyped() { return gHostAddressTyping && IsOnlineMenuCurrent(); }

} // namespace

bool IsTextInputWanted() {
    if (IsEditorTextInputWanted()) return true;
    if (IsSplitKeyboardNameEntryActive() || IsHostAddressTyped()) return true;
    return gMenu.currentPage == &gEnterNamePage && gCurrentStateEngine == &gEnterNameScreen && !gTextEntryDone;
}

void TextEntryChar(uint32_t code) {
    // The track editor's search or name field.
    if (EditorTextEntryChar(code)) return;
    // The online join page's host address.
    if (IsHostAddressTyped()) return HandleHostAddressChar(int(code));
    // The split-screen join page: the keyboard player's name.
    if (IsSplitKeyboardNameEntryActive()) {
        RouteKeyToSplitNameEntry(int32_t(code));
        return;
    }
    // A split-screen player with a pad of their own does not type.
    if (gSplitSetupActive && IsPadTextEntryUser()) return;
    if (!IsTextInputWanted()) return;
    if (code == TEXT_CODE_BACKSPACE) {
        SetTextEntryWheel(NAME_WHEEL_DEL);
        EnterWheelChar();
    } else if (code == TEXT_CODE_CLEAR) {
        SetTextEntryWheel(NAME_WHEEL_DEL);
        while (GetTextEntryLength() > 0) EnterWheelChar();
    } else if (code >= 32 && code <= 126) {
        int32_t set = 0, position = 0;
        if (FindNameChar(code, set, position)) {
            gNameCharSet = set;
            SetTextEntryWheel(position);
            EnterWheelChar();
        }
    }
    SetTextEntryWheel(NAME_WHEEL_OK);
}

void TypeTextEntry(const std::string& name) {
    if (!IsTextInputWanted()) throw std::runtime_error("Name entry is not open");
    TextEntryChar(TEXT_CODE_CLEAR);
    for (const char c : name) TextEntryChar(static_cast<unsigned char>(c));
}

void RequireTextEntry() {}
bool IsTextEntryActive() { return IsFlatTextEntryLayout(); }
