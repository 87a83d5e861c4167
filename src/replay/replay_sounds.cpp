/*
 * Keeps the sounds of a race being recorded and plays them again when it is viewed.
 * RecordReplaySound appends to gReplaySoundEvents, which a new recording clears, while
 * PlayReplaySounds tests each event it is given before choosing how to play it.
 */
#include "replay/replay_sounds.h"

#include "audio/sound_events.h"
#include "audio/sound_table.h"
#include "physics/player_slots.h"
#include "race/race_services.h"
#include "replay/replay_services.h"

bool gReplayRecording = false;
bool gReplayRecordingFinished = false;
std::atomic<bool> gReplayRecordingFailed{false};
std::vector<ReplaySoundEvent> gReplaySoundEvents;

void RecordReplaySound(int32_t sound, int32_t frequency, int32_t volume, float x, float y, float z, int32_t player,
                       int32_t positioned)
{
    if (!gReplayRecording || gReplayViewing || gBackgroundRaceActive || gReplayRecordingFinished ||
        gReplayRecordingFailed.load())
        return;
    // At the limit new events are dropped and the older ones stay.
    if (gReplaySoundEvents.size() >= REPLAY_SOUND_EVENT_LIMIT || gSession.paused) return;
    if (IsMenuSoundEvent(sound)) return;
    gReplaySoundEvents.push_back({sound, frequency, volume, x, y, z, player, positioned});
}

namespace {

constexpr int32_t kCarSound = 15;

} // namespace

bool IsSoundTableId(int32_t sound)
{
    return (sound >= 0 && sound < kEffectSoundCount) || sound == int32_t(kSprinklerSoundId) ||
           sound == int32_t(kHelicopterSoundId) ||
           (sound >= int32_t(kFirstLevelAmbientId) && sound < int32_t(kFirstLevelAmbientId) + kLevelAmbientCount) ||
           (sound >= int32_t(kFirstThemeAmbientId) && sound < int32_t(kFirstThemeAmbientId) + kThemeAmbientCount);
}

bool IsPlayableReplaySound(const ReplaySoundEvent& e, bool slotHasCar)
{
    if (!IsSoundTableId(e.sound) || e.volume < 0 || e.volume > 127) return false;
    // An event without an owner needs no car; any other negative player fails the range test
    // below.
    if (e.player == -1) return true;
    return e.player >= 0 && e.player < PLAYER_SLOT_COUNT && slotHasCar;
}

void PlayReplaySounds(const std::vector<ReplaySoundEvent>& events)
{
    for (const ReplaySoundEvent& e : events) {
        // The slot number may come from a file, so its range is checked before it is used as an
        // index.
        WORLD_OBJECT* body = e.player >= 0 && e.player < PLAYER_SLOT_COUNT ? gPlayerSlots[e.player].body : nullptr;
        if (!IsPlayableReplaySound(e, body != nullptr)) continue;   // values a damaged file may hold
        // An owned car sound follows the car's body, so its recorded position goes unused.
        if (e.sound == kCarSound && body) PlayCarSoundEvent(kCarSound, 0, body, nullptr, e.frequency, e.volume);
        else if (e.positioned) PlaySound3D(e.sound, 0, e.x, e.y, e.z, nullptr, e.frequency, e.volume);
        else PlaySoundEvent(e.sound, 0, nullptr, e.frequency, e.volume);
    }
}
