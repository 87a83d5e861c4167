// The environment-map layer of a cached world mesh drawn by the shader: the
// layer is uploaded once with each vertex's normal where the texture
// coordinates would be, and the shader computes the eye-dependent coordinates.
#include <algorithm>
#include <memory>

#include "level/visiboxes.h"
#include "level/world_file.h"
#include "platform/env_switch.h"
#include "render/renderer.h"
#include "scene/light_snapshots.h"
#include "scene/mesh_cache.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_pass_state.h"

namespace {

constexpr int kStillEnvPage = 82;
constexpr float kModelAlphaReference = 128.0f / 255.0f;

bool CpuWorldEnv()
{
    // Read once, on the first call; a later change of the environment variable has no effect.
    static const bool on = IsEnvSwitchSet("KESTRUNE_CPU_WORLD_ENV");
    return on;
}

// Identity transform, uniform scale 1, eye-based coordinates that keep the
// vertex colour (mode 4), offsets 0.5 and scale 0.5.
void InitEnvParams(ks::VulkanModelParams& p)
{
    // Everything else stays zero, including the eye and camera-row entries, which
    // DrawCachedMeshEnv fills in its per-frame copy.
    p = ks::VulkanModelParams{};
    p.data[0] = p.data[5] = p.data[10] = 1.0f;
    p.data[15] = 0.5f;   // row 3 w: u offset
    p.data[19] = 0.5f;   // row 4 w: v offset
    p.data[23] = 0.5f;   // row 5 w: scale
    p.data[27] = 4.0f;   // row 6 w: environment mode
    p.data[34] = 1.0f;   // row 8 z: uniform scale
}

std::vector<DrawVertex> sEnvVertices;
std::vector<RenderPoly> sEnvPoly(1);

// Builds and uploads the layer: false when no face of it is visible or the
// upload fails.
bool BuildEnvLayer(MeshGpuCache& cache, const WORLD_MESH& mesh)
{
    auto params = std::make_shared<ks::VulkanModelParams>();
    InitEnvParams(*params);
    cache.envFaceCount = 0;
    cache.envBatches.clear();
    sEnvVertices.clear();
    TextureHandle* texture = gTexturePages[kStillEnvPage].texture;
    // Every polygon is built with source index 0, so all of them reuse the first four entries of
    // the shared table.
    if (gLitPolyVertices.size() < 4) gLitPolyVertices.resize(4);
    for (int32_t index : cache.envPolys) {
        if (index < 0 || index >= mesh.polyCount) continue;
        const WORLD_POLY& wp = mesh.polys[index];
        // Visibility goes into the upload: faces hidden under the current zone mask are left out
        // of the layer altogether.
        if (wp.visMask & gCameraVisiboxMask) continue;
        RenderPoly& p = sEnvPoly[0];
        p = RenderPoly{};
        p.vertexCount = (wp.flags & POLY_QUAD) ? 4 : 3;
        p.flags = wp.flags;
        p.envLayer = 1;
        p.texture = texture;
        p.params = params;
        p.sourceIndex = 0;
        for (int k = 0; k < p.vertexCount; ++k) {
            const WORLD_VERTEX& v = *wp.v[k];
            p.v[k].x = v.pos[0];
            p.v[k].y = v.pos[1];
            p.v[k].z = v.pos[2];
            p.v[k].colour[3] = 255.0f;
            // The environment colour 0x00RRGGBB as bytes red, green, blue, alpha.
            const uint32_t c = v.envColour;
            LIT_POLY_VERTEX& lit = gLitPolyVertices[size_t(k)];
            lit.x = v.pos[0];
            lit.y = v.pos[1];
            lit.z = v.pos[2];
            // Swaps red and blue and forces alpha to 255: 0x00112233 becomes 0xFF332211.
            lit.colour = ((c >> 16) & 0xFFu) | (c & 0xFF00u) | ((c & 0xFFu) << 16) | 0xFF000000u;
            lit.vertex = uint32_t(&v - mesh.vertices);
        }
        const uint32_t count = p.vertexCount == 4 ? 6 : 3;
        const size_t first = sEnvVertices.size();
        sEnvVertices.resize(first + count);
        DrawBatch batch{};
        BuildPolyBatch(p, false, &batch, sEnvVertices.data() + first, true, false, nullptr);
        // A quad is two triangles sharing the diagonal 0-2. The order has to match the vertices
        // BuildPolyBatch wrote, or a normal would land on the wrong corner.
        const int corner[6] = {0, 1, 2, 0, 2, 3};
        for (uint32_t i = 0; i < count; ++i) {
            DrawVertex& out = sEnvVertices[first + i];
            const WORLD_VERTEX& v = *wp.v[corner[i]];
            out.w = -1.0f;
            // Overwrites what BuildPolyBatch stored, so this must follow that call: the normal's
            // x, y and z go into u, v and atlas[0].
            out.u = v.normal[0];
            out.v = v.normal[1];
            out.atlas[0] = v.normal[2];
        }
        batch.firstVertex = uint32_t(first);
        cache.envBatches.push_back(batch);
        ++cache.envFaceCount;
    }
    if (sEnvVertices.empty()) {
        cache.envBatches.clear();
        cache.envFaceCount = 0;
        return false;
    }
    cache.envGeometry = CreateRetainedGeometry(sEnvVertices);
    // A handle of 0 means the upload failed. The batches are dropped so that none refers to
    // geometry that does not exist, and a later pass can try again.
    if (cache.envGeometry == 0) {
        cache.envBatches.clear();
        cache.envFaceCount = 0;
        return false;
    }
    for (DrawBatch& b : cache.envBatches) {
        b.geometry = cache.envGeometry;
        // The batch was built with the parameters of this build; DrawCachedMeshEnv sets the
        // pointer anew on its copies for each draw.
        b.parameters = nullptr;
        ResolveRetainedBatch(b);
    }
    BuildRetainedDrawPackets(cache.envBatches);
    cache.envParams = std::move(params);
    return true;
}

} // namespace

