/*
 * Scans the data folder at start-up and fills the level table, the car catalogue and the per-car
 * records that share its ids. DiscoverContent drives it: session reset, levels, catalogue, car
 * parameters, sorting, then the defaults and lists that depend on the final ids. Custom levels and
 * cars are read before they are sorted, because their display names can come from those files. A
 * car with bad parameters is reported and the scan goes on, while having no car or no playable
 * track ends it with an exception. The texture preload is a separate step that needs the renderer.
 */
#include "level/content_discovery.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "ai/position_node_header.h"
#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "frontend/player_settings_values.h"
#include "devtools/devtools_services.h"
#include "frontend/frontend_services.h"
#include "level/catalogue_names.h"
#include "level/content_files.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "physics/translate_car.h"
#include "race/race_services.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/scene_services.h"
#include "vehicle/car_boxes.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"
#include "vehicle/parameter_reader.h"

namespace fs = std::filesystem;

namespace {

const char kNoCars[] = "No cars found. Install at least one complete car in cars/.";
const char kNoTracks[] = "No playable tracks found. Install at least one complete playable track in levels/.";
const char kNoContent[] =
    "No cars or playable tracks found. Install at least one car in cars/ and one playable track in levels/.";

// Custom car during sorting.
struct CAR_CATALOGUE_ENTRY {
    CAR_INFO info;
    CAR_INFO_EXT ext;
    std::string path;
    std::wstring displayName;
    // The id under which the car's shadows are still filed; RemapCustomCarShadows gets the list of
    // these.
    int32_t idBeforeSort;
    uint8_t installed;
};

// Accepts exactly the prefix and four digits, 8 + 4 = 12 characters: kt-test-0042 matches and
// kt-test-42 does not.
bool IsTestFolderName(const std::string& name) {
    if (name.size() != 12 || name.compare(0, 8, "kt-test-") != 0) return false;
    for (size_t i = 8; i < 12; i++)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

bool IsStockLevelFolder(const std::string& name) {
    const std::string lower = LowerAscii(name);
    for (const LEVEL_ENTRY& row : gLevelTable)
        if (LowerAscii(row.folder) == lower) return true;
    return false;
}

// Step 2: the session, menu options and local players in their start-up state.
void ResetSessionForDiscovery() {
    gSession.gameMode = 10;
    gSession.levelIndex = 13;
    ResetLevelTable();  // gLevelCount 21, gCustomLevelBase at gCustomLevels
    gMenuRaceOptions = MENU_RACE_OPTIONS{};
    gMenuRaceOptions.cars = 8;
    gMenuRaceOptions.laps = 3;
    gMenuRaceOptions.pickups = 1;
    gSession.laps = 3;
    gSession.pickups = 1;
    gPlayerSettings.music_enabled = 1;
    gPlayerSettings.music_volume = 100;
    gPlayerSettings.sfx_volume = 100;
    for (LOCAL_PLAYER_RECORD& p : gLocalPlayers) {
        p = LOCAL_PLAYER_RECORD{};
        p.control = 29;
        std::snprintf(p.name, sizeof p.name, "Player");
    }
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "D:\\levels\\track_00");
    FillLevelLabelIds();
}

// Step 5, the information file: kind and display name.
void ReadLevelInformation(LEVEL_ENTRY& row, FILE* f) {
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, f)) {
        char* line = buffer;
        line[std::strcspn(line, "\r\n")] = 0;
        while (*line == ' ' || *line == '\t') line++;
        if (*line == 0) continue;
        // A line that begins with ;) is read as if the mark were absent. A line with a plain ;
        // keeps it and so matches neither keyword below.
        if (line[0] == ';' && line[1] == ')') {
            line += 2;
            while (*line == ' ') line++;
        }
        // "<word> <integer>" with GAMETYPE as the word sets the kind.
        size_t wordLength = std::strcspn(line, " \t");
        if (wordLength > 0 && wordLength <= 31 && wordLength == 8 && strncasecmp(line, "GAMETYPE", 8) == 0) {
            char* end = nullptr;
            long value = std::strtol(line + wordLength, &end, 10);
            // strtol moves end only when it read a number, so GAMETYPE without one falls through.
            // A number outside 1 to 3 uses up the line and leaves the kind as it was.
            if (end != line + wordLength) {
                if (value == 1) row.kind = LEVEL_KIND_BATTLE;
                else if (value == 2) row.kind = LEVEL_KIND_STUNT;
                else if (value == 3) row.kind = LEVEL_KIND_FRONTEND;
                continue;
            }
        }
        if (strncasecmp(line, "NAME", 4) == 0 && (line[4] == ' ' || line[4] == '\t')) {
            // The closing quote must be the same character as the opening one, so a name in double
            // quotes may contain an apostrophe. A NAME line without a matching pair leaves the
            // current name in place.
            const char* open = std::strpbrk(line + 4, "'\"");
            if (!open) continue;
            const char* close = std::strchr(open + 1, *open);
            if (!close) continue;
            std::wstring name = CodePageToWide(std::string(open + 1, close));
            // One place is kept for the terminator. The whole field is zeroed before the copy, so
            // a shorter name leaves no tail of the old one.
            if (name.size() > LEVEL_NAME_SIZE - 1) name.resize(LEVEL_NAME_SIZE - 1);
            std::wmemset(row.displayName, 0, LEVEL_NAME_SIZE);
            std::wmemcpy(row.displayName, name.data(), name.size());
        }
    }
}

