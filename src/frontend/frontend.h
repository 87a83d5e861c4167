// Menus and frontend: the parts of the menu system that the window, the event
// pump and local input call into.
#pragma once
#include <cstdint>

struct MENU_STATE;
extern MENU_STATE gMenu;  // the menu system's state (pages, rows, cursor)

// Typed characters have a receiver (editor text field, debug console, lobby
// chat or the text-entry dialog). Decides SDL text input on/off each frame
// and keeps typing from driving the car.
bool IsTextInputWanted();

// Delivers one typed character to the active text field:
// 8 backspace, 1 clear, 32..126 printable.
void TextEntryChar(uint32_t code);

// The open page is the championship editor's round page and the selected
// track exists in the edited cup (Backspace then acts as X).
bool IsEditingCustomCupRound(const MENU_STATE* menu);

// The open page is "Video Settings" with its cursor on row 8 ("Custom FPS");
// left/right repeat faster there.
bool IsCustomFpsRowSelected(const MENU_STATE* menu);
