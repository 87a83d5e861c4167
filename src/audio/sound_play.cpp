// The play calls: a flat event, an event at a world position and a car's
// event at its body, each handing a one-shot to the replay recorder once.
#include "audio/audio_services.h"
#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "replay/replay_services.h"
#include "replay/replay_sounds.h"
#include "vehicle/car_info.h"

// Turns an event number into a slot, an instance and a mixer voice. The calls nest: the car call
// picks the sound and goes through the positioned call, which goes through the flat one, where
// slot and voice are claimed and the start is logged. Each outer call then adds what it knows,
// first the position, then the owner and velocity, and pushes the mix again.
int32_t gSoundRecordDepth = 0;

namespace {

// So many unowned one-shots of one sound may play at once without a handle.
constexpr int kUnheldOneShotLimit = 16;

// Raises gSoundRecordDepth for the rest of a play call.
struct SoundRecordScope {
    // Must be created after the call's own replay hand-off, which needs depth 0. The nested play
    // calls then see a raised depth and record nothing, and the destructor lowers it on early
    // returns too.
    SoundRecordScope() { gSoundRecordDepth++; }
    ~SoundRecordScope() { EndSoundRecordScope(); }
    SoundRecordScope(const SoundRecordScope&) = delete;
    SoundRecordScope& operator=(const SoundRecordScope&) = delete;
};

void LogSoundEvent(int32_t sound, const SoundInstance& inst, int32_t volume, int32_t loop)
{
    if (!gSoundEventLogging) return;
    if (gSoundEventLog.size() >= SOUND_EVENT_LOG_LIMIT) {
        gSoundEventLogOverflowed = true;
        return;
    }
    gSoundEventLogOverflowed = false;
    const AudioVoice* voice = FindAudioVoice(gAudio, inst.voiceId);
    // The voice's pitch includes the global pitch scale, so the log holds the rate really played:
    // a 22,050 Hz sound asked for at 11,025 Hz has pitch 0.5 and logs 11,025, or 22,050 under a
    // scale of 2.
    const double pitch = voice ? voice->pitch : inst.pitch;
    const double rate = GetSoundSampleRate(gAudio, uint32_t(sound));
    gSoundEventLog.push_back({uint32_t(sound), int32_t(std::lrint(rate * pitch)), volume, loop});
}

// The unowned one-shots of a sound that still play on a voice.
int CountUnownedVoices(int32_t sound)
{
    int n = 0;
    for (const auto& [slot, inst] : gSoundInstances)
        n += inst.soundId == sound && inst.voiceId != 0 && (slot->flags & SOUND_SLOT_USED) && !inst.owner;
    return n;
}

// The car's own file for a stock car sound, or null.
const char* CustomCarSoundPath(const CAR_INFO_EXT& ext, int32_t sound)
{
    switch (sound) {
    case 6:
    case 22:
    case 24:
    case 38: return ext.sfxEngine;
    case 15: return ext.sfxHonk;
    case 29: return ext.sfxServo;
    default: return nullptr;
    }
}

} // namespace

void EndSoundRecordScope() { gSoundRecordDepth--; }

int32_t PlaySoundEvent(int32_t sound, int32_t loop, SOUND_SLOT** out, int32_t frequency, int32_t volume)
{
    // Handed over before the checks below, so an event that then fails to start has still reached
    // the recorder.
    if (!loop && gSoundRecordDepth == 0) RecordReplaySound(sound, frequency, volume, 0, 0, 0, -1, 0);
    if (out) *out = nullptr;
    if (!loop && gReplayApplyingState) return SOUND_E_ABORT;
    if (!gAudio) return SOUND_E_NO_AUDIO;
    // Makes the pitch come out as 1, whatever frequency the caller gave.
    if (IsMenuSoundEvent(sound)) frequency = int32_t(GetSoundSampleRate(gAudio, uint32_t(sound)));
    SOUND_SLOT* slot = AllocSoundSlot();
    if (!slot) return SOUND_E_OUT_OF_SLOTS;
    const uint32_t voice = PlaySoundVoice(gAudio, uint32_t(sound), loop != 0, 0.0f, gEffectsGain);
    if (voice == 0) {
        // Without this the slot would stay marked used with nothing playing on it.
        FreeSoundInstance(slot);
        return SOUND_E_OUT_OF_SLOTS;
    }
    if (out) slot->flags |= SOUND_SLOT_HELD;
    slot->soundType = sound;
    SoundInstance& inst = *GetSoundInstance(slot);
    inst.voiceId = voice;
    inst.soundId = sound;
    inst.loop = loop;
    // Needs voiceId and soundId set first: the rate is looked up by soundId and the mix is not
    // pushed for voice 0. A step of 127 lets the volume reach its target at once.
    SetSoundVolumeAndFrequency(slot, frequency, volume, 127);
    LogSoundEvent(sound, inst, volume, loop);
    if (out) *out = slot;
    // Only loops get here while replay state is applied, as one-shots were refused above.
    if (gReplayApplyingState) SetAllVoicesPaused(gAudio, true);
    return SOUND_PLAYED;
}

