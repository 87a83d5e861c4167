/*
 * Carries the recording of a race from its start to its teardown. StartReplayRecording clears what
 * the last race left and opens a temporary file, CaptureReplaySample queues states for the writer
 * thread, and that thread fills the file. SaveReplayRecording drains the queue and joins header,
 * recorded chunks and geometry into a replay file while the recording goes on. EndReplaySession
 * stops the writer, closes the stream and deletes the temporary file, in that order, because the
 * writer uses the stream.
 */
#include "replay/replay_session.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "frontend/menu/message_pages.h"
#include "online/online_services.h"
#include "physics/physics_step.h"
#include "race/background_race.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/file/replay_folder.h"
#include "replay/replay_viewer.h"
#include "replay/file/replay_geometry.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_state_format.h"
#include "replay/file/replay_writer.h"
#include "replay/replay_capture.h"
#include "replay/replay_playback.h"
#include "replay/replay_screens.h"
#include "replay/replay_sounds.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_skins.h"

bool gReplayViewing = false;
uint32_t gReplayStartClockMs = 0;
double gReplayElapsedMs = 0;
double gReplayNextSampleMs = 0;
uint32_t gReplaySampleCount = 0;
double gReplayCaptureMsTotal = 0;
std::string gReplayRecordingPath;
std::string gReplayViewPath;
std::string gLastSavedReplayPath;
bool gReplayPending = false;
bool gReplayHoldWriter = false;
bool gReplayDrainEachSample = false;
std::wstring gReplayMessageText;
ReplaySaveStamp (*gReplaySaveStamp)() = ReadReplaySaveStamp;

namespace {

constexpr char kCacheFolder[] = "cache";
// Eight samples per second of recording time.
constexpr uint32_t kSampleIntervalMs = 125;
constexpr char kNoRecording[] = "No recorded race is available.";
constexpr char kRecordingFailed[] = "Replay recording failed (check free disk space).";
constexpr char kFlushFailed[] = "Could not flush replay recording.";
constexpr char kWriteFailed[] = "Could not write replay (check free disk space).";

// Handed to the writer thread by OpenRecording, so StopReplayWriter has to come before any close
// of it.
std::ofstream sRecordingFile;

// Cuts a path that is too long so that a terminating zero still fits, and zeroes the rest so no
// bytes of an earlier, longer path remain. A null path gives an all-zero field.
void CopyPath(char (&out)[REPLAY_PATH_SIZE], const char* path)
{
    size_t i = 0;
    for (; path && path[i] && i + 1 < REPLAY_PATH_SIZE; i++) out[i] = path[i];
    for (; i < REPLAY_PATH_SIZE; i++) out[i] = 0;
}

void CloseRecordingFile()
{
    if (sRecordingFile.is_open()) sRecordingFile.close();
    // Closing keeps error bits from a failed write, so they are dropped before the stream is used
    // again.
    sRecordingFile.clear();
}

std::wstring Widen(const std::string& text)
{
    // The messages and names are ASCII; any other byte is shown as it is.
    std::wstring out;
    out.reserve(text.size());
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 233, not a negative
    // value.
    for (unsigned char c : text) out.push_back(wchar_t(c));
    return out;
}

// Sets gReplayRecording before anything else because the CaptureReplaySample call at the end
// returns at once without it. If the file cannot be opened, the failed flag makes that same call
// do nothing.
void OpenRecording()
{
    gReplayRecording = true;
    gReplayStartClockMs = gRaceClockMs;
    gReplayNextSampleMs = 0;
    gReplaySampleCount = 0;
    gReplayCaptureMsTotal = 0;
    // Both limits matter: entries beyond the header's path table get no path stored.
    for (int32_t i = 0; i < gRaceSetup.entryCount && i < REPLAY_PATH_ENTRIES; i++) {
        const GRID_ENTRY& e = gRaceSetup.entries[i];
        CopyPath(gRecordingHeader.carPaths[i], GetCarCataloguePath(e.car));
        CopyPath(gRecordingHeader.skinPaths[i], GetCarSkinImagePath(e.car, e.skin));
    }
    std::error_code error;
    std::filesystem::create_directories(kCacheFolder, error);   // a failure shows as the open failing
    // The process id keeps two running copies of the game from writing to the same file.
    gReplayRecordingPath = std::string(kCacheFolder) + "/replay-recording-" + std::to_string(getpid()) + ".tmp";
    sRecordingFile.open(gReplayRecordingPath, std::ios::binary | std::ios::trunc);
    if (!sRecordingFile) {
        gReplayRecordingFailed.exchange(true);
    } else if (!gReplayHoldWriter) {
        // A process that ends mid-race stops the thread before the writer's
        // statics go (handlers registered after them run before them).
        static const bool stopAtExit = std::atexit([] { StopReplayWriter(); }) == 0;
        (void)stopAtExit;
        StartReplayWriter(sRecordingFile, gRecordingHeader);
    }
    // Takes the first sample at the start of the race; with a frameCount of 0 the due time is not
    // consulted.
    CaptureReplaySample();
}

// The save proper, once the recording has drained: header, the recording's
// chunks, the geometry block, into the temporary file, then moved into place.
void WriteReplayFile(const std::string& destination, uint64_t expandedSize)
{
    // The temporary file sits beside the destination, so the final rename stays within one folder
    // and a failed save leaves an existing destination untouched.
    const std::string temporary = destination + ".tmp";
    uint64_t recordingSize = 0;
    {
        std::error_code error;
        recordingSize = std::filesystem::file_size(gReplayRecordingPath, error);
        if (error) throw std::runtime_error(kWriteFailed);
    }
    try {
        std::ifstream in(gReplayRecordingPath, std::ios::binary);
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!in || !out) throw std::runtime_error(kWriteFailed);
        // A copy is completed, so the live header stays as it is for the recording that continues.
        ReplayHeader header = gRecordingHeader;
        // Chunks follow the header directly, so 1000 recorded bytes end at REPLAY_HEADER_SIZE +
        // 1000, where the geometry block begins.
        header.chunkAreaEnd = REPLAY_HEADER_SIZE + recordingSize;
        header.geometryCount = uint32_t(GetReplayGeometry().size());
        header.expandedSize = expandedSize;
        ks::ByteWriter headerBytes;
        WriteReplayHeader(header, headerBytes);
        out.write(reinterpret_cast<const char*>(headerBytes.bytes.data()), std::streamsize(headerBytes.bytes.size()));
        // Inserting an empty buffer sets the stream's fail bit, which the check below would take
        // for a write error.
        if (recordingSize > 0) out << in.rdbuf();
        WriteReplayGeometryBlock(out);
        out.flush();
        if (!in || !out) throw std::runtime_error(kWriteFailed);
        // Closing can still report a failed write, so the stream is tested once more before the
        // rename.
        out.close();
        if (!out) throw std::runtime_error(kWriteFailed);
        std::error_code error;
        std::filesystem::rename(temporary, destination, error);
        if (error) throw std::runtime_error(kWriteFailed);
    } catch (...) {
        // Both streams are already closed by unwinding here. The removal's own error is dropped so
        // that the first exception reaches the caller.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

} // namespace

uint32_t GetReplaySampleTimeMs() { return uint32_t(gReplayElapsedMs); }

ReplaySaveStamp ReadReplaySaveStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Milliseconds within the current second: an epoch count ending in 5007 gives 7.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 2 is stored as 3 for March.
    return {uint32_t(local.tm_year + 1900), uint32_t(local.tm_mon + 1), uint32_t(local.tm_mday),
            uint32_t(local.tm_hour),        uint32_t(local.tm_min),     uint32_t(local.tm_sec),
            uint32_t(ms),                   (unsigned long)getpid()};
}

std::string FormatReplayFileName(const ReplaySaveStamp& s)
{
    char name[96];
    // Zero-padded fields from year down to millisecond make the names sort by time.
    std::snprintf(name, sizeof name, "%04u-%02u-%02u %02u-%02u-%02u-%03u-%lu.ktr", s.year, s.month, s.day, s.hour,
                  s.minute, s.second, s.millisecond, s.processId);
    return name;
}

