/*
 * Turns a BenchmarkRun into benchmark text, and the race in memory into a BenchmarkRun. For the
 * text, strings are quoted and the event bytes, built up from little-endian words, are written as
 * hex at the end. For a race, the event ring is walked first, the kept events are hashed into the
 * source token, and then the settings and players are copied from the race globals. Those globals
 * must therefore still hold the race when it is called.
 */
#include "replay/benchmark_file.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/race_setup.h"
#include "replay/event_ring.h"
#include "vehicle/car_info.h"

namespace kstest {

std::string QuoteBenchmarkString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Without the backslash, a quote inside a name would end the string early. Other
        // characters are copied as they are.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string BenchmarkFileText(const BenchmarkRun& run)
{
    std::string out = "KTGAUGE1 " + run.source + "\n" + QuoteBenchmarkString(run.track) + "\n";
    // The numbers have no labels, so their order is the format: a run with 2 players, local player
    // 1, mode 2 and 3 laps starts "2 1 2 3".
    for (const uint32_t v : {run.playerCount, run.localPlayer, run.mode, run.laps, run.mirrored, run.reversed,
                             run.networkValue, run.pickups, run.rules})
        out += std::to_string(v) + " ";
    // Turns the space after the last number into the line's end.
    out.back() = '\n';
    for (const BenchmarkPlayer& p : run.players)
        out += std::to_string(p.sourceId) + " " + std::to_string(p.gridSlot) + " " + QuoteBenchmarkString(p.car) +
               " " + QuoteBenchmarkString(p.skin) + " " + QuoteBenchmarkString(p.name) + "\n";
    // The length counts bytes, not digits: 124 here means 248 hex digits follow.
    out += std::to_string(run.events.size()) + "\n";
    static const char kHex[] = "0123456789abcdef";
    for (const uint8_t b : run.events) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out + "\n";
}

// Low byte first on any host: 0x00017F81 becomes 81 7F 01 00.
void AppendBenchmarkWords(std::vector<uint8_t>& events, const std::vector<uint32_t>& words)
{
    for (const uint32_t w : words)
        for (int i = 0; i < 4; ++i) events.push_back(uint8_t(w >> (8 * i)));
}

// No payload length is stored, because the type implies it; pass exactly the words that type
// needs.
void AppendBenchmarkEvent(std::vector<uint8_t>& events, uint32_t timeMs, uint32_t type,
                          std::initializer_list<uint32_t> words)
{
    AppendBenchmarkWords(events, {timeMs, type});
    AppendBenchmarkWords(events, std::vector<uint32_t>(words));
}

namespace {

// The 32-byte digest gives 64 digits, the token length the reader demands.
std::string Sha256Hex(const std::vector<uint8_t>& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

// Events may run across the ring's end, so each word's position is wrapped separately.
std::vector<uint8_t> BenchmarkStream(int* left)
{
    std::vector<uint8_t> out;
    *left = 0;
    uint8_t* at = gEventReplay.oldest;
    for (uint32_t read = 0; read + EVENT_HEADER_BYTES <= gEventReplay.usedBytes;) {
        const uint32_t type = ReadReplayWord(WrapReplayPosition(at, 4));
        const uint32_t size = EVENT_HEADER_BYTES + ReplayEventPayloadBytes(type);
        // An event is kept only if a benchmark gives its type the same size as the ring does.
        bool keep = BenchmarkEventBytes(type) == size;
        // Word 12 is the pickup type: 10 is kept, 0x203 is left out.
        if (keep && type == REPLAY_EVENT_GOT_PICKUP) keep = ReadReplayWord(WrapReplayPosition(at, 12)) <= 10;
        if (keep)
            for (uint32_t i = 0; i < size; i += 4)
                AppendBenchmarkWords(out, {ReadReplayWord(WrapReplayPosition(at, int64_t(i)))});
        else
            ++*left;
        // Skipped events are stepped over too, or the next header would be misread.
        at = WrapReplayPosition(at, size);
        read += size;
    }
    return out;
}

} // namespace

BenchmarkRun BenchmarkRunOfRace(const char* track, int* left)
{
    BenchmarkRun run;
    run.events = BenchmarkStream(left);
    run.source = Sha256Hex(run.events);
    run.track = track;
    run.playerCount = uint32_t(gRaceSetup.entryCount);
    run.localPlayer = uint32_t(gRaceSetup.localEntry);
    run.mode = uint32_t(gRaceSetup.gameMode);
    run.laps = uint32_t(gRaceSetup.laps);
    run.mirrored = uint32_t(gRaceSetup.mirror);
    run.reversed = uint32_t(gRaceSetup.reverse);
    run.pickups = uint32_t(gRaceSetup.pickups);
    // Sized up front so a car can be stored by its index in whatever order the list has.
    run.players.resize(run.playerCount);
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p->index < 0 || uint32_t(p->index) >= run.playerCount || !p->body) continue;
        const GRID_ENTRY& entry = gRaceSetup.entries[p->index];
        BenchmarkPlayer& b = run.players[size_t(p->index)];
        b.sourceId = uint32_t(p->body->id);
        b.gridSlot = entry.gridSlot;
        b.car = gCarInfo[p->car.carInfoIndex].name;
        // Bounded, so a name that fills its field needs no terminator.
        b.name.assign(entry.name, strnlen(entry.name, BENCHMARK_PLAYER_NAME_MAX_CHARS));
    }
    return run;
}

} // namespace kstest
