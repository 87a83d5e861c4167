/*
 * Draws the level's world for one view. RenderWorldPass finds the visible meshes, brings the
 * lighting of each up to date, then draws it from its GPU cache, rebuilds that cache or streams
 * its polygons. Streamed polygons, environment overlays and shader environment layers collect in
 * shared scratch lists and are drawn in that order, before the track instances. Caches are kept
 * per view slot and are checked against view keys, light generations and page texture ids. A world
 * with no mesh set attached takes a simpler path over its own polygon list.
 */
#include "scene/world_pass.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "level/models.h"
#include "level/render_world.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "platform/env_switch.h"
#include "race/race_services.h"
#include "render/renderer.h"
#include "scene/dynamic_lights.h"
#include "scene/face_preparation.h"
#include "scene/light_snapshots.h"
#include "scene/mesh_cache.h"
#include "scene/mirror_planes.h"
#include "scene/mirror_regions.h"
#include "scene/scene_services.h"
#include "scene/scene_state.h"
#include "scene/sphere_tree.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_pass_state.h"

WORLD_PASS_COUNTERS gWorldPassCounters = {};
uint32_t gWorldPassProfilePasses[2] = {0, 0};

// The environment is read on the first call only. The reference is writable, so a caller can
// change a switch afterwards and the next pass follows it.
WORLD_PASS_SWITCHES& WorldPassSwitches()
{
    static WORLD_PASS_SWITCHES switches = {
        IsEnvSwitchSet("KESTRUNE_FLAT_VISIBILITY"), IsEnvSwitchSet("KESTRUNE_STREAM_GEOMETRY"),
        IsEnvSwitchSet("KESTRUNE_STREAM_DEFORMATION"), IsEnvSwitchSet("KESTRUNE_CPU_LIGHTS"),
        IsEnvSwitchSet("KESTRUNE_CPU_WORLD_ENV"), IsEnvSwitchSet("KESTRUNE_CPU_WORLD_GLASS"),
    };
    return switches;
}

