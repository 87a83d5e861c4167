// The editor's keys, keyboard and mouse camera, its two typed fields, and the
// script steps that drive them.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "editor/editor_commands.h"
#include "editor/editor_frame.h"
#include "editor/editor_modes.h"
#include "editor/editor_services.h"
#include "editor/editor_shell_fixture.h"
#include "editor/module_catalogue.h"
#include "editor/module_grid.h"

using namespace ks_editor;

namespace {

// Opens a settled editor and fixes the camera at known values, from which the expected numbers in
// these tests are worked out.
class EditorInput : public kstest::EditorShellTest {
protected:
    void SetUp() override
    {
        EditorShellTest::SetUp();
        OpenSettled();
        // Current and target values are set together, so the camera starts at rest with no
        // movement left to finish.
        gEditorYaw = gEditorYawTarget = 0.3f;
        gEditorPitch = gEditorPitchTarget = 0.85f;
        gEditorDistance = gEditorDistanceTarget = 8500.0f;
    }
    // The pan after holding `keys` for one 0.1 s frame from (0, 0).
    static float PanLength(std::initializer_list<int32_t> keys)
    {
        uint8_t held[kKeyStateCount] = {};
        for (int32_t k : keys) held[k] = 1;
        // The pan starts from zero on each call, so the result is the distance of this one frame
        // and calls do not add up.
        gEditorPanX = gEditorPanZ = 0.0f;
        UpdateEditorKeyboardCamera(0.1f, held, true);
        // Taking the length leaves direction out, so the starting yaw of 0.3 does not enter the
        // expected values.
        return std::hypot(gEditorPanX, gEditorPanZ);
    }
};

TEST_F(EditorInput, KeyboardPanIsNormalisedSpedUpByShiftAndStoppedByCtrlOrAlt)
{
    const float w = PanLength({KEY_W});
    // The pan speed is 0.65 of the camera distance per second: 8500 x 0.65 x 0.1 = 552.5 units for
    // one frame.
    EXPECT_NEAR(w, 8500.0f * 0.65f * 0.1f, 0.01f);
    // Each factor is relative to W alone. W with D stays at 1.0, since a diagonal must not be
    // faster, and Shift makes 552.5 into 1381.25. W with S cancels out, so normalising has to cope
    // with a direction of length zero.
    struct Case {
        std::initializer_list<int32_t> keys;
        float factor;
    } cases[] = {
        {{KEY_W, KEY_D}, 1.0f},          {{KEY_A, KEY_S}, 1.0f},           {{KEY_W, KEY_LEFT_SHIFT}, 2.5f},
        {{KEY_D, KEY_RIGHT_SHIFT}, 2.5f}, {{KEY_W, KEY_LEFT_CTRL}, 0.0f},  {{KEY_W, KEY_RIGHT_CTRL}, 0.0f},
        {{KEY_W, KEY_LEFT_ALT}, 0.0f},    {{KEY_D, KEY_RIGHT_ALT}, 0.0f},  {{KEY_W, KEY_S}, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(PanLength(c.keys), w * c.factor, 0.01f) << *c.keys.begin();
}

TEST_F(EditorInput, KeyboardCameraMovesOnlyWhereTheCameraMayMove)
{
    const float w = PanLength({KEY_W});
    ASSERT_GT(w, 0.0f);
    for (int32_t mode : {int32_t(ModulePalette), int32_t(ObjectPalette), int32_t(TrackSettings), int32_t(SaveDialog)}) {
        OpenSettled(mode);
        EXPECT_EQ(PanLength({KEY_W}), 0.0f) << mode;
    }
    OpenSettled(PlaceObjects);
    EXPECT_GT(PanLength({KEY_W}), 0.0f);
    // The mode itself still allows the camera; a differing target mode is enough to stop it.
    gEditorTargetMode = Menu;   // a switch pending
    EXPECT_EQ(PanLength({KEY_W}), 0.0f);
    OpenSettled();
    // A request to close blocks the camera too, and it is put back to 0 below so that the last
    // check fails only for want of keyboard focus.
    gEditorRequest = -1;
    EXPECT_EQ(PanLength({KEY_W}), 0.0f);
    EXPECT_FALSE(IsEditorCameraMode());
    gEditorRequest = 0;
    uint8_t held[kKeyStateCount] = {};
    held[KEY_W] = 1;
    gEditorPanX = gEditorPanZ = 0.0f;
    UpdateEditorKeyboardCamera(0.1f, held, false);   // the window lacks the keyboard
    EXPECT_EQ(gEditorPanX, 0.0f);
}

TEST_F(EditorInput, MinusHeldOneSecondZoomsOutByEToTheOneAndAHalfUpTo64000)
{
    uint8_t held[kKeyStateCount] = {};
    held[KEY_MINUS] = 1;
    // Zooming multiplies the distance by e to the 1.5 per second. Ten frames of 0.1 s give a
    // factor of about 4.48, or 38,094 units; the next ten would pass 170,000 and stop at 64000.
    for (int i = 0; i < 10; ++i) UpdateEditorKeyboardCamera(0.1f, held, true);
    EXPECT_NEAR(gEditorDistanceTarget / 8500.0f, std::exp(1.5f), 1e-3f);
    for (int i = 0; i < 10; ++i) UpdateEditorKeyboardCamera(0.1f, held, true);
    EXPECT_FLOAT_EQ(gEditorDistanceTarget, 64000.0f);
    held[KEY_MINUS] = 0;
    held[KEY_KP_PLUS] = 1;
    // Ten seconds is far longer than the way from 64000 down to the near limit of 2500, so this
    // checks the clamp and not the speed.
    for (int i = 0; i < 100; ++i) UpdateEditorKeyboardCamera(0.1f, held, true);
    EXPECT_FLOAT_EQ(gEditorDistanceTarget, 2500.0f);
    held[KEY_KP_PLUS] = 0;
    held[KEY_R] = 1;
    // R held for ten seconds raises the pitch to its upper limit of 1.5 and no further.
    for (int i = 0; i < 100; ++i) UpdateEditorKeyboardCamera(0.1f, held, true);
    EXPECT_FLOAT_EQ(gEditorPitchTarget, 1.5f);
    held[KEY_R] = 0;
    held[KEY_E] = 1;
    // E turns by 1.6 radians a second, which is 0.16 for this frame. The keys held before it left
    // the yaw at 0.3.
    UpdateEditorKeyboardCamera(0.1f, held, true);
    EXPECT_NEAR(gEditorYawTarget, 0.3f + 0.16f, 1e-5f);
}

TEST_F(EditorInput, MouseOrbitPanAndZoom)
{
    // At a height of 720 each pixel turns the camera by 0.006 radians, so 100 pixels to the right
    // take 0.6 off the yaw.
    HandleEditorMouseCamera(kMouseRight, 100.0f, 0.0f, 0.0f);   // 100 px on a 720-px window
    EXPECT_NEAR(gEditorYawTarget, 0.3f - 0.6f, 1e-5f);
    HandleEditorMouseCamera(kMouseRight, 0.0f, 1000.0f, 0.0f);
    EXPECT_FLOAT_EQ(gEditorPitchTarget, 1.5f);
    // The turn per pixel scales with 720 / height. At 480 it is 0.009, so 10 pixels give 0.09: the
    // same share of the window turns the camera equally far.
    gPointerInput.windowHeight = 480;
    HandleEditorMouseCamera(kMouseRight, 0.0f, -10.0f, 0.0f);
    EXPECT_NEAR(gEditorPitchTarget, 1.5f - 0.09f, 1e-5f);
    // The recorded height is still 480, so getting 0.6 for 100 pixels again shows that the
    // fallback is in use.
    gPointerInput.keyboardFocus = 0;   // 720 without focus, whatever the record says
    const float yaw = gEditorYawTarget;
    HandleEditorMouseCamera(kMouseRight, 100.0f, 0.0f, 0.0f);
    EXPECT_NEAR(gEditorYawTarget, yaw - 0.6f, 1e-5f);

    HandleEditorMouseCamera(0x1, 50.0f, 50.0f, 0.0f);   // the left button does nothing
    EXPECT_EQ(gEditorPanX, 0.0f);
    EXPECT_EQ(gEditorPanZ, 0.0f);
    HandleEditorMouseCamera(kMouseMiddle, 65.0f, -30.0f, 0.0f);
    EXPECT_NE(gEditorPanX, 0.0f);
    EXPECT_NE(gEditorPanZ, 0.0f);

    // One wheel step scales the distance by e to the -0.14. Two steps give a factor of about
    // 0.756, close to 6424 units.
    HandleEditorMouseCamera(0, 0.0f, 0.0f, 2.0f);
    EXPECT_NEAR(gEditorDistanceTarget, 8500.0f * std::exp(-0.28f), 0.05f);
    // A hundred steps outwards would multiply by e to the 14, so the result is held at the far
    // limit.
    HandleEditorMouseCamera(0, 0.0f, 0.0f, -100.0f);
    EXPECT_FLOAT_EQ(gEditorDistanceTarget, 64000.0f);
}

// A module of the theme with more than one footprint cell.
int32_t MultiCellModule()
{
    for (size_t id = 1; id < gEditorAssets.modules.size(); ++id)
        if (gEditorAssets.modules[id].placements.size() > 1) return int32_t(id);
    return 0;
}

TEST_F(EditorInput, PPicksTheModuleCoveringTheCursorWithItsTurnAndLevel)
{
    const int32_t module = MultiCellModule();
    ASSERT_NE(module, 0);
    ResetEditorTrack(gEditorTrack);
    PlaceModule(gEditorTrack, gEditorAssets, module, 1, 2, 6, 6);
    // Called with the same module, turn, level and anchor as the placement, so these are exactly
    // the cells it covers.
    const std::vector<GridCell> cells = GetModuleFootprint(gEditorAssets, module, 1, 2, 6, 6);
    GridCell covered = cells.back();
    // The picked cell must not be the anchor at (6, 6); otherwise the test would not show that P
    // finds a module through any other cell it covers.
    ASSERT_NE(covered, (GridCell{6, 6}));
    OpenSettled(PlaceModules);
    // Starts with values unlike those expected later, so a P that does nothing cannot pass.
    gEditorModule = 155, gEditorCategory = 1, gEditorRotation = 0, gEditorElevation = 0;
    gEditorCursorColumn = 12, gEditorCursorRow = 12;   // empty cell: nothing changes
    HandleEditorKey(KEY_P, 0);
    EXPECT_EQ(gEditorModule, 155);
    EXPECT_EQ(gEditorCategory, 1);
    gEditorCursorColumn = covered.x, gEditorCursorRow = covered.y;
    HandleEditorKey(KEY_P, 0);
    EXPECT_EQ(gEditorModule, module);
    EXPECT_EQ(gEditorRotation, 1);
    EXPECT_EQ(gEditorElevation, 2);
    // The category has to follow the picked module too, or its variants would not include that
    // module.
    const std::vector<int32_t> variants = GetActiveVariants(gEditorCategory);
    EXPECT_NE(std::find(variants.begin(), variants.end(), module), variants.end());
}

// The cases build on one another: the module goes round a square from (5, 5) through (6, 5), (6,
// 6) and (5, 6) back to (5, 5). Up raises the row, and each key press stores one snapshot.
TEST_F(EditorInput, ShiftArrowsMoveTheTrackInTrackSettingsAndCtrlZUndoes)
{
    ResetEditorTrack(gEditorTrack);
    PlaceModule(gEditorTrack, gEditorAssets, 155, 0, 0, 5, 5);
    OpenSettled(TrackSettings);
    struct Case {
        int32_t key;
        int32_t x, y;
    } cases[] = {{KEY_RIGHT, 6, 5}, {KEY_UP, 6, 6}, {KEY_LEFT, 5, 6}, {KEY_DOWN, 5, 5}};
    for (const Case& c : cases) {
        const size_t undo = gEditorUndo.size();
        HandleEditorKey(c.key, 0x0001);
        EXPECT_EQ(gEditorTrack.Cell(c.x, c.y).module, 155) << c.key;
        EXPECT_EQ(gEditorUndo.size(), undo + 1);
    }
    HandleEditorKey(KEY_RIGHT, 0);   // without Shift the key is the menus'
    EXPECT_EQ(gEditorTrack.Cell(5, 5).module, 155);
    // Takes back only the last move, the step down from (5, 6) to (5, 5), so the module is at (5,
    // 6) again.
    HandleEditorKey(KEY_Z, 0x0040);
    EXPECT_EQ(gEditorTrack.Cell(5, 6).module, 155);
    EXPECT_EQ(gEditorStatus, L"Last edit undone.");
}

// Each case sets one starting state, sends one key and asks its lambda whether the change took
// place. The cases expected to be false show keys that have no effect in that mode or on that
// entry.
TEST_F(EditorInput, KeysActByModeAndWaitWhileTypingExportingOrSwitching)
{
    struct Case {
        const char* name;
        int32_t mode;
        int32_t key;
        uint16_t mods;
        bool (*changed)();
    } cases[] = {
        {"G any mode", ObjectPalette, KEY_G, 0, [] { return !gEditorGridVisible; }},
        {"Page Up", PlaceModules, KEY_PAGE_UP, 0, [] { return gEditorElevation == 1; }},
        {"Page Down stops at 0", PlaceModules, KEY_PAGE_DOWN, 0, [] { return gEditorElevation == 0; }},
        {"Page Up not in the menu bar", Menu, KEY_PAGE_UP, 0, [] { return gEditorElevation == 1; }},
        {"Space rotates", PlaceModules, KEY_SPACE, 0, [] { return gEditorRotation == 1; }},
        {"Tab leaves placing", PlaceModules, KEY_TAB, 0, [] { return gEditorMode == Menu; }},
        {"Tab leaves the menu bar for placing", Menu, KEY_TAB, 0, [] { return gEditorTargetMode == PlaceModules; }},
        {"Home resets the camera", PlaceObjects, KEY_HOME, 0, [] { return gEditorDistanceTarget == 8500.0f && gEditorPanX == 0.0f; }},
        {"R turns vertical", PlaceObjects, KEY_R, 0, [] { return gEditorRotateVertical; }},
        {"R leaves a pickup upright", PlaceObjects, KEY_R, 0, [] { return gEditorRotateVertical; }},
        {"R only when placing objects", PlaceModules, KEY_R, 0, [] { return gEditorRotateVertical; }},
    };
    // Matched to the cases by position, so a case added or moved above needs the same change here.
    const bool expected[] = {true, true, true, false, true, true, true, true, true, false, false};
    // The first palette category whose first entry turns, and the pickups'.
    int32_t turning = -1;
    // Starts at 1 because category 0 holds the pickups, which the assertion below confirms by
    // their types, 30 or 50.
    for (int32_t c = 1; c < kObjectPaletteCategories && turning < 0; ++c)
        if (!gEditorPaletteLists[c].empty()) {
            const int32_t type = gEditorPalette[size_t(gEditorPaletteLists[c][0])].liveType;
            if (type != 30 && type != 50) turning = c;
        }
    ASSERT_GE(turning, 0);
    ASSERT_FALSE(gEditorPaletteLists[0].empty());
    const int32_t pickupType = gEditorPalette[size_t(gEditorPaletteLists[0][0])].liveType;
    ASSERT_TRUE(pickupType == 30 || pickupType == 50) << pickupType;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        OpenSettled(c.mode);
        gEditorGridVisible = true;
        gEditorElevation = 0, gEditorRotation = 0, gEditorRotateVertical = false;
        // Both values are off the home view, so the Home case can only pass if the key resets
        // them.
        gEditorPanX = 300.0f, gEditorDistanceTarget = 9000.0f;
        // Compares the case's name as text: renaming that case without changing this string would
        // quietly test a turning object instead.
        gEditorPaletteCategory = std::string(c.name) == "R leaves a pickup upright" ? 0 : turning;
        gEditorPaletteRow = 0;
        HandleEditorKey(c.key, c.mods);
        EXPECT_EQ(c.changed(), expected[i]);
    }
    // Held back: export progress, a pending switch, typing, a transition, a closed editor.
    for (int32_t blocked = 0; blocked < 5; ++blocked) {
        SCOPED_TRACE(blocked);
        // The typing case needs a mode that has a name field; the others start where G would
        // otherwise work.
        OpenSettled(blocked == 2 ? SaveDialog : PlaceModules);
        gEditorGridVisible = true;
        // Mode and target change together, so the export itself holds the key back and not a
        // pending switch.
        if (blocked == 0) gEditorMode = gEditorTargetMode = ExportProgress;
        if (blocked == 1) gEditorTargetMode = Menu;
        if (blocked == 2) gEditorNameEditActive = true;
        if (blocked == 3) gEditorRequest = -1;
        if (blocked == 4) gEditorActive = false;
        HandleEditorKey(KEY_G, 0);
        EXPECT_TRUE(gEditorGridVisible);
        // Takes back the closing request of case 3 before the next round opens the editor again.
        gEditorRequest = 0;
    }
}

// With the lists empty, reading the selected entry throws. HandleEditorKey has to catch that,
// leave the vertical flag alone and put the message in the status line.
TEST_F(EditorInput, AKeyActionThatFailsOnlySetsTheStatusLine)
{
    OpenSettled(PlaceObjects);
    for (auto& list : gEditorPaletteLists) list.clear();   // nothing selected: R cannot read the entry
    const bool vertical = gEditorRotateVertical;
    EXPECT_NO_THROW(HandleEditorKey(KEY_R, 0));
    EXPECT_EQ(gEditorRotateVertical, vertical);
    EXPECT_EQ(gEditorStatus, L"invalid vector subscript");
}

TEST_F(EditorInput, TheNameFieldRefusesQuotesAndStopsAt24AndTheSearchFiltersAt48)
{
    OpenSettled(SaveDialog);
    gEditorNameEditActive = true;
    gEditorNameText.clear();
    ASSERT_TRUE(IsTextInputWanted());
    // The cast to uint8_t keeps a char with its top bit set from turning into a huge code through
    // sign extension.
    for (char c : std::string("My \"ring's\" lap")) TextEntryChar(uint32_t(uint8_t(c)));
    EXPECT_EQ(gEditorNameText, "My rings lap");
    // Twelve characters are already in the field, so the first twelve of these fit and the other
    // eighteen are dropped.
    for (int i = 0; i < 30; ++i) TextEntryChar('x');
    EXPECT_EQ(gEditorNameText.size(), 24u);
    // Code 8 removes the last character, and code 1, used below, clears the whole field.
    TextEntryChar(8);
    EXPECT_EQ(gEditorNameText.size(), 23u);
    TextEntryChar(1);
    EXPECT_EQ(gEditorNameText, "");

    OpenSettled(ObjectPalette);
    gEditorSearchActive = true;
    ASSERT_TRUE(EditorTextEntryChar('Z'));
    EXPECT_EQ(gEditorSearchText, "Z");
    // Quotes are accepted in the search, unlike in the name. With the Z already there, 47 of the
    // 60 fit.
    for (int i = 0; i < 60; ++i) TextEntryChar('"');
    EXPECT_EQ(gEditorSearchText.size(), 48u);
    for (const auto& list : gEditorPaletteLists) EXPECT_TRUE(list.empty());   // refiltered
    TextEntryChar(1);
    // With the search cleared, the lists together hold as many entries as the whole palette.
    size_t listed = 0;
    for (const auto& list : gEditorPaletteLists) listed += list.size();
    EXPECT_EQ(listed, gEditorPalette.size());

    gEditorSearchActive = false;
    // With no field active the character is refused, and the return value tells the caller so.
    EXPECT_FALSE(EditorTextEntryChar('a'));
    EXPECT_FALSE(IsEditorTextInputWanted());
}

// Names must match in full and in case. EDITOR_STATUS needs its colon, and EDITOR_CAMERA a suffix.
// An unknown suffix such as SPIN is still claimed, so that running it reports an error and is not
// passed over.
TEST(EditorScenarioNames, OnlyTheEditorStepsAreClaimed)
{
    for (const char* claimed : {"EDITOR_ENVIRONMENT", "EDITOR_GRID", "EDITOR_TEST_DRIVE", "EDITOR_RETURN_CHECK",
                                "EDITOR_CAMERA_ORBIT", "EDITOR_CAMERA_SPIN", "EDITOR_STATUS:Module placed.",
                                "EDITOR_ROTATION_CHECK", "EDITOR_DRIVE_CHECK", "EDITOR_PREVIEW_TRAIN"})
        EXPECT_TRUE(IsEditorScenarioAction(claimed)) << claimed;
    for (const char* other : {"EDITOR_PLACE", "EDITOR_", "EDITOR_GRIDS", "EDITOR_STATUS", "editor_grid", "EDITOR_CAMERA"})
        EXPECT_FALSE(IsEditorScenarioAction(other)) << other;
}

// Adds nothing of its own; it gives the script steps the same opened editor and camera values as
// EditorInput.
class EditorScenarioSteps : public EditorInput {};

TEST_F(EditorScenarioSteps, CameraGridAndStatusStepsCheckWhatTheyDid)
{
    RunEditorScenario("EDITOR_ENVIRONMENT");
    EXPECT_FLOAT_EQ(gEditorPanX, -6500.0f);
    EXPECT_FLOAT_EQ(gEditorPanZ, -3000.0f);
    EXPECT_FLOAT_EQ(gEditorDistanceTarget, 4500.0f);
    EXPECT_FLOAT_EQ(gEditorPitchTarget, 0.35f);
    EXPECT_FLOAT_EQ(gEditorYawTarget, -1.2f);
    // Each step throws when its own check fails, so returning normally is the result being tested.
    // FOCUS comes last because the distance of 8500 checked below is what it leaves.
    for (const char* step : {"EDITOR_CAMERA_ORBIT", "EDITOR_CAMERA_PAN", "EDITOR_CAMERA_ZOOM", "EDITOR_CAMERA_FOCUS"})
        EXPECT_NO_THROW(RunEditorScenario(step)) << step;
    EXPECT_FLOAT_EQ(gEditorDistanceTarget, 8500.0f);
    gEditorGridVisible = true;
    RunEditorScenario("EDITOR_GRID");
    EXPECT_FALSE(gEditorGridVisible);
    gEditorStatus = L"Module placed.";
    // The text after the colon is compared with the status line.
    EXPECT_NO_THROW(RunEditorScenario("EDITOR_STATUS:Module placed."));
    EXPECT_NO_THROW(RunEditorScenario("EDITOR_PLACE"));   // not the editor's: ignored
}

TEST_F(EditorScenarioSteps, FailuresNameWhatWentWrong)
{
    // A step, the state that makes it fail, and the exact message. Orbit fails at pitch 1.5 and
    // zoom at distance 2500 because the camera is already at its limit and cannot move as the step
    // expects.
    struct Case {
        const char* step;
        void (*setUp)();
        const char* message;
    } cases[] = {
        {"EDITOR_CAMERA_FOCUS", [] { OpenSettled(ModulePalette); }, "Camera controls unavailable in scene"},
        {"EDITOR_CAMERA_ORBIT", [] { gEditorActive = false; }, "Camera controls unavailable in scene"},
        {"EDITOR_CAMERA_SPIN", [] {}, "Unknown editor camera test"},
        {"EDITOR_CAMERA_ORBIT", [] { gEditorPitchTarget = 1.5f; }, "Mouse orbit failed"},   // tilted all the way
        {"EDITOR_CAMERA_ZOOM", [] { gEditorDistanceTarget = 2500.0f; }, "Mouse zoom failed"},
        {"EDITOR_GRID", [] { gEditorActive = false; }, "Grid toggle failed"},
        {"EDITOR_STATUS:Module placed.", [] { gEditorStatus = L"Item deleted."; },
         "Editor status mismatch: Item deleted."},
        {"EDITOR_RETURN_CHECK", [] { gEditorActive = false; }, "Test drive did not restore editor/catalogue"},
        {"EDITOR_RETURN_CHECK", [] { gEditorTestDriveActive = true; }, "Test drive did not restore editor/catalogue"},
        {"EDITOR_RETURN_CHECK", [] { gEditorSavedSession.levelCount = gLevelCount + 1; },
         "Test drive did not restore editor/catalogue"},
        {"EDITOR_RETURN_CHECK", [] { gEditorExportPath = "."; }, "Test drive left its temporary directory behind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Puts back whatever an earlier case may have changed. It has to come before setUp, which
        // then breaks one condition on its own.
        OpenSettled();
        gEditorTestDriveActive = false;
        // Equal counts stand for a restored catalogue, so the return check gets past this point
        // unless the case changes it.
        gEditorSavedSession.levelCount = gLevelCount;
        gEditorExportPath.clear();
        gEditorPitchTarget = 0.85f, gEditorDistanceTarget = 8500.0f;
        c.setUp();
        try {
            RunEditorScenario(c.step);
            // Reached only when the step did not throw, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace
