// The recording session around a race: whether the race is recorded, the
// race-load hook that opens the recording, a sample every 125 ms of recording
// time (the main thread only captures and queues; the writer thread does the
// rest), saving the recording as a dated replay file, and the race-free hook
// that tears it down. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "replay/replay_services.h"

extern uint32_t gReplayStartClockMs;     // gRaceClockMs when the recording started
extern double gReplayElapsedMs;          // recording time at the latest sampling attempt
extern double gReplayNextSampleMs;       // recording time of the next due sample
extern uint32_t gReplaySampleCount;      // statistics: samples captured
extern double gReplayCaptureMsTotal;     // statistics: main-thread ms spent capturing
extern std::string gReplayRecordingPath; // "cache/replay-recording-<pid>.tmp"
extern std::string gReplayViewPath;      // the recording path + ".view.ktr" while one is viewed
extern std::string gLastSavedReplayPath; // the replay last saved under a dated name
extern bool gReplayPending;              // a loaded replay waits to be started

// The local time and process id a dated name is made of.
struct ReplaySaveStamp {
    uint32_t year, month, day, hour, minute, second, millisecond;
    unsigned long processId;
};
// Reads the stamp; tests put in a fixed one.
extern ReplaySaveStamp (*gReplaySaveStamp)();
ReplaySaveStamp ReadReplaySaveStamp();
// "2026-03-02 09-05-03-007-4120.ktr" for that stamp.
std::string FormatReplayFileName(const ReplaySaveStamp& stamp);
// The name in the folder that no replay has yet: the dated name, or the same
// with "-2", "-3", ... before ".ktr". A saved replay is never replaced.
std::string MakeUniqueReplayPath(const std::string& folder, const std::string& name);

// Test seams. Held: the recording opens no writer thread, so queued samples
// wait as behind a stalled writer. Drain: the writer is drained after every
// sample, so every sample is written before the race moves on.
extern bool gReplayHoldWriter;
extern bool gReplayDrainEachSample;

// The recording's own file is open (the writer writes to it).
bool IsReplayRecordingFileOpen();
// Whether a save would find frames: recording, not viewing, not failed, at
// least one frame.
bool HasSavableRecording();
// Writes the recording as a replay file at target, or under a dated name in
// the replays folder when target is empty. Throws std::runtime_error:
//   "No recorded race is available."                    nothing recorded, viewing, or no frame
//   "Replay recording failed (check free disk space)."  the recording failed
//   "Could not flush replay recording."
//   "Could not write replay (check free disk space)."
// Prints "Replay recording: ..." on success; the recording goes on.
void SaveReplayRecording(const std::string& target);

// The replay message box: stores the text and shows it over the current
// screen with the title "Replays" and one button "OK".
void ShowReplayMessage(const std::string& text);
extern std::wstring gReplayMessageText;   // the text last shown
