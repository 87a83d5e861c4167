// The recording, saving and file format steps: the size fixture, the numeric
// format, the saved replay read back whole, the excluded modes and six
// damaged files that must be refused.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/menu/menu_controller.h"
#include "physics/player_slots.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/file/replay_folder.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_stream.h"
#include "replay/replay_load.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "replay/replay_sounds.h"
#include "replay/replay_test_steps.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kEndlessLaps = 99;
// 590000 ms is 9 minutes 50 seconds, which leaves ten seconds of slack below the full ten minutes.
constexpr uint32_t kTenMinutesMs = 590000;
constexpr int32_t kSizeCars = 8;
// 8 * 1024 * 1024 bytes, the 8 MiB of the messages.
constexpr uint64_t kSizeBudget = 8388608;
constexpr int32_t kSaveReplayText = 120;
constexpr int32_t kViewReplayText = 128;

void Fail(const char* message) { throw std::runtime_error(message); }

// Stores the low byte first whatever the machine's own order, so 10 becomes 0a 00 00 00. The
// unsigned copy gives negative values well-defined shifts.
void PutI32(uint8_t* at, int32_t v)
{
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; i++) at[i] = uint8_t(u >> (8 * i));
}
int32_t GetI32(const uint8_t* at)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; i++) u |= uint32_t(at[i]) << (8 * i);
    return int32_t(u);
}

// ---- the size fixture ------------------------------------------------------------

void SizeBegin()
{
    gReplayTestMode = true;
    // The header got its copy of the setup when the recording started, so changing gRaceSetup
    // alone would leave the old lap count in the saved file.
    PutI32(gRecordingHeader.raceSetup + offsetof(RACE_SETUP, laps), kEndlessLaps);
    gSession.laps = kEndlessLaps;
    gRaceSetup.laps = kEndlessLaps;
}

void SizeCheck()
{
    // Read from the header's serialized setup rather than gRaceSetup, so the check covers what was
    // recorded.
    const int32_t entries = GetI32(gRecordingHeader.raceSetup + offsetof(RACE_SETUP, entryCount));
    std::error_code error;
    const uintmax_t size = gLastSavedReplayPath.empty() ? 0 : fs::file_size(gLastSavedReplayPath, error);
    if (gRecordingHeader.durationMs < kTenMinutesMs || entries != kSizeCars || error || size > kSizeBudget)
        Fail("Ten-minute eight-car replay exceeded the 8 MiB regression budget");
    // A car with a finish time has stopped racing, and its quieter frames would make the size test
    // too easy.
    for (int32_t i = 0; i < kSizeCars; i++)
        if (gPlayerSlots[i].finishTimeMs != 0) Fail("Replay size fixture stopped racing before ten minutes");
    std::printf("PASS replay size: ten minutes, eight cars, below 8 MiB\n");
}

// ---- the numeric format ------------------------------------------------------------

void FormatCheck()
{
    // Both signs, both zeros, and values whose scaled size is far beyond a 32-bit integer.
    const float values[] = {0.0f, -0.0f, 0.123456f, -0.123456f, 20000.123f, -20000.123f, 1e20f, -1e20f};
    for (uint32_t scale = 4; scale <= 16384; scale *= 2) {
        for (const float v : values) {
            const uint32_t code = QuantizeReplayFloat(std::bit_cast<uint32_t>(v), scale, true);
            const float back = std::bit_cast<float>(QuantizeReplayFloat(code, scale, false));
            // The error may be half a step plus a little for rounding: at scale 4 a step is 0.25
            // and the limit 0.125025. The negated comparison also makes a NaN fail.
            if (!(std::fabs(double(back) - double(v)) <= 0.5001 / double(scale)))
                Fail("Replay visual precision exceeded its error bound");
            // Encoding a decoded value must give the same code, or repeated round trips would
            // drift.
            if (QuantizeReplayFloat(std::bit_cast<uint32_t>(back), scale, true) != code)
                Fail("Replay visual quantization is not stable");
        }
    }
    std::printf("PASS replay numeric format: bounded visual precision, full range and stable encoding\n");
}

// ---- the saved replay read back ------------------------------------------------------

ReplayHeader ReadHeaderFrom(std::istream& stream, bool* ok)
{
    // Takes any input stream, so it serves both a ReplayStream and a plain file of expanded bytes.
    // A short read sets the stream's fail bit and so clears ok.
    std::vector<uint8_t> head(REPLAY_HEADER_SIZE);
    stream.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    ks::ByteReader in(head.data(), head.size());
    ReplayHeader header = ReadReplayHeader(in);
    *ok = bool(stream) && in.ok;
    return header;
}

