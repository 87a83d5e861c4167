// The benchmark file: its reader with every check in order, and the race it
// sets up.
#include "replay/benchmark_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "level/level_queries.h"
#include "platform/random.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "replay/event_ring.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

// Replaced as a whole by LoadBenchmarkInput once a file has passed every parse check, then read by
// CheckBenchmarkContent.
BenchmarkRun gBenchmarkRun;
// Set by the first successful load and never cleared here, so a later load that throws leaves it
// true with the earlier run still in place.
bool gBenchmarkInputLoaded = false;

namespace {

// Throws, so no check below needs a return after it, and the lines that follow a check may rely on
// it having held.
[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// Whitespace-separated tokens of the text; a failed read leaves `ok` false.
class TokenReader {
public:
    // Keeps only a view: the text must outlive the reader and every token taken from it.
    explicit TokenReader(std::string_view text) : text_(text) {}

    // The token is a view into the text, not a copy. At the end of the text it comes back empty
    // with a false result.
    bool Token(std::string_view* out)
    {
        SkipSpace();
        const size_t begin = at_;
        while (at_ < text_.size() && !IsSpace(text_[at_])) ++at_;
        *out = text_.substr(begin, at_ - begin);
        return at_ > begin;
    }

    // A string between double quotes, '\' escaping the next character; like
    // the standard quoted reader, a word without a leading quote is taken as is.
    bool Quoted(std::string* out)
    {
        SkipSpace();
        out->clear();
        if (at_ >= text_.size()) return false;
        if (text_[at_] != '"') {
            std::string_view word;
            if (!Token(&word)) return false;
            out->assign(word);
            return true;
        }
        // Steps over the opening quote. From here white space belongs to the string, and "" gives
        // an empty string with a true result.
        ++at_;
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == '"') return true;
            // The escaped character is consumed here, so an escaped quote cannot close the string:
            // "a\"b" reads as a"b. A backslash as the very last character is a failed read.
            if (c == '\\') {
                if (at_ >= text_.size()) return false;
                c = text_[at_++];
            }
            out->push_back(c);
        }
        return false;   // no closing quote
    }

    bool Unsigned(uint32_t* out)
    {
        std::string_view t;
        // Ten digits are enough for 4294967295 and far too few to overflow the 64-bit sum below.
        // Leading zeros count towards the ten.
        if (!Token(&t) || t.size() > 10) return false;
        uint64_t v = 0;
        for (const char c : t) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + uint64_t(c - '0');
        }
        if (v > UINT32_MAX) return false;
        *out = uint32_t(v);
        return true;
    }

    bool Signed(int32_t* out)
    {
        SkipSpace();
        bool negative = false;
        if (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '+')) {
            negative = text_[at_] == '-';
            ++at_;
            // Unsigned skips leading space, so without this test "- 5" would be read as -5.
            if (at_ >= text_.size() || IsSpace(text_[at_])) return false;
        }
        uint32_t magnitude;
        if (!Unsigned(&magnitude)) return false;
        // The negative side reaches one further: -2147483648 is accepted while +2147483648 is
        // refused. Negating in 64 bits below keeps that lowest value from overflowing.
        if (magnitude > (negative ? 2147483648u : 2147483647u)) return false;
        *out = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
        return true;
    }

    bool AtEnd()
    {
        SkipSpace();
        return at_ >= text_.size();
    }

private:
    // The cast matters because std::isspace is undefined for negative values, which a plain char
    // above 127 can be.
    static bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    void SkipSpace()
    {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    }
    std::string_view text_;
    // Index of the next unread character; it only moves forward, so a failed read is not rewound.
    size_t at_ = 0;
};

// Lower-case digits only; 'A' to 'F' give -1 like any other character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Little-endian whatever the host: bytes 10 27 00 00 give 0x2710, or 10000. There is no bounds
// check, so the caller must know that four bytes remain at `at`.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

