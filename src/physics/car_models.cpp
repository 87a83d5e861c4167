// A car's models, texture page and collision hulls: loaded into the model set
// that follows the car in its player slot, and freed from it.
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "level/level_info.h"
#include "level/models.h"
#include "objects/world_object.h"
#include "physics/car_grid.h"
#include "physics/car_setup.h"
#include "physics/player_slots.h"
#include "platform/file_access.h"
#include "race/session_state.h"
#include "scene/texture_pages.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

constexpr int32_t kFrontendLevel = 13;
constexpr int32_t kTrackPropCar = 28;       // the car whose page lives with track 10
constexpr int32_t kTrackPropCarPage = 90;
constexpr int32_t kEffectPage = 85;
constexpr int32_t kFrontendEffectPage = 97;
constexpr int32_t kFirstSkinPage = 64;
constexpr int32_t kAerialSectionModel = 17;
constexpr int32_t kAerialTopModel = 18;

// Pages that slot pages 64 + slot run into at slots 16, 21 and 26: the menu
// text, the effect page and track 10's prop car. A car in such a slot loads no
// skin, so that it never replaces what every other user of the page draws.
bool IsSharedPage(int32_t page)
{
    return page == 80 || page == kEffectPage || page == kTrackPropCarPage;
}

// The model of a MODELNUM: null for -1 and for any number outside the 19 slots.
MODEL* ModelOf(CAR_MODEL_SET& set, int32_t modelNum)
{
    return modelNum >= 0 && modelNum < CAR_MODEL_COUNT ? set.models[modelNum] : nullptr;
}

bool IsLoaded(const MODEL* lods)
{
    for (int i = 0; i < CAR_MODEL_LODS; ++i)
        if (lods[i].block) return true;
    return false;
}

// Frees the set's hulls and spheres. A body still built on them first loses its
// world copies: their count is the set's, and with it gone they could not be
// freed any more.
void ClearHulls(PLAYER_SLOT* slot)
{
    HULL_SET& hulls = slot->modelSet.hulls;
    WORLD_OBJECT* body = slot->car.body;
    if (body) {
        HULL_SET& shape = body->body.shape;
        if ((hulls.modelHulls && shape.modelHulls == hulls.modelHulls) ||
            (hulls.modelSpheres && shape.modelSpheres == hulls.modelSpheres)) {
            FreeHullSetCopies(&shape);
            shape.modelHulls = nullptr;
            shape.modelSpheres = nullptr;
            shape.hullCount = 0;
            shape.sphereCount = 0;
        }
    }
    FreeHulls(hulls.modelHulls, hulls.hullCount);
    std::free(hulls.modelSpheres);
    hulls = HULL_SET{};
}

// The COLL file's hulls and spheres, moved by the car's centre of mass.
void ReadCarHulls(CAR_MODEL_SET& set, FILE* file, const VECTOR3& com)
{
    HULL_SET& h = set.hulls;
    h.modelHulls = ReadHulls(file, &h.hullCount);
    for (int i = 0; i < h.hullCount; ++i)
        for (int k = 0; k < h.modelHulls[i].planeCount; ++k) {
            PLANE& p = h.modelHulls[i].planes[k];
            p.d -= p.nx * com.x + p.ny * com.y + p.nz * com.z;
        }
    h.modelSpheres = ReadSpheres(file, &h.sphereCount);
    for (int i = 0; i < h.sphereCount; ++i) {
        h.modelSpheres[i].x += com.x;
        h.modelSpheres[i].y += com.y;
        h.modelSpheres[i].z += com.z;
    }
    HullSetBounds(&h);
}

void LogSharedPageSkip(int32_t slotIndex, int32_t page)
{
    static bool logged = false;
    if (logged) return;
    logged = true;
    std::fprintf(stderr, "Player slot %d: no car skin loaded, its page %d is shared\n", int(slotIndex), int(page));
}

} // namespace

