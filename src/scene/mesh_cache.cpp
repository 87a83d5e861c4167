/*
 * Bakes a mesh's polygons into one retained vertex buffer with batches over it, and replays these
 * when the mesh is drawn. BuildMeshCache orders the polygons, records the state they were built
 * under, and splits them into opaque batches and translucent faces that share the geometry.
 * DrawCachedMesh submits the opaque batches first, then draws the translucent faces at once,
 * queues them as a job, or adds them one by one with their depth from a culled list kept per view
 * slot. Those lists hold indices into the translucent face list, so a build invalidates them. The
 * rest releases this state, resets the frame lists and draws single polygons.
 */
#include "scene/mesh_cache.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "level/models.h"
#include "level/render_world.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "platform/env_switch.h"
#include "race/race_services.h"
#include "render/renderer.h"
#include "scene/light_snapshots.h"
#include "scene/scene_services.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"

namespace {

constexpr float kModelAlphaReference = 128.0f / 255.0f;
constexpr size_t kDirectFaceLimit = 512;
// Candidate inspections and box tests both draw on this one budget, which covers the whole mesh
// and is not renewed per texture group.
constexpr int32_t kRegroupBudget = 32768;
constexpr int32_t kRegroupWindow = 1024;
constexpr float kOverlapSlack = 0.01f;

bool DeferTransparency()
{
    static const bool on = IsEnvSwitchSet("KESTRUNE_DEFER_TRANSPARENCY");
    return on;
}

bool IsOpaque(const RenderPoly& p) { return !(p.flags & POLY_TRANSLUCENT); }
bool IsDoubleSided(const RenderPoly& p) { return (p.flags & POLY_DOUBLE_SIDED) != 0; }

struct PolyBox {
    float min[3], max[3];
};

// The box starts at corner 0 and the count is clamped to 1..4, so a polygon with no vertices gets
// the point box of corner 0 and no index leaves the corner array.
PolyBox BoxOf(const RenderPoly& p)
{
    PolyBox b{{p.v[0].x, p.v[0].y, p.v[0].z}, {p.v[0].x, p.v[0].y, p.v[0].z}};
    const int n = std::clamp(p.vertexCount, 1, 4);
    for (int k = 1; k < n; ++k) {
        const float c[3] = {p.v[k].x, p.v[k].y, p.v[k].z};
        for (int a = 0; a < 3; ++a) {
            b.min[a] = std::min(b.min[a], c[a]);
            b.max[a] = std::max(b.max[a], c[a]);
        }
    }
    return b;
}

// One axis with a gap wider than the slack is enough to separate the boxes. Boxes 0.005 apart
// still count as touching, so neighbouring polygons keep their order despite rounding.
bool Overlap(const PolyBox& a, const PolyBox& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.min[k] > b.max[k] + kOverlapSlack || b.min[k] > a.max[k] + kOverlapSlack) return false;
    return true;
}

// Scratch of the cache builds; keeps its capacity.
std::vector<PolyBox> sBoxes;
std::vector<uint8_t> sPlaced;
std::vector<DrawVertex> sVertices;

