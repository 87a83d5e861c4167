// --test-model-lighting: the pixels the GPU draws for one test model through
// every path of the model drawer, compared byte for byte. The caches (the
// capture cache, render flag 0x2000; the rigid local model cache; the
// immutable static-mesh cache, 0x4000) must give the plain draw's pixels
// whatever changed in between, and lighting, opacity and the ghost fade must
// give exact colours.
#include "devtools/render_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "level/models.h"
#include "level/render_world.h"
#include "physics/projection.h"
#include "level/world_file.h"
#include "level/world_file_format.h"
#include "frontend/world/frontend_camera.h"
#include "frontend/world/frontend_objects.h"
#include "frontend/world/name_wheel.h"
#include "objects/train.h"
#include "objects/world_object.h"
#include "platform/binary_io.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "race/view_transform.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "scene/dynamic_lights.h"
#include "scene/effect_polys.h"
#include "scene/scene_services.h"
#include "scene/env_mapping.h"
#include "scene/light_snapshots.h"
#include "scene/face_preparation.h"
#include "scene/mirror_planes.h"
#include "scene/mirror_regions.h"
#include "scene/model_caches.h"
#include "scene/model_draw.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"
#include "scene/world_pass.h"
#include "scene/world_pass_state.h"

namespace {

using Pixels = std::vector<uint8_t>;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint16_t kMaterialMask = uint16_t(~WORLD_POLY_QUAD);
constexpr int32_t kTestPage = 255;

struct RGB {
    int r, g, b;
};

// The test model and everything the steps change, put back when the check
// ends (also by an error).
struct MODEL_TEST {
    RendererFacade& renderer;
    MODEL model{};
    MATRIX3 matrix = gIdentityMatrix;
    VECTOR3 position{0.0f, 0.0f, 100.0f};
    uint32_t background = kWhite;

    // Saved state.
    RENDER_OPTIONS options = gRenderOptions;
    MODEL_DRAW_SWITCHES switches = ModelDrawSwitches();
    int32_t brightness = gModelBrightness;
    float scale = gModelScale;
    float opacity = gModelOpacity;
    float dissolve[3] = {gModelDissolve[0], gModelDissolve[1], gModelDissolve[2]};
    TextureHandle* envPage = gTexturePages[82].texture;
    TextureHandle* testPage = gTexturePages[kTestPage].texture;
    TextureHandle* ownEnvPage = nullptr;
    WORLD_MIRROR_VALUES worldMirror = gWorldMirror;
    float mirrorHeight = gMirrorHeight;
    uint8_t worldDataPresent = gWorldDataPresent;
    uint32_t fogColour = gDrawState.fogColour;
    std::vector<LIGHT> lights{gLights, gLights + LIGHT_COUNT};
    float frameDt = gFrameDt;

    explicit MODEL_TEST(RendererFacade& r) : renderer(r) {}
    ~MODEL_TEST()
    {
        gRenderTestMode = 0;
        ClearModelCaches();
        FreeModels(&model, 1);
        gRenderOptions = options;
        ModelDrawSwitches() = switches;
        gModelBrightness = brightness;
        gModelScale = scale;
        gModelOpacity = opacity;
        for (int i = 0; i < 3; ++i) gModelDissolve[i] = dissolve[i];
        gWorldMirror = worldMirror;
        gMirrorHeight = mirrorHeight;
        gWorldDataPresent = worldDataPresent;
        gDrawState.fogColour = fogColour;
        gLightSnapshot.reset();
        ClearLightSnapshots();
        std::memcpy(gLights, lights.data(), sizeof(LIGHT) * LIGHT_COUNT);
        gFrameDt = 0.0f;
        UpdateLights();
        gFrameDt = frameDt;
        gTexturePages[kTestPage].texture = testPage;
        gTexturePages[82].texture = envPage;
        if (ownEnvPage) ReleaseTextureHandle(ownEnvPage);
        const VECTOR3 origin{0.0f, 0.0f, 0.0f};
        SetViewTransform(&gIdentityMatrix, &origin, 0.0f);
    }
    MODEL_TEST(const MODEL_TEST&) = delete;
    MODEL_TEST& operator=(const MODEL_TEST&) = delete;

