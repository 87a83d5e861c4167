// Module footprints and the grid edits on the generated theme: a failed edit
// leaves the track as it was.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "editor/editor_state.h"
#include "editor/module_grid.h"
#include "editor/theme_fixture.h"

using namespace ks_editor;

namespace {

// Checks which cells a module covers and how placing, removing, resizing and moving change an
// EditorTrack. Place, resize and move calls go through Edit, which runs them on the caller's
// track, turns a runtime_error into its message and has SameTrack confirm that the track did not
// change. An edit that passes leaves its result in the track, so later steps of a test build on
// earlier ones. The tests use local tracks, except for the cursor lookup, which reads globals that
// are set and then put back.
constexpr int32_t kStraight = 155;      // one cell
constexpr int32_t kLongStraight = 156;  // two cells along z
constexpr int32_t kCorner = 105;

// Compares size, name, cells and the x and z of pickups and objects. Heights and the other object
// fields are not part of the comparison.
bool SameTrack(const EditorTrack& a, const EditorTrack& b)
{
    if (a.width != b.width || a.height != b.height || a.name != b.name || a.cells != b.cells) return false;
    // Equal counts are settled first, so the loops below can index b with a's positions.
    if (a.pickups.size() != b.pickups.size() || a.objects.size() != b.objects.size()) return false;
    for (size_t i = 0; i < a.pickups.size(); ++i)
        if (a.pickups[i].x != b.pickups[i].x || a.pickups[i].z != b.pickups[i].z) return false;
    for (size_t i = 0; i < a.objects.size(); ++i)
        if (a.objects[i].position.x != b.objects[i].position.x || a.objects[i].position.z != b.objects[i].position.z)
            return false;
    return true;
}

class ModulePlacement : public kstest::GeneratedThemeTest {
protected:
    // Runs an edit; returns its message ("" when it passed). A failed edit
    // must leave the track unchanged.
    static std::string Edit(EditorTrack& t, const std::function<void(EditorTrack&)>& edit)
    {
        // The copy has to be taken before the edit runs, since the edit changes t in place.
        const EditorTrack before = t;
        try {
            edit(t);
        } catch (const std::runtime_error& e) {
            // EXPECT rather than ASSERT, which cannot be used in a function that returns a value;
            // the message is still returned after a mismatch.
            EXPECT_TRUE(SameTrack(t, before)) << e.what();
            return e.what();
        }
        return "";
    }
};

} // namespace

TEST_F(ModulePlacement, FootprintsFollowTheQuarterTurnRule)
{
    // The second cell starts at z + 1 and turns with the module: 0 gives +z, 1 gives +x, 2 gives
    // -z, 3 gives -x. Rotation 5 counts as 1 here, although PlaceModule refuses even 4.
    const struct {
        int32_t rotation;
        GridCell second;
    } cases[] = {{0, {10, 11}}, {1, {11, 10}}, {2, {10, 9}}, {3, {9, 10}}, {5, {11, 10}}};
    for (const auto& c : cases) {
        const auto cells = GetModuleFootprint(gEditorAssets, kLongStraight, c.rotation, 0, 10, 10);
        // Stops the test on a wrong count, because cells[1] is read below.
        ASSERT_EQ(cells.size(), 2u);
        EXPECT_EQ(cells[0], (GridCell{10, 10}));
        EXPECT_EQ(cells[1], c.second) << "rotation " << c.rotation;
    }
    // A quarter turn takes x, z to z, -x before the origin is added: x = 100 + 3, y = 200 + 2, z =
    // 300 - 1.
    const VECTOR3 p = RotateOffset(1, {1, 2, 3}, {100, 200, 300});
    EXPECT_EQ(p.x, 103.0f);
    EXPECT_EQ(p.y, 202.0f);
    EXPECT_EQ(p.z, 299.0f);
    EditorTrack t;
    for (int32_t module : {-1, 198})
        EXPECT_EQ(Edit(t, [&](EditorTrack& x) { PlaceModule(x, gEditorAssets, module, 0, 0, 1, 1); }),
                  "Unknown track module.");
}

