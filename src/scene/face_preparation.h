// World face preparation: render polygons become draw batches and vertices of
// the frame draw list, and the translucent faces of a view wait in the frame
// transparency list until they are drawn back to front.
//
//  - DrawRenderPolys draws a list at once: opaque faces first, translucent ones
//    sorted locally or handed to the transparency list. Vertex building runs as
//    a parallel loop over chunks of 256 polygons from 2048 polygons on, into one
//    range reserved beforehand on the main thread.
//  - QueueFrameFace adds one face to the transparency list; the mesh caches add
//    theirs directly or as deferred jobs.
//  - PrepareFrameFaces resolves the deferred jobs (half of them on a one-job
//    worker), orders the keys and draws. The first flush of a view draws only
//    the reflection-related faces and keeps the rest; the final one draws
//    everything and closes the list.
//
// Switches, read once: KESTRUNE_SERIAL_GEOMETRY (vertex building never
// parallel), KESTRUNE_SERIAL_PREPARATION (face jobs never on the worker),
// KESTRUNE_SPLIT_EFFECT_TRIANGLES (effect batches always split per triangle).
// KESTRUNE_PROFILE is looked up at every final flush.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "render/draw_list.h"
#include "scene/mirror_planes.h"
#include "scene/render_poly.h"
#include "scene/transparent_order.h"

// The cached form of one translucent (or glass) face of a mesh cache.
struct PreparedFace {
    DrawBatch batch;          // uniforms are filled in at draw time
    VECTOR3 centroid;
    FACE_FACING facing;
    uint32_t flags;           // POLY_DOUBLE_SIDED: never facing-tested; POLY_TRANSLUCENT: counts as transparent
    uint8_t reflected;        // mirror copy
    uint8_t quad;
    uint8_t firstFlush;       // mirror copy or mirror surface: drawn by the first flush
    uint8_t envParams;        // takes the environment parameters instead of the lighting ones
};
using PreparedFaceList = std::vector<PreparedFace>;

// The faces of one mesh resolved at the next flush.
struct PendingFaceJob {
    std::shared_ptr<const PreparedFaceList> faces;
    const CameraUniforms* uniforms;
    ks::VulkanModelParams* lighting;      // or null
    ks::VulkanModelParams* environment;   // or null
    VECTOR3 eye;
    float viewZRow[4];        // third row of the world-to-view transform and its translation
    float alphaReference;     // given to faces whose translucency word is 0
    uint8_t mirrored;         // the mirrored-track flag
    int32_t firstSlot;        // first reserved key, batch and flag slot
    int32_t reflectedCount;
    int32_t transparentCount;
};

// The frame transparency list. Keys address batches and flags by face number;
// a key with face -1 is a deferred slot whose face was culled.
extern std::vector<DrawBatch> gTransparentBatches;
extern std::vector<uint8_t> gTransparentFaceFlags;   // 1: reflection-related, drawn by the first flush
extern std::vector<PendingFaceJob> gPendingFaceJobs;
extern std::vector<std::shared_ptr<const PreparedFaceList>> gFaceRecordKeepAlive;

// The view record of the shaders from the current view: rows 0..2 the columns
// of gViewMatrix with the translation, row 3 the screen centre and the depth
// constants, row 4 fog scale, far plane, `environment` and the world flag.
void FillCameraUniforms(CameraUniforms* out, float environment);
// The third row of the world-to-view transform with its translation.
void CurrentViewDepthRow(float row[4]);
VECTOR3 PolyCentroid(const RenderPoly& poly);
inline float ViewDepth(const VECTOR3& p, const float row[4])
{
    return row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3];
}

// One batch and, for an immediate polygon (vertices not null), its 3 or 6
// vertices.
void BuildPolyBatch(const RenderPoly& poly, bool blended, DrawBatch* batch, DrawVertex* vertices, bool additive,
                    bool forceTranslucent, const CameraUniforms* uniforms);
void DrawRenderPolys(const std::vector<RenderPoly>& polys, bool additive, bool forceTranslucent, bool allowQueue);
void QueueFrameFace(const RenderPoly& poly, bool skipFacingTest);
// Appends one finished face: its key, batch and flag.
void AddTransparentFace(float depth, const DrawBatch& batch, uint8_t firstFlush);
// Appends a deferred job for the faces of one mesh, seen from the current view,
// and reserves its slots; the next flush resolves it.
void QueueFaceJob(std::shared_ptr<const PreparedFaceList> faces, const CameraUniforms* uniforms,
                  ks::VulkanModelParams* lighting, ks::VulkanModelParams* environment, float alphaReference);
void PrepareFrameFaces(bool keepUnmarked);
// The effect-triangle hook installed by PrepareFrameFacesWithEffects.
void SplitEffectTriangles(DrawVertex* first, const DrawBatch* batch);
// Empties the transparency list, its jobs and kept-alive face vectors.
void ClearFrameFaceLists();

// How often the parallel paths ran (tests and profiles).
struct FACE_PREPARATION_STATS {
    uint32_t parallelGeometry;   // DrawRenderPolys calls that built vertices in parallel
    uint32_t workerFlushes;      // flushes that ran face jobs on the worker
};
extern FACE_PREPARATION_STATS gFacePreparationStats;

// Faces submitted by the flushes and the groups they made (face_grouping.h),
// counted up since the start; tests and profiles read the difference.
struct FACE_GROUPING_STATS {
    uint32_t faces;
    uint32_t groups;
};
extern FACE_GROUPING_STATS gFaceGroupingStats;