    MODEL_POLY& poly() { return model.polys[0]; }
    void SetMaterial(uint16_t material) { poly().flags = uint16_t((poly().flags & ~kMaterialMask) | material); }
    void SetColour(int r, int g, int b, int a)
    {
        for (uint32_t& c : model.colours[0]) c = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
    void SetRed(int r)
    {
        for (uint32_t& c : model.colours[0]) c = (c & 0xFF00FFFFu) | uint32_t(r) << 16;
    }
    void SetAlpha(int a)
    {
        for (uint32_t& c : model.colours[0]) c = (c & 0x00FFFFFFu) | uint32_t(a) << 24;
    }
    void SetLighting(int r, int g, int b)
    {
        for (int32_t k = 0; k < model.vertexCount; ++k) {
            model.vertices[k].lightRed = r;
            model.vertices[k].lightGreen = g;
            model.vertices[k].lightBlue = b;
        }
    }
    bool LightingIs(int r, int g, int b) const
    {
        for (int32_t k = 0; k < model.vertexCount; ++k)
            if (model.vertices[k].lightRed != r || model.vertices[k].lightGreen != g || model.vertices[k].lightBlue != b)
                return false;
        return true;
    }
};

// A double-sided quad with corners at +-half in its x-y plane, one colour
// (0xAARRGGBB) on every corner, untextured.
void BuildQuadModel(MODEL* model, float half, uint32_t colour, const char* name)
{
    MODEL_LOD_DATA lod;
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    WORLD_POLY_RECORD p{};
    p.flags = WORLD_POLY_QUAD | 0x2;
    p.texture = -1;
    for (int k = 0; k < 4; ++k) {
        lod.vertices.push_back({{corners[k][0], corners[k][1], 0.0f}, {0.0f, 0.0f, -1.0f}});
        p.vertex[k] = uint16_t(k);
        p.colour[k] = colour;
        p.uv[k][0] = corners[k][0] > 0 ? 1.0f : 0.0f;
        p.uv[k][1] = corners[k][1] > 0 ? 1.0f : 0.0f;
    }
    lod.polys.push_back(p);
    ks::ByteWriter w;
    WriteModelFile(w, {lod});
    if (LoadModelFromBytes(w.bytes.data(), w.bytes.size(), name, model, 0, 1, 0, 100) <= 0 || model->polyCount != 1)
        throw std::runtime_error("Model lighting test model could not be built");
}

// The test model: the quad with corners at +-50, the colour (120, 100, 80)
// with alpha 173, lit by (20, 30, 40).
void BuildTestModel(MODEL_TEST& t)
{
    BuildQuadModel(&t.model, 50.0f, 0xAD786450u, "models/lighting-test.m");
    t.SetLighting(20, 30, 40);
}

// A white (or the background's) frame with the grey static environment and
// the one model drawn with `flags`, read back.
Pixels RenderModelTestFrame(MODEL_TEST& t, uint16_t flags)
{
    BeginRenderFrame(t.renderer);
    SetFrameClearColour(t.renderer, t.background);
    gCacheBuildBudget = 32;
    SetEnvStatic(0x808080, 0.0f, 0.0f, 1.0f);
    MATRIX3 matrix = t.matrix;
    VECTOR3 position = t.position;
    DrawModelInstance(&t.model, &matrix, &position, flags);
    PrepareFrameFaces(false);
    EndRenderFrame();
    Pixels pixels;
    ReadFramePixels(t.renderer, pixels);
    if (pixels.size() < 640 * 480 * 4) throw std::runtime_error("Model test frame could not be read back");
    return pixels;
}

// The immediate path's frame: the caches are switched off for the draw.
Pixels RenderStreamedFrame(MODEL_TEST& t, uint16_t flags)
{
    ModelDrawSwitches().streamModels = true;
    Pixels pixels = RenderModelTestFrame(t, flags);
    ModelDrawSwitches().streamModels = false;
    return pixels;
}

RGB Centre(const Pixels& p)
{
    const uint8_t* q = &p[(size_t(240) * 640 + 320) * 4];
    return {q[0], q[1], q[2]};
}

bool Is(RGB c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; }

void CheckModelLightingPixel(MODEL_TEST& t, uint16_t flags, int32_t light, int r, int g, int b)
{
    gModelBrightness = light;
    const RGB c = Centre(RenderModelTestFrame(t, flags));
    if (!Is(c, r, g, b)) {
        char text[160];
        std::snprintf(text, sizeof text, "Model signed additive lighting GPU mismatch: flags 0x%x light %d gave %d,%d,%d",
                      flags, light, c.r, c.g, c.b);
        std::fprintf(stderr, "%s\n", text);
        throw std::runtime_error("Model signed additive lighting GPU mismatch");
    }
}

// `count` draws with `flags`; each must give `reference`.
void ExpectDraws(MODEL_TEST& t, uint16_t flags, int count, const Pixels& reference, const char* message)
{
    for (int i = 0; i < count; ++i)
        if (RenderModelTestFrame(t, flags) != reference) throw std::runtime_error(message);
}

// A 2 x 2 texture, or 1 x 1, from RGB words.
TextureHandle* MakeTexture(const std::vector<uint32_t>& texels, uint32_t size)
{
    std::vector<uint8_t> rgba;
    for (uint32_t c : texels) {
        rgba.push_back(uint8_t(c >> 16));
        rgba.push_back(uint8_t(c >> 8));
        rgba.push_back(uint8_t(c));
        rgba.push_back(255);
    }
    return CreateTextureHandle(size, size, rgba.data(), false, false);
}

// 1. Signed lighting: the light value and the vertex sums add to the colour,
// clamped, and the shared sums stay as they were.
void CheckSignedLighting(MODEL_TEST& t)
{
    struct ROW {
        uint16_t flags;
        int32_t light;
        int r, g, b;
    };
    const ROW rows[] = {
        {0x000, 0, 120, 100, 80},     {0x100, -60, 60, 40, 20}, {0x100, -1000, 0, 0, 0},
        {0x102, -60, 80, 70, 60},     {0x102, -1000, 0, 0, 0},  {0x102, 1000, 255, 255, 255},
        {0x002, -1000, 140, 130, 120}, {0x000, 0, 120, 100, 80},
    };
    for (const ROW& row : rows) CheckModelLightingPixel(t, row.flags, row.light, row.r, row.g, row.b);
    gModelBrightness = 0;
    if (!t.LightingIs(20, 30, 40)) throw std::runtime_error("Shared vertex lighting was changed");
}

// 2. The capture cache against the immediate path, through material,
// transform, camera, colour and light changes.
void CheckStaticModelCache(MODEL_TEST& t)
{
    gRenderOptions.envMapping = 1;
    const VECTOR3 eye{0.0f, 0.0f, 0.0f};
    // Variant 2 moves the camera first and raises the red after, so that the
    // camera alone is seen to reach the cached draw.
    for (int step = 0; step < 4; ++step) {
        const int k = step < 3 ? step : 2;
        t.SetLighting(20 + 13 * k, 30 - 21 * k, 40 + 7 * k);
        if (step == 1) t.position.x += 30.0f;
        if (step == 2) {
            const VECTOR3 moved{-12.0f, 9.0f, -20.0f};
            SetViewTransform(&gIdentityMatrix, &moved, 0.0f);
        }
        if (step == 3) t.SetRed(180);
        for (const bool translucent : {false, true}) {
            t.SetMaterial(translucent ? 0x6 : 0x2);
            for (const uint16_t flags : {0x0000, 0x0400, 0x0002, 0x0402}) {
                if (translucent && !(flags & MODEL_DRAW_LIT)) continue;
                const Pixels reference = RenderStreamedFrame(t, flags);
                ExpectDraws(t, uint16_t(flags | MODEL_DRAW_CAPTURE), 4, reference,
                            translucent ? "Lit translucent model cache mismatch"
                                        : "Static model cache invalidation/image mismatch");
            }
        }
    }
    t.SetMaterial(0x2);
    t.SetRed(120);
    t.SetLighting(20, 30, 40);
    t.position.x -= 30.0f;
    SetViewTransform(&gIdentityMatrix, &eye, 0.0f);
    std::printf("PASS static model cache: warm reuse, material, transform, camera and environment changes\n");
}

// The model's left corners at x, its UVs turned by `turn` quarter steps.
void ShapeModel(MODEL_TEST& t, float leftX, int turn)
{
    for (int32_t k = 0; k < t.model.vertexCount; ++k)
        if (k == 0 || k == 3) t.model.vertices[k].pos[0] = leftX;
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        t.poly().uv[k][0] = uv[(k + turn) % 4][0];
        t.poly().uv[k][1] = uv[(k + turn) % 4][1];
    }
}

// The track editor moves and reshapes props without a world revision: while
// it is open, static-mesh draws must see the geometry as it is, and leaving it
// must not bring back the mesh cached before the edit.
template <typename ImmutableDraws>
void CheckEditorMeshValidation(MODEL_TEST& t, const ImmutableDraws& immutable)
{
    const int32_t saved = gEditorSceneOpen;
    gEditorSceneOpen = 1;
    ShapeModel(t, -33.0f, 2);
    t.SetRed(200);
    const Pixels reference = RenderStreamedFrame(t, 0x2602);
    immutable(4, reference, "Editor bypassed full mesh validation");
    gEditorSceneOpen = saved;
    immutable(4, reference, "Leaving editor reused stale prop mesh");
}

// 3. 4. The rigid local model cache and the immutable static-mesh cache
// against the immediate path: moving and scaled, with changing vertices, UVs,
// colours, opacity, culling, texture slot and material.
void CheckRigidAndImmutable(MODEL_TEST& t)
{
    constexpr uint16_t kReference = 0x2602;
    constexpr uint16_t kRigid = 0x0602;
    constexpr uint16_t kImmutable = 0x4602;
    // The slot holds the fixture's textures without a reference of its own.
    TextureHandle* quad = MakeTexture({0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF}, 2);
    gTexturePages[kTestPage].texture = quad;
    t.poly().texture = int16_t(kTestPage);
    gModelScale = 1.25f;

    // The self-test mode would validate immutable draws in full; the game's
    // static-mesh cache behind them is what must follow here, so they are
    // drawn with the mode lowered. That cache trusts the polygons and the
    // material list until the world revision moves: every change of them
    // below comes with a revision.
    auto immutable = [&](int count, const Pixels& reference, const char* message) {
        gRenderTestMode = 0;
        ExpectDraws(t, kImmutable, count, reference, message);
        gRenderTestMode = 1;
    };

    for (int R = 0; R < 4; ++R) {
        const bool odd = (R & 1) != 0;
        ShapeModel(t, float(4 * R - 50), 0);
        t.position.x = float(5 * R);
        gModelOpacity = odd ? 0.75f : 1.0f;
        t.SetMaterial(odd ? 0x2 : 0x0);
        t.SetRed(120 + 10 * R);

        Pixels reference = RenderStreamedFrame(t, kReference);
        ExpectDraws(t, kRigid, 4, reference, "Rigid local model cache mutation/transform mismatch");
        ++gWorldRevision;
        immutable(4, reference, "Immutable prop mesh differs from full validation");

        t.position.x += 3.0f;
        reference = RenderStreamedFrame(t, kReference);
        immutable(1, reference, "Immutable prop transform became stale");

        ShapeModel(t, float(4 * R - 50) + 17.0f, 1 + R % 3);
        ++gWorldRevision;
        reference = RenderStreamedFrame(t, kReference);
        immutable(4, reference, "Immutable prop revision did not invalidate mesh");
        if (R == 0) CheckEditorMeshValidation(t, immutable);
    }
    gModelOpacity = 1.0f;
    t.SetMaterial(0x2);

    // 4. A live replacement of the texture slot, the material's page and its
    // opacity class.
    Pixels before = RenderStreamedFrame(t, kReference);
    TextureHandle* single = MakeTexture({0x3060C0}, 1);
    gTexturePages[kTestPage].texture = single;
    Pixels reference = RenderStreamedFrame(t, kReference);
    if (reference == before) throw std::runtime_error("Texture replacement fixture did not change visible pixels");
    immutable(4, reference, "Immutable model ignored a live texture-slot replacement");
    gTexturePages[kTestPage].texture = quad;
    ReleaseTextureHandle(single);

    t.poly().texture = -1;
    ++gWorldRevision;
    reference = RenderStreamedFrame(t, kReference);
    immutable(4, reference, "Immutable model retained a stale material page");
    before = reference;
    t.SetMaterial(0x6);
    ++gWorldRevision;
    reference = RenderStreamedFrame(t, kReference);
    if (reference == before) throw std::runtime_error("Opacity classification fixture did not change visible pixels");
    immutable(4, reference, "Immutable model retained stale opacity classification");

    // Back as built.
    t.SetMaterial(0x2);
    ShapeModel(t, -50.0f, 0);
    t.position.x = 0.0f;
    t.SetRed(120);
    gModelScale = 1.0f;
    gTexturePages[kTestPage].texture = t.testPage;
    ReleaseTextureHandle(quad);
    ++gWorldRevision;
    std::printf("PASS rigid local geometry: moving/scaled transforms, mutable vertices, UVs, colours and culling\n");
}

// 5. The prop opacity blends the model over the white frame. Half opacity
// is vertex alpha 127.5, which the batch builder rounds to the nearest even
// byte, 128: the blend gives 187, 177, 167.
void CheckPropOpacity(MODEL_TEST& t)
{
    const struct {
        float opacity;
        int r, g, b;
    } rows[] = {{0.0f, 255, 255, 255}, {0.5f, 187, 177, 167}, {1.0f, 120, 100, 80}};
    for (const auto& row : rows) {
        gModelOpacity = row.opacity;
        const RGB c = Centre(RenderModelTestFrame(t, 0));
        if (!Is(c, row.r, row.g, row.b)) {
            std::fprintf(stderr, "prop opacity %.2f gave %d,%d,%d\n", row.opacity, c.r, c.g, c.b);
            throw std::runtime_error("Prop opacity GPU mismatch");
        }
    }
    gModelOpacity = 1.0f;
    std::printf("PASS prop opacity GPU: hidden, blended, restored\n");
}

// The train of the fade step. The train looks along +z with its path
// starting 1700 ahead, so that the fade plane leaves a part 300 ahead at
// about nine tenths of its opacity and one 500 ahead at about two thirds.
// The near part is a plate in the model colour, the far one a smaller white
// plate right behind it that the near plate must hide; the cut-out plate is
// the near one with a transparent hole over its middle, as a spoked wheel
// has, through which the far plate must show.
struct TRAIN_FADE_FIXTURE {
    MODEL nearPlate{};
    MODEL cutPlate{};
    MODEL farPlate{};
    TextureHandle* hole = nullptr;
    TRAIN_FADE_FIXTURE() = default;
    ~TRAIN_FADE_FIXTURE()
    {
        FreeModels(&nearPlate, 1);
        FreeModels(&cutPlate, 1);
        FreeModels(&farPlate, 1);
        if (hole) ReleaseTextureHandle(hole);
    }
    TRAIN_FADE_FIXTURE(const TRAIN_FADE_FIXTURE&) = delete;
    TRAIN_FADE_FIXTURE& operator=(const TRAIN_FADE_FIXTURE&) = delete;
};

// The two object-model slots the fixture's train draws from; the slots'
// own models are put back after each frame.
constexpr int32_t kTrainSlots[2] = {OBJECT_MODEL_SLOTS - 2, OBJECT_MODEL_SLOTS - 1};

struct LENT_TRAIN_MODELS {
    MODEL* lent[2];
    LENT_TRAIN_MODELS(MODEL* first, MODEL* second) : lent{first, second}
    {
        for (int k = 0; k < 2; ++k) std::swap(gObjectModels[kTrainSlots[k]].model, *lent[k]);
    }
    ~LENT_TRAIN_MODELS()
    {
        for (int k = 0; k < 2; ++k) std::swap(gObjectModels[kTrainSlots[k]].model, *lent[k]);
        ClearModelCaches();
    }
    LENT_TRAIN_MODELS(const LENT_TRAIN_MODELS&) = delete;
    LENT_TRAIN_MODELS& operator=(const LENT_TRAIN_MODELS&) = delete;
};

// One frame of the train in the fading stretch of its path, drawn by the
// train's own drawer: the near plate alone (`farPart` off: how the fading
// train must look), or with the far plate behind it, the body drawn first
// or (`reversed`) last; `cutOut` puts the holed plate in front on a black
// frame.
Pixels RenderTrainFadeFrame(MODEL_TEST& t, TRAIN_FADE_FIXTURE& f, bool farPart, bool reversed, bool cutOut)
{
    MODEL* nearModel = cutOut ? &f.cutPlate : &f.nearPlate;
    const VECTOR3 nearAt{0.0f, 0.0f, 300.0f};
    const VECTOR3 farAt{0.0f, 0.0f, 500.0f};
    WORLD_OBJECT object{};
    TRAIN train{};
    object.data = &train;
    object.type = 13;
    object.body.matrix = gIdentityMatrix;
    object.body.pos = reversed ? farAt : nearAt;
    object.model = kTrainSlots[0];
    object.envColour = 0x808080;
    train.rearWheelModel = farPart ? kTrainSlots[1] : -1;
    train.frontWheelModel = -1;
    train.rearWheelPos[0] = reversed ? nearAt : farAt;
    train.rearWheelPos[1] = {0.0f, 0.0f, -1000.0f};  // behind the camera
    train.pathStart = {0.0f, 0.0f, 1700.0f};
    train.pathLength = 10000.0f;
    train.distance = 1000.0f;
    if (!IsTrainFading(&train)) throw std::runtime_error("Train fade fixture is not fading");

    ClearModelCaches();
    LENT_TRAIN_MODELS lent(reversed ? &f.farPlate : nearModel, reversed ? nearModel : &f.farPlate);
    BeginRenderFrame(t.renderer);
    SetFrameClearColour(t.renderer, cutOut ? 0x000000 : kWhite);
    DrawTrain(&object);
    PrepareFrameFaces(false);
    EndRenderFrame();
    Pixels pixels;
    ReadFramePixels(t.renderer, pixels);
    if (pixels.size() < 640 * 480 * 4) throw std::runtime_error("Train fade frame could not be read back");
    return pixels;
}

// 6. A fading train shows only its near side, whichever part is drawn
// first, keeps a smooth partial alpha, and shows what lies behind a
// transparent cut-out; the fade state is back as it was after it.
void CheckTrainFade(MODEL_TEST& t)
{
    // The body's camera environment layer would mark which plate stands in
    // the body's slot; the draw orders are compared without it.
    gRenderOptions.envMapping = 0;
    TRAIN_FADE_FIXTURE f;
    BuildQuadModel(&f.nearPlate, 50.0f, 0xFF786450u, "models/train-fade-near.m");
    BuildQuadModel(&f.cutPlate, 50.0f, 0xFF786450u, "models/train-fade-cut.m");
    BuildQuadModel(&f.farPlate, 30.0f, 0xFFFFFFFFu, "models/train-fade-far.m");
    // 4 x 4 white texels, the middle four transparent.
    std::vector<uint8_t> rgba(4 * 4 * 4, 255);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x) rgba[size_t(y * 4 + x) * 4 + 3] = 0;
    f.hole = CreateTextureHandle(4, 4, rgba.data(), false, false);
    gTexturePages[kTestPage].texture = f.hole;
    f.cutPlate.polys[0].texture = int16_t(kTestPage);