// Applies the .inf and .pan files named after the folder to a row that already has its path,
// folder and defaults. Without the .inf the low five flag bits are cleared; without a readable
// .pan the lap length stays as it was.
void ReadLevelFiles(LEVEL_ENTRY& row) {
    std::string base = NormalizeDataPath(row.path) + "/" + row.folder;
    FILE* f = OpenGameFile((base + ".inf").c_str(), "rb");
    if (!f) {
        row.flags &= ~0x1Fu;
    } else {
        ReadLevelInformation(row, f);
        std::fclose(f);
        // This replaces the whole value, so these two kinds also lose the 0x18 set for a reversed
        // folder.
        if (row.kind == LEVEL_KIND_STUNT || row.kind == LEVEL_KIND_FRONTEND) row.flags = 0x03;
    }
    FILE* pan = OpenGameFile((base + ".pan").c_str(), "rb");
    if (pan) {
        float lap = 0.0f;
        if (ReadPositionNodeLapLength(pan, &lap)) row.lapLength = lap / 200.0f;
        std::fclose(pan);
    }
}

// Steps 3 to 6: the custom levels and every level's information.
void DiscoverLevels() {
    std::vector<std::string> folders = FindCustomLevelFolders("levels");
    for (const std::string& folder : folders) {
        if (gLevelCount >= LEVEL_MAX) break;
        // Custom rows count from 0 at gCustomLevelBase while level indices go on from
        // LEVEL_STOCK_COUNT, hence the subtraction.
        LEVEL_ENTRY& row = gCustomLevelBase[gLevelCount - LEVEL_STOCK_COUNT];
        row = LEVEL_ENTRY{};
        std::snprintf(row.folder, sizeof row.folder, "%s", folder.c_str());
        FormatLevelPath(row.path, "D:\\levels\\%s", folder.c_str());
        std::wstring name = CodePageToWide(folder);
        // The folder name serves until ReadLevelInformation finds a NAME. The row was just
        // cleared, so stopping at LEVEL_NAME_SIZE - 1 characters leaves it terminated.
        std::wmemcpy(row.displayName, name.data(), std::min<size_t>(name.size(), LEVEL_NAME_SIZE - 1));
        row.kind = LEVEL_KIND_CUSTOM_RACE;
        row.cupTier = -1;
        row.flags = 0x07;
        if (IsContentDirectory("levels/" + folder + "/reversed")) row.flags |= 0x18;
        // The number printed is the index before sorting and can differ from the final one.
        std::printf("Discovered custom track: %s (level %ld)\n", folder.c_str(), static_cast<long>(gLevelCount));
        gLevelCount++;
    }
    // This must come before the sort, which compares names that the .inf files may have replaced.
    for (int32_t i = 0; i < gLevelCount; i++) ReadLevelFiles(*GetLevelEntry(i));
    std::stable_sort(gCustomLevelBase, gCustomLevelBase + (gLevelCount - LEVEL_STOCK_COUNT),
                     [](const LEVEL_ENTRY& a, const LEVEL_ENTRY& b) {
                         return CompareCatalogueNames(a.displayName, a.path, b.displayName, b.path);
                     });
    // Set after the files are read, since ReadLevelFiles may have cleared these bits or changed
    // the kind. The sort covers the custom rows alone, so index 13 still names the same level.
    gLevelTable[13].flags |= 0x03;
    gLevelTable[13].kind = LEVEL_KIND_FRONTEND;
}

