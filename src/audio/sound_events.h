// The game sound-event layer: numbered sound events played flat or at a world
// position, through 202 sound slots that callers may keep as handles (an
// object's looping sound, a car's engine). Once a frame, inside the audio job,
// UpdateSoundEvents moves every positioned sound with its owner, mixes it in
// 3-D against the nearest listener camera (distance gain, pan, Doppler) and
// pushes the result to its mixer voice. One-shot events are handed to the
// replay recorder unless a caller has raised gSoundRecordDepth.
//
// Main thread only, except UpdateSoundEvents; nothing is locked. No call throws
// (ExpectSoundEventCount is a check and does).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

struct CAMERA;
struct WORLD_OBJECT;

constexpr int SOUND_SLOT_COUNT = 202;

// SOUND_SLOT::flags
constexpr uint32_t SOUND_SLOT_USED = 0x1;   // still playing
constexpr uint32_t SOUND_SLOT_HELD = 0x2;   // the caller keeps the handle
constexpr uint32_t SOUND_SLOT_KEEP = 0x4;   // survives StopOneShotSounds

// Status codes of the play calls.
constexpr int32_t SOUND_PLAYED = 0;
constexpr int32_t SOUND_NOT_PLAYED = 1;    // inaudible or over the limit; no error
constexpr int32_t SOUND_E_ABORT = int32_t(0x80004004u);
constexpr int32_t SOUND_E_NO_AUDIO = int32_t(0x8000FFFFu);
constexpr int32_t SOUND_E_OUT_OF_SLOTS = int32_t(0x8007000Eu);
constexpr int32_t SOUND_E_INVALID_ARG = int32_t(0x80070057u);

// The log keeps this many records; later ones are dropped and the log is
// marked overflowed.
constexpr size_t SOUND_EVENT_LOG_LIMIT = 4096;

// The menu sounds play at their own rate, whatever the pitch scale.
constexpr bool IsMenuSoundEvent(int32_t sound) { return sound >= 18 && sound <= 21; }

struct SOUND_SLOT {
    int32_t soundType;        // the event number the caller asked for
    WORLD_OBJECT* owner;      // the object whose body the sound follows, or null
    uint32_t flags;
    int32_t volume;           // the owner's level mark in hundredths of a decibel; -10000 silenced
};

struct SoundInstance {
    int32_t loop = 0;
    uint32_t voiceId = 0;     // 0: no mixer voice
    int32_t soundId = 0;      // bank id playing (a car's own sound for car events)
    float volume = 1.0f;      // 0..1
    float distanceGain = 1.0f;
    float pan = 0.0f;
    float pitch = 1.0f;       // from the event frequency
    float doppler = 1.0f;
    float effectsScale = 1.0f;
    int32_t positioned = 0;
    int32_t rampActive = 0;
    float rampFrequency = 0.0f;   // Hz
    WORLD_OBJECT* owner = nullptr;
    float position[3] = {};
    float velocity[3] = {};
};

struct SoundEventRecord {
    uint32_t sound;
    int32_t rateHz;
    int32_t volume;
    int32_t loop;
};

extern SOUND_SLOT gSoundSlots[SOUND_SLOT_COUNT];
extern std::map<SOUND_SLOT*, SoundInstance> gSoundInstances;
// Copied into each new instance; the race behind the menus lowers it.
extern float gEffectsGain;
// Global pitch factor of every game sound but the menu sounds (replay speed).
extern float gSoundPitchScale;
// While above 0 no play call hands an event to the replay recorder.
extern int32_t gSoundRecordDepth;
// Every event a play call starts on a voice, while logging is on (ResetSoundEventLog).
extern std::vector<SoundEventRecord> gSoundEventLog;
extern bool gSoundEventLogging;
// A record was dropped because the log was full (cleared by the next record that fits).
extern bool gSoundEventLogOverflowed;

// Plays a flat event; `out` (may be null) receives the slot. Frequency in Hz,
// volume 0..127. Returns one of the status codes.
int32_t PlaySoundEvent(int32_t sound, int32_t loop, SOUND_SLOT** out, int32_t frequency, int32_t volume);
// Plays an event at a world position. Without a handle, a one-shot out of
// earshot or the 17th such one of the same sound plays nothing (status 1).
int32_t PlaySound3D(int32_t sound, int32_t loop, float x, float y, float z, SOUND_SLOT** out, int32_t frequency,
                    int32_t volume);
// As PlaySound3D at the car body's position, with the car's own sounds in place
// of the stock engine, horn and servo events; one replay event in all. With a
// handle the sound follows the body.
int32_t PlayCarSoundEvent(int32_t sound, int32_t loop, WORLD_OBJECT* body, SOUND_SLOT** out, int32_t frequency,
                          int32_t volume);
// Lowers gSoundRecordDepth: the end of a scope that raised it.
void EndSoundRecordScope();

// The first free slot, zeroed and marked used, with a fresh instance; null when all are taken.
SOUND_SLOT* AllocSoundSlot();
// Stops and forgets a slot's instance; clears the used and held flags. Returns 0.
int32_t FreeSoundInstance(SOUND_SLOT* slot);
SoundInstance* GetSoundInstance(SOUND_SLOT* slot);

// The listener of a sound at `position`: the current camera, or in a split
// race the nearest split view camera. Null without any.
CAMERA* SelectListenerCamera(const float position[3]);
// Recomputes the 3-D mix of a positioned instance against its listener; dt 0
// leaves out the Doppler shift.
void UpdateSoundInstance3D(SoundInstance* instance, float dt);
// Pushes a slot's mix (gain, pan, pitch) to its voice.
void UpdateSoundInstanceMix(SOUND_SLOT* slot);

// The slot's playback rate in Hz (the pitch against the sound's own rate).
// Returns 0, or SOUND_E_NO_AUDIO.
int32_t SetSoundFrequency(SOUND_SLOT* slot, int32_t frequency);
// Volume 0..127, raised by at most `step` / 127 at once, then the frequency.
int32_t SetSoundVolumeAndFrequency(SOUND_SLOT* slot, int32_t frequency, int32_t volume, int32_t step);
// Sets the volume (0..127) of a slot's instance and pushes the mix.
void SetSoundSlotVolume(SOUND_SLOT* slot, int32_t volume);
// The per-frame controls of a car's looping sounds: the engine's revs, and the
// ramp of a skid or rolling loop toward `level` over dt (`driven`: the car
// drives it). RampCarLoopSound returns whether the loop is driven or still audible.
void SetEngineSoundRevs(SOUND_SLOT* slot, int32_t revs);
bool RampCarLoopSound(SOUND_SLOT* slot, float level, float dt, int32_t driven);
// x keeps its sign, its magnitude within 0.25..16; not finite: 1. Every mix is
// pushed again when the scale changes.
void SetGlobalSoundPitchScale(float x);
// The mixer's effects volume: percent / 100 within 0..1. Returns 0, or SOUND_E_NO_AUDIO.
int32_t SetEffectsVolumePercent(int32_t percent);

// Every voice dropped at once, every slot free, no instance.
void StopAllSounds();
// Frees every one-shot whose slot is not kept (replay seeking). Returns 0.
int32_t StopOneShotSounds();
// Pause or resume every voice (not the music). Return 0.
int32_t PauseAllSounds();
int32_t ResumeAllSounds();

// Counts the log's records of `sound` with that rate, volume and loop (each
// only when not negative) and prints the PASS line; a different count prints
// the mismatch and throws "PC sound event mismatch". An overflowed log throws
// "Sound event log overflowed (4096 records)".
void ExpectSoundEventCount(uint32_t sound, long rate, long volume, long loop, long expected);
