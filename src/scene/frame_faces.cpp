// The frame transparency list: queued faces, deferred face jobs, the two
// flushes of a view and the effect-triangle hook.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "platform/job_worker.h"
#include "platform/env_switch.h"
#include "race/race_services.h"
#include "render/renderer.h"
#include "scene/face_grouping.h"
#include "scene/face_preparation.h"
#include "scene/scene_services.h"
#include "scene/scene_state.h"
#include "scene/view_state.h"

// Batches and flags run in parallel: entry n of both belongs to face n. While faces are being
// queued the key list has the same length too, and AddTransparentFace and QueueFaceJob rely on
// that to number new faces.
std::vector<DrawBatch> gTransparentBatches;
std::vector<uint8_t> gTransparentFaceFlags;
std::vector<PendingFaceJob> gPendingFaceJobs;
// These references outlast the first flush of a view, which drops only the jobs' own ones;
// ClearFrameFaceLists releases them.
std::vector<std::shared_ptr<const PreparedFaceList>> gFaceRecordKeepAlive;
FACE_GROUPING_STATS gFaceGroupingStats;

namespace {

// Both minimums must be reached before the worker is used. The key count includes faces queued
// directly, not just the slots of the jobs.
constexpr size_t kWorkerMinimumJobs = 4;
constexpr size_t kWorkerMinimumKeys = 2048;
constexpr uint32_t kProfileEvery = 600;

bool SerialPreparation()
{
    static const bool on = IsEnvSwitchSet("KESTRUNE_SERIAL_PREPARATION");
    return on;
}

bool SplitEffectTrianglesAlways()
{
    static const bool on = IsEnvSwitchSet("KESTRUNE_SPLIT_EFFECT_TRIANGLES");
    return on;
}

// Indexed by SceneViewSlot, which must stay in 0..3. Both flushes of a view use the cache of the
// same slot.
TransparentOrderCache sOrderCaches[4];
std::vector<DrawBatch> sBatchScratch;
uint32_t sProfileFlushes = 0;

// The worker's part of a flush: jobs [sWorkerFirst, sWorkerEnd). Set before the
// post and cleared after the wait.
size_t sWorkerFirst = 0, sWorkerEnd = 0;
// Guards the range above: RunWorkerTask does nothing while it is false.
bool sWorkerHasTask = false;

// A face drawn from vertices of the frame list that can be drawn from a copy.
bool Relocatable(const DrawBatch& b, size_t frameVertices)
{
    // The range must end inside the list as it stood before any copy was appended. The sum is
    // taken in size_t so that a large firstVertex does not wrap in 32 bits.
    return b.geometry == 0 && b.drawPacket == 0 && b.retainedDraw == 0 &&
           size_t(b.firstVertex) + b.vertexCount <= frameVertices;
}

// Canvas units by which a face's rectangle grows to meet the faces near it.
// Faces more than a pixel of the drawable apart share no pixel, not even one
// sample of one; a quarter pixel and half a canvas unit more cover the
// back-ends' own rounding of the transforms.
float FaceMargin()
{
    int32_t width = 0, height = 0;
    if (gRenderer) GetRenderFrameSize(*gRenderer, width, height);
    if (width <= 0 || height <= 0) width = 640, height = 480;   // no size known: the canvas's
    // A share that is zero, negative or not a number counts as the full frame, which keeps the
    // divisions below meaningful.
    const float shareX = gCanvasTransform[2] > 0.0f ? gCanvasTransform[2] : 1.0f;
    const float shareY = gCanvasTransform[3] > 0.0f ? gCanvasTransform[3] : 1.0f;
    // The coarser axis decides. A 640x480 frame with full shares has 1 unit per pixel and a margin
    // of 1.75; at 1280x960 it is 0.5 units and 1.125.
    const float unitsPerPixel = std::max(640.0f / std::max(1.0f, float(width) * shareX),
                                         480.0f / std::max(1.0f, float(height) * shareY));
    return 0.5f + 1.25f * unitsPerPixel;
}

std::vector<const DrawBatch*> sSelected;
std::vector<FACE_EXTENT> sExtents;
std::vector<uint8_t> sMovable;
std::vector<uint32_t> sDrawOrder;

// Submits the ordered faces, only the marked ones when `markedOnly`. Faces
// whose vertices lie in the frame list are drawn from copies made in drawing
// order, grouped by state where faces lie apart on the screen (face_grouping.h),
// so that faces of one state become one batch (a route arrow's or a skid
// mark's triangles, sorted one by one, would otherwise each be a draw).
void SubmitOrderedFaces(bool markedOnly)
{
    // Everything from here on in the vertex list will be copies, so this is also the limit that
    // Relocatable tests against.
    const size_t base = gFrameVertices.size();
    sSelected.clear();
    sExtents.clear();
    sMovable.clear();
    size_t copies = 0;
    for (const TRANSPARENT_KEY& k : gTransparentKeys) {
        if (markedOnly && !gTransparentFaceFlags[size_t(k.face)]) continue;
        const DrawBatch& b = gTransparentBatches[size_t(k.face)];
        const bool movable = Relocatable(b, base);
        // Points into gTransparentBatches, so that list must not grow or shrink until the last
        // face is submitted.
        sSelected.push_back(&b);
        sMovable.push_back(movable ? 1 : 0);
        // A face that stays where it is gets an unknown extent, and therefore neither passes
        // another face nor lets one pass it.
        sExtents.push_back(movable ? GetFaceExtent(b, gFrameVertices.data() + b.firstVertex)
                                   : FACE_EXTENT{0.0f, 0.0f, 0.0f, 0.0f, true});
        if (movable) copies += b.vertexCount;
    }
    if (sSelected.empty()) return;
    const size_t groups = GroupFacesByState(sSelected, sExtents, sMovable, FaceMargin(), sDrawOrder);
    gFaceGroupingStats.faces += uint32_t(sSelected.size());
    gFaceGroupingStats.groups += uint32_t(groups);
    // Grown once to the final size, because source and destination lie in the same vector and
    // growth inside the loop could move it. Each source range ends at or before `base`, so no copy
    // overlaps its source.
    gFrameVertices.resize(base + copies);
    size_t at = base;
    for (uint32_t i : sDrawOrder) {
        // Works on a local batch so that the new firstVertex does not alter the listed one. Faces
        // that are not movable go out with their original vertex range.
        DrawBatch b = *sSelected[i];
        if (sMovable[i]) {
            std::copy_n(gFrameVertices.begin() + std::ptrdiff_t(b.firstVertex), b.vertexCount,
                        gFrameVertices.begin() + std::ptrdiff_t(at));
            b.firstVertex = uint32_t(at);
            at += b.vertexCount;
        }
        SubmitBatchWithHook(b);
    }
}

// Resolves one mesh's cached faces into its reserved slots. Writes nothing
// outside those slots and the job's own counts.
void RunFaceJob(PendingFaceJob& job)
{
    // May run on the worker while the main thread resolves other jobs. That works because each job
    // owns a separate slot range and no list changes its length until both are done.
    const PreparedFaceList& faces = *job.faces;
    // Counted per job rather than in the global counters, which PrepareFrameFaces raises on its
    // own thread after all jobs have finished.
    job.reflectedCount = 0;
    job.transparentCount = 0;
    for (size_t i = 0; i < faces.size(); ++i) {
        const PreparedFace& face = faces[i];
        const size_t slot = size_t(job.firstSlot) + i;
        TRANSPARENT_KEY& key = gTransparentKeys[slot];
        // Assume culled until the facing test is passed; PrepareFrameFaces then removes the keys
        // still at -1.
        key.face = -1;
        // The fourth argument is true when exactly one of mirror copy and mirrored track applies.
        // A mirror copy on a mirrored track is flipped twice, so it is tested like a plain face.
        if (!(face.flags & POLY_DOUBLE_SIDED) &&
            FacesAwayFromEye(face.facing.origin, face.facing, face.quad != 0, (face.reflected != 0) != (job.mirrored != 0),
                             job.eye))
            continue;
        key.depth = ViewDepth(face.centroid, job.viewZRow);
        key.face = int32_t(slot);
        DrawBatch& b = gTransparentBatches[slot];
        b = face.batch;
        b.camera = job.uniforms;
        // An environment face takes the job's pointer even when it is null, whereas a null
        // `lighting` leaves the parameters stored in the cached batch.
        if (face.envParams) b.parameters = job.environment;
        else if (job.lighting) b.parameters = job.lighting;
        if (b.useVertexAlpha == 0) b.alphaReference = job.alphaReference;
        gTransparentFaceFlags[slot] = face.firstFlush;
        if (face.reflected) ++job.reflectedCount;
        if (face.flags & POLY_TRANSLUCENT) ++job.transparentCount;
    }
}

void RunWorkerTask()
{
    if (!sWorkerHasTask) return;
    for (size_t j = sWorkerFirst; j < sWorkerEnd; ++j) RunFaceJob(gPendingFaceJobs[j]);
}

JobWorker& FaceWorker()
{
    // Created and started on first use, so runs whose flushes stay below the minimums never start
    // it.
    static JobWorker worker;
    if (!worker.IsStarted()) worker.Start(RunWorkerTask);
    return worker;
}

void RunPendingJobs()
{
    const size_t jobs = gPendingFaceJobs.size();
    if (!SerialPreparation() && jobs >= kWorkerMinimumJobs && gTransparentKeys.size() >= kWorkerMinimumKeys) {
        // With 5 jobs the worker takes 0 and 1, and this thread takes 2, 3 and 4. The split goes
        // by job count, not by the number of faces in each.
        const size_t half = jobs / 2;
        JobWorker& worker = FaceWorker();
        sWorkerFirst = 0;
        sWorkerEnd = half;
        // The range and this flag must be complete before Post, since the worker reads them as
        // soon as it runs.
        sWorkerHasTask = true;
        worker.Post();
        ++gFacePreparationStats.workerFlushes;
        try {
            for (size_t j = half; j < jobs; ++j) RunFaceJob(gPendingFaceJobs[j]);
        } catch (...) {
            // The worker may still be writing into the lists, so they must not be unwound or
            // cleared before it has finished.
            worker.Wait();
            sWorkerHasTask = false;
            throw;
        }
        worker.Wait();
        sWorkerHasTask = false;
    } else {
        for (PendingFaceJob& job : gPendingFaceJobs) RunFaceJob(job);
    }
}

} // namespace