// Step 7: the stock paths, then the custom car folders in path order.
void BuildCarCatalogue() {
    // The position in gCarCatalogue is the car id, so the stock paths go in first and in the order
    // of gStockCarFolders.
    gCarCatalogue.clear();
    for (const char* folder : gStockCarFolders) gCarCatalogue.push_back(std::string(folder) + "\\parameters.txt");
    std::vector<fs::path> custom;
    std::error_code ec;
    for (fs::directory_iterator it("cars", ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        const std::string name = it->path().filename().string();
        if (!IsContentFile((it->path() / "parameters.txt").string())) continue;
        bool stock = false;
        // CatalogueFolderName is otherwise given paths that end in a file name, so a dummy last
        // part is appended. Lower case on both sides keeps a stock folder spelt with other
        // capitals from being added again as a custom car.
        for (const char* folder : gStockCarFolders)
            if (LowerAscii(CatalogueFolderName(std::string(folder) + "\\x")) == LowerAscii(name)) stock = true;
        if (!stock) custom.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting makes the ids handed out here repeatable.
    std::sort(custom.begin(), custom.end());
    for (const fs::path& p : custom) gCarCatalogue.push_back("cars\\" + p.filename().string() + "\\parameters.txt");
}

bool IsResolvedFile(const char* path) { return IsContentFile(ResolveDataPath(path)); }

// Step 9 for one car: read, install, check completeness.
void ReadCatalogueCar(int32_t id, int32_t stockLimit, int32_t& fullContent) {
    const std::string& path = gCarCatalogue[id];
    FILE* f = OpenGameFile(path.c_str(), "rb");
    // Returning here leaves the car at the 0 that DiscoverContent put in gCarInstalled.
    if (!f) return;
    // The reader's target list and label name this car only while it is read.
    static int32_t target;
    // The reader gets the address of target, which is static and so outlives the call. The list is
    // withdrawn below whether or not the read succeeded.
    target = id;
    gCarParamTargets = &target;
    gCarParamTargetCount = 1;
    gCarParamFileLabel = MessagePath(path.c_str());
    std::string error;
    try {
        if (ReadCarParameters(f) == 0) throw std::runtime_error("Invalid car parameters");
    } catch (const std::exception& e) {
        // ftell needs the file open, so fclose has to wait until after this handler.
        error = gCarParamFileLabel + " (byte " + std::to_string(std::ftell(f)) + "): " + e.what();
    }
    // The values as read, whatever byte they came from.
    try {
        // The values are checked only when parsing succeeded, so a parse error with its byte
        // position is not replaced by a later one.
        if (error.empty()) CheckCarValues(gCarInfo[id]);
    } catch (const std::exception& e) {
        error = gCarParamFileLabel + ": " + e.what();
    }
    std::fclose(f);
    gCarParamTargets = nullptr;
    gCarParamTargetCount = 0;
    gCarParamFileLabel = "car parameters";
    if (!error.empty()) {
        ReportContentError("Car parameters", error.c_str());
        // The record may be partly filled by now. The car stays uninstalled, and DiscoverContent
        // later overwrites the record with a copy of the first installed car.
        gCarInfo[id].selectable = 0;
        return;
    }
    CAR_INFO& car = gCarInfo[id];
    gCarInstalled[id] = 1;
    // An empty collFile is accepted; one that is named but absent makes the car uninstalled.
    if (car.collFile[0] && !IsContentFile(NormalizeDataPath(car.collFile))) gCarInstalled[id] = 0;
    // For these ids a missing texture page or model does not uninstall the car, it just clears
    // fullContent. Nothing in the scan sets that back to 1.
    if (id < stockLimit) {
        bool complete = !car.tPageFile[0] || IsResolvedFile(car.tPageFile);
        for (int m = 0; complete && m < CAR_MODEL_SLOTS; m++)
            if (car.modelFile[m][0] && std::strcmp(car.modelFile[m], "NONE") != 0 && !IsResolvedFile(car.modelFile[m]))
                complete = false;
        if (!complete) fullContent = 0;
    }
    if (gCarInstalled[id]) {
        // The offset is passed as a copy, so changes to the car during the translation cannot
        // alter it.
        VECTOR3 com = car.com;
        TranslateCar(&car, &com);
        car.rating = std::clamp(car.rating, 0, 4);
        if (id >= FIRST_CUSTOM_CAR) car.obtain = 0;
    }
}

// Step 10: custom cars in display-name order, with their shadows.
void SortCustomCars() {
    const int32_t count = gCarCount - FIRST_CUSTOM_CAR;
    if (count <= 0) return;
    // The records are copied out first, because the sorted ones are written back over the same
    // range of ids.
    std::vector<CAR_CATALOGUE_ENTRY> entries;
    entries.reserve(count);
    for (int32_t id = FIRST_CUSTOM_CAR; id < gCarCount; id++) {
        const CAR_INFO& info = gCarInfo[id];
        std::string name(info.name, strnlen(info.name, sizeof info.name));
        entries.push_back({info, *GetCarInfoExt(id), gCarCatalogue[id], CodePageToWide(name), id, gCarInstalled[id]});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const CAR_CATALOGUE_ENTRY& a, const CAR_CATALOGUE_ENTRY& b) {
        return CompareCatalogueNames(a.displayName.c_str(), a.path.c_str(), b.displayName.c_str(), b.path.c_str());
    });
    std::vector<int32_t> ids;
    for (const CAR_CATALOGUE_ENTRY& e : entries) ids.push_back(e.idBeforeSort);
    // ids[i] is the old id of the car that moves to FIRST_CUSTOM_CAR + i: if the third of three
    // cars sorts to the front, the list holds offsets 2, 0, 1. The loop below writes the other
    // per-car data in the same order, so that it stays matched to the shadows.
    RemapCustomCarShadows(ids.data(), count);
    for (int32_t i = 0; i < count; i++) {
        const int32_t id = FIRST_CUSTOM_CAR + i;
        gCarInstalled[id] = entries[i].installed;
        gCarInfo[id] = entries[i].info;
        *GetCarInfoExt(id) = entries[i].ext;
        gCarCatalogue[id] = entries[i].path;
    }
}

// Step 12: the car folder names for the console companion's completion.
void PublishCarList() {
    // Without a channel, or when carListReady is already non-zero, nothing is published.
    if (!gConsoleChannel || gConsoleChannel->carListReady.load() != 0) return;
    std::vector<std::string> names;
    for (const std::string& path : gCarCatalogue) names.push_back(CatalogueFolderName(path));
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    PublishConsoleCarList(gConsoleChannel, text);
}

} // namespace

