// The benchmark player on a race of track_00: a few seconds of a recorded
// race written as a benchmark file, read back, set up as a Replay-mode race
// and driven from its stream to the end with every event checked; and the
// checks of the set-up, the installation and the playback failing when what
// they guard is broken.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "objects/pickups.h"
#include "objects/world_object.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "race/race_fixture.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/benchmark_file.h"
#include "replay/benchmark_input.h"
#include "replay/event_ring.h"

namespace {

class BenchmarkRace : public kstest::RaceFixture {
protected:
    void TearDown() override
    {
        ResetBenchmark();
        RaceFixture::TearDown();
    }

    // 2.5 s of the fixture's race recorded, ended and made a benchmark.
    BenchmarkRun Record()
    {
        SetUpRace(GAME_MODE_SINGLE_RACE);
        EXPECT_EQ(LoadRace(), "");
        GiveCpuControlSource(gViewPlayer);
        while (gRaceClockMs < 2500) StepFrame();
        CloseEventReplay();
        int left = 0;
        const BenchmarkRun run = kstest::BenchmarkRunOfRace("track_00", &left);
        FreeRace();
        return ParseBenchmarkText(kstest::BenchmarkFileText(run));   // as a file gives it
    }

    // The run through its file's text, set up and loaded; the load's message.
    std::string LoadBenchmarkRace(const BenchmarkRun& run)
    {
        gBenchmarkRun = ParseBenchmarkText(kstest::BenchmarkFileText(run));
        gBenchmarkInputLoaded = true;
        try {
            EXPECT_TRUE(CheckBenchmarkContent());
        } catch (const std::exception& e) {
            return e.what();
        }
        return LoadRace();
    }

