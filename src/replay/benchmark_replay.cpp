// The benchmark's playback: the recorded cars mapped onto the loaded ones, the
// stream installed in the event ring, every consumed event checked against
// the file, and the frame rate printed at the end.
#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "objects/pickups.h"
#include "objects/world_object.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "replay/benchmark_input.h"
#include "replay/event_ring.h"

// Plays a checked benchmark through the event ring and proves on the way that the ring hands out
// exactly the file's events. StartBenchmarkReplay needs the race's cars and pickups loaded: it
// copies the stream, swaps the recorded car ids for the loaded ones and installs the copy.
// FeedBenchmarkEvents then compares each dispatched event with the unchanged original in
// gBenchmarkRun, with bytesConsumed as its place in it. FinishBenchmark counts frames until the
// terminate event has played and prints the result. A failed check throws std::runtime_error.
BenchmarkPlayback gBenchmarkPlayback;
std::map<uint32_t, uint32_t> gBenchmarkIdMap;
// Set once the result is printed. It stops both the event checks and the frame count, while
// `running` stays true.
bool gBenchmarkFinished = false;

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

uint32_t Word(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void PutWord(uint8_t* at, uint32_t word)
{
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(word >> (8 * i));
}

// The types whose first payload word, 8 bytes into the event, is translated from a recorded car id
// to a loaded one.
bool IsPlayerEvent(uint32_t type)
{
    return type == REPLAY_EVENT_UPDATE_PLAYER_CTRL || type == REPLAY_EVENT_UPDATE_PLAYER_POS ||
           type == REPLAY_EVENT_GOT_PICKUP;
}

uint32_t RuntimeId(uint32_t sourceId)
{
    const auto it = gBenchmarkIdMap.find(sourceId);
    return it == gBenchmarkIdMap.end() ? UINT32_MAX : it->second;
}

double SecondsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

} // namespace

void StartBenchmarkReplay()
{
    if (!gBenchmarkInputLoaded) return;
    const BenchmarkRun& run = gBenchmarkRun;
    // 1. Every loaded car is the benchmark player of its slot.
    std::map<uint32_t, uint32_t> ids;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p->index < 0 || uint32_t(p->index) >= run.playerCount || !p->body)
            Fail("Unexpected benchmark player slot");
        const BenchmarkPlayer& source = run.players[size_t(p->index)];
        const uint32_t runtime = uint32_t(p->body->id);
        // Two slots with the same index would share one entry here, so the size check below
        // catches duplicates as well as missing cars.
        ids[source.sourceId] = runtime;
        std::printf("GAUGE_MAP slot=%" PRId32 " source=%" PRIu32 " runtime=%" PRIu32 " car=%s\n", p->index,
                    source.sourceId, runtime, source.car.c_str());
    }
    // 2. One car for each benchmark player.
    if (ids.size() != run.playerCount) Fail("Benchmark player mapping is incomplete");
    // RuntimeId reads this map, so it must be in place before the stream is rewritten.
    gBenchmarkIdMap = std::move(ids);
    // 3. The stream with the loaded cars' ids; its pickups must exist here.
    std::vector<uint8_t> stream = run.events;
    // Only the copy is changed; FeedBenchmarkEvents still needs the recorded ids in
    // gBenchmarkRun.events. The id is replaced word for word, so both streams keep the same
    // offsets.
    for (size_t at = 0; at < stream.size();) {
        if (stream.size() - at < 8) Fail("Truncated benchmark event");
        const uint32_t type = Word(&stream[at + 4]);
        const uint32_t size = BenchmarkEventBytes(type);
        if (size == 0 || size > stream.size() - at) Fail("Truncated benchmark event");
        if (IsPlayerEvent(type)) PutWord(&stream[at + 8], RuntimeId(Word(&stream[at + 8])));
        // The comparison is unsigned, so a recorded index of -1 reads as 4294967295 and is refused
        // too.
        if (type == REPLAY_EVENT_GENERATE_PICKUP && Word(&stream[at + 8]) >= uint32_t(gPickupCount))
            Fail("Benchmark pickup index is missing from this track");
        at += size;
    }
    // 4. The stream becomes the race's ring.
    if (!InstallEventReplayStream(stream.data(), uint32_t(stream.size()))) Fail("Cannot allocate benchmark replay");
    // 5. The playback starts.
    gBenchmarkPlayback = BenchmarkPlayback{};
    gBenchmarkPlayback.running = true;
    gBenchmarkPlayback.start = std::chrono::steady_clock::now();
    gBenchmarkFinished = false;
    // 6.
    std::printf("GAUGE_BEGIN source=%s track=%s players=%" PRIu32 " endMs=%" PRIu32 " bytes=%zu\n",
                run.source.c_str(), run.track.c_str(), run.playerCount, run.endMs, run.events.size());
    std::fflush(stdout);
}

