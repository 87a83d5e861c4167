// --test-settings, second half: the player settings file round trip, the
// immediate save of a selection change, the folder identity of the car, the
// track kept through a preview, and a malformed file.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/player_settings.h"
#include "frontend/frontend_services.h"
#include "level/level_queries.h"
#include "race/race_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

const char kPath[] = "build/frontend-settings-test.cfg";

void Check(bool ok, const char* failure) {
    if (!ok) throw std::runtime_error(failure);
}

void SetName(const char* name) {
    std::memset(gLocalPlayers[0].name, 0, sizeof gLocalPlayers[0].name);
    std::snprintf(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name, "%s", name);
}

void SelectTrack(int32_t index) {
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", GetLevelEntry(index)->path);
    gSelectedLevelIndices[0] = gSelectedLevelIndices[1] = index;
}

void AppendLines(const std::string& lines) {
    std::ofstream file(kPath, std::ios::app);
    file << lines;
    if (!file) throw std::runtime_error("Settings roundtrip failed");
}

} // namespace

void TestPlayerSettings() {
    std::error_code ec;
    std::filesystem::create_directories("build", ec);
    const std::vector<PLAYER_SETTINGS_KEY> keys = BuildPlayerSettingsKeys();
    gSelectionPreviewFlags[0] = gSelectionPreviewFlags[1] = 0;
    SetName("Test Player");

    // The first custom car with two skins, on its second skin; else car 1.
    int32_t car = -1;
    for (int32_t id = FIRST_CUSTOM_CAR; id < gCarCount && car < 0; id++)
        if (IsCarInstalled(id) && gCarInfo[id].selectable && GetCarSkinCount(id) >= 2) car = id;
    const bool skinChecks = car >= 0;
    if (!skinChecks) car = 1;
    Check(car < gCarCount, "Invalid car catalogue index");
    gSelectedCar = car;
    if (skinChecks) gCarSkins[car].selected = 1;
    const std::string skinPath = GetCarSkinImagePath(car, GetCarSelectedSkin(car));

    // Every speed unit survives a save and a load.
    for (int32_t units = 0; units <= 4; units++) {
        gPlayerSettings.speed_units = units;
        SavePlayerSettings(kPath);
        gPlayerSettings.speed_units = (units + 1) % 5;
        LoadPlayerSettings(kPath);
        Check(gPlayerSettings.speed_units == units, "Speed unit choice was not restored");
    }

    // Every value at its maximum is saved; all at their minimum and another car,
    // skin and name are replaced by the file again.
    for (const PLAYER_SETTINGS_KEY& row : keys) row.set(row.maximum);
    gSelectedCar = car;
    if (skinChecks) gCarSkins[car].selected = 1;
    SetName("Test Player");
    SavePlayerSettings(kPath);
    for (const PLAYER_SETTINGS_KEY& row : keys) row.set(row.minimum);
    SetName("Changed");
    gSelectedCar = car == 0 ? 1 : 0;
    if (skinChecks) gCarSkins[car].selected = 0;
    LoadPlayerSettings(kPath);
    for (const PLAYER_SETTINGS_KEY& row : keys) Check(row.get() == row.maximum, "Settings roundtrip failed");
    if (skinChecks)
        Check(gSelectedCar == car && GetCarSelectedSkin(car) == 1 &&
                  skinPath == GetCarSkinImagePath(car, GetCarSelectedSkin(car)),
              "Custom car skin roundtrip failed");
    Check(std::strcmp(gLocalPlayers[0].name, "Test Player") == 0, "Name roundtrip failed");
    for (const PLAYER_SETTINGS_KEY& row : keys) row.set(std::max(row.minimum, std::min(row.maximum, 1)));

    // A selection change is saved at once and comes back from the file.
    const int32_t track = FindLevelIndex("velmorin");
    Check(track >= 0 && IsLevelInstalled(track), "Selection test track missing");
    const int32_t otherTrack = FindFirstLevelForMode(2) == track ? 0 : FindFirstLevelForMode(2);
    Check(GetLevelEntry(otherTrack) != nullptr, "Selection test track missing");
    gSelectedCar = car;
    SelectTrack(track);
    std::filesystem::remove(kPath, ec);
    SavePlayerSettingsIfCarChanged(kPath);
    Check(std::filesystem::exists(kPath), "Last car/track not restored while in frontend");
    gSelectedCar = car == 0 ? 1 : 0;
    SelectTrack(otherTrack);
    LoadPlayerSettings(kPath);
    Check(gSelectedCar == car && gSelectedLevelIndices[0] == track && gSelectedLevelIndices[1] == track &&
              std::strcmp(gSelectedTrackPath, GetLevelEntry(track)->path) == 0 && gSession.menuCar == car,
          "Last car/track not restored while in frontend");

    // The folder decides: a later car 0 and the texture page of car 0 do not.
    AppendLines("car 0\ncar_asset " + QuotePlayerSettingsText(gCarInfo[0].tPageFile) + "\n");
    LoadPlayerSettings(kPath);
    Check(gSelectedCar == car, "Last car/track not restored while in frontend");

    // A preview does not overwrite the saved track.
    gSelectionPreviewFlags[0] = 1;
    SelectTrack(otherTrack);
    SavePlayerSettingsIfCarChanged(kPath);
    gSelectionPreviewFlags[0] = 0;
    LoadPlayerSettings(kPath);
    Check(gSelectedLevelIndices[0] == track && std::strcmp(gSelectedTrackPath, GetLevelEntry(track)->path) == 0,
          "Frontend preview overwrote race selection");

    // A car folder that is gone falls back to the first installed car.
    AppendLines("car_dir \"__removed_car__\"\ncar 1\n");
    LoadPlayerSettings(kPath);
    int32_t firstInstalled = -1;
    for (int32_t id = 0; id < gCarCount && firstInstalled < 0; id++)
        if (IsCarInstalled(id)) firstInstalled = id;
    Check(gSelectedCar == firstInstalled && gSession.menuCar == firstInstalled,
          "Removed car did not fall back safely");
    std::printf("PASS immediate selection save, folder identity, frontend track restore and removed car fallback\n");
    std::fflush(stdout);

    // A malformed file loads what it can.
    gPlayerSettings.music_volume = 40;
    {
        std::ofstream file(kPath, std::ios::trunc);
        file << "cars 999999\nlaps -12\nmusic_volume garbage\nsfx_volume 9999\ncar -500\n"
                "track \"../../missing\"\nname \"ABCDEFGHIJKLMNOPQRSTUV\"\n";
        Check(static_cast<bool>(file), "Invalid settings validation failed");
    }
    LoadPlayerSettings(kPath);
    Check(gMenuRaceOptions.cars == 16 && gMenuRaceOptions.laps == 1 && gPlayerSettings.sfx_volume == 100 &&
              gPlayerSettings.music_volume == 40 && gSelectedCar == 0 &&
              std::strcmp(gLocalPlayers[0].name, "ABCDEFGHIJKLMNO") == 0 && gSelectedLevelIndices[0] == track &&
              std::strcmp(gSelectedTrackPath, GetLevelEntry(track)->path) == 0,
          "Invalid settings validation failed");
    std::filesystem::remove(kPath, ec);
    std::printf("PASS settings roundtrip and malformed settings validation\n");
    std::fflush(stdout);
}
