/*
 * Exercises the level loaders and object pools at their exact capacities, using small files it
 * writes itself. The world fixtures are written first, since the animation and render-world checks
 * read them back from disk. A failed check throws its text, which ends the run, so the PASS line
 * is printed only when all of them hold. The pool checks ask for one item more than the limit to
 * tell a short pool from an overfull one, and they copy the results and reset the pool before
 * judging, so a failure leaves no filled pool behind.
 */
#include "level/track_limits_scenario.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "level/level_info.h"
#include "level/render_world.h"
#include "level/track_instances.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "level/world_file_format.h"
#include "objects/pickups.h"
#include "objects/trails.h"
#include "physics/force_fields.h"
#include "platform/data_paths.h"
#include "platform/frame_clock.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok, const char* failure) {
    if (!ok) throw std::runtime_error(failure);
}

constexpr const char* kFixtureFolder = "build/track-limit-fixture";
constexpr const char* kWorldName = "limits";
constexpr int32_t kAnimations = 32;
// The last index of the 32 animations, so a loader that kept fewer could not resolve it.
constexpr int32_t kAnimatedTexture = 31;
constexpr int32_t kFramesPerAnimation = 2;
// Page 26 is the first with a two-letter suffix and 63 is the last page a render world holds.
constexpr int32_t kFirstPage = 26;
constexpr int32_t kSecondPage = 63;
constexpr float kFrameSeconds = 0.1f;
constexpr int32_t kInstanceModels = MAX_INSTANCE_MODEL_FILES;
constexpr int32_t kRounds = 3;

std::string FixturePath(const std::string& name) { return std::string(kFixtureFolder) + "/" + name; }

// Truncation lets a rerun replace an earlier fixture. The stream is tested after opening and again
// after writing, so the two failures carry different texts.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot open fixture");
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("Cannot write fixture");
}

// The corners use vertices 0, 1 and 2 with texture coordinates (0,0), (1,0) and (0,1). Everything
// not set here, including the fourth corner, is zero from the initialiser.
WORLD_POLY_RECORD Triangle(int16_t texture, uint16_t flags) {
    WORLD_POLY_RECORD p{};
    p.flags = flags;
    p.texture = texture;
    p.vertex[0] = 0, p.vertex[1] = 1, p.vertex[2] = 2;
    for (uint32_t& c : p.colour) c = 0xFFFFFFFFu;
    p.uv[1][0] = 1.0f;
    p.uv[2][1] = 1.0f;
    return p;
}

std::vector<WORLD_VERTEX_RECORD> TriangleVertices() {
    return {{{0, 0, 0}, {0, -1, 0}}, {{100, 0, 0}, {0, -1, 0}}, {{0, 0, 100}, {0, -1, 0}}};
}

// The displayed page of the fixture's one animated polygon, -1 when its
// animation was not resolved.
int32_t AnimatedPage() {
    if (gWorldMeshCount != 1 || gWorldMeshes[0].texAnimPolys.size() != 1) return -1;
    const WORLD_TEXANIM_POLY& tp = gWorldMeshes[0].texAnimPolys[0];
    // The polygon must still carry the animation number 31; the page on display comes from the
    // animation's current frame. The null tests make an unresolved animation a failed check
    // instead of a crash.
    if (!tp.anim || !tp.anim->current || tp.poly->texture != kAnimatedTexture) return -1;
    return tp.anim->current->texture;
}

