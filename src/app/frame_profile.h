// Frame profile report: with KESTRUNE_PROFILE set (any value), where each frame's
// time goes, summed over 600 measured frames and printed as two lines:
//
//   PROFILE update=%.3f scene=%.3f objects=%.3f submit=%.3f ms/frame fps=%.1f
//   FRAME_TIMES p50=%.3f p95=%.3f p99=%.3f max=%.3f over16=%zu over33=%zu
//
// The phases, all from the steady clock in milliseconds:
//   update   scene dispatch start to the end of the state's update
//   scene    end of the update to the end of the world pass
//   objects  the rest of the scene work: dispatch start to submit start, minus update and scene
//   submit   submit start to the report: audio job, ending, rendering and presenting the
//            frame, waiting for the audio job, photo saving and the "submit" section profiler
// fps = 600 × 1000 / sum of the measured frame durations, so a fixed-step run shows the
// machine's real frame rate. The frame times are sorted: p50, p95 and p99 are samples
// 299, 569 and 593 (from 0), max the last; over16 and over33 count samples strictly
// greater than 16.667 and 33.333 ms.
//
// Only the frame loop calls ReportFrameProfile, once per frame after the submit, when
// KESTRUNE_PROFILE is set and neither a deferred load nor a startup phase is active
// (frames of loads and slides are neither counted nor sampled).
#pragma once
#include <cstdint>
#include <vector>

// The frame's measurements, as the frame loop took them.
struct FRAME_PROFILE_SAMPLE {
    double measuredMs;  // the frame's measured duration (the loop's measuredMs)
    double updateMs;    // update phase (0 when the scene had none)
    double sceneMs;     // world pass (0 when the scene had none)
    double workMs;      // submitStart - workStart: the whole scene work up to the submit
    double submitMs;    // now - submitStart, taken just before the call
};

struct FRAME_PROFILE {
    uint32_t frames;      // measured frames since the last report
    double sumTotalMs;    // sum of measuredMs
    double sumUpdateMs;
    double sumSceneMs;
    double sumObjectsMs;  // sum of workMs - updateMs - sceneMs
    double sumSubmitMs;
};

extern FRAME_PROFILE gFrameProfile;           // zero at start and after each report
extern std::vector<double> gFrameTimeSamples;  // one measuredMs per measured frame

constexpr uint32_t kFrameProfileFrames = 600;

// Appends one sample; a full array grows by half its size. Storage survives clearing,
// so steady profiling allocates nothing after the first report period.
void AddFrameTimeSample(double ms);
void ClearFrameTimeSamples();

// Adds the frame and, on the 600th, prints both lines to standard output and starts
// counting again.
void ReportFrameProfile(const FRAME_PROFILE_SAMPLE& sample);
