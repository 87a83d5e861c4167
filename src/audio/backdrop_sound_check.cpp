// The check of the race behind the menus: the sounds it started play at its
// lowered effects scale, and a menu sound played over it at full scale.
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <tuple>

#include "audio/audio_services.h"
#include "audio/mixer.h"
#include "audio/sound_events.h"

namespace {

constexpr int32_t kMenuSound = 21;

void Check(bool ok, const char* message)
{
    if (!ok) throw std::runtime_error(message);
}

// Why the menu sound found no voice: the tracked sounds by id, held and active.
void PrintTrackedSounds()
{
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, int> counts;
    for (const auto& [slot, inst] : gSoundInstances) {
        const uint32_t held = (slot->flags & SOUND_SLOT_HELD) ? 1 : 0;
        const uint32_t active = inst.voiceId != 0 && IsVoiceActive(gAudio, inst.voiceId) ? 1 : 0;
        counts[{uint32_t(inst.soundId), held, active}]++;
    }
    std::printf("BACKDROP sound: no voice for the menu sound (%zu voices tracked)\n", gSoundInstances.size());
    for (const auto& [key, count] : counts)
        std::printf("  effect %u reserved %u active %u: %d\n", std::get<0>(key), std::get<1>(key), std::get<2>(key),
                    count);
}

} // namespace

void TestBackdropSoundScale(float scale)
{
    long counted = 0;
    for (const auto& [slot, inst] : gSoundInstances) {
        if (!inst.owner || inst.voiceId == 0) continue;
        Check(std::fabs(inst.effectsScale - scale) <= 1e-6f, "Background race sound is not scaled down");
        counted++;
    }
    SOUND_SLOT* menu = nullptr;
    PlaySoundEvent(kMenuSound, 0, &menu, 22050, 127);
    float menuScale = 0.0f;
    if (menu) menuScale = GetSoundInstance(menu)->effectsScale;
    else PrintTrackedSounds();
    FreeSoundInstance(menu);
    std::printf("BACKDROP sound: %ld race voices at %.2f, menu sound at %.2f\n", counted, static_cast<double>(scale),
                static_cast<double>(menuScale));
    std::fflush(stdout);
    // Nothing counted proves nothing about the race's scale: say so rather
    // than blame the menu sound.
    Check(counted > 0, "Background race played no sound to check");
    Check(menuScale == 1.0f, "Menu sound volume was affected by the background race");
}
