// The menu controller at 1/60 s frames: opening and sliding pages, input, the
// standard handlers, measuring and the row limit.
#include "frontend/menu/menu_fixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "editor/editor_services.h"

namespace {

using menutest::CreateFromRows;
using menutest::gFake;
using menutest::gRowCount;
using menutest::gRows;
using menutest::LiteralRow;

// Counts how often the rows were built, which tells a rebuilt page from one that kept its rows.
// SetUp clears it for each test.
int gCreateCalls;
// "Second row" is the widest label: 10 characters of 8 px make the 80 px width, and three rows
// make the 58 px height, that the position tests count on.
void CreateThreeRows(MENU_STATE*, MENU_PAGE*) {
    gCreateCalls++;
    AddMenuRowText(L"First", 3);
    AddMenuRowText(L"Second row", 3);
    AddMenuRowText(L"Third", 3);
}

// The title is set to MENU_NO_TITLE because a zeroed page would ask for text id 0. The controller
// holds pages by address, so the returned page must live in a variable that outlasts its time as
// the current page.
MENU_PAGE MakePage(uint32_t flags, MENU_PAGE_CREATE create = CreateThreeRows) {
    MENU_PAGE page{};
    page.title = MENU_NO_TITLE;
    page.flags = flags;
    page.create = create;
    page.x = 100.0f;
    page.y = 150.0f;
    return page;
}

class MenuController : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        gCreateCalls = 0;
    }
    // Opens `page` on an idle controller and lets it come to rest.
    void OpenAtRest(MENU_PAGE& page) {
        ShowMenu(&page);
        SettleMenu();
        // A fatal assertion leaves only this helper, not the test that called it, so a test that
        // fails here still runs its remaining steps.
        ASSERT_EQ(gMenu.currentPage, &page);
    }
};

TEST_F(MenuController, APageRequestedWithNoneShownOpensInThatFrame) {
    MENU_PAGE page = MakePage(0x181);
    EXPECT_EQ(gMenu.slideState, MENU_SLIDE_OUT);  // idle after InitMenu
    Frame();
    EXPECT_EQ(gMenu.currentPage, nullptr);  // nothing happens until a page is requested
    ShowMenu(&page);
    EXPECT_EQ(gMenu.slideState, MENU_SLIDE_OPEN);
    Frame();
    EXPECT_EQ(gMenu.currentPage, &page);
    EXPECT_EQ(gMenu.slideState, MENU_SLIDE_IN);
    EXPECT_EQ(gMenu.rowCount, 3);
    EXPECT_EQ(gCreateCalls, 1);
    // 0x181: in from the left, centred horizontally: start x = -width - 64; at
    // rest at floor((640 - width) / 2).
    const float width = gMenu.width;
    // The frame that opens the page also builds and measures it, but does not slide it yet. That
    // is why x is still the start value, -80 - 64 = -144, while the target is already (640 - 80) /
    // 2 = 280.
    EXPECT_EQ(width, 80.0f);  // "Second row"
    EXPECT_EQ(gMenu.x, -width - 64.0f);
    EXPECT_EQ(gMenu.targetX, std::floor((640.0f - width) / 2.0f));
    EXPECT_EQ(gMenu.y, 150.0f);
    SettleMenu();
    EXPECT_EQ(gMenu.x, 280.0f);
    EXPECT_EQ(gMenu.slideState, MENU_SLIDE_REST);
}

TEST_F(MenuController, StartAndRestingPositionsFollowThePageFlags) {
    struct Case {
        uint32_t flags;
        float startX, startY, restX, restY;
    };
    // 80 x 58 page (three rows) resting at (100, 150) unless centred.
    const Case cases[] = {
        {0x0, 100.0f, 150.0f, 100.0f, 150.0f},
        {PAGE_IN_LEFT, -144.0f, 150.0f, 100.0f, 150.0f},
        {PAGE_IN_RIGHT, 704.0f, 150.0f, 100.0f, 150.0f},
        {PAGE_IN_TOP, 100.0f, -122.0f, 100.0f, 150.0f},
        {PAGE_IN_BOTTOM, 100.0f, 544.0f, 100.0f, 150.0f},
        {PAGE_CENTRE_X | PAGE_CENTRE_Y, 280.0f, 211.0f, 280.0f, 211.0f},
        {PAGE_IN_LEFT | PAGE_IN_RIGHT, -144.0f, 150.0f, 100.0f, 150.0f},  // left wins
        {0x3c0, 280.0f, 544.0f, 280.0f, 211.0f},
    };
    // The start positions put the page 64 px clear of a 640 x 480 screen: left -80 - 64 = -144,
    // right 640 + 64 = 704, top -58 - 64 = -122, bottom 480 + 64 = 544. Centring gives (640 - 80)
    // / 2 = 280 and (480 - 58) / 2 = 211. An axis without an "in" flag starts where it rests.
    for (const Case& c : cases) {
        InitMenu(gMenu);
        MENU_PAGE page = MakePage(c.flags);
        ShowMenu(&page);
        // Opening the page directly, without running a frame, leaves x and y at their start
        // values, so both ends of the slide can be read together.
        OpenRequestedMenuPage(gMenu);
        EXPECT_EQ(gMenu.x, c.startX) << std::hex << c.flags;
        EXPECT_EQ(gMenu.y, c.startY) << std::hex << c.flags;
        EXPECT_EQ(gMenu.targetX, c.restX) << std::hex << c.flags;
        EXPECT_EQ(gMenu.targetY, c.restY) << std::hex << c.flags;
    }
}

