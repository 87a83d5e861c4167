// The editor's command handler and undo stack: edits on a copy, snapshots
// before each change, the cursor turned with the camera, placing and
// deleting objects and pickups, the track settings, the carousels and the
// dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/circuit.h"
#include "editor/draft_slots.h"
#include "editor/editor_commands.h"
#include "editor/editor_state_fixture.h"
#include "editor/editor_view.h"
#include "editor/module_catalogue.h"
#include "editor/track_draft.h"

namespace fs = std::filesystem;
using namespace ks_editor;

namespace {

// Runs commands straight through the handler: a test sets the mode and the globals, calls Do, then
// checks globals, sounds and the returned value. A return of 0 does not mean that nothing
// happened; selecting a row in the track settings returns 0 and still moves the row.
class EditorCommands : public kstest::EditorStateTest {
protected:
    // Has to end a pending switch as well: MenuBarRowsOpenTheirModes calls it while the previous
    // row's target mode is still waiting, and expects the next command to run.
    void SetMode(int32_t mode) { ks_editor::SetEditorMode(mode); }
    int32_t Do(int32_t action) { return HandleEditorCommand(nullptr, action); }
    // Selects the first palette entry of `category` for which `pick` holds.
    bool SelectEntry(int32_t category, bool (*pick)(const Decoration&))
    {
        // The lists hold indexes into gEditorPalette, while the selection is a category and a row
        // within its list. When nothing matches, the selection stays as it was, so callers assert
        // on the result.
        const std::vector<int32_t>& list = gEditorPaletteLists[category];
        for (size_t row = 0; row < list.size(); ++row)
            if (pick(gEditorPalette[size_t(list[row])])) {
                gEditorPaletteCategory = category;
                gEditorPaletteRow = int32_t(row);
                return true;
            }
        return false;
    }
};

TEST_F(EditorCommands, ThirtyThreeEditsKeepThirtyTwoSnapshots)
{
    SetMode(TrackSettings);
    gEditorDialogRow = 0;
    // Row 0 is the width, and each ActionRight widens the track by one column after storing a
    // snapshot.
    for (int i = 0; i < 33; ++i) ASSERT_EQ(Do(ActionRight), 1);
    EXPECT_EQ(gEditorTrack.width, 16 + 33);
    ASSERT_EQ(gEditorUndo.size(), 32u);
    // The snapshots hold the widths before each edit, 16 to 48. With room for 32, the one with 16
    // is gone, so 32 undos step from 49 down to 17 and empty the stack.
    for (int i = 0; i < 32; ++i) UndoLastEdit();
    EXPECT_EQ(gEditorTrack.width, 17) << "the snapshot from before the first edit was dropped";
    EXPECT_TRUE(gEditorUndo.empty());
    EXPECT_EQ(gEditorStatus, L"Last edit undone.");
}

// Tries the empty stack through Action6 in the menu and through a direct call. Neither may touch
// the status, the track or the sounds, although Action6 still returns 1.
TEST_F(EditorCommands, UndoWithoutSnapshotsChangesNothing)
{
    gEditorStatus = L"before";
    gEditorTrack.name = "kept";
    SetMode(Menu);
    EXPECT_EQ(Do(Action6), 1);
    UndoLastEdit();
    EXPECT_EQ(gEditorStatus, L"before");
    EXPECT_EQ(gEditorTrack.name, "kept");
    EXPECT_TRUE(TakeSounds().empty());
}

TEST_F(EditorCommands, UndoRestoresEveryPartOfTheTrack)
{
    gEditorTrack = BuildStarterCircuit();
    gEditorTrack.pickups = {{1000, 0, 1000}};
    gEditorTrack.objects.resize(1);
    gEditorTrack.objects[0] = gEditorPalette[0];
    const EditorTrack before = gEditorTrack;
    PushUndoSnapshot();
    // Swaps out the whole track after the snapshot, so the pickup and the object checked below can
    // only come from the undo.
    gEditorTrack = EditorTrack{};
    gEditorTrack.width = 3;
    UndoLastEdit();
    EXPECT_EQ(gEditorTrack.width, before.width);
    EXPECT_EQ(gEditorTrack.height, before.height);
    EXPECT_EQ(gEditorTrack.name, before.name);
    EXPECT_EQ(gEditorTrack.cells, before.cells);
    ASSERT_EQ(gEditorTrack.pickups.size(), 1u);
    ASSERT_EQ(gEditorTrack.objects.size(), 1u);
    // Decorations are compared by model path, which shows that the object's contents came back and
    // not just an entry in the list.
    EXPECT_EQ(gEditorTrack.objects[0].modelPath, before.objects[0].modelPath);
    EXPECT_FALSE(gEditorSceneFaces.empty()) << "the scene is rebuilt";
}

// The yaw is taken to the nearest quarter turn: 0.3 counts as 0, 1.5 as one quarter and 3.1 as
// two. 4.7 is three quarters and -1.6 is minus one, the same direction, so Up adds a column for
// both. The last case is an unknown action, which returns 1 and moves nothing.
TEST_F(EditorCommands, CursorStepsTurnWithTheCamera)
{
    struct Case {
        float yawTarget;
        int32_t action;
        int32_t dColumn, dRow;
    } cases[] = {
        {0.0f, ActionUp, 0, 1},     {0.0f, ActionRight, 1, 0},  {0.3f, ActionDown, 0, -1},
        {1.5f, ActionUp, -1, 0},    {1.5f, ActionRight, 0, 1},  {3.1f, ActionUp, 0, -1},
        {-1.6f, ActionUp, 1, 0},    {4.7f, ActionUp, 1, 0},     {0.0f, ActionBack + 100, 0, 0},
    };
    for (const Case& c : cases) {
        SetMode(PlaceModules);
        gEditorCursorColumn = gEditorCursorRow = 7;
        // Only the target is set, because steps follow the direction the camera is turning to.
        gEditorYawTarget = c.yawTarget;
        EXPECT_EQ(Do(c.action), 1);
        EXPECT_EQ(gEditorCursorColumn, 7 + c.dColumn) << "yaw " << c.yawTarget << " action " << c.action;
        EXPECT_EQ(gEditorCursorRow, 7 + c.dRow) << "yaw " << c.yawTarget << " action " << c.action;
    }
    // The object cursor steps 125 units and stays on the grid.
    SetMode(PlaceObjects);
    // With yaw 0, Left would take x from 0 to -125 and is held at 0, while Up takes z from 2940 to
    // 3065. The cell cursor follows at 1000 units a cell, which gives column 0 and row 3.
    gEditorYawTarget = 0.0f;
    gEditorObjectCursorX = 0.0f;
    gEditorObjectCursorZ = 2940.0f;
    Do(ActionLeft);
    Do(ActionUp);
    EXPECT_FLOAT_EQ(gEditorObjectCursorX, 0.0f);
    EXPECT_FLOAT_EQ(gEditorObjectCursorZ, 3065.0f);
    EXPECT_EQ(gEditorCursorColumn, 0);
    EXPECT_EQ(gEditorCursorRow, 3);
}

TEST_F(EditorCommands, PlacingAnObjectReplacesOnlyItsDuplicate)
{
    SetMode(PlaceObjects);
    // A negative liveType keeps the pickup entries, types 30 and 50, out of the choice.
    ASSERT_TRUE(SelectEntry(2, [](const Decoration& d) { return d.liveType < 0; }));
    gEditorObjectCursorX = 3000.0f;
    gEditorObjectCursorZ = 4000.0f;
    gEditorElevation = 2;
    EXPECT_EQ(Do(ActionSelect), 1);
    EXPECT_EQ(Do(ActionSelect), 1);
    ASSERT_EQ(gEditorTrack.objects.size(), 1u) << "the same object twice leaves one";
    EXPECT_EQ(gEditorStatus, L"Pickup placed.");
    EXPECT_TRUE(Played(TakeSounds(), "placemod"));
    // Its lowest point rests on the elevation level.
    float lowest = -1e30f;
    for (const Face& f : GetDecorationFaces(gEditorTrack.objects[0], false))
        for (int i = 0; i < f.count; ++i) lowest = std::max(lowest, f.positions[i].y);
    // Each elevation level is 125 units up: level 2 gives 2 x -125 = -250.
    EXPECT_NEAR(lowest, -250.0f, 0.01f);

    // The lambda captures nothing, since gEditorTrack is a global; a capture would stop it from
    // converting to the function pointer SelectEntry takes.
    ASSERT_TRUE(SelectEntry(2, [](const Decoration& d) { return d.liveType < 0 && d.name != gEditorTrack.objects[0].name; }));
    EXPECT_EQ(Do(ActionSelect), 1);
    EXPECT_EQ(gEditorTrack.objects.size(), 2u) << "another object at the spot stays";
    // Three placements make three snapshots, so replacing the duplicate counts as an edit of its
    // own.
    EXPECT_EQ(gEditorUndo.size(), 3u);

    // One press removes both objects at the cursor, not just the one placed last.
    EXPECT_EQ(Do(Action7), 1);
    EXPECT_TRUE(gEditorTrack.objects.empty());
    EXPECT_EQ(gEditorStatus, L"Item deleted.");
    EXPECT_TRUE(Played(TakeSounds(), "delete"));
}

TEST_F(EditorCommands, EveryPlacementClearsPickupsWithinOneUnit)
{
    struct Case {
        int32_t category;
        bool (*pick)(const Decoration&);
    } cases[] = {
        {0, [](const Decoration& d) { return d.liveType == 30; }},
        {0, [](const Decoration& d) { return d.liveType == 50; }},
        {2, [](const Decoration& d) { return d.liveType < 0; }},
    };
    for (const Case& c : cases) {
        gEditorTrack = EditorTrack{};
        // The distance is measured on x and z separately and ignores height. Around (2000, 3000)
        // the first pickup is off by 0.5 and 0.9, more than one unit in a straight line, yet it
        // goes, as does the last at 0.8. The middle two are 1.5 off on one axis and stay, in their
        // old order.
        gEditorTrack.pickups = {{2000.5f, -250, 3000.9f}, {2001.5f, 0, 3000}, {2000, 0, 2998.5f}, {1999.2f, 0, 3000}};
        SetMode(PlaceObjects);
        ASSERT_TRUE(SelectEntry(c.category, c.pick));
        gEditorObjectCursorX = 2000.0f;
        gEditorObjectCursorZ = 3000.0f;
        EXPECT_EQ(Do(ActionSelect), 1);
        // Exactly two also shows that the placed entry, even one of type 30 or 50, is not added to
        // the pickups list.
        ASSERT_EQ(gEditorTrack.pickups.size(), 2u) << GetSelectedPaletteEntry().name;
        EXPECT_FLOAT_EQ(gEditorTrack.pickups[0].x, 2001.5f);
        EXPECT_FLOAT_EQ(gEditorTrack.pickups[1].z, 2998.5f);
    }
    // A pickup entry sits 60 units above the level, unturned.
    gEditorObjectYaw = 3;
    ASSERT_TRUE(SelectEntry(0, [](const Decoration& d) { return d.liveType == 30; }));
    const Decoration d = MakePlacementDecoration();
    EXPECT_FLOAT_EQ(d.position.y, -60.0f);
    EXPECT_EQ(d.yawSteps, 0);
}

TEST_F(EditorCommands, FixedOrientationObjectsDoNotRotate)
{
    struct Case {
        int32_t category;
        bool (*pick)(const Decoration&);
        bool vertical;
        int32_t yaw, pitch;
        bool rotates;
    } cases[] = {
        {0, [](const Decoration& d) { return d.liveType == 30; }, false, 0, 0, false},
        {0, [](const Decoration& d) { return d.liveType == 50; }, true, 0, 0, false},
        {2, [](const Decoration& d) { return d.liveType < 0; }, false, 1, 0, true},
        {2, [](const Decoration& d) { return d.liveType < 0; }, true, 0, 1, true},
    };
    // Action6 turns the selected object one step, in pitch when gEditorRotateVertical is set and
    // otherwise in yaw. Types 30 and 50 keep both angles and play no sound, but the command still
    // returns 1.
    for (const Case& c : cases) {
        SetMode(PlaceObjects);
        ASSERT_TRUE(SelectEntry(c.category, c.pick));
        gEditorObjectYaw = gEditorObjectPitch = 0;
        gEditorRotateVertical = c.vertical;
        // Empties the recorded sounds, so the check below hears only this case's Action6.
        TakeSounds();
        EXPECT_EQ(Do(Action6), 1);
        EXPECT_EQ(gEditorObjectYaw, c.yaw);
        EXPECT_EQ(gEditorObjectPitch, c.pitch);
        EXPECT_EQ(Played(TakeSounds(), "rotate"), c.rotates);
    }
    // The selection is still the last case's object, which can turn. Objects have eight steps, so
    // 7 goes back to 0.
    gEditorObjectYaw = 7;
    gEditorRotateVertical = false;
    Do(Action6);
    EXPECT_EQ(gEditorObjectYaw, 0) << "steps wrap after 7";
    SetMode(PlaceModules);
    // Modules turn in quarters, so their rotation wraps after 3 where an object's wraps after 7.
    gEditorRotation = 3;
    Do(Action6);
    EXPECT_EQ(gEditorRotation, 0);
    EXPECT_TRUE(Played(TakeSounds(), "rotate"));
}

TEST_F(EditorCommands, TrackSettingsRowsAndGridErrors)
{
    SetMode(TrackSettings);
    gEditorDialogRow = 0;
    EXPECT_EQ(Do(ActionSelect), 0) << "the handler plays the row sound itself";
    EXPECT_EQ(gEditorDialogRow, 1);
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"21"});

    // A track one column wide cannot shrink. The command returns 1 and leaves a message, but the
    // width stays as it is.
    gEditorTrack.width = 1;
    gEditorDialogRow = 0;
    gEditorStatus.clear();
    EXPECT_EQ(Do(ActionLeft), 1);
    EXPECT_FALSE(gEditorStatus.empty()) << "the grid operation's message";
    EXPECT_EQ(gEditorTrack.width, 1);
    // A refused edit must not store a snapshot, or the next undo would restore an identical track
    // and seem to do nothing.
    EXPECT_TRUE(gEditorUndo.empty());
    EXPECT_FALSE(Played(TakeSounds(), "warning"));

    // Row 4 is the Back row: it has no value to change, so Left returns 0.
    gEditorDialogRow = 4;
    EXPECT_EQ(Do(ActionLeft), 0);
    gEditorDialogRow = 0;
    EXPECT_EQ(Do(ActionUp), 1);
    EXPECT_EQ(gEditorDialogRow, 4) << "rows wrap";

    gEditorTrack.width = 16;
    // Column 15 is the last of 16. After the shrink the valid columns are 0 to 14, so the cursor
    // has to move in by one.
    gEditorCursorColumn = 15;
    gEditorDialogRow = 0;
    Do(ActionLeft);
    EXPECT_EQ(gEditorTrack.width, 15);
    EXPECT_EQ(gEditorCursorColumn, 14) << "the cursor stays on the grid";
    gEditorDialogRow = 2;
    Do(ActionRight);
    // One snapshot comes from the shrink to 15 and one from row 2; the refused shrink at width 1
    // added none.
    EXPECT_EQ(gEditorUndo.size(), 2u);
    gEditorDialogRow = 4;
    EXPECT_EQ(Do(ActionSelect), 1);
    EXPECT_EQ(gEditorTargetMode, Menu) << "Back slides the panel out";
}

