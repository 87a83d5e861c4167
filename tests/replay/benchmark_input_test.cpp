// The benchmark file reader: each check's message in the reader's order, the
// edges it names, and a refused file leaving the loaded benchmark as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "replay/benchmark_file.h"
#include "replay/benchmark_input.h"
#include "replay/event_ring.h"

namespace {

// Gives the float's bit pattern as an event word, so 1.0f becomes 0x3F800000; a cast would convert
// the value instead.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Two players and one event of each kind a benchmark may hold.
BenchmarkRun ValidRun(uint32_t lastMs = 1001)
{
    BenchmarkRun run;
    // Exactly 64 characters. It is not a digest of the events, and the reader takes it all the
    // same.
    run.source = std::string(64, 's');
    run.track = "track_00";
    run.playerCount = 2;
    run.localPlayer = 1;
    run.mode = 2;
    run.laps = 3;
    run.pickups = 1;
    run.rules = 2;
    run.players = {{100, 0, "Car A", "", "Ann"}, {200, 1, "Car B", "", "Bob"}};
    // With 8 bytes of header each, the events take 8, 16, 64, 16, 12 and 8 bytes, 124 in all. The
    // offsets below and the "124" that some cases replace depend on this, so a change here must be
    // carried over to them.
    auto& e = run.events;
    kstest::AppendBenchmarkEvent(e, 0, REPLAY_EVENT_STARTUP);
    kstest::AppendBenchmarkEvent(e, 10, REPLAY_EVENT_UPDATE_PLAYER_CTRL, {100, 0x00017F81});
    // The payload is the player's id and 13 floats, 14 words or 56 bytes.
    kstest::AppendBenchmarkEvent(e, 500, REPLAY_EVENT_UPDATE_PLAYER_POS,
                                 {200, Bits(1), Bits(2), Bits(3), 0, 0, 0, 0, 0, 0, 0, 0, 0, Bits(1)});
    kstest::AppendBenchmarkEvent(e, 600, REPLAY_EVENT_GOT_PICKUP, {100, 10});
    kstest::AppendBenchmarkEvent(e, 700, REPLAY_EVENT_GENERATE_PICKUP, {3});
    // The default of 1001 is the shortest run accepted, as the last event must come after 1000 ms.
    kstest::AppendBenchmarkEvent(e, lastMs, REPLAY_EVENT_TERMINATE);
    return run;
}

// The reader's message, "" when it took the text.
std::string ParseMessage(const std::string& text)
{
    // Only runtime_error counts as a refusal; an exception of another kind escapes and fails the
    // test.
    try {
        ParseBenchmarkText(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Changes a fresh valid run before it is written, so the stream length in the text always fits the
// changed events. Faults in the text itself are made by editing the finished string instead.
std::string Text(const std::function<void(BenchmarkRun&)>& change)
{
    BenchmarkRun run = ValidRun();
    change(run);
    return kstest::BenchmarkFileText(run);
}

// Byte offsets of the valid run's events.
constexpr size_t kCtrl = 8, kPos = 24, kPickup = 88, kTerminate = 116;

// Overwrites a word in place, low byte first. The stream keeps its length, so only the value under
// test is wrong.
void PutWord(std::vector<uint8_t>& e, size_t at, uint32_t w)
{
    for (int i = 0; i < 4; ++i) e[at + size_t(i)] = uint8_t(w >> (8 * i));
}

TEST(Benchmark, TheValidFileReadsBackWhole)
{
    const BenchmarkRun run = ParseBenchmarkText(kstest::BenchmarkFileText(ValidRun()));
    EXPECT_EQ(run.source, std::string(64, 's'));
    EXPECT_EQ(run.track, "track_00");
    EXPECT_EQ(run.playerCount, 2u);
    EXPECT_EQ(run.localPlayer, 1u);
    EXPECT_EQ(run.laps, 3u);
    EXPECT_EQ(run.rules, 2u);
    ASSERT_EQ(run.players.size(), 2u);
    EXPECT_EQ(run.players[1].sourceId, 200u);
    EXPECT_EQ(run.players[1].car, "Car B");
    EXPECT_EQ(run.players[0].name, "Ann");
    EXPECT_EQ(run.events, ValidRun().events);
    // The end time is not written in the file; the reader gets it from the last event.
    EXPECT_EQ(run.endMs, 1001u);
    // Quoted strings keep their escaped quotes and backslashes, and a word without quotes is taken.
    BenchmarkRun odd = ValidRun();
    odd.track = "a \"b\" \\c";
    EXPECT_EQ(ParseBenchmarkText(kstest::BenchmarkFileText(odd)).track, odd.track);
    std::string text = kstest::BenchmarkFileText(ValidRun());
    // The 10 characters are the eight of the name and its two quotes.
    text.replace(text.find("\"track_00\""), 10, "track_00");
    EXPECT_EQ(ParseBenchmarkText(text).track, "track_00");
}

TEST(Benchmark, EachFaultGivesItsMessageInTheReadersOrder)
{
    struct CASE {
        const char* what;
        std::string text;
        const char* message;
    };
    const std::string valid = kstest::BenchmarkFileText(ValidRun());
    // Replaces the first match only. The text searched for must exist, or replace throws and the
    // test fails.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = valid;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    auto events = [](const std::function<void(std::vector<uint8_t>&)>& change) {
        return Text([&](BenchmarkRun& r) { change(r.events); });
    };
    std::string hex = valid;
    // The text ends with a line break, so this is the last hex digit.
    hex[hex.size() - 2] = 'A';   // a digit of the terminate event's type
    // Rows follow the order of the reader's checks, and an empty message means the text is
    // accepted. Many rows come in pairs around a limit: spaces up to the largest size pass and one
    // more fails; a pickup at 499 ms after a pose at 500 fails, while 500 passes. In "event past
    // the end" the type at offset 116 would need 16 bytes, but only 8 are left.
    const CASE cases[] = {
        {"too large", valid + std::string(BENCHMARK_FILE_MAX_BYTES + 1 - valid.size(), ' '),
         "Benchmark input is too large"},
        {"largest size", valid + std::string(BENCHMARK_FILE_MAX_BYTES - valid.size(), ' '), ""},
        {"63-character token", Text([](BenchmarkRun& r) { r.source.pop_back(); }), "Invalid benchmark header"},
        {"65-character token", Text([](BenchmarkRun& r) { r.source += "s"; }), "Invalid benchmark header"},
        {"magic", replaced("KTGAUGE1", "KTGAUGE2"), "Invalid benchmark header"},
        {"no players", Text([](BenchmarkRun& r) { r.playerCount = 0; }), "Invalid benchmark player count"},
        {"17 players", Text([](BenchmarkRun& r) { r.playerCount = 17; }), "Invalid benchmark player count"},
        {"local player", Text([](BenchmarkRun& r) { r.localPlayer = 2; }), "Invalid benchmark player count"},
        {"mode", Text([](BenchmarkRun& r) { r.mode = 1; }), "Unsupported benchmark race settings"},
        {"no laps", Text([](BenchmarkRun& r) { r.laps = 0; }), "Unsupported benchmark race settings"},
        {"101 laps", Text([](BenchmarkRun& r) { r.laps = 101; }), "Unsupported benchmark race settings"},
        {"mirrored", Text([](BenchmarkRun& r) { r.mirrored = 2; }), "Unsupported benchmark race settings"},
        {"rules", Text([](BenchmarkRun& r) { r.rules = 3; }), "Unsupported benchmark race settings"},
        {"skin", Text([](BenchmarkRun& r) { r.players[1].skin = "red"; }),
         "Invalid benchmark player or unsupported custom skin"},
        {"repeated slot", Text([](BenchmarkRun& r) { r.players[1].gridSlot = 0; }),
         "Invalid benchmark player or unsupported custom skin"},
        {"repeated source id", Text([](BenchmarkRun& r) { r.players[1].sourceId = 100; }),
         "Invalid benchmark player or unsupported custom skin"},
        {"slot -1", Text([](BenchmarkRun& r) { r.players[0].gridSlot = -1; }),
         "Invalid benchmark player or unsupported custom skin"},
        {"64-character car", Text([](BenchmarkRun& r) { r.players[0].car = std::string(64, 'c'); }),
         "Invalid benchmark player or unsupported custom skin"},
        {"16-character name", Text([](BenchmarkRun& r) { r.players[0].name = std::string(16, 'n'); }),
         "Invalid benchmark player or unsupported custom skin"},
        {"longest names", Text([](BenchmarkRun& r) {
             // 63 and 15 characters are the longest accepted; the rows above add one character to
             // each.
             r.players[0].car = std::string(63, 'c');
             r.players[0].name = std::string(15, 'n');
         }),
         ""},
        {"stream of 15", replaced("\n124\n", "\n15\n"), "Invalid benchmark stream length"},
        {"stream longer than said", replaced("\n124\n", "\n120\n"), "Invalid benchmark stream length"},
        {"trailing token", valid + "00\n", "Trailing benchmark input"},
        {"upper-case hex", hex, "Invalid benchmark hex data"},
        {"second startup", events([](auto& e) { PutWord(e, kCtrl + 4, REPLAY_EVENT_STARTUP); }),
         "Invalid benchmark startup/termination"},
        {"bytes after terminate", events([](auto& e) { kstest::AppendBenchmarkEvent(e, 1002, REPLAY_EVENT_STARTUP); }),
         "Invalid benchmark startup/termination"},
        {"time going back", events([](auto& e) { PutWord(e, kPickup, 499); }), "Invalid benchmark event boundary/time"},
        {"equal times", events([](auto& e) { PutWord(e, kPickup, 500); }), ""},
        {"last event at 1000", Text([](BenchmarkRun& r) { r.events = ValidRun(1000).events; }),
         "Benchmark must start at zero and exceed one second"},
        {"first event at 1", events([](auto& e) { PutWord(e, 0, 1); }),
         "Benchmark must start at zero and exceed one second"},
        {"pickup with a count", events([](auto& e) { PutWord(e, kPickup + 12, 0x203); }),
         "Invalid benchmark pickup type"},
        {"non-finite pose", events([](auto& e) { PutWord(e, kPos + 8 + 4 * 13, Bits(std::nanf(""))); }),
         "Non-finite benchmark pose"},
        {"infinite position", events([](auto& e) {
             // Offset 12 is the first float, after the 8-byte header and the id. The row above
             // uses the last float, so both ends of the pose are checked.
             PutWord(e, kPos + 12, Bits(std::numeric_limits<float>::infinity()));
         }),
         "Non-finite benchmark pose"},
        {"unmapped id", events([](auto& e) { PutWord(e, kCtrl + 8, 300); }), "Unmapped benchmark player event"},
        {"object pose", events([](auto& e) { PutWord(e, kPos + 4, REPLAY_EVENT_UPDATE_OBJECT_POS); }),
         "Unsupported benchmark event"},
        {"no terminate", events([](auto& e) { PutWord(e, kTerminate + 4, REPLAY_EVENT_NONE); }),
         "Unsupported benchmark event"},
        {"event past the end", events([](auto& e) { PutWord(e, kTerminate + 4, REPLAY_EVENT_UPDATE_PLAYER_CTRL); }),
         "Invalid benchmark event boundary/time"},
        // Two faults: the earlier check speaks.
        {"player count and hex", [&] {
             // Starts from the text with the bad hex digit and also sets the player count to 0.
             // The line break in the search text ties the match to the start of the settings line.
             std::string t = hex;
             t.replace(t.find("\n2 1 2 3"), 8, "\n0 1 2 3");
             return t;
         }(),
         "Invalid benchmark player count"},
    };
    for (const CASE& c : cases) {
        // Names the row in a failure, since all rows share one check.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseMessage(c.text), c.message);
    }
}

// Goes through real files and the global benchmark. Both tests use a path without a test name, so
// TearDown removes the file and resets the loaded state for whichever test comes next.
class BenchmarkFile : public ::testing::Test {
protected:
    void TearDown() override
    {
        ResetBenchmark();
        std::filesystem::remove(path_);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before Load
    // opens it. Binary mode keeps the size exact, without line-end conversion.
    void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    // Returns the message, or "" on success. It catches std::exception so that file system errors
    // are reported along with the reader's own.
    std::string Load()
    {
        try {
            LoadBenchmarkInput(path_.c_str());
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    std::string path_ = (std::filesystem::temp_directory_path() /
                         ("kestrune-benchmark-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                          ".gauge"))
                            .string();
};

TEST_F(BenchmarkFile, LoadsAFileAndKeepsItWhenALaterOneIsRefused)
{
    Write(kstest::BenchmarkFileText(ValidRun()));
    ASSERT_EQ(Load(), "");
    EXPECT_TRUE(gBenchmarkInputLoaded);
    EXPECT_EQ(gBenchmarkRun.endMs, 1001u);
    // The refused run ends at 1000 and the loaded one at 1001, so endMs shows which of them the
    // global holds.
    Write(kstest::BenchmarkFileText(ValidRun(1000)));
    EXPECT_EQ(Load(), "Benchmark must start at zero and exceed one second");
    EXPECT_TRUE(gBenchmarkInputLoaded);
    EXPECT_EQ(gBenchmarkRun.endMs, 1001u) << "a refused file changes nothing";
}

TEST_F(BenchmarkFile, ASizeAboveTheLimitIsRefusedBeforeReading)
{
    // Spaces would fail the header check as well; getting the size message shows that the size is
    // checked first.
    Write(std::string(BENCHMARK_FILE_MAX_BYTES + 1, ' '));
    EXPECT_EQ(Load(), "Benchmark input is too large");
    // With the file gone, the same call must report the system's error and not the size message.
    std::filesystem::remove(path_);
    EXPECT_NE(Load().find("No such file"), std::string::npos) << "the file system's size error";
    // Neither failure may mark a benchmark as loaded. This relies on the reset after the previous
    // test.
    EXPECT_FALSE(gBenchmarkInputLoaded);
}

} // namespace

namespace {

// Keeps the seeds in step with the format: after a format change a stale seed would be refused at
// once and exercise little of the reader.
TEST(Benchmark, TheReaderFuzzSeedsAreFilesItTakes)
{
    const std::filesystem::path seeds = std::filesystem::path(KESTRUNE_SOURCE_DIR) / "fuzz/seeds/benchmark_input_fuzz";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(ParseMessage(text), "");
        ++count;
    }
    // An empty folder would otherwise pass without checking a single file.
    EXPECT_GE(count, 2);
}

} // namespace