std::string MakeUniqueReplayPath(const std::string& folder, const std::string& name)
{
    const std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : name;   // without ".ktr"
    std::string path = folder + "/" + name;
    // If "a.ktr" exists, "a-2.ktr" is tried, then "a-3.ktr". This form of exists throws on a file
    // system error, which SaveRecordingAsReplay turns into a message.
    for (uint32_t n = 2; std::filesystem::exists(path); n++) path = folder + "/" + stem + "-" + std::to_string(n) + ".ktr";
    return path;
}

bool IsReplayRecordingAllowed()
{
    // Tested before the mode, so a split-screen or online race is recorded even in a mode listed
    // below.
    if (gSplitRaceActive || gOnlineSessionActive) return true;
    switch (gSession.gameMode) {
    case 1:    // Time Trial
    case 8:    // Practice
    case 9:    // Stunt Arena
    case 17:   // Test Drive
        return false;
    default: return true;
    }
}

bool HasSavableRecording()
{
    return gReplayRecording && !gReplayViewing && !gReplayRecordingFailed.load() && gRecordingHeader.frameCount > 0;
}

bool IsReplayRecordingFileOpen() { return sRecordingFile.is_open(); }

int32_t GetRecordedReplayFrames() { return int32_t(gRecordingHeader.frameCount); }

// Clears the previous recording before asking whether this race may be recorded, so an excluded
// mode ends up with no open file and nothing to save. A failure to open only sets the failed flag;
// the race itself goes on.
void StartReplayRecording()
{
    if (gBackgroundRaceActive || gInBackgroundContext) return;   // the race behind the menus is not recorded
    gReplayRecordingFinished = false;
    gResultFade = 0.0f;
    if (gReplayViewing) {   // playback prepares its own session
        ResetReplayPlayback();
        ResetReplayViewer(gRaceSetup.localEntry);
        return;
    }
    if (gPlaybackStepping) return;
    gReplayRecording = false;
    StopReplayWriter();
    ClearReplayGeometry();
    CloseRecordingFile();
    InitReplayHeader(gRecordingHeader);
    SetReplayHeaderSetup(gRecordingHeader, gRaceSetup);
    gRecordingHeader.rulesValue = 0;   // this edition has one set of rules
    gReplayRecordingFailed.exchange(false);
    gReplayElapsedMs = 0;
    // Sounds still pending from the last race would otherwise end up in the first sample of this
    // one.
    gReplaySoundEvents.clear();
    if (!IsReplayRecordingAllowed()) return;
    try {
        OpenRecording();
    } catch (const std::exception&) {
        gReplayRecordingFailed.exchange(true);
    }
}

void CaptureReplaySample()
{
    if (!gReplayRecording || gReplayViewing || gPlaybackStepping || gBackgroundRaceActive ||
        gReplayRecordingFailed.load() || gReplayRecordingFinished)
        return;
    // Recording time stands still in an offline pause, but not online. The unsigned subtraction
    // survives a wrap of the clock: start 4294967200 and clock 100 give 196.
    if (!(gSession.paused && !gOnlineSessionActive)) gReplayElapsedMs = double(uint32_t(gRaceClockMs - gReplayStartClockMs));
    if (gRecordingHeader.frameCount != 0 && gReplayElapsedMs < gReplayNextSampleMs) return;
    if (IsReplayQueueFull()) return;   // the due time stays: the next frame tries again
    const auto start = std::chrono::steady_clock::now();
    try {
        ReplayState state;
        TakeSpareReplayState(state);
        CaptureReplayStateInto(state);
        QueueReplaySample(std::move(state));
        // Counted once the sample is queued, so an exception before this leaves the header
        // describing the samples already handed over.
        gRecordingHeader.frameCount += 1;
        gRecordingHeader.durationMs = uint32_t(gReplayElapsedMs);
        // The next multiple of 125 after now: 130 gives 250, and so does exactly 125. A late
        // sample at 380 gives 500, so missed slots are skipped and the grid does not drift.
        gReplayNextSampleMs = (std::floor(gReplayElapsedMs / kSampleIntervalMs) + 1) * kSampleIntervalMs;
    } catch (const std::exception&) {
        gReplayRecordingFailed.exchange(true);
    }
    gReplaySampleCount += 1;
    gReplayCaptureMsTotal +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // With gReplayHoldWriter set no writer was started, so there is nothing to drain.
    if (gReplayDrainEachSample && IsReplayWriterRunning()) {
        uint64_t ignored = 0;
        DrainReplayWriter(ignored);
    }
}

