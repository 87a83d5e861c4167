/*
 * Reads the profiling switches from the environment, samples the clocks and turns section times
 * into finished text lines. Both line formatters carry a running length through Append for each
 * field, and FinishLine then closes the line with its unit and newline. Formatting and writing are
 * separate steps: the caller formats into its own buffer and hands that to WriteProfileLine.
 */
#include "devtools/section_profiler.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <charconv>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t ReadCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return (uint64_t)SteadyNowNs();
#endif
}

// Appends printf-formatted text at *used, never past size - 2 so that a newline
// and the terminating zero always fit.
void Append(char* out, size_t size, size_t* used, const char* format, ...) {
    // Two bytes stay reserved, so with a size of 2048 the text stops growing at 2046.
    if (*used + 2 >= size) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out + *used, size - 1 - *used, format, args);
    va_end(args);
    if (n < 0) return;
    *used += (size_t)n;
    // vsnprintf returns the length the uncut text would have had, so after a cut the sum can pass
    // the end of the buffer and is pulled back.
    if (*used > size - 2) *used = size - 2;
}

void FinishLine(char* out, size_t size, size_t used, const char* tail) {
    size_t tailLen = std::strlen(tail);
    // When the tail does not fit, it moves back over the last characters of the text. The buffer
    // must hold at least the tail and its zero.
    if (used + tailLen + 1 > size) used = size - 1 - tailLen;
    std::memcpy(out + used, tail, tailLen + 1);
}

} // namespace

ThreadCpuSample SampleThreadCpuTime() {
    ThreadCpuSample s = {};
    timespec ts;
    bool timeOk = clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0;
    // Whole 100 ns units, rounded down: 2 s and 250 ns become 20000002.
    if (timeOk) s.cpuTime = ((uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec) / 100u;
    s.cycles = ReadCycleCounter();
    s.valid = timeOk;
    return s;
}

const PROFILER_CLOCKS gSystemProfilerClocks = {SteadyNowNs, SampleThreadCpuTime};

double ParseSpikeThresholdMs(const char* text) {
    if (!text) return 0;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && std::isspace((unsigned char)*begin)) begin++;
    while (end > begin && std::isspace((unsigned char)end[-1])) end--;
    // from_chars accepts a minus sign but no plus, so one leading plus is skipped here.
    if (begin < end && *begin == '+') begin++;
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // The number must use up the whole text: "5ms" stops at the m and gives 0. "inf" does parse,
    // so it needs the finite test.
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || !(value > 0)) return 0;
    return value;
}

PROFILE_SWITCHES ReadProfileSwitches() {
    PROFILE_SWITCHES s;
    s.spikeThresholdMs = ParseSpikeThresholdMs(std::getenv("KESTRUNE_PROFILE_SPIKE_MS"));
    s.detail = std::getenv("KESTRUNE_PROFILE_DETAIL") != nullptr;
    s.threadTime = s.spikeThresholdMs > 0 && std::getenv("KESTRUNE_PROFILE_THREAD_TIME") != nullptr;
    return s;
}

const PROFILE_SWITCHES& ProcessProfileSwitches() {
    static const PROFILE_SWITCHES switches = ReadProfileSwitches();
    return switches;
}

void FormatSpikeLine(char* out, size_t outSize, const char* category, const char* const* names,
                     const double* spikeMs, int count, uint64_t sample, double totalMs,
                     bool threadPart, double threadMsTotal, uint64_t threadCyclesTotal,
                     const uint64_t* threadCycles) {
    size_t used = 0;
    Append(out, outSize, &used, "CPU_SPIKE %s sample=%llu total=%.4f", category,
           (unsigned long long)sample, totalMs);
    for (int k = 0; k < count; k++) Append(out, outSize, &used, " %s=%.4f", names[k], spikeMs[k]);
    if (threadPart) {
        Append(out, outSize, &used, " threadMsQuantized=%.4f threadCycles=%llu", threadMsTotal,
               (unsigned long long)threadCyclesTotal);
        for (int k = 0; k < count; k++)
            Append(out, outSize, &used, " %sCycles=%llu", names[k],
                   (unsigned long long)threadCycles[k]);
    }
    FinishLine(out, outSize, used, " ms\n");
}

void FormatDetailLine(char* out, size_t outSize, const char* category, const char* const* names,
                      const double* detailMs, int count, int frames) {
    size_t used = 0;
    Append(out, outSize, &used, "CPU_DETAIL %s", category);
    // detailMs holds sums: 1200 ms over 600 frames prints as 2.0000. frames must not be zero.
    for (int k = 0; k < count; k++)
        Append(out, outSize, &used, " %s=%.4f", names[k], detailMs[k] / frames);
    FinishLine(out, outSize, used, " ms/frame\n");
}

void WriteProfileLine(const char* line) {
    std::fwrite(line, 1, std::strlen(line), stdout);
}
