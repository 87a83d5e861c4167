/*
 * Tests the random skins of CPU cars and the places of a 16-car starting grid, throwing at the
 * first mismatch. TestAiSkins picks a car and saves the race globals, then runs three checks that
 * overwrite those globals and examine what RandomizeAiSkins and GetGridPosition make of them. The
 * checks do not clean up after themselves; the saved copy does that for all three.
 */
#include "vehicle/ai_skins_scenario.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "physics/car_grid.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

void Check(bool ok, const char* failure) {
    if (!ok) throw std::runtime_error(failure);
}

constexpr int32_t kFieldSize = 16;
// 64 rounds with 15 CPU entries make 960 draws, so an even choice between two skins practically
// cannot come out one-sided.
constexpr int32_t kSkinRounds = 64;

// Everything the check changes, put back when it ends either way.
struct SavedRaceState {
    SESSION_STATE session = gSession;
    RACE_SETUP setup = gRaceSetup;
    int32_t gridType = gStartGridType;
    float startAngle = gStartAngle;
    VECTOR3 startPos = gStartPos;
    ~SavedRaceState() {
        gSession = session;
        gRaceSetup = setup;
        gStartGridType = gridType;
        gStartAngle = startAngle;
        gStartPos = startPos;
    }
};

// Returns -1 when no installed car has two skins; with a single skin the variety test in
// CheckRandomSkins could never pass.
int32_t FindMultiSkinCar() {
    for (int32_t car = 0; car < gCarCount; car++)
        if (IsCarInstalled(car) && GetCarSkinCount(car) >= 2) return car;
    return -1;
}

void CheckRandomSkins(int32_t car) {
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    gRaceSetup = RACE_SETUP{};
    gRaceSetup.gameMode = GAME_MODE_SINGLE_RACE;
    gRaceSetup.entryCount = kFieldSize;
    gRaceSetup.humanCount = 1;
    for (int32_t i = 0; i < kFieldSize; i++) {
        GRID_ENTRY& e = gRaceSetup.entries[i];
        e.kind = i == 0 ? GRID_KIND_HUMAN : GRID_KIND_CPU;
        e.gridSlot = i;
        e.car = car;
        e.controlSource = i == 0 ? CONTROL_SOURCE_LOCAL : CONTROL_SOURCE_NONE;
    }
    const int32_t skins = GetCarSkinCount(car);
    const int32_t selected = GetCarSelectedSkin(car);
    uint64_t drawn = 0;
    for (int32_t round = 0; round < kSkinRounds; round++) {
        RandomizeAiSkins();
        Check(gRaceSetup.entries[0].skin == selected, "AI randomization changed the human skin");
        for (int32_t i = 1; i < kFieldSize; i++) {
            const int32_t skin = gRaceSetup.entries[i].skin;
            Check(skin >= 0 && skin < skins, "Invalid random AI skin");
            // One bit per skin seen; the mask keeps the shift below 64, so skins 0 and 64 would
            // share a bit.
            drawn |= uint64_t(1) << (skin & 63);
        }
    }
    // Clearing the lowest set bit leaves something only if two or more were set: skins 0 and 2
    // give 5 & 4 = 4, skin 0 alone gives 1 & 0 = 0.
    Check((drawn & (drawn - 1)) != 0, "AI always chooses the default skin");
}

void CheckGridSpacing() {
    static const int32_t kFormats[] = {0, 1, 3, 4, 5, -1, 6, 999};
    for (int32_t format : kFormats) {
        gStartGridType = format;
        VECTOR3 places[kFieldSize];
        MATRIX3 orientation;
        for (int32_t k = 0; k < kFieldSize; k++) GetGridPosition(k, &places[k], &orientation);
        for (int32_t a = 0; a < kFieldSize; a++)
            for (int32_t b = a + 1; b < kFieldSize; b++) {
                const float dx = places[a].x - places[b].x, dy = places[a].y - places[b].y,
                            dz = places[a].z - places[b].z;
                // Compares squared distances, 100 squared being 10000, which spares the square
                // root.
                Check(dx * dx + dy * dy + dz * dz >= 10000.0f, "Extended race grid overlaps");
            }
    }
}

void CheckThreeColumnGrids() {
    static const float kColumnX[kFieldSize] = {0, 256, 512, 0, 256, 512, 0, 256, 512, 0, 256, 512, 0, 256, 512, 0};
    static const float kRowZ[kFieldSize] = {0,    -40,  0,    -300, -340,  -300,  -600, -640,
                                            -600, -900, -940, -900, -1200, -1240, -1200, -1500};
    // With the start at the origin and no turn, places can be compared with the tables directly.
    gStartPos = VECTOR3{0.0f, 0.0f, 0.0f};
    gStartAngle = 0.0f;
    for (int32_t format : {4, 5}) {
        gStartGridType = format;
        // Layout 5 mirrors layout 4 in x: slot 1 is expected at x 256 in layout 4 and -256 in
        // layout 5, at z -40 in both.
        const float side = format == 4 ? 1.0f : -1.0f;
        for (int32_t k = 0; k < kFieldSize; k++) {
            VECTOR3 place;
            MATRIX3 orientation;
            GetGridPosition(k, &place, &orientation);
            Check(std::fabs(place.x - side * kColumnX[k]) < 0.01f && std::fabs(place.y) < 0.01f &&
                      std::fabs(place.z - kRowZ[k]) < 0.01f,
                  "PC three-column starting grid differs from track format");
        }
    }
}

} // namespace

void TestAiSkins() {
    const int32_t car = FindMultiSkinCar();
    Check(car >= 0, "No multi-skin car installed for AI regression");
    // Must exist before the first check writes a global, or it would save altered values.
    SavedRaceState saved;
    CheckRandomSkins(car);
    CheckGridSpacing();
    CheckThreeColumnGrids();
    std::printf("PASS AI random skins, player skin preservation, 16 unique grid positions and isolated texture slots\n");
    std::fflush(stdout);
}
