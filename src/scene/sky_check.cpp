/*
 * Checks the sky and cloud drawing by rendering small frames and comparing their bytes, and by
 * inspecting cloud records directly. TestSky drives it: it saves the shared scene state, runs the
 * cloud seed, reload and cut-out steps in turn, and restores the state on success and on failure.
 * A failed check throws through Fail, so the first one ends the run. The steps select a level by
 * writing gLevelInfo, and their frames come from RenderSkyTestFrame, where leftover magenta marks
 * pixels nothing was drawn over.
 */
#include "scene/sky_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "level/level_info.h"
#include "objects/object_types.h"
#include "objects/sky_objects.h"
#include "physics/force_fields.h"
#include "platform/random.h"
#include "render/renderer.h"
#include "scene/scene_services.h"
#include "scene/sky.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"

namespace {

constexpr uint32_t kMagenta = 0xFF00FF;
constexpr int kCloudSeeds = 128;

struct SKY_TEST_LEVEL {
    const char* folder;
    int32_t variant;
};
// A day, a night and a custom level.
constexpr SKY_TEST_LEVEL kSkyTestLevels[3] = {{"track_00", 3}, {"track_20", 4}, {"marlowisk", 3}};

void Fail(const char* message) { throw std::runtime_error(message); }

// Must match kMagenta exactly. A pixel blended even slightly with something drawn over the clear
// colour does not count, and alpha is ignored.
bool IsMagenta(const uint8_t* pixel) { return pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255; }

size_t CountMagenta(const std::vector<uint8_t>& pixels)
{
    size_t n = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) n += IsMagenta(&pixels[i]);
    return n;
}

// One red texel, pointed at by texture pages while a frame is drawn again: an
// image that changes shows a drawer that took its texture from a page.
class RedPages {
public:
    // The range may span at most 8 pages, the size of saved_; 89 to 96 fills it exactly. The pages
    // share one handle and take no reference of their own.
    RedPages(int first, int last) : first_(first), last_(last)
    {
        static const uint8_t kRed[4] = {255, 0, 0, 255};
        red_ = CreateTextureHandle(1, 1, kRed, false, false);
        for (int p = first_; p <= last_; ++p) {
            saved_[p - first_] = gTexturePages[p];
            gTexturePages[p].texture = red_;
            gTexturePages[p].width = gTexturePages[p].height = 1;
            gTexturePages[p].used = 1;
        }
    }
    ~RedPages()
    {
        // The pages get their old contents back before the handle is released, so no slot is left
        // pointing at the red texture.
        for (int p = first_; p <= last_; ++p) gTexturePages[p] = saved_[p - first_];
        ReleaseTextureHandle(red_);
    }
    RedPages(const RedPages&) = delete;
    RedPages& operator=(const RedPages&) = delete;

private:
    int first_, last_;
    TEXTURE_PAGE saved_[8];
    TextureHandle* red_ = nullptr;
};

// Everything TestSky changes besides the sky itself.
struct SKY_TEST_STATE {
    LEVEL_INFO levelInfo;
    VECTOR3 gravity;
    uint8_t inFogBox;
};

// The braces fill SKY_TEST_STATE by position, so this list must keep the order of its fields.
SKY_TEST_STATE SaveSkyTestState() { return {gLevelInfo, gWobbledGravityDir, gViewInFogBox}; }

void RestoreSkyTestState(const SKY_TEST_STATE& s)
{
    FreeSky();
    gLevelInfo = s.levelInfo;
    gWobbledGravityDir = s.gravity;
    gViewInFogBox = s.inFogBox;
}

// Whether the bytes of a record are all zero.
bool IsZeroRecord(const CLOUD& cloud)
{
    // Compares raw bytes, not field values, so a leftover in any field shows, even a negative zero
    // that would compare equal to 0.0f.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&cloud);
    for (size_t i = 0; i < sizeof(CLOUD); ++i)
        if (bytes[i]) return false;
    return true;
}

} // namespace

void SetSkyTestLevel(const char* folder)
{
    // snprintf cuts a long name to the size of the field and still ends it with a zero byte.
    std::snprintf(gLevelInfo.folder, sizeof gLevelInfo.folder, "%s", folder);
    std::snprintf(gLevelInfo.path, sizeof gLevelInfo.path, "levels/%s", folder);
}

