// The track editor's run-time state: the mode shown and the mode requested,
// selections and cursors, the editor camera, the texts being typed, the
// status line, undo snapshots, the draft list and a running export or test
// drive. Everything belongs to the main thread except gEditorExportStage,
// which the build job writes.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "editor/build_job.h"
#include "editor/editor_assets.h"
#include "editor/editor_services.h"
#include "editor/editor_track.h"
#include "race/session_state.h"

struct TextureHandle;

namespace ks_editor {

enum EditorMode : int32_t {
    Menu = 0,
    PlaceModules = 1,
    ModulePalette = 2,
    PlaceObjects = 3,
    ObjectPalette = 4,
    TrackSettings = 5,
    SaveDialog = 6,
    LoadDialog = 7,
    NewDialog = 8,
    ExportProgress = 9,
    LeaveDialog = 10,
    ReplaceDialog = 11,
};
constexpr int kEditorModeCount = 12;
constexpr size_t kMaxUndoSnapshots = 32;
constexpr int kObjectPaletteCategories = 4;   // "Pickups", "Game objects", "Models", "Effects"

} // namespace ks_editor

// Mode, panels and texts (gEditorActive, gEditorRequest, gEditorMode and
// gEditorTargetMode are declared with the editor's services).
extern bool gEditorPlacing;              // exactly in modes 1 and 3
extern bool gEditorPlacingObjects;       // exactly in mode 3
extern float gEditorMenuBarTarget;       // 1 shown, 0 sliding away
extern float gEditorMenuBarSlide;
extern float gEditorPanelSlide;
extern float gEditorSettingsFade;
extern int32_t gEditorDialogRow;
extern bool gEditorSearchActive;
extern bool gEditorNameEditActive;
extern std::string gEditorSearchText;    // at most 48 characters
extern std::string gEditorNameText;      // at most 24 characters
extern std::wstring gEditorStatus;
extern float gEditorClock;
// The editor's one menu page (its cursor row is the highlighted menu-bar
// row), the controller that shows it, and the menu-bar labels.
struct MENU_STATE;
extern MENU_PAGE gEditorMenuPage;
extern MENU_STATE* gEditorMenu;
constexpr int kEditorMenuBarRows = 8;
extern wchar_t gEditorMenuBarLabels[kEditorMenuBarRows][128];

// Selections and cursors.
extern int32_t gEditorCategory;
extern int32_t gEditorModule;
extern int32_t gEditorRotation;
extern int32_t gEditorElevation;
extern int32_t gEditorPaletteCategory;
extern int32_t gEditorPaletteRow;
extern std::vector<int32_t> gEditorPaletteLists[ks_editor::kObjectPaletteCategories];
extern float gEditorPaletteScrollTarget;
extern float gEditorPaletteScroll;
extern int32_t gEditorObjectYaw;
extern int32_t gEditorObjectPitch;
extern bool gEditorRotateVertical;
extern int32_t gEditorCursorColumn;
extern int32_t gEditorCursorRow;
extern float gEditorObjectCursorX;
extern float gEditorObjectCursorZ;
extern bool gEditorGridVisible;

// Camera; the focus lies on the ground plane.
extern float gEditorYaw, gEditorYawTarget;
extern float gEditorPitch, gEditorPitchTarget;            // target 0.2 .. 1.5
extern float gEditorDistance, gEditorDistanceTarget;      // target 2500 .. 64000
extern float gEditorFocusX, gEditorFocusZ;
extern float gEditorPanX, gEditorPanZ;
extern float gEditorProjScale;
extern float gEditorProjCentreX, gEditorProjCentreY;

// Drafts, undo, export and test drive.
extern std::vector<std::filesystem::path> gEditorDraftPaths;
extern std::vector<std::wstring> gEditorDraftLabels;
extern int32_t gEditorSelectedDraft;
extern bool gEditorReplaceFromDraft;
extern int32_t gEditorNewTrackKind;      // 0 empty, 1 starter circuit
extern std::vector<ks_editor::EditorTrack> gEditorUndo;   // oldest first, at most 32
extern std::filesystem::path gEditorExportPath;
extern bool gEditorExportIsTestDrive;
// The export's stage (0..8, written by the build job) and the job itself are
// the build job's (editor/build_job.h).
using ks_editor::gEditorExportStage;
using ks_editor::gEditorBuildJob;
extern bool gEditorExportDone;
extern std::filesystem::path gEditorTestDrivePath;
extern std::string gEditorSavedTrackPath;
// The session as it was when the test drive started. The frontend camera
// controller and the background-race flag live outside this record and are
// not part of it.
static_assert(std::is_trivially_copyable_v<SESSION_STATE>);
extern SESSION_STATE gEditorSavedSession;

// Loaded data and caches.
extern bool gEditorAssetsLoaded;
extern bool gEditorStarterMade;
extern std::vector<TextureHandle*> gEditorTextures;        // the 8 theme pages, then object textures
extern std::vector<std::wstring> gEditorTextureNames;
extern std::map<std::string, std::vector<ks_editor::Face>> gEditorFaceCache;
extern std::vector<ks_editor::Face> gEditorSceneFaces;
extern std::map<std::string, int32_t> gEditorSoundIds;
extern std::vector<ks_editor::Decoration> gEditorPalette;
