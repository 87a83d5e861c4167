// The car preview dialog of the 2-D car selection, one frame per iteration,
// on a recording back-end: the main thread turns, fits, orders, shades and
// hands over every face of the generated car with the most faces (its mesh
// and skin already in), as the car turns. And, for scale, building that
// car's mesh from its files, which a worker task does once per car change.
// Needs the generated content (scripts/content).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/preview/car_preview.h"
#include "level/content_discovery.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

namespace fs = std::filesystem;

class PreviewBench {
public:
    explicit PreviewBench(benchmark::State& state) {
        const std::string error = kstest::EnterDataFolder(fs::path(KESTRUNE_SOURCE_DIR) / "game",
                                                          "cars/car00/parameters.txt", &previous_);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        facade_ = CreateRendererFacade(CreateRecordingBackend());
        BeginRenderFrame(facade_);
        kstest::WithoutStandardOutput([] {
            DiscoverContent();
            ScanCarSkins();
        });
        for (int32_t c = 0; c < gCarCount; ++c) {
            const size_t faces = BuildPreviewMesh(gCarInfo[c], GetPreviewModelPaths(c)).faces.size();
            if (faces > faces_) {
                faces_ = faces;
                car = c;
            }
        }
        ok = car >= 0;
        if (!ok) state.SkipWithError("no generated car has a mesh");
    }
    ~PreviewBench() {
        if (previous_.empty()) return;
        ReleaseTextureHandle(gCarPreview.skinTexture);
        gCarPreview = CarPreviewState{};
        DestroyRenderer(facade_);
        fs::current_path(previous_);
    }
    // The car's mesh shown and a skin bound, as after its jobs came in.
    void Show() {
        PreviewMesh mesh = BuildPreviewMesh(gCarInfo[car], GetPreviewModelPaths(car));
        CarPreviewState& p = gCarPreview;
        p = CarPreviewState{};
        p.mesh = std::move(mesh.faces);
        p.centre = mesh.centre;
        p.radius = mesh.radius;
        p.meshCar = p.meshWatchedCar = car;
        p.textureSkin = GetCarSelectedSkin(car);
        p.textureWatchedCar = car;
        p.textureWatchedSkin = p.textureSkin;
        const std::vector<uint8_t> pixels(256 * 256 * 4, 200);
        p.skinTexture = CreateTextureHandle(256, 256, pixels.data(), false, false);
    }
    RendererFacade& Facade() { return facade_; }
    size_t Faces() const { return faces_; }

    bool ok = false;
    int32_t car = -1;

private:
    fs::path previous_;
    RendererFacade facade_;
    size_t faces_ = 0;
};

void BM_DrawCarPreviewDialog(benchmark::State& state)
{
    PreviewBench bench(state);
    if (!bench.ok) return;
    bench.Show();
    gRenderOptions.envMapping = 1;
    gFrameDt = 1.0f / 60.0f;
    size_t vertices = 0;
    for (auto _ : state) {
        BeginRenderFrame(bench.Facade());
        gCarPreview.yaw += 0.01f;
        DrawCarPreviewDialog(bench.car, false, 316.0f, 90.0f, 300.0f, 210.0f);
        vertices = gFrameVertices.size();
        benchmark::DoNotOptimize(gFrameVertices.data());
    }
    state.counters["faces"] = double(bench.Faces());
    state.counters["vertices"] = double(vertices);
    state.counters["car"] = double(bench.car);
}
BENCHMARK(BM_DrawCarPreviewDialog)->Unit(benchmark::kMicrosecond);

void BM_BuildPreviewMesh(benchmark::State& state)
{
    PreviewBench bench(state);
    if (!bench.ok) return;
    const std::array<std::string, CAR_MODEL_SLOTS> paths = GetPreviewModelPaths(bench.car);
    for (auto _ : state) benchmark::DoNotOptimize(BuildPreviewMesh(gCarInfo[bench.car], paths));
    state.counters["faces"] = double(bench.Faces());
}
BENCHMARK(BM_BuildPreviewMesh)->Unit(benchmark::kMicrosecond);

} // namespace