TEST_F(EditorCommands, ModuleCarouselStopsAtTheLastVariant)
{
    int32_t category = -1;
    // Takes the first category with at least three variants, which by the catalogue table is the
    // straights, with seven.
    for (int32_t c = 0; c < kModuleCategoryCount && category < 0; ++c)
        if (CollectModuleVariants(kModuleCategories[c].firstStyleDefault).size() >= 3) category = c;
    ASSERT_GE(category, 0);
    gEditorCategory = category;
    gEditorModule = kModuleCategories[category].firstStyleDefault;
    SetMode(ModulePalette);
    const std::vector<int32_t> chain = GetActiveVariants(category);
    // Presses Up once more than the chain has entries. From 155 six presses reach 161, and the
    // remaining two must stay there instead of wrapping, still returning 1.
    for (size_t i = 0; i <= chain.size(); ++i) EXPECT_EQ(Do(ActionUp), 1);
    EXPECT_EQ(gEditorModule, chain.back());
    EXPECT_FALSE(Played(TakeSounds(), "21")) << "the controller plays the sound in the carousel";
    Do(ActionDown);
    EXPECT_EQ(gEditorModule, chain[chain.size() - 2]);

    // One-variant chains are not handled; Left and Right change the category.
    int32_t single = -1;
    // Both conditions are needed: the square corner has one variant per style but two styles, so
    // its defaults differ. Equal defaults mark a one-style category such as the start grid.
    for (int32_t c = 0; c < kModuleCategoryCount && single < 0; ++c)
        if (CollectModuleVariants(kModuleCategories[c].firstStyleDefault).size() == 1 &&
            kModuleCategories[c].firstStyleDefault == kModuleCategories[c].secondStyleDefault)
            single = c;
    ASSERT_GE(single, 0);
    gEditorCategory = single;
    gEditorModule = kModuleCategories[single].firstStyleDefault;
    EXPECT_EQ(Do(ActionUp), 0);
    gEditorCategory = 0;
    // Left from category 0 wraps to the last one, yet the scroll target goes on to -1. It is a
    // running position, not a category index.
    gEditorPaletteScrollTarget = 0.0f;
    EXPECT_EQ(Do(ActionLeft), 1);
    EXPECT_EQ(gEditorCategory, kModuleCategoryCount - 1);
    EXPECT_EQ(gEditorModule, kModuleCategories[kModuleCategoryCount - 1].firstStyleDefault);
    EXPECT_FLOAT_EQ(gEditorPaletteScrollTarget, -1.0f);
    EXPECT_EQ(Do(ActionSelect), 1);
    EXPECT_EQ(gEditorTargetMode, PlaceModules);
    EXPECT_EQ(gEditorStatus, L"Module selected. Tab opens the menu; Z/C change variants.");
}