TEST_F(MenuController, APageOverAnotherOpensOnlyOnceTheOldOneHasSlidOut) {
    // Out at the bottom: from y 150 to 580 is 430 px, 17.2 steps of 25 px, so
    // the new page opens in the 18th frame; longer frames are capped at 1/60 s.
    for (float dt : {1.0f / 60.0f, 0.05f}) {
        InitMenu(gMenu);
        MENU_PAGE first = MakePage(PAGE_OUT_BOTTOM);
        MENU_PAGE second = MakePage(0x181);
        OpenAtRest(first);
        // The frame time changes only after the first page is at rest, so it affects just the
        // slide out. Uncapped, 0.05 s would move the page 75 px a frame instead of 25.
        gFrameDt = dt;
        ShowMenu(&second);
        EXPECT_EQ(gMenu.slideState, MENU_SLIDE_OUT);
        EXPECT_EQ(gMenu.targetY, 580.0f);
        EXPECT_EQ(gMenu.targetX, 100.0f);  // no "out" flag on x: it stays
        for (int frame = 1; frame <= 17; frame++) {
            Frame();
            ASSERT_EQ(gMenu.currentPage, &first) << "frame " << frame << " dt " << dt;
            // Frame 17 ends at 150 + 425 = 575, still 5 px short of 580, so the old page must
            // still be current. The tolerance allows for rounding as the steps add up.
            EXPECT_NEAR(gMenu.y, 150.0f + 25.0f * frame, 1e-3f);
        }
        Frame();
        EXPECT_EQ(gMenu.currentPage, &second) << dt;
        EXPECT_EQ(gMenu.slideState, MENU_SLIDE_IN);
        EXPECT_EQ(second.back, &first);  // going forward records the way back
    }
}

TEST_F(MenuController, InputIsIgnoredWhileAPageSlidesOut) {
    for (int i = 0; i < 2; i++) {
        gRows[i] = LiteralRow(L"Row", 3);
        gRows[i].handlers[MENU_HANDLER_DOWN] = MenuNextSelectableRow;
    }
    gRowCount = 2;
    MENU_PAGE first = MakePage(PAGE_OUT_BOTTOM, CreateFromRows);
    MENU_PAGE second = MakePage(0);
    OpenAtRest(first);
    first.cursor = 0;
    // The request alone starts the slide out. Both rows are selectable and have a down handler, so
    // an accepted MENU_DOWN would move the cursor to 1 and click. A cursor of 0 and no sound show
    // that the input was dropped.
    ShowMenu(&second);
    Frame(MENU_DOWN);
    EXPECT_EQ(first.cursor, 0);
    EXPECT_TRUE(TakeSounds().empty());
}

TEST_F(MenuController, RequestingTheCurrentPageAgainRebuildsItsRowsAndKeepsItsCursor) {
    MENU_PAGE page = MakePage(0x181);
    OpenAtRest(page);
    page.cursor = 2;
    ShowMenu(&page);
    // Even the current page has to slide out before it opens again. The row list starts afresh on
    // reopening, so the second build leaves 3 rows and not 6.
    EXPECT_EQ(gMenu.slideState, MENU_SLIDE_OUT);
    SettleMenu();
    EXPECT_EQ(gCreateCalls, 2);
    EXPECT_EQ(gMenu.currentPage, &page);
    EXPECT_EQ(gMenu.rowCount, 3);
    EXPECT_EQ(page.cursor, 2);
    EXPECT_EQ(page.back, nullptr);  // not its own way back
}

TEST_F(MenuController, GoingBackKeepsTheBackLinkOfThePageReturnedTo) {
    MENU_PAGE root = MakePage(0);
    MENU_PAGE list = MakePage(0x181, CreateFromRows);
    MENU_PAGE detail = MakePage(0x181, CreateFromRows);
    // This link is set by hand because the list opens on an idle controller, with no earlier page
    // to record. It marks the value that the return from the detail page must not overwrite.
    list.back = &root;
    gRows[0].textId = -1;  // no label: the row only opens the page in its datum
    gRows[0].flags = 3;
    gRows[0].data = &detail;
    gRows[0].handlers[MENU_HANDLER_SELECT] = MenuGoToRowPage;
    gRows[0].handlers[MENU_HANDLER_BACK] = MenuGoBack;
    gRowCount = 1;
    // Both pages build from the same gRows, so the detail page shows this one row too, and its
    // back handler is what leads back to the list.
    OpenAtRest(list);

    Frame(MENU_CONFIRM);
    // The handler only files the request. The list stays current until it has slid out, hence the
    // SettleMenu before the next check.
    EXPECT_EQ(gMenu.requestedPage, &detail);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{19});
    SettleMenu();
    ASSERT_EQ(gMenu.currentPage, &detail);
    EXPECT_EQ(detail.back, &list);

    Frame(MENU_BACK);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{20});
    SettleMenu();
    EXPECT_EQ(gMenu.currentPage, &list);
    EXPECT_EQ(list.back, &root);  // not overwritten with the page it came back from

    // Back from a page without a way back closes the menu.
    list.back = nullptr;
    Frame(MENU_BACK);
    SettleMenu();
    EXPECT_EQ(gMenu.currentPage, nullptr);
    EXPECT_EQ(gMenu.width, 0.0f);
}