    const Pixels plain = RenderTrainFadeFrame(t, f, false, false, false);
    if (RenderTrainFadeFrame(t, f, true, false, false) != plain ||
        RenderTrainFadeFrame(t, f, true, true, false) != plain)
        throw std::runtime_error("Fading train reveals far-side geometry");
    const int red = Centre(plain).r;
    if (!(red > 120 && red < 255)) throw std::runtime_error("Train depth pass lost the smooth fade");
    const int seen = Centre(RenderTrainFadeFrame(t, f, true, false, true)).r;
    if (!(red < seen)) {
        std::fprintf(stderr, "train fade: plain centre red %d, through the cut-out %d\n", red, seen);
        throw std::runtime_error("Train depth pass filled a transparent wheel cut-out");
    }
    if (gFadePlane.distance != 0.0f || gModelOpacity != 1.0f || gSilhouetteMode != 0)
        throw std::runtime_error("Train fade left the fade state changed");
    gTexturePages[kTestPage].texture = t.testPage;
    std::printf("PASS train fade GPU: hidden far side, both draw orders, smooth alpha, restored state\n");
}

// The lit frame of the mirror step: the model lit on the CPU from the
// gathered lights and drawn through the capture path (`cpu`), or handed a
// light snapshot and drawn with the plain flags, the drawer falling back to
// vertex lighting for its mirror copy.
Pixels RenderMirrorLightFrame(MODEL_TEST& t, bool cpu)
{
    const float r = t.model.radius;
    const VECTOR3 p = t.position;
    const float cube[6] = {p.x - r, p.x + r, p.y - r, p.y + r, p.z - r, p.z + r};
    if (CollectLightsForBox(&p, cube, r) == 0) throw std::runtime_error("Mirror light fixture gathered no light");
    uint16_t flags = MODEL_DRAW_MIRRORED | MODEL_DRAW_LIT;
    if (cpu) {
        LightModelVertices(&t.model, &p, &t.matrix);
        flags |= MODEL_DRAW_CAPTURE;
    } else if (!PrepareLightSnapshot(&t.model, t.matrix, p, flags)) {
        LightModelVertices(&t.model, &p, &t.matrix);
    }
    Pixels pixels = RenderModelTestFrame(t, flags);
    gLightSnapshot.reset();
    return pixels;
}

