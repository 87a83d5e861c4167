// The track editor's view on the generated theme in game/: one frame of the
// starter circuit (figure 2 ms of CPU) and of a 64 x 64 grid full of modules
// (16 ms), the draw lists built on the recording back-end; and the rebuild
// of that grid's scene faces (50 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "editor/circuit.h"
#include "editor/editor_assets.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "editor/editor_view_frame.h"
#include "editor/module_grid.h"
#include "race/race_session_setup.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "render/texture_loader.h"

namespace {

namespace fs = std::filesystem;
using namespace ks_editor;

// The editor open on the generated theme with its texture pages; put back
// when the benchmark ends.
class EditorViewBench {
public:
    // On failure ready_ stays false, so callers return before their loops and the destructor
    // undoes nothing. On success the relative paths below resolve against the data folder that
    // EnterDataFolder has entered.
    explicit EditorViewBench(benchmark::State& state)
    {
        const std::string missing =
            kstest::EnterDataFolder(fs::path(KESTRUNE_SOURCE_DIR) / "game", "edit/trackunit.qtu", &previous_);
        if (!missing.empty()) {
            state.SkipWithError(missing.c_str());
            return;
        }
        gEditorAssets = LoadEditorAssets("edit/trackunit.qtu");
        facade_ = CreateRendererFacade(CreateRecordingBackend());
        BeginRenderFrame(facade_);
        // File names count from 1 and slots from 0: i = 0 loads edit/tpage_01.bmp into slot 0, i =
        // 7 loads edit/tpage_08.bmp into slot 7. The slots are indexed, not appended, so
        // gEditorTextures must already hold eight entries here.
        for (int i = 0; i < 8; ++i) {
            char path[32];
            std::snprintf(path, sizeof path, "edit/tpage_%02d.bmp", i + 1);
            gEditorTextures[size_t(i)] = LoadTexture(path, nullptr);
        }
        ready_ = true;
    }
    ~EditorViewBench()
    {
        if (!ready_) return;
        // Textures are released while the renderer still exists. The assign afterwards leaves
        // eight null slots for the next constructor to index.
        for (TextureHandle*& t : gEditorTextures)
            if (t) ReleaseTextureHandle(t), t = nullptr;
        gEditorTextures.assign(8, nullptr);
        gEditorSceneFaces.clear();
        gEditorFaceCache.clear();
        gEditorAssets = EditorAssets{};
        gEditorTrack = EditorTrack{};
        DestroyRenderer(facade_);
        fs::current_path(previous_);
    }
    bool ready() const { return ready_; }
    RendererFacade& facade() { return facade_; }

private:
    fs::path previous_;
    RendererFacade facade_{};
    bool ready_ = false;
};

// Every cell of a 64 x 64 grid holds a one-cell module.
EditorTrack FullGrid()
{
    // Reads gEditorAssets, so an EditorViewBench must be ready before this is called.
    EditorTrack track;
    ResizeEditorGrid(track, 64, 64);
    int32_t module = 0;
    // Takes the first module whose footprint is a single cell. Zero doubles as "none found yet",
    // which is why the search starts at 1. A module whose footprint throws is passed over, and if
    // none fits, module stays 0.
    for (int32_t m = 1; m < int32_t(gEditorAssets.modules.size()) && module == 0; ++m) {
        try {
            if (GetModuleFootprint(gEditorAssets, m, 0, 0, 0, 0).size() == 1) module = m;
        } catch (const std::exception&) {
        }
    }
    // The fourth argument cycles through 0 to 3 along the diagonals: cell (1, 0) gets 1 and cell
    // (3, 2) gets 5 % 4 = 1.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) PlaceModule(track, gEditorAssets, module, (x + y) % 4, 0, x, y);
    return track;
}

// Takes its focus from the cursor globals and its faces from gEditorTrack, so callers set both
// first. The faces are rebuilt once ahead of the loop, which keeps that cost out of the frame
// time.
void DrawFrames(benchmark::State& state, EditorViewBench& bench, float distance)
{
    // Yaw and distance are set together with their targets, so value and target agree from the
    // first frame.
    gEditorYaw = gEditorYawTarget = 0.15f;
    gEditorPitch = 0.85f;
    gEditorDistance = gEditorDistanceTarget = distance;
    // One cell is 1000 units here: cursor column 7 puts the focus at 7000, column 32 at 32000.
    gEditorFocusX = float(gEditorCursorColumn) * 1000.0f;
    gEditorFocusZ = float(gEditorCursorRow) * 1000.0f;
    RebuildSceneFaces();
    for (auto _ : state) {
        BeginRenderFrame(bench.facade());
        kstest::DrawEditorTestFrame(false);
        benchmark::DoNotOptimize(gFrameVertices.data());
    }
    state.counters["faces"] = double(gEditorSceneFaces.size());
    state.counters["vertices"] = double(gFrameVertices.size());
}

void BM_EditorViewStarterCircuit(benchmark::State& state)
{
    EditorViewBench bench(state);
    if (!bench.ready()) return;
    gEditorTrack = BuildStarterCircuit();
    gEditorCursorColumn = gEditorCursorRow = 7;
    DrawFrames(state, bench, 8500.0f);
}
BENCHMARK(BM_EditorViewStarterCircuit)->Unit(benchmark::kMillisecond);

void BM_EditorViewFullGrid(benchmark::State& state)
{
    EditorViewBench bench(state);
    if (!bench.ready()) return;
    // The track is built after the bench, because FullGrid picks its module from the assets the
    // bench loads.
    gEditorTrack = FullGrid();
    gEditorCursorColumn = gEditorCursorRow = 32;
    DrawFrames(state, bench, 64000.0f);
}
BENCHMARK(BM_EditorViewFullGrid)->Unit(benchmark::kMillisecond);

void BM_RebuildSceneFacesFullGrid(benchmark::State& state)
{
    EditorViewBench bench(state);
    if (!bench.ready()) return;
    gEditorTrack = FullGrid();
    // Nothing in this loop clears gEditorFaceCache, so later iterations start with whatever the
    // earlier ones left in it.
    for (auto _ : state) {
        RebuildSceneFaces();
        benchmark::DoNotOptimize(gEditorSceneFaces.data());
    }
    state.counters["faces"] = double(gEditorSceneFaces.size());
}
BENCHMARK(BM_RebuildSceneFacesFullGrid)->Unit(benchmark::kMillisecond);

} // namespace