TEST_F(MenuController, UpAndDownWrapOverTheSelectableRows) {
    const uint32_t flags[] = {0, 3, 3, 0, 3, 0};
    for (int i = 0; i < 6; i++) {
        gRows[i] = LiteralRow(L"Row", flags[i]);
        gRows[i].handlers[MENU_HANDLER_UP] = MenuPrevSelectableRow;
        gRows[i].handlers[MENU_HANDLER_DOWN] = MenuNextSelectableRow;
    }
    gRowCount = 6;
    MENU_PAGE page = MakePage(0, CreateFromRows);
    page.cursor = 1;
    OpenAtRest(page);
    struct Step {
        int32_t action;
        int32_t cursor;
    };
    // Rows 1, 2 and 4 are selectable. Up from 1 passes 0, wraps to 5, passes it and lands on 4;
    // down from 4 passes 5 and 0 and lands on 1. Each move plays one click, however many rows it
    // skips.
    const Step steps[] = {{MENU_UP, 4}, {MENU_DOWN, 1}, {MENU_DOWN, 2}, {MENU_DOWN, 4}, {MENU_UP, 2}};
    for (const Step& s : steps) {
        Frame(s.action);
        EXPECT_EQ(page.cursor, s.cursor);
        EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{21});
    }
}

TEST_F(MenuController, APageWithoutAnotherSelectableRowKeepsItsCursorAndPlaysNothing) {
    for (int i = 0; i < 3; i++) {
        gRows[i] = LiteralRow(L"Row", ROW_ENABLED);
        gRows[i].handlers[MENU_HANDLER_UP] = MenuPrevSelectableRow;
        gRows[i].handlers[MENU_HANDLER_DOWN] = MenuNextSelectableRow;
    }
    gRowCount = 3;
    // The page's cursor starts at 0, on a row that is enabled but not selectable. With no
    // selectable row to fall back to, it stays there.
    MENU_PAGE page = MakePage(0, CreateFromRows);
    OpenAtRest(page);
    for (int32_t action : {MENU_UP, MENU_DOWN, MENU_UP}) {
        Frame(action);
        EXPECT_EQ(page.cursor, 0);
    }
    EXPECT_TRUE(TakeSounds().empty());
    // One selectable row: the search comes back to it, nothing moved.
    gRows[1].flags |= ROW_SELECTABLE;
    // The cursor has to stand on row 1 so that this row's handlers get the input. With no other
    // candidate they report the action as not handled, and so no click is played.
    page.cursor = 1;
    ShowMenu(&page);
    SettleMenu();
    for (int32_t action : {MENU_UP, MENU_DOWN}) {
        Frame(action);
        EXPECT_EQ(page.cursor, 1);
    }
    EXPECT_TRUE(TakeSounds().empty());
}

