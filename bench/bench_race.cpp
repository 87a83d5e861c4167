/*
 * The constructor enters the data folder, then brings up content, renderer and race in that order;
 * the destructor undoes this in reverse.
 */
#include "bench_race.h"
#include "level/content_discovery.h"
#include "render/recording_backend.h"

namespace kbench {

namespace fs = std::filesystem;

BenchRace::BenchRace(const kstest::RACE_CHOICE& choice, bool quiet)
{
    // For track_20 this gives levels/track_20/track_20.w.
    const std::string probe = std::string("levels/") + choice.track + "/" + choice.track + ".w";
    error_ = kstest::EnterDataFolder(fs::path(KESTRUNE_SOURCE_DIR) / "game", probe.c_str(), &previous_);
    if (!error_.empty()) return;
    entered_ = true;
    auto discover = [] { DiscoverContent(); };
    if (quiet) kstest::WithoutStandardOutput(discover); else discover();
    facade_ = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade_);
    holder_ = CreateRenderWorldHolder();
    kstest::ChooseRace(choice);
    auto load = [this] { error_ = kstest::SetUpAndLoadRace(*holder_); };
    if (quiet) kstest::WithoutStandardOutput(load); else load();
}

BenchRace::~BenchRace()
{
    // Tests entered_ rather than error_, because a failed race load also sets error_ yet leaves a
    // renderer, a holder and a changed working folder to undo.
    if (!entered_) return;
    kstest::FreeRaceContent(holder_);
    DestroyRenderer(facade_);
    fs::current_path(previous_);
}

} // namespace kbench
