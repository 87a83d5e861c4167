// A race loaded for the benchmarks that time the simulation: the generated
// game/ folder entered (left again when the race goes), the content
// discovered, the recording back-end started and the chosen race set up and
// loaded. error() is "" when the race is there, else why not (a missing
// content folder or the load's message).
//
//   kbench::BenchRace race(choice);
//   if (!race.error().empty()) state.SkipWithError(race.error().c_str());
#pragma once
#include <filesystem>
#include <string>
#include "level/render_world.h"
#include "race/race_session_setup.h"
#include "render/renderer.h"

namespace kbench {

class BenchRace {
public:
    // quiet: the discovery's and the load's lines go nowhere (a benchmark
    // whose report is parsed).
    explicit BenchRace(const kstest::RACE_CHOICE& choice, bool quiet = false);
    ~BenchRace();
    BenchRace(const BenchRace&) = delete;
    BenchRace& operator=(const BenchRace&) = delete;

    const std::string& error() const { return error_; }
    RenderWorldHolder& holder() { return *holder_; }
    RendererFacade& facade() { return facade_; }

private:
    std::filesystem::path previous_;
    RendererFacade facade_{};
    RenderWorldHolder* holder_ = nullptr;
    std::string error_;
    bool entered_ = false;
};

} // namespace kbench