TEST_F(EditorCommands, ObjectCarouselSkipsEmptyCategories)
{
    SetMode(ObjectPalette);
    // Clears the lists directly to fake empty categories; the FilterEditorPalette call below fills
    // them again.
    for (int c : {0, 1, 3}) gEditorPaletteLists[c].clear();
    gEditorPaletteCategory = 2;
    gEditorPaletteRow = 1;
    EXPECT_EQ(Do(ActionUp), 0) << "every neighbour is empty";
    EXPECT_EQ(Do(ActionDown), 0);
    EXPECT_EQ(gEditorPaletteCategory, 2);

    FilterEditorPalette();
    gEditorPaletteLists[1].clear();
    gEditorPaletteCategory = 2;
    // Up moves to lower category numbers: from 2 past the empty 1 to 0, and from 0 round to 3.
    EXPECT_EQ(Do(ActionUp), 1);
    EXPECT_EQ(gEditorPaletteCategory, 0) << "the empty category 1 is passed over";
    EXPECT_EQ(Do(ActionUp), 1);
    EXPECT_EQ(gEditorPaletteCategory, 3) << "wraps";

    gEditorPaletteCategory = 0;
    const int32_t n = int32_t(gEditorPaletteLists[0].size());
    // With a single row, n - 1 would be 0 and the wrap below could not be told from no movement.
    ASSERT_GE(n, 2);
    gEditorPaletteRow = 0;
    EXPECT_EQ(Do(ActionLeft), 1);
    EXPECT_EQ(gEditorPaletteRow, n - 1);
    // Action6 starts the search here and returns 0, although the state has changed.
    EXPECT_EQ(Do(Action6), 0);
    EXPECT_TRUE(gEditorSearchActive);
    EXPECT_EQ(Do(ActionBack), 1);
    EXPECT_FALSE(gEditorSearchActive) << "Back ends the search first";
    EXPECT_EQ(gEditorMode, ObjectPalette);
    // Entering object placement puts the object cursor on the cell cursor at 1000 units a cell, so
    // column 4 and row 9 become 4000 and 9000.
    gEditorCursorColumn = 4;
    gEditorCursorRow = 9;
    EXPECT_EQ(Do(ActionSelect), 1);
    EXPECT_EQ(gEditorTargetMode, PlaceObjects);
    EXPECT_FLOAT_EQ(gEditorObjectCursorX, 4000.0f);
    EXPECT_FLOAT_EQ(gEditorObjectCursorZ, 9000.0f);
}