// 7. The reflection of a rigid model below a floor mirror: the capture
// path's CPU copy, the model cache's shader mirror (Vulkan), and with a
// light in reach the vertex-lighting fallback against CPU lighting.
void CheckRigidMirrors(MODEL_TEST& t)
{
    gRenderOptions.mirrors = 1;
    gWorldDataPresent = 1;
    gDrawState.fogColour = 0x305070;
    // The level's mirror values: fade start 0.71, fade length 17.
    gWorldMirror.fadeStart256 = 0.71f * 256.0f;
    gWorldMirror.fadeLength = 17.0f;
    gWorldMirror.fadeFactor = (256.0f - gWorldMirror.fadeStart256) / gWorldMirror.fadeLength;
    for (int j = 0; j < 3; ++j) {
        t.position.y = float(7 * j - 45);
        gModelBrightness = 20 * j - 15;
        t.SetMaterial(j < 2 ? 0x2 : 0x0);
        gMirrorHeight = float(3 * j + 5);
        const Pixels reference = RenderStreamedFrame(t, 0x2112);
        if (j == 0 && RenderStreamedFrame(t, 0x2102) == reference)
            throw std::runtime_error("Rigid mirror fixture has no visible reflection");
        ExpectDraws(t, 0x0112, 4, reference, "Rigid shader mirror differs from CPU reflection");
    }
    gModelBrightness = 0;

    // One world light beside the model.
    gRenderOptions.dynamicLights = 1;
    for (LIGHT& light : gLights) light.flags = 0;
    LIGHT& light = gLights[0];
    light = LIGHT{};
    light.position = {40.0f, -80.0f, 60.0f};
    light.reach = 260.0f;
    light.axes = gIdentityMatrix;
    light.kind = LIGHT_OMNI;
    light.red = 90;
    light.green = 50;
    light.blue = -40;
    ComputeLightDerivedFields(&light);
    light.flags = LIGHT_WORLD | LIGHT_MODELS;
    gFrameDt = 0.0f;
    UpdateLights();
    ++gLightListRevision;
    for (const uint16_t material : {0x2, 0x6}) {
        t.SetMaterial(material);
        ++gWorldRevision;
        const Pixels reference = RenderMirrorLightFrame(t, true);
        for (int i = 0; i < 4; ++i)
            if (RenderMirrorLightFrame(t, false) != reference)
                throw std::runtime_error("Mirror light list cold/warm/translucent fallback mismatch");
    }
    light.flags = 0;
    UpdateLights();
    ++gLightListRevision;
    gRenderOptions.dynamicLights = 0;
    gRenderOptions.mirrors = 0;
    gWorldDataPresent = 0;
    t.position.y = 0.0f;
    t.SetMaterial(0x2);
    t.SetLighting(20, 30, 40);
    std::printf("PASS rigid model mirrors: attenuation, moving plane/model, lighting, double and single sided\n");
}

