# Runs one benchmark briefly with --benchmark_format=json and parses what it
# wrote to standard output: one JSON document whose "benchmarks" hold that
# benchmark's run, finished without error.
# cmake -DBENCH=<kestrune_bench> -DBENCHMARK=<name> -P bench_json_report.cmake
execute_process(COMMAND "${BENCH}" "--benchmark_filter=^${BENCHMARK}$" --benchmark_min_time=0.01
                        --benchmark_format=json
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kestrune_bench failed (${status}):\n${err}")
endif()
string(JSON count ERROR_VARIABLE parse LENGTH "${out}" benchmarks)
if(parse)
  message(FATAL_ERROR "standard output is not the JSON report (${parse}):\n${out}")
endif()
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the report holds ${count} benchmarks, not the one run:\n${out}")
endif()
string(JSON name GET "${out}" benchmarks 0 name)
string(JSON time GET "${out}" benchmarks 0 real_time)
string(JSON failed ERROR_VARIABLE none GET "${out}" benchmarks 0 error_occurred)
if(NOT name STREQUAL "${BENCHMARK}" OR NOT time GREATER 0 OR failed)
  message(FATAL_ERROR "no good run of ${BENCHMARK} in the report:\n${out}")
endif()
message("PASS benchmark JSON report: ${name}, ${time} per iteration; game lines on standard error: ${err}")
