// The benchmark program's entry. Standard output carries the benchmark
// library's report alone, so that --benchmark_format=json gives valid JSON:
// whatever the game prints there while a benchmark sets up or runs (content
// discovery, level loads) goes to standard error instead.
#include <benchmark/benchmark.h>

#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Made while standard output is still the terminal or pipe it names, so
    // that the console report picks its colours for where it goes.
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());

    std::fflush(stdout);
    std::cout.flush();
    const int report = dup(STDOUT_FILENO);
    if (report < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("kestrune_bench: cannot keep standard output for the report");
        return 1;
    }
    __gnu_cxx::stdio_filebuf<char> reportBuffer(report, std::ios::out);
    std::ostream reportStream(&reportBuffer);
    display->SetOutputStream(&reportStream);
    display->SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(display.get());
    benchmark::Shutdown();
    reportStream.flush();
    return 0;
}