bool IsPlayerEvent(uint32_t type)
{
    return type == REPLAY_EVENT_UPDATE_PLAYER_CTRL || type == REPLAY_EVENT_UPDATE_PLAYER_POS ||
           type == REPLAY_EVENT_GOT_PICKUP;
}

// Tests the exponent through the float type; memcpy reinterprets the bits without breaking the
// aliasing rules.
bool FiniteWord(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return std::isfinite(f);
}

// The event walk: sizes, order, the leading startup and the closing
// terminate, the players' ids, pickups without counts and finite poses.
// The last event's time.
uint32_t WalkEvents(const std::vector<uint8_t>& e, const std::set<uint32_t>& sourceIds)
{
    const size_t length = e.size();
    uint32_t previous = 0, last = 0;
    for (size_t at = 0; at < length;) {
        // The time and type words take eight bytes, which must be there before either is read.
        if (length - at < 8) Fail("Truncated benchmark event");
        const uint32_t time = Word(e, at);
        const uint32_t type = Word(e, at + 4);
        const uint32_t size = BenchmarkEventBytes(type);
        // Besides refusing unknown types, this keeps the walk moving: a size of zero would leave
        // `at` where it is for ever.
        if (size == 0) Fail("Unsupported benchmark event");
        // Comparing with the bytes left, rather than adding to `at`, cannot overflow. Equal times
        // are allowed; only a step back is refused.
        if (size > length - at || time < previous) Fail("Invalid benchmark event boundary/time");
        const size_t end = at + size;
        // Each test works both ways: startup must be first and nowhere else, terminate must end
        // the stream and nowhere else. One event cannot be both, so a valid stream holds at least
        // two.
        if ((type == REPLAY_EVENT_STARTUP) != (at == 0) || (type == REPLAY_EVENT_TERMINATE) != (end == length))
            Fail("Invalid benchmark startup/termination");
        // The size check above already covers these reads. A position event has 13 floats from
        // offset 12, and 12 + 13 * 4 is exactly its 64 bytes.
        if (IsPlayerEvent(type)) {
            if (!sourceIds.count(Word(e, at + 8))) Fail("Unmapped benchmark player event");
            if (type == REPLAY_EVENT_GOT_PICKUP && Word(e, at + 12) > 10) Fail("Invalid benchmark pickup type");
            if (type == REPLAY_EVENT_UPDATE_PLAYER_POS)
                for (size_t w = 0; w < 13; ++w)
                    if (!FiniteWord(Word(e, at + 12 + 4 * w))) Fail("Non-finite benchmark pose");
        }
        previous = last = time;
        at = end;
    }
    return last;
}

} // namespace

// Sizes include the eight bytes of time and type. Zero means the type is not accepted in a
// benchmark, and WalkEvents relies on that.
uint32_t BenchmarkEventBytes(uint32_t type)
{
    switch (type) {
    case REPLAY_EVENT_STARTUP:
    case REPLAY_EVENT_TERMINATE: return 8;
    case REPLAY_EVENT_UPDATE_PLAYER_CTRL:
    case REPLAY_EVENT_GOT_PICKUP: return 16;
    case REPLAY_EVENT_UPDATE_PLAYER_POS: return 64;
    case REPLAY_EVENT_GENERATE_PICKUP: return 12;
    default: return 0;
    }
}