std::vector<std::string> FindCustomLevelFolders(const std::string& levelsDir) {
    std::vector<fs::path> kept;
    std::error_code ec;
    for (fs::directory_iterator it(levelsDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        const std::string name = it->path().filename().string();
        if (IsTestFolderName(name) || IsStockLevelFolder(name)) continue;
        const std::string base = (it->path() / name).string();
        // The three files must carry the folder's own name: a folder foo needs foo.inf, foo.w and
        // foo.ncp.
        if (!IsContentFile(base + ".inf") || !IsContentFile(base + ".w") || !IsContentFile(base + ".ncp")) continue;
        // Tested last, so the message appears just for folders that would otherwise be kept.
        if (name.size() >= LEVEL_FOLDER_SIZE) {
            std::printf("Skipping track with overlong directory name: %s\n", name.c_str());
            continue;
        }
        kept.push_back(it->path());
    }
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> folders;
    for (const fs::path& p : kept) {
        // The limit is applied after sorting, so which folders are dropped does not depend on the
        // order the file system lists them in.
        if (folders.size() >= static_cast<size_t>(LEVEL_CUSTOM_MAX)) break;
        folders.push_back(p.filename().string());
    }
    return folders;
}

void DiscoverContent() {
    // 1. Both content folders must exist.
    std::error_code ec;
    const bool hasCars = fs::is_directory("cars", ec);
    const bool hasLevels = fs::is_directory("levels", ec);
    if (!hasCars && !hasLevels) throw std::runtime_error(kNoContent);
    if (!hasCars) throw std::runtime_error(kNoCars);
    if (!hasLevels) throw std::runtime_error(kNoTracks);

    // The reset has to come first, since DiscoverLevels appends at gLevelCount.
    ResetSessionForDiscovery();
    DiscoverLevels();

    // 7.-9. The car catalogue and every car's parameters.
    BuildCarCatalogue();
    // The catalogue must be complete here, as its size fixes the number of car records.
    AllocateCarInfo(static_cast<int32_t>(gCarCatalogue.size()));
    InitCarInfoDefaults(gCarCount);
    gCarInstalled.assign(gCarCount, 0);
    gCarShadows.clear();
    ReleaseCarBoxes();
    // With level 20 installed the first 49 cars count towards a full installation, otherwise the
    // first 35. This relies on the levels having been discovered already.
    const int32_t stockLimit = IsLevelInstalled(20) ? 49 : 35;
    int32_t fullContent = 1;
    for (int32_t id = 0; id < gCarCount; id++) ReadCatalogueCar(id, stockLimit, fullContent);
    // Sorting waits until every car is read, because the display names come from the parameter
    // files.
    SortCustomCars();

    // 11. The first installed car, full installation, default car and track.
    int32_t first = -1;
    // Searched after the sort: when no stock car is installed the result is a custom car, whose id
    // the sort has just decided.
    for (int32_t id = 0; id < gCarCount && first < 0; id++)
        if (gCarInstalled[id]) first = id;
    if (first < 0) {
        gCarParamTargets = nullptr;
        gCarParamTargetCount = 0;
        throw std::runtime_error(kNoCars);
    }
    // ReadCatalogueCar returns early for a car whose file is absent or bad, without touching
    // fullContent, so those gaps are caught here.
    for (int32_t id = 0; id < stockLimit; id++)
        if (!IsCarInstalled(id)) fullContent = 0;
    for (int32_t level = 0; level < 20; level++)
        if (!IsLevelInstalled(level)) fullContent = 0;
    gFullInstallation = fullContent;
    for (int32_t id = 0; id < gCarCount; id++) {
        if (gCarInstalled[id]) continue;
        // An uninstalled id gets a copy of the first installed car, so a lookup by that id still
        // finds filled-in values, while both selectable fields are cleared.
        gCarInfo[id] = gCarInfo[first];
        gCarInfo[id].selectable = 0;
        GetCarInfoExt(id)->cpuSelectable = 0;
    }
    for (LOCAL_PLAYER_RECORD& p : gLocalPlayers) p.car = first;
    gMenuRaceOptions.playerCar = first;
    gSession.menuCar = first;
    // The modes are tried in this order and the first one with a level wins. The index can be
    // stored because the levels are already in their final order.
    int32_t track = FindFirstLevelForMode(2);
    if (track < 0) track = FindFirstLevelForMode(9);
    if (track < 0) track = FindFirstLevelForMode(6);
    if (track < 0) {
        gCarParamTargets = nullptr;
        gCarParamTargetCount = 0;
        throw std::runtime_error(kNoTracks);
    }
    gMenuRaceOptions.track = track;
    gSelectedLevelIndices[0] = gSelectedLevelIndices[1] = track;
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", GetLevelEntry(track)->path);

    PublishCarList();

    // 13. Skins, the reader's target list, the cups.
    ScanCarSkins();
    gCarParamTargets = nullptr;
    gCarParamTargetCount = 0;
    InitCupTables();
}

void PreloadCommonTextures() {
    // The handle held by the slot is released before it is replaced, so a repeated call does not
    // keep the old reference. The size is taken from the loaded texture, which must therefore
    // exist.
    auto loadPage = [](const char* path, int32_t slot) {
        TEXTURE_PAGE& page = gTexturePages[slot];
        ReleaseTextureHandle(page.texture);
        page.texture = LoadTexture(path, nullptr);
        page.used = 1;
        page.width = static_cast<int32_t>(page.texture->width);
        page.height = static_cast<int32_t>(page.texture->height);
    };
    // The sprite sheet: the framed panels of the menus draw from it before
    // any race loads (a loading screen loads it again).
    LoadTexturePage("gfx/spru.bmp", 81);
    loadPage("gfx/envfront.bmp", 82);
    loadPage("gfx/envroll.bmp", 83);
    PrepareCarBoxes();
    loadPage("cars/misc/carbox1.bmp", 85);
    loadPage("cars/misc/carbox2.bmp", 86);
    loadPage("cars/misc/carbox3.bmp", 87);
}
