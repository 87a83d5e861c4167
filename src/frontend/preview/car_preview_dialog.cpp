// The preview dialog as drawn: the box, the car projected and shaded on the
// main thread (opaque faces in mesh order, translucent ones back to front,
// then the environment-map pass) inside the box's clipped viewport, or a
// line while the mesh or its skin is not in.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/preview/car_preview.h"
#include "frontend/screens/select_car_screen.h"
#include "platform/data_paths.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

constexpr uint32_t kDialogTextColour = 0xFFDDDDDDu;
constexpr float kFitMargin = 12.0f;
constexpr uint8_t kAlphaReference = 3;   // 0.01 of full alpha, rounded

TextureHandle* sEffectTexture = nullptr;       // gfx/fxpage1.bmp, black transparent
TextureHandle* sEnvironmentTexture = nullptr;  // gfx/envfront.bmp

// Per frame: each face corner turned into view space, and the drawing order.
struct TURNED {
    VECTOR3 position;
    VECTOR3 normal;
};
std::vector<TURNED> sTurned;
struct ORDERED_FACE {
    uint32_t face;
    float depth;
};
std::vector<ORDERED_FACE> sOrder;

bool ValidCar(int32_t car) { return gCarInfo && car >= 0 && car < gCarCount; }

void DrawCentredLine(float x, float y, float w, float h, const wchar_t* text) {
    gMenuServices.DrawText(x + w * 0.5f, y + h * 0.5f, kDialogTextColour, text, TEXT_CENTRE | TEXT_CENTRE_Y, 0.0f);
}

void TurnMesh() {
    const CarPreviewState& p = gCarPreview;
    sTurned.resize(p.mesh.size() * 3);
    for (size_t f = 0; f < p.mesh.size(); ++f)
        for (int c = 0; c < 3; ++c) {
            const PreviewVertex& v = p.mesh[f].vertices[c];
            TURNED& t = sTurned[f * 3 + size_t(c)];
            t.position = RotatePreviewPoint(VECTOR3{v.position[0], v.position[1], v.position[2]} - p.centre);
            t.normal = RotatePreviewPoint(VECTOR3{v.normal[0], v.normal[1], v.normal[2]});
        }
}

PREVIEW_FIT FitTurned(float w, float h) {
    PREVIEW_FIT fit{gCarPreview.radius * 3.3f, std::min(w, h) * 1.9f};
    for (const TURNED& t : sTurned) {
        const float k = t.position.z + fit.distance;
        if (std::fabs(t.position.x) > 0.001f) fit.focal = std::min(fit.focal, k * (0.5f * w - kFitMargin) / std::fabs(t.position.x));
        if (std::fabs(t.position.y) > 0.001f) fit.focal = std::min(fit.focal, k * (0.5f * h - kFitMargin) / std::fabs(t.position.y));
    }
    return fit;
}

// Opaque faces in mesh order, then the translucent ones back to front (the
// mesh holds its opaque faces first).
void OrderFaces() {
    const std::vector<PreviewFace>& mesh = gCarPreview.mesh;
    sOrder.resize(mesh.size());
    size_t firstTranslucent = mesh.size();
    for (size_t f = 0; f < mesh.size(); ++f) {
        float depth = 0.0f;
        if (mesh[f].translucent) {
            depth = sTurned[f * 3].position.z + sTurned[f * 3 + 1].position.z + sTurned[f * 3 + 2].position.z;
            firstTranslucent = std::min(firstTranslucent, f);
        }
        sOrder[f] = {uint32_t(f), depth};
    }
    std::stable_sort(sOrder.begin() + std::ptrdiff_t(firstTranslucent), sOrder.end(),
                     [](const ORDERED_FACE& a, const ORDERED_FACE& b) { return a.depth > b.depth; });
}

float Length(const VECTOR3& n) { return std::max(VectorLength(n), 0.001f); }

uint8_t Shade(uint8_t channel, float light) { return uint8_t(std::min(255.0f, float(channel) * light)); }

// The face colour of the first pass: the corner colour lit from above left,
// opaque unless the face is translucent. The bytes keep their places: the
// corner colour and the vertex colour are both 0xAARRGGBB words.
uint32_t LitColour(const PreviewVertex& v, const VECTOR3& n, bool translucent) {
    const float light = std::max(0.0f, (-0.4f * n.x - 0.7f * n.y - 0.6f * n.z) / Length(n)) * 0.25f + 0.75f;
    const uint32_t alpha = translucent ? v.colour[3] : 255u;
    return alpha << 24 | uint32_t(Shade(v.colour[2], light)) << 16 | uint32_t(Shade(v.colour[1], light)) << 8 |
           Shade(v.colour[0], light);
}

struct PROJECTION {
    PREVIEW_FIT fit;
    float x, y, w, h;
    float sx, sy;   // the aspect scale this code applies; the UI pass's own comes on top
    float depthScale;
};

PROJECTION MakeProjection(const PREVIEW_FIT& fit, float x, float y, float w, float h) {
    const float s = std::min(gAspectScale, 1.0f), t = std::min(1.0f / gAspectScale, 1.0f);
    // In the UI pass DrawPrimitives scales every primitive about the canvas
    // centre itself; the screen positions below come out the same either way.
    const bool uiScales = gUiPass && gAspectScale != 1.0f;
    return {fit, x, y, w, h, uiScales ? 1.0f : s, uiScales ? 1.0f : t, gCarPreview.radius * 0.1f};
}