TEST_F(EditorCommands, MenuBarRowsOpenTheirModes)
{
    // Indexed by menu row, so the order here has to match the order of the menu bar.
    const int32_t modes[8] = {ModulePalette, ObjectPalette, TrackSettings, SaveDialog,
                              NewDialog,     LoadDialog,    ExportProgress, LeaveDialog};
    for (int row = 0; row < 8; ++row) {
        SetMode(Menu);
        gEditorMenuPage.cursor = row;
        // Raised again for each row, because selecting lowers it to 0 and the check would
        // otherwise pass without the command doing anything.
        gEditorMenuBarTarget = 1.0f;
        EXPECT_EQ(Do(ActionSelect), 1);
        EXPECT_EQ(gEditorTargetMode, modes[row]) << row;
        EXPECT_EQ(gEditorMenuBarTarget, 0.0f);
    }
    SetMode(Menu);
    gEditorMenuPage.cursor = 0;
    Do(ActionUp);
    EXPECT_EQ(gEditorMenuPage.cursor, 7);
    EXPECT_EQ(Do(ActionLeft), 0);
    Do(ActionBack);
    EXPECT_EQ(gEditorTargetMode, PlaceModules);
    // Nothing runs while a switch is pending.
    gEditorMenuPage.cursor = 3;
    EXPECT_EQ(Do(ActionDown), 1);
    EXPECT_EQ(gEditorMenuPage.cursor, 3);
}

