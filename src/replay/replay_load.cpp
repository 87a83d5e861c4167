/*
 * Checks a replay file and installs it for playback. LoadReplayFile first validates the header,
 * then resolves track, cars and skins against what is installed, rewriting the grid in its own
 * header copy. When only queueing it stops there; otherwise every frame is decoded once to build
 * the offset, time, sound and lap tables. These checks throw std::runtime_error before
 * LoadReplayFile assigns any of the replay globals. Two small conversions for the viewer's
 * timeline and trigger input close the code.
 */
#include "replay/replay_load.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "level/level_queries.h"
#include "platform/binary_io.h"
#include "race/race_setup.h"
#include "race/race_setup_image.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_state_format.h"
#include "replay/file/replay_stream.h"
#include "replay/replay_particle_cache.h"
#include "replay/replay_session.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

// Offsets, times and sounds hold one element per frame under the same index; lap markers are
// indexed by grid entry instead.
std::vector<uint64_t> gReplayFrameOffsets;
std::vector<uint32_t> gReplayFrameTimes;
std::vector<std::vector<ReplaySoundEvent>> gReplayFrameSounds;
std::vector<std::vector<uint32_t>> gReplayLapMarkers;
// One above the highest object id in the replay, and at least the number of entries.
int32_t gReplayObjectIdBound = 0;
std::string gQueuedReplayPath;
ReplayHeader gQueuedReplayHeader;

