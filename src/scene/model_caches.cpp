/*
 * Draws a model from retained geometry, or replays its captured faces, once the same draw comes
 * twice running. DrawModelFromGpuCache and DrawModelFromCaptureCache build a byte signature of the
 * draw in a scratch vector and compare it with the entry's: a difference stores the new bytes and
 * sends the draw back, a match draws or, if gCacheBuildBudget allows, builds. For a capture the
 * caller then runs its immediate path, hands the face lists to CaptureFacesIntoCache and ends with
 * FinishCapture. The map entries own the geometry handles, so these are released before the
 * entries are erased.
 */
#include "scene/model_caches.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "level/models.h"
#include "level/world_file.h"
#include "race/race_services.h"
#include "render/renderer.h"
#include "scene/env_mapping.h"
#include "scene/face_preparation.h"
#include "scene/mirror_planes.h"
#include "scene/mirror_regions.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"
#include "scene/world_pass.h"
#include "scene/world_pass_state.h"

std::unordered_map<const MODEL*, ModelGpuCache> gModelGpuCaches;
// DrawModelFromCaptureCache hands out the address of an entry for the length of a draw. An
// unordered_map keeps its elements in place when it grows; a container that moves them would leave
// that pointer dangling.
std::unordered_map<const MODEL*, ModelCaptureCache> gModelCaptureCaches;
std::unordered_map<const MODEL*, ModelContentSignature> gModelContentSignatures;
std::vector<uint8_t> gModelSignature;
std::vector<uint8_t> gModelCaptureSignature;
MODEL_GPU_CACHE_COUNTERS gModelGpuCacheCounters = {};

