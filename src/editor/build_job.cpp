#include "editor/build_job.h"

#include <utility>

#include "editor/editor_services.h"
#include "editor/level_export.h"

namespace ks_editor {

std::atomic<int32_t> gEditorExportStage{0};
std::future<void> gEditorBuildJob;

void RunTrackBuildJob(const EditorTrack& track, const std::filesystem::path& destination)
{
    const ExportProgress progress = [](int stage) { gEditorExportStage.exchange(stage); };
    ExportTrack(track, destination, "edit", progress);
}

std::future<void> StartTrackBuildJob(EditorTrack track, std::filesystem::path destination)
{
    return std::async(std::launch::async, [track = std::move(track), destination = std::move(destination)] {
        RunTrackBuildJob(track, destination);
    });
}

} // namespace ks_editor

// Waits for the running export without taking its result: the per-frame
// update still finds the future ready and reports its outcome.
void WaitForTrackBuildJob()
{
    if (ks_editor::gEditorBuildJob.valid()) ks_editor::gEditorBuildJob.wait();
}