std::vector<uint8_t> RenderSkyTestFrame(RendererFacade& renderer, float yaw, float pitch, const WORLD_OBJECT* clouds)
{
    // The view lives in globals. These five values are put back after the pixels are read, so the
    // caller's camera survives the test frame.
    const MATRIX3 viewMatrix = gViewMatrix, cameraMatrix = gViewCameraMatrix;
    const VECTOR3 translation = gViewTranslation, eye = gViewEye;
    const SCREEN_CENTRE centre = gScreenCentre;

    BeginRenderFrame(renderer);
    SetFrameClearColour(renderer, kMagenta);
    // A camera at the origin on the whole canvas, focal length 512.
    MATRIX3 m;
    RotationMatrixXYZ(&m, pitch, yaw, 0.0f);
    for (int i = 0; i < 3; ++i) {
        // Writing m transposed turns the camera's rotation into its inverse. Columns 0 and 1 carry
        // the focal length and column 2 plain depth, so dividing by depth gives pixels from the
        // centre: x 1200 at depth 1024 lands 1200 * 512 / 1024 = 600 pixels to the side.
        gViewMatrix.m[i][0] = 512.0f * m.m[0][i];
        gViewMatrix.m[i][1] = 512.0f * m.m[1][i];
        gViewMatrix.m[i][2] = m.m[2][i];
    }
    gViewTranslation = {0.0f, 0.0f, 0.0f};
    gViewEye = {0.0f, 0.0f, 0.0f};
    gViewCameraMatrix = m;
    gScreenCentre = {320.0f, 240.0f};
    DrawSky();
    if (clouds) DrawClouds(clouds);
    EndRenderFrame();
    std::vector<uint8_t> pixels;
    ReadFramePixels(renderer, pixels);

    gViewMatrix = viewMatrix;
    gViewCameraMatrix = cameraMatrix;
    gViewTranslation = translation;
    gViewEye = eye;
    gScreenCentre = centre;
    return pixels;
}

void CheckCloudSeeds()
{
    std::vector<CLOUD> records(CLOUD_COUNT);
    WORLD_OBJECT object{};
    object.type = OBJECT_TYPE_CLOUDS;
    object.body.matrix = gIdentityMatrix;
    object.data = records.data();
    const OBJECT_INIT_RECORD record = LevelObjectRecord(0, 0, 0, 0);
    for (int seed = 0; seed < kCloudSeeds; ++seed) {
        ks::gPresentationRandom.Seed(uint32_t(seed));
        // Dirties the records again for every seed, so neither zeroed memory nor the previous
        // seed's clouds can hide a field the initializer skipped.
        std::memset(records.data(), 0xCD, size_t(CLOUD_DATA_SIZE));
        if (!InitCloudObject(&object, &record)) Fail("Cloud initialization failed");
        int clouds = 0;
        for (const CLOUD& cloud : records) {
            // The negated test also catches a NaN radius. An untouched record lands here too:
            // bytes of 0xCD read as a float are about -4.3e8, so it counts as unused and then
            // fails the all-zero test.
            if (!(cloud.radius > 0.0f)) {
                if (!IsZeroRecord(cloud)) Fail("Unused cloud retained previous level geometry");
                continue;
            }
            ++clouds;
            if (cloud.radius > 300.0f || cloud.flags < 0 || cloud.flags > 3) Fail("Uninitialized cloud rendered");
            for (const VECTOR3& c : cloud.corners)
                for (float x : {c.x, c.y, c.z})
                    if (!std::isfinite(x) || std::fabs(x) > 2000.0f) Fail("Exploded cloud geometry");
        }
        if (clouds == 0) Fail("No clouds generated");
    }
    FreeSky();
}

