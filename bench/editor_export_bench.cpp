// The level export of the track editor on the generated theme in game/:
// the starter circuit (figure to reach 0.25 s), and a 64 x 64 grid with a
// circuit along its edge, 192 pickups and 100 static crates (figure 2 s).
// Each iteration writes a fresh level folder under the system's temporary
// folder and removes it again outside the timing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "editor/circuit.h"
#include "editor/editor_assets.h"
#include "editor/editor_track.h"
#include "editor/level_export.h"
#include "editor/module_catalogue.h"
#include "editor/module_grid.h"
#include "editor/placed_objects.h"
#include "race/race_session_setup.h"

namespace {

namespace fs = std::filesystem;
using namespace ks_editor;

void Export(benchmark::State& state, const EditorTrack& base)
{
    fs::path previous;
    const std::string missing =
        kstest::EnterDataFolder(fs::path(KESTRUNE_SOURCE_DIR) / "game", "edit/trackunit.qtu", &previous);
    if (!missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    const fs::path out = fs::temp_directory_path() / ("kestrune-export-bench-" + std::to_string(::getpid()));
    int n = 0;
    for (auto _ : state) {
        const fs::path dest = out / ("level" + std::to_string(n++));
        ExportTrack(base, dest, "edit", nullptr);
        state.PauseTiming();
        fs::remove_all(dest);
        state.ResumeTiming();
    }
    fs::remove_all(out);
    fs::current_path(previous);
}

bool LoadTheme(benchmark::State& state)
{
    const fs::path theme = fs::path(KESTRUNE_SOURCE_DIR) / "game/edit/trackunit.qtu";
    if (!fs::exists(theme)) {
        state.SkipWithError("no generated theme: run scripts/content");
        return false;
    }
    gEditorAssets = LoadEditorAssets(theme);
    return true;
}

void BM_ExportStarterCircuit(benchmark::State& state)
{
    if (!LoadTheme(state)) return;
    Export(state, BuildStarterCircuit());
}

// A circuit round the edge of a 64 x 64 grid, of the starter circuit's
// corner and straight modules, its start grid halfway up the left side.
EditorTrack EdgeCircuit()
{
    const EditorTrack starter = BuildStarterCircuit();
    const int32_t corner = starter.Cell(5, 5).module, straight = starter.Cell(6, 5).module;
    EditorTrack t;
    ResetEditorTrack(t);
    ResizeEditorGrid(t, 64, 64);
    t.name = "Edge circuit";
    OrientStarterModule(t, 0, 0, corner, {0, 0, 500}, {500, 0, 0});
    OrientStarterModule(t, 63, 0, corner, {-500, 0, 0}, {0, 0, 500});
    OrientStarterModule(t, 0, 63, corner, {0, 0, -500}, {500, 0, 0});
    OrientStarterModule(t, 63, 63, corner, {-500, 0, 0}, {0, 0, -500});
    for (int32_t i = 1; i <= 62; ++i) {
        OrientStarterModule(t, i, 0, straight, {-500, 0, 0}, {500, 0, 0});
        OrientStarterModule(t, i, 63, straight, {-500, 0, 0}, {500, 0, 0});
        OrientStarterModule(t, 0, i, i == 31 ? kStartGridModule : straight, {0, 0, -500}, {0, 0, 500});
        OrientStarterModule(t, 63, i, straight, {0, 0, -500}, {0, 0, 500});
    }
    return t;
}

void BM_ExportLargeGrid(benchmark::State& state)
{
    if (!LoadTheme(state)) return;
    EditorTrack t = EdgeCircuit();
    for (int i = 0; i < kMaxEditorPickups; ++i)
        t.pickups.push_back({float(4000 + 2000 * (i % 28)), -100.0f, float(4000 + 2000 * (i / 28))});
    for (int i = 0; i < 100; ++i) {
        Decoration crate;
        crate.category = 2;
        crate.modelPath = "models/crate.m";
        crate.texturePath = GuessModelTexture(crate.modelPath);
        crate.position = {float(5000 + 5000 * (i % 10)), 0.0f, float(5000 + 5000 * (i / 10))};
        t.objects.push_back(crate);
    }
    Export(state, t);
}

BENCHMARK(BM_ExportStarterCircuit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportLargeGrid)->Unit(benchmark::kMillisecond);

} // namespace
