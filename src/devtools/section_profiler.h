// Section profilers: how the time of one recurring piece of work (a race update,
// a Vulkan frame, the audio job ...) splits into named sections.
//
// One function-local static instance per profiled piece of work, built on first use:
//
//     static SectionProfiler3 profiler("submit", "render", "present", "audioJoin");
//     profiler.BeginFrame();
//     ... profiler.EndSection(0);   // each section runs from the previous mark,
//     ... profiler.EndSection(1);   // sections may be closed in any order
//     ... profiler.EndSection(2);
//     profiler.EndFrame();
//
// Environment switches (read once per process, on the first construction; a
// variable is "set" when it exists, whatever its value):
//   KESTRUNE_PROFILE_SPIKE_MS     decimal milliseconds; above 0, every frame whose
//                                 sections sum to at least this prints a CPU_SPIKE line
//   KESTRUNE_PROFILE_DETAIL       set: enables the profilers without spike lines
//   KESTRUNE_PROFILE_THREAD_TIME  set, and only with a spike threshold: spike lines
//                                 also carry the thread's CPU time and cycles
// An enabled profiler prints a CPU_DETAIL line of per-frame averages every 600 of
// its frames. With neither of the first two switches every call is one flag test.
//
// Lines go to standard output, each in one write:
//   CPU_SPIKE <category> sample=<n> total=<ms> <name>=<ms>... [threadMsQuantized=<ms>
//     threadCycles=<n> <name>Cycles=<n>...] ms
//   CPU_DETAIL <category> <name>=<ms>... ms/frame
// with four decimals for every millisecond value.
//
// Clocks: the marks use the steady clock. Thread CPU time comes from
// CLOCK_THREAD_CPUTIME_ID, kept in 100 ns units; the "cycles" of a thread sample
// are the time-stamp counter (rdtsc) on x86-64 (the steady clock's nanoseconds
// elsewhere). The TSC counts reference cycles of the core while the thread is
// sampled, not only cycles spent in the thread.
//
// An instance belongs to the one thread that runs its code path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

// One reading of the calling thread's CPU time and cycle counter.
struct ThreadCpuSample {
    uint64_t cpuTime;  // kernel + user time of the calling thread, 100 ns units
    uint64_t cycles;   // cycle counter (see above)
    bool valid;        // both readings succeeded
};

ThreadCpuSample SampleThreadCpuTime();

// The parsed switches.
struct PROFILE_SWITCHES {
    double spikeThresholdMs;  // KESTRUNE_PROFILE_SPIKE_MS when positive, else 0
    bool detail;              // KESTRUNE_PROFILE_DETAIL is set
    bool threadTime;          // KESTRUNE_PROFILE_THREAD_TIME is set and the threshold is positive
};

PROFILE_SWITCHES ReadProfileSwitches();             // reads the environment now
const PROFILE_SWITCHES& ProcessProfileSwitches();   // read on the first call, then kept

// Parses a spike threshold: a finite decimal number (surrounding blanks allowed),
// returned when positive; 0 for anything else, including null.
double ParseSpikeThresholdMs(const char* text);

// Where a profiler takes its time from. The system clocks serve the game; tests
// hand in clocks of their own.
struct PROFILER_CLOCKS {
    int64_t (*steadyNs)();               // monotonic nanoseconds
    ThreadCpuSample (*threadSample)();   // SampleThreadCpuTime
};
extern const PROFILER_CLOCKS gSystemProfilerClocks;

// Line formatting shared by every section count (the physics step keeps a profile
// of its own in the same formats). `threadPart` adds the thread fields from
// threadMsTotal, threadCyclesTotal and threadCycles[]. A line longer than outSize
// is cut and still ends in a newline. The detail values are detailMs[k] / frames.
void FormatSpikeLine(char* out, size_t outSize, const char* category, const char* const* names,
                     const double* spikeMs, int count, uint64_t sample, double totalMs,
                     bool threadPart, double threadMsTotal, uint64_t threadCyclesTotal,
                     const uint64_t* threadCycles);
void FormatDetailLine(char* out, size_t outSize, const char* category, const char* const* names,
                      const double* detailMs, int count, int frames);
void WriteProfileLine(const char* line);  // standard output, one write

constexpr int kProfileDetailFrames = 600;
constexpr size_t kProfileLineSize = 2048;  // room for seven sections with every field

template <int N>
class SectionProfiler {
    static_assert(N > 0);
public:
    // Construct: the category and the N section names are static strings; the
    // switches are those of the process.
    template <typename... Names>
        requires(sizeof...(Names) == N && (std::is_convertible_v<Names, const char*> && ...))
    explicit SectionProfiler(const char* category_, Names... names)
        : SectionProfiler(ProcessProfileSwitches(), gSystemProfilerClocks, category_, names...) {}

