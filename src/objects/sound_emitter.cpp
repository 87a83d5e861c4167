/*
 * Plays a level sound at an object, either as a loop started once by the init or as single plays
 * with random pauses between them. In the second case the frame step alternates between counting
 * down the delay and waiting for the sound's slot to fall idle.
 */
#include "audio/sound_events.h"
#include "objects/scenery_fixtures.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/session_state.h"

const int32_t LEVEL_SOUND_IDS[LEVEL_SOUND_ID_COUNT] = {
    403, 408, 409, 414, 410, 407, 404, 405, 393, 413,   //  0..9
    390, 391, 392, 383, 358, 359, 360, 362, 363, 380,   // 10..19
    384, 381, 389, 373, 372, 374, 375, 376, 366, 367,   // 20..29
    368, 370, 369, 367, 385, 386, 387, 388, 406, 377,   // 30..39
};

namespace {

constexpr int32_t kLevelSoundOffset = 42;
constexpr int32_t kAddOnLevelFirst = 20, kAddOnSoundBase = 200, kAddOnSoundCount = 48;
constexpr float kFirstWaitSpan = 20.0f, kWaitSpan = 20.0f, kWaitMin = 10.0f;

SOUND_EMITTER_DATA* EmitterOf(WORLD_OBJECT* o) { return static_cast<SOUND_EMITTER_DATA*>(o->data); }

// The sound at the object as its owner sound, its slot kept in loopSound.
void PlayAtObject(WORLD_OBJECT* object, int32_t sound, int32_t loop)
{
    PlayCarSoundEvent(sound, loop, object, &object->loopSound, 22050, 127);
}

} // namespace

int32_t SoundEmitterSound(int32_t n, int32_t levelIndex)
{
    // Sound 0 is 403 + 42 = 445 on level 5 but 200 on level 20; a number outside the level's range
    // gives -1, on which the init refuses the object.
    if (levelIndex >= kAddOnLevelFirst) return n >= 0 && n < kAddOnSoundCount ? kAddOnSoundBase + n : -1;
    return n >= 0 && n < LEVEL_SOUND_ID_COUNT ? LEVEL_SOUND_IDS[n] + kLevelSoundOffset : -1;
}

int InitSoundEmitter(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    SOUND_EMITTER_DATA* e = EmitterOf(object);
    *e = SOUND_EMITTER_DATA{};
    e->sound = SoundEmitterSound(ObjectRecordParam(record, 0), gSession.levelIndex);
    if (e->sound < 0) return 0;
    if (ObjectRecordParam(record, 2) == 0) {
        PlayAtObject(object, e->sound, 1);   // looping; the default draw (no model) stays
        return 1;
    }
    object->onFrame = UpdateSoundEmitter;
    object->onDraw = nullptr;
    // The first wait is 0 to 20 s, so emitters created together do not sound together; later waits
    // are 10 to 30 s, counted from the end of a play.
    e->delay = ks::gPresentationRandom.Unit() * kFirstWaitSpan;
    return 1;
}

void UpdateSoundEmitter(WORLD_OBJECT* object)
{
    SOUND_EMITTER_DATA* e = EmitterOf(object);
    if (!e->playing) {
        e->delay -= gFrameDt;
        if (e->delay < 0.0f) {
            e->playing = 1;
            PlayAtObject(object, e->sound, 0);
        }
        return;
    }
    // A sound that never started (no slot) counts as finished.
    if (object->loopSound && (object->loopSound->flags & SOUND_SLOT_USED)) return;
    // The pointer is cleared along with the slot, so the next play does not start from a stale
    // one.
    if (object->loopSound) FreeSoundInstance(object->loopSound);
    object->loopSound = nullptr;
    e->playing = 0;
    e->delay = ks::gPresentationRandom.Unit() * kWaitSpan + kWaitMin;
}