TEST_F(ModulePlacement, PlacingOverModulesRemovesOnlyThose)
{
    EditorTrack t;
    // The numbers after the module are rotation, elevation, column and row. An EditorCell holds
    // module, rotation and elevation.
    ASSERT_EQ(Edit(t, [](EditorTrack& x) { PlaceModule(x, gEditorAssets, kStraight, 0, 0, 3, 3); }), "");
    ASSERT_EQ(Edit(t, [](EditorTrack& x) { PlaceModule(x, gEditorAssets, kStraight, 0, 0, 4, 3); }), "");
    ASSERT_EQ(Edit(t, [](EditorTrack& x) { PlaceModule(x, gEditorAssets, kCorner, 1, 2, 8, 8); }), "");
    // A two-cell straight along x over both one-cell straights.
    ASSERT_EQ(Edit(t, [](EditorTrack& x) { PlaceModule(x, gEditorAssets, kLongStraight, 1, 3, 3, 3); }), "");
    EXPECT_EQ(t.Cell(3, 3), (EditorCell{kLongStraight, 1, 3}));
    // Only the anchor cell stores the module. The second covered cell stays empty, so a lookup by
    // cell has to take footprints into account.
    EXPECT_EQ(t.Cell(4, 3), EditorCell{});
    EXPECT_EQ(t.Cell(8, 8), (EditorCell{kCorner, 1, 2}));

    // FindModuleAtCursor takes no arguments and works on the global track and cursor, so t is
    // copied there.
    gEditorTrack = t;
    gEditorCursorColumn = 4;
    gEditorCursorRow = 3;
    // Column 4 is empty itself but covered by the straight anchored at 3, 3, whose cell comes
    // back. Column 5 lies past its two cells and yields an empty cell.
    EXPECT_EQ(FindModuleAtCursor(), (EditorCell{kLongStraight, 1, 3}));
    gEditorCursorColumn = 5;
    EXPECT_EQ(FindModuleAtCursor(), EditorCell{});
    // The globals outlive this test, so cursor and track are put back before other tests run.
    gEditorCursorColumn = 7;
    gEditorCursorRow = 7;
    ResetEditorTrack(gEditorTrack);

    // Names the covered cell, not the anchor; the module at 3, 3 must still go.
    RemoveModulesCovering(t, gEditorAssets, 4, 3);
    EXPECT_EQ(t.Cell(3, 3), EditorCell{});
    EXPECT_EQ(t.Cell(8, 8).module, kCorner);
}