BenchmarkRun ParseBenchmarkText(std::string_view text)
{
    if (text.size() > BENCHMARK_FILE_MAX_BYTES) Fail("Benchmark input is too large");
    TokenReader in(text);
    BenchmarkRun run;
    // Views into `text`, so the source is copied into the run below before the caller can release
    // it.
    std::string_view magic, source;
    if (!in.Token(&magic) || magic != "KTGAUGE1" || !in.Token(&source) || source.size() != BENCHMARK_SOURCE_CHARS)
        Fail("Invalid benchmark header");
    run.source.assign(source);
    if (!in.Quoted(&run.track)) Fail("Invalid benchmark header");
    if (!in.Unsigned(&run.playerCount) || !in.Unsigned(&run.localPlayer) || run.playerCount < 1 ||
        run.playerCount > BENCHMARK_PLAYER_MAX || run.localPlayer >= run.playerCount)
        Fail("Invalid benchmark player count");
    if (!in.Unsigned(&run.mode) || !in.Unsigned(&run.laps) || !in.Unsigned(&run.mirrored) ||
        !in.Unsigned(&run.reversed) || !in.Unsigned(&run.networkValue) || !in.Unsigned(&run.pickups) ||
        !in.Unsigned(&run.rules) || run.mode != GAME_MODE_SINGLE_RACE || run.laps < 1 || run.laps > 100 ||
        run.mirrored > 1 || run.reversed > 1 || run.pickups > 1 || run.rules > 2)
        Fail("Unsupported benchmark race settings");

    // Filled as players are read; an insert that reports false means a duplicate. The ids are used
    // again by WalkEvents to match events to players.
    std::set<uint32_t> sourceIds;
    std::set<int32_t> slots;
    for (uint32_t i = 0; i < run.playerCount; ++i) {
        BenchmarkPlayer p;
        // The && chain reads the fields in file order and stops at the first failure. The skin
        // must still be present, written as "", since a bare word would not be empty.
        const bool read = in.Unsigned(&p.sourceId) && in.Signed(&p.gridSlot) && in.Quoted(&p.car) &&
                          in.Quoted(&p.skin) && in.Quoted(&p.name);
        // Two players on one slot would start inside each other.
        if (!read || p.gridSlot < 0 || uint32_t(p.gridSlot) >= run.playerCount ||
            p.car.size() > BENCHMARK_CAR_NAME_MAX_CHARS || !p.skin.empty() ||
            p.name.size() > BENCHMARK_PLAYER_NAME_MAX_CHARS || !sourceIds.insert(p.sourceId).second ||
            !slots.insert(p.gridSlot).second)
            Fail("Invalid benchmark player or unsupported custom skin");
        // Slots are unique and below the player count, so the finished list fills the grid without
        // gaps: three players must hold 0, 1 and 2 in some order.
        run.players.push_back(std::move(p));
    }

    uint32_t length = 0;
    std::string_view hex;
    // Two hex digits per byte, so a length of 16 needs a token of exactly 32 characters. Matching
    // them here keeps the indexing in the decode loop in range.
    if (!in.Unsigned(&length) || length < BENCHMARK_STREAM_MIN_BYTES || length > BENCHMARK_STREAM_MAX_BYTES ||
        !in.Token(&hex) || hex.size() != size_t(length) * 2)
        Fail("Invalid benchmark stream length");
    if (!in.AtEnd()) Fail("Trailing benchmark input");
    run.events.resize(length);
    for (size_t i = 0; i < length; ++i) {
        const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) Fail("Invalid benchmark hex data");
        // The first digit is the high half: "a5" gives 10 << 4 | 5, which is 165.
        run.events[i] = uint8_t(high << 4 | low);
    }
    run.endMs = WalkEvents(run.events, sourceIds);
    if (run.events.size() < 4) Fail("Truncated benchmark event");
    // Times never fall and the first is zero, so endMs is also the length of the run; 1000 is
    // refused and 1001 passes.
    if (Word(run.events, 0) != 0 || run.endMs <= 1000) Fail("Benchmark must start at zero and exceed one second");
    return run;
}

void LoadBenchmarkInput(const char* path)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw std::filesystem::filesystem_error("Cannot take the benchmark input's size", path, ec);
    // Refuses an oversized file before any memory is reserved for it.
    if (size > BENCHMARK_FILE_MAX_BYTES) Fail("Benchmark input is too large");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(std::string("Cannot open benchmark input ") + path);
    std::string text;
    text.reserve(size_t(size));
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // The file may have grown since its size was taken.
    BenchmarkRun run = ParseBenchmarkText(text);
    // Reached only when parsing did not throw, so a bad file leaves the previous run untouched.
    gBenchmarkRun = std::move(run);
    gBenchmarkInputLoaded = true;
}

