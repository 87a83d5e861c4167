// The name entry: one page ("Enter Nickname", or the dialog's prompt) with
// one row that shows the text being entered. The player turns the 3-D name
// wheel with left and right (pads and keyboard), picks from the 10 x 3 grid
// on a pad when there is no wheel, or types (keyboard). Status 1 when OK
// finished the text, -1 on back (the text is kept, cut at the cursor).
//
// Opened with OpenTextEntry (frontend/screens/text_entry.h) the same screen
// is a general text-entry dialog whose callback receives the text.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

class CEnterNameStateEngine final : public CUIStateEngine {
public:
    constexpr CEnterNameStateEngine() = default;
    const wchar_t* GetName() override;    // "EnterName"
    // 0 sets the entry up and shows the page, 1 waits for OK, 2 hands the
    // text on (the callback, or the name check), 4 returns with 1.
    int32_t Process() override;
};

extern CEnterNameStateEngine gEnterNameScreen;
extern MENU_PAGE gEnterNamePage;
extern MENU_ROW gEnterNameRow;

void InitEnterNamePage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleEnterNameInput(MENU_STATE* menu, int32_t action);
void DrawEnterNameRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);

// The width of the row's box: 430 for the dialog, else the width of the
// longest player label with a full name.
float GetEnterNameBoxWidth();
// The on-screen grid is drawn and driven: the flat layout for a pad user.
bool IsNameGridShown();
