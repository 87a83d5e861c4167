#include "scene/world_lighting.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "level/models.h"
#include "level/track_instances.h"
#include "level/world_file.h"
#include "race/race_services.h"
#include "scene/dynamic_lights.h"

namespace {

bool LightsSurfaces(uint8_t kind) { return kind <= LIGHT_SPOT_FACING; }
bool IsSpot(uint8_t kind) { return kind == LIGHT_SPOT || kind == LIGHT_SPOT_FACING; }

// The light with its reach squared, box and cone factor derived afresh.
LIGHT Derived(const LIGHT& light)
{
    LIGHT l = light;
    ComputeLightDerivedFields(&l);
    return l;
}

// Boxes given as x min, x max, y min, y max, z min, z max; touching overlaps.
bool BoxesOverlap(const float* a, const float* b)
{
    return !(a[1] < b[0] || a[0] > b[1] || a[3] < b[2] || a[2] > b[3] || a[5] < b[4] || a[4] > b[5]);
}

void MeshBox(const WORLD_MESH& mesh, float box[6])
{
    box[0] = mesh.xmin;
    box[1] = mesh.xmax;
    box[2] = mesh.ymin;
    box[3] = mesh.ymax;
    box[4] = mesh.zmin;
    box[5] = mesh.zmax;
}

int32_t Weighted(int32_t colour, int32_t w) { return int32_t((int64_t(colour) * w) >> 8); }

// Adds signed amounts to the bytes 2 (red), 1 (green) and 0 (blue) of a
// corner colour, each held to 0..255; the fourth byte stays.
uint32_t AddToColour(uint32_t colour, int32_t r, int32_t g, int32_t b)
{
    auto channel = [&](int shift, int32_t add) {
        const int32_t c = int32_t((colour >> shift) & 0xFFu) + add;
        return uint32_t(std::clamp(c, 0, 255)) << shift;
    };
    return (colour & 0xFF000000u) | channel(16, r) | channel(8, g) | channel(0, b);
}

// Adds the light (in the frame of the vertices) to one corner colour.
template <typename Vertex>
void BakeCorner(const LIGHT& light, const VECTOR3& position, const VECTOR3& axis, const Vertex& v, uint32_t& colour)
{
    const VECTOR3 toLight = position - VECTOR3{v.pos[0], v.pos[1], v.pos[2]};
    const int32_t w = LightWeight(light, toLight, v.normal, axis);
    if (w < 0) return;
    colour = AddToColour(colour, Weighted(light.red, w), Weighted(light.green, w), Weighted(light.blue, w));
}

// Light sums saturate instead of overflowing; the drawers clamp them to 0..255.
void AddSum(int32_t& sum, int32_t add)
{
    const int64_t s = int64_t(sum) + add;
    sum = int32_t(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Set only by CountLightsOnWorldMesh.
bool sCountingMode = false;

} // namespace

void BakeLightIntoWorld(const LIGHT* source)
{
    if (!source || source->flags == 0) return;
    const LIGHT light = Derived(*source);
    if (!LightsSurfaces(light.kind)) return;
    const VECTOR3 axis = MatrixRow(light.axes, 2);
    for (int32_t m = 0; m < gWorldMeshCount; ++m) {
        WORLD_MESH& mesh = gWorldMeshes[m];
        float box[6];
        MeshBox(mesh, box);
        if (!BoxesOverlap(box, light.bounds)) continue;
        const VECTOR3 d = VECTOR3{mesh.centre[0], mesh.centre[1], mesh.centre[2]} - light.position;
        if (VectorLength(d) > mesh.radius + light.reach) continue;
        for (int32_t p = 0; p < mesh.polyCount; ++p) {
            WORLD_POLY& poly = mesh.polys[p];
            const int corners = (poly.flags & WORLD_POLY_QUAD) ? 4 : 3;
            for (int k = 0; k < corners; ++k)
                if (poly.v[k]) BakeCorner(light, light.position, axis, *poly.v[k], poly.colour[k]);
        }
    }
}

void BakeLightIntoInstances(const LIGHT* source)
{
    ++gWorldRevision;
    if (!source || source->flags == 0) return;
    const LIGHT light = Derived(*source);
    if (!LightsSurfaces(light.kind)) return;
    for (int32_t i = 0; i < gTrackInstanceCount; ++i) {
        TRACK_INSTANCE& inst = gTrackInstances[i];
        if (inst.flags & 0x0A) continue;
        if (inst.model >= gInstanceModels.size()) continue;
        if (!BoxesOverlap(inst.box, light.bounds)) continue;
        INSTANCE_MODEL& set = gInstanceModels[inst.model];
        // The light in the instance's own frame, so that the model's vertices
        // are used as stored.
        const VECTOR3 local = WorldToLocal(inst.matrix, light.position - inst.position);
        const VECTOR3 axis = WorldToLocal(inst.matrix, MatrixRow(light.axes, 2));
        const int lods = std::clamp(set.lodCount, 0, INSTANCE_MODEL_LODS);
        for (int j = 0; j < lods; ++j) {
            const MODEL& model = set.models[j];
            auto& colours = inst.colours[j];
            if (model.polyCount <= 0 || colours.size() < size_t(model.polyCount)) continue;
            for (int32_t p = 0; p < model.polyCount; ++p) {
                const MODEL_POLY& poly = model.polys[p];
                const int corners = (poly.flags & WORLD_POLY_QUAD) ? 4 : 3;
                for (int k = 0; k < corners; ++k)
                    if (poly.v[k]) BakeCorner(light, local, axis, *poly.v[k], colours[size_t(p)][size_t(k)]);
            }
        }
    }
}

uint32_t LightWorldMesh(WORLD_MESH* mesh)
{
    if (!gRenderOptions.dynamicLights || !mesh) return 0;
    const VECTOR3 centre{mesh->centre[0], mesh->centre[1], mesh->centre[2]};
    float box[6];
    MeshBox(*mesh, box);
    uint32_t count = 0;
    for (int i = 0; i < gWorldLightCount; ++i) {
        LIGHT* light = gWorldLightList[i];
        if (!BoxesOverlap(box, light->bounds)) continue;
        const VECTOR3 e = centre - light->position;
        const float dist = VectorLength(e);
        if (dist > mesh->radius + light->reach) continue;
        if (IsSpot(light->kind) && dist > mesh->radius) {
            const VECTOR3 look = MatrixRow(light->axes, 2);
            if (!(DotProduct(e, look) / dist - 1.0f > -(mesh->radius / dist + light->coneWidth / 180.0f))) continue;
        }
        const bool first = count == 0;
        ++count;
        if (sCountingMode) {
            gGatheredLightInside[gGatheredLightCount] = 0;
            gGatheredLights[gGatheredLightCount++] = light;
            continue;
        }
        // The first light sets every vertex's sums (0 where it does not
        // reach, and everywhere for a kind that lights no surface); later
        // lights add where they reach.
        const bool lights = LightsSurfaces(light->kind);
        const VECTOR3 axis = MatrixRow(light->axes, 2);
        for (int16_t k = 0; k < mesh->vertexCount; ++k) {
            WORLD_VERTEX& v = mesh->vertices[k];
            const int32_t w = lights ? LightWeight(*light, light->position - VECTOR3{v.pos[0], v.pos[1], v.pos[2]},
                                                   v.normal, axis)
                                     : -1;
            if (w < 0) {
                if (first) v.lightRed = v.lightGreen = v.lightBlue = 0;
                continue;
            }
            const int32_t r = Weighted(light->red, w), g = Weighted(light->green, w), b = Weighted(light->blue, w);
            if (first) {
                v.lightRed = r;
                v.lightGreen = g;
                v.lightBlue = b;
            } else {
                AddSum(v.lightRed, r);
                AddSum(v.lightGreen, g);
                AddSum(v.lightBlue, b);
            }
        }
    }
    return count;
}

uint16_t CountLightsOnWorldMesh(WORLD_MESH* mesh)
{
    gGatheredLightCount = 0;
    sCountingMode = true;
    LightWorldMesh(mesh);
    sCountingMode = false;
    return uint16_t(gGatheredLightCount);
}

void BakeLevelLights()
{
    for (LIGHT& light : gLights) {
        if (light.flags == 0 || (light.flags & LIGHT_FLICKER)) continue;
        // The instances get the light as it was: a light only in the world
        // list would otherwise look free once it left the list.
        const LIGHT asLoaded = light;
        if (light.flags & LIGHT_WORLD) {
            BakeLightIntoWorld(&light);
            light.flags &= uint8_t(~LIGHT_WORLD);
        }
        BakeLightIntoInstances(&asLoaded);
        if (!(light.flags & LIGHT_MODELS)) light.flags = 0;
    }
}