namespace {

constexpr float kModelAlphaReference = 128.0f / 255.0f;
constexpr uint16_t kEnvFlags = MODEL_DRAW_ENV_CAMERA | MODEL_DRAW_ENV_STATIC;

// Scratch of the builds; keeps its capacity.
std::vector<DrawVertex> sMainVertices;
std::vector<DrawVertex> sEnvVertices;
std::vector<uint8_t> sContent;
const std::vector<RenderPoly> sNoFaces;

// Copies the value's bytes as they lie in memory, so a type with padding could make two equal
// values differ. Records with mixed fields go through AppendPolyRecord instead.
template <typename T>
void Append(std::vector<uint8_t>& bytes, const T& value)
{
    AppendModelSignature(bytes, &value, sizeof value);
}

bool StreamModels()
{
    return ModelDrawSwitches().streamModels || WorldPassSwitches().streamGeometry;
}

uint32_t TextureId(const TextureHandle* texture)
{
    return texture ? texture->id : 0;
}

TextureHandle* EnvTexture()
{
    return gEnvPage >= 0 && gEnvPage < TEXTURE_PAGE_COUNT ? gTexturePages[gEnvPage].texture : nullptr;
}

// A polygon record field by field (no padding bytes), in one append.
void AppendPolyRecord(std::vector<uint8_t>& bytes, const MODEL_POLY& poly)
{
    constexpr size_t kSize = sizeof poly.flags + sizeof poly.texture + sizeof poly.uv + sizeof poly.plane + sizeof poly.v;
    uint8_t record[kSize];
    uint8_t* at = record;
    auto put = [&at](const void* field, size_t size) {
        std::memcpy(at, field, size);
        at += size;
    };
    put(&poly.flags, sizeof poly.flags);
    put(&poly.texture, sizeof poly.texture);
    put(poly.uv, sizeof poly.uv);
    put(poly.plane, sizeof poly.plane);
    // The corners are pointers, so the signature also changes when the vertex array moves, even if
    // its contents stay equal.
    put(poly.v, sizeof poly.v);
    AppendModelSignature(bytes, record, kSize);
}

// Every vertex position and normal.
void AppendVertexShapes(std::vector<uint8_t>& bytes, const MODEL& model)
{
    // A null array or a negative count adds nothing. Otherwise a vertex takes 24 bytes, three
    // floats of position and three of normal, so 5 vertices add 120.
    const int32_t count = model.vertices ? std::max<int32_t>(model.vertexCount, 0) : 0;
    const size_t at = bytes.size();
    bytes.resize(at + size_t(count) * 24);
    uint8_t* out = bytes.data() + at;
    for (int32_t k = 0; k < count; ++k, out += 24) {
        std::memcpy(out, model.vertices[k].pos, 12);
        std::memcpy(out + 12, model.vertices[k].normal, 12);
    }
}

void ReleaseGpuEntry(ModelGpuCache& entry)
{
    // Handle 0 means no geometry. The signature and the failed mark are left alone: BuildGpuEntry
    // sets failed just before it calls this, and the mark has to survive to stop a retry on the
    // next equal draw.
    if (entry.mainGeometry) ReleaseRetainedGeometry(entry.mainGeometry);
    if (entry.envGeometry) ReleaseRetainedGeometry(entry.envGeometry);
    entry.mainGeometry = entry.envGeometry = 0;
    entry.mainBatches.clear();
    entry.envBatches.clear();
    entry.mirrorBatches.clear();
}

bool HasTranslucentPoly(const MODEL& model)
{
    for (int32_t i = 0; i < model.polyCount; ++i)
        if (model.polys[i].flags & POLY_TRANSLUCENT) return true;
    return false;
}

// The model GPU cache's signature of a draw (step 5).
void BuildGpuSignature(std::vector<uint8_t>& s, const MODEL_DRAW& d, const ModelGpuCache& entry, bool materialsKnown)
{
    const MODEL& model = *d.model;
    s.clear();
    // BuildGpuEntry bakes the winding flip of the object mirror plane into the batches, so a draw
    // inside the plane and one outside it must not share an entry.
    Append(s, int32_t(gMirrorPlane.active));
    Append(s, uint8_t(d.staticMesh));
    // For a static mesh the world revision, the two addresses and the counts stand in for the
    // content, which keeps the signature short. Other models may change in place, so their
    // polygons, colours and vertices go in byte for byte.
    if (d.staticMesh) {
        Append(s, gWorldRevision);
        Append(s, reinterpret_cast<uintptr_t>(model.polys));
        Append(s, reinterpret_cast<uintptr_t>(model.vertices));
        Append(s, model.polyCount);
        Append(s, model.vertexCount);
    } else {
        for (int32_t i = 0; i < model.polyCount; ++i) AppendPolyRecord(s, model.polys[i]);
        if (model.colours) AppendModelSignature(s, model.colours, size_t(model.polyCount) * sizeof model.colours[0]);
        AppendVertexShapes(s, model);
    }
    Append(s, gDrawState.fogColour);
    if (materialsKnown) {
        // Reads the distinct page list, which step 4 of DrawModelFromGpuCache must have filled
        // before. A model with 300 polygons on 4 pages adds 4 texture ids here, against 300 in the
        // other branch.
        for (int32_t page : entry.materials) Append(s, TextureId(ModelPageTexture(d.pageTable, page)));
    } else {
        for (int32_t i = 0; i < model.polyCount; ++i)
            Append(s, TextureId(ModelPageTexture(d.pageTable, model.polys[i].texture)));
    }
}

// Step 7: the retained geometry of the model in its own frame.
void BuildGpuEntry(ModelGpuCache& entry, MODEL_DRAW& d)
{
    MODEL& model = *d.model;
    if (!d.base) d.base = MakeModelParams(d.matrix, d.position, d.flags, d.snapshot);
    // Marked invalid before the work starts, so that leaving early cannot pass off half-built
    // batches as drawable.
    entry.valid = 0;
    entry.mainBatches.clear();
    entry.envBatches.clear();
    entry.mirrorBatches.clear();
    sMainVertices.clear();
    sEnvVertices.clear();
    const int32_t polyCount = std::max<int32_t>(model.polyCount, 0);
    // Four slots per polygon even for a triangle, so polygon i starts at slot 4 * i, the same
    // number that sourceIndex carries.
    gLitPolyVertices.resize(size_t(polyCount) * 4);
    TextureHandle* const envTexture = EnvTexture();
    for (int32_t i = 0; i < polyCount; ++i) {
        const MODEL_POLY& poly = model.polys[i];
        int32_t corners[4];
        if (!ModelPolyCorners(model, poly, corners)) continue;
        RenderPoly face{};
        face.vertexCount = (poly.flags & POLY_QUAD) ? 4 : 3;
        face.flags = poly.flags;
        face.windingFlip = gMirrorPlane.active ? 1 : 0;
        face.sourceIndex = i;
        face.params = d.base;
        face.page = poly.texture;
        face.texture = ModelPageTexture(d.pageTable, poly.texture);
        LIT_POLY_VERTEX* lit = &gLitPolyVertices[size_t(i) * 4];
        for (int k = 0; k < face.vertexCount; ++k) {
            const MODEL_VERTEX& v = model.vertices[corners[k]];
            RenderPolyVertex& c = face.v[k];
            // Positions stay in the model's own frame. The transform comes from the parameter
            // record of each draw, which is why a moving model can keep its geometry and why the
            // matrix is missing from the signature.
            c.x = v.pos[0];
            c.y = v.pos[1];
            c.z = v.pos[2];
            c.u = poly.uv[k][0];
            c.v = poly.uv[k][1];
            // Full alpha is enough, since a model with a translucent polygon is declined before a
            // build.
            c.colour[3] = 255.0f;
            // The packed colour swaps the lowest and third bytes and forces the top one to 255:
            // 0x00112233 becomes 0xFF332211. A model without colours is white.
            const uint32_t w = model.colours ? model.colours[i][k] : 0xFFFFFFFFu;
            lit[k] = {v.pos[0], v.pos[1], v.pos[2],
                      0xFF000000u | ((w & 0xFFu) << 16) | (w & 0xFF00u) | ((w >> 16) & 0xFFu), uint32_t(corners[k])};
        }
        AppendFaceTriangles(face, sMainVertices, entry.mainBatches);
        // The same face is appended once more with the environment page and texture, to a separate
        // vertex list with its own batches, so that DrawGpuEntry can draw or leave out the layer.
        if (!(poly.flags & MODEL_POLY_NO_ENV)) {
            face.envLayer = 1;
            face.page = gEnvPage;
            face.texture = envTexture;
            AppendFaceTriangles(face, sEnvVertices, entry.envBatches);
        }
    }

    // Geometry from an earlier signature is kept until this point, and the new handles would
    // overwrite it. DrawModelFromGpuCache also looks at the old handle to decide whether the build
    // costs budget.
    if (entry.mainGeometry) ReleaseRetainedGeometry(entry.mainGeometry);
    if (entry.envGeometry) ReleaseRetainedGeometry(entry.envGeometry);
    entry.mainGeometry = sMainVertices.empty() ? 0 : CreateRetainedGeometry(sMainVertices);
    entry.envGeometry = sEnvVertices.empty() ? 0 : CreateRetainedGeometry(sEnvVertices);
    // An empty environment list is normal and its handle stays 0, but an empty main list counts as
    // a failure: a model with no resolvable polygon is marked failed and left to the other paths.
    if (entry.mainGeometry == 0 || (!sEnvVertices.empty() && entry.envGeometry == 0)) {
        entry.failed = 1;
        ReleaseGpuEntry(entry);
        return;
    }
    // AppendFaceTriangles wrote handle 0, because the geometry did not exist yet. The real handle
    // has to be in place before the batch is resolved and the draw packets are built.
    for (DrawBatch& b : entry.mainBatches) {
        b.geometry = entry.mainGeometry;
        ResolveRetainedBatch(b);
    }
    for (DrawBatch& b : entry.envBatches) {
        b.geometry = entry.envGeometry;
        ResolveRetainedBatch(b);
    }
    // The reflection shares the main geometry. Mirroring reverses the winding, so cull modes 1 and
    // 2 trade places and other values stay; the batch is resolved again because its cull mode
    // changed after the first time.
    if (!ModelDrawSwitches().cpuModelMirrors && IsVulkanActive()) {
        entry.mirrorBatches = entry.mainBatches;
        for (DrawBatch& b : entry.mirrorBatches) {
            if (b.cullMode == 1) b.cullMode = 2;
            else if (b.cullMode == 2) b.cullMode = 1;
            ResolveRetainedBatch(b);
        }
        BuildRetainedDrawPackets(entry.mirrorBatches);
    }
    BuildRetainedDrawPackets(entry.mainBatches);
    BuildRetainedDrawPackets(entry.envBatches);
    entry.valid = 1;
    ++gModelGpuCacheCounters.builds;
}

// Step 9: the batches with this draw's parameters.
void DrawGpuEntry(ModelGpuCache& entry, MODEL_DRAW& d)
{
    MODEL& model = *d.model;
    if (!d.base) d.base = MakeModelParams(d.matrix, d.position, d.flags, d.snapshot);
    // Lit without a light snapshot, the light sums sit in the model's vertices and may differ on
    // the next draw, so the table is rebuilt and marked as changing. Otherwise one table is kept
    // in the entry; it is built without the lit flag, which leaves its light fields zero and
    // independent of the draw that happened to build it.
    if ((d.flags & MODEL_DRAW_LIT) && !d.base->lights) {
        BuildModelVertexAttributes(d.base.get(), &model, d.flags, false);
        d.base->staticLighting = 0;
    } else {
        if (!entry.attributes) {
            BuildModelVertexAttributes(d.base.get(), &model, uint16_t(d.flags & ~MODEL_DRAW_LIT), false);
            entry.attributes = d.base->vertexLights;
        }
        d.base->vertexLights = entry.attributes;
        d.base->staticLighting = 1;
    }
    // The environment record must point at the same table as the base record, so it is set after
    // either branch.
    if (d.environment) {
        d.environment->vertexLights = d.base->vertexLights;
        d.environment->staticLighting = d.base->staticLighting;
    }

    DrawRenderPolys(sNoFaces, false, false, false);
    CameraUniforms camera;
    FillCameraUniforms(&camera, 0.0f);
    const CameraUniforms* uniforms = InternCameraUniforms(camera);
    // The camera and parameter pointers belong to this draw, so they go into a copy. Written into
    // the cached batch, they would outlive the records they point to.
    for (const DrawBatch& cached : entry.mainBatches) {
        DrawBatch b = cached;
        b.camera = uniforms;
        b.parameters = d.base.get();
        b.alphaReference = kModelAlphaReference;
        SubmitBatchWithHook(b);
    }
    if (d.mirrorRefl) {
        static bool announced = false;
        if (ModelDrawSwitches().profileDetail && !announced) {
            announced = true;
            std::printf("MODEL_MIRRORS retained shader path active\n");
        }
        // MakeMirrorParams registers the record with RetainFrameResource. The batches hold a bare
        // pointer to it, and the local shared pointer ends with this block.
        const std::shared_ptr<ks::VulkanModelParams> mirror = MakeMirrorParams(*d.base);
        for (const DrawBatch& cached : entry.mirrorBatches) {
            DrawBatch b = cached;
            b.camera = uniforms;
            b.parameters = mirror.get();
            b.alphaReference = kModelAlphaReference;
            SubmitBatchWithHook(b);
        }
        gReflectedFaceCount += size_t(std::max<int32_t>(model.polyCount, 0));
    }
    if (d.flags & MODEL_DRAW_GLINTS) DrawModelGlints(&model, &d.matrix, &d.position, d.flags);
    if (d.environment) {
        // The signature does not carry the environment texture, so the current id replaces the one
        // stored at build time and a changed environment page needs no rebuild.
        const uint32_t envTexture = TextureId(EnvTexture());
        for (const DrawBatch& cached : entry.envBatches) {
            DrawBatch b = cached;
            b.camera = uniforms;
            b.parameters = d.environment.get();
            b.texture = envTexture;
            b.alphaReference = kModelAlphaReference;
            SubmitBatchWithHook(b);
        }
    }
    ++gModelGpuCacheCounters.draws;
}

// Counts a refusal and returns false for the caller to pass on. Draws turned away by the first
// test of DrawModelFromGpuCache are not counted.
bool DeclineGpu()
{
    ++gModelGpuCacheCounters.declined;
    return false;
}

// Releases before overwriting, because the assignment alone would drop the handles without giving
// their geometry back.
void ResetMeshCache(MeshGpuCache& cache)
{
    ReleaseMeshGpuCache(cache);
    cache = MeshGpuCache{};
}

// The capture cache's signature of a draw (steps 2 to 7).
void BuildCaptureSignature(std::vector<uint8_t>& s, const MODEL_DRAW& d, ModelCaptureCache& entry)
{
    const MODEL& model = *d.model;
    const uint16_t flags = d.flags;
    const bool envOn = gRenderOptions.envMapping && (flags & kEnvFlags);
    const bool mirrorOn = (flags & MODEL_DRAW_MIRRORED) && gRenderOptions.mirrors;
    s.clear();
    Append(s, d.matrix);
    Append(s, d.position);
    // Flags in MODEL_DRAW_IGNORED are masked out, so a difference in them does not cost a new
    // capture.
    Append(s, uint16_t(flags & ~MODEL_DRAW_IGNORED));
    Append(s, uint8_t(envOn));
    // A value that has no effect on this draw is replaced by a fixed one. A change of gModelScale
    // from 1 to 2, for instance, leaves the signature of a model drawn without MODEL_DRAW_SCALED
    // as it was.
    const float values[10] = {
        gRenderOptions.envMapping ? 1.0f : 0.0f,
        gRenderOptions.mirrors ? 1.0f : 0.0f,
        gWorldDataPresent ? 1.0f : 0.0f,
        gWorldMirror.vertFogStart,
        gWorldMirror.vertFogScale,
        mirrorOn ? gMirrorHeight : 0.0f,
        mirrorOn ? gWorldMirror.fadeFactor : 0.0f,
        mirrorOn ? gWorldMirror.fadeStart256 : 0.0f,
        (flags & MODEL_DRAW_SCALED) ? gModelScale : 1.0f,
        (flags & MODEL_DRAW_BRIGHTNESS) ? float(gModelBrightness) : 0.0f,
    };
    Append(s, values);
    Append(s, gDrawState.fogColour);

    // Content: through the content signature while the instance table is set.
    if (gInstancePageTable) {
        ModelContentSignature& content = gModelContentSignatures[&model];
        // The content bytes are gathered again when the world revision moves, and on each draw in
        // test mode. In between, the change counter alone represents them.
        if (!content.computed || content.revision != gWorldRevision || gRenderTestMode) {
            sContent.clear();
            AppendModelContentSignature(sContent, &model, d.pageTable);
            // Compares the bytes and not just the revision, so a new revision with equal content
            // keeps the counter. The first computation raises it from 0 to 1; the swap leaves the
            // old buffer behind as scratch.
            if (!content.computed || sContent != content.bytes) {
                content.bytes.swap(sContent);
                ++content.changes;
            }
            content.revision = gWorldRevision;
            content.computed = 1;
        }
        Append(s, content.changes);
    } else {
        AppendModelContentSignature(s, &model, d.pageTable);
    }
    // With an instance page table the world revision stands in for the corner colours; without
    // one, or in test mode, their bytes go in.
    if (!gInstancePageTable || gRenderTestMode) {
        if (model.colours) AppendModelSignature(s, model.colours, size_t(model.polyCount) * sizeof model.colours[0]);
    } else {
        Append(s, gWorldRevision);
    }
    Append(s, uint8_t(d.snapshot != nullptr));
    if ((flags & MODEL_DRAW_LIT) && !d.snapshot) {
        const int32_t count = std::max<int32_t>(model.vertexCount, 0);
        // Captured colours contain the light sums, so a change in one must miss. The entry keeps
        // the sums of the last draw: while they match, the version stays at, say, 4; one differing
        // channel stores the whole new set and makes it 5. A change in the vertex count also
        // counts as different.
        bool same = entry.lightSums.size() == size_t(count);
        for (int32_t k = 0; k < count && same; ++k) {
            const MODEL_VERTEX& v = model.vertices[k];
            const LIGHT_SUMS& l = entry.lightSums[size_t(k)];
            same = l.red == v.lightRed && l.green == v.lightGreen && l.blue == v.lightBlue;
        }
        if (!same) {
            entry.lightSums.resize(size_t(count));
            for (int32_t k = 0; k < count; ++k)
                entry.lightSums[size_t(k)] = {model.vertices[k].lightRed, model.vertices[k].lightGreen,
                                              model.vertices[k].lightBlue};
            ++entry.lightVersion;
        }
        Append(s, entry.lightVersion);
    }
    // Captured environment faces carry their texture, unlike the batches of the GPU cache, so its
    // id belongs to the signature.
    if (envOn) Append(s, TextureId(EnvTexture()));
}

} // namespace

