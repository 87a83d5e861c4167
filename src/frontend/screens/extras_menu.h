// The extras menu of the main menu: "Replays", "Custom championships",
// "Instructions" (the weapons help), "Progress Table" (only with the complete
// stock content), "Credits" and "Track editor". Its pages run in the main
// menu's UpdateMenu; the screens it opens stack over the current screen and
// bring the extras page back when they return.
#pragma once
#include <cstdint>

struct MENU_STATE;
struct MENU_PAGE;

extern MENU_PAGE gExtrasPage;

// The rows of the extras page, in their order.
enum EXTRAS_ROW : int32_t {
    EXTRAS_REPLAYS,
    EXTRAS_CUSTOM_CUPS,
    EXTRAS_INSTRUCTIONS,
    EXTRAS_PROGRESS_TABLE,
    EXTRAS_CREDITS,
    EXTRAS_TRACK_EDITOR,
    EXTRAS_ROW_COUNT,
};

// The main menu's Extras row: requests the extras page.
void OpenExtrasMenu();
void InitExtrasPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleExtrasInput(MENU_STATE* menu, int32_t action);
// What the extras page's row shows; EXTRAS_ROW_COUNT outside the rows.
EXTRAS_ROW GetExtrasRowKind(int32_t row);

// The credits: eight lines in three blocks.
extern const wchar_t kCreditsText[];
// Shows the credits over the current screen ("Credits" titles them while they
// are up, "Extras" once they have returned).
void ShowCredits();
// The credits are the current screen.
bool AreCreditsShown();
