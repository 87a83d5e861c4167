// The race regressions of the race fixtures and the scenes: the puddle spray,
// the environment pass, the roof-drop collision, the starting grid, the
// animated track models and their pages, the fairground (after its sound
// scenario), the moving-platform cycle, the petals, the piano's key
// highlights, the scene renderer's counters, the track-addressed pages, and
// the large track's collision grid.
#include "devtools/race_regression_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "audio/sound_events.h"
#include "level/custom_animations.h"
#include "level/platform_ride_checks.h"
#include "level/track_instances.h"
#include "objects/piano.h"
#include "objects/rigid_props.h"
#include "objects/world_object.h"
#include "physics/car_grid.h"
#include "physics/car_wheels.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/player_frame.h"
#include "physics/player_slots.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "race/race_setup.h"
#include "render/renderer.h"
#include "scene/effect_polys.h"
#include "scene/mesh_cache.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"
#include "vehicle/car_info.h"

namespace {

void Check(bool holds, const char* message)
{
    if (!holds) throw std::runtime_error(message);
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

PLAYER_SLOT& Local()
{
    if (!gViewPlayer || !gViewPlayer->body) throw std::runtime_error("Race regressions need a running race");
    return *gViewPlayer;
}

void Flush() { std::fflush(stdout); }

// The custom animated objects (type 76) of the object list, in list order.
template <typename Visit>
void ForEachAnimated(Visit visit)
{
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == CUSTOM_OBJECT_TYPE) visit(*o);
}

// The impact sounds of the cross-track props: object type and sound (its
// impact table row's sound plus the ambient bank's offset).
struct IMPACT_CASE {
    int32_t type;
    uint32_t sound;
};
constexpr IMPACT_CASE kImpactCases[] = {{43, 444}, {59, 453}, {67, 441}, {66, 403}, {52, 420}};

// Tyre sound 33 on the soft and loose surfaces, 32 on the rest; the scrape
// (rolling) sound is 28 everywhere.
bool SoftTyreSurface(int32_t material)
{
    switch (material) {
    case 4: case 6: case 7: case 10: case 12: case 14: case 15: case 18: case 19: case 20: case 21: case 22:
        return true;
    default:
        return false;
    }
}
constexpr int32_t kSurfaceCount = 27;
constexpr uint32_t kTouchingWheel = WHEEL_PRESENT | WHEEL_FORCE_CLIPPED | WHEEL_ON_FLOOR;   // 0x121

constexpr int32_t kTyreHandle = 3, kScrapeHandle = 2;

} // namespace

void TestSurfaceSounds()
{
    const bool logging = gSoundEventLogging;
    gSoundEventLog.clear();
    gSoundEventLogging = true;
    for (const IMPACT_CASE& c : kImpactCases) {
        gSoundEventLog.clear();
        WORLD_OBJECT prop{};
        prop.type = c.type;
        prop.body.impactStrength = 1000.0f;
        PlayObjectImpactSound(&prop);
        long count = 0;
        for (const SoundEventRecord& e : gSoundEventLog)
            if (e.sound == c.sound && e.rateHz == 22050 && e.loop == 0) ++count;
        if (gSoundEventLog.size() != 1 || count != 1) {
            std::printf("Sound %u / %ld Hz: expected %ld, got %ld\n", c.sound, 22050L, 1L, count);
            Flush();
            gSoundEventLogging = logging;
            throw std::runtime_error("PC sound event mismatch");
        }
        ExpectSoundEventCount(c.sound, 22050, -1, 0, 1);
    }

    auto car = std::make_unique<PLAYER_SLOT>();
    auto body = std::make_unique<WORLD_OBJECT>();
    car->body = body.get();
    SOUND_SLOT** handles = car->car.soundHandles;
    const auto freeSlots = [&] {
        for (int32_t h : {kScrapeHandle, kTyreHandle})
            if (handles[h]) {
                FreeSoundInstance(handles[h]);
                handles[h] = nullptr;
            }
    };
    try {
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t k = 0; k < kSurfaceCount; ++k) {
                for (WHEEL& w : car->car.wheels) {
                    w.flags = kTouchingWheel;
                    w.materialIndex = k;
                }
                UpdateCarSounds(car.get());
                const int32_t tyre = SoftTyreSurface(k) ? 33 : 32;
                Check(handles[kTyreHandle] && handles[kTyreHandle]->soundType == tyre, "Wrong tire sound for material");
                Check(handles[kScrapeHandle] && handles[kScrapeHandle]->soundType == 28, "Wrong scrape sound for material");
            }
    } catch (...) {
        freeSlots();
        gSoundEventLogging = logging;
        throw;
    }
    freeSlots();
    gSoundEventLogging = logging;
    std::printf("PASS cross-track object impacts and all 27 surface sounds, including continuous material "
                "transitions and paving\n");
    Flush();
}

