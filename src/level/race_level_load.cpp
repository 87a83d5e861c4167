// The level-data steps of a race's load, in their fixed order, with the race
// loader's own steps as hooks (level/level_load.h).
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "level/force_fields_file.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/render_world.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "race/session_state.h"
#include "render/texture_loader.h"
#include "scene/mesh_cache.h"
#include "scene/mirror_regions.h"
#include "scene/texture_pages.h"
#include "scene/world_pass_state.h"

namespace {

// The render world reads the same file first and would report a missing one
// in its own words; a race without its world fails as the world load does.
void RequireWorldOfRace(int32_t level)
{
    FILE* file = OpenGameFile(GetLevelFilePath(level, false, "w", 1), "rb");
    if (!file) throw std::runtime_error("Cannot load original race world");
    std::fclose(file);
}

void LoadWorldOfRace(int32_t level)
{
    const std::string path = GetLevelFilePath(level, false, "w", 1);
    int loaded = 0;
    try {
        loaded = LoadWorldFile(path.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Race world: %s\n", e.what());
        loaded = 0;
    }
    if (!loaded) throw std::runtime_error("Cannot load original race world");
}

void LoadRaceTexturePages()
{
    char name[32];
    for (int page = 1; page <= 3; ++page) {
        std::snprintf(name, sizeof name, "D:\\gfx\\fxpage%d.bmp", page);
        LoadTexturePage(name, 84 + page);
    }
    LoadTexturePage("gfx/ks_font.bmp", 80);
    LoadTexturePage("gfx/spru.bmp", 81);
    LoadTexturePage(gLevelInfo.ENVSTILL, 82);
    LoadTexturePage(gLevelInfo.ENVROLL, 83);
    LoadTexturePage("gfx/shadow.bmp", 84);
}

} // namespace

void LoadRaceLevelData(RenderWorldHolder& holder, const RACE_LEVEL_STEPS& steps)
{
    const int32_t level = gSession.levelIndex;
    const LEVEL_ENTRY* entry = GetLevelEntry(level);
    if (!entry) throw std::runtime_error("Unknown race level " + std::to_string(level));
    const bool reversed = gSession.reverse != 0;
    // The row may change under a later step (discovery never runs meanwhile,
    // but the copies keep the order independent of it).
    const std::string folder = entry->folder;
    const std::string levelPath = entry->path;

    IndexLevelOverrides(levelPath.c_str(), reversed);
    RefreshOverriddenTextures();
    ReadLevelInfo(folder.c_str(), levelPath.c_str(), reversed);

    UnloadLevel();
    if (steps.afterUnload) steps.afterUnload();

    const std::string path = NormalizeDataPath(levelPath.c_str());
    const std::string base = path + "/" + folder;
    std::snprintf(gLevelInfo.path, sizeof gLevelInfo.path, "%s", path.c_str());
    RequireWorldOfRace(level);
    LoadRenderWorld(holder, path.c_str(), folder.c_str());

    gMirrorRegions.clear();
    PrepareWorldMirrorValues();
    LoadWorldOfRace(level);
    const WORLD_MESH_SET meshes{gWorldMeshes, gWorldMeshCount};
    ResetFrameRenderLists(holder, &meshes);
    gWorldPassHooks = steps.worldPassHooks ? *steps.worldPassHooks : WORLD_PASS_HOOKS{};

    ClearVisiboxes();
    LoadVisiboxes(GetLevelFilePath(level, false, "vis", 1));
    BuildVisiboxLists();

    LoadMirrorRegions(GetLevelFilePath(level, false, "rim", 1));
    BuildWorldMirrorPolys();
    SetWorldPolyEnvFlags();

    LoadRaceTexturePages();
    if (steps.beforeAssets) steps.beforeAssets();

    LoadLevelAssets(base.c_str(), 1);
    LoadForceFields();
}
