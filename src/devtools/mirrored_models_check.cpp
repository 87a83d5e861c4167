// A model drawn inside a mirror-plane scope on a mirrored track (the
// countdown digits, stars, the cars' parts) reads as on the plain track, its
// parts where they belong, and the scope ends with its pop.
#include "devtools/render_checks.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "level/models.h"
#include "platform/file_access.h"
#include "race/session_state.h"
#include "race/view_transform.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "scene/face_preparation.h"
#include "scene/mirror_planes.h"
#include "scene/model_caches.h"
#include "scene/model_draw.h"
#include "scene/scene_state.h"

namespace {

using Pixels = std::vector<uint8_t>;

constexpr uint32_t kWhite = 0xFFFFFF;

// The two models of the check and the state it changes, put back also on
// failure.
struct MIRRORED_FIXTURE {
    MODEL models[2] = {};     // loaded for the plain and for the mirrored track
    int32_t mirror = gSession.mirror;
    MIRROR_PLANE plane = gMirrorPlane;
    float opacity = gModelOpacity;
    ~MIRRORED_FIXTURE()
    {
        ClearModelCaches();
        FreeModels(models, 2);
        gSession.mirror = mirror;
        gMirrorPlane = plane;
        gModelOpacity = opacity;
        const VECTOR3 origin{0.0f, 0.0f, 0.0f};
        SetViewTransform(&gIdentityMatrix, &origin, 0.0f);
    }
};

void UseTrack(bool mirrored)
{
    gSession.mirror = mirrored ? 1 : 0;
    const VECTOR3 origin{0.0f, 0.0f, 0.0f};
    SetViewTransform(&gIdentityMatrix, &origin, 0.0f);
}

// The assembly: the model twice, 45 units either side of its origin along its
// own x axis; with `transparent` the second part is see-through.
struct ASSEMBLY {
    MODEL* model;
    MATRIX3 matrix;
    VECTOR3 position;
    uint16_t flags;
    bool transparent;
};

void DrawAssembly(const ASSEMBLY& a)
{
    for (int part = 0; part < 2; ++part) {
        const float offset = part == 0 ? -45.0f : 45.0f;
        const VECTOR3 at = a.position + MatrixRow(a.matrix, 0) * offset;
        gModelOpacity = (a.transparent && part == 1) ? 0.6f : 1.0f;
        MATRIX3 matrix = a.matrix;
        VECTOR3 position = at;
        DrawModelInstance(a.model, &matrix, &position, a.flags);
    }
    gModelOpacity = 1.0f;
}

// One white frame of the assembly, inside a mirror-plane scope through its
// origin across the view's side axis when `scoped` (the mirrored track's view
// turns it back); cached paths draw it three times so the caches are built and
// replayed.
Pixels RenderAssembly(RendererFacade& renderer, const ASSEMBLY& a, bool scoped)
{
    const int frames = (a.flags & (MODEL_DRAW_CAPTURE | MODEL_DRAW_STATIC_MESH)) ? 3 : 1;
    Pixels pixels;
    for (int f = 0; f < frames; ++f) {
        BeginRenderFrame(renderer);
        SetFrameClearColour(renderer, kWhite);
        MIRROR_PLANE saved;
        const VECTOR3 normal{1.0f, 0.0f, 0.0f};
        if (scoped) PushMirrorPlane(&saved, &normal, &a.position);
        DrawAssembly(a);
        if (scoped) PopMirrorPlane(&saved);
        PrepareFrameFaces(false);
        EndRenderFrame();
        ReadFramePixels(renderer, pixels);
    }
    if (pixels.empty()) throw std::runtime_error("Mirroring regression frame could not be read back");
    return pixels;
}

size_t CountNotWhite(const Pixels& p)
{
    size_t n = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4) n += p[i] != 255 || p[i + 1] != 255 || p[i + 2] != 255;
    return n;
}

}  // namespace

void TestMirroredModels(RendererFacade& renderer)
{
    MIRRORED_FIXTURE fixture;
    SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, 320.0f);
    gMirrorPlane = MIRROR_PLANE{};
    // LoadModel falls back to the error model: only the file itself counts.
    FILE* file = OpenGameFile("models/go3.m", "rb");
    if (!file) throw std::runtime_error("Missing countdown test model");
    std::fclose(file);
    for (int slot = 0; slot < 2; ++slot) {
        gSession.mirror = slot;
        if (LoadModel("models/go3.m", &fixture.models[slot], -1, 1, MODEL_SET_PAGE, 100) <= 0 ||
            fixture.models[slot].polyCount == 0)
            throw std::runtime_error("Missing countdown test model");
    }

    // An assembly whose parts face away from each other: their offsets matter.
    MATRIX3 turn;
    RotationMatrixXYZ(&turn, 0.0f, 0.35f, 0.0f);
    const VECTOR3 position{0.0f, 10.0f, 300.0f};
    for (const bool cachedTransparent : {false, true}) {
        const uint16_t flags = cachedTransparent ? uint16_t(MODEL_DRAW_CAPTURE | MODEL_DRAW_STATIC_MESH) : 0;
        ClearModelCaches();
        UseTrack(false);
        const Pixels plain = RenderAssembly(renderer, {&fixture.models[0], turn, position, flags, cachedTransparent}, false);
        if (CountNotWhite(plain) < 100) throw std::runtime_error("Mirroring regression fixture is blank");

        UseTrack(true);
        const ASSEMBLY mirrored{&fixture.models[1], turn, position, flags, cachedTransparent};
        const Pixels first = RenderAssembly(renderer, mirrored, false);
        if (CountNotWhite(first) < 100) throw std::runtime_error("Mirroring regression fixture is blank");
        const Pixels scoped = RenderAssembly(renderer, mirrored, true);
        if (scoped != plain) throw std::runtime_error("Mirrored dynamic assembly changed its appearance or part offsets");
        const Pixels again = RenderAssembly(renderer, mirrored, false);
        if (again != first) throw std::runtime_error("Mirroring scope leaked into track rendering");
    }

    std::printf("PASS mirrored dynamic models: normal appearance, assembly offsets, cached and transparent draws\n");
    std::fflush(stdout);
}
