// The per-frame pass of the game sound events at its worst: all 202 slots
// playing looped sounds that follow moving owners, each mixed in 3-D against
// the listener and pushed to its voice. The figure to reach is 50 µs a pass.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/sound_events.h"
#include "objects/world_object.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"

namespace {

void BM_UpdateSoundEvents(benchmark::State& state) {
    AudioSystem* saved = gAudio;
    CAMERA* savedCamera = gCurrentCamera;
    gAudio = CreateAudioSystem();
    for (uint32_t id = 0; id < 64; ++id) {
        SoundSample& s = gAudio->impl->soundBank[id];
        s.rate = 22050;
        s.channels = 1;
        s.samples.assign(22050, int16_t(1000));
    }
    CAMERA listener{};
    listener.matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    listener.mode = 2;
    gCurrentCamera = &listener;
    gFrameDt = 1.0f / 60.0f;
    std::vector<WORLD_OBJECT> owners(SOUND_SLOT_COUNT);
    std::vector<SOUND_SLOT*> handles(SOUND_SLOT_COUNT);
    for (int i = 0; i < SOUND_SLOT_COUNT; ++i) {
        std::memset(&owners[i], 0, sizeof owners[i]);
        owners[i].body.pos = {float(i * 37 % 4000) - 2000, -50, float(i * 53 % 6000)};
        owners[i].body.vel = {float(i % 7) * 300 - 900, 0, float(i % 11) * 200 - 1000};
        SOUND_SLOT* slot = nullptr;
        // An owned loop as a car keeps its engine.
        if (PlaySoundEvent(int32_t(i % 64), 1, &slot, 22050, 127) != SOUND_PLAYED || !slot) {
            state.SkipWithError("cannot start 202 looped sounds");
            break;
        }
        SoundInstance& inst = *GetSoundInstance(slot);
        slot->owner = inst.owner = &owners[i];
        inst.positioned = 1;
        handles[i] = slot;
    }
    int frame = 0;
    for (auto _ : state) {
        for (WORLD_OBJECT& o : owners) o.body.pos.z += o.body.vel.z * (1.0f / 60.0f);
        UpdateSoundEvents();
        if (++frame == 600) {   // keep the owners within earshot
            frame = 0;
            for (WORLD_OBJECT& o : owners) o.body.vel.z = -o.body.vel.z;
        }
    }
    state.counters["slots"] = double(gSoundInstances.size());
    StopAllSounds();
    DestroyAudioSystem(gAudio);
    gAudio = saved;
    gCurrentCamera = savedCamera;
}
BENCHMARK(BM_UpdateSoundEvents)->Unit(benchmark::kMicrosecond);

} // namespace
