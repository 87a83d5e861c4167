// The stock sound set: which file under wavs/ fills which sound id. The sound
// bank loads it (LoadSoundTable), the content generator writes it and the
// track editor offers its level ambients as sound emitters.
//
//   ids 0..41     the effects, "wavs/<name>.wav" (kEffectNames)
//   ids 128, 129  second copies of the lawn sprinkler and the toy helicopter
//   ids 200..247  the level ambients, "wavs/<theme>/<name>.wav" (kAmbientSounds),
//                 filled only while their file exists
//   ids 400..456  the stock ambients, "wavs/<theme>/<name>.wav"
//                 (kThemeAmbientSounds), in seven theme folders of 8, 6, 7,
//                 6, 8, 9 and 13 files
//
// File names are unique across all folders: a level's override folder
// replaces a stock sound by its file name alone.
#pragma once
#include <cstdint>
#include <string>

constexpr int kEffectSoundCount = 42;
constexpr int kThemeAmbientCount = 57;
constexpr int kLevelAmbientCount = 48;
constexpr uint32_t kFirstThemeAmbientId = 400;
constexpr uint32_t kFirstLevelAmbientId = 200;
constexpr uint32_t kSprinklerSoundId = 128;
constexpr uint32_t kHelicopterSoundId = 129;

// Effect file stems by id. 6, 22, 24 and 38 are the engine loops (toy
// clockwork, electric, petrol, UFO), 7 the countdown beep, 15 the horn,
// 18..21 the menu sounds, 28 the rolling tyres, 29 the steering servo, 32 the
// tarmac skid and 33 the skid on loose ground.
extern const char* const kEffectNames[kEffectSoundCount];
// "<theme>/<name>" of ids 400..456.
extern const char* const kThemeAmbientSounds[kThemeAmbientCount];
// "<theme>/<name>" of ids 200..247: the emitter sound variants of levels from
// index 20 on and of the track editor's palette. They draw on the seven
// theme folders and on "weather".
extern const char* const kAmbientSounds[kLevelAmbientCount];
// The stock ambients that ids 128 and 129 copy (indices into kThemeAmbientSounds).
constexpr int kSprinklerAmbient = 31;    // "hood/sprinkler"
constexpr int kHelicopterAmbient = 36;   // "toys/helicopter"

// "wavs/<file>.wav" of a stock sound id; "" for an id the table does not fill.
std::string StockSoundPath(uint32_t id);
