// LoadLevelAssets, UnloadLevel and ApplyLevelFogColour: the level's own asset
// files after its world, and everything a level leaves behind.
#include "level/level_load.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "frontend/frontend_services.h"
#include "level/custom_animations.h"
#include "level/level_info.h"
#include "level/level_load_steps.h"
#include "level/level_properties.h"
#include "level/level_queries.h"
#include "level/models.h"
#include "level/render_world.h"
#include "level/track_instances.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "physics/player_slots.h"
#include "physics/rigid_body.h"
#include "platform/file_access.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "scene/dynamic_lights.h"
#include "scene/mesh_cache.h"
#include "scene/scene_services.h"
#include "scene/view_state.h"
#include "scene/world_pass_state.h"

bool gFrontendWorldMeshesLoaded = false;
RenderWorldHolder* gFrontendRenderWorldHolder = nullptr;

namespace {

constexpr float kGravityStrength = 2200.0f;
constexpr float kEverywhere = 1000000.0f;
constexpr float kObjectWorldMargin = 20000.0f;
const VECTOR3 kLevelOrigin{0.0f, 0.0f, 0.0f};

// Step 1: nothing of the previous level's objects, players, fields, sparks
// or lights stays.
void ResetLevelState()
{
    InitObjectPool();
    InitPlayerSlots();
    ResetPhysicsGlobals();
    ResetForceFields();   // also clears gGravityField and gWindField
    const float box[6] = {-kEverywhere, kEverywhere, -kEverywhere, kEverywhere, -kEverywhere, kEverywhere};
    const float half[3] = {kEverywhere, kEverywhere, kEverywhere};
    gGravityField = AddForceField(0, &kLevelOrigin, &gIdentityMatrix, box, half, gGravityDir, kGravityStrength,
                                  0.0f, 0);
    gWindKeyIndex = 0;
    gWindKeyTime = 0.0f;
    ResetSparks();
    for (LIGHT& light : gLights) light.flags = 0;
    gLightFlickerClock = 0.0;
}

// A race reads its route and instance files through the level table, so that
// a reversed race finds the reversed variants; everything else (and a race on
// a row the table lacks) reads them beside the base path.
std::string LevelFile(const std::string& base, int32_t race, const char* extension)
{
    if (race) {
        if (const char* path = GetLevelFilePath(gSession.levelIndex, gSession.reverse != 0, extension, 3))
            return path;
    }
    return base + "." + extension;
}

// The properties stem: a reversed race looks in reversed/ first (the reader
// falls back to the level folder's own file).
std::string PropertiesStem(const std::string& base, int32_t race)
{
    if (!race || !gSession.reverse) return base;
    const size_t slash = base.find_last_of('/');
    if (slash == std::string::npos) return base;
    return base.substr(0, slash) + "/reversed" + base.substr(slash);
}

// Step 6: the level's collision polygons and grid, and the box objects may
// not leave.
void LoadLevelCollision(const std::string& base)
{
    FILE* file = OpenGameFile((base + ".ncp").c_str(), "rb");
    if (!file) throw std::runtime_error("Missing frontend collision geometry");
    FreeCollisionGrid();
    FreeWorldPolys();
    int count = 0;
    gWorldPolys = LoadCollisionPolys(file, &count);
    gWorldPolyCount = gWorldPolys ? count : 0;
    // A level's file must carry its grid; a file that ends after the
    // polygons is refused like a bad grid.
    const bool ok = gWorldPolys && LoadCollisionGrid(file);
    std::fclose(file);
    if (!ok) throw std::runtime_error("Invalid frontend collision grid");

    BOUND_BOX& b = gObjectWorldBox;
    b = {1000000.0f, -1000000.0f, 1000000.0f, -1000000.0f, 1000000.0f, -1000000.0f};
    for (int32_t i = 0; i < gWorldPolyCount; ++i) {
        const COLL_BOX_RECORD& p = gWorldPolys[i].box;
        b.xmin = std::min(b.xmin, p.xmin - kObjectWorldMargin);
        b.xmax = std::max(b.xmax, p.xmax + kObjectWorldMargin);
        b.ymin = std::min(b.ymin, p.ymin - kObjectWorldMargin);
        b.ymax = std::max(b.ymax, p.ymax + kObjectWorldMargin);
        b.zmin = std::min(b.zmin, p.zmin - kObjectWorldMargin);
        b.zmax = std::max(b.zmax, p.zmax + kObjectWorldMargin);
    }
}

} // namespace

void LoadLevelAssets(const char* basePath, int32_t race)
{
    const std::string base = basePath ? basePath : "";

    ResetLevelState();
    LoadLevelProperties(PropertiesStem(base, race).c_str());

    LoadLevelLights((base + ".lit").c_str());
    UpdateLights();

    if (!race) {
        SelectAiProfile(1);
        if (gSession.gameMode != GAME_MODE_INTRO) gLevelInfo.MODELRGBPER = 100;
        gLevelInfo.ROCK[2] = 1.0f;
        gLevelInfo.ROCK[3] = 1.0f;
    }

    LoadInstanceModels();
    LoadTrackInstances(LevelFile(base, race, "fin").c_str());
    TransformInstanceCollision();

    LoadLevelCollision(base);

    LoadAiZones(LevelFile(base, race, "taz").c_str());
    LoadAiNodes(LevelFile(base, race, "fan").c_str());
    AssignAiNodesToZones();
    LoadPositionNodes(LevelFile(base, race, "pan").c_str());

    MarkObjectModelsFree();
    if (gSession.gameMode == GAME_MODE_INTRO) return;

    LoadCustomAnimations(base.c_str());
    CreateLevelObjects((base + ".fob").c_str());

    if (!race) {
        FindNameWheelObject();
        InitPreviewCarPoses();
        LoadFrontendStartData();
    }
}

void UnloadLevel()
{
    while (PLAYER_SLOT* player = gPlayerList) {
        RemovePlayer(player);
        if (gPlayerList == player) {   // a slot without a body cannot be removed
            InitPlayerSlots();
            break;
        }
    }
    DestroyAllObjects();
    ReleaseObjectModels();

    if (gFrontendWorldMeshesLoaded) {
        if (gFrontendRenderWorldHolder) ResetFrameRenderLists(*gFrontendRenderWorldHolder, nullptr);
        gWorldPassHooks = WORLD_PASS_HOOKS{};
        FreeWorld();
        ClearVisiboxes();
        BuildVisiboxLists();
        UpdateCameraVisiboxMask(VECTOR3{0.0f, 0.0f, 0.0f});
        FreeSky();
        gFrontendWorldMeshesLoaded = false;
    }

    FreeInstanceColours();
    FreeInstanceModels();
    gTrackInstanceCount = 0;
}

void ApplyLevelFogColour()
{
    const uint32_t fog = gLevelInfo.FOGCOLOR & 0x00FFFFFFu;
    if (gRenderer) SetFrameClearColour(*gRenderer, fog);
    gDrawState.fogColour = fog;
    DrawViewSky();
}

void DrawViewSky()
{
    if (!IsSkyLoaded() || gViewInFogBox) return;
    if (gBlendPreset != 0) {
        if (gBlendPreset == 2) gDrawState.alphaReference = 128;
        gDrawState.blendEnable = 0;
        gBlendPreset = 0;
    }
    DrawSky();
}
