/*
 * Switches the program from the editor to a race on the exported level and back again.
 * SaveStateForTestDrive must run before the level row is added and BeginTestDrive after it, since
 * the one records the old state and the other selects the last row. ReturnFromEditorTestDrive
 * cleans up first and then asks for the editor. gEditorTestDriveActive guards the way back, so a
 * second return does nothing.
 */
#include "editor/test_drive.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "editor/editor_state.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/state_engine.h"
#include "level/level_table.h"
#include "race/race_services.h"
#include "scene/scene_state.h"

namespace fs = std::filesystem;

namespace ks_editor {

SavedRaceChoices gEditorSavedRaceChoices;

namespace {

// Works on the text of the path, so ".." is folded without following links. If no absolute path
// can be made, the given one is normalised instead.
fs::path AbsoluteNormal(const fs::path& p)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    if (ec) absolute = p;
    return absolute.lexically_normal();
}

} // namespace

bool IsTestDriveFolder(const fs::path& folder)
{
    if (folder.empty()) return false;
    const fs::path root = AbsoluteNormal(kTestDriveRoot);
    const fs::path dir = AbsoluteNormal(folder);
    // A trailing separator normalises to an empty last component: its parent
    // would be the folder itself, not the root.
    if (dir.filename().empty() || dir == root) return false;
    // Only direct children pass: "cache/editor-test-drive/a" does, while
    // "cache/editor-test-drive/a/b" does not.
    return dir.parent_path() == root;
}

void SaveStateForTestDrive()
{
    gEditorSavedSession = gSession;
    gEditorSavedTrackPath = gSelectedTrackPath;
    gEditorSavedRaceChoices = {gMenuRaceOptions.track, gMenuRaceOptions.reverse, gMenuRaceOptions.mirror};
}

void BeginTestDrive()
{
    // This path is what CleanupEditorTestDrive later deletes, so it is copied now and no longer
    // follows gEditorExportPath.
    gEditorTestDrivePath = gEditorExportPath;
    gEditorTestDriveActive = true;
    gEditorActive = false;
    gEditorSceneOpen = 0;
    gSession.gameMode = GAME_MODE_TEST_DRIVE;
    gSession.levelIndex = gLevelCount - 1;
    gSession.reverse = gSession.mirror = 0;
    gMenuRaceOptions.track = gLevelCount - 1;
    gMenuRaceOptions.reverse = gMenuRaceOptions.mirror = 0;
    gRaceRequested = 1;
    InitMenu(gEditorMenu ? *gEditorMenu : gMenu);
    std::printf("Track editor: test drive started\n");
    std::fflush(stdout);
}

} // namespace ks_editor

using namespace ks_editor;

void CleanupEditorTestDrive()
{
    if (!gEditorTestDriveActive) return;
    // Tested before anything is deleted or restored, because remove_all takes the whole tree.
    if (!IsTestDriveFolder(gEditorTestDrivePath)) throw std::runtime_error("Invalid temporary test drive directory");
    std::error_code ec;
    // A failed deletion is ignored so that the saved state still comes back.
    fs::remove_all(AbsoluteNormal(gEditorTestDrivePath), ec);
    gEditorTestDriveActive = false;
    // The state was saved before the row was added, so the old level count is the index of that
    // row. Custom rows are stored from zero: LEVEL_STOCK_COUNT + 2 is gCustomLevelBase[2].
    const int32_t row = gEditorSavedSession.levelCount;
    if (row >= LEVEL_STOCK_COUNT && row < LEVEL_MAX) gCustomLevelBase[row - LEVEL_STOCK_COUNT] = LEVEL_ENTRY{};
    gSession = gEditorSavedSession;
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", gEditorSavedTrackPath.c_str());
    gMenuRaceOptions.track = gEditorSavedRaceChoices.track;
    gMenuRaceOptions.reverse = gEditorSavedRaceChoices.reverse;
    gMenuRaceOptions.mirror = gEditorSavedRaceChoices.mirror;
    gEditorTestDrivePath.clear();
}

void ReturnFromEditorTestDrive()
{
    if (!gEditorTestDriveActive) return;
    CleanupEditorTestDrive();
    gCurrentStateEngine = nullptr;
    gEditorMenu = &gMenu;
    gEditorRequest = 1;
    std::printf("Track editor: test drive returned\n");
    std::fflush(stdout);
}