int32_t PlaySound3D(int32_t sound, int32_t loop, float x, float y, float z, SOUND_SLOT** out, int32_t frequency,
                    int32_t volume)
{
    if (!loop && gSoundRecordDepth == 0) RecordReplaySound(sound, frequency, volume, x, y, z, -1, 1);
    SoundRecordScope scope;
    SOUND_SLOT* local = nullptr;
    int32_t status;
    if (out) {
        status = PlaySoundEvent(sound, loop, out, frequency, volume);
    } else {
        if (!loop) {
            SoundInstance probe;
            probe.positioned = 1;
            probe.position[0] = x, probe.position[1] = y, probe.position[2] = z;
            // The probe gets the same distance gain the real sound would, before any slot is
            // taken. At 9,000 units, 600 / 9,000 - 8 / 127 is about 0.0037, which truncates to 0
            // in 256ths, so the event is skipped.
            UpdateSoundInstance3D(&probe, 0.0f);
            if (gCurrentCamera && probe.distanceGain <= 0.0f) return SOUND_NOT_PLAYED;
            if (CountUnownedVoices(sound) >= kUnheldOneShotLimit) return SOUND_NOT_PLAYED;
        }
        status = PlaySoundEvent(sound, loop, &local, frequency, volume);
    }
    SOUND_SLOT* slot = out ? *out : local;
    if (status != SOUND_PLAYED || !slot) return status;
    // PlaySoundEvent marks the slot held whenever it is given a pointer, and here that may be only
    // the local one. The flag must go when no caller keeps the handle, or the slot would not
    // become free once the sound ends.
    if (out) slot->flags |= SOUND_SLOT_HELD;
    else slot->flags &= ~SOUND_SLOT_HELD;
    SoundInstance& inst = *GetSoundInstance(slot);
    inst.positioned = 1;
    inst.position[0] = x, inst.position[1] = y, inst.position[2] = z;
    UpdateSoundInstance3D(&inst, 0.0f);
    UpdateSoundInstanceMix(slot);
    return status;
}

int32_t PlayCarSoundEvent(int32_t sound, int32_t loop, WORLD_OBJECT* body, SOUND_SLOT** out, int32_t frequency,
                          int32_t volume)
{
    if (!body) return SOUND_E_INVALID_ARG;
    const VECTOR3 pos = body->body.pos;
    const PLAYER_SLOT* player = body->owner;
    // The recorder gets the stock event number, not the car's own sound id chosen below.
    if (!loop && gSoundRecordDepth == 0)
        RecordReplaySound(sound, frequency, volume, pos.x, pos.y, pos.z, player ? player->index : -1, 1);
    SoundRecordScope scope;
    int32_t id = sound;
    if (player && gAudio)
        id = LoadCustomCarSound(gAudio, CustomCarSoundPath(*GetCarInfoExt(player->car.carInfoIndex), sound), sound);
    SOUND_SLOT* local = nullptr;
    const int32_t status = PlaySound3D(id, loop, pos.x, pos.y, pos.z, &local, frequency, volume);
    if (out) *out = local;
    if (status != SOUND_PLAYED || !local) return status;
    // PlaySoundEvent stored the id it was given, which may be the car's own. The stock number goes
    // back because SetEngineSoundRevs picks its revs curve by it.
    local->soundType = sound;
    if (!out) {
        local->flags &= ~SOUND_SLOT_HELD;
        return status;
    }
    local->flags |= SOUND_SLOT_HELD;
    local->owner = body;
    SoundInstance& inst = *GetSoundInstance(local);
    inst.owner = body;
    inst.velocity[0] = body->body.vel.x, inst.velocity[1] = body->body.vel.y, inst.velocity[2] = body->body.vel.z;
    // Mixed again because PlaySound3D ran before the velocity was known and with dt 0, so without
    // Doppler.
    UpdateSoundInstance3D(&inst, gFrameDt);
    UpdateSoundInstanceMix(local);
    return status;
}