// 8. The ghost fade of a respawning car (render flag 32): stage k fades the
// model's plane by 100 k of 255, and the shared alpha stays.
void CheckGhostAlpha(MODEL_TEST& t)
{
    auto stage = [&](int k) {
        gModelDissolve[0] = 100.0f * float(k);
        gModelDissolve[1] = 1.0f;
        gModelDissolve[2] = 0.0f;
        return Centre(RenderModelTestFrame(t, MODEL_DRAW_DISSOLVE));
    };
    const struct {
        int stage;
        int r, g, b;
    } stages[] = {{0, 120, 100, 80}, {1, 173, 161, 149}, {3, 255, 255, 255}, {1, 173, 161, 149}, {0, 120, 100, 80}};
    for (const auto& s : stages)
        if (!Is(stage(s.stage), s.r, s.g, s.b))
            throw std::runtime_error("Ghost fade alpha GPU mismatch");
    if (!Is(Centre(RenderModelTestFrame(t, 0)), 120, 100, 80)) throw std::runtime_error("Ghost fade alpha GPU mismatch");
    if ((t.model.colours[0][0] >> 24) != 173) throw std::runtime_error("Ghost fade altered shared model alpha");
    std::printf("PASS original ghost alpha: visible, partial, invisible, reappearance, shared alpha isolation\n");

    t.SetMaterial(0x6);
    if (!Is(stage(0), 163, 150, 136) || !Is(stage(1), 199, 191, 183))
        throw std::runtime_error("Ghost fade lost the transparent material alpha");
    t.SetAlpha(0);
    if (!Is(stage(0), 255, 255, 255)) throw std::runtime_error("Ghost fade lost the transparent material alpha");
    t.SetAlpha(173);
    t.SetMaterial(0x2);
    std::printf("PASS ghost preserves transparent material alpha\n");
}

// 9. The environment layer of a translucent model covers as its alpha does.
void CheckTransparentEnvironment(MODEL_TEST& t)
{
    gRenderOptions.envMapping = 1;
    TextureHandle* env = gTexturePages[82].texture;
    gTexturePages[82].texture = nullptr;
    t.background = 0x000000;
    t.SetMaterial(0x6);
    const struct {
        int alpha;
        int low, high;
    } rows[] = {{0, 0, 0}, {4, 0, 8}, {255, 250, 255}};
    for (const auto& row : rows) {
        t.SetColour(255, 255, 255, row.alpha);
        const RGB c = Centre(RenderModelTestFrame(t, MODEL_DRAW_ENV_STATIC));
        for (int v : {c.r, c.g, c.b})
            if (v < row.low || v > row.high)
                throw std::runtime_error("Translucent model environment ignored material coverage");
    }
    gTexturePages[82].texture = env;
    t.background = kWhite;
    t.SetColour(120, 100, 80, 173);
    t.SetMaterial(0x2);
    std::printf("PASS transparent RGB model environment: zero, light-shaft and opaque coverage\n");
}

// The frames of the ordering steps draw into a fresh, empty render world,
// whose pass opens the frame transparency list as a level's does.
struct ORDER_FIXTURE {
    std::unique_ptr<RenderWorldHolder> world{RenderWorldHolder::Create()};
    MODEL glass{};   // red at half alpha, translucent
    MODEL solid{};   // blue, opaque
    ORDER_FIXTURE()
    {
        BuildQuadModel(&glass, 50.0f, 0x80FF0000u, "models/order-glass.m");
        glass.polys[0].flags = uint16_t((glass.polys[0].flags & ~kMaterialMask) | 0x6);
        BuildQuadModel(&solid, 50.0f, 0xFF0000FFu, "models/order-solid.m");
    }
    ~ORDER_FIXTURE()
    {
        FreeModels(&glass, 1);
        FreeModels(&solid, 1);
    }
    ORDER_FIXTURE(const ORDER_FIXTURE&) = delete;
    ORDER_FIXTURE& operator=(const ORDER_FIXTURE&) = delete;
};

void BeginOrderFrame(MODEL_TEST& t, ORDER_FIXTURE& f, uint32_t background)
{
    BeginRenderFrame(t.renderer);
    SetFrameClearColour(t.renderer, background);
    ClearEffectQueues();
    RenderWorldPass(*f.world);
}

Pixels EndOrderFrame(MODEL_TEST& t)
{
    EndRenderFrame();
    ClearEffectQueues();
    Pixels pixels;
    ReadFramePixels(t.renderer, pixels);
    if (pixels.size() < 640 * 480 * 4) throw std::runtime_error("Model test frame could not be read back");
    return pixels;
}

void DrawAt(MODEL* model, float z, uint16_t flags)
{
    MATRIX3 matrix = gIdentityMatrix;
    VECTOR3 position{0.0f, 0.0f, z};
    DrawModelInstance(model, &matrix, &position, flags);
}

// The opaque model as the ghost of a respawning car (render flag 32, fade
// stage 1), 100 ahead.
void DrawGlassOrderOpaque(ORDER_FIXTURE& f)
{
    gModelDissolve[0] = 100.0f;
    gModelDissolve[1] = 1.0f;
    gModelDissolve[2] = 0.0f;
    DrawAt(&f.solid, 100.0f, MODEL_DRAW_DISSOLVE);
}

