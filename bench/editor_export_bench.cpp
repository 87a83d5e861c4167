// The level export of the track editor on the generated theme in game/:
// the starter circuit (figure to reach 0.25 s), and a 64 x 64 grid holding
// the starter circuit with 192 pickups and 100 static crates (figure 2 s).
// Each iteration writes a fresh level folder under the system's temporary
// folder and removes it again outside the timing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "editor/circuit.h"
#include "editor/editor_assets.h"
#include "editor/level_export.h"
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

void BM_ExportLargeGrid(benchmark::State& state)
{
    if (!LoadTheme(state)) return;
    EditorTrack t = BuildStarterCircuit();
    ResizeEditorGrid(t, 64, 64);
    for (int i = 0; i < kMaxEditorPickups; ++i)
        t.pickups.push_back({float(1000 + 2000 * (i % 30)), -100.0f, float(20000 + 2000 * (i / 30))});
    for (int i = 0; i < 100; ++i) {
        Decoration crate;
        crate.category = 2;
        crate.modelPath = "models/crate.m";
        crate.texturePath = GuessModelTexture(crate.modelPath);
        crate.position = {float(1000 + 6000 * (i % 10)), 0.0f, float(40000 + 2000 * (i / 10))};
        t.objects.push_back(crate);
    }
    Export(state, t);
}

BENCHMARK(BM_ExportStarterCircuit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportLargeGrid)->Unit(benchmark::kMillisecond);

} // namespace