DrawVertex Project(const PROJECTION& p, const TURNED& t) {
    const float k = t.position.z + p.fit.distance;
    DrawVertex out{};
    out.x = (t.position.x * p.fit.focal / k + p.x + 0.5f * p.w - 320.0f) * p.sx + 320.0f;
    out.y = (t.position.y * p.fit.focal / k + p.y + 0.5f * p.h - 240.0f) * p.sy + 240.0f;
    out.z = 1.0f - p.depthScale / k;
    out.w = 1.0f / k;
    return out;
}

void SetFaceState(TextureHandle* texture, int32_t blendMode, bool depthWrite) {
    DrawState& s = gDrawState;
    s.texture = texture;
    s.blendEnable = blendMode != BLEND_MODE_OPAQUE;
    s.blendFunction = blendMode == BLEND_MODE_ADDITIVE ? 1 : 2;
    s.depthTest = 1;
    s.depthWrite = depthWrite;
    s.fogEnable = 0;
    s.alphaTest = 1;
    s.alphaReference = kAlphaReference;
    s.useVertexAlpha = 1;
    s.repeatUv = 0;
}

void DrawFaces(const PROJECTION& projection, uint32_t envColour) {
    const CarPreviewState& p = gCarPreview;
    const bool environment = gRenderOptions.envMapping && sEnvironmentTexture;
    for (int pass = 0; pass < (environment ? 2 : 1); ++pass) {
        for (const ORDERED_FACE& entry : sOrder) {
            const PreviewFace& face = p.mesh[entry.face];
            if (pass == 1 && !face.environment) continue;
            DrawVertex v[3];
            for (int c = 0; c < 3; ++c) {
                const TURNED& t = sTurned[size_t(entry.face) * 3 + size_t(c)];
                v[c] = Project(projection, t);
                if (pass == 0) {
                    v[c].colour = LitColour(face.vertices[c], t.normal, face.translucent);
                    v[c].u = face.vertices[c].u;
                    v[c].v = face.vertices[c].v;
                } else {
                    const float n = Length(t.normal);
                    v[c].colour = envColour;
                    v[c].u = t.normal.x * 0.5f / n + 0.5f;
                    v[c].v = t.normal.y * 0.5f / n + 0.5f;
                }
            }
            if (pass == 0) {
                TextureHandle* texture = face.effectPage ? sEffectTexture : p.skinTexture;
                const int32_t blend = face.additive ? BLEND_MODE_ADDITIVE
                                                    : face.translucent ? BLEND_MODE_ALPHA : BLEND_MODE_OPAQUE;
                SetFaceState(face.textured ? texture : nullptr, blend, !face.translucent);
            } else {
                SetFaceState(sEnvironmentTexture, BLEND_MODE_ADDITIVE, false);
            }
            DrawPrimitives(v, PRIM_TRIANGLES, 3, nullptr);
        }
    }
}

void LoadSharedTextures() {
    if (!sEffectTexture) sEffectTexture = LoadPreviewTexture("gfx/fxpage1.bmp", true);
    if (!sEnvironmentTexture && gRenderOptions.envMapping)
        sEnvironmentTexture = LoadPreviewTexture("gfx/envfront.bmp", false);
}

} // namespace

TextureHandle* LoadPreviewTexture(const char* path, bool blackTransparent) {
    if (!path || !*path) return nullptr;
    try {
        return LoadTexture(NormalizeDataPath(path).c_str(), nullptr, false, blackTransparent);
    } catch (const std::exception& error) {
        std::printf("Car preview texture: %s\n", error.what());
        return nullptr;
    }
}

PREVIEW_FIT FitPreviewMesh(float w, float h) {
    TurnMesh();
    return FitTurned(w, h);
}

void DrawCarPreviewDialog(int32_t car, bool interactive, float x, float y, float w, float h) {
    UpdatePreviewMesh(car);
    if (!gSplitCarSelectDraw) gMenuServices.DrawBox(0, x, y, w, h, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
    CarPreviewState& p = gCarPreview;
    if (p.meshCar != car || p.mesh.empty()) {
        DrawCentredLine(x, y, w, h, p.meshCar != car ? L"Loading..." : L"Preview unavailable");
        return;
    }
    const int32_t skin = ValidCar(car) ? GetCarSelectedSkin(car) : 0;
    UpdatePreviewSkinTexture(car, skin);
    // A new mesh waits for its own skin; a skin change keeps drawing the
    // skin that is bound until the new one is in.
    if (p.textureSkin < 0) {
        DrawCentredLine(x, y, w, h, L"Loading...");
        return;
    }
    LoadSharedTextures();
    if (interactive) HandlePreviewPointer(x, y, w, h);
    else p.dragging = 0;

    const float s = std::min(gAspectScale, 1.0f), t = std::min(1.0f / gAspectScale, 1.0f);
    SetViewport((x + 5.0f - 320.0f) * s + 320.0f, (y + 5.0f - 240.0f) * t + 240.0f,
                (x + w - 5.0f - 320.0f) * s + 320.0f, (y + h - 5.0f - 240.0f) * t + 240.0f, 0.0f, 0.0f);
    ClearViewport(0, false);

    TurnMesh();
    const PREVIEW_FIT fit = FitTurned(w, h);
    OrderFaces();
    const uint32_t env = ValidCar(car) ? (0xFF000000u | (gCarInfo[car].envRgb & 0xFFFFFFu)) : 0xFFFFFFFFu;
    const DrawState saved = gDrawState;
    DrawFaces(MakeProjection(fit, x, y, w, h), env);
    gDrawState = saved;

    ResetViewport();
    gMenuServices.ResetTextDrawState();
}
