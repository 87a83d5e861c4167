/*
 * Turns world-space faces into screen polygons and keeps the face and texture caches behind the
 * editor view. A point is moved into camera space by ProjectEditorPoint, clipped at the near
 * depth, then divided by depth in ToScreenVertex; the camera is the set of gEditor globals, which
 * DrawFacePreview borrows and puts back. RebuildSceneFaces flattens the track and its objects into
 * gEditorSceneFaces, taking model faces from a cache. Faces name their texture by index, so
 * gEditorTextureNames and gEditorTextures must stay in step.
 */
#include "editor/editor_view.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>

#include "editor/editor_state.h"
#include "editor/object_models.h"
#include "editor/placed_objects.h"
#include "editor/track_geometry.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "render/texture_loader.h"

namespace ks_editor {

namespace {

constexpr size_t kMaxPolygon = 8;   // a quad cut by one plane has at most 5 vertices

// The eye of the editor camera in world space.
VECTOR3 EditorEye()
{
    const float cp = std::cos(gEditorPitch), sp = std::sin(gEditorPitch);
    // This has to match ProjectEditorPoint: the eye computed here projects to depth 0, and the
    // focus point at y = 0 projects to gEditorDistance.
    return {gEditorFocusX - gEditorDistance * cp * std::sin(gEditorYaw), -gEditorDistance * sp,
            gEditorFocusZ - gEditorDistance * cp * std::cos(gEditorYaw)};
}

// The normal is (p0 - p1) x (p2 - p1), and the face is seen from the side it points to. With p0 =
// (1,0,0), p1 = (0,0,0), p2 = (0,0,1) it is (0,-1,0), so an eye above, at negative y, sees the
// front. An edge-on face counts as a back face.
bool IsBackFace(const Face& f, const VECTOR3& eye)
{
    const VECTOR3& p0 = f.positions[0];
    const VECTOR3& p1 = f.positions[1];
    const VECTOR3& p2 = f.positions[2];
    const float ax = p0.x - p1.x, ay = p0.y - p1.y, az = p0.z - p1.z;
    const float bx = p2.x - p1.x, by = p2.y - p1.y, bz = p2.z - p1.z;
    const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    return (eye.x - p1.x) * nx + (eye.y - p1.y) * ny + (eye.z - p1.z) * nz <= 0.0f;
}

float MeanDepth(const Face& f)
{
    const int n = std::max(f.count, 1);
    float sum = 0.0f;
    for (int i = 0; i < f.count && i < 4; ++i)
        sum += ProjectEditorPoint(0, f.positions[i].x, f.positions[i].y, f.positions[i].z, 0, 0).z;
    return sum / float(n);
}

// Clips the n view vertices of `in` into `out`; returns the count kept.
size_t ClipPolygon(const ViewVertex* in, size_t n, ViewVertex* out)
{
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        const ViewVertex& a = in[i];
        const ViewVertex& b = in[(i + 1) % n];
        // Walks the edges in order, keeping a vertex that is in front and adding a new one where
        // an edge crosses the plane. The division cannot be by zero, since the two depths then lie
        // on different sides.
        const bool aIn = a.z >= kEditorNearDepth, bIn = b.z >= kEditorNearDepth;
        if (aIn) out[k++] = a;
        if (aIn != bIn) out[k++] = LerpProjectedVertex(a, b, (kEditorNearDepth - a.z) / (b.z - a.z));
    }
    return k;
}

void DrawFace(const Face& f, bool ghost, bool cullBackFaces, const VECTOR3& eye)
{
    if (f.count < 3) return;
    // Flag bit 2 exempts a face from culling, so it shows from both sides.
    if (cullBackFaces && !(f.flags & 2) && IsBackFace(f, eye)) return;
    const int count = std::min(f.count, 4);
    ViewVertex view[4];
    for (int i = 0; i < count; ++i)
        view[i] = ProjectEditorPoint(ghost ? kEditorGhostColour : f.colours[i], f.positions[i].x, f.positions[i].y,
                                     f.positions[i].z, f.uvs[i][0], f.uvs[i][1]);
    ViewVertex clipped[kMaxPolygon];
    const size_t n = ClipPolygon(view, size_t(count), clipped);
    // A face wholly behind the near plane leaves no vertices.
    if (n < 3) return;
    DrawVertex screen[kMaxPolygon];
    for (size_t i = 0; i < n; ++i) screen[i] = ToScreenVertex(clipped[i]);
    const bool translucent = ghost || (f.flags & 4);
    // An untextured face, a page beyond the list and a texture that failed to load all end up with
    // a null texture.
    gDrawState.texture = f.texturePage >= 0 && size_t(f.texturePage) < gEditorTextures.size()
                             ? gEditorTextures[size_t(f.texturePage)]
                             : nullptr;
    gDrawState.fogEnable = 0;
    gDrawState.blendEnable = translucent ? 1 : 0;
    gDrawState.useVertexAlpha = translucent ? 1 : 0;
    // Translucent faces leave the depth buffer alone, so they do not block faces drawn after them.
    gDrawState.depthWrite = translucent ? 0 : 1;
    DrawPrimitives(screen, PRIM_FAN, uint32_t(n), nullptr);
}

void ReleaseHandle(TextureHandle*& handle)
{
    if (handle) ReleaseTextureHandle(handle);
    handle = nullptr;
}

// Loads every texture name that has no handle yet; a failed load keeps a
// null handle in its place.
void LoadMissingTextures()
{
    // The size of gEditorTextures is the index of the next name to load. Pushing a handle even
    // after a failure keeps both lists aligned and lets the loop end.
    while (gEditorTextures.size() < gEditorTextureNames.size()) {
        const std::string path =
            std::filesystem::path(gEditorTextureNames[gEditorTextures.size()]).lexically_normal().generic_string();
        TextureHandle* handle = nullptr;
        try {
            handle = LoadTexture(path.c_str(), nullptr, false, true);
        } catch (const std::exception&) {
            handle = nullptr;
        }
        if (handle) handle->repeat = 1;
        gEditorTextures.push_back(handle);
    }
}

// The model's faces about its own origin, unturned, built on first use.
const std::vector<Face>& CachedModelFaces(const Decoration& d)
{
    const std::string key = DecorationModelKey(d);
    auto it = gEditorFaceCache.find(key);
    if (it != gEditorFaceCache.end()) return it->second;
    // Turn and position are cleared so that one cached copy serves every placement of the model;
    // GetDecorationFaces applies them later.
    Decoration local = d;
    local.yawSteps = local.pitchSteps = 0;
    local.position = {};
    // The build works on a copy of the names, so if it throws, neither the shared list nor the
    // cache has changed. Names it appends are then added at the same indices the new faces use.
    std::vector<std::filesystem::path> names(gEditorTextureNames.begin(), gEditorTextureNames.end());
    std::vector<Face> faces = BuildDecorationFaces(local, ".", names);
    for (size_t i = gEditorTextureNames.size(); i < names.size(); ++i) gEditorTextureNames.push_back(names[i].wstring());
    LoadMissingTextures();
    return gEditorFaceCache.emplace(key, std::move(faces)).first->second;
}

} // namespace