void AddTransparentFace(float depth, const DrawBatch& batch, uint8_t firstFlush)
{
    // The face number is the batch count before the push, so the key has to be made first.
    gTransparentKeys.push_back({depth, int32_t(gTransparentBatches.size())});
    gTransparentBatches.push_back(batch);
    gTransparentFaceFlags.push_back(firstFlush);
}

void QueueFaceJob(std::shared_ptr<const PreparedFaceList> faces, const CameraUniforms* uniforms,
                  ks::VulkanModelParams* lighting, ks::VulkanModelParams* environment, float alphaReference)
{
    if (!faces) return;
    PendingFaceJob job{};
    job.uniforms = uniforms;
    job.lighting = lighting;
    job.environment = environment;
    // Eye, depth row and mirrored flag are captured now because the job is resolved later, when
    // the current view may be another. The uniforms and parameter pointers are stored as they are
    // and must stay valid until the faces are drawn.
    job.eye = gViewEye;
    CurrentViewDepthRow(job.viewZRow);
    job.alphaReference = alphaReference;
    job.mirrored = gSession.mirror ? 1 : 0;
    job.firstSlot = int32_t(gTransparentBatches.size());
    // With 10 faces listed and a mesh of 4, firstSlot is 10 and all three lists grow to 14. The
    // new keys hold -1 until the job runs.
    const size_t end = gTransparentBatches.size() + faces->size();
    gTransparentKeys.resize(end, TRANSPARENT_KEY{0.0f, -1});
    gTransparentBatches.resize(end);
    gTransparentFaceFlags.resize(end, 0);
    // Moved only after the size was read above; the pointer is null afterwards.
    job.faces = std::move(faces);
    gPendingFaceJobs.push_back(std::move(job));
}