// The glass behind it, 150 ahead.
void DrawGlassOrderGlass(ORDER_FIXTURE& f) { DrawAt(&f.glass, 150.0f, 0); }

Pixels RenderGlassOrderFrame(MODEL_TEST& t, ORDER_FIXTURE& f, bool glassFirst)
{
    BeginOrderFrame(t, f, kWhite);
    if (glassFirst) DrawGlassOrderGlass(f);
    DrawGlassOrderOpaque(f);
    if (!glassFirst) DrawGlassOrderGlass(f);
    PrepareFrameFaces(false);
    return EndOrderFrame(t);
}

// One effect kind (1 alpha, 2 additive, 3 darkening as skid marks and
// shadows), a square of +-40 at a view depth, optionally textured.
void DrawEffectOrderPolygons(int kind, float depth, bool textured)
{
    EFFECT_POLY& e = gEffectPolys[0];
    e = EFFECT_POLY{};
    e.vertexCount = 4;
    e.texturePage = textured ? kTestPage : -1;
    e.effectMode = kind == 1 ? EFFECT_ALPHA : kind == 2 ? EFFECT_ADDITIVE : EFFECT_DARKEN;
    const uint32_t colour = kind == 1 ? 0x8000FF00u : kind == 2 ? 0xFF205080u : 0xFF606060u;
    const float corners[4][2] = {{-40, -40}, {40, -40}, {40, 40}, {-40, 40}};
    for (int k = 0; k < 4; ++k) {
        const VECTOR3 p{corners[k][0], corners[k][1], depth};
        VECTOR3 view;
        view.x = p.x * gViewMatrix.m[0][0] + p.y * gViewMatrix.m[1][0] + p.z * gViewMatrix.m[2][0] + gViewTranslation.x;
        view.y = p.x * gViewMatrix.m[0][1] + p.y * gViewMatrix.m[1][1] + p.z * gViewMatrix.m[2][1] + gViewTranslation.y;
        view.z = p.x * gViewMatrix.m[0][2] + p.y * gViewMatrix.m[1][2] + p.z * gViewMatrix.m[2][2] + gViewTranslation.z;
        DrawVertex& v = e.vertices[k];
        ProjectViewPoint(view, 0.0f, &v);
        v.colour = colour;
        v.u = float(k == 1 || k == 2);
        v.v = float(k >= 2);
    }
    gEffectPolyCount = 1;
    DrawSortedEffectPolys();
    ClearEffectQueues();
}

// The model of the effect frames, 150 ahead: the red glass, or the opaque
// blue plate.
void DrawEffectOrderModel(ORDER_FIXTURE& f, bool glass) { DrawAt(glass ? &f.glass : &f.solid, 150.0f, 0); }

// The effect polygons and the model in one of three orders around the face
// preparation: the model before the first flush, or after it with the
// effects before or after the model.
Pixels RenderEffectOrderFrame(MODEL_TEST& t, ORDER_FIXTURE& f, int order, int kind, float depth, bool glass,
                              bool textured)
{
    BeginOrderFrame(t, f, kWhite);
    if (order == 0) DrawEffectOrderModel(f, glass);
    PrepareFrameFacesWithEffects();
    if (order == 2) DrawEffectOrderModel(f, glass);
    DrawEffectOrderPolygons(kind, depth, textured);
    if (order == 1) DrawEffectOrderModel(f, glass);
    PrepareFrameFaces(false);
    return EndOrderFrame(t);
}

// 10. What shows never depends on the submission order: glass over a later
// opaque model, a ghost over glass, effect polygons around the face
// preparation.
void CheckGlassAndEffectOrder(MODEL_TEST& t)
{
    ORDER_FIXTURE f;
    BeginOrderFrame(t, f, kWhite);
    DrawAt(&f.glass, 100.0f, 0);
    DrawAt(&f.solid, 200.0f, 0);
    PrepareFrameFaces(false);
    const RGB over = Centre(EndOrderFrame(t));
    if (!Is(over, 128, 0, 127)) {
        std::fprintf(stderr, "glass over a later opaque model gave %d,%d,%d\n", over.r, over.g, over.b);
        throw std::runtime_error("Glass was overwritten by a later opaque object");
    }

    const Pixels ghostFirst = RenderGlassOrderFrame(t, f, false);
    const RGB g = Centre(ghostFirst);
    if (RenderGlassOrderFrame(t, f, true) != ghostFirst || g.r < 99 || g.r > 101 || g.g < 49 || g.g > 51 ||
        g.b < 204 || g.b > 206) {
        std::fprintf(stderr, "ghost over glass gave %d,%d,%d\n", g.r, g.g, g.b);
        throw std::runtime_error("Ghost/glass transparency depends on object submission order");
    }

    TextureHandle* quad = MakeTexture({0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF}, 2);
    gTexturePages[kTestPage].texture = quad;
    for (int kind = 1; kind <= 3; ++kind)
        for (const bool glass : {false, true})
            for (const bool textured : {false, true})
                for (const float depth : {100.0f, 200.0f, 300.0f}) {
                    const Pixels first = RenderEffectOrderFrame(t, f, 0, kind, depth, glass, textured);
                    for (int order = 1; order < 3; ++order)
                        if (RenderEffectOrderFrame(t, f, order, kind, depth, glass, textured) != first) {
                            std::fprintf(stderr, "effect order %d: kind %d depth %.0f glass %d textured %d\n", order,
                                         kind, depth, glass, textured);
                            gTexturePages[kTestPage].texture = t.testPage;
                            ReleaseTextureHandle(quad);
                            throw std::runtime_error("Glass/effect or reflective-floor/decal composition order mismatch");
                        }
                }
    gTexturePages[kTestPage].texture = t.testPage;
    ReleaseTextureHandle(quad);
    std::printf("PASS effects/glass: alpha, additive, skid/shadow, native arrows, foreground/background and reflective floors\n");
    std::printf("PASS global glass/object and ghost/glass transparency ordering GPU pixels\n");
}

// One four-corner world polygon of the render world, untextured and
// double-sided, drawn by the world pass of a frame of its own.
Pixels RenderWorldTvFrame(MODEL_TEST& t, ORDER_FIXTURE& f, const VECTOR3 (&corners)[4])
{
    RenderPoly tv{};
    tv.vertexCount = 4;
    tv.page = -1;
    tv.flags = POLY_QUAD | POLY_DOUBLE_SIDED;
    tv.sourceIndex = -1;
    for (int k = 0; k < 4; ++k) {
        RenderPolyVertex& v = tv.v[k];
        v.x = corners[k].x;
        v.y = corners[k].y;
        v.z = corners[k].z;
        v.colour[0] = 160.0f;   // blue, green, red, alpha
        v.colour[1] = 90.0f;
        v.colour[2] = 40.0f;
        v.colour[3] = 255.0f;
    }
    f.world->World()->polygons.assign(1, tv);
    BeginOrderFrame(t, f, kWhite);
    PrepareFrameFaces(false);
    Pixels pixels = EndOrderFrame(t);
    f.world->World()->polygons.clear();
    return pixels;
}