void AppendModelSignature(std::vector<uint8_t>& bytes, const void* data, size_t size)
{
    const size_t at = bytes.size();
    bytes.resize(at + size);
    std::memcpy(bytes.data() + at, data, size);
}

void AppendModelContentSignature(std::vector<uint8_t>& bytes, const MODEL* model, TextureHandle* const* pageTable)
{
    // Null arrays and negative counts are treated as empty, so the loops below need no checks of
    // their own.
    const int32_t polyCount = model->polys ? std::max<int32_t>(model->polyCount, 0) : 0;
    const int32_t vertexCount = model->vertices ? std::max<int32_t>(model->vertexCount, 0) : 0;
    for (int32_t i = 0; i < polyCount; ++i) AppendPolyRecord(bytes, model->polys[i]);
    if (vertexCount > 0) AppendVertexShapes(bytes, *model);
    for (int32_t i = 0; i < polyCount; ++i)
        Append(bytes, TextureId(ModelPageTexture(pageTable, model->polys[i].texture)));
}

void AppendFaceTriangles(const RenderPoly& face, std::vector<DrawVertex>& vertices, std::vector<DrawBatch>& batches)
{
    // A face with another corner count, such as the 0 of an unresolved polygon, leaves both lists
    // untouched.
    if (face.vertexCount != 3 && face.vertexCount != 4) return;
    const uint32_t count = face.vertexCount == 4 ? 6 : 3;
    const size_t first = vertices.size();
    vertices.resize(first + count);
    DrawBatch batch{};
    // Writes straight into the slots reserved above. The vector must not grow between taking this
    // pointer and the end of the call.
    BuildPolyBatch(face, false, &batch, vertices.data() + first, false, false, nullptr);
    batch.firstVertex = uint32_t(first);
    batch.geometry = 0;
    if (face.flags & POLY_DOUBLE_SIDED) {
        for (uint32_t t = 0; t < count; t += 3) {
            // Taken by value, since the push_back calls may move the vector's storage. A
            // double-sided quad ends up with 6 vertices and 6 reversed ones, 12 in one batch.
            const DrawVertex a = vertices[first + t], b = vertices[first + t + 1], c = vertices[first + t + 2];
            vertices.push_back(c);
            vertices.push_back(b);
            vertices.push_back(a);
        }
        batch.vertexCount = count * 2;
        // A mirror copy and an active mirror plane each turn the winding round: with both or
        // neither the mode is 1, with just one of them it is 2.
        batch.cullMode = face.mirrorCopy == face.windingFlip ? 1 : 2;
    }
    if (!batches.empty()) {
        DrawBatch& last = batches.back();
        // Merges with the last batch alone, which keeps the faces in order, and just when the
        // vertices follow on directly: a batch of 6 from vertex 0 and a new one of 3 from vertex 6
        // become 9 from 0.
        if (last.firstVertex + last.vertexCount == batch.firstVertex && last.texture == batch.texture &&
            last.cullMode == batch.cullMode && last.blendMode == batch.blendMode &&
            last.depthWrite == batch.depthWrite && last.repeatUv == batch.repeatUv &&
            last.alphaReference == batch.alphaReference && last.useVertexAlpha == batch.useVertexAlpha) {
            last.vertexCount += batch.vertexCount;
            return;
        }
    }
    batches.push_back(batch);
}

