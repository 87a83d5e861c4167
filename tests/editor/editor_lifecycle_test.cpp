// Opening and leaving the editor, its frame update's end of an export, and
// the editor view's placement ghost and cursor box.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

#include "editor/circuit.h"
#include "editor/editor_commands.h"
#include "editor/editor_frame.h"
#include "editor/editor_modes.h"
#include "editor/editor_services.h"
#include "editor/editor_shell_fixture.h"
#include "editor/editor_ui.h"
#include "frontend/menu/message_pages.h"
#include "render/texture_loader.h"
#include "scene/scene_state.h"

using namespace ks_editor;

namespace {

// Drives the track editor through its global state and checks what each call leaves behind.
// Request stores 1 to open or -1 to leave in gEditorRequest and calls OpenTrackEditor, which acts
// on that value. The export tests put an already finished job into gEditorBuildJob, so one
// PollTrackExport call sees the result at once. The view tests compare how many vertices
// DrawEditorView adds in different modes. Because the state is global, the tests first set the
// flags, track or mode their result depends on.
class EditorLifecycle : public kstest::EditorShellTest {
protected:
    static void Request(int32_t request)
    {
        gEditorRequest = request;
        OpenTrackEditor();
    }
};

TEST_F(EditorLifecycle, BrokenThemeShowsItsMessageAndTheNextRequestTriesAgain)
{
    // The empty directory makes the theme load fail. The inner scope ends before the second
    // request, so that one runs from the former directory again.
    kstest::ScratchDir empty;
    {
        kstest::ScopedCurrentDir there(empty.path());
        gEditorAssetsLoaded = false;
        Request(1);
        // The request is used up even when opening fails.
        EXPECT_EQ(gEditorRequest, 0);
        EXPECT_FALSE(gEditorActive);
        EXPECT_FALSE(gEditorAssetsLoaded);
        ASSERT_EQ(gCurrentStateEngine, &gMessageBox);
        EXPECT_STREQ(gMessageBox.title, L"Track editor");
        ASSERT_NE(gMessageBox.text, nullptr);
        EXPECT_GT(std::wcslen(gMessageBox.text), 0u);
        EXPECT_LE(std::wcslen(gMessageBox.text), 240u);
        for (TextureHandle* t : gEditorTextures) EXPECT_EQ(t, nullptr);
    }
    // The failed opening left the message box as the current state; it is cleared and the menu set
    // up afresh before the second try.
    gCurrentStateEngine = nullptr;
    InitMenu(gMenu);
    Request(1);
    EXPECT_TRUE(gEditorActive);
    EXPECT_TRUE(gEditorAssetsLoaded);
}

TEST_F(EditorLifecycle, FirstOpeningBuildsTheStarterCircuitAndReopeningKeepsEdits)
{
    // With both flags down, this opening has to load the assets and build the starter circuit,
    // whatever earlier tests did.
    gEditorAssetsLoaded = false;
    gEditorStarterMade = false;
    gEditorPalette.clear();
    Request(1);
    ASSERT_TRUE(gEditorActive);
    EXPECT_EQ(gEditorSceneOpen, 1);   // props drawn meanwhile are validated in full
    EXPECT_EQ(gEditorTrack.name, "First circuit");
    EXPECT_EQ(gEditorNameText, "First circuit");
    EXPECT_FALSE(gEditorPalette.empty());
    EXPECT_FALSE(gEditorSceneFaces.empty());
    ASSERT_EQ(gEditorTextures.size(), 8u);
    for (TextureHandle* t : gEditorTextures) EXPECT_NE(t, nullptr);
    // The page may still be waiting in requestedPage or already be current; either counts as
    // opened.
    EXPECT_EQ(gMenu.requestedPage ? gMenu.requestedPage : gMenu.currentPage, &gEditorMenuPage);
    EXPECT_STREQ(gEditorMenuPage.titleText, L"Track editor");
    EXPECT_EQ(gEditorMenuPage.flags, 0x1400u);
    EXPECT_EQ(gEditorMenuPage.input, &HandleEditorCommand);
    EXPECT_EQ(gEditorMode, Menu);
    EXPECT_FLOAT_EQ(gEditorMenuBarTarget, 1.0f);
    EXPECT_TRUE(Played(TakeSounds(), "menuin"));

    // Both values differ from the starter circuit's, so rebuilding it on the second opening would
    // show up below.
    gEditorTrack.name = "My own";
    gEditorTrack.cells[3] = EditorCell{155, 0, 0};
    Request(-1);
    EXPECT_FALSE(gEditorActive);
    EXPECT_EQ(gEditorSceneOpen, 0);
    EXPECT_FALSE(gEditorAssetsLoaded);
    Request(1);
    ASSERT_TRUE(gEditorActive);
    EXPECT_EQ(gEditorTrack.name, "My own");
    EXPECT_EQ(gEditorTrack.cells[3].module, 155);
}

TEST_F(EditorLifecycle, ClosingDropsEveryTextureAndSound)
{
    gEditorAssetsLoaded = false;
    Request(1);
    ASSERT_TRUE(gEditorAssetsLoaded);
    // Counted while the eight editor textures are loaded, so closing must lower it by exactly 8.
    const size_t registered = gTextureRegistry.size();
    // This entry makes sure the map has something to clear, even if no sound was played on
    // opening.
    gEditorSoundIds["menuin"] = 0;
    Request(-1);
    EXPECT_FALSE(gEditorActive);
    EXPECT_EQ(gTextureRegistry.size(), registered - 8);
    // The list keeps its eight slots; only the handles become null and the names empty.
    ASSERT_EQ(gEditorTextures.size(), 8u);
    for (TextureHandle* t : gEditorTextures) EXPECT_EQ(t, nullptr);
    EXPECT_EQ(gEditorTextureNames, std::vector<std::wstring>(8));
    EXPECT_TRUE(gEditorSoundIds.empty());
    EXPECT_TRUE(gEditorSceneFaces.empty());
    EXPECT_TRUE(gEditorFaceCache.empty());
    EXPECT_TRUE(gEditorAssets.modules.empty());
    EXPECT_FALSE(gEditorTrack.cells.empty());   // the track stays
}

// The export panel waiting for a job that has finished with `outcome`.
void WaitForFinishedJob(std::exception_ptr outcome)
{
    // The promise is fulfilled before its future is handed over, so the result is ready without a
    // thread and outlives this function's promise.
    std::promise<void> done;
    if (outcome) done.set_exception(outcome);
    else done.set_value();
    gEditorBuildJob = done.get_future();
    // The mode is set directly, because reaching ExportProgress through the target mode would
    // start a real export.
    SetEditorMode(ExportProgress);
    gEditorExportDone = false;
}

TEST_F(EditorLifecycle, AFullTrackListOrAFailedJobEndsTheExportOnTheStatusLine)
{
    struct Case {
        const char* name;
        bool full;
        const char* jobError;
        const char* status;
    } cases[] = {
        {"full list", true, nullptr, "Track list is full. Restart after removing an unused track."},
        {"failed job", false, "Export failed: disk full", "Export failed: disk full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenSettled();
        // Kept because the full-list case raises the count to LEVEL_MAX; it is put back at the end
        // of the pass.
        const int32_t count = gLevelCount;
        if (c.full) gLevelCount = LEVEL_MAX;
        gEditorExportIsTestDrive = false;
        gEditorExportPath = "levels/kt-edit-0001";
        WaitForFinishedJob(c.jobError ? std::make_exception_ptr(std::runtime_error(c.jobError)) : nullptr);
        TakeSounds();
        // The job's exception is stored in the future and must be caught inside the poll, with its
        // text ending up as the status.
        EXPECT_NO_THROW(PollTrackExport());
        EXPECT_EQ(std::string(gEditorStatus.begin(), gEditorStatus.end()), c.status);
        EXPECT_TRUE(Played(TakeSounds(), "warning"));
        EXPECT_FALSE(gEditorExportDone);
        EXPECT_FALSE(gEditorBuildJob.valid());
        EXPECT_EQ(gEditorMode, Menu);
        gLevelCount = count;
    }
}

TEST_F(EditorLifecycle, AFinishedExportAddsItsRow)
{
    OpenSettled();
    const int32_t count = gLevelCount;
    gEditorExportIsTestDrive = false;
    gEditorExportPath = "levels/kt-edit-0007";
    WaitForFinishedJob(nullptr);
    PollTrackExport();
    EXPECT_TRUE(gEditorExportDone);
    EXPECT_EQ(gLevelCount, count + 1);
    // Stock levels come first in the count, so the new row's index among the custom levels is the
    // old count less the stock ones. The folder is the last part of the export path.
    EXPECT_STREQ(gCustomLevelBase[count - LEVEL_STOCK_COUNT].folder, "kt-edit-0007");
    EXPECT_EQ(gEditorStatus, L"Exported! Available in Single Race and Time Trial.");
    EXPECT_TRUE(Played(TakeSounds(), "exptcomp"));
    EXPECT_TRUE(gEditorActive);
}

// The vertices one editor view puts on the frame.
size_t ViewVertices()
{
    // Emptied first, so the returned size covers this one view only.
    gFrameVertices.clear();
    gFrameBatches.clear();
    DrawEditorView();
    return gFrameVertices.size();
}

TEST_F(EditorLifecycle, AModuleTheThemeLacksHasNoGhostAndNoCursorBox)
{
    gEditorTrack = EditorTrack{};
    ResetEditorTrack(gEditorTrack);
    gEditorSceneFaces.clear();
    gEditorClock = 0.0f;   // the ghost's blink is on
    OpenSettled(TrackSettings);
    const size_t plain = ViewVertices();   // no ghost, no cursor box
    OpenSettled(PlaceModules);
    gEditorModule = 155;
    EXPECT_GT(ViewVertices(), plain);
    // The first index past the module list, one far beyond it and a negative one.
    for (int32_t missing : {int32_t(gEditorAssets.modules.size()), 9999, -3}) {
        SCOPED_TRACE(missing);
        gEditorModule = missing;
        EXPECT_EQ(ViewVertices(), plain);
        OpenSettled(Menu);
        EXPECT_EQ(ViewVertices(), plain);
        // Back to placing, so the next pass tests the ghost again.
        OpenSettled(PlaceModules);
    }
}

TEST_F(EditorLifecycle, TheViewPutsBackTheCameraItBlendsTowardTheOverview)
{
    OpenSettled(TrackSettings);
    // Half way through the fade the view really does blend the camera. If the blended values were
    // kept, each frame would start from the last one's result and the camera would drift.
    gEditorSettingsFade = 0.5f;
    gEditorYaw = 0.7f, gEditorPitch = 0.6f, gEditorDistance = 9000.0f, gEditorFocusX = 1234.0f;
    gForceUiAspect = 0;
    DrawEditorView();
    EXPECT_FLOAT_EQ(gEditorYaw, 0.7f);
    EXPECT_FLOAT_EQ(gEditorPitch, 0.6f);
    EXPECT_FLOAT_EQ(gEditorDistance, 9000.0f);
    EXPECT_FLOAT_EQ(gEditorFocusX, 1234.0f);
    EXPECT_EQ(gForceUiAspect, 0);
}

} // namespace
