// Writes benchmark files ("KTGAUGE1" text) for the tests and the exporter:
// the text of a BenchmarkRun, and the events of a stream.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "replay/benchmark_input.h"

namespace kstest {

// A string between double quotes, '"' and '\' escaped.
std::string QuoteBenchmarkString(const std::string& text);

// The file's text: header, settings, players, the stream's length and its
// bytes in lower-case hex.
std::string BenchmarkFileText(const BenchmarkRun& run);

// Appends an event: time, type and the payload words, little-endian.
void AppendBenchmarkEvent(std::vector<uint8_t>& events, uint32_t timeMs, uint32_t type,
                          std::initializer_list<uint32_t> words = {});
void AppendBenchmarkWords(std::vector<uint8_t>& events, const std::vector<uint32_t>& words);

// The running race as a benchmark: its setup, the loaded cars in slot order
// (body ids as source ids, catalogue car names, no skins) and the ring's
// events that a benchmark holds, oldest first; `left` counts the events left
// out (object poses, pickups with explicit counts). The source token is the
// stream's SHA-256 in hex.
BenchmarkRun BenchmarkRunOfRace(const char* track, int* left);

} // namespace kstest