namespace {

constexpr char kDamaged[] = "Unsupported or damaged replay";
constexpr char kTrackMissing[] = "Replay track is not installed";
constexpr char kBadIdentity[] = "Invalid replay identity";
constexpr char kCarMissing[] = "A replay car is not installed";
constexpr char kSkinMissing[] = "A replay skin is not installed";
constexpr char kBadObjectId[] = "Invalid replay object identity";
constexpr char kBadTimeline[] = "Invalid replay timeline";
constexpr char kTrailer[] = "Unexpected replay frame trailer";

constexpr uint32_t kRulesValueMost = 3;
// Ids must stay below this, which also keeps the id + 1 in the bound from overflowing.
constexpr int32_t kObjectIdLimit = 0x40000000;

// Byte positions inside the stored RACE_SETUP image.
constexpr size_t kSetupEntryCount = offsetof(RACE_SETUP, entryCount);
constexpr size_t kSetupEntries = offsetof(RACE_SETUP, entries);
// These offsets count from the start of one grid entry, not of the whole image; EntryImage
// supplies the base.
constexpr size_t kEntryGridSlot = offsetof(GRID_ENTRY, gridSlot);
constexpr size_t kEntrySkin = offsetof(GRID_ENTRY, skin);
constexpr size_t kEntryCar = offsetof(GRID_ENTRY, car);
constexpr size_t kEntryControl = offsetof(GRID_ENTRY, controlSource);
constexpr size_t kEntryName = offsetof(GRID_ENTRY, name);

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

// Copied out byte by byte because the image is a plain byte array and an offset into it need not
// be aligned for an int32_t.
int32_t ImageI32(const uint8_t* image, size_t at)
{
    int32_t v;
    std::memcpy(&v, image + at, 4);
    return v;
}

void SetImageI32(uint8_t* image, size_t at, int32_t v) { std::memcpy(image + at, &v, 4); }

// Does no range check: i must lie within an entry count already checked or clamped.
uint8_t* EntryImage(ReplayHeader& header, int32_t i) { return header.raceSetup + kSetupEntries + size_t(i) * sizeof(GRID_ENTRY); }

// The fields playback rewrites (grid slot, skin, car, control kind) and the
// entry names (an identity check of their own) are set to values the race
// setup reader takes; every other field must pass it as the race load would.
RACE_SETUP CheckStoredSetup(const ReplayHeader& header)
{
    // Works on a copy, so the placeholder values never reach the caller's header.
    ReplayHeader probe = header;
    // The count is still unchecked file data here; clamping keeps the writes below inside the
    // entry array. The stored count itself is left alone for the setup reader to judge.
    const int32_t count = std::clamp(ImageI32(probe.raceSetup, kSetupEntryCount), 0, int32_t(GRID_ENTRY_MAX));
    for (int32_t i = 0; i < count; i++) {
        uint8_t* entry = EntryImage(probe, i);
        SetImageI32(entry, kEntryGridSlot, i);
        SetImageI32(entry, kEntrySkin, 0);
        SetImageI32(entry, kEntryCar, 0);
        SetImageI32(entry, kEntryControl, CONTROL_SOURCE_SAMPLES);
        entry[kEntryName + GRID_NAME_SIZE - 1] = 0;
    }
    // Only runtime errors become the damaged-file message; others, such as running out of memory,
    // pass through.
    try {
        return GetReplayHeaderSetup(probe, 1);
    } catch (const std::runtime_error&) {
        Fail(kDamaged);
    }
}

ReplayHeader ReadCheckedHeader(const std::string& path)
{
    std::vector<uint8_t> bytes(REPLAY_HEADER_SIZE);
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file shorter than the header ends here, before any field is parsed.
    if (!file || file.gcount() != std::streamsize(bytes.size())) Fail(kDamaged);
    ks::ByteReader in(bytes);
    const ReplayHeader header = ReadReplayHeader(in);
    if (!in.ok || std::memcmp(header.magic, REPLAY_MAGIC, sizeof header.magic) != 0 ||
        header.version != REPLAY_VERSION || header.headerSize != REPLAY_HEADER_SIZE || header.frameCount < 1 ||
        header.frameCount > REPLAY_FRAME_LIMIT || header.rulesValue > kRulesValueMost)
        Fail(kDamaged);
    // CheckReplayContent later indexes the car and skin paths with this count, so it must lie
    // between 1 and REPLAY_PATH_ENTRIES before going on.
    const int32_t count = ImageI32(header.raceSetup, kSetupEntryCount);
    if (count < 1 || count > REPLAY_PATH_ENTRIES) Fail(kDamaged);
    // Called only for its exception; the setup it returns is dropped.
    CheckStoredSetup(header);
    return header;
}

// Cars are matched by path, ignoring case, because a catalogue index holds only for one
// installation. The first installed match wins, and no match throws rather than returning an
// index.
int32_t FindReplayCar(const char* path)
{
    const int32_t cars = std::min<int32_t>(gCarCount, int32_t(gCarCatalogue.size()));
    for (int32_t c = 0; c < cars; c++)
        if (IsCarInstalled(c) && strcasecmp(GetCarCataloguePath(c), path) == 0) return c;
    Fail(kCarMissing);
}

int32_t FindReplaySkin(int32_t car, const char* path)
{
    const int32_t skins = std::max(GetCarSkinCount(car), 1);   // a car without a skin list has its one
    for (int32_t s = 0; s < skins; s++)
        if (strcasecmp(GetCarSkinImagePath(car, s), path) == 0) return s;
    Fail(kSkinMissing);
}

// The installed track, cars and skins the replay needs; its grid rewritten
// for playback with this machine's car and skin indexes.
void CheckReplayContent(ReplayHeader& header)
{
    RACE_SETUP setup{};
    std::memcpy(setup.levelFolder, header.raceSetup + offsetof(RACE_SETUP, levelFolder), sizeof setup.levelFolder);
    const int32_t level = FindRaceSetupLevel(setup);
    if (level < 0 || !IsLevelInstalled(level)) Fail(kTrackMissing);
    const int32_t count = ImageI32(header.raceSetup, kSetupEntryCount);
    for (int32_t i = 0; i < count; i++) {
        uint8_t* entry = EntryImage(header, i);
        // Must come before the lookups: strcasecmp would read past a path field that has no
        // terminator.
        if (!Terminated(header.carPaths[i], REPLAY_PATH_SIZE) || !Terminated(header.skinPaths[i], REPLAY_PATH_SIZE) ||
            !std::memchr(entry + kEntryName, 0, GRID_NAME_SIZE))
            Fail(kBadIdentity);
        const int32_t car = FindReplayCar(header.carPaths[i]);
        const int32_t skin = FindReplaySkin(car, header.skinPaths[i]);
        SetImageI32(entry, kEntryControl, CONTROL_SOURCE_SAMPLES);
        SetImageI32(entry, kEntryGridSlot, i);
        // Written only once both lookups succeeded. A failure on a later entry does no harm, as
        // the header is still LoadReplayFile's local copy.
        SetImageI32(entry, kEntrySkin, skin);
        SetImageI32(entry, kEntryCar, car);
    }
}

// What a full load builds before installing anything.
struct LoadedReplay {
    ReplayStream stream;
    ReplayHeader header;
    ReplayDecodeContext context;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> times;
    std::vector<std::vector<ReplaySoundEvent>> sounds;
    std::vector<std::vector<uint32_t>> markers;
    int32_t idBound = 0;
};

// Decodes every frame in order, so damage anywhere in the file surfaces at load and not in the
// middle of playback.
void ReadAndCheckFrames(LoadedReplay& replay)
{
    ReplayStream& stream = replay.stream;
    {
        std::vector<uint8_t> bytes(REPLAY_HEADER_SIZE);
        stream.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!stream || stream.gcount() != std::streamsize(bytes.size())) Fail(kDamaged);
        ks::ByteReader in(bytes);
        // Reading the header again moves the stream to the first frame. Only the chunk end is
        // taken from it; the other fields keep their checked and rewritten values.
        replay.header.chunkAreaEnd = ReadReplayHeader(in).chunkAreaEnd;
    }
    const ReplayHeader& header = replay.header;
    const int32_t entries = GetReplayHeaderEntryCount(header);
    InitReplayDecodeContext(replay.context);
    replay.markers.assign(size_t(entries), {});
    // -1 means no record of that entry seen yet, so its first record sets a baseline without
    // making a marker.
    std::vector<int64_t> lastLaps(size_t(entries), -1);
    replay.idBound = entries;
    replay.offsets.reserve(header.frameCount);
    replay.times.reserve(header.frameCount);
    replay.sounds.reserve(header.frameCount);
    ReplayState state;
    for (uint32_t f = 0; f < header.frameCount; f++) {
        // Taken before decoding, so it is the position where frame f starts.
        replay.offsets.push_back(uint64_t(std::streamoff(stream.tellg())));
        ReadReplayFrameState(state, stream, header, replay.context);
        replay.sounds.push_back(std::move(state.sounds));
        // A moved-from vector has unspecified contents, so it is emptied before the state is used
        // for the next frame.
        state.sounds = {};
        for (const ReplayObjectRecord& o : state.objects) {
            // Negative ids are skipped and do not affect the bound.
            if (o.id < 0) continue;
            if (o.id >= kObjectIdLimit) Fail(kBadObjectId);
            replay.idBound = std::max(replay.idBound, o.id + 1);
        }
        const uint32_t t = state.sampleTimeMs;
        // Times may repeat but never go back: ShowReplayTime finds its frame by binary search,
        // which needs them sorted. None may lie beyond the stated duration either.
        if ((f > 0 && t < replay.times.back()) || t > header.durationMs) Fail(kBadTimeline);
        replay.times.push_back(t);
        for (const ReplayPlayerRecord& p : state.players) {
            int64_t& last = lastLaps[size_t(p.slot)];   // the decoder keeps slots inside the entries
            // Laps of 0, 0, 1 at 0, 50 and 100 ms give one marker at 100. A rise of several laps
            // at once still adds one, and a fall adds none.
            if (last >= 0 && last < int64_t(p.laps)) replay.markers[size_t(p.slot)].push_back(t);
            last = p.laps;
        }
    }
    // After the last frame the stream must stand exactly at the recorded end; leftover or overrun
    // bytes reject the file.
    if (uint64_t(std::streamoff(stream.tellg())) != header.chunkAreaEnd) Fail(kTrailer);
}

} // namespace

