// The sound slots and their instances: taking and freeing them, stopping and
// pausing everything, and the per-frame pass that follows owners and lets
// ended sounds go.
#include "audio/audio_services.h"
#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "objects/world_object.h"
#include "platform/frame_clock.h"

// Each playing sound is a slot in a fixed array, handed out by pointer, plus an instance in a map
// keyed by that pointer and holding the mixer voice. A slot is taken by AllocSoundSlot, refreshed
// once per pass by UpdateSoundEvents, and given back by the free and stop functions or by the pass
// itself when its voice ends. USED and HELD both keep a slot from being taken again; KEEP only
// shields it from StopOneShotSounds.
SOUND_SLOT gSoundSlots[SOUND_SLOT_COUNT] = {};
std::map<SOUND_SLOT*, SoundInstance> gSoundInstances;
float gEffectsGain = 1.0f;

// Takes the first slot with neither flag set and resets it whole, so an earlier owner or KEEP mark
// does not carry over. When all are taken it returns null; no playing sound is pushed out.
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

// The voice is stopped before the erase because its id lives in the instance. A slot without an
// instance still has its flags cleared.
int32_t FreeSoundInstance(SOUND_SLOT* slot)
{
    if (!slot) return 0;
    auto it = gSoundInstances.find(slot);
    if (it != gSoundInstances.end()) {
        if (gAudio && it->second.voiceId != 0) StopVoice(gAudio, it->second.voiceId);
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

void StopAllSounds()
{
    if (gAudio) ClearAudioVoices(gAudio);
    for (SOUND_SLOT& slot : gSoundSlots) slot.flags &= ~(SOUND_SLOT_USED | SOUND_SLOT_HELD);
    gSoundInstances.clear();
}

int32_t StopOneShotSounds()
{
    for (auto it = gSoundInstances.begin(); it != gSoundInstances.end();) {
        SOUND_SLOT* slot = it->first;
        const bool oneShot = !it->second.loop && !(slot->flags & SOUND_SLOT_KEEP);
        ++it;   // FreeSoundInstance erases the entry left behind
        if (oneShot) FreeSoundInstance(slot);
    }
    return 0;
}

int32_t PauseAllSounds()
{
    if (gAudio) SetAllVoicesPaused(gAudio, true);
    return 0;
}

int32_t ResumeAllSounds()
{
    if (gAudio) SetAllVoicesPaused(gAudio, false);
    return 0;
}

void ClearVoiceKeepMarks(AudioSystem*)
{
    for (SOUND_SLOT& slot : gSoundSlots) slot.flags &= ~SOUND_SLOT_KEEP;
}

void UpdateSoundEvents()
{
    for (SOUND_SLOT& slot : gSoundSlots) {
        if (!(slot.flags & SOUND_SLOT_USED)) continue;
        auto it = gSoundInstances.find(&slot);
        if (it == gSoundInstances.end()) continue;
        SoundInstance& inst = it->second;
        // A voiceId of 0 does not count as ended, so an instance without a voice goes on being
        // updated.
        const bool ended = inst.voiceId != 0 && gAudio && !IsVoiceActive(gAudio, inst.voiceId);
        if (!ended) {
            if (const WORLD_OBJECT* owner = slot.owner) {
                const VECTOR3& p = owner->body.pos;
                const VECTOR3& v = owner->body.vel;
                inst.position[0] = p.x, inst.position[1] = p.y, inst.position[2] = p.z;
                inst.velocity[0] = v.x, inst.velocity[1] = v.y, inst.velocity[2] = v.z;
            }
            UpdateSoundInstance3D(&inst, gFrameDt);
            UpdateSoundInstanceMix(&slot);
        } else if (slot.flags & SOUND_SLOT_HELD) {
            // The holder frees the handle; until then the slot stays reserved.
            slot.flags &= ~SOUND_SLOT_USED;
            // With the id zeroed, the holder's later FreeSoundInstance has no voice to stop.
            inst.voiceId = 0;
        } else {
            StopVoice(gAudio, inst.voiceId);
            gSoundInstances.erase(it);
            slot.flags &= ~(SOUND_SLOT_USED | SOUND_SLOT_HELD);
        }
    }
}