void FeedBenchmarkEvents(uint32_t timeMs, uint32_t type)
{
    BenchmarkPlayback& b = gBenchmarkPlayback;
    if (!b.running || gBenchmarkFinished) return;
    const std::vector<uint8_t>& e = gBenchmarkRun.events;
    const size_t length = e.size();
    const size_t at = b.bytesConsumed;
    // Testing `at > length` first keeps the unsigned subtraction from wrapping.
    if (at > length || length - at < 4) Fail("Truncated benchmark event");
    // The file's event here (the walk made sure that it is whole).
    if (length - at < 8 || Word(&e[at]) != timeMs || Word(&e[at + 4]) != type)
        Fail("Replay consumed a different event sequence");
    const uint32_t size = BenchmarkEventBytes(type);
    if (size == 0 || size > length - at) Fail("Replay consumed a different event sequence");
    // The ring is as long as the file and starts at its first event, so offsets agree. The modulo
    // serves a bare header at the very end: at 992 of 1000 bytes, (992 + 8) % 1000 puts the cursor
    // back at the base.
    if (gEventReplay.cursor != gEventReplay.base + (at + EVENT_HEADER_BYTES) % length)
        Fail("Replay handler did not consume the expected payload size");
    if (IsPlayerEvent(type)) {
        const uint32_t id = ReadReplayWord(gEventReplay.cursor);
        if (id != RuntimeId(Word(&e[at + 8]))) Fail("Replay player mapping changed during playback");
        const WORLD_OBJECT* body = FindObjectById(int32_t(id));
        // The playback handlers skip an event whose car is missing. Here that is an error, as the
        // run would otherwise measure less work than was recorded.
        if (!body || body->type != -1 || !body->owner) Fail("Replay event would be silently dropped for a missing car");
    }
    // Counted before the handler runs, so the terminate event is already included when
    // FinishBenchmark compares the total.
    b.bytesConsumed += size;
    b.eventsConsumed += 1;
}

bool FinishBenchmark()
{
    BenchmarkPlayback& b = gBenchmarkPlayback;
    if (!b.running || gBenchmarkFinished) return false;
    // 1. Frames, and after the first second the measured ones.
    b.frames += 1;
    // The first second is left out of the rate. The frame that crosses it is already counted as
    // measured.
    if (!b.measuring && SecondsSince(b.start) >= 1.0) {
        b.measuring = true;
        b.measureStart = std::chrono::steady_clock::now();
    }
    if (b.measuring) b.measuredFrames += 1;
    // 2. Until the terminate event was played.
    if (!IsEventPlaybackEnded()) return false;
    // 3.
    if (gRaceClockMs < gBenchmarkRun.endMs || !b.measuring) Fail("Benchmark terminated before all events");
    // Falls short when events follow the terminate event in the file, since playback stops there.
    if (b.bytesConsumed != gBenchmarkRun.events.size()) Fail("Benchmark did not consume its complete event stream");
    // 4.
    const double seconds = SecondsSince(b.measureStart);
    // 600 measured frames in 10 seconds give 60 fps; a zero interval gives 0 instead of a division
    // by zero.
    const double fps = seconds > 0.0 ? double(b.measuredFrames) / seconds : 0.0;
    std::printf("PASS benchmark replay: frames=%" PRIu64 " measured=%" PRIu64 " seconds=%.6f fps=%.3f physicsMs=%" PRIu32
                "\n",
                b.frames, b.measuredFrames, seconds, fps, gRaceClockMs);
    std::printf("GAUGE_EVENTS consumed=%" PRIu32 " bytes=%" PRIu32 "\n", b.eventsConsumed, b.bytesConsumed);
    std::fflush(stdout);
    gBenchmarkFinished = true;
    return true;
}

// The ring keeps its installed stream; with `running` false its events are simply no longer
// checked.
void ResetBenchmark()
{
    gBenchmarkRun = BenchmarkRun{};
    gBenchmarkInputLoaded = false;
    gBenchmarkPlayback = BenchmarkPlayback{};
    gBenchmarkIdMap.clear();
    gBenchmarkFinished = false;
}
