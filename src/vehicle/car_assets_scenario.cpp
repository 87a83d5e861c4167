#include "vehicle/car_assets_scenario.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "frontend/player_car.h"
#include "frontend/preview/car_stands.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/data_paths.h"
#include "platform/not_in_build.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "render/renderer.h"
#include "scene/texture_pages.h"
#include "vehicle/car_boxes.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

constexpr int32_t kCarBoxPage = 6;
constexpr uint32_t kCarBoxLimit = 128;
constexpr int32_t kFirstSkinPage = 64;
constexpr int32_t kDefaultRacers = 8;
constexpr int32_t kMostRacers = 16;

// Labels whose checks are not part of this build yet.
constexpr const char kCarPreviewChecks[] = "the car preview checks";

void Check(bool ok, const char* failure) {
    if (!ok) throw std::runtime_error(failure);
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Texture page 6 as it was, put back when the check ends either way.
struct SavedCarBoxPage {
    TEXTURE_PAGE page = gTexturePages[kCarBoxPage];
    ~SavedCarBoxPage() { gTexturePages[kCarBoxPage] = page; }
};

std::string NormalisedImagePath(const char* path) { return LowerAscii(NormalizeDataPath(path)); }

// The player's car in every record the menus and the race set-up read.
void MakePlayerCar(int32_t car) {
    gMenuRaceOptions.playerCar = car;
    gSession.menuCar = car;
    ProfileCarOf(std::clamp(gMenuPlayer, 0, MENU_PLAYER_COUNT - 1)) = car;
}

// The car whose model slot 0 lies in the folder (compared in lower case).
int32_t FindCarByModelFolder(const std::string& folder) {
    const std::string want = LowerAscii(folder);
    for (int32_t car = 0; car < gCarCount; car++) {
        const std::string model = LowerAscii(NormalizeDataPath(gCarInfo[car].modelFile[0]));
        const size_t slash = model.find_last_of('/');
        if (slash == std::string::npos) continue;
        const std::string dir = model.substr(0, slash);
        const size_t parent = dir.find_last_of('/');
        if (dir.substr(parent == std::string::npos ? 0 : parent + 1) == want) return car;
    }
    return -1;
}

void TestLazyCarBoxes() {
    PrepareCarBoxes();
    for (int32_t car = 0; car < gCarCount; car++)
        Check(!gCarBoxTextures[size_t(car)] && !gCarBoxRequested[size_t(car)],
              "Car boxes were eagerly loaded at startup");
    SavedCarBoxPage saved;
    unsigned images = 0;
    size_t basePixelBytes = 0;
    for (int32_t car = 0; car < gCarCount; car++) {
        CAR_BOX_FACE face{};
        if (!GetCarBoxTexture(car, &face)) continue;
        TextureHandle* first = gTexturePages[kCarBoxPage].texture;
        Check(GetCarBoxTexture(car, &face) && gTexturePages[kCarBoxPage].texture == first,
              "Car box was loaded twice");
        TextureHandle* own = gCarBoxTextures[size_t(car)];
        if (!own) continue;   // a special car's atlas cell
        Check(own->width <= kCarBoxLimit && own->height <= kCarBoxLimit, "Unbounded car box thumbnail");
        images++;
        basePixelBytes += size_t(own->width) * own->height * 4;
    }
    Check(images > 0, "No car box images tested");
    std::printf("PASS lazy car boxes: %u images, %zu bytes of base pixels, maximum 128x128\n", images,
                basePixelBytes);
}

void SelectCarInFolder(const std::string& folder) {
    const int32_t car = FindCarByModelFolder(folder);
    if (car < 0) throw std::runtime_error("Missing empty-part regression car: " + folder);
    MakePlayerCar(car);
}

void SelectSingleSkinCar() {
    for (int32_t car = 0; car < gCarCount; car++)
        if (gCarInfo[car].selectable && GetCarSkinCount(car) <= 1) return MakePlayerCar(car);
    throw std::runtime_error("No single-skin car available for preview regression");
}

// Every installed custom car made once as a frontend demo car and removed;
// then the first with two skins or more becomes the player's car, skin 0.
void TestCustomSkins() {
    long made = 0;
    for (int32_t car = FIRST_CUSTOM_CAR; car < gCarCount; car++) {
        if (!IsCarInstalled(car)) continue;
        Check(gCarInfo[car].selectable != 0, "Installed custom car is locked");
        GRID_ENTRY entry{};
        entry.kind = PLAYER_DEMO;
        entry.gridSlot = 0;
        entry.car = car;
        entry.controlSource = CONTROL_SOURCE_DEMO;
        std::snprintf(entry.name, sizeof entry.name, "%s", "Skin check");
        PLAYER_SLOT* player = nullptr;
        try {
            player = CreatePlayerCar(&entry);
        } catch (const std::exception&) {
            player = nullptr;
        }
        Check(player != nullptr, "Installed custom car cannot be instantiated");
        RemovePlayer(player);
        made++;
    }
    std::printf("PASS instantiated all %ld installed custom cars\n", made);
    for (int32_t car = FIRST_CUSTOM_CAR; car < gCarCount; car++) {
        if (!gCarInfo[car].selectable || GetCarSkinCount(car) < 2) continue;
        gCarSkins[size_t(car)].selected = 0;
        MakePlayerCar(car);
        return;
    }
    throw std::runtime_error("No installed custom car with skins found for regression");
}

int32_t ActiveCarBoxes() {
    int32_t boxes = 0;
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == OBJECT_TYPE_CAR_BOX) boxes++;
    return boxes;
}

