// The game sound-event layer: numbered sound events played flat or at a world
// position, through 202 sound slots that callers may keep as handles (an
// object's looping sound, a car's engine). One-shot events are handed to the
// replay recorder unless a caller has raised gSoundRecordDepth.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

struct WORLD_OBJECT;

constexpr int SOUND_SLOT_COUNT = 202;

// SOUND_SLOT::flags
constexpr uint32_t SOUND_SLOT_USED = 0x1;   // still playing
constexpr uint32_t SOUND_SLOT_HELD = 0x2;   // the caller keeps the handle
constexpr uint32_t SOUND_SLOT_KEEP = 0x4;   // survives StopOneShotSounds

// Status codes of the play calls.
constexpr int32_t SOUND_PLAYED = 0;
constexpr int32_t SOUND_NOT_PLAYED = 1;
constexpr int32_t SOUND_E_ABORT = int32_t(0x80004004u);
constexpr int32_t SOUND_E_NO_AUDIO = int32_t(0x8000FFFFu);
constexpr int32_t SOUND_E_OUT_OF_SLOTS = int32_t(0x8007000Eu);
constexpr int32_t SOUND_E_INVALID_ARG = int32_t(0x80070057u);

struct SOUND_SLOT {
    int32_t soundType;        // the event number the caller asked for
    WORLD_OBJECT* owner;      // the object whose body the sound follows, or null
    uint32_t flags;
};

struct SoundInstance {
    int32_t loop = 0;
    uint32_t voiceId = 0;     // 0: no mixer voice
    int32_t soundId = 0;
    float volume = 1.0f;
    float distanceGain = 1.0f;
    float pan = 0.0f;
    float pitch = 1.0f;
    float doppler = 1.0f;
    float effectsScale = 1.0f;
    int32_t positioned = 0;
    int32_t rampActive = 0;
    float rampFrequency = 0.0f;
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
extern float gEffectsGain;
// While above 0 no play call hands an event to the replay recorder.
extern int32_t gSoundRecordDepth;
// Every event a play call starts, while logging is on (ResetSoundEventLog).
extern std::vector<SoundEventRecord> gSoundEventLog;
extern bool gSoundEventLogging;

// Plays a flat event; `out` (may be null) receives the slot. Volume 0..127.
int32_t PlaySoundEvent(int32_t sound, int32_t loop, SOUND_SLOT** out, int32_t frequency, int32_t volume);
// Plays an event at a world position.
int32_t PlaySound3D(int32_t sound, int32_t loop, float x, float y, float z, SOUND_SLOT** out, int32_t frequency,
                    int32_t volume);
// As PlaySound3D at the car body's position, with the car's own sounds in place
// of the stock engine, skid and servo events; one replay event in all.
int32_t PlayCarSoundEvent(int32_t sound, int32_t loop, WORLD_OBJECT* body, SOUND_SLOT** out, int32_t frequency,
                          int32_t volume);
// Sets the volume (0..127) of a held slot's instance.
void SetSoundSlotVolume(SOUND_SLOT* slot, int32_t volume);
// The first free slot, zeroed and marked used, with a fresh instance; null when all are taken.
SOUND_SLOT* AllocSoundSlot();
// Stops and forgets a slot's instance; clears the used and held flags. Returns 0.
int32_t FreeSoundInstance(SOUND_SLOT* slot);
SoundInstance* GetSoundInstance(SOUND_SLOT* slot);
// Recomputes the 3-D mix of a positioned instance against the listener.
void UpdateSoundInstance3D(SoundInstance* instance, float dt);
// Pushes a slot's mix to its voice.
void UpdateSoundInstanceMix(SOUND_SLOT* slot);
// Marks a mixer voice as stopping; ids no voice has are ignored.
void StopVoice(uint32_t voiceId);
// The per-frame controls of a car's looping sounds: the engine's revs, a
// slot's playback rate in Hz, and the ramp of a skid or rolling loop toward
// `level` over dt (`driven`: the car drives it). RampCarLoopSound returns
// whether the loop is still audible.
void SetEngineSoundRevs(SOUND_SLOT* slot, int32_t revs);
void SetSoundFrequency(SOUND_SLOT* slot, int32_t frequency);
bool RampCarLoopSound(SOUND_SLOT* slot, float level, float dt, int32_t driven);
// Every slot free, no instance.
void StopAllSounds();