namespace {

bool SameNameIgnoringCase(const char* a, const std::string& b)
{
    const size_t n = std::strlen(a);
    if (n != b.size()) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Returns the first match in catalogue order, or -1. Entries with an empty name are skipped, so an
// empty car name finds nothing.
int32_t FindCatalogueCar(const std::string& name)
{
    for (int32_t car = 0; car < gCarCount; ++car)
        if (gCarInfo[car].name[0] && SameNameIgnoringCase(gCarInfo[car].name, name)) return car;
    return -1;
}

// Cuts to size - 1 characters, so the cleared last byte always ends the string: a 20-character
// name in a 16-byte field keeps 15. `size` must be at least 1, or the subtraction wraps.
void CopyName(char* to, size_t size, const std::string& from)
{
    std::memset(to, 0, size);
    std::memcpy(to, from.data(), std::min(from.size(), size - 1));
}

} // namespace

// Returns false when nothing is loaded and throws when the content does not fit. The setup is
// built in a local, and the globals change only after the car and track lookups have succeeded.
bool CheckBenchmarkContent()
{
    if (!gBenchmarkInputLoaded) return false;
    const BenchmarkRun& run = gBenchmarkRun;
    RACE_SETUP setup = {};
    setup.localEntry = int32_t(run.localPlayer);
    setup.entryCount = int32_t(run.playerCount);
    setup.humanCount = 1;
    setup.gameMode = int32_t(run.mode);
    setup.laps = int32_t(run.laps);
    setup.mirror = int32_t(run.mirrored);
    setup.reverse = int32_t(run.reversed);
    setup.pickups = int32_t(run.pickups);
    setup.randomSeed = 0;   // the race draws as the recorded one from seed 0
    // Checked first because CopyName would shorten a long name silently.
    if (run.track.size() > BENCHMARK_TRACK_MAX_CHARS) Fail("Benchmark track name too long");
    CopyName(setup.levelFolder, sizeof setup.levelFolder, run.track);
    for (uint32_t i = 0; i < run.playerCount; ++i) {
        const BenchmarkPlayer& p = run.players[i];
        GRID_ENTRY& entry = setup.entries[i];
        entry.car = FindCatalogueCar(p.car);
        if (entry.car < 0) Fail("Benchmark car is missing");
        // localPlayer is a position in the player list, not a sourceId. That entry is the one
        // human counted above; the others are set up as CPU cars with no control source.
        const bool local = i == run.localPlayer;
        entry.kind = local ? GRID_KIND_HUMAN : GRID_KIND_CPU;
        entry.controlSource = local ? CONTROL_SOURCE_LOCAL : CONTROL_SOURCE_NONE;
        entry.gridSlot = p.gridSlot;
        entry.skin = 0;
        CopyName(entry.name, sizeof entry.name, p.name);
    }
    const int32_t level = FindLevelIndex(run.track.c_str());
    if (level < 0) Fail("Benchmark track is missing");
    ResetSplitSession();   // a benchmark plays on one screen
    gRaceSetup = setup;
    gSavedRaceSetup = setup;
    gReplayViewing = false;
    // The session runs as a replay, while the setup keeps the recorded race's own mode.
    gSession.gameMode = GAME_MODE_REPLAY;
    gSession.networkRole = 0;
    gSession.levelIndex = level;
    gSession.mirror = setup.mirror;
    gSession.reverse = setup.reverse;
    gSession.laps = setup.laps;
    gSession.pickups = setup.pickups;
    gSession.randomCars = 0;
    gSession.randomTracks = 0;
    // The same seed as setup.randomSeed, so the gameplay draws start from a known state on every
    // run.
    ks::gGameplayRandom.Seed(0);
    return true;
}