TEST_F(MenuController, TheCursorFallsBackToASelectableRowAndOutsideTheRowsFindsNone) {
    int32_t selects = 0;
    static int32_t* sSelects;
    // A row handler is a plain function pointer, so its lambda can't capture the local counter.
    // The static pointer gives it access, and it is set again on each run of the test.
    sSelects = &selects;
    for (int i = 0; i < 3; i++) {
        gRows[i] = LiteralRow(L"Row", i == 1 ? 0 : 3);
        gRows[i].handlers[MENU_HANDLER_SELECT] = [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t {
            ++*sSelects;
            return 0;
        };
    }
    gRowCount = 3;
    MENU_PAGE page = MakePage(0, CreateFromRows);
    page.cursor = 1;  // an unselectable row: the cursor steps up to row 0
    OpenAtRest(page);
    EXPECT_EQ(page.cursor, 0);
    // CreateFromRows adds the rows by address, so the current row is the very element of gRows and
    // not a copy.
    EXPECT_EQ(gMenu.currentRow, &gRows[0]);
    page.cursor = 7;  // outside the rows: no current row, no row handler
    Frame(MENU_CONFIRM);
    EXPECT_EQ(gMenu.currentRow, nullptr);
    EXPECT_EQ(selects, 0);
    EXPECT_TRUE(TakeSounds().empty());  // an unhandled action makes no sound
}

TEST_F(MenuController, ActionCodesMapToHandlersAndClicks) {
    static int32_t sCalled;
    // Entry i stores its own index and returns 1, "handled", which is what makes the controller
    // play a click. The comma expression does both in one return statement.
    static constexpr MENU_ROW_HANDLER kRecorders[8] = {
        [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return sCalled = 0, 1; },
        [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return sCalled = 1, 1; },
        [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return sCalled = 2, 1; },
        [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return sCalled = 3, 1; },
        [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return sCalled = 4, 1; },
        [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return sCalled = 5, 1; },
        [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return sCalled = 6, 1; },
        [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return sCalled = 7, 1; },
    };
    gRows[0] = LiteralRow(L"Row", 3);
    for (int i = 0; i < 8; i++) gRows[0].handlers[i] = kRecorders[i];
    gRowCount = 1;
    // On a value row, select moves to the next row instead of calling the handler, so the recorder
    // in the select slot would never run. A row with left and right handlers counts as plain only
    // because it also has a select handler of its own.
    ASSERT_FALSE(IsMenuValueRow(&gRows[0]));
    MENU_PAGE page = MakePage(0, CreateFromRows);
    OpenAtRest(page);

    struct Case {
        int32_t action, handler, sound;
    };
    const Case cases[] = {
        {MENU_UP, 0, 21},      {MENU_DOWN, 1, 21},    {MENU_LEFT, 2, 18},    {MENU_RIGHT, 3, 18},
        {MENU_VIEW, 4, 20},    {MENU_START, 5, 19},   {MENU_CONFIRM, 5, 19}, {MENU_BACK, 4, 20},
        {MENU_X, 6, 19},       {MENU_Y, 7, 19},       {MENU_RSHOULDER, -1, -1}, {MENU_LSHOULDER, -1, -1},
        {MENU_ACTION6, -1, -1}, {MENU_ACTION7, -1, -1},
    };
    for (const Case& c : cases) {
        // The reset keeps a stale index from the previous case from passing. For the shoulder
        // buttons and the two spare actions, -1 must remain, as they map to no handler.
        sCalled = -1;
        Frame(c.action);
        EXPECT_EQ(sCalled, c.handler) << "action " << c.action;
        EXPECT_EQ(GetMenuHandlerIndex(c.action), c.handler) << "action " << c.action;
        const std::vector<uint32_t> sounds = TakeSounds();
        if (c.sound < 0) {
            EXPECT_TRUE(sounds.empty()) << "action " << c.action;
        } else {
            EXPECT_EQ(sounds, std::vector<uint32_t>{uint32_t(c.sound)}) << "action " << c.action;
            EXPECT_EQ(GetMenuClickSound(c.handler), c.sound);
        }
    }
    // Clicks are flat one-shots at 44,100 Hz, full volume.
    Frame(MENU_UP);
    // The loop took the sounds of each case out of the log, so exactly one entry, the click for
    // this MENU_UP, is left here.
    ASSERT_EQ(gSoundEventLog.size(), 1u);
    EXPECT_EQ(gSoundEventLog[0].loop, 0);
    EXPECT_EQ(gSoundEventLog[0].rateHz, 44100);
    EXPECT_EQ(gSoundEventLog[0].volume, 127);
}

TEST_F(MenuController, APageInputCallbackTakesEveryActionInsteadOfTheRowHandlers) {
    static int32_t sIndex;
    static int32_t sRowCalls;
    gRows[0] = LiteralRow(L"Row", 3);
    gRows[0].handlers[MENU_HANDLER_UP] = [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return ++sRowCalls; };
    gRowCount = 1;
    MENU_PAGE page = MakePage(0, CreateFromRows);
    page.input = [](MENU_STATE*, int32_t index) -> int32_t {
        sIndex = index;
        // Only the second extra index is reported as handled. MENU_UP therefore reaches the
        // callback but makes no click, and it isn't passed on to the row's own up handler either.
        return index == MENU_HANDLER_EXTRA2;
    };
    OpenAtRest(page);
    sRowCalls = 0;
    Frame(MENU_UP);
    EXPECT_EQ(sIndex, MENU_HANDLER_UP);
    EXPECT_EQ(sRowCalls, 0);
    EXPECT_TRUE(TakeSounds().empty());  // not handled
    Frame(MENU_Y);
    EXPECT_EQ(sIndex, MENU_HANDLER_EXTRA2);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{19});
}

