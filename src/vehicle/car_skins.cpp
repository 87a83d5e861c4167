/*
 * Builds a list of alternative texture images for each car and tracks which one is selected.
 * ScanCarSkins depends on the car table and the installed flags being filled, and it resets the
 * selections to 0. The selection belongs to the car id, while what a player shows is the image
 * loaded into that slot's own texture page. Random skins for CPU entries go into the race setup
 * and leave the selection alone.
 */
#include "vehicle/car_skins.h"

#include <algorithm>
#include <filesystem>

#include "platform/data_paths.h"
#include "level/content_files.h"
#include "physics/physics_services.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "scene/scene_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace fs = std::filesystem;

std::vector<CAR_SKIN_SET> gCarSkins;

namespace {

bool ValidSkinCar(int32_t car) { return car >= 0 && static_cast<size_t>(car) < gCarSkins.size(); }

// Replays of a mode-3 race, and mode 3 itself, keep the cars' own looks.
bool SkinsFrozen() { return gSession.gameMode == 3 || (gSession.gameMode == 5 && gSavedRaceSetup.gameMode == 3); }

void LoadSkinIntoSlot(const PLAYER_SLOT* slot, int32_t skin) {
    const char* path = GetCarSkinImagePath(slot->car.carInfoIndex, skin);
    // The path is empty for an id outside the car table; the slot's page then keeps its image.
    if (path[0]) LoadTexturePage(path, 64 + slot->index);
}

std::string SkinKey(const char* path) { return LowerAscii(NormalizeDataPath(path)); }

} // namespace

void ScanCarSkins() {
    // Cars that are not installed keep an empty set, which is why other functions test for empty
    // lists as well as for the id.
    gCarSkins.assign(gCarCount, CAR_SKIN_SET{});
    for (int32_t car = 0; car < gCarCount; car++) {
        if (!IsCarInstalled(car)) continue;
        CAR_SKIN_SET& set = gCarSkins[car];
        const CAR_INFO& info = gCarInfo[car];
        // Added before the folder checks, so an installed car has a skin 0 even when its folder
        // cannot be searched.
        set.imagePaths.push_back(info.tPageFile);
        set.names.push_back("Default");
        const fs::path page = NormalizeDataPath(info.tPageFile);
        const std::string stem = LowerAscii(page.stem().string());
        const std::string ext = LowerAscii(page.extension().string());
        const std::string boxStem = LowerAscii(fs::path(NormalizeDataPath(info.tCarBoxFile)).stem().string());
        std::string folder = page.parent_path().string();
        if (stem.empty() || !IsContentDirectory(folder)) continue;
        if (!fs::is_directory(folder)) folder = FindContentPath(folder);
        std::vector<fs::path> found;
        std::error_code ec;
        // With the error code a directory that cannot be read ends the loop instead of throwing,
        // and the skins found so far are kept.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::string s = LowerAscii(it->path().stem().string());
            if (LowerAscii(it->path().extension().string()) != ext) continue;
            // The name must be strictly longer than the stem, which leaves out the TPAGE image
            // itself: for stem "car", "car_red" passes and "car" does not.
            if (s.size() <= stem.size() || s.compare(0, stem.size(), stem) != 0) continue;
            // With stem "car", "carbox" also passes the prefix test, so box images are dropped
            // here.
            if (s.compare(0, 6, "carbox") == 0 || s == boxStem) continue;
            found.push_back(it->path());
        }
        // Directory order is unspecified; sorting gives the same files the same skin indices on
        // each scan.
        std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
            return LowerAscii(a.filename().string()) < LowerAscii(b.filename().string());
        });
        for (const fs::path& p : found) {
            set.imagePaths.push_back(p.generic_string());
            // For stem "car", "car_red.bmp" is named "_red", in the file's own letter case.
            set.names.push_back(p.stem().string().substr(stem.size()));
        }
    }
}

int32_t GetCarSkinCount(int32_t car) {
    if (!ValidSkinCar(car)) return 1;
    return static_cast<int32_t>(gCarSkins[car].imagePaths.size());
}

int32_t GetCarSelectedSkin(int32_t car) { return ValidSkinCar(car) ? gCarSkins[car].selected : 0; }

const char* GetCarSkinName(int32_t car) {
    if (!ValidSkinCar(car) || gCarSkins[car].names.empty()) return "Default";
    const CAR_SKIN_SET& set = gCarSkins[car];
    const size_t selected = static_cast<size_t>(set.selected) < set.names.size() ? set.selected : 0;
    return set.names[selected].c_str();
}

const char* GetCarSkinImagePath(int32_t car, int32_t skin) {
    if (car < 0 || car >= gCarCount) return "";
    if (!ValidSkinCar(car) || gCarSkins[car].imagePaths.empty()) return gCarInfo[car].tPageFile;
    const CAR_SKIN_SET& set = gCarSkins[car];
    // An index that does not fit this car falls back to the default look.
    if (skin < 0 || static_cast<size_t>(skin) >= set.imagePaths.size()) skin = 0;
    return set.imagePaths[skin].c_str();
}

void ApplyCarSkinToPlayer(PLAYER_SLOT* slot, int32_t skin) {
    if (!slot || SkinsFrozen()) return;
    LoadSkinIntoSlot(slot, skin);
}

void CycleCarSkin(int32_t car, int32_t step) {
    if (!ValidSkinCar(car) || gCarSkins[car].imagePaths.empty()) return;
    CAR_SKIN_SET& set = gCarSkins[car];
    const int32_t count = static_cast<int32_t>(set.imagePaths.size());
    // With 3 skins, selection 0 and step -1 this gives 2. The second "+ count" is for larger
    // negative steps, as % keeps the sign: step -5 gives -2, then 1.
    set.selected = ((count + set.selected + step) % count + count) % count;
    // The selection has already changed here; only the reload is skipped.
    if (SkinsFrozen()) return;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p->type == 6 && p->car.carInfoIndex == car) LoadSkinIntoSlot(p, set.selected);
}

void SelectCarSkinByFileName(int32_t car, const char* imagePath) {
    if (!ValidSkinCar(car) || !imagePath) return;
    CAR_SKIN_SET& set = gCarSkins[car];
    // Both sides go through SkinKey, so letter case and slash style do not matter. Without a match
    // the selection stays as it was.
    const std::string wanted = SkinKey(imagePath);
    for (size_t i = 0; i < set.imagePaths.size(); i++) {
        if (SkinKey(set.imagePaths[i].c_str()) == wanted) {
            set.selected = static_cast<int32_t>(i);
            return;
        }
    }
}

void RandomizeAiSkins() {
    if (gRaceSetup.gameMode == 3 || gRaceSetup.entryCount <= 0) return;
    // Limits the loop to GRID_ENTRY_MAX, whatever entryCount says.
    const int32_t count = std::min<int32_t>(gRaceSetup.entryCount, GRID_ENTRY_MAX);
    for (int32_t i = 0; i < count; i++) {
        GRID_ENTRY& e = gRaceSetup.entries[i];
        const bool known = ValidSkinCar(e.car);
        if (e.kind == GRID_KIND_CPU) {
            int32_t skins = known ? GetCarSkinCount(e.car) : 1;
            // A car that is not installed has 0 skins, and the remainder below would divide by
            // zero.
            if (skins <= 0) skins = 1;
            // One number is drawn per CPU entry even when there is a single skin, so the count of
            // draws from this shared generator does not depend on the installed skins.
            e.skin = ks::gGameplayRandom.Next() % skins;
        } else {
            e.skin = known ? gCarSkins[e.car].selected : 0;
        }
    }
}