bool DrawModelFromGpuCache(MODEL_DRAW& d)
{
    const uint16_t excluded = MODEL_DRAW_DISSOLVE | MODEL_DRAW_DEFORMED | MODEL_DRAW_REFLECTION_ONLY;
    // These draws need CPU-built faces, a capture or a state that the retained batches do not
    // reproduce. They leave before the entry is touched, so its signature stays valid for the next
    // ordinary draw.
    if (d.capture || StreamModels() || gOverlayNoDepth || gModelOpacity != 1.0f || gWorldMirror.vertFogScale != 0.0f ||
        (d.mirrorRefl && !d.gpuMirror) || (d.flags & excluded))
        return false;
    MODEL& model = *d.model;

    // 1. 2. The entry and what is known of its materials.
    auto found = gModelGpuCaches.find(&model);
    ModelGpuCache* entry = found == gModelGpuCaches.end() ? nullptr : &found->second;
    const bool materialsKnown = d.staticMesh && !ModelDrawSwitches().rescanMaterials;
    const bool upToDate = materialsKnown && entry && entry->materialsRevision == gWorldRevision &&
                          entry->materialsPolys == model.polys && entry->materialsPolyCount == model.polyCount;
    // Puts back the initial revision, as for an entry whose page list was not collected.
    if (!materialsKnown && entry) entry->materialsRevision = 0;

    // 3. What never takes the cache.
    if (model.polyCount <= 0 || !model.polys || !model.vertices) return DeclineGpu();
    // Scanned again just when the page list is out of date. That list is recorded after this test
    // has passed, so an up-to-date one implies that these polygons held no translucent face.
    if (!upToDate && HasTranslucentPoly(model)) return DeclineGpu();
    if (!entry) {
        // At the limit new models are declined while those already present go on being served;
        // nothing is evicted here.
        if (gModelGpuCaches.size() >= MODEL_GPU_CACHE_LIMIT) return DeclineGpu();
        entry = &gModelGpuCaches[&model];
    }

    // 4. Materials, once per revision.
    if (materialsKnown && !upToDate) {
        entry->materials.clear();
        for (int32_t i = 0; i < model.polyCount; ++i) entry->materials.push_back(model.polys[i].texture);
        // Sorting first lets unique drop the repeats: pages 7, 3, 7 become 3, 7.
        std::sort(entry->materials.begin(), entry->materials.end());
        entry->materials.erase(std::unique(entry->materials.begin(), entry->materials.end()), entry->materials.end());
        entry->materialsRevision = gWorldRevision;
        entry->materialsPolys = model.polys;
        entry->materialsPolyCount = model.polyCount;
    }

    // 5. 6. The signature: a new one only stores it; the second equal one builds.
    BuildGpuSignature(gModelSignature, d, *entry, materialsKnown);
    // A first draw stores its signature, a second equal one builds and draws, a third just draws.
    // A model that alternates between two states therefore does not build at all. The kept
    // attributes go too, as they describe the old content.
    if (gModelSignature != entry->signature) {
        entry->signature = gModelSignature;
        entry->valid = 0;
        entry->failed = 0;
        entry->attributes.reset();
        return DeclineGpu();
    }
    if (!entry->valid) {
        // A failed build is not tried again until the signature changes.
        if (entry->failed) return DeclineGpu();
        // Just an entry without geometry pays for its build; replacing existing geometry is free.
        // With 3 units left one build leaves 1, and the next model is declined but keeps its
        // signature, so it can build on a later equal draw.
        if (entry->mainGeometry == 0) {
            if (gCacheBuildBudget < MODEL_GPU_CACHE_BUILD_COST) return DeclineGpu();
            gCacheBuildBudget -= MODEL_GPU_CACHE_BUILD_COST;
        }
        BuildGpuEntry(*entry, d);
        if (!entry->valid) return DeclineGpu();
    }
    DrawGpuEntry(*entry, d);
    return true;
}