void LoadReplayFile(const std::string& path, bool queueOnly)
{
    ReplayHeader header = ReadCheckedHeader(path);
    CheckReplayContent(header);
    // Queueing checks only the header and the installed content. The frames stay undecoded and the
    // tables of the current replay unchanged.
    if (queueOnly) {
        gQueuedReplayHeader = header;
        gReplayPending = true;
        gQueuedReplayPath = path;
        return;
    }
    LoadedReplay replay;
    replay.header = header;
    replay.stream = ReplayStream(path);
    ReadAndCheckFrames(replay);

    // Playback starts from a fresh context, since the checking pass left its own standing after
    // the last frame. Only the geometry is carried over, marked as loaded.
    InitReplayDecodeContext(gReplayDecodeContext);
    gReplayDecodeContext.geometry = std::move(replay.context.geometry);
    gReplayDecodeContext.geometryLoaded = true;
    gReplayDecodeContext.caching = true;
    gReplayFrameSounds = std::move(replay.sounds);
    // The cache is looked up by frame index alone, so entries of the previous replay would be
    // taken for frames of this one.
    ClearReplayParticleCache();
    // Clears any end or error state from the full read, because a stream in a failed state refuses
    // further reads.
    replay.stream.clear();
    AdoptReplayStream(replay.stream);
    gReplayHeader = replay.header;
    gReplayObjectIdBound = replay.idBound;
    gReplayFrameOffsets = std::move(replay.offsets);
    gReplayFrameTimes = std::move(replay.times);
    gReplayLapMarkers = std::move(replay.markers);
    gReplayPending = true;
    gReplayViewing = false;
}

// Turns a horizontal position on the progress bar into a time: x = 320 in a 120000 ms replay gives
// 60000. Positions off either end clamp to the start or the full duration.
double ReplayTimelineTimeAt(uint32_t durationMs, double x)
{
    const double t = std::clamp((x - 38.0) / 564.0, 0.0, 1.0);
    return double(durationMs) * t;
}

// A pull up to 0.05 gives 0. Beyond it the speed starts just above 0.25 and grows with the square,
// so light pulls stay fine: 0.525 gives about 4.19 and a full pull 16.
double ReplayTriggerSpeed(double trigger)
{
    const double t = std::clamp((trigger - 0.05) / 0.95, 0.0, 1.0);
    return t > 0 ? 15.75 * t * t + 0.25 : 0.0;
}

const char* GetReplayCorruptTestPath() { return "build/replay-corrupt-test.ktr"; }
