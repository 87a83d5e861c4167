// The whole race frame at 640 x 480: a Single Race of sixteen cars, every one
// driven as a CPU car, on the generated circuit track_00, seen through the
// race's own camera (the chase view of the viewed car after the start-grid
// sweep), drawn as the frame loop draws a race (UpdateRaceFrame,
// UpdateFogColour, RenderWorldPass, DrawRaceFrame, with the race HUD in the
// generated menu font) and rendered on OpenGL
// (llvmpipe) or on Vulkan (lavapipe, headless). Every iteration waits for the
// frame to be finished: glFinish on OpenGL; on Vulkan the next frame's
// RenderFrame submits and waits for the frame before it, and a last wait
// closes the timed loop.
//
// "racing" runs the race on, one 16 ms frame per iteration, the same frames on
// both back-ends (a fixed seed and a fixed number of iterations); "held" draws
// the frame of one moment of the race again and again (the update skipped),
// which gives the two back-ends exactly the same picture. The racing case runs
// at 640 x 480 and at 1280 x 720 (the canvas stays 640 x 480, the aspect follows
// the frame, as the frame loop sets them); p50_ms and p99_ms are the median and
// the 99th percentile of its frame times. hudAllocs and hud_ms are the heap
// allocations and the main thread's milliseconds of one DrawRaceHud call,
// over frames drawn after the timed ones (the benchmark program counts
// operator new on the main thread while it measures).
//
// Both back-ends get the same per-pixel work: no multisampling and no FXAA (the
// OpenGL back-end has neither) and trilinear filtering without anisotropy (the
// shipped anisotropy 8 costs both software rasterisers several times the
// frame). The game's own defaults are not changed by this.
//
// BM_BackgroundRaceFrame is the race behind the menus as one menu frame
// updates and draws it.
//
// BM_SplitFrame is the same sixteen-car race as a four-player split-screen
// race (four split players and twelve bots, every car driven as a CPU car),
// drawn as the frame loop draws one: DrawSplitScreenFrame, four views in the
// quadrants of the 640 x 480 frame, each with its own scene and HUD. faces and
// faceGroups are the translucent faces the views' flushes submitted per frame
// and the groups of one state they made (face_grouping.h); the CPU column is
// the main thread's time. batches, vertices and retainedVertices are the
// frame's draw list (retained: drawn from retained geometry); main_ms,
// busiest_ms and others_ms are CPU milliseconds per frame of the main thread,
// of the busiest other thread (lavapipe's queue thread, which shades the
// vertices; OpenGL does that on the main thread) and of all other threads
// together (the rasterisers).
//
// Run under a display: `. scripts/headless` in the same shell, then
// build/release/bench/kestrune_bench --benchmark_filter=RaceFrame. Needs the
// generated content (scripts/content).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "thread_times.h"
#include "frontend/menu/menu_font.h"
#include "frontend/player_settings_values.h"
#include "level/content_discovery.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "platform/save_file.h"
#include "race/camera_nodes.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/split_screen.h"
#include "render/bmp_file_format.h"
#include "render/draw_list.h"
#include "render/opengl/opengl_backend.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "render/vulkan/vulkan_backend.h"
#include "scene/face_preparation.h"
#include "scene/model_caches.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"

namespace {

namespace fs = std::filesystem;

enum Backend { OPENGL, VULKAN };
enum Mode { HELD, RACING };

constexpr uint32_t kSeed = 0x5EED;
constexpr uint32_t kFrameMs = 16;
constexpr int kStartFrames = 8 * 1000 / int(kFrameMs);   // the countdown and the first seconds, not drawn
constexpr int kWarmFrames = 30;                          // drawn before timing: model caches, pipelines

// The race, loaded on the facade's active back-end, and its frames.
class RaceFrames {
public:
    ~RaceFrames()
    {
        kstest::FreeRaceContent(holder_);
        if (splitPlayers_ != 0) {
            gSplitRaceActive = 0;
            for (PLAYER_SLOT*& car : gSplitPlayerCars) car = nullptr;
            ResetSplitSession();
        }
        ClearRaceTestViews();
        DestroyMenuFont();
        ClearModelCaches();
        if (!previous_.empty()) fs::current_path(previous_);
    }