void SaveReplayRecording(const std::string& target)
{
    if (!gReplayRecording || gReplayViewing || gReplayRecordingFailed.load() || gRecordingHeader.frameCount == 0)
        throw std::runtime_error(IsReplayWriterFailed() ? kRecordingFailed : kNoRecording);
    uint64_t expandedSize = 0;
    // The failed flag is read again because the writer can fail while the last samples are being
    // written.
    if (!DrainReplayWriter(expandedSize) || gReplayRecordingFailed.load()) throw std::runtime_error(kRecordingFailed);
    // WriteReplayFile opens the recording by its path, so bytes still in this stream's buffer
    // would be missing from the copy.
    sRecordingFile.flush();
    if (!sRecordingFile) throw std::runtime_error(kFlushFailed);
    std::string destination = target;
    // A given target is used as it is and replaced if it exists; only the dated name is made
    // unique.
    if (destination.empty()) {
        const std::string folder = GetReplayFolder();
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) throw std::runtime_error(kWriteFailed);
        destination = MakeUniqueReplayPath(folder, FormatReplayFileName(gReplaySaveStamp()));
    }
    WriteReplayFile(destination, expandedSize);
    if (target.empty()) gLastSavedReplayPath = destination;
    std::error_code error;
    // The replay is already in place, so an error here affects no more than the printed size.
    const uint64_t size = std::filesystem::file_size(destination, error);
    const uint32_t samples = gReplaySampleCount;
    const double perSample = gReplayCaptureMsTotal / (samples < 2 ? 1 : samples);
    std::printf("Replay recording: %u frames, %llu bytes, main thread %.3f ms/sample (%u samples), %u ms, %ld players\n",
                gRecordingHeader.frameCount, (unsigned long long)size, perSample, samples, gRecordingHeader.durationMs,
                long(GetReplayHeaderEntryCount(gRecordingHeader)));
    std::fflush(stdout);
}

void ShowReplayMessage(const std::string& text)
{
    // The message box is given a pointer into this global, and ShowPendingReplayMessage compares
    // that pointer, so the text must outlive the call.
    gReplayMessageText = Widen(text);
    gMessageBoxAnswered = 0;
    gMessageBox.Show(L"Replays", gReplayMessageText.c_str(), L"OK", nullptr);
}

void SaveRecordingAsReplay()
{
    try {
        SaveReplayRecording("");
        ShowReplayMessage("Replay saved successfully.\n" +
                          std::filesystem::path(gLastSavedReplayPath).filename().string());
    } catch (const std::exception& e) {
        ShowReplayMessage(std::string("Replay could not be saved.\n") + e.what());
    }
}

void EndReplaySession()
{
    if (gReplayViewing) {
        if (gBackgroundRaceActive) return;
        gReplayViewing = false;
        CloseReplayPlayback();
    }
    if (gBackgroundRaceActive) return;
    // A pending replay has yet to be started, so its file is kept until a later call.
    if (!gReplayPending && !gReplayViewPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(gReplayViewPath, ignored);
        gReplayViewPath.clear();
    }
    gReplayRecording = false;
    StopReplayWriter();
    CloseRecordingFile();
    gReplayRecordingFinished = false;
    gResultFade = 0.0f;
    if (!gReplayRecordingPath.empty()) {
        std::error_code ignored;
        // The path stays set, so a second call tries again; removing a missing file is not an
        // error.
        std::filesystem::remove(gReplayRecordingPath, ignored);
    }
}