void TestWetSpray(const std::string&)
{
    Check(gRaceTestViews.wetSprayTypesSeen == (WET_SPRAY_SEEN | WET_MIST_SEEN),
          "Wheel contact did not emit both puddle spray particles");
    std::printf("PASS wet wheel contact emitted spray and mist\n");
    Flush();
}

void TestWorldEnvironment(const std::string&)
{
    Check(gEnvFaceCount > 0, "Reflective world surfaces have no environment pass");
    std::printf("PASS world environment: %u visible polygons\n", unsigned(gEnvFaceCount));
    Flush();
}

void TestRoofCollision(const std::string& text)
{
    const PLAYER_SLOT& local = Local();
    const int32_t car = local.car.carInfoIndex;
    const char* file = gCarInfo && car >= 0 && car < gCarCount ? gCarInfo[car].collFile : "";
    const HULL_SET& shape = local.body->body.shape;
    Check(file[0] != 0 && shape.hullCount > 0 && shape.sphereCount > 0 && shape.worldSpheres && shape.worldHulls,
          "Car body collision file was lost or not loaded");
    if (Contains(file, "skorrel"))
        Check(shape.hullCount == 1 && shape.worldHulls[0].planeCount == 48 && shape.sphereCount == 19,
              "Skorrel collision geometry is incomplete");
    if (text == "race-roof-drop") {
        float lowest = -1e30f;
        for (int i = 0; i < shape.sphereCount; ++i)
            lowest = std::fmax(lowest, shape.worldSpheres[i].y + shape.worldSpheres[i].radius);
        const RIGID_BODY& b = local.body->body;
        Check(lowest >= 98.0f && lowest <= 102.0f && MatrixRow(b.matrix, 1).y <= -0.8f && std::fabs(b.vel.y) <= 20.0f,
              "Inverted car did not settle on its roof collision spheres");
    }
    std::printf("PASS roof collision: %d hulls, %d spheres, height %.3f\n", int(shape.hullCount),
                int(shape.sphereCount), double(local.body->body.pos.y));
    Flush();
}

void TestOspelGrid(const std::string&)
{
    int32_t players = 0;
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next, ++players) {
        if (!p->body) continue;
        const int32_t entry = p->index;
        const int32_t slot = entry >= 0 && entry < gRaceSetup.entryCount ? gRaceSetup.entries[entry].gridSlot : entry;
        VECTOR3 at{};
        MATRIX3 m{};
        GetGridPosition(slot, &at, &m);
        const VECTOR3& pos = p->body->body.pos;
        const float dx = pos.x - at.x, dz = pos.z - at.z;
        Check(dx * dx + dz * dz <= 2500.0f, "Ospel car moved away from its starting slot before countdown");
        for (const PLAYER_SLOT* q = p->next; q; q = q->next) {
            if (!q->body) continue;
            const VECTOR3 d = q->body->body.pos - pos;
            Check(d.x * d.x + d.y * d.y + d.z * d.z >= 10000.0f, "Ospel starting cars overlap");
        }
    }
    Check(players == gRaceSetup.entryCount, "Ospel starting field incomplete");
    std::printf("PASS Ospel grid %ld: %d separate cars at their assigned starting slots\n", long(gStartGridType),
                int(players));
    Flush();
}

void TestAnimatedTrackTextures(const std::string&)
{
    int moving = 0;
    ForEachAnimated([&](const WORLD_OBJECT& o) {
        const CUSTOM_ANIMATION_INSTANCE* inst = CustomAnimationOf(&o);
        Check(inst && IsDynamicModel(&inst->model), "Animated track model lost its texture domain");
        for (int i = 0; i < inst->model.polyCount; ++i) {
            const int16_t page = inst->model.polys[i].texture;
            if (page >= 0 && page < 64) Check(gTexturePages[page].texture != nullptr, "Missing animated track texture");
        }
        ++moving;
    });
    Check(moving > 0 && gCustomAnimationMotion > 0.0, "Animated track models missing or not moving");
    std::printf("PASS animated track textures: %d moving models bound to track atlas\n", moving);
    Flush();
}

