// A car's sounds, once per frame: the engine's revs, the rolling-surface and
// skid loops, the steering servo, and their volumes and pitches. Nothing is
// started or kept on the frontend level.
#include <algorithm>
#include <cmath>

#include "audio/sound_events.h"
#include "objects/world_object.h"
#include "physics/player_frame.h"
#include "platform/frame_clock.h"
#include "race/race_load.h"
#include "race/session_state.h"

namespace {

constexpr int32_t kFrontendLevel = 13;

// The car's sound handles.
enum : int {
    HANDLE_EMITTER = 0,
    HANDLE_ENGINE = 1,
    HANDLE_ROLLING = 2,
    HANDLE_SKID = 3,
    HANDLE_SERVO = 4,
};

// |v| rounded to a whole number, kept to a range the pitch sums cannot overflow.
int32_t RoundedMagnitude(float v)
{
    const float a = std::fabs(v);
    if (!(a < 1.0e6f)) return std::isnan(a) ? 0 : 1000000;
    return int32_t(std::lround(a));
}

void StopCarSound(SOUND_SLOT*& slot)
{
    if (!slot) return;
    FreeSoundInstance(slot);
    slot = nullptr;
}

// A looping car sound: through the emitter at the body when the emitter
// follows an object, else played flat.
void StartCarLoop(const CAR& car, WORLD_OBJECT* body, int32_t sound, int32_t frequency, int32_t volume,
                  SOUND_SLOT** out)
{
    const SOUND_SLOT* emitter = car.soundHandles[HANDLE_EMITTER];
    if (emitter && emitter->owner) PlayCarSoundEvent(sound, 1, body, out, frequency, volume);
    else PlaySoundEvent(sound, 1, out, frequency, volume);
}

} // namespace

const int32_t gRollingSoundByMaterial[SURFACE_MATERIAL_COUNT] = {
    28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28,
    28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28,
};
// 33 on the soft and loose surfaces, 32 on the others.
const int32_t gSkidSoundByMaterial[SURFACE_MATERIAL_COUNT] = {
    32, 32, 32, 32, 33, 32, 33, 33, 32, 32, 33, 32, 33, 32,
    33, 33, 32, 32, 33, 33, 33, 33, 33, 32, 32, 32, 32,
};

int32_t ChooseSkidKind(const CAR* car)
{
    int32_t counts[SURFACE_MATERIAL_COUNT] = {};
    for (const WHEEL& w : car->wheels) {
        if (!(w.flags & WHEEL_PRESENT) || !(w.flags & 0x700) || !(w.flags & 0x30)) continue;
        if (w.materialIndex < 0 || w.materialIndex >= SURFACE_MATERIAL_COUNT) continue;
        counts[w.materialIndex]++;
    }
    int32_t kind = -1, best = 0;
    for (int32_t m = 0; m < SURFACE_MATERIAL_COUNT; ++m)
        if (counts[m] > best) {
            best = counts[m];
            kind = m;
        }
    return kind;
}

void UpdateCarSounds(PLAYER_SLOT* player)
{
    WORLD_OBJECT* body = player->body;
    if (!body) return;
    CAR& car = player->car;
    SOUND_SLOT** handles = car.soundHandles;
    const bool frontend = gSession.levelIndex == kFrontendLevel;
    const float dt = gFrameDt;

    // 1. Engine. The emitter carries the engine while the car has no engine handle of its own.
    const int32_t revs = RoundedMagnitude(car.wheelSpeed / 9.0f);
    if (SOUND_SLOT* engine = handles[HANDLE_ENGINE] ? handles[HANDLE_ENGINE] : handles[HANDLE_EMITTER])
        SetEngineSoundRevs(engine, revs);
    const int32_t speed = RoundedMagnitude(VectorLength(body->body.vel));

    // 2. Rolling surface.
    const int32_t material = body->body.surfaceMaterial;
    if (material < 0 || material >= SURFACE_MATERIAL_COUNT || frontend) {
        StopCarSound(handles[HANDLE_ROLLING]);
        car.soundSurface = -1;
    } else {
        if (handles[HANDLE_ROLLING] && car.soundSurface != material) StopCarSound(handles[HANDLE_ROLLING]);
        if (!handles[HANDLE_ROLLING])
            StartCarLoop(car, body, gRollingSoundByMaterial[material], 22050, 127, &handles[HANDLE_ROLLING]);
        car.soundSurface = material;
    }

    // 3. Skid: the surface most skidding wheels are on.
    const int32_t kind = ChooseSkidKind(&car);
    if (kind == -1 || frontend) {
        if (handles[HANDLE_SKID] && !RampCarLoopSound(handles[HANDLE_SKID], float(speed), dt, 0))
            StopCarSound(handles[HANDLE_SKID]);
    } else {
        const int32_t event = gSkidSoundByMaterial[kind];
        if (handles[HANDLE_SKID] && handles[HANDLE_SKID]->soundType != event) StopCarSound(handles[HANDLE_SKID]);
        if (!handles[HANDLE_SKID]) StartCarLoop(car, body, event, speed * 2 + 15000, 0, &handles[HANDLE_SKID]);
    }
    car.soundSkidKind = kind;

    // 4. Steering servo, heard for the viewed car and the split-screen drivers.
    if (player == gViewPlayer || (player->type == PLAYER_LOCAL && gSplitRaceActive)) {
        if (std::fabs(car.steer - car.prevSteer) > 0.01f) car.servoLevel = std::min(1.0f, car.servoLevel + dt * 8.0f);
        else car.servoLevel = std::max(0.0f, car.servoLevel - dt * 8.0f);
    }
    if (car.servoLevel == 0.0f || frontend) StopCarSound(handles[HANDLE_SERVO]);
    else if (!handles[HANDLE_SERVO]) StartCarLoop(car, body, SOUND_SERVO, 22050, 127, &handles[HANDLE_SERVO]);

    // 5. Rolling volume follows the speed: it rises a step a frame and falls at once.
    if (SOUND_SLOT* rolling = handles[HANDLE_ROLLING]) {
        const int32_t step = std::max(1, int32_t(std::min(dt * 600.0f, 1.0e6f)));
        if (SoundInstance* inst = GetSoundInstance(rolling)) {
            const float target = std::clamp(float(speed / 10) / 127.0f, 0.0f, 1.0f);
            inst->volume = std::min(inst->volume + float(step) / 127.0f, target);
        }
        SetSoundFrequency(rolling, speed * 5 + 20000);
        UpdateSoundInstanceMix(rolling);
    }

    // 6. Skid ramp.
    if (handles[HANDLE_SKID] && kind != -1) RampCarLoopSound(handles[HANDLE_SKID], float(speed), dt, 1);

    // 7. Servo pitch: higher with the level, lower while steering back.
    if (SOUND_SLOT* servo = handles[HANDLE_SERVO]) {
        const int32_t frequency = int32_t(car.servoLevel * 10000.0f) - (car.prevSteer > car.steer ? 5000 : 0) + 22050;
        SetSoundFrequency(servo, frequency);
        if (SoundInstance* inst = GetSoundInstance(servo)) {
            const float target = std::clamp(float(int32_t(car.servoLevel * 127.0f)) / 127.0f, 0.0f, 1.0f);
            inst->volume = std::min(inst->volume + 1.0f, target);
        }
        UpdateSoundInstanceMix(servo);
    }

    // 8.
    car.prevEngine = car.engine;
}