void CheckCarBox(bool single) {
    {
        SavedCarBoxPage saved;
        CAR_BOX_FACE face{};
        Check(GetCarBoxTexture(gSession.menuCar, &face), "Expected custom/Ombrix carbox was not loaded");
    }
    if (single) Check(ActiveCarBoxes() == 1, "Car selection must activate exactly one box");
    std::printf("PASS custom/Ombrix carbox loaded\n");
}

// The race field: its size, and every player's skin bound to its own page.
void CheckAiField(bool defaultSize) {
    const int32_t wanted = defaultSize ? kDefaultRacers : kMostRacers;
    Check(gRaceSetup.entryCount == wanted && gPlayerCount == wanted, "Wrong AI field size");
    int32_t entry = 0;
    for (PLAYER_SLOT* player = gPlayerList; player && entry < gRaceSetup.entryCount; player = player->next, entry++) {
        const GRID_ENTRY& e = gRaceSetup.entries[entry];
        Check(e.skin >= 0 && e.skin < GetCarSkinCount(e.car), "AI skin index belongs to a different car");
        const char* skinPath = GetCarSkinImagePath(e.car, e.skin);
        const TEXTURE_PAGE& page = gTexturePages[kFirstSkinPage + player->index];
        Check(skinPath && NormalisedImagePath(page.fileName) == NormalisedImagePath(skinPath),
              "AI race texture does not match chosen skin");
    }
    std::printf("PASS racer count and per-car skin texture bindings\n");
}

} // namespace

bool IsCarAssetAction(const std::string& action) {
    static const char* const kNames[] = {"TEST_CARBOX_MEMORY", "TEST_RACERS_16", "TEST_SINGLE_SKIN",
                                         "TEST_CUSTOM_SKINS"};
    for (const char* name : kNames)
        if (action == name) return true;
    return StartsWith(action, "TEST_CAR:") || StartsWith(action, "TEST_EMPTY_PART_CAR:");
}

void TestCarAssets(const std::string& action) {
    if (action == "TEST_CARBOX_MEMORY") TestLazyCarBoxes();
    else if (action == "TEST_RACERS_16") gMenuRaceOptions.cars = kMostRacers;
    else if (StartsWith(action, "TEST_CAR:")) SelectCarInFolder(action.substr(9));
    else if (StartsWith(action, "TEST_EMPTY_PART_CAR:")) SelectCarInFolder(action.substr(20));
    else if (action == "TEST_SINGLE_SKIN") SelectSingleSkinCar();
    else if (action == "TEST_CUSTOM_SKINS") TestCustomSkins();
    std::fflush(stdout);
}

bool IsCarAssetScenarioLabel(const std::string& expectation) {
    static const char* const kPrefixes[] = {"box-", "preview-", "empty-car-", "ai-menu-", "ai-field-", "car-assets-"};
    for (const char* prefix : kPrefixes)
        if (StartsWith(expectation, prefix)) return true;
    return false;
}

void RunCarAssetScenario(const std::string& expectation) {
    if (StartsWith(expectation, "box-")) CheckCarBox(StartsWith(expectation, "box-single-"));
    else if (expectation == "ai-menu-default" || expectation == "ai-menu-limit")
        Check(gMenuRaceOptions.cars == (expectation == "ai-menu-default" ? kDefaultRacers : kMostRacers),
              "Race car-count menu bounds/default incorrect");
    else if (StartsWith(expectation, "ai-field-")) CheckAiField(expectation.find("default") != std::string::npos);
    else if (StartsWith(expectation, "preview-") || StartsWith(expectation, "empty-car-") ||
             StartsWith(expectation, "car-assets-"))
        throw ks::NotInBuild(kCarPreviewChecks);
    std::fflush(stdout);
}
