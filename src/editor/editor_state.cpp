/*
 * Defines the editor's shared variables and the values they hold before it is first opened. The
 * values agree with each other: each eased camera value equals its target, and the focus lies on
 * the cursor, so the view starts at rest. The selections and the camera are not reset by
 * CloseTrackEditor, so they carry over to the next opening.
 */
#include "editor/editor_state.h"

#include "frontend/menu/menu_controller.h"

int32_t gEditorRequest = 0;
MENU_PAGE* gEditorReturnPage = nullptr;
bool gEditorActive = false;
bool gEditorTestDriveActive = false;
int32_t gEditorMode = ks_editor::Menu;
int32_t gEditorTargetMode = ks_editor::Menu;

bool gEditorPlacing = false;
bool gEditorPlacingObjects = false;
float gEditorMenuBarTarget = 1.0f;
// Hidden while its target is 1, so the menu bar slides in at the first animation updates.
float gEditorMenuBarSlide = 0.0f;
float gEditorPanelSlide = 0.0f;
float gEditorSettingsFade = 0.0f;
int32_t gEditorDialogRow = 0;
bool gEditorSearchActive = false;
bool gEditorNameEditActive = false;
std::string gEditorSearchText;
std::string gEditorNameText;
std::wstring gEditorStatus = L"Edit the starter circuit, then export it to the track list.";
float gEditorClock = 0.0f;
MENU_PAGE gEditorMenuPage;
MENU_STATE* gEditorMenu = nullptr;
wchar_t gEditorMenuBarLabels[kEditorMenuBarRows][128] = {};

int32_t gEditorCategory = 0;
// Starts at 1 because IsThemeModule rejects 0.
int32_t gEditorModule = 1;
int32_t gEditorRotation = 0;
int32_t gEditorElevation = 0;
int32_t gEditorPaletteCategory = 0;
int32_t gEditorPaletteRow = 0;
std::vector<int32_t> gEditorPaletteLists[ks_editor::kObjectPaletteCategories];
float gEditorPaletteScrollTarget = 0.0f;
float gEditorPaletteScroll = 0.0f;
int32_t gEditorObjectYaw = 0;
int32_t gEditorObjectPitch = 0;
bool gEditorRotateVertical = false;
int32_t gEditorCursorColumn = 7;
int32_t gEditorCursorRow = 7;
// The same spot as the grid cursor: column 7 and row 7 times 1000 units.
float gEditorObjectCursorX = 7000.0f;
float gEditorObjectCursorZ = 7000.0f;
bool gEditorGridVisible = true;

float gEditorYaw = 0.15f, gEditorYawTarget = 0.15f;
float gEditorPitch = 0.85f, gEditorPitchTarget = 0.85f;
float gEditorDistance = 8500.0f, gEditorDistanceTarget = 8500.0f;
float gEditorFocusX = 7000.0f, gEditorFocusZ = 7000.0f;
float gEditorPanX = 0.0f, gEditorPanZ = 0.0f;
float gEditorProjScale = 540.0f;
float gEditorProjCentreX = 320.0f, gEditorProjCentreY = 240.0f;

std::vector<std::filesystem::path> gEditorDraftPaths;
std::vector<std::wstring> gEditorDraftLabels;
int32_t gEditorSelectedDraft = 0;
bool gEditorReplaceFromDraft = false;
int32_t gEditorNewTrackKind = 0;
std::vector<ks_editor::EditorTrack> gEditorUndo;
std::filesystem::path gEditorExportPath;
bool gEditorExportIsTestDrive = false;
bool gEditorExportDone = false;
std::filesystem::path gEditorTestDrivePath;
std::string gEditorSavedTrackPath;
SESSION_STATE gEditorSavedSession{};

bool gEditorAssetsLoaded = false;
bool gEditorStarterMade = false;
// Eight empty slots, replaced by ReleaseThemePages when the data loads. Entries stay null until a
// texture is stored, so users of the list must allow for null.
std::vector<TextureHandle*> gEditorTextures(8, nullptr);
std::vector<std::wstring> gEditorTextureNames(8);
std::map<std::string, std::vector<ks_editor::Face>> gEditorFaceCache;
std::vector<ks_editor::Face> gEditorSceneFaces;
// Sound name to sound bank id, filled on first play; 0 marks a sound that could not be loaded.
std::map<std::string, int32_t> gEditorSoundIds;
// Empty until the first load, which is the sign for LoadEditorData to build it.
std::vector<ks_editor::Decoration> gEditorPalette;
