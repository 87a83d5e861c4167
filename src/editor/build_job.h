// The background build job: one export at a time runs on a worker thread on
// its own copy of the track. It shares with the main thread only the stage
// it reports and the theme (gEditorAssets), which must stay loaded and
// unchanged until WaitForTrackBuildJob returns.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>

#include "editor/editor_track.h"

namespace ks_editor {

// The last stage (0..8) the running export reported; written by the job.
extern std::atomic<int32_t> gEditorExportStage;
// The running or finished job; empty when none. Main thread only.
extern std::future<void> gEditorBuildJob;

// Starts the export of `track` into `destination` asynchronously; the job
// owns both. Errors arrive through the future.
std::future<void> StartTrackBuildJob(EditorTrack track, std::filesystem::path destination);
// The job's body: ExportTrack with "edit" as the asset folder, each stage
// stored into gEditorExportStage.
void RunTrackBuildJob(const EditorTrack& track, const std::filesystem::path& destination);

} // namespace ks_editor