// Opaque polygons grouped by texture within a window, never moving one in front
// of an earlier unplaced opaque polygon whose box it touches; the translucent
// polygons follow in polygon order.
void RegroupPolygons(const std::vector<RenderPoly>& polys, std::vector<int32_t>& order)
{
    const size_t n = polys.size();
    order.clear();
    sBoxes.resize(n);
    sPlaced.assign(n, 0);
    for (size_t i = 0; i < n; ++i) sBoxes[i] = BoxOf(polys[i]);
    int32_t budget = kRegroupBudget;
    bool exhausted = false;
    // Each unplaced opaque polygon opens a group and pulls matching later ones forward. With
    // textures A, B, A and no boxes touching, the order becomes 0, 2, 1; if polygon 2 touches
    // polygon 1, it stays 0, 1, 2.
    for (size_t g = 0; g < n; ++g) {
        if (sPlaced[g] || !IsOpaque(polys[g])) continue;
        sPlaced[g] = 1;
        order.push_back(int32_t(g));
        // Once the budget is spent the loop goes on without searching, so the remaining opaque
        // polygons are still placed, in polygon order.
        if (exhausted) continue;
        const RenderPoly& first = polys[g];
        const size_t end = std::min(n, g + 1 + size_t(kRegroupWindow));
        for (size_t c = g + 1; c < end && !exhausted; ++c) {
            if (--budget < 0) {
                exhausted = true;
                break;
            }
            const RenderPoly& cand = polys[c];
            if (sPlaced[c] || !IsOpaque(cand) || cand.texture != first.texture ||
                IsDoubleSided(cand) != IsDoubleSided(first) || cand.mirrorCopy != first.mirrorCopy)
                continue;
            bool blocked = false;
            // Only unplaced polygons between the group's first and the candidate can be overtaken;
            // those already placed come earlier in the order anyway.
            for (size_t p = g + 1; p < c && !blocked; ++p) {
                if (sPlaced[p] || !IsOpaque(polys[p])) continue;
                if (--budget < 0) {
                    exhausted = true;
                    break;
                }
                blocked = Overlap(sBoxes[p], sBoxes[c]);
            }
            // This exit has to come before the placement: when the budget runs out during the
            // scan, blocked may still be false although not every box was tested.
            if (exhausted) break;
            if (blocked) continue;
            sPlaced[c] = 1;
            order.push_back(int32_t(c));
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (!IsOpaque(polys[i])) order.push_back(int32_t(i));
}

// The triangles of a double-sided polygon again, first and third corner
// exchanged, so that both sides draw with back faces culled.
void AppendReversed(std::vector<DrawVertex>& vertices, size_t first, uint32_t count)
{
    // The corners are copied by value because push_back may move the vector's storage, which would
    // leave references dangling. A quad's 6 vertices become 12.
    for (uint32_t t = 0; t < count; t += 3) {
        const DrawVertex a = vertices[first + t], b = vertices[first + t + 1], c = vertices[first + t + 2];
        vertices.push_back(c);
        vertices.push_back(b);
        vertices.push_back(a);
    }
}

PreparedFace MakePreparedFace(const RenderPoly& poly, const DrawBatch& batch)
{
    PreparedFace f{};
    f.batch = batch;
    f.centroid = PolyCentroid(poly);
    f.facing = MakeFaceFacing(poly);
    f.flags = poly.flags;
    f.reflected = poly.mirrorCopy;
    f.quad = poly.vertexCount == 4 ? 1 : 0;
    f.firstFlush = (poly.mirrorCopy || (poly.flags & POLY_MIRROR_SURFACE)) ? 1 : 0;
    f.envParams = poly.shaderEnv;
    return f;
}

void ResetView(PreparedFaceView& view)
{
    std::memset(view.key, 0, sizeof view.key);
    view.valid = 0;
    view.mirrored = 0;
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<PreparedFaceView::Entry>().swap(view.faces);
    view.reflectedCount = 0;
    view.transparentCount = 0;
}

// Clears just the flag; the entry vectors keep their storage for the next fill in DrawCachedMesh.
void InvalidateViews(MeshGpuCache& cache)
{
    for (PreparedFaceView& view : cache.views) view.valid = 0;
}

// What a cache keeps alive for the frame whenever it is drawn.
struct CacheFrameHold {
    std::shared_ptr<const PreparedFaceList> faces;
    std::shared_ptr<ks::VulkanModelParams> lighting;
};

// A reflection turns the winding round, and so does a mirrored session, so the two cancel: a
// reflected face in a mirrored session gives 1 != 1, false, and is tested like an ordinary face.
// Double-sided faces are not culled.
bool FacingCulled(const PreparedFace& face, bool mirrored, const VECTOR3& eye)
{
    return !(face.flags & POLY_DOUBLE_SIDED) &&
           FacesAwayFromEye(face.facing.origin, face.facing, face.quad != 0, (face.reflected != 0) != mirrored, eye);
}

std::unordered_set<const MODEL*> sDynamicModels;

} // namespace

// ---- Build ---------------------------------------------------------------------------

void BuildMeshCache(MeshGpuCache& cache, const WORLD_MESH& mesh, const std::vector<RenderPoly>& polys)
{
    // An eye exactly at the mirror height counts as not above. The side is part of the key:
    // crossing the height makes the stored order stale.
    const uint8_t eyeAbove = gViewEye.y < mesh.mirrorHeight ? 1 : 0;
    const size_t n = polys.size();

    // 1. Order.
    const bool stale = cache.polyOrder.size() != n || cache.visMask != gCameraVisiboxMask ||
                       cache.mirrorsSwitch != gRenderOptions.mirrors || cache.eyeAboveMirror != eyeAbove;
    // Here polyOrder[i] is i, whatever an earlier build left there. Other meshes regroup only when
    // the count, visibility mask, mirror switch or eye side has changed, since the search is
    // costly; otherwise the stored order is used again.
    if (cache.gpuDeformPrepared || cache.hasGlass) {
        cache.polyOrder.resize(n);
        for (size_t i = 0; i < n; ++i) cache.polyOrder[i] = int32_t(i);
    } else if (stale) {
        RegroupPolygons(polys, cache.polyOrder);
    }

    // 2. Keys.
    cache.visMask = gCameraVisiboxMask;
    cache.lit = mesh.lit;
    cache.mirrorsSwitch = gRenderOptions.mirrors;
    cache.mirrorAdditive = gWorldMirror.enable;
    cache.mirrorColour = gWorldMirror.opacityAlpha;
    cache.fogColour = gDrawState.fogColour;
    cache.heightFogStart = gWorldMirror.vertFogStart;
    cache.heightFogScale = gWorldMirror.vertFogScale;
    cache.eyeAboveMirror = eyeAbove;
    cache.builtLightGeneration = cache.cpuLightGeneration;
    cache.reflectedCount = 0;
    cache.shaderEnvCount = 0;
    cache.lightSums.clear();
    if (mesh.lit && mesh.vertices)
        for (int i = 0; i < mesh.vertexCount; ++i)
            cache.lightSums.push_back({mesh.vertices[i].lightRed, mesh.vertices[i].lightGreen, mesh.vertices[i].lightBlue});

    // 3. Batches.
    cache.opaqueBatches.clear();
    cache.glassFaces.clear();
    cache.translucentPolys.clear();
    const bool glass = cache.hasGlass != 0;
    CameraUniforms camera;
    FillCameraUniforms(&camera, 0.0f);
    const CameraUniforms* uniforms = InternCameraUniforms(camera);
    sVertices.clear();
    for (int32_t index : cache.polyOrder) {
        const RenderPoly& poly = polys[size_t(index)];
        if (poly.vertexCount == 0) continue;
        if (poly.mirrorCopy) ++cache.reflectedCount;
        if (poly.shaderEnv) ++cache.shaderEnvCount;
        const uint32_t count = poly.vertexCount == 4 ? 6 : 3;
        // The start is kept as an index, and the data pointer is taken after the resize, because
        // growing the vector may move its storage.
        const size_t first = sVertices.size();
        sVertices.resize(first + count);
        DrawBatch batch{};
        BuildPolyBatch(poly, !IsOpaque(poly), &batch, sVertices.data() + first, false, false, uniforms);
        batch.firstVertex = uint32_t(first);
        batch.geometry = 0;
        // The reversed copies lie directly behind the originals, so one batch covers both sides: a
        // double-sided quad takes 12 vertices. Double-sided glass keeps its single set.
        if (IsDoubleSided(poly) && !glass) {
            AppendReversed(sVertices, first, count);
            batch.vertexCount = count * 2;
            batch.cullMode = poly.mirrorCopy ? 2 : 1;
        }
        if (IsOpaque(poly)) {
            // Batches merge only when their vertices are contiguous: one starting at 0 with 6
            // vertices takes in a neighbour starting at 6, giving 12. Glass is not merged, because
            // DrawCachedMesh tests the facing of each batch through the glass face at the same
            // index.
            DrawBatch* last = cache.opaqueBatches.empty() ? nullptr : &cache.opaqueBatches.back();
            if (!glass && last && last->firstVertex + last->vertexCount == batch.firstVertex &&
                last->texture == batch.texture && last->cullMode == batch.cullMode) {
                last->vertexCount += batch.vertexCount;
            } else {
                cache.opaqueBatches.push_back(batch);
                if (glass) cache.glassFaces.push_back(MakePreparedFace(poly, batch));
            }
        } else {
            RenderPoly copy = poly;
            // The vertex offset is known now, but the geometry handle is not; step 7 fills it in
            // once the buffer exists.
            copy.firstRetainedVertex = uint32_t(first);
            cache.translucentPolys.push_back(std::move(copy));
        }
    }

    // 4. Geometry.
    if (cache.geometry) ReleaseRetainedGeometry(cache.geometry);
    // Zeroed before the empty test, so that a mesh without vertices does not keep the released
    // handle.
    cache.geometry = 0;
    if (!sVertices.empty()) {
        cache.geometry = CreateRetainedGeometry(sVertices);
        if (cache.geometry == 0) {
            // Without a buffer the batches and translucent polygons are emptied together, which
            // makes DrawCachedMesh return at its first test. The alwaysStreamed mark is what
            // remains for the caller to see.
            cache.alwaysStreamed = 1;
            cache.opaqueBatches.clear();
            cache.glassFaces.clear();
            cache.translucentPolys.clear();
            cache.translucentFaces.reset();
            for (PreparedFaceView& view : cache.views) ResetView(view);
            return;
        }
    }

    // 5. Opaque batches on the geometry.
    for (DrawBatch& b : cache.opaqueBatches) {
        // Step 3 built these batches with geometry 0, so the handle has to be set before they are
        // resolved.
        b.geometry = cache.geometry;
        ResolveRetainedBatch(b);
    }

    // 6. Draw packets for the batches that need no facing test.
    if (cache.glassFaces.empty()) {
        // An empty glassFaces list means that no opaque batch needs a facing test, so all of them
        // can go into packets together.
        BuildRetainedDrawPackets(cache.opaqueBatches);
    } else {
        std::vector<DrawBatch> batches;
        std::vector<PreparedFace> faces;
        std::vector<DrawBatch> run;
        size_t i = 0;
        while (i < cache.opaqueBatches.size()) {
            if (!(cache.glassFaces[i].flags & POLY_DOUBLE_SIDED)) {
                batches.push_back(cache.opaqueBatches[i]);
                faces.push_back(cache.glassFaces[i]);
                ++i;
                continue;
            }
            // Consecutive double-sided glass goes into packets as one run. The number of batches
            // may differ afterwards, so each resulting batch gets a copy of the run's first face;
            // its double-sided flag keeps FacingCulled from rejecting it, whatever its facing
            // data.
            const PreparedFace runFace = cache.glassFaces[i];
            run.clear();
            while (i < cache.opaqueBatches.size() && (cache.glassFaces[i].flags & POLY_DOUBLE_SIDED))
                run.push_back(cache.opaqueBatches[i++]);
            BuildRetainedDrawPackets(run);
            for (const DrawBatch& b : run) {
                batches.push_back(b);
                faces.push_back(runFace);
                faces.back().batch = b;
            }
        }
        // Both lists are replaced together, since DrawCachedMesh pairs them by index.
        cache.opaqueBatches = std::move(batches);
        cache.glassFaces = std::move(faces);
    }

    // 7. Translucent faces.
    auto faces = std::make_shared<PreparedFaceList>();
    faces->reserve(cache.translucentPolys.size());
    for (RenderPoly& poly : cache.translucentPolys) {
        poly.geometry = cache.geometry;
        DrawBatch batch{};
        // No vertex output is asked for: the vertices went into the shared buffer in step 3, and
        // this batch refers to them through the polygon's geometry and offset.
        BuildPolyBatch(poly, true, &batch, nullptr, false, false, nullptr);
        if (IsDoubleSided(poly) && !glass) {
            // The batch is made afresh from the polygon, so the count is doubled again to take in
            // the reversed triangles that step 3 appended.
            batch.vertexCount *= 2;
            batch.cullMode = poly.mirrorCopy ? 2 : 1;
        }
        ResolveRetainedBatch(batch);
        faces->push_back(MakePreparedFace(poly, batch));
    }
    // A new list replaces the old one instead of changing it, so frame records that still share
    // the old list keep valid faces.
    cache.translucentFaces = std::move(faces);
    InvalidateViews(cache);
    // Bundles the face list and the lighting parameters, as they stand at this build, behind one
    // pointer that DrawCachedMesh can retain for the frame in a single call.
    auto hold = std::make_shared<CacheFrameHold>();
    hold->faces = cache.translucentFaces;
    hold->lighting = cache.lightingParams;
    cache.keepAlive = std::move(hold);
}

// ---- Draw ----------------------------------------------------------------------------

void DrawCachedMesh(MeshGpuCache& cache, ks::VulkanModelParams* lighting, ks::VulkanModelParams* environment)
{
    if (cache.opaqueBatches.empty() && cache.translucentPolys.empty()) return;
    if (cache.keepAlive) RetainFrameResource(cache.keepAlive);
    gEnvFaceCount += size_t(cache.shaderEnvCount);
    gReflectedFaceCount += size_t(cache.reflectedCount);
    CameraUniforms camera;
    FillCameraUniforms(&camera, 0.0f);
    const CameraUniforms* uniforms = InternCameraUniforms(camera);
    const bool mirrored = gSession.mirror != 0;
    const VECTOR3 eye = gViewEye;

    for (size_t i = 0; i < cache.opaqueBatches.size(); ++i) {
        // For meshes without glass the face list is empty, so the size test skips the facing test
        // altogether.
        if (i < cache.glassFaces.size() && FacingCulled(cache.glassFaces[i], mirrored, eye)) continue;
        // The cached batch stays untouched; the copy takes this view's camera in place of the one
        // it was built with.
        DrawBatch b = cache.opaqueBatches[i];
        b.camera = uniforms;
        b.alphaReference = kModelAlphaReference;
        if (lighting) b.parameters = lighting;
        SubmitBatchWithHook(b);
    }

    // With neither world data nor an open face queue, the translucent polygons are drawn right
    // away and the per-view lists are not used.
    if (!gWorldDataPresent && !gFaceQueueOpen) {
        DrawRenderPolys(cache.translucentPolys, false, false, false);
        return;
    }
    const std::shared_ptr<const PreparedFaceList>& faces = cache.translucentFaces;
    if (!faces || faces->empty()) return;
    // A list of 511 faces still takes the per-view path below; one of 512 goes to the queue whole,
    // without culling or depths being worked out here.
    if (DeferTransparency() || faces->size() >= kDirectFaceLimit) {
        QueueFaceJob(faces, uniforms, lighting, environment, kModelAlphaReference);
        return;
    }

    float row[4];
    CurrentViewDepthRow(row);
    const float key[7] = {eye.x, eye.y, eye.z, row[0], row[1], row[2], row[3]};
    // Each view slot has its own list, so drawing several views in a frame does not make them
    // overwrite one another. The key is compared bit for bit: any change of the eye or the depth
    // row refills the list.
    PreparedFaceView& view = cache.views[SceneViewSlot()];
    if (!view.valid || view.mirrored != uint8_t(mirrored) || std::memcmp(view.key, key, sizeof key) != 0) {
        std::memcpy(view.key, key, sizeof key);
        view.valid = 1;
        view.mirrored = uint8_t(mirrored);
        view.faces.clear();
        view.reflectedCount = 0;
        view.transparentCount = 0;
        for (size_t i = 0; i < faces->size(); ++i) {
            const PreparedFace& face = (*faces)[i];
            if (FacingCulled(face, mirrored, eye)) continue;
            view.faces.push_back({uint32_t(i), ViewDepth(face.centroid, row)});
            if (face.reflected) ++view.reflectedCount;
            if (face.flags & POLY_TRANSLUCENT) ++view.transparentCount;
        }
    }
    // The records added below may outlast this cache's own reference to the list, so a shared
    // reference is kept beside them.
    gFaceRecordKeepAlive.push_back(faces);
    for (const PreparedFaceView::Entry& e : view.faces) {
        const PreparedFace& face = (*faces)[e.face];
        DrawBatch b = face.batch;
        b.camera = uniforms;
        // Environment-mapped faces take the environment block even when it is null; the others
        // keep the parameters from the build when no lighting is passed.
        if (face.envParams) b.parameters = environment;
        else if (lighting) b.parameters = lighting;
        if (b.useVertexAlpha == 0) b.alphaReference = kModelAlphaReference;
        AddTransparentFace(e.depth, b, face.firstFlush);
    }
    // The counts were stored with the list, so a reused view adds the same totals without walking
    // its faces again.
    gReflectedFaceCount += size_t(view.reflectedCount);
    gTransparentFaceCount += size_t(view.transparentCount);
}

// ---- Release and reset ----------------------------------------------------------------

void ReleaseMeshGpuCache(MeshGpuCache& cache)
{
    // The handles are zeroed after the release, so a second call releases nothing. The polygon
    // order and the alwaysStreamed mark are left as they are.
    if (cache.geometry) ReleaseRetainedGeometry(cache.geometry);
    if (cache.envGeometry) ReleaseRetainedGeometry(cache.envGeometry);
    cache.geometry = 0;
    cache.envGeometry = 0;
    cache.envBatches.clear();
    cache.opaqueBatches.clear();
    cache.glassFaces.clear();
    cache.translucentPolys.clear();
    cache.envOverlay.clear();
    cache.envKey.clear();
    cache.envParams.reset();
    cache.translucentFaces.reset();
    cache.keepAlive.reset();
    cache.envLightGeneration = 0;
    for (PreparedFaceView& view : cache.views) ResetView(view);
}

void ResetFrameRenderLists(RenderWorldHolder& holder, const WORLD_MESH_SET* meshes)
{
    // Raising both revisions makes whatever was stamped with the earlier values compare as out of
    // date.
    ++gWorldRevision;
    ++gLightListRevision;
    gTriangleBatchHook = nullptr;
    ClearLightSnapshots();
    ClearFrameFaceLists();
    RenderWorld* world = holder.World();
    if (world) world->ReleaseGpuResources();
    gTransparentFaceCount = 0;
    gRippleUpdateCount = 0;
    gHiddenFaceCount = 0;
    gReflectedFaceCount = 0;
    if (world) {
        world->worldMeshSet = meshes ? *meshes : WORLD_MESH_SET{nullptr, 0};
        world->worldMeshSetAttached = meshes ? 1 : 0;
    }
    // Follows the meshes argument even when the holder has no world; DrawCachedMesh reads this
    // flag to choose how translucent polygons are drawn.
    gWorldDataPresent = meshes ? 1 : 0;
}

// ---- Small pieces ---------------------------------------------------------------------

void CopyRenderPoly(RenderPoly* dst, const RenderPoly* src)
{
    *dst = *src;
}

void CopyModelParams(ks::VulkanModelParams* dst, const ks::VulkanModelParams* src)
{
    // Copies the data block and the three members below; any other member of dst keeps its value.
    std::memcpy(dst->data, src->data, sizeof dst->data);
    dst->vertexLights = src->vertexLights;
    dst->staticLighting = src->staticLighting;
    dst->lights = src->lights;
}

void DrawPolygon(const float* positions, const DrawVertex* vertices, int32_t count, int32_t page,
                 uint8_t textureFlag)
{
    if (count != 3 && count != 4) return;
    static std::vector<RenderPoly> one(1);
    RenderPoly& p = one[0];
    // The static element still holds the polygon of the previous call, so it is reset before being
    // filled. Sharing it saves an allocation per call but means that calls must not overlap.
    p = RenderPoly{};
    p.vertexCount = count;
    p.flags = POLY_DOUBLE_SIDED | (count == 4 ? POLY_QUAD : 0u);
    p.page = page;
    // A page outside the table gives no texture instead of an access past its end.
    p.texture = (page >= 0 && page < TEXTURE_PAGE_COUNT) ? gTexturePages[page].texture : nullptr;
    p.textureFlag = textureFlag;
    p.sourceIndex = -1;
    for (int k = 0; k < count; ++k) {
        RenderPolyVertex& v = p.v[k];
        v.x = positions[3 * k];
        v.y = positions[3 * k + 1];
        v.z = positions[3 * k + 2];
        v.u = vertices[k].u;
        v.v = vertices[k].v;
        // The lowest byte is channel 0: colour 0x204080 gives 128, 64, 32. The top byte is
        // ignored, and the fourth channel is set to 255 below.
        for (int ch = 0; ch < 3; ++ch) v.colour[ch] = float((vertices[k].colour >> (8 * ch)) & 0xFFu);
        v.colour[3] = 255.0f;
    }
    const uint8_t worldPresent = gWorldDataPresent;
    gWorldDataPresent = 0;
    DrawRenderPolys(one, false, false, true);
    // Restores the saved value instead of writing 1, so a call made while no world is attached
    // leaves the flag at 0.
    gWorldDataPresent = worldPresent;
}

void SetDynamicModel(MODEL* model, bool dynamic)
{
    // The set stores the address without owning the model; marking a model twice or unmarking an
    // unknown one changes nothing.
    if (dynamic) sDynamicModels.insert(model);
    else sDynamicModels.erase(model);
}

bool IsDynamicModel(const MODEL* model)
{
    return sDynamicModels.count(model) != 0;
}