    // "" when the race loaded, else why not. `background`: the race behind
    // the menus on track_00, set up, loaded and started as the frame loop does.
    // `splitPlayers`: a split-screen race of that many players and bots for
    // the rest of the sixteen cars.
    std::string Load(RendererFacade& facade, bool background = false, int32_t splitPlayers = 0)
    {
        splitPlayers_ = splitPlayers;
        facade_ = &facade;
        const std::string missing = kstest::EnterDataFolder(fs::path(KESTRUNE_SOURCE_DIR) / "game",
                                                             "levels/track_00/track_00.w", &previous_);
        if (!missing.empty()) return missing;
        SetVirtualCanvasSize(facade, 640.0f, 480.0f);
        SetAspectScale(640.0f / 480.0f);
        std::string error;
        kstest::WithoutStandardOutput([&] {
            DiscoverContent();
            BeginRenderFrame(facade);
            if (CreateMenuFont() != TEXT_OK) error = "Font initialization failed";
            holder_ = CreateRenderWorldHolder();
            kstest::RACE_CHOICE choice;
            choice.cars = 16;
            choice.playerName = "Bench";
            choice.seed = kSeed;
            kstest::ChooseRace(choice);
            if (splitPlayers != 0) ChooseSplitRace(splitPlayers, choice.cars);
            if (error.empty() && background) error = LoadBackgroundRace();
            else if (error.empty()) error = kstest::SetUpAndLoadRace(*holder_);
            EndRenderFrame();
        });
        if (!error.empty()) return error;
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
            SetPlayerType(p, PLAYER_CPU);
            ++cars_;
        }
        return "";
    }

    // One menu frame's scene of the race behind the menus: its update and
    // draw inside its session (the menu screen on top is not drawn).
    void BackgroundFrame()
    {
        gFrameMs = kFrameMs;
        gFrameDt = float(kFrameMs) / 1000.0f;
        gWallTimeMs += kFrameMs;
        BeginRenderFrame(*facade_);
        EnterBackgroundRaceContext();
        UpdateRaceFrame();
        UpdateFogColour();
        RenderWorldPass(*holder_);
        DrawBackgroundRaceFrame();
        LeaveBackgroundRaceContext();
        EndRenderFrame();
    }

    // One frame of the race as the frame loop runs it; the update only when
    // `update`, the drawing only when `draw`.
    void Frame(bool update, bool draw)
    {
        gFrameMs = kFrameMs;
        gFrameDt = float(kFrameMs) / 1000.0f;
        BeginRenderFrame(*facade_);
        if (update) {
            gWallTimeMs += kFrameMs;
            UpdateRaceFrame();
        }
        if (draw && splitPlayers_ != 0) {
            DrawSplitScreenFrame();
        } else if (draw) {
            UpdateFogColour();
            RenderWorldPass(*holder_);
            DrawRaceFrame();
        }
        EndRenderFrame();
    }

    // DrawRaceHud's heap allocations and milliseconds per call, over `frames`
    // frames of the race.
    struct HUD_COST {
        double allocations;
        double ms;
    };
    HUD_COST HudCost(int frames)
    {
        int64_t total = 0;
        double ms = 0.0;
        for (int i = 0; i < frames; ++i) {
            Frame(true, true);
            BeginRenderFrame(*facade_);
            SetUiPass(true);
            kbench::BeginCountingAllocations();
            const auto start = std::chrono::steady_clock::now();
            DrawRaceHud();
            ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            total += kbench::EndCountingAllocations();
            EndRenderFrame();
        }
        return {double(total) / double(frames), ms / double(frames)};
    }

    int Cars() const { return cars_; }

    int CarsInView() const
    {
        int n = 0;
        for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) n += p->car.inView;
        return n;
    }

