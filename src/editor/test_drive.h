// The test drive of the edited track: the race on a temporary level folder
// under the test-drive root, and the way back to the editor, which deletes
// the folder and puts the level table, the session and the menus' race
// choices back as they were.
#pragma once
#include <cstdint>
#include <filesystem>

namespace ks_editor {

// Relative to the data folder; every test-drive folder is a direct child.
constexpr const char* kTestDriveRoot = "cache/editor-test-drive";

// The menus' race choices the test drive replaces, kept until it returns.
struct SavedRaceChoices {
    int32_t track = 0, reverse = 0, mirror = 0;
};
extern SavedRaceChoices gEditorSavedRaceChoices;

// `folder` (made absolute and normal) lies directly inside the test-drive root.
bool IsTestDriveFolder(const std::filesystem::path& folder);
// Before the test-drive row is added: the session, the selected track path
// and the menus' choices are saved.
void SaveStateForTestDrive();
// After the row was added: the race on it is requested and the editor closes.
void BeginTestDrive();

} // namespace ks_editor