// Points the drafts folder at a scratch directory, so saving and scanning touch only files made by
// the test.
class EditorCommandsWithDrafts : public EditorCommands {
protected:
    void SetUp() override
    {
        EditorCommands::SetUp();
        env_.set("KESTRUNE_EDITOR_DRAFTS", drafts_.path().string());
    }
    // Declared before env_ and so destroyed after it: the directory object outlives the setting
    // that holds its path.
    kstest::ScratchDir drafts_;
    kstest::ScopedEnv env_;
};

TEST_F(EditorCommandsWithDrafts, SaveAndReturnStaysWhenTheSaveFails)
{
    // A plain file stands where the drafts directory should be. Nothing can be created beneath a
    // file, so the save has to fail.
    drafts_.write("blocked/x", "");
    env_.set("KESTRUNE_EDITOR_DRAFTS", (drafts_.path() / "blocked/x").string());
    SetMode(LeaveDialog);
    gEditorDialogRow = 1;
    gEditorRequest = 0;
    EXPECT_EQ(Do(ActionSelect), 1);
    EXPECT_EQ(gEditorRequest, 0) << "the editor stays open";
    EXPECT_EQ(gEditorMode, LeaveDialog);
    EXPECT_TRUE(Played(TakeSounds(), "warning"));

    env_.set("KESTRUNE_EDITOR_DRAFTS", drafts_.path().string());
    gEditorTrack.name = "Leaving";
    // Repeats the command without reopening the dialog, which relies on the failed attempt having
    // left both mode and row in place.
    EXPECT_EQ(Do(ActionSelect), 1);
    // -1 asks for the editor to close; it may be set only once the draft is written.
    EXPECT_EQ(gEditorRequest, -1);
    EXPECT_EQ(gEditorNameText, "Leaving");
    ScanTrackDrafts();
    EXPECT_EQ(gEditorDraftPaths.size(), 1u);
}