private:
    // The split session as the split menus leave it for a Single Race:
    // `players` connected players in the menu's car, bots for the rest.
    static void ChooseSplitRace(int32_t players, int32_t cars)
    {
        ResetSplitSession();
        gSplitSetupActive = 1;
        gSplitPlayerCount = players;
        gSplitGameMode = GAME_MODE_SINGLE_RACE;
        gSplitBotCount = cars - players;
        for (int32_t i = 0; i < players; ++i) {
            std::snprintf(SplitPlayerName(i), 16, "Bench%d", i + 1);
            SplitPlayerCar(i) = gSelectedCar;
            gSplitConnected[i] = 1;   // a missing pad would pause the race
        }
        gSplitRaceActive = 1;
    }

    std::string LoadBackgroundRace()
    {
        gSession.gameMode = GAME_MODE_FRONTEND;
        gSession.levelIndex = 13;
        gBackdropMode = 2;
        gBackdropTrackName = "track_00";
        try {
            CreateBackgroundRace();
            gBackgroundRaceTransition = true;
            LoadRace(*holder_);
            gBackgroundRaceTransition = false;
            StartBackgroundRace();
        } catch (const std::exception& e) {
            gBackgroundRaceTransition = false;
            return e.what();
        }
        return "";
    }

    RendererFacade* facade_ = nullptr;
    RenderWorldHolder* holder_ = nullptr;
    fs::path previous_;
    int cars_ = 0;
    int32_t splitPlayers_ = 0;
};

// The facade of one back-end (the OpenGL one installed over a recording
// back-end, as the game installs it over Vulkan) at the given frame size, with
// the benchmark's quality settings; false with the reason when the back-end
// does not start.
bool StartBackend(Backend backend, RendererFacade& facade, int32_t width, int32_t height, std::string* error)
{
    kstest::WithoutStandardOutput([&] {   // the OpenGL back-end prints its renderer line
        try {
            if (backend == VULKAN) {
                auto vk = std::make_unique<VulkanBackend>();
                vk->Init(nullptr);
                facade = CreateRendererFacade(std::move(vk));
            } else {
                auto gl = std::make_unique<OpenGlBackend>();
                gl->Init(nullptr);
                facade = CreateRendererFacade(CreateRecordingBackend());
                InstallOpenGlBackend(facade, std::move(gl));
            }
        } catch (const std::exception& e) {
            *error = e.what();
        }
    });
    if (!error->empty()) return false;
    ResizeRenderer(facade, width, height);
    SetAntiAliasing(facade, 1, false);
    SetTextureFiltering(facade, true, 1.0f);
    return true;
}

// The p-th quantile (0..1) of the values, nearest rank.
double Quantile(std::vector<double> values, double p)
{
    if (values.empty()) return 0.0;
    const size_t rank = std::min(values.size() - 1, size_t(p * double(values.size())));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(rank), values.end());
    return values[rank];
}

// Waits until the last frame handed to the back-end is finished.
void FinishFrame(Backend backend, RendererFacade& facade)
{
    if (backend == OPENGL) {
        glFinish();
    } else {
        // A frame that is never presented is submitted, and waited for, by
        // the next RenderFrame; an empty frame makes it the next.
        BeginRenderFrame(facade);
        EndRenderFrame();
    }
}

// Runs `frame` once per benchmark iteration and returns each iteration's
// milliseconds: OpenGL waits for every frame; a headless Vulkan frame is
// finished when RenderFrame returns, so only the last one is waited for.
// `each` runs after every frame, inside the timing.
template <typename Frame, typename Each>
std::vector<double> TimeFrames(benchmark::State& state, Backend backend, RendererFacade& facade, Frame frame,
                               Each each)
{
    std::vector<double> frameMs;
    frameMs.reserve(size_t(state.max_iterations));
    benchmark::IterationCount n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        each();
        if (backend == OPENGL || ++n == state.max_iterations) FinishFrame(backend, facade);
        frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return frameMs;
}
template <typename Frame>
std::vector<double> TimeFrames(benchmark::State& state, Backend backend, RendererFacade& facade, Frame frame)
{
    return TimeFrames(state, backend, facade, frame, [] {});
}