ViewVertex ProjectEditorPoint(uint32_t colour, float x, float y, float z, float u, float v)
{
    const float c = std::cos(gEditorYaw), s = std::sin(gEditorYaw);
    const float cp = std::cos(gEditorPitch), sp = std::sin(gEditorPitch);
    const float dx = x - gEditorFocusX, dz = z - gEditorFocusZ;
    ViewVertex p;
    p.x = c * dx - s * dz;
    // t is the distance ahead of the focus point along the ground; pitch then mixes it with y. No
    // perspective is applied yet, so results can still be interpolated linearly for clipping.
    const float t = s * dx + c * dz;
    p.y = cp * y - sp * t;
    p.z = cp * t + gEditorDistance + sp * y;
    p.u = u;
    p.v = v;
    p.colour = colour;
    return p;
}

ViewVertex LerpProjectedVertex(const ViewVertex& a, const ViewVertex& b, float t)
{
    ViewVertex p;
    p.x = a.x + (b.x - a.x) * t;
    p.y = a.y + (b.y - a.y) * t;
    p.z = a.z + (b.z - a.z) * t;
    p.u = a.u + (b.u - a.u) * t;
    p.v = a.v + (b.v - a.v) * t;
    uint32_t colour = 0;
    // Blends the four colour bytes separately, so none carries into its neighbour. Fractions are
    // cut off: 255 and 0 at t = 0.5 give 127.
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = float((a.colour >> shift) & 0xFFu), cb = float((b.colour >> shift) & 0xFFu);
        const float mixed = std::clamp(ca * (1.0f - t) + cb * t, 0.0f, 255.0f);
        colour |= uint32_t(mixed) << shift;
    }
    p.colour = colour;
    return p;
}

