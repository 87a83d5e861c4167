// Opening and leaving the editor, and its frame update.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>

#include "editor/circuit.h"
#include "editor/draft_slots.h"
#include "editor/editor_commands.h"
#include "editor/editor_frame.h"
#include "editor/editor_modes.h"
#include "editor/editor_state.h"
#include "editor/editor_ui.h"
#include "editor/editor_view.h"
#include "editor/object_palette.h"
#include "editor/test_drive.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/message_pages.h"
#include "level/catalogue_names.h"
#include "platform/device_input.h"
#include "platform/frame_clock.h"
#include "platform/pointer_input.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/scene_state.h"

using namespace ks_editor;

namespace {

// Counted in bytes of the exception text, because the cut is made before the conversion to wide
// characters.
constexpr size_t kMaxMessageLength = 240;

// The text of the message screen a failed opening shows; the screen keeps
// a pointer to it.
std::wstring gOpenFailureText;

// Leaves kEditorThemePages empty slots whatever the list held before, so object textures stored
// after the theme pages are released and dropped as well.
void ReleaseThemePages()
{
    for (TextureHandle*& handle : gEditorTextures)
        if (handle) ReleaseTextureHandle(handle), handle = nullptr;
    gEditorTextures.assign(kEditorThemePages, nullptr);
    gEditorTextureNames.assign(kEditorThemePages, std::wstring());
}

// Sets gEditorAssetsLoaded only as its last step. If a step before that throws, the flag stays
// false, OpenTrackEditor releases the pages loaded so far, and the next opening loads everything
// again.
void LoadEditorData()
{
    gEditorAssets = LoadEditorAssets("edit/trackunit.qtu");
    // CloseTrackEditor does not reset this flag, so the track being edited survives leaving and
    // reopening instead of being replaced by the starter circuit.
    if (!gEditorStarterMade) {
        gEditorTrack = BuildStarterCircuit();
        gEditorStarterMade = true;
    }
    // The palette also outlives a close and is built only while empty. The search text is cleared
    // before filtering so that the first lists are not narrowed by it.
    if (gEditorPalette.empty()) {
        gEditorPalette = BuildObjectPalette(".");
        gEditorSearchText.clear();
        gEditorPaletteCategory = 0;
        FilterEditorPalette();
    }
    RebuildSceneFaces();
    ReleaseThemePages();
    for (size_t i = 0; i < kEditorThemePages; ++i) {
        char path[32];
        // File numbers start at 1 while slots start at 0: slot 0 takes edit/tpage_01.bmp.
        std::snprintf(path, sizeof path, "edit/tpage_%02d.bmp", int(i + 1));
        gEditorTextures[i] = LoadTexture(path, nullptr);
    }
    gEditorAssetsLoaded = true;
}

void FillEditorPage()
{
    gEditorMenuPage = MENU_PAGE{};
    gEditorMenuPage.titleText = L"Track editor";
    gEditorMenuPage.flags = PAGE_CUSTOM | PAGE_NO_FRAME;
    gEditorMenuPage.create = CreateEditorMenuBar;
    gEditorMenuPage.input = HandleEditorCommand;
    gEditorMenuPage.draw = DrawEditorUi;
    gEditorMenuPage.x = 500.0f;
    gEditorMenuPage.y = 48.0f;
    gEditorMenuPage.cursor = 0;
    gEditorMenuPage.back = nullptr;
}

// Mode and target are set to the same value, so no switch is pending. With the slide at 0 and its
// target at 1, the menu bar then slides in.
void ShowEditor()
{
    FillEditorPage();
    gEditorActive = true;
    gEditorSceneOpen = 1;
    gEditorMode = gEditorTargetMode = Menu;
    gEditorDialogRow = 0;
    gEditorSearchActive = gEditorNameEditActive = false;
    gEditorPlacing = gEditorPlacingObjects = false;
    gEditorMenuBarSlide = 0.0f;
    gEditorMenuBarTarget = 1.0f;
    gEditorNameText = gEditorTrack.name;
    if (!gEditorMenu) gEditorMenu = &gMenu;
    ShowMenu(*gEditorMenu, &gEditorMenuPage);
    PlayEditorSound("menuin");
}

void ShowOpenFailure(const char* message)
{
    gOpenFailureText = CodePageToWide(std::string(message).substr(0, kMaxMessageLength));
    gMessageBox.Show(L"Track editor", gOpenFailureText.c_str(), L"OK", nullptr);
}

// Runs while the mode is ExportProgress, which is not a panel mode, so ReturnToEditorMenu goes
// back to the menu bar within this call.
void FailExport(const char* message)
{
    SetEditorStatus(message);
    PlayEditorSound("warning");
    ReturnToEditorMenu();
}

// The finished job's level becomes a row of the track list; a test drive
// then starts on it.
void FinishExport()
{
    // Saved before the row is appended, so the saved state predates the new level.
    if (gEditorExportIsTestDrive) SaveStateForTestDrive();
    try {
        AppendExportedLevelRow();
    } catch (const std::exception&) {
        // A test-drive folder that cannot be driven is not kept.
        std::error_code ec;
        // The folder check keeps the recursive delete to test-drive folders. The error_code
        // overload reports a failed delete without throwing, so the exception passed on is still
        // the one from the append.
        if (gEditorExportIsTestDrive && IsTestDriveFolder(gEditorExportPath)) std::filesystem::remove_all(gEditorExportPath, ec);
        throw;
    }
    if (gEditorExportIsTestDrive) BeginTestDrive();
    gEditorExportDone = true;
    gEditorStatus = L"Exported! Available in Single Race and Time Trial.";
    PlayEditorSound("exptcomp");
}

} // namespace

