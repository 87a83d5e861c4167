// The audio job runs on the worker between the frame's PostWorkerJob and
// WaitWorkerJob, and nothing is locked: in that window the main thread must not
// call into the audio system. Checked builds (KESTRUNE_THREAD_CHECKS, the
// sanitizer builds) stop the program at such a call, naming it; other builds
// check nothing.
#pragma once

#if KESTRUNE_THREAD_CHECKS
#include <cstdio>
#include <cstdlib>

#include "platform/job_worker.h"
#endif

inline void CheckAudioCallThread([[maybe_unused]] const char* call) {
#if KESTRUNE_THREAD_CHECKS
    if (IsInsideWorkerJobWindow()) {
        std::fprintf(stderr, "Audio call %s between PostWorkerJob and WaitWorkerJob, outside the audio job\n", call);
        std::fflush(stderr);
        std::abort();
    }
#endif
}
