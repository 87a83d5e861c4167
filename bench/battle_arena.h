// The largest generated battle arena (Boiler Room, track_19) for the Battle
// Tag benchmarks, its level data loaded as a race loads it.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ai/ai_services.h"
#include "level/content_discovery.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "level/world_file.h"
#include "objects/object_types.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/texture_pages.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace kbench {

// Loaded for as long as the object lives; error() is "" when it loaded.
class LargestArena {
public:
    LargestArena()
    {
        error_ = kstest::EnterDataFolder(std::filesystem::path(KESTRUNE_SOURCE_DIR) / "game", "levels/track_19/track_19.w",
                                         &previous_);
        if (!error_.empty()) return;
        ResetLevelTable();
        std::fflush(stdout);
        DiscoverContent();
        facade_ = CreateRendererFacade(CreateRecordingBackend());
        BeginRenderFrame(facade_);
        holder_ = CreateRenderWorldHolder();
        const RACE_LEVEL_STEPS steps = {InstallObjectTypeTable, nullptr, nullptr};
        gSession = SESSION_STATE{};
        gSession.levelCount = LEVEL_STOCK_COUNT;
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.levelIndex = FindLevelIndex("track_19");
        LoadRaceLevelData(*holder_, steps);
    }
    ~LargestArena()
    {
        if (!error_.empty()) return;
        UnloadLevel();
        FreeWorld();
        for (int slot = 64; slot < TEXTURE_PAGE_COUNT; ++slot) ReleaseTexturePage(slot);
        DestroyRenderWorldHolder(holder_);
        DestroyRenderer(facade_);
        gCarCatalogue.clear();
        AllocateCarInfo(0);
        ResetLevelTable();
        std::filesystem::current_path(previous_);
    }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    std::filesystem::path previous_;
    RendererFacade facade_{};
    RenderWorldHolder* holder_ = nullptr;
};

// The Battle Tag graph of the loaded arena, built as a split-screen round
// builds it, with its summary line sent to /dev/null.
inline void BuildBattleGraphQuietly()
{
    gSplitRaceActive = 1;
    gSession.gameMode = GAME_MODE_BATTLE_TAG;
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 2);
        close(null);
    }
    ResetBattleBots();
    std::fflush(stderr);
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
}

} // namespace kbench