void QueueFrameFace(const RenderPoly& poly, bool skipFacingTest)
{
    if (poly.vertexCount == 0) return;
    if (!skipFacingTest && IsRenderPolyFacingAway(poly)) return;
    CameraUniforms camera;
    FillCameraUniforms(&camera, poly.envLayer ? 1.0f : 0.0f);
    // The batch keeps this pointer beyond the call, so it cannot point at the local `camera`.
    const CameraUniforms* uniforms = InternCameraUniforms(camera);
    DrawBatch batch{};
    DrawVertex* vertices = nullptr;
    uint32_t first = 0;
    // A quad is stored as two triangles, hence six vertices; any other count reserves three.
    // Polygons with retained geometry reserve none.
    if (poly.geometry == 0) vertices = ReserveDrawVertices(poly.vertexCount == 4 ? 6 : 3, &first);
    BuildPolyBatch(poly, true, &batch, vertices, false, false, uniforms);
    if (poly.geometry == 0) batch.firstVertex = first;
    float row[4];
    CurrentViewDepthRow(row);
    AddTransparentFace(ViewDepth(PolyCentroid(poly), row), batch,
            (poly.mirrorCopy || (poly.flags & POLY_MIRROR_SURFACE)) ? 1 : 0);
    // Directly queued faces are counted here, those of deferred jobs when the flush resolves them.
    if (poly.mirrorCopy) ++gReflectedFaceCount;
    if (poly.flags & POLY_TRANSLUCENT) ++gTransparentFaceCount;
}

