/*
 * Samples the CPU time the kernel has charged to each thread of this process into a map keyed by
 * thread id, then subtracts an earlier map from a later one, splitting the result into the
 * caller's share and the others'.
 */
#include "thread_times.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kbench {

THREAD_TIMES ReadThreadTimes()
{
    THREAD_TIMES times;
    const double tick = double(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream file(entry.path() / "stat");
        std::string line;
        // A thread may end between the listing and the read, which leaves no line to parse.
        if (!std::getline(file, line)) continue;
        // "tid (name) state ..." with utime and stime the 14th and 15th fields;
        // the name may hold spaces and brackets, so it ends at the last ')'.
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        // Skipping the bracket and the space after it puts the third field first, hence the count
        // from 3.
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        unsigned long long user = 0, system = 0;
        for (int k = 3; k <= 15 && rest >> field; ++k) {
            if (k == 14) user = std::stoull(field);
            if (k == 15) system = std::stoull(field);
        }
        // Clock ticks become milliseconds: at 100 ticks a second, 7 user and 3 system ticks give
        // 100 ms.
        times[std::stoi(line.substr(0, open))] = {line.substr(open + 1, close - open - 1),
                                                  double(user + system) * 1000.0 / tick};
    }
    return times;
}

THREAD_LOAD CompareThreadTimes(const THREAD_TIMES& before, const THREAD_TIMES& after)
{
    THREAD_LOAD load{};
    const int32_t self = int32_t(gettid());
    for (const auto& [tid, time] : after) {
        const auto earlier = before.find(tid);
        const double ms = time.ms - (earlier == before.end() ? 0.0 : earlier->second.ms);
        if (tid == self) {
            load.mainMs = ms;
            continue;
        }
        load.busiestOtherMs = std::max(load.busiestOtherMs, ms);
        load.othersMs += ms;
    }
    return load;
}

}  // namespace kbench
