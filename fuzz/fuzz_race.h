// The race of the fuzz targets that read into a loaded race: a Single Race of
// three cars on the generated track_00 (the data folder KESTRUNE_FUZZ_DATA, or
// game/ of the checkout), loaded on a recording back-end once per run. It is
// freed at exit, so that the leak check sees only what the inputs leave
// behind. A race that cannot load ends the run with the target's name and why.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "level/content_discovery.h"
#include "level/render_world.h"
#include "race/race_session_setup.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

inline void LoadFuzzRace(const char* target)
{
    namespace fs = std::filesystem;
    fs::path previous;
    const char* root = std::getenv("KESTRUNE_FUZZ_DATA");
    const std::string missing =
        kstest::EnterDataFolder(root ? fs::path(root) : fs::path("game"), "levels/track_00/track_00.w", &previous);
    if (!missing.empty()) {
        std::fprintf(stderr, "%s: %s (run from the checkout with game/ generated)\n", target, missing.c_str());
        std::exit(1);
    }
    DiscoverContent();
    static RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    static RenderWorldHolder* holder = CreateRenderWorldHolder();
    std::atexit([] {
        kstest::FreeRaceContent(holder);
        DestroyRenderer(facade);
    });
    kstest::RACE_CHOICE choice;
    choice.cars = 3;
    kstest::ChooseRace(choice);
    const std::string error = kstest::SetUpAndLoadRace(*holder);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", target, error.c_str());
        std::exit(1);
    }
}