// Expects a positive depth, so points must be clipped first. Stored depth rises with distance: 100
// gives 0, 200 gives 0.5 and 1800 gives 0.944.
DrawVertex ToScreenVertex(const ViewVertex& p)
{
    DrawVertex v{};
    v.x = p.x * gEditorProjScale / p.z + gEditorProjCentreX;
    v.y = p.y * gEditorProjScale / p.z + gEditorProjCentreY;
    v.z = 1.0f - 100.0f / p.z;
    v.w = 1.0f / p.z;
    v.colour = p.colour;
    v.u = p.u;
    v.v = p.v;
    v.fog = 0xFF000000u;
    return v;
}

std::vector<ViewVertex> ClipAtNearPlane(const std::vector<ViewVertex>& polygon)
{
    // ClipPolygon writes at most two vertices per edge, so twice the input size is enough; an
    // empty polygon stays empty.
    std::vector<ViewVertex> out(polygon.size() * 2);
    out.resize(ClipPolygon(polygon.data(), polygon.size(), out.data()));
    return out;
}

void DrawEditorLine(uint32_t colour, VECTOR3 from, VECTOR3 to)
{
    ViewVertex a = ProjectEditorPoint(colour, from.x, from.y, from.z, 0, 0);
    ViewVertex b = ProjectEditorPoint(colour, to.x, to.y, to.z, 0, 0);
    if (a.z < kEditorNearDepth && b.z < kEditorNearDepth) return;
    // At most one end is behind the plane here. It is moved along the line to the near depth,
    // which keeps the divide in ToScreenVertex valid.
    if (a.z < kEditorNearDepth) a = LerpProjectedVertex(a, b, (kEditorNearDepth - a.z) / (b.z - a.z));
    else if (b.z < kEditorNearDepth) b = LerpProjectedVertex(b, a, (kEditorNearDepth - b.z) / (a.z - b.z));
    const DrawVertex line[2] = {ToScreenVertex(a), ToScreenVertex(b)};
    DrawPrimitives(line, PRIM_LINES, 2, nullptr);
}

void DrawEditorFaces(const std::vector<Face>& faces, bool ghost, bool cullBackFaces)
{
    struct SortedFace {
        float depth;
        const Face* face;
    };
    std::vector<const Face*> plain;
    std::vector<SortedFace> sorted;
    plain.reserve(ghost ? 0 : faces.size());
    for (const Face& f : faces) {
        // Ghosts and faces with flag bit 4 are blended, so they are drawn after the opaque ones,
        // from far to near. The stable sort keeps faces of equal depth in their given order, so
        // they do not swap between frames.
        if (ghost || (f.flags & 4)) sorted.push_back({MeanDepth(f), &f});
        else plain.push_back(&f);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SortedFace& a, const SortedFace& b) { return a.depth > b.depth; });
    const VECTOR3 eye = EditorEye();
    for (const Face* f : plain) DrawFace(*f, ghost, cullBackFaces, eye);
    for (const SortedFace& f : sorted) DrawFace(*f.face, ghost, cullBackFaces, eye);
    gBlendPreset = 0;   // the next 2-D drawer sets its own blending again
}

