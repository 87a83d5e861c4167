// The benchmark player: a "KTGAUGE1" text file holding a recorded race (its
// settings, its participants and an event stream in the event ring's format)
// is checked whole, turned into a Replay-mode race of those cars, and driven
// from the ring; every event is checked against the file as it is consumed,
// and the end prints the frame rate.
//
// The file, whitespace-separated tokens, at most 16 MiB:
//   KTGAUGE1 <64-character source token> "<track>"
//   <players> <local player> <mode> <laps> <mirrored> <reversed> <network> <pickups> <rules>
//   per player: <source id> <grid slot> "<car>" "<skin>" "<name>"
//   <stream bytes> <stream as lower-case hex>
// Strings are quoted with '\' escaping '"' and '\'.
//
// Main thread only.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "replay/replay_services.h"

constexpr uint64_t BENCHMARK_FILE_MAX_BYTES = 16u * 1024u * 1024u;
constexpr uint32_t BENCHMARK_STREAM_MIN_BYTES = 16;
constexpr uint32_t BENCHMARK_STREAM_MAX_BYTES = 0x400000;
constexpr uint32_t BENCHMARK_PLAYER_MAX = 16;
constexpr size_t BENCHMARK_SOURCE_CHARS = 64;
constexpr size_t BENCHMARK_TRACK_MAX_CHARS = 259;
constexpr size_t BENCHMARK_CAR_NAME_MAX_CHARS = 63;
constexpr size_t BENCHMARK_PLAYER_NAME_MAX_CHARS = 15;

struct BenchmarkPlayer {
    uint32_t sourceId = 0;     // the car body's object id in the recording, unique in the file
    int32_t gridSlot = 0;      // 0 .. player count - 1, unique in the file
    std::string car;           // catalogue name
    std::string skin;          // always empty
    std::string name;
};

struct BenchmarkRun {
    std::string source;        // 64 characters, printed only
    std::string track;         // level folder or path
    uint32_t playerCount = 0;
    uint32_t localPlayer = 0;
    uint32_t mode = 0;         // 2, a Single Race
    uint32_t laps = 0;
    uint32_t mirrored = 0;
    uint32_t reversed = 0;
    uint32_t networkValue = 0; // read, not used: the race's seed is 0
    uint32_t pickups = 0;
    uint32_t rules = 0;
    std::vector<BenchmarkPlayer> players;
    std::vector<uint8_t> events;   // the decoded stream, with the recording's ids
    uint32_t endMs = 0;            // time of the stream's last event
};
extern BenchmarkRun gBenchmarkRun;

// Checks a whole file's text in the reader's order (its size first) and
// returns what it holds; throws std::runtime_error with the check's message.
BenchmarkRun ParseBenchmarkText(std::string_view text);

// The size an event of this type takes in a benchmark stream, header
// included; 0 for a type a benchmark may not hold.
uint32_t BenchmarkEventBytes(uint32_t type);

// The playback state.
struct BenchmarkPlayback {
    bool running = false;      // the stream is in the ring
    uint32_t eventsConsumed = 0;
    uint32_t bytesConsumed = 0;
    uint64_t frames = 0;
    uint64_t measuredFrames = 0;
    bool measuring = false;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point measureStart;
};
extern BenchmarkPlayback gBenchmarkPlayback;
extern std::map<uint32_t, uint32_t> gBenchmarkIdMap;   // source id -> runtime car body id

// Each dispatched event of the ring, after its header was read and before its
// handler runs; nothing unless the benchmark runs. Throws on a mismatch.
void FeedBenchmarkEvents(uint32_t timeMs, uint32_t type);

// Forgets the loaded benchmark and its playback (tests).
void ResetBenchmark();