void TestFairground(const std::string&)
{
    TestSurfaceSounds();
    int animated = 0;
    ForEachAnimated([&](const WORLD_OBJECT&) { ++animated; });
    Check(gTrackInstanceCount == 383 && animated >= 100 && gCustomAnimationMotion >= 0.001,
          "Fairground instances or animations missing");
    std::printf("PASS fairground: %ld instances, %d animated parts, motion=%f\n", long(gTrackInstanceCount), animated,
                gCustomAnimationMotion);
    Flush();
}

void TestPlatformCycle(const std::string&) { TestPlatformSupport(0); }

void TestHollendunePetals(const std::string&)
{
    const auto slot = gCustomAnimations.find(1);
    if (slot == gCustomAnimations.end()) throw std::runtime_error("invalid map<K, T> key");
    const CUSTOM_ANIMATION* petals = &slot->second;
    int total = 0, visible = 0;
    if (petals->mode == CUSTOM_MODE_ONCE)
        ForEachAnimated([&](const WORLD_OBJECT& o) {
            const CUSTOM_ANIMATION_INSTANCE* inst = CustomAnimationOf(&o);
            if (!inst || inst->animation != petals) return;
            ++total;
            if (inst->visible) ++visible;
        });
    Check(total > 0 && visible > 0, "Hollendune has no visible falling petals");
    std::printf("PASS Hollendune: %d of %d petal models visible\n", visible, total);
    Flush();
}

void TestPianoOverlays(const std::string& text)
{
    long lit = 0;
    for (int32_t i = 0; i < gTranslucentPolyCount && i < TRANSLUCENT_POLY_LIMIT; ++i) {
        const TRANSLUCENT_POLY& q = gTranslucentPolys[i];
        if (q.texturePage == PIANO_QUAD_PAGE && (q.templates[0].colour >> 24) != 0) ++lit;
    }
    const bool released = Contains(text, "released");
    Check(released ? lit == 0 : lit > 0, "Piano key color did not activate/decay");
    if (!released)
        ExpectSoundEventCount(PIANO_NOTE_SOUND, Contains(text, "black") ? 12800 : 12000, 127, 0,
                              Contains(text, "again") ? 2 : 1);
    std::printf("PASS piano overlays=%ld frame=%lu\n", lit, static_cast<unsigned long>(gFrameCounter));
    Flush();
}

void TestSceneRender(const std::string& text)
{
    std::printf("SCENE reflections=%zu hidden=%zu transparency=%zu ripple-updates=%zu\n", gReflectedFaceCount,
                gHiddenFaceCount, gTransparentFaceCount, gRippleUpdateCount);
    Flush();
    Check(gReflectedFaceCount > 0 && gTransparentFaceCount > 0, "Missing reflected/transparent geometry");
    if (text == "race-garden-render") Check(gRippleUpdateCount > 0, "Water simulation did not update");
    if (text == "race-museum-render") Check(gHiddenFaceCount > 0, "Visibility zones did not reject geometry");
}

void TestTrackAddressing(const std::string& text)
{
    const uint8_t expected = text == "corvelline-other-track" ? 0 : 1;
    for (int page : {6, 8}) {
        const TextureHandle* t = gTexturePages[page].texture;
        Check(t && t->repeat == expected, "Track texture addressing missing or leaked across tracks");
    }
}

void CheckLargeTrackCollision(const std::string& text)
{
    if (text.rfind("race-glenhallow-", 0) != 0) return;
    const size_t instances = gInstanceCollPolys.size();
    Check(gWorldPolyCount == kLargeTrackWorldPolys && instances > 0, "Large track collision counts were truncated");
    const uint32_t limit = uint32_t(kLargeTrackWorldPolys) + uint32_t(instances);
    uint32_t largest = 0;
    bool highWorld = false, instance = false;
    for (int32_t c = 0; c < gCollisionGrid.cellCount; ++c) {
        const COLL_GRID_CELL& cell = gCollisionGrid.cells[c];
        for (int32_t i = 0; i < cell.count; ++i) {
            const uint32_t index = cell.entries[i] & CELL_ENTRY_INDEX;
            Check(index < limit, "Large track grid index out of range");
            largest = std::max(largest, index);
            if (index > 32767u && index < uint32_t(kLargeTrackWorldPolys)) highWorld = true;
            if (index >= uint32_t(kLargeTrackWorldPolys)) instance = true;
        }
    }
    bool contact = true;
    if (text == "race-glenhallow-driving") contact = Local().car.contactCount != 0;
    Check(highWorld && instance && contact, "Large track collision coverage/contact missing");
    std::printf("PASS large track collision grid: world=%d instances=%d maximum index=%u\n", kLargeTrackWorldPolys,
                int(instances), largest);
    Flush();
}