    // The same with given switches and clocks.
    template <typename... Names>
        requires(sizeof...(Names) == N && (std::is_convertible_v<Names, const char*> && ...))
    SectionProfiler(const PROFILE_SWITCHES& switches, const PROFILER_CLOCKS& clocks_,
                    const char* category_, Names... names)
        : sectionNames{names...}, clocks(&clocks_) {
        spikeThresholdMs = switches.spikeThresholdMs > 0 ? switches.spikeThresholdMs : 0;
        enabled = switches.detail || spikeThresholdMs > 0;
        threadTime = spikeThresholdMs > 0 && switches.threadTime;
        category = category_;
        if (enabled) mark = clocks->steadyNs();
    }

    SectionProfiler(const SectionProfiler&) = delete;
    SectionProfiler& operator=(const SectionProfiler&) = delete;

    void BeginFrame() {
        if (!enabled) [[likely]] return;  // off unless a switch is set
        BeginFrameEnabled();
    }
    void EndSection(int k) {
        if (!enabled) [[likely]] return;  // off unless a switch is set
        EndSectionEnabled(k);
    }
    void EndFrame() {
        if (!enabled) [[likely]] return;  // off unless a switch is set
        EndFrameEnabled();
    }
    // Starts the next section now: the time since the last mark belongs to no
    // section (for sections that time single calls inside a longer walk).
    void Mark() {
        if (!enabled) [[likely]] return;  // off unless a switch is set
        MarkEnabled();
    }

    double spikeThresholdMs = 0;
    bool enabled = false;
    bool threadTime = false;
    const char* category = "";
    const char* sectionNames[N];
    double detailMs[N] = {};          // wall ms per section since the last detail line
    double spikeMs[N] = {};           // wall ms per section in the current frame
    double threadMs[N] = {};          // thread CPU ms per section in the current frame
    uint64_t threadCycles[N] = {};    // thread cycles per section in the current frame
    ThreadCpuSample lastSample = {};
    bool sampleChainValid = false;    // every thread sample of this frame succeeded
    int64_t mark = 0;                 // steady-clock nanoseconds of the last mark
    int32_t detailFrames = 0;         // frames since the last detail line
    uint64_t spikeSamples = 0;        // frames counted while the threshold is positive
    const PROFILER_CLOCKS* clocks;

private:
    [[gnu::noinline]] void BeginFrameEnabled() {
        if (spikeThresholdMs > 0) {
            for (double& v : spikeMs) v = 0;
        }
        if (threadTime) {
            for (int k = 0; k < N; k++) {
                threadMs[k] = 0;
                threadCycles[k] = 0;
            }
            lastSample = clocks->threadSample();
            sampleChainValid = lastSample.valid;
        }
        mark = clocks->steadyNs();
    }

    [[gnu::noinline]] void EndSectionEnabled(int k) {
        if (k < 0 || k >= N) return;  // a caller's slip must not write past the arrays
        int64_t now = clocks->steadyNs();
        double elapsed = (double)(now - mark) / 1000000.0;
        detailMs[k] += elapsed;
        if (spikeThresholdMs > 0) spikeMs[k] += elapsed;
        if (threadTime) {
            ThreadCpuSample s = clocks->threadSample();
            if (sampleChainValid && s.valid) {
                threadMs[k] += (double)(s.cpuTime - lastSample.cpuTime) / 10000.0;
                threadCycles[k] += s.cycles - lastSample.cycles;
            } else {
                sampleChainValid = false;
            }
            lastSample = s;
            now = clocks->steadyNs();  // the sampling itself belongs to no section
        }
        mark = now;
    }

    [[gnu::noinline]] void MarkEnabled() {
        if (threadTime) {
            ThreadCpuSample s = clocks->threadSample();
            if (!s.valid) sampleChainValid = false;
            lastSample = s;
        }
        mark = clocks->steadyNs();
    }

    [[gnu::noinline]] void EndFrameEnabled() {
        char line[kProfileLineSize];
        if (spikeThresholdMs > 0) {
            spikeSamples += 1;
            double total = 0;
            for (double v : spikeMs) total += v;
            if (total >= spikeThresholdMs) {
                bool threadPart = threadTime && sampleChainValid;
                double threadTotal = 0;
                uint64_t cyclesTotal = 0;
                for (int k = 0; k < N; k++) {
                    threadTotal += threadMs[k];
                    cyclesTotal += threadCycles[k];
                }
                FormatSpikeLine(line, sizeof line, category, sectionNames, spikeMs, N, spikeSamples,
                                total, threadPart, threadTotal, cyclesTotal, threadCycles);
                WriteProfileLine(line);
            }
        }
        detailFrames += 1;
        if (detailFrames >= kProfileDetailFrames) {
            FormatDetailLine(line, sizeof line, category, sectionNames, detailMs, N,
                             kProfileDetailFrames);
            WriteProfileLine(line);
            detailFrames = 0;
            for (double& v : detailMs) v = 0;
        }
    }
};

using SectionProfiler2 = SectionProfiler<2>;
using SectionProfiler3 = SectionProfiler<3>;
using SectionProfiler5 = SectionProfiler<5>;
using SectionProfiler6 = SectionProfiler<6>;
using SectionProfiler7 = SectionProfiler<7>;
