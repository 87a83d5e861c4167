// Replay services the shell calls: replay viewing state and the benchmark player.
#pragma once
#include <string>
#include <cstdint>

extern bool gReplayViewing;        // a replay is being viewed (driving bindings are off)
extern bool gReplayOverlayHidden;

// Loads the replay the browser queued and applies its race setup: true when
// nothing was queued or it loaded, false (after showing the error) when it failed.
bool StartQueuedReplay();

void LoadBenchmarkInput(const char* path);  // throws "Invalid benchmark ..." messages
bool FinishBenchmark();                     // true once the benchmark race has ended
// Race set-up from a benchmark or a replay (SetupRaceForMode asks them first).
// False when no benchmark is loaded; otherwise builds the race from it and returns true.
bool CheckBenchmarkContent();
// False when no replay waits to be shown; otherwise copies its race setup into
// gRaceSetup and gSavedRaceSetup and returns true.
bool ApplyReplayRaceSetup();
extern bool gBenchmarkFinished;             // the benchmark race reached its termination event

// Script actions beginning "ARCHIVE_": the replay browser and playback steps.
bool IsReplayTestStep(const std::string& action);
void RunReplayTests(const std::string& action);

// --- The in-race event ring and the car recorders of the physics step ----------------
struct WORLD_OBJECT;
struct PLAYER_SLOT;
struct EVENT_REPLAY {
    uint8_t* buffer;           // null until the ring is made
    int32_t recording;         // the record handlers run in every physics step
    int32_t playing;           // the ring plays back (a race's replay)
};
extern EVENT_REPLAY gEventReplay;
// Makes the ring when it does not exist yet.
void AllocEventReplay();
// Empties the ring and starts recording into it.
void StartEventReplay();
// Stops recording; unless the ring is closed already, closes it with a
// terminate event.
void CloseEventReplay();
// Frees the ring; its cursor, oldest event, size and recording flag cleared.
void FreeEventReplay();
// Puts the playback cursor on the oldest event; that event's time in ms (0
// when the ring holds none).
uint32_t RewindEventReplay();
// The benchmark: its input was loaded, and its playback starts.
extern bool gBenchmarkInputLoaded;
void StartBenchmarkReplay();
// The full-state recording of the race: started by the race load, ended by
// its teardown.
void StartReplayRecording();
void EndReplaySession();

// --- Ghost cars of Time Trial ---------------------------------------------------------
extern bool gGhostsEnabled;   // ghost recording on in this race
extern bool gGhostValid;      // a stored ghost exists
// Reads the level variant's ghost file into the stored ghost; true when it did.
bool LoadGhostFile();
// Both ghost records back to no lap (600000 ms) and any ghost car removed.
void ResetGhostRecords();
// With a valid stored ghost: the ghost car placed (or made) at its first sample.
void SpawnGhostCar();
void RemoveGhostCar();
// The recording ghost's car and player name.
void SetRecordingGhostOwner(int32_t car, const char* playerName);
struct CAR;
// The ghost car's body pose from the stored lap at the race time.
void UpdateGhostCar(CAR* car);
// --- What the race frame asks of replays -------------------------------------------------
void UpdateReplayViewer();                 // one frame of a viewed replay file
void DrawReplayHud();
extern uint32_t gReplayWallTimeMs;         // the viewed replay's own wall time
// Playback: the ring's events up to the race clock, each seen by the
// benchmark checker and played by its type's handler.
void PlayReplayEventsUntil(uint32_t raceClockMs);
bool IsEventPlaybackEnded();               // the ring's playback reached its end
void CaptureGhostSample(CAR* car);         // the recording ghost's sample of this frame
void CaptureReplaySample();                // the full-state recording's sample of this frame
// Record handler of human and CPU cars.
void RecordCarControlEvent(WORLD_OBJECT* object);
