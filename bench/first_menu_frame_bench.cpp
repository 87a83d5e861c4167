// The first menu frame: from launching build/release/kestrune on a one-step
// menu script to the line "MENU 0: Main Menu" that it prints once that frame
// is drawn, on each renderer. Each iteration is the median of ten launches,
// after one launch that runs to its end (so that it saves the Vulkan pipeline
// cache and warms the file cache). Arguments: 0 OpenGL, 1 Vulkan with a warm
// pipeline cache, 2 Vulkan cold (the cache file removed before each launch).
// The figure to reach is 0.5 s. Needs a display (run under scripts/headless).
// cache_file_bytes is the size of the pipeline cache file the first launch
// left: 56 bytes (the file's prefix and Vulkan's header alone) says that the
// driver keeps no pipeline data in it, as lavapipe does, so that a warm start
// compiles the same pipelines as a cold one.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kSourceDir = KESTRUNE_SOURCE_DIR;
const char* const kRenderers[] = {"opengl", "vulkan", "vulkan"};
const char* const kLabels[] = {"opengl", "vulkan warm cache", "vulkan cold"};

// Seconds from the launch to the first menu line; the program is ended then,
// or left to end by itself when `toTheEnd`.
double TimeToFirstMenuFrame(const char* renderer, bool toTheEnd = false) {
    const std::string program = kSourceDir + "/build/release/kestrune";
    const std::string script = kSourceDir + "/tests/scripts/first-menu-frame.txt";
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addchdir_np(&actions, (kSourceDir + "/game").c_str());
    std::vector<std::string> args = {program, "--test-menu", script, "--renderer", renderer};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + program);
    }
    FILE* output = fdopen(pipeFds[0], "r");
    double seconds = -1.0;
    char line[512];
    while (output && std::fgets(line, sizeof line, output)) {
        if (std::string(line).rfind("MENU 0: Main Menu", 0) == 0) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    if (toTheEnd)
        while (output && std::fgets(line, sizeof line, output)) {}
    else
        kill(pid, SIGKILL);
    if (output) std::fclose(output);
    int status = 0;
    waitpid(pid, &status, 0);
    if (seconds < 0.0) throw std::runtime_error(std::string("no main menu frame with ") + renderer);
    return seconds;
}

void BM_FirstMenuFrame(benchmark::State& state) {
    const char* renderer = kRenderers[state.range(0)];
    const bool cold = state.range(0) == 2;
    const std::filesystem::path cache = kSourceDir + "/game/cache/vulkan-pipelines.bin";
    state.SetLabel(kLabels[state.range(0)]);
    try {
        TimeToFirstMenuFrame(renderer, true);
        if (state.range(0) != 0) {
            std::error_code missing;
            const auto bytes = std::filesystem::file_size(cache, missing);
            state.counters["cache_file_bytes"] = missing ? 0.0 : double(bytes);
        }
        for (auto _ : state) {
            std::vector<double> runs;
            for (int i = 0; i < 10; i++) {
                std::error_code ignored;
                if (cold) std::filesystem::remove(cache, ignored);
                runs.push_back(TimeToFirstMenuFrame(renderer));
            }
            std::sort(runs.begin(), runs.end());
            const double median = (runs[4] + runs[5]) / 2.0;
            state.SetIterationTime(median);
            state.counters["median_ms"] = median * 1000.0;
            state.counters["max_ms"] = runs.back() * 1000.0;
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_FirstMenuFrame)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