void BM_RaceFrame(benchmark::State& state)
{
    const Backend backend = Backend(state.range(0));
    const Mode mode = Mode(state.range(1));
    const int32_t frameWidth = int32_t(state.range(2)), frameHeight = int32_t(state.range(3));
    RendererFacade facade;
    std::string error;
    if (!StartBackend(backend, facade, frameWidth, frameHeight, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        RaceFrames race;
        error = race.Load(facade);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
        } else {
            SetAspectScale(float(frameWidth) / float(frameHeight));
            for (int i = 0; i < kStartFrames; ++i) race.Frame(true, false);
            for (int i = 0; i < kWarmFrames; ++i) race.Frame(mode == RACING, true);
            // The OpenGL back-end's own window takes a new size at its first presentation.
            if (backend == OPENGL) PresentFrame(facade);
            FinishFrame(backend, facade);
            size_t batches = 0;
            double carsSeen = 0.0;
            const std::vector<double> frameMs = TimeFrames(
                state, backend, facade, [&] { race.Frame(mode == RACING, true); },
                [&] {
                    batches = gFrameBatches.size();
                    carsSeen += race.CarsInView();
                });
            int32_t width = 0, height = 0;
            GetRenderFrameSize(facade, width, height);
            state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
            state.counters["cars"] = double(race.Cars());
            state.counters["carsInView"] = carsSeen / double(state.iterations());   // on average
            state.counters["batches"] = double(batches);
            state.counters["width"] = double(width);
            state.counters["height"] = double(height);
            state.counters["p50_ms"] = Quantile(frameMs, 0.50);
            state.counters["p99_ms"] = Quantile(frameMs, 0.99);
            const RaceFrames::HUD_COST hud = race.HudCost(60);
            state.counters["hudAllocs"] = hud.allocations;
            state.counters["hud_ms"] = hud.ms;
        }
    }
    DestroyRenderer(facade);
}
// The race behind the menus: eight CPU cars on track_00 seen through the
// cinematic cuts between the circuit's camera nodes, as every menu frame
// updates and draws it (fps and p99_ms over 600 frames after the first 60).
void BM_BackgroundRaceFrame(benchmark::State& state)
{
    const Backend backend = Backend(state.range(0));
    RendererFacade facade;
    std::string error;
    if (!StartBackend(backend, facade, 640, 480, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        RaceFrames race;
        error = race.Load(facade, true);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
        } else {
            for (int i = 0; i < 60; ++i) race.BackgroundFrame();
            if (backend == OPENGL) PresentFrame(facade);
            FinishFrame(backend, facade);
            const std::vector<double> frameMs = TimeFrames(state, backend, facade, [&] { race.BackgroundFrame(); });
            state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
            state.counters["cars"] = double(race.Cars());
            state.counters["nodes"] = double(gCameraNodeCount);
            state.counters["p50_ms"] = Quantile(frameMs, 0.50);
            state.counters["p99_ms"] = Quantile(frameMs, 0.99);
        }
        gBackgroundRaceTransition = true;   // freed as the frame loop frees it
    }
    gBackgroundRaceTransition = false;
    DestroyRenderer(facade);
}
// With KESTRUNE_BENCH_SPLIT_SHOT set, the moment of the last timed split frame
// is drawn once more and written to "<value>-opengl.bmp" or
// "<value>-vulkan.bmp": the race and its frames are fixed, so two builds can
// be compared picture for picture.
void WriteSplitShot(Backend backend, RendererFacade& facade, RaceFrames& race)
{
    const char* prefix = std::getenv("KESTRUNE_BENCH_SPLIT_SHOT");
    if (!prefix || !*prefix) return;
    race.Frame(false, true);
    if (backend == OPENGL) glFinish();
    std::vector<uint8_t> rgba;
    ReadFramePixels(facade, rgba);
    int32_t width = 0, height = 0;
    GetRenderFrameSize(facade, width, height);
    if (rgba.size() != size_t(width) * size_t(height) * 4) return;
    ks::ByteWriter bmp;
    WriteBmp24(bmp, width, height, rgba);
    const std::string path = std::string(prefix) + (backend == OPENGL ? "-opengl.bmp" : "-vulkan.bmp");
    std::string reason;
    const std::string_view bytes(reinterpret_cast<const char*>(bmp.bytes.data()), bmp.bytes.size());
    if (!WriteSaveFile(path, bytes, SAVE_FILE_OPTIONS{}, &reason)) std::fprintf(stderr, "%s\n", reason.c_str());
}