CaptureResult DrawModelFromCaptureCache(MODEL_DRAW& d, ModelCaptureCache** out)
{
    // A warped model is not captured: its faces carry this draw's parameters,
    // which a replay would not renew.
    const uint16_t excluded = MODEL_DRAW_DISSOLVE | MODEL_DRAW_GLINTS | MODEL_DRAW_DEFORMED | MODEL_DRAW_REFLECTION_ONLY;
    if (!d.capture || StreamModels() || gOverlayNoDepth || gModelOpacity != 1.0f || (d.flags & excluded) ||
        ModelWarpEnabled())
        return CaptureResult::Plain;

    // 1.
    ++gModelDrawCount;
    ModelCaptureCache& entry = gModelCaptureCaches[d.model];
    // Nothing below lifts this mark, not even a new signature; it lasts until ClearModelCaches
    // drops the entry.
    if (entry.disabled) {
        ++gModelCacheDisabled;
        return CaptureResult::Plain;
    }

    // 2. - 7.
    BuildCaptureSignature(gModelCaptureSignature, d, entry);

    // 10. A new signature.
    if (gModelCaptureSignature != entry.signature) {
        ++gModelCacheMisses;
        entry.signature = gModelCaptureSignature;
        entry.valid = 0;
        return CaptureResult::Plain;
    }

    // 8. Replay.
    if (entry.valid) {
        ++gModelCacheHits;
        DrawRenderPolys(sNoFaces, false, false, false);
        ks::VulkanModelParams* lighting = nullptr;
        // With a snapshot the captured faces were not lit on the CPU, so the replay brings a fresh
        // record with the current lights and adds the vertex attributes saved at capture.
        if (d.snapshot) {
            if (!d.base) d.base = MakeModelParams(d.matrix, d.position, d.flags, d.snapshot);
            d.base->vertexLights = entry.attributes;
            d.base->staticLighting = 1;
            lighting = d.base.get();
        }
        if (d.environment) {
            d.environment->vertexLights = entry.attributes;
            d.environment->staticLighting = 1;
        }
        DrawCachedMesh(entry.main, lighting, nullptr);
        // The mirror copy takes no record: its light and fog were worked out on the CPU and are
        // part of the captured vertices.
        DrawCachedMesh(entry.mirror, nullptr, nullptr);
        DrawCachedMesh(entry.environment, d.environment.get(), d.environment.get());
        return CaptureResult::Replayed;
    }

    // 9. Capture, within the instance budget.
    if (gInstancePageTable && entry.main.geometry == 0) {
        if (gCacheBuildBudget < MODEL_CAPTURE_BUILD_COST) return CaptureResult::Plain;
        gCacheBuildBudget -= MODEL_CAPTURE_BUILD_COST;
    }
    // The three meshes are emptied together, because the immediate path fills just the layers it
    // draws. A layer it skips would otherwise replay from an older capture.
    ResetMeshCache(entry.main);
    ResetMeshCache(entry.mirror);
    ResetMeshCache(entry.environment);
    entry.attributes.reset();
    *out = &entry;
    return CaptureResult::Capture;
}