// Only a runtime error counts as a refusal; other exception types pass through to the caller.
bool LoadsWithoutError(const std::string& path) {
    try {
        LoadWorldFile(path.c_str());
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void CheckAnimatedWorld(const std::string& good, const std::string& malformed) {
    const float savedDt = gFrameDt;
    // Each round loads, animates and frees, so state left by one load would show up in the next as
    // a wrong first page.
    for (int32_t round = 0; round < kRounds; round++) {
        Check(LoadsWithoutError(good), "Extended animation world failed");
        Check(AnimatedPage() == kFirstPage, "Animation index was not resolved");
        // A step of 0.15 s is past the first frame's 0.1 s but short of the 0.2 s that would end
        // the second, so page 63 must be showing. The shared frame time is restored before the
        // check, which may throw.
        gFrameDt = 0.15f;
        UpdateTextureAnimations();
        gFrameDt = savedDt;
        Check(AnimatedPage() == kSecondPage, "Extended animation did not advance");
        FreeWorld();
    }
    // The good world is loaded straight after the refused one, to show that a failed load leaves
    // nothing that spoils the next.
    Check(!LoadsWithoutError(malformed), "Malformed animation accepted");
    Check(LoadsWithoutError(good) && AnimatedPage() == kFirstPage, "Animation recovery failed");
    FreeWorld();
}

// Copies of a stock level page under the suffixes of pages 0, 26 and 63.
void CheckRenderWorldPages() {
    const std::string stock = ResolveDataPath("gamedata/levels/track_00/track_00a.bmp");
    for (int32_t page : {0, kFirstPage, kSecondPage}) {
        std::error_code ec;
        // Gives limitsa.bmp, limitsaa.bmp and limitslb.bmp beside limits.w, the names the loader
        // derives from the level name and page number.
        const fs::path copy = FixturePath(kWorldName + RenderWorldPageSuffix(page) + ".bmp");
        fs::copy_file(stock, copy, fs::copy_options::overwrite_existing, ec);
        Check(!ec, "Extended texture suffix/slot missing");
    }
    RenderWorldHolder* holder = CreateRenderWorldHolder();
    // The outcome is kept in a flag and a load error is caught, so the holder is destroyed on that
    // path too before the check throws. The page pointers are read while the world still exists.
    bool ok = false;
    try {
        LoadRenderWorld(*holder, kFixtureFolder, kWorldName);
        const RenderWorld* world = holder->World();
        ok = world && world->pages[kFirstPage] && world->pages[kSecondPage];
    } catch (const std::runtime_error&) {
        ok = false;
    }
    DestroyRenderWorldHolder(holder);
    Check(ok, "Extended texture suffix/slot missing");
}

void CheckInstanceModels() {
    const std::string folder = FixturePath("models");
    fs::create_directories(folder);
    MODEL_LOD_DATA lod;
    lod.polys.push_back(Triangle(-1, 0));
    lod.vertices = TriangleVertices();
    ks::ByteWriter model;
    WriteModelFile(model, {lod});
    char name[32];
    // Writes m0000.prm to m1023.prm, all with the same one-triangle model. Fixed names mean a
    // rerun overwrites the files instead of adding more.
    for (int32_t i = 0; i < kInstanceModels; i++) {
        std::snprintf(name, sizeof name, "/m%04d.prm", int(i));
        WriteFile(folder + name, model.bytes);
    }
    // LoadInstanceModels takes its folder from gLevelInfo, so the path is pointed at the fixture
    // for this one call and the whole structure is put back after it.
    const LEVEL_INFO saved = gLevelInfo;
    std::snprintf(gLevelInfo.path, sizeof gLevelInfo.path, "%s", folder.c_str());
    LoadInstanceModels();
    gLevelInfo = saved;
    // The count and the per-model results are taken before the models are freed, and judged only
    // afterwards.
    const size_t loaded = gInstanceModels.size();
    bool allRead = true;
    for (const INSTANCE_MODEL& m : gInstanceModels) allRead = allRead && m.lodCount > 0;
    FreeInstanceModels();
    Check(allRead, "PRM failed to load");
    Check(loaded == size_t(kInstanceModels), "Extended PRM catalogue truncated");
}

void CheckVisiboxPool() {
    ClearVisiboxes();
    int32_t taken = 0;
    // The bound allows one request past the limit: a correct pool stops at VISIBOX_SLOTS, an
    // overfull one reaches one more, and a pool that refuses nothing still ends the loop.
    while (taken <= VISIBOX_SLOTS) {
        VISIBOX* box = AllocVisibox();
        if (!box) break;
        box->flags = 0x2;
        taken++;
    }
    ClearVisiboxes();
    Check(taken >= VISIBOX_SLOTS, "Visibox pool truncated");
    Check(taken == VISIBOX_SLOTS, "Visibox pool overrun");
}

void CheckForceFieldPool() {
    ResetForceFields();
    static const VECTOR3 kPosition{0.0f, 0.0f, 0.0f};
    MATRIX3 orientation;
    SetIdentityMatrix(&orientation);
    const float box[6] = {-1, 1, -1, 1, -1, 1};
    const float halfSize[3] = {1, 1, 1};
    int32_t added = 0;
    while (added <= FORCE_FIELD_POOL_SIZE &&
           AddForceField(0, &kPosition, &orientation, box, halfSize, VECTOR3{0.0f, 1.0f, 0.0f}, 1.0f, 0.0f, 0))
        added++;
    // Read before the reset. It must agree with the number of successful calls, so a field that
    // was handed out but not counted fails as well.
    const int32_t active = gForceFields.activeCount;
    ResetForceFields();
    Check(added >= FORCE_FIELD_POOL_SIZE && active >= FORCE_FIELD_POOL_SIZE, "Force field pool truncated");
    Check(added == FORCE_FIELD_POOL_SIZE && active == FORCE_FIELD_POOL_SIZE, "Force field pool overrun");
}

void CheckTrailPool() {
    Check(TRAIL_MAX_POINTS >= 16, "Trail section count truncated");
    ResetTrails();
    // Looks for the first trail type that can be created and releases the probe, so it takes no
    // place in the count below. If no type works, kind stays -1, nothing is made and the check
    // reports a short pool.
    int32_t kind = -1;
    for (int32_t k = 0; k < TRAIL_TYPE_COUNT && kind < 0; k++) {
        if (TRAIL* probe = CreateTrail(k)) {
            ReleaseTrail(probe);
            kind = k;
        }
    }
    int32_t made = 0;
    while (kind >= 0 && made <= TRAIL_LIMIT && CreateTrail(kind)) made++;
    const int32_t count = gTrailCount;
    ResetTrails();
    Check(made >= TRAIL_LIMIT && count >= TRAIL_LIMIT, "Trail pool truncated");
    Check(made == TRAIL_LIMIT && count == TRAIL_LIMIT, "Trail pool overrun");
}

void CheckPickupPool() {
    ResetPickups();
    bool usedReserve = false;
    // Normal requests may go on up to the full slot count, so one that strays into the clone
    // reserve is caught by its index or by the total.
    int32_t normal = 0;
    while (normal < PICKUP_SLOT_COUNT) {
        PICKUP_SLOT* slot = AllocPickupSlot(false);
        if (!slot) break;
        slot->state = PICKUP_DORMANT;
        if (slot->index >= PICKUP_LEVEL_SLOTS) usedReserve = true;
        normal++;
    }
    // Clones are requested only once the normal share is used up, so they have just the reserve
    // left: 64 slots after the 192 normal ones.
    int32_t clones = 0;
    while (clones < PICKUP_SLOT_COUNT) {
        PICKUP_SLOT* slot = AllocPickupSlot(true);
        if (!slot) break;
        slot->state = PICKUP_ACTIVE;
        clones++;
    }
    // With both shares full, either kind of request must now be refused.
    const bool overflow = AllocPickupSlot(false) || AllocPickupSlot(true);
    ResetPickups();
    Check(normal >= PICKUP_LEVEL_SLOTS, "Normal pickup capacity too small");
    Check(!usedReserve && normal == PICKUP_LEVEL_SLOTS, "Normal pickup used clone reserve");
    Check(clones >= PICKUP_SLOT_COUNT - PICKUP_LEVEL_SLOTS, "Clone reserve exhausted early");
    Check(!overflow && clones == PICKUP_SLOT_COUNT - PICKUP_LEVEL_SLOTS, "Pickup pool overflow");
}

} // namespace

void WriteTrackLimitFixture(int32_t animations, const std::string& path, int32_t texture,
                            int32_t framesPerAnimation) {
    WORLD_FILE_DATA world;
    WORLD_MESH_DATA& mesh = world.meshes.emplace_back();
    mesh.polys.push_back(Triangle(int16_t(texture), WORLD_POLY_TEXANIM));
    mesh.vertices = TriangleVertices();
    // The header has to be computed before the big cube copies its centre and radius from it,
    // which makes the cube enclose the same sphere as its only mesh.
    ComputeWorldMeshHeader(mesh);
    WORLD_BIG_CUBE_DATA& cube = world.bigCubes.emplace_back();
    for (int i = 0; i < 3; i++) cube.centre[i] = mesh.header.centre[i];
    cube.radius = mesh.header.radius;
    cube.meshes.push_back(0);
    for (int32_t a = 0; a < animations; a++) {
        auto& frames = world.animations.emplace_back();
        for (int32_t f = 0; f < framesPerAnimation; f++) {
            WORLD_TEXANIM_FRAME frame{};
            // Even frames show page 26 and odd ones page 63, so an animation starts on 26 and its
            // first advance is visible as a page change.
            frame.texture = f % 2 == 0 ? kFirstPage : kSecondPage;
            frame.duration = kFrameSeconds;
            frame.uv[1][0] = 1.0f;
            frame.uv[2][1] = 1.0f;
            frames.push_back(frame);
        }
    }
    ks::ByteWriter w;
    WriteWorldFile(w, world);
    // A negative count skips the animation loop above, so the world is written with a count of 0.
    // Those last 4 bytes are cut off and the negative value takes their place, leaving the rest of
    // the file valid.
    if (animations < 0) {
        // The count is the file's last word when there are no animations.
        w.bytes.resize(w.bytes.size() - 4);
        w.I32(animations);
    }
    WriteFile(path, w.bytes);
}

void TestExtendedTrackLimits() {
    std::error_code ec;
    // An existing folder is not an error here, so repeated runs work.
    fs::create_directories(kFixtureFolder, ec);
    if (ec) throw std::runtime_error("Cannot open fixture");
    const std::string good = FixturePath(std::string(kWorldName) + ".w");
    const std::string malformed = FixturePath("malformed.w");
    WriteTrackLimitFixture(kAnimations, good, kAnimatedTexture, kFramesPerAnimation);
    WriteTrackLimitFixture(-1, malformed, kAnimatedTexture, kFramesPerAnimation);

    CheckAnimatedWorld(good, malformed);
    CheckRenderWorldPages();
    CheckInstanceModels();
    CheckVisiboxPool();
    CheckForceFieldPool();
    CheckTrailPool();
    CheckPickupPool();
    std::printf("PASS extended track limits: dynamic animations/reload/malformed input, texture pages 26 and 63, "
                "192+64 pickup isolation\n");
    std::fflush(stdout);
}