size_t CountCovered(const Pixels& p)
{
    size_t n = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4)
        if (p[i] != 255 || p[i + 1] != 255 || p[i + 2] != 255) ++n;
    return n;
}

size_t CountDifferent(const Pixels& a, const Pixels& b)
{
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
}

// 13. A world polygon that reaches from behind the eye to 100 ahead, on a
// slope that passes just under the eye, so that the part the near plane
// cuts away would cover most of the frame. It must look as the same polygon
// cut at the near plane beforehand, and wholly behind the eye it draws
// nothing.
void CheckWorldTvClipping(MODEL_TEST& t)
{
    ORDER_FIXTURE f;
    const float nearPlane = gDepthRange.range * (gDepthRange.farRatio - 1.0f);
    auto slope = [](float x, float z) { return VECTOR3{x, 0.5f * z - 1.0f, z}; };
    const VECTOR3 crossing[4] = {slope(-50, -20), slope(50, -20), slope(50, 100), slope(-50, 100)};
    const VECTOR3 clipped[4] = {slope(-50, nearPlane), slope(50, nearPlane), slope(50, 100), slope(-50, 100)};
    const Pixels a = RenderWorldTvFrame(t, f, crossing);
    const Pixels b = RenderWorldTvFrame(t, f, clipped);
    const size_t covered = std::min(CountCovered(a), CountCovered(b));
    const size_t edges = CountDifferent(a, b);
    if (covered < 10000 || edges > 640) {
        std::fprintf(stderr, "world TV: %zu covered pixels, %zu edge differences\n", covered, edges);
        throw std::runtime_error("World TV near-plane clipping differs from clipped reference");
    }
    VECTOR3 behind[4];
    for (int k = 0; k < 4; ++k) behind[k] = {crossing[k].x, crossing[k].y, crossing[k].z - 140.0f};
    if (CountCovered(RenderWorldTvFrame(t, f, behind)) != 0)
        throw std::runtime_error("Behind-camera TV drew over the world");
    std::printf("PASS world TV GPU clipping: %zu covered pixels, %zu edge differences, behind-camera rejected\n",
                covered, edges);
}

// 11. An additive model's reflection fully faded under the floor mirror of a
// level with coloured fog: the fade takes it to no contribution at all, so
// the frame keeps its background exactly.
void CheckFoggedAdditiveReflection(MODEL_TEST& t)
{
    gRenderOptions.mirrors = 1;
    gWorldDataPresent = 1;
    gDrawState.fogColour = 0x483E32;
    gMirrorHeight = 0.0f;
    // Full strength, no clip: the copy is faded through from the mirror on.
    gWorldMirror.fadeStart256 = 256.0f;
    gWorldMirror.fadeLength = 1.0f;
    gWorldMirror.fadeFactor = 0.0f;
    t.background = 0x203040;
    t.SetMaterial(0x106);
    const RGB c = Centre(RenderModelTestFrame(t, MODEL_DRAW_MIRRORED | MODEL_DRAW_REFLECTION_ONLY));
    if (!Is(c, 32, 48, 64)) {
        std::fprintf(stderr, "fogged additive reflection gave %d,%d,%d\n", c.r, c.g, c.b);
        throw std::runtime_error("Faded additive reflection left a coloured polygon");
    }
    t.SetMaterial(0x2);
    t.background = kWhite;
    gWorldMirror = t.worldMirror;
    gMirrorHeight = t.mirrorHeight;
    gDrawState.fogColour = t.fogColour;
    gWorldDataPresent = 0;
    gRenderOptions.mirrors = 0;
    std::printf("PASS additive reflection fades to zero contribution with coloured level fog\n");
}

// 12. A model drawn with texture page 89, then an untextured white screen
// quad from (100, 100) to (540, 380) over it through the effect list: the
// quad must not sample the model's texture.
void CheckUntexturedEffectIsolation(MODEL_TEST& t)
{
    constexpr int32_t kPage = 89;
    TextureHandle* const saved = gTexturePages[kPage].texture;
    TextureHandle* single = MakeTexture({0x204080}, 1);
    gTexturePages[kPage].texture = single;
    t.poly().texture = int16_t(kPage);
    ++gWorldRevision;

    BeginRenderFrame(t.renderer);
    SetFrameClearColour(t.renderer, kWhite);
    ClearEffectQueues();
    MATRIX3 matrix = t.matrix;
    VECTOR3 position = t.position;
    DrawModelInstance(&t.model, &matrix, &position, 0);
    PrepareFrameFaces(false);
    EFFECT_POLY& quad = gEffectPolys[0];
    quad = EFFECT_POLY{};
    quad.vertexCount = 4;
    quad.texturePage = -1;
    quad.effectMode = EFFECT_ALPHA;
    const float corners[4][2] = {{100, 100}, {540, 100}, {540, 380}, {100, 380}};
    for (int k = 0; k < 4; ++k) {
        DrawVertex& v = quad.vertices[k];
        v.x = corners[k][0];
        v.y = corners[k][1];
        v.z = 0.0f;
        v.w = 1.0f;
        v.colour = 0xFFFFFFFFu;
        v.u = float(k == 1 || k == 2);
        v.v = float(k >= 2);
    }
    gEffectPolyCount = 1;
    DrawSortedEffectPolys();
    EndRenderFrame();
    Pixels pixels;
    ReadFramePixels(t.renderer, pixels);
    ClearEffectQueues();
    gTexturePages[kPage].texture = saved;
    ReleaseTextureHandle(single);
    t.poly().texture = -1;
    ++gWorldRevision;
    if (pixels.size() < 640 * 480 * 4) throw std::runtime_error("Model test frame could not be read back");
    const RGB c = Centre(pixels);
    if (!Is(c, 255, 255, 255)) {
        std::fprintf(stderr, "untextured effect quad gave %d,%d,%d\n", c.r, c.g, c.b);
        throw std::runtime_error("World/model texture leaked onto an untextured effect");
    }
    std::printf("PASS direct-model to legacy untextured effect texture isolation\n");
}

// The name entry's viewpoint of the frontend camera, from which the name
// wheel and its stand are seen.
constexpr int32_t kNameWheelViewpoint = 12;
// The Mode screen's viewpoint.
constexpr int32_t kModeViewpoint = 14;