bool Flagged(const ReplayState& s, int32_t slot)
{
    // The map has one bit per slot: slot 19 is bit 3 of byte 2. A slot outside the map counts as
    // not flagged.
    return slot >= 0 && slot < int32_t(REPLAY_REFRESH_MAP_BYTES * 8) && (s.particleRefresh[slot / 8] >> (slot % 8)) & 1;
}

// Stops at the first zero, so bytes behind the terminator do not matter.
bool SameText(const char* a, const char* b, size_t size) { return std::strncmp(a, b, size) == 0; }

// Reads the last saved replay from header to final frame and compares its roster with gRaceSetup,
// so it has to run while the recorded race's setup is still loaded.
void VerifySaved()
{
    ReplayStream stream(gLastSavedReplayPath);
    bool ok = false;
    const ReplayHeader header = ReadHeaderFrom(stream, &ok);
    if (!ok) Fail("Saved replay roster mismatch");
    if (header.frameCount == 0) Fail("Replay lost world objects");
    const RACE_SETUP setup = GetReplayHeaderSetup(header, gCarCount);
    if (setup.entryCount != gRaceSetup.entryCount) Fail("Saved replay roster mismatch");
    for (int32_t i = 0; i < setup.entryCount && i < REPLAY_PATH_ENTRIES; i++) {
        const GRID_ENTRY& e = gRaceSetup.entries[i];
        // A missing path is compared as empty text, the same as the zeroed field CopyPath writes
        // for null.
        const char* car = GetCarCataloguePath(e.car);
        const char* skin = GetCarSkinImagePath(e.car, e.skin);
        if (!SameText(setup.entries[i].name, e.name, GRID_NAME_SIZE) ||
            !SameText(header.carPaths[i], car ? car : "", REPLAY_PATH_SIZE) ||
            !SameText(header.skinPaths[i], skin ? skin : "", REPLAY_PATH_SIZE))
            Fail("Saved replay identity mismatch");
    }
    // One context goes through all the frames in file order; it is not reset between them.
    ReplayDecodeContext context;
    InitReplayDecodeContext(context);
    uint32_t objects = 0, sounds = 0;
    std::vector<int32_t> previousSlots;
    for (uint32_t f = 0; f < header.frameCount; f++) {
        ReplayState state;
        ReadReplayFrameState(state, stream, header, context);
        std::vector<int32_t> slots;
        for (const ReplayParticleRecord& p : state.particles) {
            slots.push_back(p.slot);
            // A particle without a refresh flag is accepted if its slot was in use one frame
            // earlier, except in each eighth frame, where a flag is required. Slot 5 unflagged
            // passes in frame 9 if frame 8 had it, but fails in frame 16.
            const bool carried = f % 8 != 0 && std::find(previousSlots.begin(), previousSlots.end(), p.slot) !=
                                                    previousSlots.end();
            if (!Flagged(state, p.slot) && !carried) Fail("Replay lost a particle birth or correction");
        }
        // Replaced rather than merged, so a slot that was empty for one frame needs a flag when it
        // returns.
        previousSlots = std::move(slots);
        objects += uint32_t(state.objects.size());
        sounds += uint32_t(state.sounds.size());
    }
    if (objects == 0) Fail("Replay lost world objects");
    std::printf("PASS replay archive: %u frames, %ld players, %u objects, %u sound events\n", header.frameCount,
                long(setup.entryCount), objects, sounds);
}

// ---- the excluded modes ------------------------------------------------------------

void CheckDisabled()
{
    const bool allowed = IsReplayRecordingAllowed();
    // Recording must be disallowed and also really off: no flag, no open file, no frames, nothing
    // to save.
    if (allowed || allowed != gReplayRecording || IsReplayRecordingFileOpen() || GetRecordedReplayFrames() != 0 ||
        HasSavableRecording())
        Fail("Replay recording active in an excluded single-player mode");
    // Without an open menu the row search below would find nothing and pass without having tested
    // anything.
    if (!gMenu.currentPage) Fail("Replay exclusion test needs pause menu");
    for (int32_t i = 0; i < gMenu.rowCount; i++) {
        // An empty row gets -1, which matches neither text.
        const int32_t text = gMenu.rows[i] ? gMenu.rows[i]->textId : -1;
        if (text == kSaveReplayText || text == kViewReplayText)
            Fail("Replay option visible in an excluded single-player mode");
    }
    std::printf("PASS replay excluded: no recording, output stream or replay menu options\n");
}

// ---- damaged files ------------------------------------------------------------------

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each call overwrites the same scratch file, so a damage case has to be checked before the next
// one is written.
void WriteScratch(const std::vector<uint8_t>& bytes)
{
    const fs::path path = GetReplayCorruptTestPath();
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("Could not write " + path.string());
}

