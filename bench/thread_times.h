// The CPU time of every thread of the benchmark program, read from the
// kernel's per-thread records, so that a benchmark can tell how busy the
// rendering drivers' own threads were (the software drivers shade vertices
// and set up triangles on one thread, and rasterise on a pool of others):
//
//   const kbench::THREAD_TIMES before = kbench::ReadThreadTimes();
//   ... frames ...
//   const kbench::THREAD_LOAD load = kbench::CompareThreadTimes(before, kbench::ReadThreadTimes());
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace kbench {

struct THREAD_TIME {
    std::string name;
    double ms;   // user and system time
};
using THREAD_TIMES = std::map<int32_t, THREAD_TIME>;   // by thread id

THREAD_TIMES ReadThreadTimes();

// Milliseconds between two readings: the calling thread's, the busiest other
// thread's, and all the others' together. Threads that appear only in the
// second reading count from zero.
struct THREAD_LOAD {
    double mainMs, busiestOtherMs, othersMs;
};
THREAD_LOAD CompareThreadTimes(const THREAD_TIMES& before, const THREAD_TIMES& after);

}  // namespace kbench
