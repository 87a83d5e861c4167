// The menu controller. One controller, gMenu, draws and drives every menu of
// the program. A screen requests a page (ShowMenu); a page is a static
// descriptor whose create callback fills the controller with rows; every frame
// the current screen calls UpdateMenu once, which slides pages in and out,
// turns the controlling player's menu action into a handler call with a click
// sound, publishes the page title for the title band and draws the page.
//
// Pages lie on the 640 x 480 canvas, rows 20 px apart (18 px high, 2 px gap),
// the value column 32 px right of the label column.
#pragma once
#include <cstdint>

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

// --- Callbacks ---------------------------------------------------------------
// Page create: adds the rows; may change the page's flags or the column widths.
using MENU_PAGE_CREATE = void (*)(MENU_STATE* menu, MENU_PAGE* page);
// Page input: receives every action instead of the row handlers; nonzero = handled.
using MENU_PAGE_INPUT = int32_t (*)(MENU_STATE* menu, int32_t handlerIndex);
// Page draw: extra drawing under the rows.
using MENU_PAGE_DRAW = void (*)(MENU_STATE* menu, MENU_PAGE* page);
// Row draw: the row's value (or the whole row), row `index` of the page.
using MENU_ROW_DRAW = void (*)(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
// Row input handler; nonzero = handled.
using MENU_ROW_HANDLER = int32_t (*)(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row);

// --- Pages ---------------------------------------------------------------------
enum : uint32_t {
    PAGE_IN_LEFT = 0x1,         // opens sliding in from the left (start x = -width - 64)
    PAGE_OUT_LEFT = 0x2,        // closes sliding out to the left (end x = -width - 100)
    PAGE_IN_RIGHT = 0x4,        // start x = 704
    PAGE_OUT_RIGHT = 0x8,       // end x = 740
    PAGE_IN_TOP = 0x10,         // start y = -height - 64
    PAGE_OUT_TOP = 0x20,        // end y = -height - 100
    PAGE_IN_BOTTOM = 0x40,      // start y = 544
    PAGE_OUT_BOTTOM = 0x80,     // end y = 580
    PAGE_CENTRE_X = 0x100,      // resting x = floor((640 - width) / 2)
    PAGE_CENTRE_Y = 0x200,      // resting y = floor((480 - height) / 2)
    PAGE_NO_FRAME = 0x400,      // no frame box behind the rows
    PAGE_ARROW_COLUMN = 0x800,  // the measured width includes the width of " >"
    PAGE_CUSTOM = 0x1000,       // the page draws itself: no rows drawn, no title published, no logo
};
// Without an "in" flag on an axis the page starts at its resting coordinate;
// without an "out" flag it stays where it is on that axis while closing.

constexpr uint32_t MENU_NO_TITLE = 0xFFFFFFFFu;

// A page descriptor: static data of its screen (or filled at run time by its
// owner); the controller never copies it. Designated initializers name only
// what a page sets.
struct MENU_PAGE {
    uint32_t title = MENU_NO_TITLE;      // MENU_NO_TITLE, or a text id of gTextTable
    uint32_t flags = 0;                  // PAGE_...
    MENU_PAGE_CREATE create = nullptr;
    MENU_PAGE_INPUT input = nullptr;
    MENU_PAGE_DRAW draw = nullptr;
    float x = 0.0f, y = 0.0f;            // resting top-left corner (ignored on a centred axis)
    int32_t cursor = 0;                  // the highlighted row; kept, so a page reopens where it was left
    MENU_PAGE* back = nullptr;           // the page Back returns to; set when opened from another page
    float fixedWidth = 0.0f, fixedHeight = 0.0f;  // both nonzero: the page's size instead of a measured one
    const wchar_t* titleText = nullptr;  // a literal title; when set it is the title and `title` is unused
};

// --- Rows ----------------------------------------------------------------------
enum : uint32_t {
    ROW_SELECTABLE = 0x1,     // the cursor can stop on the row
    ROW_ENABLED = 0x2,        // normal colours; without it the row is greyed out
    ROW_LITERAL = 0x4,        // the label is the wide string in `data`
    ROW_LABEL_PREFIX = 0x8,   // literal, enabled, not highlighted: the label up to its first ':' in yellow
    ROW_VALUE = 0x10,         // left and right change the value; Select moves on to the next row
};
// Rows are usually added with flags 3, value rows with 0x13, inert text lines with 0.

enum : int32_t {
    MENU_HANDLER_UP = 0,
    MENU_HANDLER_DOWN = 1,
    MENU_HANDLER_LEFT = 2,
    MENU_HANDLER_RIGHT = 3,
    MENU_HANDLER_BACK = 4,
    MENU_HANDLER_SELECT = 5,
    MENU_HANDLER_EXTRA1 = 6,
    MENU_HANDLER_EXTRA2 = 7,
    MENU_HANDLER_COUNT = 8,
};

struct MENU_ROW {
    int32_t textId = -1;          // label text id; -1 none (a literal row or a row drawn by its callback)
    float valueWidth = 0.0f;      // width of the row's value; the value column grows to the widest
    void* data = nullptr;         // the literal label, the int32_t it edits, a MENU_VALUE, or the MENU_PAGE Select opens
    MENU_ROW_DRAW draw = nullptr;
    MENU_ROW_HANDLER handlers[MENU_HANDLER_COUNT] = {};  // by handler index; each may be null
    uint32_t flags = 0;           // ROW_...; set when the row is added
};

// The datum of a numeric value row.
struct MENU_VALUE {
    int32_t* value = nullptr;
    int32_t min = 0, max = 0, step = 0;
    int32_t slider = 0;           // nonzero: drawn as a slider with a percentage
};

// --- The controller ------------------------------------------------------------
constexpr int32_t MENU_MAX_ROWS = 30;
constexpr float MENU_ROW_PITCH = 20.0f;
constexpr float MENU_ROW_HEIGHT = 18.0f;
constexpr float MENU_COLUMN_GAP = 32.0f;
constexpr float MENU_SLIDE_SPEED = 1500.0f;  // px per second, frame steps capped at 1/60 s

enum : int32_t {
    MENU_SLIDE_REST = 0,     // the page is at rest
    MENU_SLIDE_OUT = 1,      // the page is closing or switching; input is ignored
    MENU_SLIDE_IN = 2,
    MENU_SLIDE_OPEN = 3,     // the requested page is to be opened now
};

struct MENU_STATE {
    MENU_PAGE* currentPage;       // null when no page is shown
    MENU_PAGE* requestedPage;     // equal to currentPage when nothing is pending; null requests closing
    MENU_ROW* rows[MENU_MAX_ROWS];
    MENU_ROW* currentRow;         // the row at the cursor as the last input pass found it
    int16_t rowCount;
    float x, y;                   // current position (moves while sliding)
    float width, height;
    float targetX, targetY;       // where the current slide ends
    float measuredWidth, measuredHeight;  // MeasureMenuPage
    float labelWidth, valueWidth; // column widths, grown by every added row
    int32_t slideState;           // MENU_SLIDE_...
    const wchar_t* title;         // the resolved title of the current page; null for none
    int32_t controllingPlayer;    // local input slot whose action the last input pass took; -1 none
};

extern MENU_STATE gMenu;
// The program logo over the main menu: 0..0.5, drawn with twice this alpha.
extern float gMenuLogoAlpha;

// Clears the pages, rows, title, position, targets and sizes; slide state 1
// (idle until a page is requested). Also the frontend's, the pause menu's, the
// editor's and the race's reset.
void InitMenu(MENU_STATE& menu);
// Requests a page (null closes the menu): with no page shown it opens in this
// frame's UpdateMenu; otherwise the current page slides out first.
void ShowMenu(MENU_PAGE* page);
void ShowMenu(MENU_STATE& menu, MENU_PAGE* page);
// The per-frame step; every screen's Process calls it once per frame.
void UpdateMenu(MENU_STATE& menu);

// Adding rows (from a page's create callback). A page holds at most 30 rows:
// further rows are refused with one log line per page, and the adders that
// return an index return -1 for them.
void AddMenuRow(MENU_ROW* row, uint32_t flags);                // a prepared row from a static table
int32_t AddMenuRowById(int32_t textId, uint32_t flags);        // a cleared pool row with a text id
int32_t AddMenuRowText(const wchar_t* text, uint32_t flags);   // a cleared pool row with a literal label

// Builds the rows of the current page again in place (its create runs once
// more, the page is measured and re-centred) without sliding it out and in;
// the cursor stays, moved up onto the last row when the page got shorter.
void RefreshMenuPage(MENU_STATE& menu);

// The steps of UpdateMenu.
void MeasureMenuPage(MENU_STATE& menu);
void OpenRequestedMenuPage(MENU_STATE& menu);
void HandleMenuInput(MENU_STATE& menu);
void DrawMenuRows(MENU_STATE& menu);

// The text of a text id of gTextTable; null outside the table or before the texts load.
const wchar_t* GetMenuText(int32_t textId);
// The resolved title of a page: null for none, the text of its text id, or its literal.
const wchar_t* GetMenuPageTitle(const MENU_PAGE* page);
// The width of a text with the menu font at its scale (widest line); 0 for null.
float MeasureMenuText(const wchar_t* text);
// The widest of `count` texts (null entries count 0).
float MeasureWidestText(int32_t count, const wchar_t* const* texts);
// Value rows take left and right and move on with Select: ROW_VALUE, one of the
// four standard value draws, or left/right handlers with no select handler (or
// MenuToggleValue / MenuNextSelectableRow as select). False for null.
bool IsMenuValueRow(const MENU_ROW* row);
// The handler index of a menu action code (-1 for codes that do nothing), and
// the click sound of a handler index.
int32_t GetMenuHandlerIndex(int32_t action);
int32_t GetMenuClickSound(int32_t handlerIndex);

// --- Standard row handlers ------------------------------------------------------
int32_t MenuPrevSelectableRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row);  // wraps; handled when moved
int32_t MenuNextSelectableRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row);
int32_t MenuGoBack(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row);       // requests page->back
int32_t MenuGoToRowPage(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row);  // requests the page in data
int32_t MenuToggleValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row);  // flips the int32_t at data
int32_t MenuSetValueTrue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row); // handled when changed
int32_t MenuSetValueFalse(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row);
int32_t MenuIncreaseValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row); // MENU_VALUE, clamped
int32_t MenuDecreaseValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row);

// --- Standard value draws (at page x + labelWidth + 32, page y + 20 * index) ----
void DrawToggleOnOffRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);  // "On" / "Off"
void DrawToggleYesNoRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);  // "Yes" / "No"
// MENU_VALUE: "%d", or a slider and the position in the range "%d%%".
void DrawRangePercentRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
// MENU_VALUE: "%d", or a slider and the raw value "%d%%".
void DrawPercentValueRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
// A 50 px wedge filled from red to green up to the value's place in min..max;
// the draw state is left as the fill set it.
void DrawValueSlider(int32_t value, int32_t min, int32_t max, float x, float y, bool enabled);

// --- Colours (ARGB) ---------------------------------------------------------------
constexpr uint32_t MENU_COLOUR_TEXT = 0xFFEBEBEBu;
constexpr uint32_t MENU_COLOUR_HIGHLIGHT = 0xFFEB7D20u;
constexpr uint32_t MENU_COLOUR_DISABLED = 0xFF464646u;
constexpr uint32_t MENU_COLOUR_DISABLED_HIGHLIGHT = 0xFF7D3010u;
constexpr uint32_t MENU_COLOUR_VALUE = 0xFFEBEB10u;