// True when the full load refused the scratch file.
bool LoadRefused()
{
    // A std::runtime_error counts as a refusal; an exception of another kind passes through and
    // fails the step.
    try {
        LoadReplayFile(GetReplayCorruptTestPath(), false);
    } catch (const std::runtime_error&) {
        return true;
    }
    return false;
}

// True when reading the expanded scratch file's header and first frame failed.
bool FirstFrameRefused()
{
    // Opens the scratch file directly instead of through ReplayStream, so the damage reaches the
    // frame decoder without a chunk layer in between.
    std::ifstream in(GetReplayCorruptTestPath(), std::ios::binary);
    try {
        bool ok = false;
        const ReplayHeader header = ReadHeaderFrom(in, &ok);
        if (!ok) return true;
        ReplayDecodeContext context;
        InitReplayDecodeContext(context);
        ReplayState state;
        ReadReplayFrameState(state, in, header, context);
    } catch (const std::runtime_error&) {
        return true;
    }
    return false;
}

std::vector<uint8_t> ExpandedSaved()
{
    // Reads to the end through ReplayStream, so offsets into the result are those of the expanded
    // data, not of the file on disk.
    ReplayStream stream(gLastSavedReplayPath);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void PutU32At(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    // A buffer too short for all four bytes is left as it is: offset 8 needs at least 12 bytes.
    if (bytes.size() >= at + 4) PutI32(bytes.data() + at, int32_t(v));
}

void CorruptCheck()
{
    const std::vector<uint8_t> saved = ReadAll(gLastSavedReplayPath);
    // Deletes the scratch file when the check ends, also when Fail leaves it by an exception.
    struct Removal {
        ~Removal()
        {
            std::error_code ignored;
            fs::remove(GetReplayCorruptTestPath(), ignored);
        }
    } removal;

    // The magic alone, with no header behind it.
    WriteScratch(std::vector<uint8_t>(REPLAY_MAGIC, REPLAY_MAGIC + 8));
    if (!LoadRefused()) Fail("Truncated replay was accepted");

    std::vector<uint8_t> bytes = saved;
    // The field directly behind the eight magic bytes is overwritten.
    PutU32At(bytes, 8, 10);
    WriteScratch(bytes);
    if (!LoadRefused()) Fail("Obsolete replay format was accepted");

    bytes = saved;
    // Flipping one bit changes the byte whatever it held, which storing a fixed value could not
    // promise.
    if (!bytes.empty()) bytes.back() ^= 0x40;
    WriteScratch(bytes);
    if (!LoadRefused()) Fail("Damaged replay frame was accepted");

    const std::vector<uint8_t> expanded = ExpandedSaved();
    bytes = expanded;
    PutU32At(bytes, 17516, REPLAY_HEADER_SIZE);   // the first record's base: itself
    PutU32At(bytes, 17520, 0);
    WriteScratch(bytes);
    if (!FirstFrameRefused()) Fail("Damaged replay delta was accepted");
    // Starts again from the undamaged bytes, so the previous change cannot be what causes the
    // refusal.
    bytes = expanded;
    if (bytes.size() > 17524) bytes[17524] ^= 0x40;
    WriteScratch(bytes);
    if (!FirstFrameRefused()) Fail("Damaged replay delta was accepted");

    bytes = saved;
    // 0x80001 is 524289, one more than 512 KiB.
    PutU32At(bytes, 17508, 0x80001);
    WriteScratch(bytes);
    if (!LoadRefused()) Fail("Oversized replay chunk was accepted");
}

} // namespace

// Runs one step per call; a failed check leaves as an exception and an unknown step does nothing.
void RunReplayArchiveStep(const REPLAY_TEST_CALL& call)
{
    switch (call.step) {
    case REPLAY_STEP_SIZE_BEGIN: SizeBegin(); break;
    case REPLAY_STEP_SIZE_CHECK: SizeCheck(); break;
    case REPLAY_STEP_FORMAT_CHECK: FormatCheck(); break;
    // The empty target picks a dated name and sets gLastSavedReplayPath, which the verify, size
    // and damage steps read, so this step has to come before them.
    case REPLAY_STEP_SAVE: SaveReplayRecording(std::string()); break;
    case REPLAY_STEP_VERIFY_SAVED: VerifySaved(); break;
    case REPLAY_STEP_CHECK_DISABLED: CheckDisabled(); break;
    case REPLAY_STEP_CORRUPT_CHECK: CorruptCheck(); break;
    default: break;
    }
    std::fflush(stdout);
}
