#include "vehicle/car_assets_scenario.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>

#include "frontend/menu_checks.h"
#include "frontend/player_car.h"
#include "frontend/preview/car_stands.h"
#include "level/models.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "platform/data_paths.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "render/renderer.h"
#include "scene/car_draw.h"
#include "scene/texture_pages.h"
#include "vehicle/car_boxes.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"

namespace {

constexpr int32_t kCarBoxPage = 6;
constexpr uint32_t kCarBoxLimit = 128;
constexpr int32_t kFirstSkinPage = 64;
constexpr int32_t kDefaultRacers = 8;
constexpr int32_t kMostRacers = 16;
constexpr int32_t kFrontendLevel = 13;
constexpr int32_t kShadowPage = 84;
constexpr int32_t kSteeredSpinnerCar = 27;
constexpr float kSpinnerTestSteer = 0.3f;
// The custom cars whose shadows are pictures of their own.
constexpr const char* kOwnShadowFolders[] = {"plovast", "drennic", "wombrack"};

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

// The folder that holds the car's model slot 0, in lower case; empty when
// the path names no folder.
std::string ModelFolderOf(int32_t car) {
    const std::string model = LowerAscii(NormalizeDataPath(gCarInfo[car].modelFile[0]));
    const size_t slash = model.find_last_of('/');
    if (slash == std::string::npos) return {};
    const std::string dir = model.substr(0, slash);
    const size_t parent = dir.find_last_of('/');
    return dir.substr(parent == std::string::npos ? 0 : parent + 1);
}

// The car whose model slot 0 lies in the folder (compared in lower case).
int32_t FindCarByModelFolder(const std::string& folder) {
    const std::string want = LowerAscii(folder);
    for (int32_t car = 0; car < gCarCount; car++)
        if (ModelFolderOf(car) == want) return car;
    return -1;
}

bool ValidCar(int32_t car) { return car >= 0 && car < gCarCount; }

int32_t MenuPlayerIndex() { return std::clamp(gMenuPlayer, 0, MENU_PLAYER_COUNT - 1); }

// The car on the menu player's stand while it is a car of the loaded level.
PLAYER_SLOT* StandCar() {
    PLAYER_SLOT* slot = gCarStands[MenuPlayerIndex()].previewCar;
    return slot && slot->body && slot->type == PLAYER_DEMO ? slot : nullptr;
}

// The first active player driving the car, null when none does.
PLAYER_SLOT* FirstPlayerDriving(int32_t car) {
    for (PLAYER_SLOT* player = gPlayerList; player; player = player->next)
        if (player->type != PLAYER_NONE && player->car.carInfoIndex == car && player->car.modelSet) return player;
    return nullptr;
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

// The menu player's preview car was drawn; for a car with a shadow picture of
// its own, that picture is bound for its shadow with the bounds of its table.
void CheckCarPreview() {
    const PLAYER_SLOT* slot = StandCar();
    const int32_t car = gSession.menuCar;
    Check(slot && ValidCar(car) && slot->car.carInfoIndex == car && slot->car.inView,
          "Missing rendered custom preview");
    const std::string folder = ModelFolderOf(car);
    if (std::none_of(std::begin(kOwnShadowFolders), std::end(kOwnShadowFolders),
                     [&](const char* own) { return folder == own; }))
        return;
    const TEXTURE_PAGE saved = gTexturePages[kShadowPage];
    SHADOW_RECT rect{};
    const bool own = GetCarShadowTexture(car, &rect);
    const bool bound = own && gTexturePages[kShadowPage].texture != nullptr;
    gTexturePages[kShadowPage] = saved;
    const auto it = gCarShadows.find(car);
    Check(bound && it != gCarShadows.end() && it->second.hasTable, "Custom shadow texture or bounds missing");
    const CAR_SHADOW& shadow = it->second;
    const VECTOR3& com = gCarInfo[car].com;
    Check(rect.left == shadow.table[0] + com.x && rect.right == shadow.table[1] + com.x &&
              rect.front == shadow.table[2] + com.z && rect.back == shadow.table[3] + com.z &&
              rect.heightOffset == shadow.table[4] + com.y && rect.left < rect.right && rect.back < rect.front,
          "Custom shadow texture or bounds missing");
    std::printf("PASS custom shadow uses its own image and bounds\n");
}

// The angle the spinner stands at about its axis for a steer angle of wheel
// 0; the pose is put back afterwards.
float SpinnerAngleAt(PLAYER_SLOT* slot, float steer) {
    CAR& car = slot->car;
    const float savedSteer = car.wheels[0].steerAngle;
    const MATRIX3 savedMatrix = car.spinnerMatrix;
    car.wheels[0].steerAngle = steer;
    UpdateCarPose(&car);
    // The sine of the turn about the axis, from the matrix's skew part.
    const MATRIX3& m = car.spinnerMatrix;
    const VECTOR3 skew{m.m[2][1] - m.m[1][2], m.m[0][2] - m.m[2][0], m.m[1][0] - m.m[0][1]};
    const float angle = 0.5f * DotProduct(skew, car.spinnerAxis);
    car.wheels[0].steerAngle = savedSteer;
    car.spinnerMatrix = savedMatrix;
    UpdateCarPose(&car);
    return angle;
}

// Skins cycled through once each way leave the preview car parked on its
// stand; its spinner follows the steering both ways and stands straight at
// neutral.
void CheckStablePreview() {
    PLAYER_SLOT* slot = StandCar();
    const int32_t car = gSession.menuCar;
    Check(slot && ValidCar(car) && slot->car.carInfoIndex == car && CarPreviewMatchesPlatform(),
          "Preview rolled away during skin selection");
    const int32_t skins = GetCarSkinCount(car);
    const RIGID_BODY before = slot->body->body;
    for (int32_t step : {1, -1})
        for (int32_t k = 0; k < skins; k++) {
            CycleCarSkin(car, step);
            const RIGID_BODY& now = slot->body->body;
            Check(StandCar() == slot && now.pos.x == before.pos.x && now.pos.y == before.pos.y &&
                      now.pos.z == before.pos.z && CarPreviewMatchesPlatform(),
                  "Preview rolled away during skin selection");
        }
    std::printf("PASS preview remains parked during skin selection\n");
    const CAR_MODEL_SET* set = slot->car.modelSet;
    const bool steered = car == kSteeredSpinnerCar || (gCarInfo[car].spinner.type & 0x2) != 0;
    Check(set && (set->flags & CAR_HAS_SPINNER) && steered, "Spinner does not follow steering");
    const float left = SpinnerAngleAt(slot, -kSpinnerTestSteer), right = SpinnerAngleAt(slot, kSpinnerTestSteer);
    const float neutral = SpinnerAngleAt(slot, 0.0f);
    Check(left != 0.0f && right != 0.0f && (left < 0.0f) != (right < 0.0f) && neutral == 0.0f,
          "Spinner does not follow steering");
    std::printf("PASS spinner follows steering in both directions and stops at neutral\n");
}

// The player's car (chosen by its folder before the race) has an empty model
// on each of its four springs: the race drew it, every level of detail of
// those models lowers to the first, and none holds polygons or vertices.
void CheckEmptySpringCar() {
    const int32_t car = gSession.menuCar;
    bool fourSprings = ValidCar(car);
    for (int w = 0; fourSprings && w < CAR_WHEEL_COUNT; w++) {
        const int32_t slot = gCarInfo[car].spring[w].modelNum;
        fourSprings = slot >= 0 && slot < CAR_MODEL_SLOTS && gCarInfo[car].modelFile[slot][0] != '\0';
    }
    Check(fourSprings, "Wrong empty-part regression car");
    PLAYER_SLOT* player = FirstPlayerDriving(car);
    Check(player && player->car.inView, "Empty spring drawing regression not exercised");
    CAR_MODEL_SET& set = *player->car.modelSet;
    for (int w = 0; w < CAR_WHEEL_COUNT; w++) {
        MODEL* lods = set.springModel[w];
        Check(lods && (set.partFlags[w] & CAR_PART_SPRING), "Empty spring drawing regression not exercised");
        for (int32_t lod = 0; lod < CAR_MODEL_LODS; lod++) {
            Check(CarPartLevel(lods, lod) == &lods[0], "Empty spring drawing regression not exercised");
            Check(!lods[lod].block && lods[lod].polyCount == 0 && lods[lod].vertexCount == 0 && !lods[lod].polys,
                  "Empty spring retains model data");
        }
    }
    std::printf("PASS rendered car with four empty spring models without LOD underflow\n");
}

// No face of the car's aerial models takes its texels from the car-box page.
bool AerialUsesCarBoxPage(const CAR_MODEL_SET& set) {
    for (const MODEL* lods : {set.aerialSectionModel, set.aerialTopModel}) {
        if (!lods) continue;
        for (int32_t lod = 0; lod < CAR_MODEL_LODS; lod++)
            for (int16_t p = 0; p < lods[lod].polyCount; p++)
                if (lods[lod].polys[p].texture == kCarBoxPage) return true;
    }
    return false;
}

// The menu's custom car with the skin the label names: on the car selection
// its one preview car stands and wears that skin; in the race it reached the
// start data and every player driving it wears the skin.
void CheckCustomCarAssets(const std::string& label) {
    const int32_t car = gSession.menuCar;
    Check(ValidCar(car) && car >= FIRST_CUSTOM_CAR && gCarInfo[car].selectable && IsCarInstalled(car),
          "Custom car unavailable in menu");
    const int32_t skin = GetCarSelectedSkin(car);
    const int32_t wanted = label == "car-assets-default" ? 0 : 1;
    const bool race = label.find("race") != std::string::npos;
    if (race) {
        const GRID_ENTRY* human = nullptr;
        for (int32_t i = 0; i < gRaceSetup.entryCount && !human; i++)
            if (gRaceSetup.entries[i].kind == GRID_KIND_HUMAN) human = &gRaceSetup.entries[i];
        Check(gSession.levelIndex != kFrontendLevel && human && human->car == car && human->skin == wanted,
              "Custom car/skin did not reach race start data");
    }
    Check(skin == wanted, race ? "Selected skin was lost between car preview and race"
                               : "Left/right did not select the expected car skin");
    const char* skinPath = GetCarSkinImagePath(car, skin);
    int32_t drivers = 0;
    for (PLAYER_SLOT* player = gPlayerList; player; player = player->next) {
        if (player->type == PLAYER_NONE || player->car.carInfoIndex != car) continue;
        drivers++;
        const TEXTURE_PAGE& page = gTexturePages[kFirstSkinPage + player->index];
        Check(skinPath && NormalisedImagePath(page.fileName) == NormalisedImagePath(skinPath),
              "Selected skin was lost between car preview and race");
        if (gSession.levelIndex == kFrontendLevel)
            Check(!AerialUsesCarBoxPage(player->modelSet), "Menu aerial samples car-box texture page");
    }
    if (!race) {
        const PLAYER_SLOT* stand = StandCar();
        Check(stand != nullptr, "Previous preview disappeared before its replacement box arrived");
        Check(stand->car.carInfoIndex == car && drivers == 1,
              "New box did not replace the previous preview with exactly one chosen car");
    }
    std::printf("PASS custom car %ld/%ld, skin %d/%d: %s\n", static_cast<long>(car), static_cast<long>(gCarCount),
                skin, GetCarSkinCount(car), gCarInfo[car].name);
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
    else if (StartsWith(expectation, "preview-stable-")) CheckStablePreview();
    else if (StartsWith(expectation, "preview-")) CheckCarPreview();
    else if (StartsWith(expectation, "empty-car-")) CheckEmptySpringCar();
    else if (StartsWith(expectation, "car-assets-")) CheckCustomCarAssets(expectation);
    std::fflush(stdout);
}
