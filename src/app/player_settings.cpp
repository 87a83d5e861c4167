/*
 * Turns the player's settings and car, skin and track selection into text lines and back again.
 * The integer rows from BuildPlayerSettingsKeys serve both directions: FormatPlayerSettings prints
 * them, and ApplyPlayerSettings clamps what it reads into the same globals. The selection texts
 * are held back until the input ends, then resolved against the level and car tables, because the
 * result must not depend on line order. A load or a successful save ends by remembering the
 * selection identity, which SavePlayerSettingsIfCarChanged later compares to decide whether to
 * write.
 */
#include "app/player_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/data_paths.h"
#include "platform/save_file.h"
#include "frontend/frontend_services.h"
#include "frontend/world/frontend_world.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "online/online_services.h"
#include "race/race_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

// Stays -1 until the first load; a load can also leave -1 here when no car is installed.
int32_t gLastSavedCar = -1;

namespace {

const char kSaveFailed[] = "Cannot save frontend settings";

// The identity of the last load or save.
std::string gRememberedIdentity;

// The lambdas copy the pointer, not the value, so the pointed-to variable must outlive the row.
// The setter stores what it gets: clamping to minimum and maximum is the caller's job.
PLAYER_SETTINGS_KEY IntKey(const char* key, int32_t* value, int32_t minimum, int32_t maximum) {
    return {key, [value] { return *value; }, [value](int32_t v) { *value = v; }, minimum, maximum};
}

int32_t FirstInstalledCar() {
    for (int32_t car = 0; car < gCarCount; car++)
        if (IsCarInstalled(car)) return car;
    return -1;
}

// Also refuses the -1 that FirstInstalledCar gives when nothing is installed, and any index while
// gCarInfo is null.
bool ValidCar(int32_t car) { return car >= 0 && car < gCarCount && gCarInfo; }

// A name or path read from the file may name something inside the data folder
// only: no absolute path, no drive other than the data root, no ".." element.
bool StaysInDataFolder(const std::string& text) {
    const std::string path = NormalizeDataPath(text.c_str());
    if (!path.empty() && path[0] == '/') return false;
    if (path.find(':') != std::string::npos) return false;
    size_t start = 0;
    // The <= lets the last element be tested too; start then becomes size + 1 and ends the loop.
    // "a/../b" is refused at its second element, while "a..b" passes because whole elements are
    // compared.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// A level folder name: one path element.
bool IsPlainFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// Decimal integer at the start of the value (after blanks), stream-like: a
// prefix of digits counts, anything else fails. Too large values saturate.
bool ReadInteger(const std::string& value, int32_t& out) {
    const char* p = value.c_str();
    while (*p == ' ' || *p == '\t') p++;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    // No digits were consumed, so out stays untouched and the caller keeps its current value.
    if (end == p) return false;
    // Clamping happens in 64 bits before the cast: 99999999999 becomes 2147483647 instead of
    // wrapping. "12abc" gives 12.
    v = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
    out = static_cast<int32_t>(v);
    return true;
}

std::string CarFolder(int32_t car) {
    // The catalogue size is checked as well as gCarCount, so an index beyond the catalogue gives
    // an empty text and not an out-of-range lookup.
    return ValidCar(car) && size_t(car) < gCarCatalogue.size() ? GetCarFolderName(car) : std::string();
}
std::string CarAsset(int32_t car) { return ValidCar(car) ? std::string(gCarInfo[car].tPageFile) : std::string(); }
std::string CarSkin(int32_t car) {
    return ValidCar(car) ? std::string(GetCarSkinImagePath(car, GetCarSelectedSkin(car))) : std::string();
}

} // namespace

// A row added here is both saved and loaded with no other change. The ranges apply on loading:
// "cars 999999" becomes 16 and "laps -12" becomes 1.
std::vector<PLAYER_SETTINGS_KEY> BuildPlayerSettingsKeys() {
    PLAYER_SETTINGS_VALUES& s = gPlayerSettings;
    return {
        IntKey("startup_intro", &s.startup_intro, 0, 1),
        IntKey("cars", &gMenuRaceOptions.cars, 2, 16),
        IntKey("laps", &gMenuRaceOptions.laps, 1, 20),
        IntKey("single_same_car", &s.single_same_car, 0, 1),
        IntKey("single_bot_rating", &s.single_bot_rating, -2, 4),
        IntKey("pickups", &gMenuRaceOptions.pickups, 0, 1),
        IntKey("music_enabled", &s.music_enabled, 0, 1),
        IntKey("music_volume", &s.music_volume, 0, 100),
        IntKey("sfx_volume", &s.sfx_volume, 0, 100),
        IntKey("speed_units", &s.speed_units, 0, 4),
        IntKey("route_arrows", &s.route_arrows, 0, 1),
        IntKey("route_arrow_color", &s.route_arrow_color, 0, 5),
        IntKey("hud_scale", &s.hud_scale, 50, 150),
        IntKey("center_hud", &s.center_hud, 0, 100),
        IntKey("hud_color", &s.hud_color, 0, 6),
        IntKey("split_screen_vertical", &s.split_screen_vertical, 0, 1),
        IntKey("split_screen_hud_layout", &s.split_screen_hud_layout, 0, 2),
        IntKey("rocket_camera", &s.rocket_camera, 0, 1),
        IntKey("camera_view", &s.camera_view[0], 0, 2),
        IntKey("camera_view_p2", &s.camera_view[1], 0, 2),
        IntKey("camera_view_p3", &s.camera_view[2], 0, 2),
        IntKey("camera_view_p4", &s.camera_view[3], 0, 2),
        IntKey("yaw_feedback_steering", &s.yaw_feedback_steering, 0, 1),
        IntKey("mode", &s.mode, 0, 3),
        {"frontend_mode", [] { return static_cast<int32_t>(gBackdropMode); }, [](int32_t v) { gBackdropMode = v; }, 0,
         3},
        IntKey("frontend_track_mirror", &s.frontend_track_mirror, 0, 1),
        IntKey("frontend_track_reverse", &s.frontend_track_reverse, 0, 1),
    };
}

// For example, a\b becomes "a\\b", which ReadPlayerSettingsText turns back into a\b.
std::string QuotePlayerSettingsText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool ReadPlayerSettingsText(const std::string& value, std::string& text) {
    size_t i = value.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    if (value[i] != '"') {
        // When no blank follows the word, npos - i is still a huge count, so substr takes the rest
        // of the value.
        text = value.substr(i, value.find_first_of(" \t", i) - i);
        return true;
    }
    std::string out;
    for (i++; i < value.size(); i++) {
        char c = value[i];
        if (c == '"') {
            text = out;
            return true;
        }
        // The character after a backslash is taken as it stands, so an escaped quote does not end
        // the text. The output is assigned only at the closing quote; a failed read leaves the
        // caller's text as it was.
        if (c == '\\' && i + 1 < value.size()) c = value[++i];
        out += c;
    }
    return false;  // no closing quote
}

std::string GetSelectedCarIdentity() {
    // Uses the folder and not the car index, so the comparison follows the car itself if its index
    // moves.
    return CarFolder(gSelectedCar) + "\n" + CarSkin(gSelectedCar) + "\n" + gSelectedTrackPath;
}

namespace {

// Reads the lines of an opened file (none when null), then applies the
// selection rules.
void ApplyPlayerSettings(std::istream* file) {
    // Of repeated lines for one key, the last readable one wins.
    bool haveTrack = false, haveAsset = false, haveFolder = false, haveSkin = false;
    std::string track, asset, folder, skin;

    if (file) {
        const std::vector<PLAYER_SETTINGS_KEY> keys = BuildPlayerSettingsKeys();
        std::string line;
        while (std::getline(*file, line)) {
            // getline removes only the line feed, so a file with CRLF endings would otherwise
            // carry '\r' into an unquoted word.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t keyStart = line.find_first_not_of(" \t");
            if (keyStart == std::string::npos) continue;
            // A key with nothing after it makes find_first_of return npos; the min turns that into
            // an empty value, which both readers reject.
            const size_t keyEnd = std::min(line.find_first_of(" \t", keyStart), line.size());
            std::string key = line.substr(keyStart, keyEnd - keyStart);
            const std::string value = line.substr(keyEnd);
            if (key == "split_screen_hud_16_9") key = "split_screen_hud_layout";

            std::string text;
            if (key == "frontend") {
                // A name that is no level folder at all is as stale as one that is gone.
                if (ReadPlayerSettingsText(value, text)) ChooseFrontendLevel(IsPlainFolderName(text) ? text.c_str() : "");
            } else if (key == "frontend_track") {
                if (ReadPlayerSettingsText(value, text) && StaysInDataFolder(text)) gBackdropTrackName = text;
            } else if (key == "skin") {
                // The "|| haveSkin" keeps an earlier good line valid when a later one is
                // malformed, since the failed read did not change skin. The three keys below work
                // the same way.
                haveSkin = ReadPlayerSettingsText(value, skin) || haveSkin;
            } else if (key == "car_asset") {
                haveAsset = ReadPlayerSettingsText(value, asset) || haveAsset;
            } else if (key == "car_dir") {
                haveFolder = ReadPlayerSettingsText(value, folder) || haveFolder;
            } else if (key == "track") {
                haveTrack = ReadPlayerSettingsText(value, track) || haveTrack;
            } else if (key == "name") {
                if (ReadPlayerSettingsText(value, text)) {
                    // A reference to the array keeps sizeof at 16; a pointer would give the
                    // pointer size. At most 15 bytes are copied over the zeroed field, so a
                    // terminator always remains: a 22-letter name keeps its first 15 letters.
                    char (&name)[16] = gLocalPlayers[0].name;
                    std::memset(name, 0, sizeof name);
                    std::memcpy(name, text.data(), std::min(text.size(), sizeof name - 1));
                }
            } else {
                int32_t number = 0;
                if (!ReadInteger(value, number)) continue;
                if (key == "car") {
                    // std::clamp needs its lower bound not above its upper one, so an empty car
                    // table must skip this. "car -500" selects car 0.
                    if (gCarCount > 0) gSelectedCar = std::clamp(number, 0, gCarCount - 1);
                    continue;
                }
                for (const PLAYER_SETTINGS_KEY& row : keys) {
                    if (key != row.key) continue;
                    row.set(std::clamp(number, row.minimum, row.maximum));
                    break;
                }
            }
        }
    }

    // The cup tables depend on what was just read.
    InitCupTables();

    // Track: an installed, open, unlocked race level only.
    if (haveTrack && StaysInDataFolder(track)) {
        // A track that fails any test here leaves the current path and indices alone.
        const int32_t index = FindLevelIndex(track.c_str());
        const LEVEL_ENTRY* row = GetLevelEntry(index);
        if (row && row->kind != LEVEL_KIND_FRONTEND && (row->flags & LEVEL_OPEN) && IsLevelNormalUnlocked(index) &&
            IsLevelInstalled(index)) {
            // The path comes from the level row, not from the file's text, so it always agrees
            // with the index set next.
            std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", row->path);
            gSelectedLevelIndices[0] = gSelectedLevelIndices[1] = index;
        }
    }
    // Car by its texture page.
    if (haveAsset && gCarInfo) {
        // Both sides are normalised and lowered, so differences in letter case do not prevent a
        // match. With no match the car chosen so far stays.
        const std::string wanted = LowerAscii(NormalizeDataPath(asset.c_str()));
        for (int32_t car = 0; car < gCarCount; car++) {
            if (LowerAscii(NormalizeDataPath(gCarInfo[car].tPageFile)) == wanted) {
                gSelectedCar = car;
                break;
            }
        }
    }
    // Car by its folder: decides over `car` and `car_asset`; a folder that is
    // gone falls back to the first installed car.
    if (haveFolder) {
        // The fallback is set first and a matching folder overwrites it, so an unmatched name
        // needs no separate branch.
        gSelectedCar = FirstInstalledCar();
        const std::string wanted = LowerAscii(folder);
        for (int32_t car = 0; car < gCarCount && size_t(car) < gCarCatalogue.size(); car++) {
            if (LowerAscii(GetCarFolderName(car)) == wanted) {
                gSelectedCar = car;
                break;
            }
        }
    }
    // Covers an index left over from before the load when no line replaced it.
    if (gSelectedCar >= gCarCount) gSelectedCar = FirstInstalledCar();
    if (ValidCar(gSelectedCar) && gCarInfo[gSelectedCar].selectable == 0) gSelectedCar = FirstInstalledCar();

    // Copied only after the fallbacks above, so the menu gets the final car.
    gSession.menuCar = gSelectedCar;
    gLastSavedCar = gSelectedCar;
    if (haveSkin && ValidCar(gSelectedCar)) SelectCarSkinByFileName(gSelectedCar, skin.c_str());
    // Must follow the skin selection, because the skin is part of the identity; taken earlier, it
    // would make an unchanged selection look changed and trigger a save.
    gRememberedIdentity = GetSelectedCarIdentity();
}

} // namespace

void LoadPlayerSettings(const char* path) {
    std::ifstream file(path ? path : "");
    // A null or unopenable path still runs the selection rules on the current globals.
    ApplyPlayerSettings(file ? &file : nullptr);
}

void LoadPlayerSettingsFromText(const std::string& text) {
    std::istringstream file(text);
    ApplyPlayerSettings(&file);
}

std::string FormatPlayerSettings() {
    std::ostringstream out;
    for (const PLAYER_SETTINGS_KEY& row : BuildPlayerSettingsKeys()) out << row.key << ' ' << row.get() << '\n';
    out << "frontend " << QuotePlayerSettingsText(gFrontendLevelSetting) << '\n';
    out << "frontend_track " << QuotePlayerSettingsText(gBackdropTrackName) << '\n';
    // The index is written beside the folder and texture page, but on loading a readable car_dir
    // line overrules both.
    out << "car " << gSelectedCar << '\n';
    out << "car_dir " << QuotePlayerSettingsText(CarFolder(gSelectedCar)) << '\n';
    out << "car_asset " << QuotePlayerSettingsText(CarAsset(gSelectedCar)) << '\n';
    out << "skin " << QuotePlayerSettingsText(CarSkin(gSelectedCar)) << '\n';
    // strnlen stops at the field size, so a name that fills all 16 bytes without a terminator is
    // not read past its end.
    out << "name " << QuotePlayerSettingsText(std::string(gLocalPlayers[0].name, strnlen(gLocalPlayers[0].name, 16)))
        << '\n';
    out << "track " << QuotePlayerSettingsText(std::string(gSelectedTrackPath, strnlen(gSelectedTrackPath, 260)))
        << '\n';
    return out.str();
}

void SavePlayerSettings(const char* path) {
    // Callers pass a path in the save folder or, in verification runs, under
    // build/: the file is not written through OpenGameFile's save-folder guard.
    std::string reason;
    // On failure the throw skips the identity update below, so a later
    // SavePlayerSettingsIfCarChanged still sees the change and tries again.
    if (!WriteSaveFile(path ? path : "", FormatPlayerSettings(), {}, &reason)) {
        std::fprintf(stderr, "%s: %s\n", kSaveFailed, reason.c_str());
        std::fflush(stderr);
        throw std::runtime_error(kSaveFailed);
    }
    gRememberedIdentity = GetSelectedCarIdentity();
}

void SavePlayerSettingsIfCarChanged(const char* path) {
    // While either preview flag is set, the selection globals may hold a previewed choice, which
    // must not replace the saved one.
    if (gSelectionPreviewFlags[0] || gSelectionPreviewFlags[1]) return;
    // Only the selection is compared: a changed volume alone does not cause a save, but once one
    // happens all settings are written.
    if (GetSelectedCarIdentity() == gRememberedIdentity) return;
    SavePlayerSettings(path);
    gLastSavedCar = gSelectedCar;
}

void RememberCarForPreviewScript() {
    const char* path = "build/remembered-car-preview.cfg";
    gSelectedCar = 1;
    SavePlayerSettings(path);
    gSelectedCar = 0;
    // The load also refreshes the remembered identity, so the restored selection does not count as
    // a change.
    LoadPlayerSettings(path);
}