// Four views of the sixteen-car race: 600 racing frames after the countdown
// (fps, p50_ms, p99_ms), the same on both back-ends.
void BM_SplitFrame(benchmark::State& state)
{
    const Backend backend = Backend(state.range(0));
    RendererFacade facade;
    std::string error;
    if (!StartBackend(backend, facade, 640, 480, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        RaceFrames race;
        error = race.Load(facade, false, 4);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
        } else if (gPlayerCount != 16 || !gSplitPlayerCars[3]) {
            state.SkipWithError("the split race did not get four players and sixteen cars");
        } else {
            for (int i = 0; i < kStartFrames; ++i) race.Frame(true, false);
            for (int i = 0; i < kWarmFrames; ++i) race.Frame(true, true);
            if (backend == OPENGL) PresentFrame(facade);
            FinishFrame(backend, facade);
            const FACE_GROUPING_STATS before = gFaceGroupingStats;
            // Read after every frame: the Vulkan run's last wait opens an
            // empty frame, which empties the lists.
            double batches = 0.0, vertices = 0.0, retained = 0.0;
            OpenGlBackend* const gl = backend == OPENGL ? GetOpenGlBackend(facade) : nullptr;
            GL_FRAME_STATS glTotal{};
            const kbench::THREAD_TIMES threadsBefore = kbench::ReadThreadTimes();
            const std::vector<double> frameMs = TimeFrames(
                state, backend, facade, [&] { race.Frame(true, true); },
                [&] {
                    if (gl) {
                        glTotal.draws += gl->stats.draws;
                        glTotal.cpuTransformed += gl->stats.cpuTransformed;
                        glTotal.modelStreamed += gl->stats.modelStreamed;
                        glTotal.bakedDraws += gl->stats.bakedDraws;
                        glTotal.cachedDraws += gl->stats.cachedDraws;
                    }
                    batches += double(gFrameBatches.size());
                    for (const DrawBatch& b : gFrameBatches) {
                        vertices += double(b.vertexCount);
                        if (b.geometry != 0) retained += double(b.vertexCount);
                    }
                });
            const double frames = double(state.iterations());
            const kbench::THREAD_LOAD load = kbench::CompareThreadTimes(threadsBefore, kbench::ReadThreadTimes());
            state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
            state.counters["cars"] = double(race.Cars());
            state.counters["main_ms"] = load.mainMs / frames;
            state.counters["busiest_ms"] = load.busiestOtherMs / frames;
            state.counters["others_ms"] = load.othersMs / frames;
            state.counters["batches"] = batches / frames;
            state.counters["vertices"] = vertices / frames;
            state.counters["retainedVertices"] = retained / frames;
            if (gl) {
                state.counters["glDraws"] = double(glTotal.draws) / frames;
                state.counters["glCpuVertices"] = double(glTotal.cpuTransformed) / frames;
                state.counters["glStreamedVertices"] = double(glTotal.modelStreamed) / frames;
                state.counters["glBaked"] = double(glTotal.bakedDraws) / frames;
                state.counters["glCached"] = double(glTotal.cachedDraws) / frames;
            }
            state.counters["faces"] = double(gFaceGroupingStats.faces - before.faces) / frames;
            state.counters["faceGroups"] = double(gFaceGroupingStats.groups - before.groups) / frames;
            state.counters["p50_ms"] = Quantile(frameMs, 0.50);
            state.counters["p99_ms"] = Quantile(frameMs, 0.99);
            WriteSplitShot(backend, facade, race);
        }
    }
    DestroyRenderer(facade);
}
BENCHMARK(BM_SplitFrame)->ArgName("vulkan")->Arg(OPENGL)->Arg(VULKAN)
    ->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_BackgroundRaceFrame)->ArgName("vulkan")->Arg(OPENGL)->Arg(VULKAN)
    ->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The racing frames are the same 600 on both back-ends (about ten seconds of the race).
BENCHMARK(BM_RaceFrame)->ArgNames({"vulkan", "racing", "width", "height"})
    ->Args({OPENGL, HELD, 640, 480})->Args({VULKAN, HELD, 640, 480})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RaceFrame)->ArgNames({"vulkan", "racing", "width", "height"})
    ->Args({OPENGL, RACING, 640, 480})->Args({VULKAN, RACING, 640, 480})
    ->Args({OPENGL, RACING, 1280, 720})->Args({VULKAN, RACING, 1280, 720})
    ->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
