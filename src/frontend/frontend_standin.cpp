// Stand-in for the menu system until it exists: no page is open and nothing
// receives typed text.
#include "frontend/frontend.h"

struct MENU_STATE {};
MENU_STATE gMenu;

bool IsTextInputWanted() { return false; }
void TextEntryChar(uint32_t) {}
bool IsEditingCustomCupRound(const MENU_STATE*) { return false; }
bool IsCustomFpsRowSelected(const MENU_STATE*) { return false; }