namespace ks_editor {

// Index 0 is refused although the list may have an entry there. Testing the sign first also keeps
// a negative index from turning into a huge size_t.
bool IsThemeModule(int32_t module) { return module > 0 && size_t(module) < gEditorAssets.modules.size(); }

// Called once a frame and returns at once until the job has finished, then turns its result into a
// track list row or a status message.
void PollTrackExport()
{
    if (gEditorMode != ExportProgress || gEditorExportDone || !gEditorBuildJob.valid()) return;
    if (gEditorBuildJob.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    // Moving the future out leaves gEditorBuildJob without a result, so the valid() test above
    // stops later frames from handling the same job twice.
    std::future<void> job = std::move(gEditorBuildJob);
    try {
        // Rethrows here, on the main thread, whatever exception ended the job.
        job.get();
    } catch (const std::exception& e) {
        FailExport(e.what());
        return;
    }
    try {
        FinishExport();
    } catch (const std::exception& e) {
        FailExport(e.what());
    }
}

} // namespace ks_editor

bool IsTrackEditorAvailable() { return true; }

void OpenTrackEditor()
{
    const int32_t request = gEditorRequest;
    // Cleared before any work, so an opening that fails is not tried again every frame.
    gEditorRequest = 0;
    if (request < 0) {
        gEditorActive = false;
        gEditorSceneOpen = 0;
        gEditorPlacing = false;
        InitMenu(gEditorMenu ? *gEditorMenu : gMenu);
        CloseTrackEditor();
        return;
    }
    try {
        if (!gEditorAssetsLoaded) LoadEditorData();
        ShowEditor();
    } catch (const std::exception& e) {
        // Pages are released only when loading itself failed. If ShowEditor threw after a complete
        // load, the data stays for the next attempt.
        if (!gEditorAssetsLoaded) ReleaseThemePages();
        gEditorActive = false;
        gEditorSceneOpen = 0;
        ShowOpenFailure(e.what());
    }
}

// The wait comes first because the job reads data released below. The track, palette and undo list
// are kept; clearing gEditorAssetsLoaded makes the next opening load the rest again.
void CloseTrackEditor()
{
    WaitForTrackBuildJob();
    ReleaseEditorSounds();
    gEditorSceneFaces.clear();
    gEditorAssets = EditorAssets{};
    for (TextureHandle*& handle : gEditorTextures)
        if (handle) ReleaseTextureHandle(handle), handle = nullptr;
    gEditorTextures.assign(kEditorThemePages, nullptr);
    gEditorTextureNames.assign(kEditorThemePages, std::wstring());
    gEditorFaceCache.clear();
    gEditorAssetsLoaded = false;
}

void UpdateTrackEditor()
{
    // A long stall counts as a tenth of a second: a 2 s frame gives 0.1.
    const float dt = std::clamp(gFrameDt, 0.0f, 0.1f);
    UpdateEditorKeyboardCamera(dt, gDeviceInput.keys, gPointerInput.keyboardFocus != 0);
    UpdateEditorAnimation(dt);
    PollTrackExport();
    DrawEditorView();
}