namespace {

constexpr int kStillEnvPage = 82;
// Limits how many new caches one pass may upload; meshes beyond it are streamed until a later
// pass. With 100 uncached meshes in view and no other builds, the caches are complete after four
// passes.
constexpr int32_t kCacheBuildsPerPass = 32;
constexpr uint32_t kProfileEvery = 600;

// One vertex's environment coordinates, computed once per vertex per mesh.
struct ENV_UV {
    float u, v;
    uint32_t colour;
    uint32_t stamp;           // the mesh visit it was computed in; 0 never
};

// Scratch lists of the pass; they keep their capacity.
std::vector<RenderPoly> sStreamed;
std::vector<RenderPoly> sEnvOverlay;
std::vector<DrawBatch> sDeferredEnv;
std::vector<uint8_t> sEnvKey;
std::vector<ENV_UV> sEnvUv;
std::vector<const WORLD_TEXANIM_FRAME*> sPolyFrames;
std::vector<SPHERE> sSpheres;
std::vector<RenderPoly> sWorldOnly;
uint32_t sMeshStamp = 0;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Holds the sum to a byte's range: 200 + 100 gives 255, and 10 - 30 gives 0.
float Channel(float base, int32_t add) { return float(std::clamp(int32_t(base) + add, 0, 255)); }

// Appends the raw bytes of the value, so keys built from it match only when every bit is equal; a
// pointer is compared by address, not by content.
template <typename T>
void AppendBytes(std::vector<uint8_t>& out, const T& value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// The sphere of a mesh for the tree and the view test: a mesh with mirror
// copies reaches down to its mirror height.
SPHERE MeshSphere(const WORLD_MESH& mesh, bool withMirror)
{
    // With centre y 10, radius 5 and mirror height 30 the sphere moves to y 30 with radius 25. It
    // spans 5..55, which covers both the mesh at 5..15 and its reflection at 45..55.
    SPHERE s{mesh.centre[0], mesh.centre[1], mesh.centre[2], mesh.radius};
    if (withMirror) {
        s.radius += std::fabs(mesh.mirrorHeight - s.y);
        s.y = mesh.mirrorHeight;
    }
    return s;
}

// Identity transform rows and uniform scale 1 on zeroed parameters.
void InitIdentityParams(ks::VulkanModelParams& p)
{
    // Clears the light pointers as well as the numbers, so a block that was used before carries no
    // lights or vertex table over.
    std::memset(p.data, 0, sizeof p.data);
    p.data[0] = p.data[5] = p.data[10] = 1.0f;
    p.data[34] = 1.0f;
    p.vertexLights.reset();
    p.staticLighting = 0;
    p.lights.reset();
}

// The shader lighting parameters of a world mesh: its vertex normals and
// depths in the shared per-vertex table.
std::shared_ptr<ks::VulkanModelParams> MakeLightingParams(const WORLD_MESH& mesh)
{
    auto params = std::make_shared<ks::VulkanModelParams>();
    InitIdentityParams(*params);
    // Eight floats per vertex, indexed by the vertex number that BuildWorldPoly stores in the lit
    // vertex table. The last four stay 0 here; MakeDeformParams puts deformed positions there. The
    // max keeps a negative count from turning into a huge size.
    auto table = std::make_shared<std::vector<float>>(size_t(std::max<int16_t>(mesh.vertexCount, 0)) * 8, 0.0f);
    for (int16_t i = 0; i < mesh.vertexCount; ++i) {
        const WORLD_VERTEX& v = mesh.vertices[i];
        float* e = table->data() + size_t(i) * 8;
        e[0] = v.normal[0];
        e[1] = v.normal[1];
        e[2] = v.normal[2];
        e[3] = v.pos[2];
    }
    params->vertexLights = std::move(table);
    params->staticLighting = 1;
    return params;
}

// Per-frame parameters of a mesh deformed on the GPU: the vertex table
// supplies every vertex's deformed position.
std::shared_ptr<ks::VulkanModelParams> MakeDeformParams(const WORLD_MESH& mesh, const ks::VulkanModelParams& lit)
{
    // Works on a per-frame copy, so the cached lighting parameters keep their own table. The new
    // table is filled on every call because the deformed positions change while the cached
    // geometry stays the same.
    std::shared_ptr<ks::VulkanModelParams> params = AcquireModelParams();
    CopyModelParams(params.get(), &lit);
    params->data[44] = 3.0f;   // row 11 x: deformation mode, position from the vertex table
    auto table = std::make_shared<std::vector<float>>(size_t(std::max<int16_t>(mesh.vertexCount, 0)) * 8, 0.0f);
    for (int16_t i = 0; i < mesh.vertexCount; ++i) {
        const WORLD_VERTEX& v = mesh.vertices[i];
        float* e = table->data() + size_t(i) * 8;
        e[0] = v.normal[0];
        e[1] = v.normal[1];
        e[2] = v.normal[2];
        e[3] = v.pos[2];
        e[4] = v.deformed[0];
        e[5] = v.deformed[1];
        e[6] = v.deformed[2];
    }
    params->vertexLights = std::move(table);
    params->staticLighting = 0;
    RetainFrameResource(params);
    return params;
}

// The environment parameters shared by the glass of every mesh of a pass:
// eye-based coordinates that keep the vertex colour (mode 4).
std::shared_ptr<ks::VulkanModelParams> MakeGlassParams()
{
    // Holds the eye and camera of the current view, so one block serves all the glass of a pass
    // but cannot be carried over to another view.
    std::shared_ptr<ks::VulkanModelParams> params = AcquireModelParams();
    InitIdentityParams(*params);
    params->data[15] = 0.5f;   // row 3 w: u offset
    params->data[19] = 0.5f;   // row 4 w: v offset
    params->data[20] = gViewEye.x;
    params->data[21] = gViewEye.y;
    params->data[22] = gViewEye.z;
    params->data[23] = 0.5f;   // row 5 w: scale
    params->data[24] = gViewCameraMatrix.m[1][0];
    params->data[25] = gViewCameraMatrix.m[1][1];
    params->data[26] = gViewCameraMatrix.m[1][2];
    params->data[27] = 4.0f;   // row 6 w: environment mode
    RetainFrameResource(params);
    return params;
}

bool CacheKeysHold(const MeshGpuCache& cache, const WORLD_MESH& mesh)
{
    // Smaller y is higher, so an eye at y -50 is above a mirror at height 0. Crossing that height
    // changes the key, because reflected copies are built only for an eye above the mirror. Any
    // new setting that changes the built polygons needs a key in the comparison below.
    const uint8_t eyeAbove = gViewEye.y < mesh.mirrorHeight ? 1 : 0;
    return cache.visMask == gCameraVisiboxMask && cache.lit == mesh.lit &&
           cache.mirrorsSwitch == gRenderOptions.mirrors && cache.mirrorAdditive == gWorldMirror.enable &&
           cache.mirrorColour == gWorldMirror.opacityAlpha && cache.eyeAboveMirror == eyeAbove &&
           cache.fogColour == gDrawState.fogColour && cache.heightFogStart == gWorldMirror.vertFogStart &&
           cache.heightFogScale == gWorldMirror.vertFogScale;
}

// Lets a cache survive a change in the light list that left this mesh alone, for example a light
// moving at the far end of the level. The comparison is exact, and a different vertex count counts
// as changed.
bool SameLightSums(const MeshGpuCache& cache, const WORLD_MESH& mesh)
{
    if (cache.lightSums.size() != size_t(std::max<int16_t>(mesh.vertexCount, 0))) return false;
    for (size_t i = 0; i < cache.lightSums.size(); ++i) {
        const WORLD_VERTEX& v = mesh.vertices[i];
        const LIGHT_SUMS& s = cache.lightSums[i];
        if (s.red != v.lightRed || s.green != v.lightGreen || s.blue != v.lightBlue) return false;
    }
    return true;
}

// The current frame of an animated polygon's texture animation, or null.
const WORLD_TEXANIM_FRAME* AnimationFrame(const TEXTURE_ANIM* anim)
{
    // The animation's current pointer wins; the frame index is used only without one, and only
    // when it lies inside the frame table.
    if (!anim) return nullptr;
    if (anim->current) return anim->current;
    if (anim->frames && anim->frameIndex >= 0 && anim->frameIndex < anim->frameCount)
        return &anim->frames[anim->frameIndex];
    return nullptr;
}

TextureHandle* PageTexture(const RenderWorld& world, int32_t page)
{
    // A page outside the table gives no texture; BuildMirrorPoly relies on this when it passes -1
    // for an animation without a frame.
    return (page >= 0 && page < RENDER_WORLD_PAGES) ? world.pages[page] : nullptr;
}

// Everything one mesh needs while its polygons are built.
struct MeshDraw {
    const RenderWorld* world;
    WORLD_MESH* mesh;
    bool lit;                 // the CPU light sums are added
    bool deformedPositions;   // the deformed positions are drawn
    // Never true together with lit: the shader path sets mesh.lit to 0, since otherwise the lights
    // would be added both here and in the shader.
    bool shaderLit;
    std::shared_ptr<ks::VulkanModelParams> lighting;   // for this draw (the cache's or per-frame)
};

// The render polygon of one world polygon: its corners' positions, texture
// coordinates and colours (bytes blue, green, red, alpha, with the light sums
// when lit); alpha 255 unless translucent.
void BuildWorldPoly(const MeshDraw& d, int32_t index, const WORLD_POLY& wp, const WORLD_TEXANIM_FRAME* frame,
                    RenderPoly& rp)
{
    rp = RenderPoly{};
    const int corners = (wp.flags & POLY_QUAD) ? 4 : 3;
    rp.vertexCount = corners;
    // An animation frame replaces both the page and the corner coordinates, so the two always come
    // from the same source.
    rp.page = frame ? frame->texture : wp.texture;
    rp.texture = PageTexture(*d.world, rp.page);
    rp.flags = wp.flags;
    rp.sourceIndex = -1;
    const bool translucent = (wp.flags & POLY_TRANSLUCENT) != 0;
    for (int k = 0; k < corners; ++k) {
        const WORLD_VERTEX& v = *wp.v[k];
        RenderPolyVertex& out = rp.v[k];
        const float* p = d.deformedPositions ? v.deformed : v.pos;
        out.x = p[0];
        out.y = p[1];
        out.z = p[2];
        out.u = frame ? frame->uv[k][0] : wp.uv[k][0];
        out.v = frame ? frame->uv[k][1] : wp.uv[k][1];
        const uint32_t c = wp.colour[k];
        out.colour[0] = float(c & 0xFFu);
        out.colour[1] = float((c >> 8) & 0xFFu);
        out.colour[2] = float((c >> 16) & 0xFFu);
        out.colour[3] = translucent ? float(c >> 24) : 255.0f;
        if (d.lit) {
            out.colour[2] = Channel(out.colour[2], v.lightRed);
            out.colour[1] = Channel(out.colour[1], v.lightGreen);
            out.colour[0] = Channel(out.colour[0], v.lightBlue);
        }
    }
    if (d.shaderLit) {
        rp.params = d.lighting;
        rp.sourceIndex = index;
        // Each polygon owns four entries, so polygon 7 uses 28..31 and a triangle leaves the last
        // one untouched. The caller must have grown the table to four times the polygon count. The
        // colours go in without light sums and with red in the lowest byte, the reverse of the
        // render polygon's order.
        LIT_POLY_VERTEX* lit = &gLitPolyVertices[size_t(index) * 4];
        for (int k = 0; k < corners; ++k) {
            const uint32_t c = wp.colour[k];
            const uint32_t alpha = translucent ? (c >> 24) : 0xFFu;
            lit[k] = {rp.v[k].x, rp.v[k].y, rp.v[k].z,
                      ((c >> 16) & 0xFFu) | (c & 0xFF00u) | ((c & 0xFFu) << 16) | (alpha << 24),
                      uint32_t(wp.v[k] - d.mesh->vertices)};
        }
    }
}

// The environment-map layer of a polygon, or false when the eye sees the back
// of a one-sided polygon drawn on the CPU.
bool BuildEnvLayer(const MeshDraw& d, const WORLD_POLY& wp, const RenderPoly& rp, bool shaderEnv,
                   const std::shared_ptr<ks::VulkanModelParams>& envParams, TextureHandle* envTexture,
                   RenderPoly& layer)
{
    // The back-face test holds only for the present eye. A shader layer goes into the mesh's cache
    // and is drawn from other eye positions too, so it skips the test.
    if (!shaderEnv && IsRenderPolyFacingAway(rp)) return false;
    layer = rp;
    layer.envLayer = 1;
    layer.texture = envTexture;
    // The layer starts as a copy of the base polygon but must not keep its shader lighting: the
    // lit vertex table holds the base polygon's colours, not the environment colours.
    layer.params.reset();
    layer.sourceIndex = -1;
    if (shaderEnv) {
        layer.shaderEnv = 1;
        layer.params = envParams;
    }
    const VECTOR3 up = MatrixRow(gViewCameraMatrix, 1);
    for (int k = 0; k < rp.vertexCount; ++k) {
        const WORLD_VERTEX& v = *wp.v[k];
        RenderPolyVertex& out = layer.v[k];
        uint32_t colour = v.envColour;
        if (shaderEnv) {
            out.nx = v.normal[0];
            out.ny = v.normal[1];
            out.nz = v.normal[2];
        } else {
            const size_t index = size_t(wp.v[k] - d.mesh->vertices);
            ENV_UV& e = sEnvUv[index];
            // Polygons that share a vertex share its result. Comparing stamps spares clearing the
            // table for every mesh.
            if (e.stamp != sMeshStamp) {
                VECTOR3 dir = VECTOR3{out.x, out.y, out.z} - gViewEye;
                const float len = VectorLength(dir);
                if (len > 0.0f) dir = dir * (1.0f / len);
                // s and t are at right angles to the view direction, so a normal pointing straight
                // at the eye gives u = v = 0.5, the middle of the map. With unit normals neither
                // product exceeds 1 in size, which keeps both coordinates within 0..1.
                const VECTOR3 s = CrossProduct(up, dir), t = CrossProduct(dir, s);
                const VECTOR3 n{v.normal[0], v.normal[1], v.normal[2]};
                e.u = 0.5f + 0.5f * DotProduct(s, n);
                e.v = 0.5f + 0.5f * DotProduct(t, n);
                e.colour = v.envColour;
                e.stamp = sMeshStamp;
            }
            out.u = e.u;
            out.v = e.v;
            colour = e.colour;
        }
        out.colour[0] = float(colour & 0xFFu);
        out.colour[1] = float((colour >> 8) & 0xFFu);
        out.colour[2] = float((colour >> 16) & 0xFFu);
        out.colour[3] = 255.0f;
        if (d.lit) {
            out.colour[2] = Channel(out.colour[2], v.lightRed);
            out.colour[1] = Channel(out.colour[1], v.lightGreen);
            out.colour[0] = Channel(out.colour[0], v.lightBlue);
        }
    }
    return true;
}

// The reflected copy of a mirror polygon below the mirror height.
void BuildMirrorPoly(const MeshDraw& d, const WORLD_POLY& mp, RenderPoly& rp)
{
    rp = RenderPoly{};
    const int corners = (mp.flags & POLY_QUAD) ? 4 : 3;
    rp.vertexCount = corners;
    int32_t page = mp.texture;
    const WORLD_TEXANIM_FRAME* frame = nullptr;
    if (mp.flags & POLY_TEXTURE_ANIMATED) {
        // For an animated polygon the texture field is an index into gTextureAnims, not a page.
        frame = (page >= 0 && size_t(page) < gTextureAnims.size()) ? AnimationFrame(&gTextureAnims[size_t(page)])
                                                                  : nullptr;
        page = frame ? frame->texture : -1;
    }
    rp.page = page;
    rp.texture = PageTexture(*d.world, page);
    rp.flags = mp.flags;
    rp.mirrorCopy = 1;
    rp.mirrorHeight = d.mesh->mirrorHeight;
    rp.sourceIndex = -1;
    const bool translucent = (mp.flags & POLY_TRANSLUCENT) != 0;
    for (int k = 0; k < corners; ++k) {
        const WORLD_VERTEX& mv = *mp.v[k];
        const WORLD_VERTEX& src = mv.mirrorSource ? *mv.mirrorSource : mv;
        RenderPolyVertex& out = rp.v[k];
        if (d.deformedPositions) {
            out.x = src.deformed[0];
            // Moves the copy the opposite way to its source. With the mirror at 30, a source at
            // rest at 10 has its copy at 50; deformed to 8, the copy goes to 50 + 10 - 8 = 52, the
            // reflection of 8.
            out.y = mv.pos[1] + src.pos[1] - src.deformed[1];
            out.z = src.deformed[2];
        } else {
            out.x = mv.pos[0];
            out.y = mv.pos[1];
            out.z = mv.pos[2];
        }
        out.fog = mv.mirrorFade;
        out.u = frame ? frame->uv[k][0] : mp.uv[k][0];
        out.v = frame ? frame->uv[k][1] : mp.uv[k][1];
        const uint32_t c = mp.colour[k];
        out.colour[0] = float(c & 0xFFu);
        out.colour[1] = float((c >> 8) & 0xFFu);
        out.colour[2] = float((c >> 16) & 0xFFu);
        out.colour[3] = translucent ? float(c >> 24) : 255.0f;
        if (d.lit) {
            // The light sums come from the source vertex above the mirror, so the reflection is
            // lit like the surface it shows.
            out.colour[2] = Channel(out.colour[2], src.lightRed);
            out.colour[1] = Channel(out.colour[1], src.lightGreen);
            out.colour[0] = Channel(out.colour[0], src.lightBlue);
        }
    }
}

void FlushStreamed()
{
    // Draws what earlier meshes left in the list. It has to run before a cached mesh is drawn, to
    // keep mesh order, and before the lit vertex table is refilled.
    if (sStreamed.empty()) return;
    DrawRenderPolys(sStreamed, false, false, true);
    sStreamed.clear();
}

// The frontend world and the intro: the render world's own polygons, with
// the mirror surfaces and their reflected copies when mirrors are on.
void RenderWorldOnlyPass(RenderWorldHolder& holder, RenderWorld& world)
{
    if (gSession.gameMode == 11) BuildFrontendMirrorFaces(holder);
    // Copies the list because the flags and alpha of mirror surfaces are changed below; the
    // world's own polygons must stay as loaded for the next pass.
    sWorldOnly = world.polygons;
    gFaceQueueOpen = 1;
    const bool mirrors = gRenderOptions.mirrors != 0;
    const float mirrorAlpha = float(gWorldMirror.opacityAlpha >> 24);
    for (RenderPoly& p : sWorldOnly) {
        if (!(p.flags & POLY_MIRROR_SURFACE)) continue;
        // With mirrors off the surface stays opaque. With mirrors on it becomes translucent again,
        // with the alpha from the top byte of the mirror colour, so that the reflected copies show
        // through.
        p.flags &= ~(POLY_TRANSLUCENT | POLY_ADDITIVE);
        if (!mirrors) continue;
        p.flags |= POLY_TRANSLUCENT;
        if (gWorldMirror.enable) p.flags |= POLY_ADDITIVE;
        for (RenderPolyVertex& v : p.v) v.colour[3] = mirrorAlpha;
    }
    // Copies are added only where the mirror height is greater than the eye's y, which means the
    // eye is above the mirror.
    if (mirrors)
        for (const RenderPoly& p : world.mirrorPolygons)
            if (p.mirrorHeight > gViewEye.y) sWorldOnly.push_back(p);
    DrawRenderPolys(sWorldOnly, false, false, true);
    sWorldOnly.clear();
}

} // namespace

// For each mesh the lighting is settled before the choice between cache and stream, because a
// change in the kind of lighting releases the cache and mesh.lit is one of the keys it is checked
// by. A holder without a world draws nothing.
void RenderWorldPass(RenderWorldHolder& holder)
{
    RenderWorld* world = holder.World();
    if (!world) return;
    if (!world->worldMeshSetAttached) {
        RenderWorldOnlyPass(holder, *world);
        return;
    }
    const WORLD_PASS_SWITCHES& sw = WorldPassSwitches();
    WORLD_PASS_COUNTERS& count = gWorldPassCounters;
    count = WORLD_PASS_COUNTERS{};

    // 1. Scratch lists and budgets.
    sStreamed.clear();
    sEnvOverlay.clear();
    sDeferredEnv.clear();
    sEnvKey.clear();
    gEnvFaceCount = 0;
    gCacheBuildBudget = kCacheBuildsPerPass;
    if (gRenderTestMode) ++gWorldRevision;

    // 2. A page whose texture changed releases every cache of every view slot.
    bool pagesChanged = false;
    for (int i = 0; i < RENDER_WORLD_PAGES; ++i) {
        const uint32_t id = world->pages[i] ? world->pages[i]->id : 0;
        // The loop does not stop at the first difference: every id has to be recorded, or a second
        // changed page would release all the caches again on the next pass.
        if (id != world->cachedTextureIds[i]) pagesChanged = true;
        world->cachedTextureIds[i] = id;
    }
    if (pagesChanged) {
        ++gWorldRevision;
        for (auto& list : world->caches)
            for (MeshGpuCache& cache : list) ReleaseMeshGpuCache(cache);
    }

    // 3. The view slot's caches, one per mesh.
    WORLD_MESH* const meshes = world->worldMeshSet.meshes;
    const int32_t meshCount = meshes ? std::max(world->worldMeshSet.count, 0) : 0;
    std::vector<MeshGpuCache>& caches = world->caches[SceneViewSlot()];
    // The records about to be cut off by the resize are released first, while their GPU handles
    // are still at hand.
    for (size_t m = size_t(meshCount); m < caches.size(); ++m) ReleaseMeshGpuCache(caches[m]);
    caches.resize(size_t(meshCount));

    // 4. The light snapshot, byte for byte.
    const int32_t lightCount = gRenderOptions.dynamicLights ? std::max<int32_t>(gWorldLightCount, 0) : 0;
    // Turning dynamic lights off makes the count 0, so a list that had lights counts as changed
    // and the meshes are lit anew without them.
    bool lightsChanged = world->lightSnapshot.size() != size_t(lightCount);
    for (int32_t i = 0; i < lightCount && !lightsChanged; ++i)
        lightsChanged = std::memcmp(&world->lightSnapshot[size_t(i)], gWorldLightList[i], sizeof(LIGHT)) != 0;
    if (lightsChanged) {
        world->lightSnapshot.resize(size_t(lightCount));
        for (int32_t i = 0; i < lightCount; ++i) world->lightSnapshot[size_t(i)] = *gWorldLightList[i];
        // The generation tells every mesh in every view slot that its lighting may be out of date;
        // each mesh compares it with the number it was last lit under.
        ++world->lightGeneration;
        ++gLightListRevision;
    }
    const uint32_t generation = world->lightGeneration;

    // 5. 6. The mesh tree.
    const Clock::time_point t0 = Clock::now();
    if (world->treeMeshCount != meshCount) {
        sSpheres.resize(size_t(meshCount));
        // The tree uses the enlarged mirror sphere whatever the mirror switch and the eye height
        // are, so it stays valid when either changes. The tighter test per mesh comes later.
        for (int32_t m = 0; m < meshCount; ++m) sSpheres[size_t(m)] = MeshSphere(meshes[m], meshes[m].mirrorPolyCount > 0);
        world->meshTree.Build(sSpheres);
        world->treeMeshCount = meshCount;
    }

    // 7. Visibility.
    std::vector<uint32_t>& visible = world->visibleMeshes;
    visible.clear();
    if (!sw.flatVisibility && !gRenderTestMode) {
        if (!world->meshTree.nodes.empty()) world->meshTree.CollectVisible(0, visible);
        // The tree returns meshes in its own order; sorting restores mesh order, so both ways of
        // finding them draw in the same sequence.
        std::sort(visible.begin(), visible.end());
    } else {
        for (int32_t m = 0; m < meshCount; ++m) visible.push_back(uint32_t(m));
        // A count of 0 makes the next pass build the tree again.
        if (gRenderTestMode) world->treeMeshCount = 0;
    }

    // 8. The meshes.
    const bool mirrors = gRenderOptions.mirrors != 0;
    const bool envMapping = gRenderOptions.envMapping != 0;
    TextureHandle* const envTexture = gTexturePages[kStillEnvPage].texture;
    std::shared_ptr<ks::VulkanModelParams> glassParams;
    for (const uint32_t m : visible) {
        if (int32_t(m) >= meshCount) continue;
        WORLD_MESH& mesh = meshes[m];
        MeshGpuCache& cache = caches[m];
        const uint32_t polyCount = uint32_t(std::max<int16_t>(mesh.polyCount, 0));

        // Zone and view tests.
        if (mesh.visMask & gCameraVisiboxMask) {
            gHiddenFaceCount += polyCount;
            continue;
        }
        const bool eyeAboveMirror = mesh.mirrorHeight > gViewEye.y;
        const SPHERE s = MeshSphere(mesh, mirrors && mesh.mirrorPolyCount > 0 && eyeAboveMirror);
        const float centre[3] = {s.x, s.y, s.z};
        if (!SphereMayBeInView(centre, s.radius)) continue;

        // Classification, once per cache record.
        if (!cache.classified) {
            cache.classified = 1;
            cache.allOpaque = 1;
            cache.hasGlass = 0;
            cache.envPolys.clear();
            for (int32_t p = 0; p < int32_t(polyCount); ++p) {
                const uint16_t flags = mesh.polys[p].flags;
                if (flags & POLY_TRANSLUCENT) cache.allOpaque = 0;
                if (flags & POLY_ENV_MAPPED) {
                    cache.envPolys.push_back(p);
                    if (flags & POLY_TRANSLUCENT) cache.hasGlass = 1;
                }
            }
        }
        const bool animated = !mesh.texAnimPolys.empty();

        // Deformation on the GPU.
        const bool gpuDeform = !sw.streamDeformation && !sw.cpuLights && cache.allOpaque && mesh.deformState == 1 &&
                               gWorldMirror.vertFogScale == 0.0f && mesh.envVertexCount == 0 &&
                               mesh.mirrorPolyCount == 0 && !animated;
        // Runs once per cache record: geometry built before is released so that it is rebuilt for
        // use with the deformation table. Generation 0 stands for not lit yet and forces the
        // lighting step below.
        if (gpuDeform && !cache.gpuDeformPrepared) {
            ReleaseMeshGpuCache(cache);
            cache.polyOrder.clear();
            cache.lightingGeneration = 0;
            cache.gpuDeformPrepared = 1;
        }

        // Lighting: the shader's light snapshot, or the CPU light hook.
        const bool gpuLit = !sw.streamGeometry && !cache.alwaysStreamed &&
                            (cache.geometry != 0 || gCacheBuildBudget > 0) && gWorldPassHooks.countLightsOnWorldMesh &&
                            !sw.cpuLights && !gRenderTestMode && mesh.envVertexCount == 0 &&
                            mesh.mirrorPolyCount == 0 && (mesh.deformState == 0 || gpuDeform) && !animated &&
                            gModelOpacity == 1.0f;
        bool shaderLit = false;
        if (gpuLit) {
            if (cache.lightingGeneration != generation) {
                const uint16_t n = gWorldPassHooks.countLightsOnWorldMesh(&mesh);
                // Parameters are made only when a light reaches the mesh or deformation needs the
                // vertex table. Geometry built without them is released first. Once made they
                // stay, and a mesh that no light reaches any longer just gets a new snapshot.
                if ((n > 0 || gpuDeform) && !cache.lightingParams) {
                    ReleaseMeshGpuCache(cache);
                    cache.lightingParams = MakeLightingParams(mesh);
                }
                if (cache.lightingParams) {
                    PrepareLightSnapshot(&cache, gIdentityMatrix, VECTOR3{0.0f, 0.0f, 0.0f}, 0);
                    cache.lightingParams->lights = std::move(gLightSnapshot);
                    gLightSnapshot.reset();
                }
                cache.lightingGeneration = generation;
            }
            if (cache.lightingParams) RetainFrameResource(cache.lightingParams);
            mesh.lit = 0;
            // Without parameters no light reached the mesh, so a later switch to CPU lighting
            // under the same generation may reuse the result 0. With parameters, the branch below
            // sets this generation back to 0 and the CPU hook has to run.
            cache.cpuLightGeneration = generation;
            cache.cpuLightResult = 0;
            shaderLit = cache.lightingParams != nullptr;
        } else {
            if (cache.lightingParams) {
                // The cached geometry was built for shader lighting and cannot be drawn with CPU
                // light sums, so it goes together with its parameters.
                ReleaseMeshGpuCache(cache);
                cache.lightingParams.reset();
                cache.cpuLightGeneration = 0;
            }
            cache.lightingGeneration = 0;
            // The sums stay in the mesh's vertices between passes, so the hook runs only when the
            // light list has changed since this cache last called it.
            if (gWorldPassHooks.lightWorldMesh && cache.cpuLightGeneration != generation) {
                // Any count but 0 is lit, however many lights reached the mesh.
                cache.cpuLightResult = gWorldPassHooks.lightWorldMesh(&mesh) != 0 ? 1 : 0;
                cache.cpuLightGeneration = generation;
            }
            mesh.lit = cache.cpuLightResult;
        }

        // Deformed on the GPU only with shader lighting, which carries the
        // positions in its vertex table; otherwise the CPU draws them.
        const bool gpuDeformed = gpuDeform && shaderLit;
        MeshDraw d{world, &mesh, mesh.lit != 0, (mesh.deformState & 1) != 0 && !gpuDeformed, shaderLit,
                   cache.lightingParams};
        if (gpuDeformed) {
            count.deformedVertices += uint32_t(std::max<int16_t>(mesh.vertexCount, 0));
            d.lighting = MakeDeformParams(mesh, *cache.lightingParams);
        }
        if (shaderLit && gLitPolyVertices.size() < size_t(polyCount) * 4) gLitPolyVertices.resize(size_t(polyCount) * 4);

        // Glass: translucent environment-mapped polygons drawn by the shader.
        const bool glassEligible = cache.hasGlass && !sw.cpuWorldEnv && !sw.cpuWorldGlass && mesh.deformState == 0 &&
                                   !animated && !gRenderTestMode;
        const uint32_t envTextureId = (glassEligible && envMapping && envTexture) ? envTexture->id : 0;
        // Id 0 means no shader glass. The glass layers are part of the cached geometry, so turning
        // environment mapping on or off, or changing the map's texture, needs a rebuild.
        if (envTextureId != cache.envTextureId) {
            ReleaseMeshGpuCache(cache);
            cache.envTextureId = envTextureId;
        }
        if (envTextureId && !glassParams) glassParams = MakeGlassParams();

        // Cache, or stream.
        const bool cacheable = !sw.streamGeometry && !cache.alwaysStreamed &&
                               (mesh.deformState == 0 || gpuDeformed) && !animated &&
                               (!cache.hasGlass || glassEligible) && gModelOpacity == 1.0f &&
                               (cache.geometry != 0 || gCacheBuildBudget > 0);
        bool fromCache = false;
        if (cacheable) {
            // Empties the list before this mesh, for two reasons: earlier polygons are drawn ahead
            // of the cached mesh, and a rebuild below takes everything in the list as this mesh's
            // own.
            FlushStreamed();
            // A lit mesh also needs matching light: either the generation it was built under or,
            // failing that, equal sums at every vertex.
            const bool hit = cache.geometry != 0 && CacheKeysHold(cache, mesh) &&
                             (mesh.lit == 0 ||
                              (cache.cpuLightGeneration != 0 && cache.cpuLightGeneration == cache.builtLightGeneration) ||
                              SameLightSums(cache, mesh));
            if (hit) {
                // Records the new generation, so the next pass gets by with comparing two numbers
                // instead of all the sums.
                cache.builtLightGeneration = cache.cpuLightGeneration;
                count.hit += polyCount;
                DrawCachedMesh(cache, shaderLit ? d.lighting.get() : nullptr, glassParams.get());
                fromCache = true;
                // Once the shader layer is queued the mesh is finished. If it is refused, the
                // environment polygons are built on the CPU below.
                if (mesh.envVertexCount > 0 && envMapping && envTexture &&
                    DrawCachedMeshEnv(cache, mesh, generation, sDeferredEnv))
                    continue;
            } else {
                count.miss += polyCount;
            }
        } else {
            count.streamed += polyCount;
            // The first matching cause gets the count; a plain mesh that is streamed because the
            // build budget ran out falls under streamOther.
            if (mesh.deformState != 0 && !gpuDeformed) count.streamMesh += polyCount;
            else if (animated) count.streamAnimation += polyCount;
            else if (cache.hasGlass) count.streamEnvironment += polyCount;
            else count.streamOther += polyCount;
        }

        // The environment overlay stored with the cache under the view's key.
        bool keyBuilt = false;
        if (fromCache && envMapping && envTexture) {
            // The overlay's coordinates depend on the eye and camera, so it can be reused only
            // while the view and the lights stand still. Any movement changes the key and the
            // polygons are built again.
            sEnvKey.clear();
            AppendBytes(sEnvKey, gViewEye);
            AppendBytes(sEnvKey, gViewCameraMatrix);
            AppendBytes(sEnvKey, gCameraVisiboxMask);
            AppendBytes(sEnvKey, generation);
            AppendBytes(sEnvKey, envTexture);
            if (cache.envKey == sEnvKey) {
                sEnvOverlay.insert(sEnvOverlay.end(), cache.envOverlay.begin(), cache.envOverlay.end());
                gEnvFaceCount += cache.envOverlay.size();
                continue;
            }
            keyBuilt = true;
        }
        // Overlays of earlier meshes are already in the list; this marks where the current mesh's
        // part begins, for the copy into its cache.
        const size_t overlayStart = sEnvOverlay.size();

        // Texture animations.
        if (animated) {
            sPolyFrames.assign(polyCount, nullptr);
            for (const WORLD_TEXANIM_POLY& a : mesh.texAnimPolys) {
                // Turns the polygon pointer into an index; one that does not point into this
                // mesh's range is ignored. Polygons without an entry keep null and use their own
                // texture.
                const ptrdiff_t p = a.poly - mesh.polys;
                if (p >= 0 && p < ptrdiff_t(polyCount)) sPolyFrames[size_t(p)] = AnimationFrame(a.anim);
            }
        }

        // The polygons: only the environment-mapped ones of a cached mesh.
        ++sMeshStamp;
        // Skips 0 when the counter wraps, because 0 marks a vertex that was never computed.
        if (sMeshStamp == 0) ++sMeshStamp;
        if (sEnvUv.size() < size_t(std::max<int16_t>(mesh.vertexCount, 0)))
            sEnvUv.resize(size_t(mesh.vertexCount), ENV_UV{0, 0, 0, 0});
        // The base polygons of a cached mesh are already drawn, so only its environment layers are
        // left to build.
        const int32_t loopCount = fromCache ? int32_t(cache.envPolys.size()) : int32_t(polyCount);
        RenderPoly rp, layer;
        for (int32_t i = 0; i < loopCount; ++i) {
            const int32_t p = fromCache ? cache.envPolys[size_t(i)] : i;
            if (p < 0 || p >= int32_t(polyCount)) continue;
            const WORLD_POLY& wp = mesh.polys[p];
            // The cached geometry already contains the glass layers; adding them here would draw
            // them twice.
            if (fromCache && glassEligible && (wp.flags & POLY_TRANSLUCENT)) continue;
            if (wp.visMask & gCameraVisiboxMask) {
                ++gHiddenFaceCount;
                continue;
            }
            BuildWorldPoly(d, p, wp, animated ? sPolyFrames[size_t(p)] : nullptr, rp);
            if (!fromCache) sStreamed.push_back(rp);
            if (!envMapping || !(wp.flags & POLY_ENV_MAPPED) || !envTexture) continue;
            const bool shaderEnv = cacheable && glassEligible && (wp.flags & POLY_TRANSLUCENT);
            if (!BuildEnvLayer(d, wp, rp, shaderEnv, glassParams, envTexture, layer)) continue;
            if (!shaderEnv) ++gEnvFaceCount;
            if (wp.flags & POLY_TRANSLUCENT) {
                // A translucent polygon's layer follows its base directly in the streamed list, so
                // the two blend in order. Layers of opaque polygons wait in the overlay list until
                // the whole streamed world is drawn.
                layer.flags |= POLY_ADDITIVE;
                sStreamed.push_back(std::move(layer));
            } else {
                sEnvOverlay.push_back(std::move(layer));
            }
        }
        // Stored even when no layer was built, so a mesh whose environment faces are all hidden is
        // also skipped while the view stands still.
        if (keyBuilt) {
            cache.envKey = sEnvKey;
            cache.envOverlay.assign(sEnvOverlay.begin() + ptrdiff_t(overlayStart), sEnvOverlay.end());
        }

        // Floor-mirror copies.
        if (!fromCache && mirrors && eyeAboveMirror) {
            // A mesh drawn from its cache skips this, since its copies were in the list the cache
            // was built from.
            for (int16_t k = 0; k < mesh.mirrorPolyCount; ++k) {
                const WORLD_POLY& mp = mesh.mirrorPolys[k];
                if (mp.visMask & gCameraVisiboxMask) continue;
                sStreamed.emplace_back();
                BuildMirrorPoly(d, mp, sStreamed.back());
            }
        }

        // A cacheable mesh that missed builds its cache from what it streamed.
        if (cacheable && !fromCache) {
            // Only a first build is charged; rebuilding geometry that already exists is free of
            // the budget.
            if (cache.geometry == 0) --gCacheBuildBudget;
            BuildMeshCache(cache, mesh, sStreamed);
            // If the build left no geometry, the collected polygons are drawn directly, so the
            // mesh does not drop out of this frame.
            if (cache.geometry != 0) DrawCachedMesh(cache, shaderLit ? d.lighting.get() : nullptr, glassParams.get());
            else DrawRenderPolys(sStreamed, false, false, true);
            sStreamed.clear();
        }
        // The lit vertex table is refilled by the next mesh.
        if (shaderLit) FlushStreamed();
    }

    // 9. - 11. Instance polygons without an instance hook, the streamed list,
    // the environment overlays and the shader environment layers.
    if (!gWorldPassHooks.drawWorldInstances)
        for (const RenderPoly& p : world->polygons)
            if (p.instance) sStreamed.push_back(p);
    // The order matters: the overlays lie on surfaces that must already be drawn, and the deferred
    // shader layers follow them for the same reason.
    DrawRenderPolys(sStreamed, false, false, true);
    sStreamed.clear();
    DrawRenderPolys(sEnvOverlay, true, false, true);
    for (const DrawBatch& b : sDeferredEnv) SubmitBatchWithHook(b);
    sDeferredEnv.clear();

    // 12. The track instances.
    const Clock::time_point t1 = Clock::now();
    gModelDrawCount = gModelCacheHits = gModelCacheMisses = gModelCacheDisabled = 0;
    if (gWorldPassHooks.drawWorldInstances) {
        // The page table is lent to the hook for the length of the call and taken back at once, so
        // no pointer into this world is left behind.
        gInstancePageTable = world->pages;
        gWorldPassHooks.drawWorldInstances();
        gInstancePageTable = nullptr;
    }

    // 13. Statistics.
    if (std::getenv("KESTRUNE_PROFILE")) {
        // The counter is tested before it is raised, so the first pass prints and then every 600th
        // after it: passes 1, 601, 1201. The times are elapsed time on the CPU side, not GPU time.
        if (gWorldPassProfilePasses[0]++ % kProfileEvery == 0)
            std::printf("MODELS draws=%u hits=%u misses=%u disabled=%u\n", gModelDrawCount, gModelCacheHits,
                        gModelCacheMisses, gModelCacheDisabled);
        if (gWorldPassProfilePasses[1]++ % kProfileEvery == 0)
            std::printf("CACHE hit=%u miss=%u streamed=%u world=%.3f instances=%.3f ms deformedVertices=%u "
                        "streamMesh=%u streamAnimation=%u streamEnvironment=%u streamOther=%u\n",
                        count.hit, count.miss, count.streamed, Milliseconds(t0, t1), Milliseconds(t1, Clock::now()),
                        count.deformedVertices, count.streamMesh, count.streamAnimation, count.streamEnvironment,
                        count.streamOther);
    }
}

// Checks counters that are filled elsewhere, so it makes sense only after a view with mirrors has
// been drawn. Any of the three being zero throws std::runtime_error.
void CheckLevelMirrors()
{
    const long planes = long(gMirrorRegions.size());
    std::printf("Mirror planes=%ld reflected=%zu transparent=%zu\n", planes, gReflectedFaceCount,
                gTransparentFaceCount);
    // Flushed before the test, so the numbers are already written out if the exception ends the
    // program.
    std::fflush(stdout);
    if (planes == 0 || gReflectedFaceCount == 0 || gTransparentFaceCount == 0)
        throw std::runtime_error("Level mirror rendering missing");
}
