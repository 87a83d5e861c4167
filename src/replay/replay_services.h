// Replay services the shell calls: replay viewing state and the benchmark player.
#pragma once
#include <string>
#include <cstdint>

extern bool gReplayViewing;        // a replay is being viewed (driving bindings are off)
extern bool gReplayOverlayHidden;
// Raised while the replay player applies a recorded state: sounds started then
// are the state's own, so one-shots are refused and loops start paused.
extern bool gReplayApplyingState;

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

// The replay browser over the current screen (the extras menu's "Replays").
void OpenReplayBrowser();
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
// Event types the objects write into the ring.
constexpr int32_t REPLAY_EVENT_GOT_PICKUP = 8;        // {car body id, (count << 8) | weapon}
constexpr int32_t REPLAY_EVENT_GENERATE_PICKUP = 10;  // {pickup slot index}
// While the ring records: appends an event of the type with its payload
// words; false when nothing was written.
bool RecordReplayEvent(int32_t type, const uint32_t* words, int32_t count);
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
// Whether this race is recorded (split-screen and online races always; Time
// Trial, Practice, Stunt Arena and Test Drive never), and the frames the
// recording holds so far.
bool IsReplayRecordingAllowed();
int32_t GetRecordedReplayFrames();
// The pause menu's replay actions: save the recording under a dated name, or
// save it for viewing, queue it and end the race to view it. Each reports
// its outcome itself.
void SaveRecordingAsReplay();
void ViewCurrentRecording();

struct PLAYER_SLOT;
// --- Ghost cars of Time Trial ---------------------------------------------------------
extern bool gGhostsEnabled;   // ghost recording on in this race
extern bool gGhostValid;      // a stored ghost exists

constexpr int32_t GHOST_SAMPLE_COUNT = 1000;
constexpr uint32_t GHOST_EMPTY_LAP_MS = 600000;   // the lap time of a ghost with no lap

// One sample of a ghost lap, stored as is in the ghost file.
struct GHOST_SAMPLE {
    uint32_t timeMs;           // since the start of the lap
    int8_t steer;              // front wheel angle in radians x 5
    uint8_t reserved;
    int16_t pos[3];            // body position, truncated
    int8_t quat[4];            // body orientation x 100
};
static_assert(sizeof(GHOST_SAMPLE) == 16);

// One ghost lap, stored as is in the ghost file.
struct GHOST_INFO {
    int32_t carIndex;
    char playerName[16];       // NUL-terminated
    uint32_t splitMs[10];
    uint32_t lapTimeMs;        // GHOST_EMPTY_LAP_MS without a lap
    int32_t sampleCount;       // 0..1000; a stored ghost below 1000 has a closing sample at this index
};
static_assert(sizeof(GHOST_INFO) == 68);

// The stored ghost (the one shown) and the recording (the lap being driven).
// Keeping a lap as the ghost swaps the two pairs of pointers.
struct GHOST_BUFFERS {
    GHOST_INFO* stored;
    GHOST_SAMPLE* storedSamples;       // GHOST_SAMPLE_COUNT each
    GHOST_INFO* recording;
    GHOST_SAMPLE* recordingSamples;
};
extern GHOST_BUFFERS gGhostBuffers;
// The recording's closing sample: its lap time and a last sample of the player's car.
void RecordGhostLapEndSample(PLAYER_SLOT* player);
// Writes the stored ghost as the level variant's ghost file.
void SaveGhostFile();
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
