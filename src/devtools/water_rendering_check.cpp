// A water volume deforms exactly the world meshes and the drawn models that
// reach into it, and adds its wave on top of what other effects did.
#include "devtools/render_checks.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "level/models.h"
#include "level/world_file.h"
#include "objects/water_objects.h"
#include "objects/world_object.h"
#include "physics/water_volumes.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "scene/model_draw.h"
#include "scene/world_callbacks.h"

namespace {

// A wave time at which every wobble offset is well away from zero.
constexpr uint32_t kWaveTimeMs = 1234;

void PlaceWorldMesh(WORLD_MESH& mesh, WORLD_VERTEX& vertex, float at)
{
    mesh.xmin = mesh.xmax = mesh.ymin = mesh.ymax = mesh.zmin = mesh.zmax = at;
    for (int a = 0; a < 3; ++a) vertex.pos[a] = at;
    for (float& d : vertex.deformed) d = -7.0f;   // stale, as the frame before left it
    mesh.deformState = 0;
}

void SetRadius(MODEL& model)
{
    model.radius = 0.0f;
    for (int32_t i = 0; i < model.vertexCount; ++i) {
        const float* p = model.vertices[i].pos;
        model.radius = std::fmax(model.radius, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
}

}  // namespace

RestoreWaterFixtureGlobals::RestoreWaterFixtureGlobals()
    : meshes(gWorldMeshes), meshCount(gWorldMeshCount), drawList(gWorldDrawList), context(gWorldRenderContext),
      camera(gCurrentCamera), wallTimeMs(gWallTimeMs)
{
    for (int i = 0; i < 9; ++i) wobble[i] = gWaterWobble[i];
}

RestoreWaterFixtureGlobals::~RestoreWaterFixtureGlobals()
{
    gWorldMeshes = meshes;
    gWorldMeshCount = meshCount;
    gWorldDrawList = drawList;
    gWorldRenderContext = context;
    gCurrentCamera = camera;
    gWallTimeMs = wallTimeMs;
    for (int i = 0; i < 9; ++i) gWaterWobble[i] = wobble[i];
}

void TestWaterRendering()
{
    RestoreWaterFixtureGlobals guard;
    gCurrentCamera = nullptr;
    gWallTimeMs = kWaveTimeMs;

    // The water: 10..20 on every axis.
    WATER_VOLUME_DATA box{0, 10.0f, 20.0f, 10.0f, 20.0f, 10.0f, 20.0f};
    auto water = std::make_unique<WORLD_OBJECT>();
    water->type = 68;
    water->data = &box;

    // The only world mesh, one vertex, its box at 30.
    auto mesh = std::make_unique<WORLD_MESH>();
    WORLD_VERTEX vertex{};
    mesh->vertices = &vertex;
    mesh->vertexCount = 1;
    WORLD_MESH* drawList[1] = {mesh.get()};
    gWorldMeshes = mesh.get();
    gWorldMeshCount = 1;
    gWorldDrawList = drawList;

    PlaceWorldMesh(*mesh, vertex, 30.0f);
    UpdateWaterWobble(water.get());
    if (mesh->deformState != 0 || vertex.deformed[0] != -7.0f)
        throw std::runtime_error("Water broad phase made an unaffected world mesh dynamic");
    PlaceWorldMesh(*mesh, vertex, 15.0f);
    UpdateWaterWobble(water.get());
    if (!(mesh->deformState & 1) || vertex.deformed[1] == 15.0f)
        throw std::runtime_error("Water stopped deforming affected world vertices");

    // A static instance of three vertices, drawn at (40, 40, 40): the only
    // model the render context names. Its draw word starts lit and cacheable.
    MODEL_VERTEX vertices[3] = {};
    const float local[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a) {
            vertices[k].pos[a] = local[k][a];
            vertices[k].altPos[a] = -7.0f;
        }
    MODEL model{};
    model.vertices = vertices;
    model.vertexCount = 3;
    SetRadius(model);
    MATRIX3 orientation = gIdentityMatrix;
    VECTOR3 position{40.0f, 40.0f, 40.0f};
    uint16_t flags = MODEL_DRAW_LIT;
    gWorldRenderContext = WORLD_RENDER_CONTEXT{&model, &orientation, &position, &flags};

    ApplyWaterWobbleToMesh(water.get());
    if (flags != MODEL_DRAW_LIT || vertices[0].altPos[0] != -7.0f)
        throw std::runtime_error("Water broad phase bypassed the static instance cache");

    for (float& p : vertices[0].pos) p = 15.0f - 40.0f;   // world (15, 15, 15)
    SetRadius(model);
    ApplyWaterWobbleToMesh(water.get());
    if (!(flags & MODEL_DRAW_DEFORMED)) throw std::runtime_error("Water stopped deforming affected instances");
    float moved[3];
    for (int a = 0; a < 3; ++a) moved[a] = vertices[0].altPos[a] - vertices[0].pos[a];

    // Deformed again on top of another effect's result: the same wave is
    // added, the untouched vertex keeps what the other effect gave it.
    const float composed[3] = {30.0f, 40.0f, 50.0f};
    for (int a = 0; a < 3; ++a) vertices[0].altPos[a] = composed[a];
    vertices[1].altPos[0] = 70.0f;
    ApplyWaterWobbleToMesh(water.get());
    bool exact = vertices[1].altPos[0] == 70.0f && (moved[0] != 0.0f || moved[1] != 0.0f || moved[2] != 0.0f);
    for (int a = 0; a < 3; ++a) exact = exact && std::fabs(vertices[0].altPos[a] - (composed[a] + moved[a])) <= 0.0001f;
    if (!exact) throw std::runtime_error("Water changed composed deformation or untouched vertices");

    std::printf("PASS water rendering: broad-phase overlap, affected vertices and composed effects\n");
    std::fflush(stdout);
}