// Vertex light sums no unlit draw may use: a different set for every seed,
// zero for seed -1.
void PoisonVertexLighting(MODEL* model, int32_t seed)
{
    const bool clean = seed < 0;
    for (int32_t k = 0; k < model->vertexCount; ++k) {
        model->vertices[k].lightRed = clean ? 0 : 400 + seed * 37 + k;
        model->vertices[k].lightGreen = clean ? 0 : -300 - seed * 11;
        model->vertices[k].lightBlue = clean ? 0 : 250 + seed * 5;
    }
}

// The frontend's name wheel on its stand, the wheel and the camera both
// moved by `offset`, the stand's and the wheel's vertex light sums poisoned
// first (seed -1: zeroed).
Pixels RenderNameWheelFrame(MODEL_TEST& t, WORLD_OBJECT* wheel, VECTOR3 offset, int32_t seed)
{
    auto* data = static_cast<NAME_WHEEL_DATA*>(wheel->data);
    for (const int32_t slot : {data->standModel, data->wheelModel})
        if (slot >= 0) PoisonVertexLighting(&gObjectModels[slot].model, seed);
    const VECTOR3 saved = wheel->body.pos;
    wheel->body.pos = saved + offset;
    const FRONTEND_CAMERA_POS& view = gFrontendCameraPositions[kNameWheelViewpoint];
    const VECTOR3 eye = view.eye + offset;
    const VECTOR3 target = view.lookAt + offset;
    MATRIX3 look;
    BuildLookMatrix(&eye, &target, &look);
    SetViewTransform(&look, &eye, 0.0f);
    BeginRenderFrame(t.renderer);
    SetFrameClearColour(t.renderer, kWhite);
    ClearModelCaches();
    DrawNameWheel(wheel);
    PrepareFrameFaces(false);
    wheel->body.pos = saved;
    Pixels px = EndOrderFrame(t);
    return px;
}

// 14. The frontend's own name wheel: drawn unlit it ignores whatever its
// vertex light sums hold, and its stand shows in the floor mirror.
void CheckNameWheel(MODEL_TEST& t)
{
    WORLD_OBJECT* wheel = gNameWheelObject;
    if (!wheel || wheel->type != OBJECT_TYPE_NAME_WHEEL || !wheel->data)
        throw std::runtime_error("Missing frontend name wheel fixture");
    const VECTOR3 origin{0.0f, 0.0f, 0.0f};
    gRenderOptions.dynamicLights = 0;
    gRenderOptions.envMapping = 0;
    gRenderOptions.mirrors = 0;
    // Each offset's frame is compared with the same view drawn with zeroed
    // light sums: a view moved with the wheel is the same picture only up
    // to the rounding of the moved positions along some edges.
    auto independent = [&](VECTOR3 offset, int32_t seed) {
        const Pixels poisoned = RenderNameWheelFrame(t, wheel, offset, seed);
        return poisoned == RenderNameWheelFrame(t, wheel, offset, -1);
    };
    const Pixels first = RenderNameWheelFrame(t, wheel, origin, 0);
    if (CountCovered(first) < 100) throw std::runtime_error("Missing frontend name wheel fixture");
    if (!independent(origin, 0) || !independent({500.0f, -500.0f, 100.0f}, 1))
        throw std::runtime_error("Unlit name wheel consumed stale vertex lighting");
    gRenderOptions.dynamicLights = 1;
    for (LIGHT& light : gLights) light.flags = 0;
    gFrameDt = 0.0f;
    UpdateLights();
    ++gLightListRevision;
    if (!independent({-100.0f, 500.0f, -300.0f}, 2))
        throw std::runtime_error("Unaffected name wheel consumed stale vertex lighting");
    std::printf("PASS real name wheel: unlit output independent of poisoned vertex colours\n");

    gRenderOptions.dynamicLights = 0;
    gRenderOptions.mirrors = 1;
    const size_t reflected = CountDifferent(first, RenderNameWheelFrame(t, wheel, origin, 3));
    gRenderOptions.mirrors = 0;
    if (reflected < 100) throw std::runtime_error("Name wheel/stand reflection is missing");
    std::printf("PASS actual name wheel/stand reflection: %zu pixels\n", reflected);

    // From the Mode screen's fixed eye the camera fade hides the monitors
    // whose boxes hold the eye and keeps the distant ones.
    const FRONTEND_CAMERA_POS& mode = gFrontendCameraPositions[kModeViewpoint];
    MATRIX3 look;
    BuildLookMatrix(&mode.eye, &mode.lookAt, &look);
    SetViewTransform(&look, &mode.eye, 0.0f);
    int hidden = 0, kept = 0;
    for (WORLD_OBJECT* object = gObjectList; object; object = object->next) {
        if (object->type != OBJECT_TYPE_SMALL_TRACK_SCREEN || object->model < 0) continue;
        const float fade =
            ModelBoxCameraFade(&gObjectModels[object->model].model, &object->body.matrix, &object->body.pos);
        if (fade <= 0.0f) ++hidden;
        else ++kept;
    }
    if (hidden != 2 || kept != 2) {
        std::fprintf(stderr, "Mode camera: %d monitors hidden, %d kept\n", hidden, kept);
        throw std::runtime_error("Mode camera monitor obstruction regression");
    }
    std::printf("PASS actual Mode camera: intersecting monitors hidden, distant monitors preserved\n");
    SetViewTransform(&gIdentityMatrix, &origin, 0.0f);
}

}  // namespace

void TestModelRendering(RendererFacade& renderer)
{
    TestLightFlicker();
    TestMirroredModels(renderer);
    TestWaterRendering();
    TestEnvironmentRolling();

    MODEL_TEST t(renderer);
    gRenderTestMode = 1;
    SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, 320.0f);
    const VECTOR3 origin{0.0f, 0.0f, 0.0f};
    SetViewTransform(&gIdentityMatrix, &origin, 0.0f);
    gRenderOptions.envMapping = 0;
    gRenderOptions.mirrors = 0;
    gModelOpacity = 1.0f;
    gModelScale = 1.0f;
    ModelDrawSwitches() = MODEL_DRAW_SWITCHES{};
    ClearModelCaches();
    // A still environment map with visible structure, so that a stale
    // environment layer shows.
    t.ownEnvPage = MakeTexture({0x202020, 0xE0E0E0, 0x909090, 0x505050}, 2);
    gTexturePages[82].texture = t.ownEnvPage;
    BuildTestModel(t);

    CheckSignedLighting(t);
    CheckStaticModelCache(t);
    CheckRigidAndImmutable(t);
    CheckPropOpacity(t);
    CheckTrainFade(t);
    CheckRigidMirrors(t);
    CheckGhostAlpha(t);
    CheckTransparentEnvironment(t);
    std::printf("PASS model lighting GPU: signed darkening, lit/unlit, saturation, recovery, shared model isolation\n");
    CheckGlassAndEffectOrder(t);
    CheckFoggedAdditiveReflection(t);
    CheckUntexturedEffectIsolation(t);
    CheckWorldTvClipping(t);
    CheckNameWheel(t);
    std::fflush(stdout);
}