void PrepareFrameFaces(bool keepUnmarked)
{
    // Taken out before anything is submitted: SplitEffectTriangles appends to the very list that
    // SubmitOrderedFaces is walking.
    gTriangleBatchHook = nullptr;
    const auto start = std::chrono::steady_clock::now();

    if (!gPendingFaceJobs.empty()) {
        RunPendingJobs();
        // Has to precede ordering and submission, which would use -1 as an index. Batches and
        // flags are not compacted, so the remaining face numbers stay valid.
        gTransparentKeys.erase(std::remove_if(gTransparentKeys.begin(), gTransparentKeys.end(),
                                              [](const TRANSPARENT_KEY& k) { return k.face < 0; }),
                               gTransparentKeys.end());
        for (const PendingFaceJob& job : gPendingFaceJobs) {
            gReflectedFaceCount += size_t(job.reflectedCount);
            gTransparentFaceCount += size_t(job.transparentCount);
        }
        // Otherwise the final flush would resolve the same jobs again, into slots renumbered
        // below.
        gPendingFaceJobs.clear();
    }

    OrderTransparentKeys(sOrderCaches[SceneViewSlot()]);

    SubmitOrderedFaces(keepUnmarked);

    if (keepUnmarked) {
        // The faces left over, in key order and renumbered, wait for the final flush.
        sBatchScratch.clear();
        // Compacts the keys in place; `kept` never runs ahead of the key being read. If the sorted
        // keys name faces 7 (marked), 2 and 5, batches 2 and 5 become faces 0 and 1.
        size_t kept = 0;
        for (const TRANSPARENT_KEY& k : gTransparentKeys) {
            if (gTransparentFaceFlags[size_t(k.face)]) continue;
            sBatchScratch.push_back(gTransparentBatches[size_t(k.face)]);
            gTransparentKeys[kept] = {k.depth, int32_t(kept)};
            ++kept;
        }
        gTransparentKeys.resize(kept);
        // Swapping keeps the storage of both vectors for later flushes. With the flags resized
        // below, all three lists have equal lengths again and faces can be appended.
        std::swap(gTransparentBatches, sBatchScratch);
        gTransparentFaceFlags.assign(kept, 0);
        return;
    }

    if (IsEnvSwitchSet("KESTRUNE_PROFILE")) {
        // Prints at the 1st, 601st, 1201st profiled final flush. The time includes submission, and
        // the count must be read before the lists are cleared.
        if (sProfileFlushes++ % kProfileEvery == 0) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::printf("TRANSPARENT faces=%zu time=%.3f ms\n", gTransparentKeys.size(), ms);
        }
    }
    ClearFrameFaceLists();
    gFaceQueueOpen = 0;
}