TEST_F(MenuController, TheLowestActingSlotControlsTheMenu) {
    static int32_t sLast;
    gRows[0] = LiteralRow(L"Row", 3);
    gRows[0].handlers[MENU_HANDLER_UP] = [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return sLast = 0, 1; };
    gRows[0].handlers[MENU_HANDLER_DOWN] = [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return sLast = 1, 1; };
    gRowCount = 1;
    MENU_PAGE page = MakePage(0, CreateFromRows);
    OpenAtRest(page);

    // Frame feeds a single slot, so the two inputs are written directly to act in the same update.
    // Slot 0 wins although slot 2 was written first: the slot number decides.
    gLocalInputs[2].menuAction = MENU_DOWN;
    gLocalInputs[0].menuAction = MENU_UP;
    UpdateMenu(gMenu);
    EXPECT_EQ(sLast, 0);
    EXPECT_EQ(gMenu.controllingPlayer, 0);

    Frame(MENU_DOWN, 2);
    EXPECT_EQ(sLast, 1);
    EXPECT_EQ(gMenu.controllingPlayer, 2);
    // The controlling player holds for one update only. A frame without any action sets it back to
    // -1.
    Frame();
    EXPECT_EQ(gMenu.controllingPlayer, -1);

    // In the split-screen set-up only the player whose menu runs controls it.
    gSplitSetupActive = true;
    gSplitMenuPlayer = 2;
    gLocalInputs[0].menuAction = MENU_UP;
    gLocalInputs[2].menuAction = MENU_DOWN;
    sLast = -1;
    UpdateMenu(gMenu);
    EXPECT_EQ(sLast, 1);
    EXPECT_EQ(gMenu.controllingPlayer, 2);
    // The menu belongs to player 2, who is idle now. The action in slot 0 is not taken as a
    // substitute, so no handler runs and sLast keeps its -1.
    gLocalInputs[2].menuAction = -1;
    gLocalInputs[0].menuAction = MENU_UP;
    sLast = -1;
    UpdateMenu(gMenu);
    EXPECT_EQ(sLast, -1);
    // A split-screen player outside the four local slots controls nothing.
    gSplitMenuPlayer = 4;
    UpdateMenu(gMenu);
    EXPECT_EQ(sLast, -1);
    EXPECT_EQ(gMenu.controllingPlayer, -1);
}

TEST_F(MenuController, SelectThatMovesTheCursorPlaysTheDownClick) {
    static int32_t sValueCalls;
    sValueCalls = 0;
    // The handler returns its running count, which is never 0 after a call, so a call by mistake
    // would show both in the counter and as a handled click.
    const MENU_ROW_HANDLER countValue = [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return ++sValueCalls; };
    gRows[0] = LiteralRow(L"Row", 3);
    // Handled select normally plays sound 19. This handler moves the cursor, and the controller
    // then plays 21, the click of a down move.
    gRows[0].handlers[MENU_HANDLER_SELECT] = MenuNextSelectableRow;  // a plain row that moves on
    gRows[1] = LiteralRow(L"Row", 3 | ROW_VALUE);
    gRows[1].handlers[MENU_HANDLER_LEFT] = countValue;
    gRows[1].handlers[MENU_HANDLER_RIGHT] = countValue;
    gRows[1].handlers[MENU_HANDLER_SELECT] = countValue;
    gRows[2] = LiteralRow(L"Row", 3);
    gRows[2].handlers[MENU_HANDLER_SELECT] = [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return 1; };
    gRowCount = 3;
    MENU_PAGE page = MakePage(0, CreateFromRows);
    static int32_t sPageInputs;
    sPageInputs = 0;
    OpenAtRest(page);

    Frame(MENU_CONFIRM);
    EXPECT_EQ(page.cursor, 1);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{21});
    // Select on a value row moves on and reaches neither its handlers nor the page's.
    page.input = [](MENU_STATE*, int32_t) -> int32_t { return ++sPageInputs; };
    Frame(MENU_START);
    // The row's handlers and the page callback both stay at zero calls, so moving on from a value
    // row is decided before either is asked.
    EXPECT_EQ(page.cursor, 2);
    EXPECT_EQ(sValueCalls, 0);
    EXPECT_EQ(sPageInputs, 0);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{21});
    // The callback has to go before the next step, since it would take the action in place of row
    // 2's own select handler.
    page.input = nullptr;
    Frame(MENU_CONFIRM);  // handled where it stands
    EXPECT_EQ(page.cursor, 2);
    EXPECT_EQ(TakeSounds(), std::vector<uint32_t>{19});
}

