/*
 * Collects per-frame timings into running sums and a list of frame durations, then prints averages
 * and percentiles once kFrameProfileFrames frames are in. ReportFrameProfile drives it all, and
 * the sums and the list are cleared together so that both describe the same frames.
 */
#include "app/frame_profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

FRAME_PROFILE gFrameProfile = {};
std::vector<double> gFrameTimeSamples;

void AddFrameTimeSample(double ms) {
    if (gFrameTimeSamples.size() == gFrameTimeSamples.capacity()) {
        // From an empty array the capacity goes 16, 24, 36 and so on; clearing keeps it for the
        // next period.
        size_t capacity = gFrameTimeSamples.capacity();
        gFrameTimeSamples.reserve(std::max<size_t>(capacity + capacity / 2, 16));
    }
    gFrameTimeSamples.push_back(ms);
}

void ClearFrameTimeSamples() { gFrameTimeSamples.clear(); }

static void WriteLine(const char* line) { std::fwrite(line, 1, std::strlen(line), stdout); }

static void PrintFrameProfileReport() {
    const double n = kFrameProfileFrames;
    char line[256];
    std::snprintf(line, sizeof line,
                  "PROFILE update=%.3f scene=%.3f objects=%.3f submit=%.3f ms/frame fps=%.1f\n",
                  gFrameProfile.sumUpdateMs / n, gFrameProfile.sumSceneMs / n,
                  gFrameProfile.sumObjectsMs / n, gFrameProfile.sumSubmitMs / n,
                  n * 1000.0 / gFrameProfile.sumTotalMs);
    WriteLine(line);

    std::vector<double>& s = gFrameTimeSamples;
    // This sorts the shared array itself and loses the frame order, which is harmless only because
    // the caller clears it right after.
    std::sort(s.begin(), s.end());
    size_t over16 = 0, over33 = 0;
    for (double v : s) {
        if (v > 16.667) over16++;
        if (v > 33.333) over33++;
    }
    std::snprintf(line, sizeof line,
                  "FRAME_TIMES p50=%.3f p95=%.3f p99=%.3f max=%.3f over16=%zu over33=%zu\n",
                  s[299], s[569], s[593], s.back(), over16, over33);
    WriteLine(line);
}

void ReportFrameProfile(const FRAME_PROFILE_SAMPLE& sample) {
    AddFrameTimeSample(sample.measuredMs);
    gFrameProfile.sumTotalMs += sample.measuredMs;
    gFrameProfile.sumUpdateMs += sample.updateMs;
    gFrameProfile.sumSceneMs += sample.sceneMs;
    // Objects are not timed directly: 10 ms of work with 3 of update and 5 of scene leaves 2.
    gFrameProfile.sumObjectsMs += sample.workMs - sample.updateMs - sample.sceneMs;
    gFrameProfile.sumSubmitMs += sample.submitMs;
    gFrameProfile.frames += 1;
    if (gFrameProfile.frames < kFrameProfileFrames) return;
    // The samples and the counter run together; the check keeps the indices safe
    // should anyone else have added to or cleared the array.
    if (gFrameTimeSamples.size() >= kFrameProfileFrames) PrintFrameProfileReport();
    ClearFrameTimeSamples();
    gFrameProfile = {};
}
