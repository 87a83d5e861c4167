// Stand-ins until replays are built: no replay is viewed.
#include "replay/replay_services.h"

#include "platform/not_in_build.h"

bool gReplayOverlayHidden = false;

void OpenReplayBrowser() {}                // there is no browser to open

static const char kReplaySystem[] = "the replay system";
void LoadBenchmarkInput(const char*) { throw ks::NotInBuild(kReplaySystem); }
bool FinishBenchmark() { return false; }
bool CheckBenchmarkContent() { return false; }   // LoadBenchmarkInput never loads one here
bool gBenchmarkFinished = false;
bool IsReplayTestStep(const std::string& action) { return action.rfind("ARCHIVE_", 0) == 0; }
void RunReplayTests(const std::string&) { throw ks::NotInBuild(kReplaySystem); }

EVENT_REPLAY gEventReplay = {};   // no ring, not recording
bool RecordReplayEvent(int32_t, const uint32_t*, int32_t) { return false; }
void AllocEventReplay() {}
void StartEventReplay() {}
void CloseEventReplay() {}
void FreeEventReplay() {}
uint32_t RewindEventReplay() { return 0; }   // no ring, no event
bool gBenchmarkInputLoaded = false;
void StartBenchmarkReplay() {}
void ViewCurrentRecording() { throw ks::NotInBuild(kReplaySystem); }

bool gGhostsEnabled = false;
bool gGhostValid = false;
bool LoadGhostFile() { return false; }   // no ghost file is read in this build
void ResetGhostRecords() {}
void SpawnGhostCar() {}
void RemoveGhostCar() {}
void SetRecordingGhostOwner(int32_t, const char*) {}
void UpdateGhostCar(CAR*) {}   // no ghost lap is stored in this build
void RecordGhostLapEndSample(PLAYER_SLOT*) {}
void SaveGhostFile() {}
void RecordCarControlEvent(WORLD_OBJECT*) {}
void UpdateReplayViewer() {}
void DrawReplayHud() {}
void PlayReplayEventsUntil(uint32_t) {}
bool IsEventPlaybackEnded() { return false; }   // no ring plays back here
void CaptureGhostSample(CAR*) {}