void PrepareFrameFacesPlain()
{
    PrepareFrameFaces(false);
}

void PrepareFrameFacesWithEffects()
{
    PrepareFrameFaces(true);
    // Installed after the first flush, so that effect batches drawn from now on join the kept
    // faces and are sorted with them.
    gTriangleBatchHook = SplitEffectTriangles;
}

void ClearFrameFaceLists()
{
    gPendingFaceJobs.clear();
    gTransparentKeys.clear();
    gTransparentBatches.clear();
    gTransparentFaceFlags.clear();
    gFaceRecordKeepAlive.clear();
}

// Turns an effect batch into entries of the transparency list. `first` must point at the vertex
// numbered batch->firstVertex, since depths are read through the pointer while the new batches are
// addressed by number. Vertices beyond a multiple of three are dropped.
void SplitEffectTriangles(DrawVertex* first, const DrawBatch* batch)
{
    const uint32_t count = batch->vertexCount;
    if (count == 0) return;
    const bool split = SplitEffectTrianglesAlways();
    // A six-vertex batch without a camera whose w values are all equal has one depth, so splitting
    // could not improve its order. A w that is not a number fails the comparison and forces the
    // split path.
    bool keepWhole = !split && !batch->camera && count == 6;
    for (uint32_t k = 1; keepWhole && k < 6; ++k)
        if (!(first[k].w == first[0].w)) keepWhole = false;

    auto depthOf = [&](uint32_t t) {
        const DrawVertex* v = first + 3 * t;
        float sum = 0.0f;
        if (batch->camera) {
            const float* row = batch->camera->rowZ;
            for (int k = 0; k < 3; ++k) sum += row[0] * v[k].x + row[1] * v[k].y + row[2] * v[k].z + row[3];
        } else {
            // Without a camera the depth is taken as 1/w, and a vertex with w of 0 or less adds 0.
            // For w = 0.5, 0.5 and 0.25 the mean is (2 + 2 + 4) / 3, about 2.67.
            for (int k = 0; k < 3; ++k) sum += v[k].w > 0.0f ? 1.0f / v[k].w : 0.0f;
        }
        return sum / 3.0f;
    };

    if (keepWhole) {
        AddTransparentFace(depthOf(0), *batch, 0);
        return;
    }
    float previous = 0.0f;
    for (uint32_t t = 0; t < count / 3; ++t) {
        const float depth = depthOf(t);
        // Neighbouring triangles of exactly equal depth share a batch: depths 5, 5, 7 give one of
        // six vertices and one of three. back() is the batch added by an earlier pass of this
        // loop, which `t > 0` guarantees.
        if (!split && t > 0 && depth == previous) {
            gTransparentBatches.back().vertexCount += 3;
        } else {
            DrawBatch face = *batch;
            face.firstVertex = batch->firstVertex + 3 * t;
            face.vertexCount = 3;
            AddTransparentFace(depth, face, 0);
        }
        previous = depth;
    }
}