    // Frames until FinishBenchmark holds (at most `frames`); the message of
    // what a frame threw, "" when it finished.
    std::string PlayToTheEnd(int frames = 2000)
    {
        try {
            for (int i = 0; i < frames; ++i) {
                StepFrame();
                if (FinishBenchmark()) return "";
            }
        } catch (const std::exception& e) {
            return e.what();
        }
        return "not finished";
    }
};

TEST_F(BenchmarkRace, ARecordedRacePlaysBackWithEveryEventChecked)
{
    const BenchmarkRun run = Record();
    ASSERT_EQ(run.playerCount, 8u);
    ASSERT_GT(run.events.size(), 200u);
    testing::internal::CaptureStdout();
    const std::string loaded = LoadBenchmarkRace(run);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded, "");
    EXPECT_EQ(gSession.gameMode, GAME_MODE_REPLAY);
    EXPECT_EQ(gRaceSetup.randomSeed, 0u);
    EXPECT_EQ(gEventReplay.size, run.events.size()) << "the ring is the stream";
    for (PLAYER_SLOT* p : Players()) EXPECT_EQ(p->type, PLAYER_SAMPLED);
    // Each loaded car is its slot's benchmark player.
    for (PLAYER_SLOT* p : Players()) {
        EXPECT_EQ(gBenchmarkIdMap.at(run.players[size_t(p->index)].sourceId), uint32_t(p->body->id));
        EXPECT_EQ(gRaceSetup.entries[p->index].gridSlot, run.players[size_t(p->index)].gridSlot);
    }
    const std::regex map("GAUGE_MAP slot=[0-9]+ source=[0-9]+ runtime=[0-9]+ car=.+\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), map), std::sregex_iterator()), 8);
    EXPECT_NE(out.find("GAUGE_BEGIN source=" + run.source + " track=track_00 players=8 endMs=" +
                       std::to_string(run.endMs) + " bytes=" + std::to_string(run.events.size()) + "\n"),
              std::string::npos)
        << out;

    // The steady clock's first second is not measured: a frame of real time each.
    testing::internal::CaptureStdout();
    std::string played;
    try {
        for (int i = 0; i < 2000 && played.empty(); ++i) {
            StepFrame();
            if (gBenchmarkPlayback.frames < 70) std::this_thread::sleep_for(std::chrono::milliseconds(16));
            if (FinishBenchmark()) played = "done";
        }
    } catch (const std::exception& e) {
        played = e.what();
    }
    out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(played, "done") << out;
    EXPECT_TRUE(gBenchmarkFinished);
    EXPECT_EQ(gBenchmarkPlayback.bytesConsumed, run.events.size());
    EXPECT_GE(gRaceClockMs, run.endMs);
    EXPECT_TRUE(std::regex_search(out, std::regex("PASS benchmark replay: frames=[0-9]+ measured=[1-9][0-9]* "
                                                  "seconds=[0-9]+\\.[0-9]{6} fps=[0-9]+\\.[0-9]{3} physicsMs=[0-9]+\n")))
        << out;
    EXPECT_NE(out.find("GAUGE_EVENTS consumed=" + std::to_string(gBenchmarkPlayback.eventsConsumed) +
                       " bytes=" + std::to_string(run.events.size()) + "\n"),
              std::string::npos);
    EXPECT_FALSE(FinishBenchmark()) << "true once";
}

TEST_F(BenchmarkRace, TheSetUpNeedsTheCarsAndTheTrack)
{
    BenchmarkRun run = Record();
    BenchmarkRun noCar = run;
    noCar.players[3].car = "No Such Car";
    EXPECT_EQ(LoadBenchmarkRace(noCar), "Benchmark car is missing");
    BenchmarkRun noTrack = run;
    noTrack.track = "track_99";
    EXPECT_EQ(LoadBenchmarkRace(noTrack), "Benchmark track is missing");
    BenchmarkRun longTrack = run;
    longTrack.track = std::string(260, 't');
    EXPECT_EQ(LoadBenchmarkRace(longTrack), "Benchmark track name too long");
    // A car's name in another case is the same car.
    BenchmarkRun upper = run;
    for (char& c : upper.players[0].car) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(LoadBenchmarkRace(upper), "");
}

TEST_F(BenchmarkRace, APickupThisTrackDoesNotPlaceIsRefusedAtTheLoad)
{
    BenchmarkRun run = Record();
    std::vector<uint8_t> tail(run.events.end() - 8, run.events.end());
    run.events.resize(run.events.size() - 8);
    kstest::AppendBenchmarkEvent(run.events, run.endMs, REPLAY_EVENT_GENERATE_PICKUP, {255});
    run.events.insert(run.events.end(), tail.begin(), tail.end());
    ASSERT_LT(gPickupCount, 256);
    EXPECT_EQ(LoadBenchmarkRace(run), "Benchmark pickup index is missing from this track");
}

TEST_F(BenchmarkRace, PlaybackThatStraysFromTheFileFails)
{
    const BenchmarkRun run = Record();
    // The first control event in the ring names another car than the file.
    size_t ctrl = 8;
    while (ctrl < run.events.size() && run.events[ctrl + 4] != REPLAY_EVENT_UPDATE_PLAYER_CTRL)
        ctrl += BenchmarkEventBytes(run.events[ctrl + 4]);
    ASSERT_LT(ctrl, run.events.size());
    ASSERT_EQ(LoadBenchmarkRace(run), "");
    const uint32_t other = gBenchmarkIdMap.at(run.players[0].sourceId) == uint32_t(Players()[1]->body->id)
                               ? uint32_t(Players()[2]->body->id)
                               : uint32_t(Players()[1]->body->id);
    uint8_t* id = gEventReplay.base + ctrl + 8;
    const uint32_t mapped = ReadReplayWord(id);
    uint32_t swapped = mapped == other ? uint32_t(Players()[3]->body->id) : other;
    for (int i = 0; i < 4; ++i) id[i] = uint8_t(swapped >> (8 * i));
    EXPECT_EQ(PlayToTheEnd(), "Replay player mapping changed during playback");

    // A ring event whose time differs from the file's.
    FreeRace();
    ASSERT_EQ(LoadBenchmarkRace(run), "");
    gEventReplay.base[ctrl] ^= 1;
    EXPECT_EQ(PlayToTheEnd(), "Replay consumed a different event sequence");

    // A car that has gone: its events would be dropped.
    FreeRace();
    ASSERT_EQ(LoadBenchmarkRace(run), "");
    const uint32_t car = ReadReplayWord(gEventReplay.base + ctrl + 8);
    for (PLAYER_SLOT* p : Players())
        if (uint32_t(p->body->id) == car) p->body->id = 999999;
    EXPECT_EQ(PlayToTheEnd(), "Replay event would be silently dropped for a missing car");
}

TEST_F(BenchmarkRace, AnEndBeforeTheLastEventFails)
{
    const BenchmarkRun run = Record();
    ASSERT_EQ(LoadBenchmarkRace(run), "");
    // Playback reaches the terminate event at once: the clock is short of the end and nothing was measured.
    gEventReplay.finished = 1;
    EXPECT_EQ(PlayToTheEnd(1), "Benchmark terminated before all events");
}

} // namespace
