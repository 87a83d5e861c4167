// Stand-ins for the game sound-event layer until the mixer and the listener
// cameras are built. The play calls keep the slots, instances, replay hand-off
// and event log as the layer does, but start no mixer voice: every event is
// silent (voice id 0), and the 3-D mix, the mix push and StopVoice do nothing.
#include "audio/sound_events.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_services.h"
#include "objects/world_object.h"
#include "replay/replay_sounds.h"

SOUND_SLOT gSoundSlots[SOUND_SLOT_COUNT] = {};
std::map<SOUND_SLOT*, SoundInstance> gSoundInstances;
float gEffectsGain = 1.0f;
int32_t gSoundRecordDepth = 0;
std::vector<SoundEventRecord> gSoundEventLog;
bool gSoundEventLogging = false;

namespace {

constexpr size_t kSoundEventLogLimit = 4096;
constexpr float kUnknownBankRate = 44100.0f;   // no sound bank yet: every sample rate is unknown

bool IsMenuSound(int32_t sound) { return sound >= 18 && sound <= 21; }

} // namespace

void ResetSoundEventLog()
{
    gSoundEventLogging = true;
    gSoundEventLog.clear();
}

SOUND_SLOT* AllocSoundSlot()
{
    for (SOUND_SLOT& slot : gSoundSlots) {
        if (slot.flags & (SOUND_SLOT_USED | SOUND_SLOT_HELD)) continue;
        slot = SOUND_SLOT{};
        slot.flags = SOUND_SLOT_USED;
        SoundInstance fresh;
        fresh.effectsScale = gEffectsGain;
        gSoundInstances[&slot] = fresh;
        return &slot;
    }
    return nullptr;
}

int32_t FreeSoundInstance(SOUND_SLOT* slot)
{
    if (!slot) return 0;
    auto it = gSoundInstances.find(slot);
    if (it != gSoundInstances.end()) {
        if (gAudio && it->second.voiceId != 0) StopVoice(it->second.voiceId);
        gSoundInstances.erase(it);
    }
    slot->flags &= ~(SOUND_SLOT_USED | SOUND_SLOT_HELD);
    return 0;
}

SoundInstance* GetSoundInstance(SOUND_SLOT* slot)
{
    auto it = gSoundInstances.find(slot);
    return it == gSoundInstances.end() ? nullptr : &it->second;
}

void UpdateSoundInstance3D(SoundInstance*, float) {}
void UpdateSoundInstanceMix(SOUND_SLOT*) {}
void StopVoice(uint32_t) {}
void SetEngineSoundRevs(SOUND_SLOT*, int32_t) {}
// The rate is kept on the instance as the play calls keep it.
void SetSoundFrequency(SOUND_SLOT* slot, int32_t frequency)
{
    if (SoundInstance* inst = GetSoundInstance(slot)) inst->pitch = float(frequency) / kUnknownBankRate;
}
// A silent loop is never audible.
bool RampCarLoopSound(SOUND_SLOT*, float, float, int32_t) { return false; }

void StopAllSounds()
{
    for (SOUND_SLOT& slot : gSoundSlots) slot.flags &= ~(SOUND_SLOT_USED | SOUND_SLOT_HELD);
    gSoundInstances.clear();
}

int32_t PlaySoundEvent(int32_t sound, int32_t loop, SOUND_SLOT** out, int32_t frequency, int32_t volume)
{
    if (!loop && gSoundRecordDepth == 0) RecordReplaySound(sound, frequency, volume, 0, 0, 0, -1, 0);
    if (out) *out = nullptr;
    if (!gAudio) return SOUND_E_NO_AUDIO;
    if (IsMenuSound(sound)) frequency = int32_t(kUnknownBankRate);
    SOUND_SLOT* slot = AllocSoundSlot();
    if (!slot) return SOUND_E_OUT_OF_SLOTS;
    if (out) slot->flags |= SOUND_SLOT_HELD;
    slot->soundType = sound;
    SoundInstance& inst = gSoundInstances[slot];
    inst.voiceId = 0;   // silent: no mixer voice yet
    inst.soundId = sound;
    inst.loop = loop;
    inst.volume = std::clamp(float(volume) / 127.0f, 0.0f, 1.0f);
    inst.pitch = float(frequency) / kUnknownBankRate;
    if (gSoundEventLogging && gSoundEventLog.size() < kSoundEventLogLimit)
        gSoundEventLog.push_back(
            {uint32_t(sound), int32_t(std::lrint(double(kUnknownBankRate) * inst.pitch)), volume, loop});
    if (out) *out = slot;
    else if (!loop) FreeSoundInstance(slot);   // a silent one-shot has ended at once
    return SOUND_PLAYED;
}

int32_t PlaySound3D(int32_t sound, int32_t loop, float x, float y, float z, SOUND_SLOT** out, int32_t frequency,
                    int32_t volume)
{
    if (!loop && gSoundRecordDepth == 0) RecordReplaySound(sound, frequency, volume, x, y, z, -1, 1);
    gSoundRecordDepth++;
    SOUND_SLOT* local = nullptr;
    SOUND_SLOT** handle = out ? out : &local;
    // Without a listener camera no event is too far to hear, and without voices
    // no one-shot counts against the limit of 16 of the same sound.
    int32_t status = PlaySoundEvent(sound, loop, handle, frequency, volume);
    if (status == SOUND_PLAYED && *handle) {
        SOUND_SLOT* slot = *handle;
        if (out) slot->flags |= SOUND_SLOT_HELD;
        else slot->flags &= ~SOUND_SLOT_HELD;
        if (SoundInstance* inst = GetSoundInstance(slot)) {
            inst->positioned = 1;
            inst->position[0] = x;
            inst->position[1] = y;
            inst->position[2] = z;
            UpdateSoundInstance3D(inst, 0.0f);
        }
        UpdateSoundInstanceMix(slot);
        if (!out && !loop) FreeSoundInstance(slot);   // a silent one-shot has ended at once
    }
    gSoundRecordDepth--;
    return status;
}

// No car has custom sounds until the sound bank loads them: the stock event plays.
int32_t PlayCarSoundEvent(int32_t sound, int32_t loop, WORLD_OBJECT* body, SOUND_SLOT** out, int32_t frequency,
                          int32_t volume)
{
    if (!loop && gSoundRecordDepth == 0)
        RecordReplaySound(sound, frequency, volume, body->body.pos.x, body->body.pos.y, body->body.pos.z, -1, 1);
    gSoundRecordDepth++;
    SOUND_SLOT* local = nullptr;
    const int32_t status =
        PlaySound3D(sound, loop, body->body.pos.x, body->body.pos.y, body->body.pos.z, &local, frequency, volume);
    if (local) local->owner = body;
    if (out) *out = local;
    else if (local) FreeSoundInstance(local);
    gSoundRecordDepth--;
    return status;
}

void SetSoundSlotVolume(SOUND_SLOT* slot, int32_t volume)
{
    if (SoundInstance* inst = GetSoundInstance(slot)) inst->volume = std::clamp(float(volume) / 127.0f, 0.0f, 1.0f);
}