void CheckSkyReloads(RendererFacade& renderer)
{
    BeginRenderFrame(renderer);   // the faces are made on this renderer
    std::vector<uint8_t> first[3];
    // The first pass stores one reference image per level. The two later passes reload the levels
    // in the same order and must reproduce those bytes exactly, so state carried over from the
    // level before shows up as a difference.
    for (int pass = 0; pass < 3; ++pass)
        for (int level = 0; level < 3; ++level) {
            FreeSky();
            SetSkyTestLevel(kSkyTestLevels[level].folder);
            if (!LoadSkybox(kSkyTestLevels[level].variant)) Fail("Sky test could not load all six faces");
            const std::vector<uint8_t> image = RenderSkyTestFrame(renderer, 0.08f, -0.08f, nullptr);
            if (pass == 0) first[level] = image;
            else if (image != first[level]) Fail("Sky changed after level transition");
            {
                // The inner block limits how long the pages stay red: they are restored before the
                // hole search below renders its frames.
                RedPages pages(89, 96);
                if (RenderSkyTestFrame(renderer, 0.08f, -0.08f, nullptr) != image)
                    Fail("Shared texture slots overwrote sky");
            }
            // The hole search runs in the first pass only: 3 levels * 16 yaws * 3 pitches = 144
            // frames. Yaw moves in steps of 22.5 degrees. A pitch of 0.23 turns is 82.8 degrees,
            // and the view reaches about 25 degrees further (240 / 512), so the frames look past
            // straight up and straight down.
            if (pass != 0) continue;
            for (int k = 0; k < 16; ++k)
                for (float pitch : {-0.23f, 0.0f, 0.23f})
                    if (CountMagenta(RenderSkyTestFrame(renderer, float(k) / 16.0f, pitch, nullptr)) != 0)
                        Fail("Sky clipping left a hole in the viewport");
        }
    // The two levels differ in folder and variant, so equal images would mean that the second load
    // kept showing the first sky.
    if (first[0] == first[1]) Fail("Glimvale reused daylight sky");
    FreeSky();
}

void CheckCloudCutout(RendererFacade& renderer)
{
    BeginRenderFrame(renderer);
    // The skybox is freed and not loaded again, so the clear colour can show through the
    // transparent parts of the cloud.
    FreeSky();
    SetSkyTestLevel("track_03");
    InitClouds();
    // One cloud straight ahead, large enough to cover the whole view.
    std::vector<CLOUD> records(CLOUD_COUNT);
    CLOUD& cloud = records[0];
    cloud.flags = 0;
    cloud.radius = 150.0f;
    cloud.centre = {0.0f, 0.0f, 1024.0f};
    // At depth 1024 these corners project to 600 pixels left and right and 450 above and below the
    // centre, beyond the 320 and 240 that reach the edges. Magenta therefore has to come from the
    // cloud picture, not from around the quad.
    const float corners[4][2] = {{-1200, -900}, {1200, -900}, {1200, 900}, {-1200, 900}};
    for (int k = 0; k < 4; ++k) cloud.corners[k] = {corners[k][0], corners[k][1], 1024.0f};
    WORLD_OBJECT object{};
    object.type = OBJECT_TYPE_CLOUDS;
    object.data = records.data();
    gViewInFogBox = 0;

    const std::vector<uint8_t> image = RenderSkyTestFrame(renderer, 0.0f, 0.0f, &object);
    const size_t magenta = CountMagenta(image), pixels = image.size() / 4;
    // Both sides need a fair share of pixels: too little magenta means the cloud was drawn opaque,
    // too little of the rest means it was hardly drawn at all.
    if (magenta < 1000 || pixels - magenta < 1000) Fail("Cloud cutout alpha missing");
    {
        RedPages page(89, 89);
        if (RenderSkyTestFrame(renderer, 0.0f, 0.0f, &object) != image) Fail("Loading screen slot overwrote clouds");
    }
    FreeSky();
}

void TestSky(RendererFacade& renderer)
{
    const SKY_TEST_STATE saved = SaveSkyTestState();
    try {
        // The type table has to be in place before CheckCloudSeeds, which works on a cloud object.
        InstallObjectTypeTable();
        BeginRenderFrame(renderer);   // the cloud picture is made on this renderer
        gWobbledGravityDir = gGravityDir;
        gViewInFogBox = 0;
        SetSkyTestLevel("track_03");
        CheckCloudSeeds();
        CheckSkyReloads(renderer);
        CheckCloudCutout(renderer);
        if (LoadSkybox(99) != 0) Fail("Invalid sky type accepted");
    } catch (...) {
        RestoreSkyTestState(saved);
        throw;
    }
    RestoreSkyTestState(saved);
    std::printf("PASS sky: 128 poisoned-memory cloud seeds, nine reloads, day/night/custom assets, 144 camera "
                "orientations, shared-slot isolation, cloud cutouts\n");
}
