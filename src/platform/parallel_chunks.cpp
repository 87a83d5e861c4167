/*
 * Runs numbered chunks in parallel, through tbb::parallel_for normally and through a few plain
 * threads under ThreadSanitizer.
 */
#include "platform/parallel_chunks.h"

#if defined(__SANITIZE_THREAD__)
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#else
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#endif

#if defined(__SANITIZE_THREAD__)

void RunParallelChunks(size_t chunkCount, const std::function<void(size_t)>& body)
{
    std::atomic<size_t> next{0};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto work = [&] {
        // The shared counter hands each index to exactly one thread, so a slow chunk holds up only
        // the thread that took it.
        for (size_t c = next++; c < chunkCount; c = next++) {
            try {
                body(c);
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!error) error = std::current_exception();
            }
        }
    };
    // The caller works too, so at most three helpers start: 10 chunks give 3, 2 give 1, and 0 must
    // stay 0 instead of wrapping.
    const size_t helpers = std::min<size_t>(chunkCount, 4) - (chunkCount > 0 ? 1 : 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    if (error) std::rethrow_exception(error);
}

#else

void RunParallelChunks(size_t chunkCount, const std::function<void(size_t)>& body)
{
    tbb::parallel_for(tbb::blocked_range<size_t>(0, chunkCount, 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t c = r.begin(); c != r.end(); ++c) body(c);
    });
}

#endif