// Queues the layer in the deferred list and returns true, or returns false to make RenderWorldPass
// build the environment polygons on the CPU. Nothing is submitted here, since the layer has to
// come after the base polygons it lies on.
bool DrawCachedMeshEnv(MeshGpuCache& cache, WORLD_MESH& mesh, uint32_t lightGeneration,
                       std::vector<DrawBatch>& deferred)
{
    if (CpuWorldEnv() || !gWorldPassHooks.countLightsOnWorldMesh || gRenderTestMode || cache.hasGlass ||
        mesh.deformState != 0 || !mesh.texAnimPolys.empty() || gModelOpacity != 1.0f)
        return false;

    if (cache.envGeometry == 0) {
        if (gCacheBuildBudget <= 0) return false;
        // Charged before the build, so an attempt that fails also uses up one of the pass's
        // builds.
        --gCacheBuildBudget;
        if (!BuildEnvLayer(cache, mesh)) return false;
    }

    if (cache.envLightGeneration != lightGeneration) {
        // Gathers the lights that reach the mesh, so it must run before the snapshot is prepared.
        // If that fails, the generation stays old and the next draw tries again.
        gWorldPassHooks.countLightsOnWorldMesh(&mesh);
        if (!PrepareLightSnapshot(&cache, gIdentityMatrix, VECTOR3{0.0f, 0.0f, 0.0f}, 0)) return false;
        cache.envParams->lights = std::move(gLightSnapshot);
        gLightSnapshot.reset();
        cache.envLightGeneration = lightGeneration;
    }

    // Parameters without lights share one unlit copy, made from the first such.
    static std::shared_ptr<ks::VulkanModelParams> unlit;
    const ks::VulkanModelParams* source = cache.envParams.get();
    // One shared copy is enough because InitEnvParams gives every mesh the same values and the eye
    // is written only to the per-frame copy below.
    if (!source->lights || source->lights->empty()) {
        if (!unlit) {
            unlit = std::make_shared<ks::VulkanModelParams>(*source);
            unlit->lights.reset();
        }
        source = unlit.get();
    }
    std::shared_ptr<ks::VulkanModelParams> params = AcquireModelParams();
    CopyModelParams(params.get(), source);
    params->data[20] = gViewEye.x;
    params->data[21] = gViewEye.y;
    params->data[22] = gViewEye.z;
    params->data[24] = gViewCameraMatrix.m[1][0];
    params->data[25] = gViewCameraMatrix.m[1][1];
    params->data[26] = gViewCameraMatrix.m[1][2];
    // The queued batches hold a bare pointer to the parameters, so the frame has to keep them
    // alive until it is drawn.
    RetainFrameResource(params);
    CameraUniforms camera;
    FillCameraUniforms(&camera, 1.0f);
    const CameraUniforms* uniforms = InternCameraUniforms(camera);
    for (const DrawBatch& b : cache.envBatches) {
        // Works on a copy, so the cached batch never keeps a pointer to one frame's camera or
        // parameters.
        DrawBatch copy = b;
        copy.camera = uniforms;
        copy.parameters = params.get();
        copy.alphaReference = kModelAlphaReference;
        deferred.push_back(copy);
    }
    gEnvFaceCount += size_t(cache.envFaceCount);
    return true;
}
