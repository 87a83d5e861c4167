/*
 * Loads levels whose properties override spark, trail, dust and surface tables, checks the
 * resulting entries, then loads another level and checks that the overrides are gone. The tables
 * and the spark pool are global, so each check depends on what was loaded last and resets the pool
 * around its emissions. The first check concerns the pool itself: filling it, reserving room and
 * emitting a burst into that room. A failed check throws and ends the run.
 */
#include "level/particle_properties_scenario.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "level/level_properties.h"
#include "objects/effect_types.h"
#include "objects/sparks.h"
#include "objects/trails.h"
#include "physics/surface_tables.h"

namespace {

const char* const kFrontendStem = "levels/frontend/frontend";
// Repeating load and restore shows that a later load still applies its overrides after the tables
// were put back.
constexpr int kRepeats = 3;

void Check(bool ok, const std::string& message)
{
    if (!ok) throw std::runtime_error(message);
}

// For decimals such as 0.575278 that a float cannot hold exactly; whole numbers such as 24 are
// compared directly.
bool Near(float a, float b) { return std::fabs(a - b) <= 0.000001f; }

// Compares the raw bytes of two tables of equal type and length, so a change in any entry shows,
// not just in those a check looks at.
template <typename T, size_t N>
bool SameTable(const T (&a)[N], const T (&b)[N]) { return std::memcmp(a, b, sizeof a) == 0; }

// Emits a motionless spark at the origin. The checks rely on a null result both when the pool is
// full and when the kind is undefined or out of range.
SPARK* Emit(int32_t type)
{
    const VECTOR3 position{0, 0, 0};
    const VECTOR3 velocity{0, 0, 0};
    return CreateSpark(type, &position, 0.0f, &velocity, 0);
}

// Folder and base name are the same: "track_21" becomes "levels/track_21/track_21".
void LoadStem(const std::string& folder) { LoadLevelProperties(("levels/" + folder + "/" + folder).c_str()); }
// The common baseline: loading the frontend must bring the stock tables back, and the reset drops
// sparks still alive.
void LoadFrontend()
{
    LoadLevelProperties(kFrontendStem);
    ResetSparks();
}

// A full pool still makes room for a rocket burst of 64 while the newest
// explosion fireball (kind 17) survives the reservation.
void CheckSaturatedPool()
{
    LoadFrontend();
    // Goes in first, followed by SPARK_LIMIT - 1 sparks of kind 16, which fills the pool exactly.
    // The pointer is kept to see whether this very spark survives.
    SPARK* fireball = Emit(17);
    bool filled = fireball != nullptr;
    for (int i = 0; i < SPARK_LIMIT - 1 && filled; ++i) filled = Emit(16) != nullptr;
    Check(filled, "Could not fill particle pool for explosion regression");
    // One spark too many must be refused and leave the count as it was.
    Check(Emit(11) == nullptr && gSparkCount == SPARK_LIMIT, "Particle pool exceeded capacity");

    ReserveSparks(64);
    // Exactly 64 sparks must go, and the fireball must not be among them; its type is compared
    // too, in case its slot was reused.
    Check(gSparkCount == SPARK_LIMIT - 64 && !fireball->free && fireball->type == &gSparkTypes[17],
          "Explosion reservation lost a recent fireball or miscounted slots");
    // 1 + 3 + 60 = 64 sparks, the size of the reservation, so the pool ends exactly full. One slot
    // too few would make the last emission return null.
    bool burst = Emit(17) != nullptr;
    for (int i = 0; i < 3 && burst; ++i) burst = Emit(11) != nullptr;
    for (int i = 0; i < 60 && burst; ++i) burst = Emit(15) != nullptr;
    Check(burst && gSparkCount == SPARK_LIMIT, "Weapon burst suppressed by ambient particle saturation");

    ResetSparks();
    // The trail count is checked as well, because sparks can own trails that must go with them.
    Check(gSparkCount == 0 && gTrailCount == 0, "Explosion reservation leaked particles or trails");
    std::puts("PASS saturated particle pool preserves full rocket burst and recent explosion");
}

void CheckTrack21()
{
    LoadFrontend();
    // A copy, not a reference: the next load rewrites the table, and a reference would then be
    // compared with itself.
    const SPARK_TYPE stock2 = gSparkTypes[2];
    for (int pass = 0; pass < kRepeats; ++pass) {
        LoadStem("track_21");
        // These references show the live table, so they are read before the next load changes it.
        const SPARK_TYPE& s2 = gSparkTypes[2];
        const SPARK_TYPE& s3 = gSparkTypes[3];
        Check(s2.texturePage == EFFECT_PAGE_2 && Near(s2.uv[0], 0.575278f) && s2.lifetime == 24.0f &&
                  !(s2.flags & SPARK_ADDITIVE) && s3.texturePage == EFFECT_PAGE_2 && Near(s3.uv[0], 0.517921f),
              "Fairground particle overrides missing");
        // The reversed stem is loaded straight after the normal one and must end up with the same
        // lifetime.
        LoadLevelProperties("levels/track_21/reversed/track_21");
        Check(gSparkTypes[2].lifetime == 24.0f, "Reverse particle fallback missing");
        LoadFrontend();
        Check(gSparkTypes[2].texturePage == stock2.texturePage && gSparkTypes[2].lifetime == stock2.lifetime,
              "Particle overrides leaked across tracks");
    }
}

void CheckTrack22()
{
    for (int pass = 0; pass < kRepeats; ++pass) {
        LoadStem("track_22");
        Check(gSparkTypes[3].size[0] == 400.0f && (gSparkTypes[3].flags & SPARK_ADDITIVE) &&
                  gSparkTypes[4].size[0] == 1000.0f,
              "Steam properties inside outer block missing");
        // Follows the chain from surface to particles: material 21 names dust type 2, which names
        // spark 30 and smoke 29. A break in any link would leave the spray wrong.
        const SURFACE_MATERIAL& m = gSurfaceMaterials[21];
        const DUST_TYPE& d = gDustTypes[2];
        Check((m.flags & MATERIAL_DUSTY) && m.dustType == 2 && d.sparkType == 30 && d.smokeType == 29 &&
                  d.sparkChance == 9.0f,
              "Wet wheel spray properties missing");
        LoadFrontend();
        // Whole tables are compared, so an override left in an entry not tested above is caught
        // too.
        Check(SameTable(gSurfaceMaterials, gStockSurfaceMaterials) && SameTable(gDustTypes, gStockDustTypes) &&
                  SameTable(gCorrugationTypes, gStockCorrugationTypes),
              "Track surface properties leaked");
    }
}

void CheckDunmarrow()
{
    for (int pass = 0; pass < kRepeats; ++pass) {
        LoadStem("dunmarrow");
        // The same chain with other slots: material 12 leads to dust type 8 and smoke 30. The
        // spark chance of 0 leaves smoke as the sole output.
        const SURFACE_MATERIAL& m = gSurfaceMaterials[12];
        const DUST_TYPE& d = gDustTypes[8];
        Check((m.flags & MATERIAL_DUSTY) && m.dustType == 8 && d.smokeType == 30 && d.smokeChance == 9.0f &&
                  Near(d.smokeRandom, 0.1f) && d.sparkChance == 0.0f,
              "Port Dunmarrow EX custom grass spray missing");
        LoadFrontend();
        Check(SameTable(gSurfaceMaterials, gStockSurfaceMaterials) && SameTable(gDustTypes, gStockDustTypes),
              "Custom dust slots leaked across tracks");
    }
}

void CheckTrack23()
{
    for (int pass = 0; pass < kRepeats; ++pass) {
        LoadStem("track_23");
        // Dust types 6 and 7 point to sparks 31 and 32, and type 7 also to smoke 33, so both the
        // references and the slots they name are checked.
        Check(gDustTypes[6].sparkType == 31 && gDustTypes[7].sparkType == 32 && gDustTypes[7].smokeType == 33 &&
                  gSparkTypes[31].lifetime == 6.0f && gSparkTypes[31].texturePage == 7 &&
                  gSparkTypes[32].growRate == 250.0f && gSparkTypes[33].growRate == 100.0f,
              "track_23 custom particle slots missing");
        ResetSparks();
        // Emission is tried besides reading the table, since a filled entry could still be refused
        // by CreateSpark.
        for (int32_t kind = 31; kind <= 33; ++kind) {
            const SPARK* spark = Emit(kind);
            Check(spark && spark->type == &gSparkTypes[kind], "Cannot emit custom particle");
        }
        ResetSparks();
        // No frontend load in between: going directly from one track to the next must clear the
        // extra slots by itself.
        LoadStem("brommelt");
        // An undefined slot has zero mass and lifetime and must refuse emission; kinds 31 up to
        // the end of the table are covered.
        for (int32_t kind = 31; kind < SPARK_TYPE_COUNT; ++kind)
            Check(gSparkTypes[kind].mass == 0.0f && gSparkTypes[kind].lifetime == 0.0f && !Emit(kind),
                  "Custom particle slots leaked into Brommelt");
        // The nearest invalid index on each side of the table.
        Check(!Emit(-1) && !Emit(SPARK_TYPE_COUNT), "Invalid particle index was not rejected");
        LoadFrontend();
    }
}

void CheckVelmorin()
{
    for (int pass = 0; pass < kRepeats; ++pass) {
        LoadStem("velmorin");
        for (int32_t kind = 0; kind < 8; ++kind) {
            const TRAIL_TYPE& t = gTrailTypes[kind];
            // Blue differs per slot, from 75 for kind 0 to 250 for kind 7, so swapped or repeated
            // entries are noticed.
            const bool ok = t.length == 12 && Near(t.lifetime, 0.3f) && t.width == 1.0f &&
                            t.texturePage == EFFECT_PAGE_1 && Near(t.uv[0], 0.9f) && Near(t.uvEnd[1], 0.6f) &&
                            t.red == 0 && t.green == 255 && t.blue == 75 + 25 * kind && t.alpha == 0 &&
                            t.flags == (TRAIL_FADES | TRAIL_SHRINKS);
            Check(ok, "Velmorin trail properties missing: " + std::to_string(kind));
        }
        ResetSparks();
        for (int32_t n = 0; n < 8; ++n) {
            // Spark 31 + n must carry trail type n, so 31 goes with 0 and 38 with 7. The trail's
            // capacity of 12 comes from the length checked above.
            const SPARK* spark = Emit(31 + n);
            Check(spark && spark->trail && spark->trail->type == &gTrailTypes[n] && spark->trail->capacity == 12,
                  "Velmorin particle did not create its custom trail");
        }
        ResetSparks();
        // 31 is a valid spark kind on this track but not one of the trail kinds 0 to 7.
        Check(!CreateTrail(31), "Invalid or undefined trail accepted");
        ResetSparks();
        LoadFrontend();
        Check(SameTable(gTrailTypes, gStockTrailTypes), "Velmorin trail overrides leaked across tracks");
        // Kind 7 was usable a moment ago through spark 38; with the stock table back it must be
        // refused.
        Check(!CreateTrail(7), "Invalid or undefined trail accepted");
        ResetSparks();
    }
}

} // namespace

void TestParticleProperties()
{
    CheckSaturatedPool();
    CheckTrack21();
    CheckTrack22();
    CheckDunmarrow();
    CheckTrack23();
    CheckVelmorin();
    // Leaves no sparks or trails behind. The lines below are printed after all checks have passed,
    // so a failure in any track suppresses all five.
    ResetSparks();
    std::puts("PASS Velmorin custom trails: properties, emission, bounds and repeated reset");
    std::puts("PASS track_23 extended particles: emission, undefined slots, Brommelt transition and reset");
    std::puts("PASS Port Dunmarrow EX custom dust slots and repeated scope reset");
    std::puts("PASS track_22 steam, wet wheel spray, nested properties and scope restoration");
    std::puts("PASS track_21 particle properties, FX2 mapping and repeated scope reset");
    std::fflush(stdout);
}
