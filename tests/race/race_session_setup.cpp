/*
 * Brings a race up and tears it down without the menus, through the game's global state.
 * ChooseRace writes the options, session, random seeds and clocks, SetUpAndLoadRace turns them
 * into a loaded race, and AdvanceFrameClocks steps time for each frame. FreeRaceContent undoes the
 * load and ends by emptying the discovered tables, so content must be discovered again before
 * another ChooseRace can look up its track.
 */
#include "race/race_session_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "frontend/player_settings_values.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "online/online_services.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "scene/texture_pages.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"

namespace fs = std::filesystem;

namespace kstest {

namespace {

constexpr uint32_t kStartWallTimeMs = 100000;
constexpr int32_t kFirstCarPage = 64;

} // namespace

std::string EnterDataFolder(const fs::path& folder, const char* requiredFile, fs::path* previous)
{
    // An empty folder is refused first: joined with the required file it would give a path
    // relative to the current directory and could match by accident. On refusal `previous` is left
    // unwritten.
    if (folder.empty() || !fs::exists(folder / requiredFile)) return "no generated content (run scripts/content)";
    *previous = fs::current_path();
    fs::current_path(folder);
    return "";
}

void ChooseRace(const RACE_CHOICE& choice)
{
    gMenuRaceOptions.track = FindLevelIndex(choice.track);
    gMenuRaceOptions.cars = choice.cars;
    gMenuRaceOptions.laps = choice.laps;
    gMenuRaceOptions.pickups = choice.pickups;
    gMenuRaceOptions.reverse = choice.reverse;
    gMenuRaceOptions.mirror = choice.mirror;
    gSelectedCar = gMenuRaceOptions.playerCar;
    // A name longer than the slot is cut to fit and still terminated.
    std::snprintf(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name, "%s", choice.playerName);
    gPlayerSettings.single_same_car = 0;
    gPlayerSettings.single_bot_rating = -1;
    gPlayerSettings.mode = PHYSICS_MODE_ARCADE;
    gSession.gameMode = choice.mode;
    gSession.randomCars = 0;
    gSession.randomTracks = 0;
    gSession.paused = 0;
    gOnlineSessionActive = false;
    ks::gGameplayRandom.Seed(choice.seed);
    ks::gPresentationRandom.Seed(choice.seed);
    gWallTimeMs = kStartWallTimeMs;
    gFrameMs = 0;
    gFrameDt = 0.0f;
}

std::string SetUpAndLoadRace(RenderWorldHolder& holder)
{
    try {
        SetupRaceForMode();
        LoadRace(holder);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

void AdvanceFrameClocks(uint32_t ms)
{
    gFrameMs = ms;
    gRealFrameMs = ms;
    gFrameDt = static_cast<float>(ms) / 1000.0f;
    gWallTimeMs += ms;
}

void WithoutStandardOutput(const std::function<void()>& work)
{
    // Text buffered earlier must leave before the switch, and what `work` printed must be flushed
    // before switching back, or it would appear on the restored output.
    std::fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
    work();
    std::fflush(stdout);
    if (savedOut >= 0) {
        dup2(savedOut, STDOUT_FILENO);
        close(savedOut);
    }
    if (devNull >= 0) close(devNull);
}

void FreeRaceContent(RenderWorldHolder* holder)
{
    // The race is freed while its holder still exists; the holder itself goes only after the level
    // and pages.
    if (holder) FreeRace(*holder);
    UnloadLevel();
    for (int32_t slot = kFirstCarPage; slot < TEXTURE_PAGE_COUNT; ++slot) ReleaseTexturePage(slot);
    if (holder) DestroyRenderWorldHolder(holder);
    ForgetDiscoveredContent();
}

void ForgetDiscoveredContent()
{
    gCarShadows.clear();
    gCarCatalogue.clear();
    gCarInstalled.clear();
    gCarSkins.clear();
    AllocateCarInfo(0);
    ResetLevelTable();
}

} // namespace kstest