TEST_F(ModulePlacement, RefusedEditsLeaveTheTrack)
{
    EditorTrack wide;
    wide.width = 64;
    wide.height = 64;
    // Limits are tried from both sides: elevation 16 passes while 17 and -1 fail, and a two-cell
    // module along x fits at column 14 of 16 but not at 15.
    const struct {
        const char* what;
        std::function<void(EditorTrack&)> edit;
        // Two wordings tell the limits apart. Column 15 reaches 16, outside this track but below
        // 64: "Module extends". Column 63 reaches 64 and row 0 turned back reaches -1, outside any
        // grid: "This module extends".
        const char* message;
        bool wideGrid = false;
    } cases[] = {
        {"rotation 4", [](EditorTrack& t) { PlaceModule(t, gEditorAssets, kStraight, 4, 0, 1, 1); },
         "Invalid module transform."},
        {"elevation 17", [](EditorTrack& t) { PlaceModule(t, gEditorAssets, kStraight, 0, 17, 1, 1); },
         "Invalid module transform."},
        {"elevation -1", [](EditorTrack& t) { PlaceModule(t, gEditorAssets, kStraight, 0, -1, 1, 1); },
         "Invalid module transform."},
        {"elevation 16", [](EditorTrack& t) { PlaceModule(t, gEditorAssets, kStraight, 0, 16, 1, 1); }, ""},
        {"column 15 of 16", [](EditorTrack& t) { PlaceModule(t, gEditorAssets, kLongStraight, 1, 0, 15, 2); },
         "Module extends outside the grid."},
        {"column 14 of 16", [](EditorTrack& t) { PlaceModule(t, gEditorAssets, kLongStraight, 1, 0, 14, 2); }, ""},
        {"column 63 of 64", [](EditorTrack& t) { PlaceModule(t, gEditorAssets, kLongStraight, 1, 0, 63, 2); },
         "This module extends outside the grid.", true},
        {"row 0 turned back", [](EditorTrack& t) { PlaceModule(t, gEditorAssets, kLongStraight, 2, 0, 3, 0); },
         "This module extends outside the grid."},
        {"0 x 10", [](EditorTrack& t) { ResizeEditorGrid(t, 0, 10); }, "Grid dimensions must be 1-64."},
        {"65 x 10", [](EditorTrack& t) { ResizeEditorGrid(t, 65, 10); }, "Grid dimensions must be 1-64."},
        {"10 x 0", [](EditorTrack& t) { ResizeEditorGrid(t, 10, 0); }, "Grid dimensions must be 1-64."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new track for each case, so an accepted edit cannot affect the next one.
        EditorTrack t = c.wideGrid ? wide : EditorTrack();
        // Gives the track some content, so that a refused edit which cleared cells would show up
        // in SameTrack.
        t.Cell(5, 5) = {kStraight, 0, 0};
        EXPECT_EQ(Edit(t, c.edit), c.message);
    }
}

TEST_F(ModulePlacement, ShrinkingTheGrid)
{
    EditorTrack t;
    // Shrinking to 15 columns keeps 0 to 14, so a module at 15 blocks it.
    t.Cell(15, 3) = {kStraight, 0, 0};
    EXPECT_EQ(Edit(t, [](EditorTrack& x) { ResizeEditorGrid(x, 15, 16); }),
              "Move the track inward before shrinking the grid.");
    // A module anchored inside whose footprint reaches column 15.
    EditorTrack reaching;
    reaching.Cell(14, 3) = {kLongStraight, 1, 0};
    EXPECT_EQ(Edit(reaching, [](EditorTrack& x) { ResizeEditorGrid(x, 15, 16); }),
              "Move the track inward before shrinking the grid.");

    EditorTrack pickups;
    // Cells are 1000 units wide, so 15 columns end at 15000. A pickup must stay 500 inside that
    // edge: 14500 is accepted, 14500.5 is not.
    pickups.pickups = {{14500, 0, 100}};
    EXPECT_EQ(Edit(pickups, [](EditorTrack& x) { ResizeEditorGrid(x, 15, 16); }), "");
    EXPECT_EQ(pickups.width, 15);
    EXPECT_EQ(pickups.pickups[0].x, 14500.0f);
    // The resize above passed and left 15 columns. The width goes back to 16 so the next call
    // shrinks again.
    pickups.width = 16;
    pickups.pickups[0].x = 14500.5f;
    EXPECT_EQ(Edit(pickups, [](EditorTrack& x) { ResizeEditorGrid(x, 15, 16); }), "A pickup is outside the smaller grid.");

    EditorTrack objects;
    objects.objects.resize(1);
    // Objects have no such margin, but the edge itself is already outside: z = 15000 with 15 rows
    // is refused.
    objects.objects[0].position = {100, 0, 15000};
    EXPECT_EQ(Edit(objects, [](EditorTrack& x) { ResizeEditorGrid(x, 16, 15); }), "Object is outside the grid.");
    EXPECT_EQ(Edit(objects, [](EditorTrack& x) { ResizeEditorGrid(x, 40, 20); }), "");
    EXPECT_EQ(objects.width, 40);
    EXPECT_EQ(objects.height, 20);
}

TEST_F(ModulePlacement, MovingTheTrack)
{
    EditorTrack t;
    t.Cell(0, 4) = {kStraight, 0, 2};
    t.Cell(6, 6) = {kLongStraight, 0, 0};
    t.pickups = {{100, -10, 1200}};
    t.objects.resize(1);
    t.objects[0].position = {300, -20, 1400};
    EXPECT_EQ(Edit(t, [](EditorTrack& x) { MoveEditorTrack(x, -1, 0); }), "Track would leave the grid.");
    // The whole footprint counts. The long straight covers rows 6 and 7, and 7 + 9 = 16 is past
    // the last row, though its anchor would land on 15.
    EXPECT_EQ(Edit(t, [](EditorTrack& x) { MoveEditorTrack(x, 0, 9); }), "Track would leave the grid.");
    ASSERT_EQ(Edit(t, [](EditorTrack& x) { MoveEditorTrack(x, 2, -1); }), "");
    EXPECT_EQ(t.Cell(2, 3), (EditorCell{kStraight, 0, 2}));
    EXPECT_EQ(t.Cell(8, 5), (EditorCell{kLongStraight, 0, 0}));
    EXPECT_EQ(t.Cell(0, 4), EditorCell{});
    // Pickups and objects move by 1000 per cell: 100 + 2 * 1000 = 2100 and 1200 - 1000 = 200.
    // Heights stay.
    EXPECT_EQ(t.pickups[0].x, 2100.0f);
    EXPECT_EQ(t.pickups[0].z, 200.0f);
    EXPECT_EQ(t.objects[0].position.x, 2300.0f);
    EXPECT_EQ(t.objects[0].position.z, 400.0f);
    EXPECT_EQ(t.objects[0].position.y, -20.0f);

    // An empty track moves its pickups only, and then checks them.
    EditorTrack empty;
    empty.pickups = {{15000, 0, 100}};
    // 15000 + 1000 = 16000 is the edge of the 16-column grid. The refusal leaves the pickup at
    // 15000, from where the next move takes it to 14000.
    EXPECT_EQ(Edit(empty, [](EditorTrack& x) { MoveEditorTrack(x, 1, 0); }), "Invalid pickup position.");
    EXPECT_EQ(Edit(empty, [](EditorTrack& x) { MoveEditorTrack(x, -1, 0); }), "");
    EXPECT_EQ(empty.pickups[0].x, 14000.0f);
}