void CaptureFacesIntoCache(ModelCaptureCache& entry, MeshGpuCache& meshCache, const std::vector<RenderPoly>& faces)
{
    // BuildMeshCache expects a world mesh; a zeroed one that holds just the mirror height serves
    // for a model's faces.
    WORLD_MESH mesh{};
    mesh.mirrorHeight = gMirrorHeight;
    BuildMeshCache(meshCache, mesh, faces);
    // A mesh that has to be streamed cannot be replayed, so the whole entry is given up.
    if (meshCache.alwaysStreamed) entry.disabled = 1;
}

void FinishCapture(ModelCaptureCache& entry)
{
    entry.valid = entry.disabled ? 0 : 1;
}

void ClearModelCaches()
{
    // The handles are plain numbers that no destructor returns, so they are released before the
    // map is cleared.
    for (auto& [model, entry] : gModelGpuCaches) ReleaseGpuEntry(entry);
    gModelGpuCaches.clear();
    for (auto& [model, entry] : gModelCaptureCaches) {
        ReleaseMeshGpuCache(entry.main);
        ReleaseMeshGpuCache(entry.mirror);
        ReleaseMeshGpuCache(entry.environment);
    }
    gModelCaptureCaches.clear();
    // Goes together with the capture entries: the change counters start again from 0, and a
    // capture signature that survived could match a restarted counter by accident.
    gModelContentSignatures.clear();
}