TEST_F(EditorCommandsWithDrafts, ReplaceInstallsEachKindUndoably)
{
    EditorTrack draft = BuildStarterCircuit();
    draft.name = "From draft";
    SaveTrackDraft(draft, drafts_.path() / "track0001.kttrack");
    ScanTrackDrafts();
    ASSERT_EQ(gEditorDraftPaths.size(), 1u);

    struct Case {
        bool fromDraft;
        int32_t kind;
        std::string name;
        int32_t width;
    } cases[] = {{true, 0, "From draft", draft.width}, {false, 1, "First circuit", BuildStarterCircuit().width},
                 {false, 0, "New track", 16}};
    for (const Case& c : cases) {
        gEditorTrack = EditorTrack{};
        // The cursor at 39, 39 is on a 40 by 40 grid but outside a 16 by 16 one, so installing a
        // smaller track has to pull it back in.
        gEditorTrack.width = gEditorTrack.height = 40;
        gEditorTrack.name = "Before";
        gEditorCursorColumn = gEditorCursorRow = 39;
        gEditorUndo.clear();
        SetMode(c.fromDraft ? LoadDialog : NewDialog);
        // In the new-track dialog the row is the kind itself: 0 gives the empty track and 1 the
        // starter circuit. For a draft, row 0 is the only file listed.
        gEditorDialogRow = c.fromDraft ? 0 : c.kind;
        EXPECT_EQ(Do(ActionSelect), 1);
        EXPECT_EQ(gEditorMode, ReplaceDialog);
        EXPECT_EQ(gEditorReplaceFromDraft, c.fromDraft);
        // The question opens on the row that does not replace, so one step down is needed before
        // Select confirms.
        Do(ActionDown);
        EXPECT_EQ(Do(ActionSelect), 1);
        EXPECT_EQ(gEditorTrack.name, c.name);
        EXPECT_EQ(gEditorTrack.width, c.width);
        EXPECT_LT(gEditorCursorColumn, gEditorTrack.width);
        EXPECT_EQ(gEditorMode, Menu);
        // Getting "Before" back shows that the install stored a snapshot before it overwrote the
        // track.
        UndoLastEdit();
        EXPECT_EQ(gEditorTrack.name, "Before") << c.name;
    }

    // A selected draft outside the list fails with the out-of-range message.
    SetMode(ReplaceDialog);
    gEditorReplaceFromDraft = true;
    // Only index 0 exists. The command still returns 1, but the dialog stays open and the track
    // keeps the name the last undo restored.
    gEditorSelectedDraft = 5;
    gEditorDialogRow = 1;
    EXPECT_EQ(Do(ActionSelect), 1);
    EXPECT_EQ(gEditorTrack.name, "Before");
    EXPECT_EQ(gEditorMode, ReplaceDialog);
}

