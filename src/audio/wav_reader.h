// The WAV reader of LoadSoundFile: RIFF/WAVE files of 1 or 2 channels in
// 8-, 16-, 24- or 32-bit PCM or 32-bit float, plain or extensible, converted
// to 16-bit PCM.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/sound_sample.h"

// No chunk may declare more: "Invalid WAV chunk".
constexpr uint32_t kMaxWavChunkBytes = 67108864;   // 64 MiB

// Reads the rest of a WAV file whose "RIFF" tag has just been read from
// `file`. `path` only names the file in the messages:
//   "Not a WAV: <path>"                        no "WAVE" after the RIFF size
//   "Invalid WAV chunk"                        a chunk above kMaxWavChunkBytes
//   "Truncated WAV"                            a chunk body ends early
//   "Truncated extensible WAV format: <path>"  an extensible "fmt " too short
//   "Unsupported extensible WAV format: <path>"
//   "Unsupported WAV: <path>"                  encoding, channels, rate or no data
//   "Invalid WAV sample alignment: <path>"     block alignment or a partial frame
// 8-bit samples become value x 256 - 32,768, 24- and 32-bit keep their two top
// bytes, float goes through FloatToPcm16.
SoundSample ReadWavSound(FILE* file, const std::string& path);
