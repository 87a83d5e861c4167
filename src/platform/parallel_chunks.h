// A parallel loop over numbered chunks on oneTBB's task scheduler. Each call of
// `body` must touch only what belongs to its chunk; the call returns when every
// chunk is done and rethrows the first exception a chunk threw.
//
// ThreadSanitizer builds run the chunks on plain threads instead: the system's
// TBB library is not instrumented, so the sanitizer cannot see its hand-offs and
// would report every chunk as racing with the caller. Plain threads give the
// same concurrency with hand-offs the sanitizer follows.
#pragma once
#include <cstddef>
#include <functional>

void RunParallelChunks(size_t chunkCount, const std::function<void(size_t)>& body);
