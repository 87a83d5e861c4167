// Sound events recorded with a race: the sound layer hands every one-shot that
// no caller has nested to RecordReplaySound, which keeps it for the next
// replay sample while a recording runs.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

// One recorded sound event, also the record of a replay file's sound section.
struct ReplaySoundEvent {
    int32_t sound;
    int32_t frequency;   // Hz
    int32_t volume;      // 0..127
    float x, y, z;       // world position; 0 for a flat sound
    int32_t player;      // slot index of the car that owned the sound, -1 none
    int32_t positioned;  // 1 positioned, 0 flat
};
static_assert(sizeof(ReplaySoundEvent) == 32);

constexpr size_t REPLAY_SOUND_EVENT_LIMIT = 2048;

extern bool gReplayRecording;                   // the race is being recorded
extern bool gReplayRecordingFinished;
extern std::atomic<bool> gReplayRecordingFailed;
extern std::vector<ReplaySoundEvent> gReplaySoundEvents;   // since the last sample

// Appends the event while a recording runs (not viewing a replay, no
// background race, recording neither finished nor failed), unless 2048 events
// are pending, the session is paused or the sound is a menu sound (18..21).
void RecordReplaySound(int32_t sound, int32_t frequency, int32_t volume, float x, float y, float z, int32_t player,
                       int32_t positioned);

// Plays recorded events again, in order: a car's sound 15 on the car of its
// slot (while that slot has one), other positioned events at their position,
// the rest flat; events a damaged file may hold (IsPlayableReplaySound) are
// skipped. A viewed race records nothing, so nothing is recorded twice.
// Whether a recorded event may be played: a sound of the sound table, a
// volume of 0..127, and no owner or an owner slot that holds a car.
bool IsSoundTableId(int32_t sound);
bool IsPlayableReplaySound(const ReplaySoundEvent& e, bool slotHasCar);
void PlayReplaySounds(const std::vector<ReplaySoundEvent>& events);