void DrawFacePreview(float x, float y, float width, float height, const std::vector<Face>& boundsFaces,
                     std::vector<Face> faces)
{
    const float my = std::max(0.0f, (480.0f * gAspectScale - 480.0f) / 2.0f);
    if (y >= 480.0f + my || y + height <= -my || faces.empty()) return;

    const std::vector<Face>& bounds = boundsFaces.empty() ? faces : boundsFaces;
    VECTOR3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const Face& f : bounds)
        for (int i = 0; i < f.count && i < 4; ++i) {
            const VECTOR3& p = f.positions[i];
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    // With no vertices the limits are still inverted, so they collapse to the origin.
    if (lo.x > hi.x) lo = hi = {};
    // Scales the largest side to 1000: a 500 x 250 x 2000 model gets k = 0.5. The floor of 1
    // avoids dividing by zero for a single point.
    const float k = 1000.0f / std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1.0f});
    const VECTOR3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    for (Face& f : faces)
        for (int i = 0; i < f.count && i < 4; ++i) {
            VECTOR3& p = f.positions[i];
            p = {k * (p.x - centre.x), k * (p.y - centre.y), k * (p.z - centre.z)};
        }

    // The preview draws through the same camera globals as the main view, so they are saved here
    // and restored once the faces are drawn.
    const float saved[9] = {gEditorFocusX,    gEditorFocusZ,      gEditorPitch,      gEditorDistance, gEditorYaw,
                            gEditorProjScale, gEditorProjCentreX, gEditorProjCentreY, 0};
    const DrawState savedState = gDrawState;
    gEditorFocusX = gEditorFocusZ = 0.0f;
    gEditorPitch = 0.7f;
    gEditorDistance = 1800.0f;
    gEditorYaw = 0.6f * gEditorClock;
    // At the preview distance of 1800, a 1000-unit side covers 1000 * 1.25 / 1800, about 0.69 of
    // the smaller side, which leaves a margin as the model turns.
    gEditorProjScale = 1.25f * std::min(width, height);
    gEditorProjCentreX = x + width / 2;
    gEditorProjCentreY = y + height / 2;

    const float e = std::min(gAspectScale, 1.0f), f = std::min(1.0f / gAspectScale, 1.0f);
    SetViewport(e * (x - 320.0f) + 320.0f, f * (y - 240.0f) + 240.0f, e * (x + width - 320.0f) + 320.0f,
                f * (y + height - 240.0f) + 240.0f, 0.0f, 0.0f);
    ClearViewport(0, false);
    gDrawState.texture = nullptr;
    gDrawState.depthTest = 1;
    gDrawState.depthWrite = 1;
    gDrawState.alphaTest = 1;
    gDrawState.alphaReference = 128;
    gDrawState.blendEnable = 0;
    DrawEditorFaces(faces, false, false);

    ResetViewport();
    gDrawState = savedState;
    gEditorFocusX = saved[0], gEditorFocusZ = saved[1], gEditorPitch = saved[2], gEditorDistance = saved[3];
    gEditorYaw = saved[4], gEditorProjScale = saved[5], gEditorProjCentreX = saved[6], gEditorProjCentreY = saved[7];
}

std::string DecorationModelKey(const Decoration& d)
{
    return d.modelPath + "|" + d.texturePath + "|" + std::to_string(d.liveType);
}

std::vector<Face> GetDecorationFaces(const Decoration& d, bool animated)
{
    // Live objects are built afresh on each call because their pose depends on the clock; parts
    // requested through the callback are taken unanimated.
    if (d.category == 1 && d.liveType >= 0) {
        const FaceCallback callback = [](const Decoration& part) { return GetDecorationFaces(part, false); };
        return BuildLiveObjectFaces(d, animated ? gEditorClock : 0.0f, callback);
    }
    // A copy, because the points are transformed in place and the cached faces must stay unturned.
    std::vector<Face> faces = CachedModelFaces(d);
    for (Face& f : faces)
        for (int i = 0; i < f.count && i < 4; ++i) {
            const VECTOR3 p = f.positions[i];
            f.positions[i] = TransformObjectPoint(d, p.x, p.y, p.z);
        }
    return faces;
}

void RebuildSceneFaces()
{
    gEditorSceneFaces.clear();
    for (std::vector<Face>& group : BuildTrackFaces(gEditorTrack, false))
        gEditorSceneFaces.insert(gEditorSceneFaces.end(), group.begin(), group.end());
    // An object whose model does not build (a draft naming a model this
    // installation lacks) is left out of the view; the others still show.
    // The export reports it.
    for (const Decoration& o : gEditorTrack.objects) {
        std::vector<Face> faces;
        try {
            faces = GetDecorationFaces(o, false);
        } catch (const std::exception&) {
            continue;
        }
        gEditorSceneFaces.insert(gEditorSceneFaces.end(), faces.begin(), faces.end());
    }
}

void ReleaseObjectTextures()
{
    // Does nothing until the texture count exceeds the limit, then drops everything after the
    // theme pages.
    if (gEditorTextures.size() <= kEditorTextureLimit) return;
    for (size_t i = kEditorThemePages; i < gEditorTextures.size(); ++i) ReleaseHandle(gEditorTextures[i]);
    gEditorTextures.resize(kEditorThemePages);
    gEditorTextureNames.resize(kEditorThemePages);
    // Cached faces hold indices of the pages just released, so they must go too. The rebuild then
    // loads again the textures that the placed objects need.
    gEditorFaceCache.clear();
    RebuildSceneFaces();
}

} // namespace ks_editor
