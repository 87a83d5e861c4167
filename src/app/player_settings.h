// The player settings file ("saves/kestrune.cfg" in interactive runs): race
// options, volumes, HUD and camera choices, what runs behind the menus, the
// selected car and skin, the player name and the selected track.
//
// A text file of "<key> <value>" lines. Integers are decimal; texts are quoted
// with '\' before every '"' and '\' inside them. Reading tolerates everything
// (unknown keys, bad numbers, values out of range, unknown cars and tracks);
// only a failed save is an error.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontend/player_settings_values.h"


// One integer key of the file: its text, how to read and write the global that
// holds it, and the range a loaded value is clamped to.
struct PLAYER_SETTINGS_KEY {
    const char* key;
    std::function<int32_t()> get;
    std::function<void(int32_t)> set;
    int32_t minimum;
    int32_t maximum;
};
// The 27 integer keys in file order.
std::vector<PLAYER_SETTINGS_KEY> BuildPlayerSettingsKeys();

// The selected car index of the last load or save of the file.
extern int32_t gLastSavedCar;

// Reads the file when it can be opened, then applies the selection rules
// (cup tables, track, car by asset and by folder, selectable car, skin) and
// remembers the selection identity. A missing file only skips the reading.
void LoadPlayerSettings(const char* path);
// The same for the file's text in memory.
void LoadPlayerSettingsFromText(const std::string& text);
// The file's text for the current settings and selection.
std::string FormatPlayerSettings();
// Writes "<path>.tmp", flushes it to disk and renames it over the file
// (creating missing parent folders). Throws "Cannot save frontend settings";
// the previous file then stays as it was.
void SavePlayerSettings(const char* path);
// Saves when no selection preview is shown and the selected car, skin or track
// differs from the last load or save.
void SavePlayerSettingsIfCarChanged(const char* path);
// "<car folder>\n<selected skin image>\n<selected track path>".
std::string GetSelectedCarIdentity();

// Quoted form of a text: "..." with '\' before '"' and '\'.
std::string QuotePlayerSettingsText(const std::string& text);
// Reads the text value at the start of `value` (leading blanks skipped): a
// quoted text up to its closing quote, or else one word. False when there is
// none or the quote is not closed.
bool ReadPlayerSettingsText(const std::string& value, std::string& text);

// Start-up step of the "remembered-car-preview.txt" menu script: car 1 is saved
// to "build/remembered-car-preview.cfg", car 0 selected, and the file loaded
// again so that the remembered car comes back from it.
void RememberCarForPreviewScript();

// --test-settings: the settings file in build/frontend-settings-test.cfg;
// prints its two PASS lines or throws the failure text.
void TestPlayerSettings();
