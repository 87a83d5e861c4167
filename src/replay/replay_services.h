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
// The failed start's message, when the menus were rebuilt over it since:
// shown again once the frontend is up and no other message is showing.
extern bool gReplayMessagePending;
void ShowPendingReplayMessage();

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
// The ring (replay/event_ring.h): events of a race in a byte ring, each a
// u32 time in ms, a u32 REPLAY_EVENT_TYPE and its payload, little-endian.
struct EVENT_REPLAY {
    int32_t active;            // recording: the record handlers run in every physics step
    uint8_t* cursor;           // write position while recording, read position while playing
    uint8_t* base;             // the ring memory; null when there is none
    int32_t finished;          // playback met a terminate event: nothing more is dispatched
    uint32_t usedBytes;        // bytes of the events from `oldest` to the write end
    uint8_t* oldest;           // the oldest event, always a startup event
    int32_t closed;            // a terminate event was appended since the last start
    uint32_t size;             // ring bytes (a multiple of 4); 4 more bytes follow it
    int32_t playing;           // the ring plays back (a Replay-mode race or the benchmark)
    uint32_t playedBytes;      // bytes from `oldest` that playback has dispatched
};
extern EVENT_REPLAY gEventReplay;
enum REPLAY_EVENT_TYPE : uint32_t {
    REPLAY_EVENT_NONE = 0,
    REPLAY_EVENT_STARTUP = 1,
    REPLAY_EVENT_TERMINATE = 2,
    REPLAY_EVENT_UPDATE_PLAYER_CTRL = 3,   // {car body id, steer | throttle << 8 | buttons << 16}
    REPLAY_EVENT_UPDATE_PLAYER_POS = 4,    // {id, position, velocity, angular velocity, quaternion}
    REPLAY_EVENT_UPDATE_OBJECT_POS = 5,    // as the player pose
    REPLAY_EVENT_CREATE_OBJECT = 6,        // {type, id, 4 reserved, position, quaternion}
    REPLAY_EVENT_DESTROY_OBJECT = 7,       // {id}
    REPLAY_EVENT_GOT_PICKUP = 8,           // {car body id, (count << 8) | weapon}
    REPLAY_EVENT_RESET_CAR = 9,            // {car body id}
    REPLAY_EVENT_GENERATE_PICKUP = 10,     // {pickup slot index}
    REPLAY_EVENT_TYPE_COUNT = 11,
};
// While the ring records: appends an event of the type with its payload
// words; false when nothing was written (not recording, or a word count
// other than the type's payload).
bool RecordReplayEvent(int32_t type, const uint32_t* words, int32_t count);
// Makes the race's ring (16,777,212 bytes) when no ring exists yet.
void AllocEventReplay();
// Empties the ring and starts recording into it; refused while the ring plays.
void StartEventReplay();
// Stops recording; unless the ring is closed already, closes it with a
// terminate event.
void CloseEventReplay();
// Frees the ring; its cursor, oldest event, size and recording flag cleared.
void FreeEventReplay();
// Puts the playback cursor on the oldest event and starts playing; that
// event's time in ms (0 when there is no ring).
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
// Writes the stored ghost as the level variant's ghost file; true when it did.
// The old file stays whole when the write fails.
bool SaveGhostFile();
// Reads the level variant's ghost file into the stored ghost; true when it did.
bool LoadGhostFile();
// With ghosts on, a recording of at least one sample and the session's ghost
// option on: the recording becomes the stored ghost (the two swap), closed by
// its lap time; that lap time, or 0 when nothing was kept.
uint32_t KeepLapAsGhost();
// Both ghost records back to no lap (600000 ms) and any ghost car removed.
void ResetGhostRecords();
// With a valid stored ghost: the ghost car placed (or made) at its first
// sample; its player, or null when there is none.
PLAYER_SLOT* SpawnGhostCar();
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
bool CaptureGhostSample(CAR* car);         // the recording ghost's sample of this frame; true when kept
void CaptureReplaySample();                // the full-state recording's sample of this frame
// Record handlers: human and CPU car bodies, and the moving object types.
void RecordCarControlEvent(WORLD_OBJECT* object);
void RecordObjectPosEvent(WORLD_OBJECT* object);