TEST_F(MenuController, MeasuringAPage) {
    struct Case {
        const char* what;
        float labelWidth, valueWidth;
        int16_t rows;
        uint32_t flags;
        float fixedWidth, fixedHeight;
        float width, height;
    };
    const Case cases[] = {
        {"label and value", 96.0f, 40.0f, 3, 0, 0.0f, 0.0f, 168.0f, 58.0f},
        {"label only: no gap", 96.0f, 0.0f, 1, 0, 0.0f, 0.0f, 96.0f, 18.0f},
        {"value only", 0.0f, 50.0f, 2, 0, 0.0f, 0.0f, 50.0f, 38.0f},
        {"arrow column: plus \" >\"", 96.0f, 40.0f, 3, PAGE_ARROW_COLUMN, 0.0f, 0.0f, 184.0f, 58.0f},
        {"fixed size", 96.0f, 40.0f, 3, PAGE_ARROW_COLUMN, 300.0f, 120.0f, 300.0f, 120.0f},
        {"one fixed side is not a fixed size", 96.0f, 40.0f, 3, 0, 300.0f, 0.0f, 168.0f, 58.0f},
        {"no columns", 0.0f, 0.0f, 4, PAGE_ARROW_COLUMN, 0.0f, 0.0f, 0.0f, 0.0f},
        {"no rows", 96.0f, 0.0f, 0, 0, 0.0f, 0.0f, 96.0f, 0.0f},
        {"30 rows", 96.0f, 0.0f, 30, 0, 0.0f, 0.0f, 96.0f, 598.0f},
    };
    // Width is label + 32 + value when both columns exist: 96 + 32 + 40 = 168, and the arrow
    // column adds 16 for two characters. Height is 20 px a row less 2, so 3 rows give 58 and 30
    // give 598. No rows give 0 rather than -2, and a page with no columns has no height whatever
    // its row count. A fixed size counts only when both sides are set.
    for (const Case& c : cases) {
        MENU_PAGE page{};
        page.flags = c.flags;
        page.fixedWidth = c.fixedWidth;
        page.fixedHeight = c.fixedHeight;
        gMenu.currentPage = &page;
        gMenu.labelWidth = c.labelWidth;
        gMenu.valueWidth = c.valueWidth;
        gMenu.rowCount = c.rows;
        MeasureMenuPage(gMenu);
        EXPECT_EQ(gMenu.measuredWidth, c.width) << c.what;
        EXPECT_EQ(gMenu.measuredHeight, c.height) << c.what;
    }
    // The page in the loop is gone by now, so the controller must not keep its address. The row
    // count is cleared with it because no rows were really added.
    gMenu.currentPage = nullptr;
    gMenu.rowCount = 0;
}

TEST_F(MenuController, AddedRowsGrowTheColumns) {
    const wchar_t* texts[3] = {L"Alpha", nullptr, L"Eleven char"};
    gTextTable[40] = L"Ten chars!";
    gTextTable[41] = L"Two\nlines here";
    // The null entry is skipped. The widest text is "Eleven char", 11 characters of 8 px.
    EXPECT_EQ(MeasureWidestText(3, texts), 88.0f);
    // The row and the create function's access to it need static storage: the lambda becomes a
    // plain function pointer and can't capture, and the controller keeps the row's address.
    static MENU_ROW sStatic{};
    sStatic.textId = 41;
    sStatic.valueWidth = 70.0f;
    const MENU_PAGE_CREATE create = [](MENU_STATE*, MENU_PAGE*) {
        EXPECT_EQ(AddMenuRowById(40, 3), 0);
        EXPECT_EQ(AddMenuRowText(L"Short", 0), 1);
        AddMenuRow(&sStatic, 0x13);
    };
    MENU_PAGE page = MakePage(0, create);
    OpenAtRest(page);
    // The longer line of text 41, "lines here", also has 10 characters. Measured as a single line,
    // the text would be wider than 80.
    EXPECT_EQ(gMenu.labelWidth, 80.0f);   // "Ten chars!"; a second line counts on its own
    EXPECT_EQ(gMenu.valueWidth, 70.0f);
    // AddMenuRow replaces the row's flags with its argument, while it keeps the row's own text id
    // and value width.
    EXPECT_EQ(sStatic.flags, 0x13u);
    EXPECT_EQ(gMenu.rows[0]->textId, 40);
    EXPECT_EQ(gMenu.rows[1]->textId, -1);
    // The row was added with flags 0. AddMenuRowText sets ROW_LITERAL itself and marks the text id
    // as -1.
    EXPECT_EQ(gMenu.rows[1]->flags, uint32_t(ROW_LITERAL));
    EXPECT_EQ(gMenu.rows[2], &sStatic);
    EXPECT_EQ(gMenu.width, 80.0f + 32.0f + 70.0f);
    EXPECT_EQ(gMenu.height, 58.0f);
}

TEST_F(MenuController, AThirtyFirstRowIsRefused) {
    static MENU_ROW sExtra{};
    const MENU_PAGE_CREATE create = [](MENU_STATE*, MENU_PAGE*) {
        // Rows by id and rows by text share one index sequence and one limit, so the text rows
        // carry on at 15 and the last one gets 29.
        for (int i = 0; i < 15; i++) EXPECT_EQ(AddMenuRowById(50, 3), i);
        for (int i = 0; i < 15; i++) EXPECT_EQ(AddMenuRowText(L"Entry", 3), 15 + i);
        EXPECT_EQ(AddMenuRowText(L"Entry 31", 3), -1);
        EXPECT_EQ(AddMenuRowById(51, 3), -1);
        // AddMenuRow returns nothing to check, so the flags carry a marker. If the row were
        // accepted, they would become 3.
        sExtra.flags = 0x55;
        AddMenuRow(&sExtra, 3);
    };
    MENU_PAGE page = MakePage(0, create);
    testing::internal::CaptureStderr();
    ShowMenu(&page);
    Frame();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gMenu.rowCount, 30);
    EXPECT_EQ(gMenu.rows[29]->textId, -1);
    EXPECT_EQ(sExtra.flags, 0x55u);  // untouched
    // Three rows were refused while the page was built, yet the message appears once.
    EXPECT_EQ(log, "Menu page holds 30 rows; further rows are not added\n");  // once per page
    EXPECT_EQ(gMenu.height, 598.0f);

    // The page opens again with its 30 rows, and tells it again.
    testing::internal::CaptureStderr();
    // Reopening has to reset both the row count and the mark that the message was given. Otherwise
    // the index checks in the create function would fail and the second log would be empty.
    ShowMenu(&page);
    SettleMenu();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), log);
    EXPECT_EQ(gMenu.rowCount, 30);
}