TEST_F(EditorCommandsWithDrafts, DialogRowsWrapAndNameEditingFollowsRowZero)
{
    struct Case {
        int32_t mode, rows;
    } cases[] = {{SaveDialog, 3}, {NewDialog, 3}, {LeaveDialog, 3}, {ReplaceDialog, 2}, {LoadDialog, 1}};
    for (const Case& c : cases) {
        SetMode(c.mode);
        gEditorDialogRow = 0;
        // From row 0, Up wraps to the last row. LoadDialog has one row while no draft is listed,
        // so both steps leave it on 0.
        Do(ActionUp);
        EXPECT_EQ(gEditorDialogRow, c.rows - 1) << c.mode;
        EXPECT_FALSE(gEditorNameEditActive);
        Do(ActionDown);
        EXPECT_EQ(gEditorDialogRow, 0);
        EXPECT_EQ(gEditorNameEditActive, c.mode == SaveDialog);
    }
    SetMode(SaveDialog);
    gEditorNameEditActive = true;
    // On the name row Select only ends typing and moves to row 1; the second Select, from row 1,
    // does the saving.
    Do(ActionSelect);
    EXPECT_EQ(gEditorDialogRow, 1);
    EXPECT_FALSE(gEditorNameEditActive);
    gEditorNameText = "Saved one";
    Do(ActionSelect);
    EXPECT_EQ(gEditorMode, Menu);
    // The test never scans here, so the save itself must refresh the draft labels.
    ASSERT_EQ(gEditorDraftLabels.size(), 1u);
    EXPECT_NE(gEditorDraftLabels[0].find(L"Saved one"), std::wstring::npos);
}

} // namespace
