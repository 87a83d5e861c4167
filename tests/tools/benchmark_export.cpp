// Records a race headless and writes it as a benchmark file: 30 s of a Single
// Race of eight cars on track_00 (the player's car driven by the CPU driver
// too) with its event ring, closed with a terminate event. The players are
// the loaded cars in slot order (their body ids as source ids, catalogue car
// names, no skins); the stream is the ring's events that a benchmark holds
// (the moving objects' poses and pickups with explicit counts are left out).
// The source token is the SHA-256 of the stream in hex.
//
// usage: kestrune_benchmark_export <data folder> <output file>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/ai_driver.h"
#include "level/content_discovery.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "physics/car_controls.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/race_setup.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "replay/benchmark_file.h"
#include "replay/replay_services.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRecordMs = 30000;
constexpr uint32_t kFrameMs = 16;

void DriveAsCpu(PLAYER_SLOT* slot)
{
    ControlAiCar(slot);
    AutoRightCar(slot);
}

int Export(const fs::path& data, const fs::path& output)
{
    fs::path previous;
    const std::string missing = kstest::EnterDataFolder(data, "levels/track_00/track_00.w", &previous);
    if (!missing.empty()) {
        std::fprintf(stderr, "ERROR: %s in %s\n", missing.c_str(), data.c_str());
        return 1;
    }
    ResetLevelTable();
    kstest::WithoutStandardOutput([] { DiscoverContent(); });
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();

    kstest::RACE_CHOICE choice;
    choice.seed = 0;
    kstest::ChooseRace(choice);
    std::string error;
    kstest::WithoutStandardOutput([&] {
        try {
            SetupRaceForMode();
            gRaceSetup.randomSeed = 0;   // as the benchmark's race draws
            LoadRace(*holder);
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    if (!error.empty() || gPlayerCount != 8 || !gEventReplay.active) {
        std::fprintf(stderr, "ERROR: the race did not load or does not record: %s (%d cars)\n", error.c_str(),
                     gPlayerCount);
        return 1;
    }
    EndReplaySession();   // only the event ring is wanted
    gViewPlayer->readControls = DriveAsCpu;
    while (gRaceClockMs < kRecordMs) {
        kstest::AdvanceFrameClocks(kFrameMs);
        BeginRenderFrame(facade);
        UpdateRaceFrame();
        EndRenderFrame();
    }
    CloseEventReplay();

    int left = 0;
    const BenchmarkRun run = kstest::BenchmarkRunOfRace(choice.track, &left);
    const std::string text = kstest::BenchmarkFileText(run);
    // What is written must read back.
    const BenchmarkRun check = ParseBenchmarkText(text);

    kstest::FreeRaceContent(holder);
    DestroyRenderer(facade);
    fs::current_path(previous);

    const fs::path temporary = output.string() + ".tmp";
    if (output.has_parent_path()) fs::create_directories(output.parent_path());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "ERROR: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    fs::rename(temporary, output);
    std::printf("benchmark export: %s, %zu stream bytes, %u players, end %u ms, %d ring events left out\n",
                output.c_str(), check.events.size(), check.playerCount, check.endMs, left);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <data folder> <output file>\n", argv[0]);
        return 2;
    }
    try {
        return Export(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        return 1;
    }
}