TEST_F(MenuController, StandardValueHandlers) {
    int32_t flag = 0;
    MENU_ROW row{};
    row.data = &flag;
    row.flags = 3;
    EXPECT_EQ(MenuToggleValue(&gMenu, nullptr, &row), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(MenuToggleValue(&gMenu, nullptr, &row), 1);
    EXPECT_EQ(flag, 0);
    // The set handlers return 1 only when the value changes. The flag is 0 already, so setting it
    // to false counts as not handled.
    EXPECT_EQ(MenuSetValueFalse(&gMenu, nullptr, &row), 0);  // unchanged
    EXPECT_EQ(MenuSetValueTrue(&gMenu, nullptr, &row), 1);
    EXPECT_EQ(MenuSetValueTrue(&gMenu, nullptr, &row), 0);
    EXPECT_EQ(flag, 1);
    // The flag is 1 here, so a toggle or a set to false would change it. Both results of 0
    // therefore come from the row's flags and not from an unchanged value.
    row.flags = 0;  // rows with no flags refuse all three
    EXPECT_EQ(MenuToggleValue(&gMenu, nullptr, &row), 0);
    EXPECT_EQ(MenuSetValueFalse(&gMenu, nullptr, &row), 0);
    EXPECT_EQ(flag, 1);

    struct Case {
        int32_t start;
        bool up;
        int32_t handled, end;
    };
    // 10..50 in steps of 15.
    const Case cases[] = {
        {10, true, 1, 25}, {40, true, 1, 50}, {50, true, 0, 50}, {50, false, 1, 35},
        {20, false, 1, 10}, {10, false, 0, 10},
    };
    for (const Case& c : cases) {
        int32_t value = c.start;
        MENU_VALUE datum{&value, 10, 50, 15, 0};
        row.data = &datum;
        // A step past a limit stops at the limit and still counts as handled: 40 + 15 = 55 becomes
        // 50, and 20 - 15 = 5 becomes 10. Only a value already at the limit returns 0. The row
        // still has no flags, which these two handlers do not mind.
        const int32_t handled = c.up ? MenuIncreaseValue(&gMenu, nullptr, &row) : MenuDecreaseValue(&gMenu, nullptr, &row);
        EXPECT_EQ(handled, c.handled) << c.start << (c.up ? " up" : " down");
        EXPECT_EQ(value, c.end) << c.start << (c.up ? " up" : " down");
    }
}

TEST_F(MenuController, WhichRowsAreValueRows) {
    const MENU_ROW_HANDLER other = [](MENU_STATE*, MENU_PAGE*, MENU_ROW*) -> int32_t { return 1; };
    struct Case {
        const char* what;
        uint32_t flags;
        MENU_ROW_DRAW draw;
        MENU_ROW_HANDLER left, right, select;
        bool value;
    };
    const Case cases[] = {
        {"plain", 3, nullptr, nullptr, nullptr, other, false},
        {"ROW_VALUE", 0x13, nullptr, nullptr, nullptr, other, true},
        {"on/off draw", 3, DrawToggleOnOffRow, nullptr, nullptr, other, true},
        {"yes/no draw", 3, DrawToggleYesNoRow, nullptr, nullptr, other, true},
        {"range draw", 3, DrawRangePercentRow, nullptr, nullptr, other, true},
        {"percent draw", 3, DrawPercentValueRow, nullptr, nullptr, other, true},
        {"left, no select", 3, nullptr, other, nullptr, nullptr, true},
        {"right, toggle select", 3, nullptr, nullptr, other, MenuToggleValue, true},
        {"right, next-row select", 3, nullptr, nullptr, other, MenuNextSelectableRow, true},
        {"left and right, own select", 3, nullptr, other, other, other, false},
        {"neither side", 3, nullptr, nullptr, nullptr, nullptr, false},
    };
    // The flag or one of the value draw functions is enough on its own. Otherwise a left or right
    // handler makes a value row only if select is empty, toggles the value or moves to the next
    // row; any other select handler keeps the row plain.
    for (const Case& c : cases) {
        MENU_ROW row{};
        row.flags = c.flags;
        row.draw = c.draw;
        row.handlers[MENU_HANDLER_LEFT] = c.left;
        row.handlers[MENU_HANDLER_RIGHT] = c.right;
        row.handlers[MENU_HANDLER_SELECT] = c.select;
        EXPECT_EQ(IsMenuValueRow(&row), c.value) << c.what;
    }
    EXPECT_FALSE(IsMenuValueRow(nullptr));
}

TEST_F(MenuController, TheTitleIsPublishedWhileThePageIsUpOrSwitching) {
    gTextTable[12] = L"Options";
    MENU_PAGE byId = MakePage(PAGE_OUT_BOTTOM);
    byId.title = 12;
    MENU_PAGE literal = MakePage(PAGE_OUT_BOTTOM);
    // The page has MENU_NO_TITLE as its id, so the title can only come from the literal text.
    literal.titleText = L"Extras";
    MENU_PAGE custom = MakePage(PAGE_CUSTOM);
    custom.titleText = L"Custom";

    OpenAtRest(byId);
    EXPECT_STREQ(gMenu.title, L"Options");
    EXPECT_EQ(gTitlePublished, 1);
    EXPECT_STREQ(gPublishedTitle, L"Options");

    // Nothing but a publish sets this again, so clearing it before each step shows whether that
    // step's frames published a title.
    gTitlePublished = 0;
    ShowMenu(&literal);  // switching: the old title stays up while it slides out
    Frame();
    EXPECT_EQ(gTitlePublished, 1);
    SettleMenu();
    EXPECT_STREQ(gPublishedTitle, L"Extras");

    gTitlePublished = 0;
    ShowMenu(nullptr);  // closing: nothing is published
    Frame();
    EXPECT_EQ(gTitlePublished, 0);
    SettleMenu();

    ShowMenu(&custom);
    SettleMenu();
    EXPECT_STREQ(gMenu.title, L"Custom");
    // A page that draws itself still has its title in gMenu, where other code can read it, but the
    // title is not published.
    EXPECT_EQ(gTitlePublished, 0);

    MENU_PAGE none = MakePage(0);
    EXPECT_EQ(GetMenuPageTitle(&none), nullptr);
    none.title = 600;  // beyond the text table
    EXPECT_EQ(GetMenuPageTitle(&none), nullptr);
}

TEST_F(MenuController, AQuestionAnswerSurvivesOnlyTheSwitchAwayFromTheQuestion) {
    MENU_PAGE page = MakePage(0);
    // The question page is a global. The test changes its create function, and opening it may
    // change more, so the whole page is saved and put back at the end.
    const MENU_PAGE savedQuestion = gQuestionPage;
    gQuestionPage.create = CreateThreeRows;
    ShowMenu(&gQuestionPage);
    SettleMenu();
    gQuestionAnswer = 2;
    ShowMenu(&page);
    SettleMenu();
    EXPECT_EQ(gQuestionAnswer, 2);
    ShowMenu(&page);
    SettleMenu();
    // The first switch left the question page and kept the answer for the page that follows. This
    // one starts from an ordinary page, so the old answer is cleared.
    EXPECT_EQ(gQuestionAnswer, 0);
    gQuestionPage = savedQuestion;
}

TEST_F(MenuController, TheFrontendCameraMovesUnlessARaceTheEditorOrATestDriveRuns) {
    Frame();
    EXPECT_EQ(gFake.cameraUpdates, 1);
    gBackgroundRaceActive = 1;
    Frame();
    gBackgroundRaceActive = 0;
    gEditorActive = true;
    Frame();
    gEditorActive = false;
    gSession.gameMode = GAME_MODE_TEST_DRIVE;
    Frame();
    // Each condition was set with the others off, so each one stops the camera by itself. The
    // count is still 1 from the first frame.
    EXPECT_EQ(gFake.cameraUpdates, 1);
}

TEST_F(MenuController, TheProgramLogoFadesWithTheTitleScreenFlag) {
    gTitleLogoFlag = 1;
    // An eighth of a second is exact in binary, as are its multiples here, so the alphas can be
    // compared for equality.
    gFrameDt = 0.125f;
    for (int i = 0; i < 7; i++) Frame();
    // The alpha grows by 0.125 a frame, reaches 0.5 in the fourth and stays there for the other
    // three. The logo is drawn in all seven frames.
    EXPECT_EQ(gMenuLogoAlpha, 0.5f);  // held at half
    ASSERT_EQ(gFake.logoAlphas.size(), 7u);
    EXPECT_EQ(gFake.logoAlphas[0], 0.25f);
    EXPECT_EQ(gFake.logoAlphas.back(), 1.0f);  // drawn with twice the value
    gTitleLogoFlag = 0;
    gFake.logoAlphas.clear();
    for (int i = 0; i < 6; i++) Frame();
    EXPECT_EQ(gMenuLogoAlpha, 0.0f);
    // The alpha falls to 0.375, 0.25 and 0.125, drawn as twice that, and reaches 0 in the fourth
    // frame. The last three frames draw nothing.
    EXPECT_EQ(gFake.logoAlphas, (std::vector<float>{0.75f, 0.5f, 0.25f}));  // not drawn once faded out

    // A page that draws itself hides the logo.
    gTitleLogoFlag = 1;
    MENU_PAGE custom = MakePage(PAGE_CUSTOM);
    OpenAtRest(custom);
    // The log is emptied once the page is at rest, so only the next frame counts and not what was
    // drawn on the way there.
    gFake.logoAlphas.clear();
    Frame();
    EXPECT_TRUE(gFake.logoAlphas.empty());
}

} // namespace