void LoadCarModels(PLAYER_SLOT* slot, int32_t car)
{
    if (gCarCount <= 0) throw std::runtime_error("Unknown car " + std::to_string(car));
    const int32_t n = ((car % gCarCount) + gCarCount) % gCarCount;
    const CAR_INFO& e = gCarInfo[n];
    CAR_MODEL_SET& set = slot->modelSet;
    std::memset(set.partFlags, 0, sizeof set.partFlags);
    set.flags = 0;
    set.texturePage = 0;
    const bool tindrel = IsTindrelFerragoRace();
    const int32_t slotPage = kFirstSkinPage + slot->index;

    // 1. The texture page.
    if (n == kTrackPropCar) {
        set.texturePage = kTrackPropCarPage;
        LoadTexturePage("D:\\levels\\track_10\\car28.bmp", kTrackPropCarPage);
    } else if (!tindrel) {
        if (IsSharedPage(slotPage)) {
            LogSharedPageSkip(slot->index, slotPage);
        } else {
            set.texturePage = slotPage;
            if (e.tPageFile[0]) {
                const bool chooses = slot->type == PLAYER_LOCAL || slot->type == PLAYER_DEMO;
                const char* image = GetCarSkinImagePath(n, chooses ? GetCarSelectedSkin(n) : 0);
                if (image[0]) LoadTexturePage(image, slotPage);
            }
        }
    }

    // 2. The models.
    bool effectPageLoaded = false;
    for (int32_t i = 0; i < CAR_MODEL_COUNT; ++i) {
        MODEL* lods = set.models[i];
        if (!e.modelFile[i][0]) {
            for (int l = 0; l < CAR_MODEL_LODS; ++l) lods[l] = MODEL{};
            continue;
        }
        int32_t page;
        if (n == kTrackPropCar) {
            page = kTrackPropCarPage;
        } else if (i == kAerialSectionModel || i == kAerialTopModel) {
            page = kEffectPage;
            if (gSession.levelIndex == kFrontendLevel) {
                if (!effectPageLoaded) LoadTexturePage("D:\\gfx\\fxpage1.bmp", kFrontendEffectPage);
                effectPageLoaded = true;
                page = kFrontendEffectPage;
            }
        } else if (tindrel) {
            page = n >= 29 && n <= 32 ? 35 + n : kFirstSkinPage;
        } else {
            page = slotPage;
        }
        LoadModel(e.modelFile[i], lods, page, CAR_MODEL_LODS, MODEL_SET_PAGE, gLevelInfo.MODELRGBPER);
    }

    // 3., 4. Colour and hulls.
    set.envRgb = e.envRgb;
    if (!e.collFile[0]) {
        ClearHulls(slot);
    } else if (FILE* file = OpenGameFile(e.collFile, "rb")) {
        ClearHulls(slot);
        ReadCarHulls(set, file, e.com);
        std::fclose(file);
    }

    // 5.-8. The parts.
    set.bodyModel = ModelOf(set, e.body.modelNum);
    set.bodyOffset = e.body.offset;
    for (int w = 0; w < CAR_WHEEL_COUNT; ++w) {
        const CAR_WHEEL_INFO& wheel = e.wheel[w];
        set.wheelModel[w] = ModelOf(set, wheel.modelNum);
        if (!set.wheelModel[w]) continue;
        set.wheelOffset[w] = wheel.offset1;
        set.wheelOffset2[w] = wheel.offset2;
        set.wheelRadius[w] = wheel.radius;
        set.partFlags[w] |= CAR_PART_WHEEL;
    }
    set.spinnerModel = ModelOf(set, e.spinner.modelNum);
    if (set.spinnerModel) {
        set.flags |= CAR_HAS_SPINNER;
        set.spinnerOffset = e.spinner.offset;
    }
    set.aerialSectionModel = ModelOf(set, e.aerial.secModelNum);
    set.aerialTopModel = ModelOf(set, e.aerial.topModelNum);
    if (set.aerialSectionModel && set.aerialTopModel) {
        set.flags |= CAR_HAS_AERIAL;
        set.aerialOffset = e.aerial.offset;
        set.aerialDirection = e.aerial.direction;
        set.aerialLength = e.aerial.length;
    }
    for (int w = 0; w < CAR_WHEEL_COUNT; ++w) {
        if ((set.springModel[w] = ModelOf(set, e.spring[w].modelNum))) {
            set.springOffset[w] = e.spring[w].offset;
            set.springLength[w] = e.spring[w].length;
            set.partFlags[w] |= CAR_PART_SPRING;
        }
        if ((set.pinModel[w] = ModelOf(set, e.pin[w].modelNum))) {
            set.pinOffset[w] = e.pin[w].offset;
            set.pinLength[w] = e.pin[w].length;
            set.partFlags[w] |= CAR_PART_PIN;
        }
        if ((set.axleModel[w] = ModelOf(set, e.axle[w].modelNum))) {
            set.axleOffset[w] = e.axle[w].offset;
            set.axleLength[w] = e.axle[w].length;
            set.partFlags[w] |= CAR_PART_AXLE;
        }
    }
}

void FreeCarModels(PLAYER_SLOT* slot)
{
    CAR_MODEL_SET& set = slot->modelSet;
    for (MODEL* lods : set.models)
        if (IsLoaded(lods)) FreeModels(lods, CAR_MODEL_LODS);   // one world revision each
    if (set.texturePage > 0) ReleaseTexturePage(set.texturePage);
    set.texturePage = 0;
    ClearHulls(slot);
    set.bodyModel = set.spinnerModel = set.aerialSectionModel = set.aerialTopModel = nullptr;
    for (int w = 0; w < CAR_WHEEL_COUNT; ++w)
        set.wheelModel[w] = set.springModel[w] = set.pinModel[w] = set.axleModel[w] = nullptr;
    set.softVertexCount = 0;
}
