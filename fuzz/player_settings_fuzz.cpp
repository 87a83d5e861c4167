// libFuzzer target: the player settings file (saves/kestrune.cfg) on arbitrary
// text, read against a small installed catalogue made once in a scratch data
// folder. Whatever the file holds, every setting ends in its range, the
// selected car is a selectable one, the frontend level an installed frontend
// world, the texts stay terminated, and the file written for the result reads
// back to the same file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/player_settings.h"
#include "frontend/frontend_services.h"
#include "level/content_discovery.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "race/race_services.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace fs = std::filesystem;

// __builtin_trap works whatever NDEBUG says, unlike assert, and the crash makes libFuzzer keep the
// input that caused it.
static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The extra text goes in just before the closing brace, so it becomes one more key of the car's
// block. For "zeta" the block names cars/zeta/hull.hul and cars/zeta/car.bmp, the same two paths
// written below it.
static void WriteCar(const fs::path& root, const std::string& folder, const std::string& extra) {
    const std::string base = "cars/" + folder + "/";
    Write(root / base / "parameters.txt",
          "{\nNAME \"" + folder + "\"\nCOLL \"" + base + "hull.hul\"\nTPAGE \"" + base + "car.bmp\"\n" +
              "TOPSPEED 30\nBODY { MASS 1.5 INERTIA 1000 0 0 0 1000 0 0 0 1000 }\nWHEEL 0-3 { RADIUS 10 MASS 0.2 }\n" + extra + "}\n");
    Write(root / base / "hull.hul", "hull");
    Write(root / base / "car.bmp", "bmp");
}

// The folder name is used twice: "world" gives levels/world/world.inf, .w and .ncp.
static void WriteLevel(const fs::path& root, const std::string& folder, const std::string& inf) {
    const std::string base = "levels/" + folder + "/" + folder;
    Write(root / (base + ".inf"), inf);
    Write(root / (base + ".w"), "w");
    Write(root / (base + ".ncp"), "ncp");
}

// Kept at file scope because an atexit handler takes no arguments.
static fs::path gScratch;
static void RemoveScratch() {
    // The error_code overload reports a failure without throwing; an exception leaving an atexit
    // handler would end in std::terminate.
    std::error_code ec;
    fs::remove_all(gScratch, ec);
}

// What discovery left, put back before every input.
struct SELECTION_STATE {
    PLAYER_SETTINGS_VALUES settings;
    MENU_RACE_OPTIONS raceOptions;
    LOCAL_PLAYER_RECORD player;
    int32_t car;
    int32_t levels[2];
    char track[260];
    std::vector<CAR_SKIN_SET> skins;
};
static SELECTION_STATE gStart;

// The order matters: the files must exist and the working directory must be the scratch folder
// before DiscoverContent runs, and gStart can only be taken after it.
static void SetUpCatalogue() {
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/kestrune-settings-fuzz-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    gScratch = pattern;
    std::atexit(RemoveScratch);
    WriteCar(gScratch, "car00", "SELECTABLE TRUE\n");
    // An installed car that is not selectable, so the selected-car check tests more than the index
    // range.
    WriteCar(gScratch, "car01", "SELECTABLE FALSE\n");
    WriteCar(gScratch, "zeta", "SELECTABLE TRUE\n");
    Write(gScratch / "cars/zeta/car_red.bmp", "bmp");
    WriteLevel(gScratch, "track_00", "");
    WriteLevel(gScratch, "frontend", "");
    WriteLevel(gScratch, "mytrack", "NAME 'My Track'\n");
    WriteLevel(gScratch, "world", "GAMETYPE 3\n");
    fs::current_path(gScratch);
    DiscoverContent();
    // The two empty braces stand for levels and track: arrays cannot be copied in an initializer,
    // so memcpy fills them next.
    gStart = {gPlayerSettings, gMenuRaceOptions, gLocalPlayers[0], gSelectedCar, {}, {}, gCarSkins};
    std::memcpy(gStart.levels, gSelectedLevelIndices, sizeof gStart.levels);
    std::memcpy(gStart.track, gSelectedTrackPath, sizeof gStart.track);
}

// Without this, settings from one input would leak into the next and a crash might not reproduce
// from its input alone.
static void ResetSelection() {
    gPlayerSettings = gStart.settings;
    gMenuRaceOptions = gStart.raceOptions;
    gLocalPlayers[0] = gStart.player;
    gSelectedCar = gStart.car;
    std::memcpy(gSelectedLevelIndices, gStart.levels, sizeof gStart.levels);
    std::memcpy(gSelectedTrackPath, gStart.track, sizeof gStart.track);
    gCarSkins = gStart.skins;
    gBackdropMode = 0;
    gBackdropTrackName.clear();
    gFrontendLevelName = "frontend";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma expression runs the set-up once, on the first input, and yields true for the
    // static.
    static const bool ready = (SetUpCatalogue(), true);
    (void)ready;
    ResetSelection();
    LoadPlayerSettingsFromText(std::string(reinterpret_cast<const char*>(data), size));

    for (const PLAYER_SETTINGS_KEY& row : BuildPlayerSettingsKeys()) {
        const int32_t v = row.get();
        Check(v >= row.minimum && v <= row.maximum);
    }
    Check(gSelectedCar >= 0 && gSelectedCar < gCarCount && gCarInfo[gSelectedCar].selectable != 0);
    Check(gFrontendLevelName == "frontend" || gFrontendLevelName == "world");
    // memchr stops at the array's size, so a missing terminator is caught without reading past the
    // end.
    Check(std::memchr(gLocalPlayers[0].name, '\0', sizeof gLocalPlayers[0].name) != nullptr);
    Check(std::memchr(gSelectedTrackPath, '\0', sizeof gSelectedTrackPath) != nullptr);

    const std::string saved = FormatPlayerSettings();
    // Back to the starting state first, or a value the saved text failed to carry would survive
    // from the first load and hide the loss.
    ResetSelection();
    LoadPlayerSettingsFromText(saved);
    // Compared with the saved text, not the input, which may be malformed or out of range.
    Check(FormatPlayerSettings() == saved);
    return 0;
}
