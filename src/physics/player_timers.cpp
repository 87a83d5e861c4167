// The player's timers (stun, flash, bomb, star, aerial growth), the impact
// sound, the perfect start, the weapon roulette and lock-on, and car 22's
// wheel flip.
#include <algorithm>
#include <climits>
#include <cmath>

#include "audio/sound_events.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "physics/player_frame.h"
#include "platform/frame_clock.h"
#include "race/race_clock.h"
#include "race/session_state.h"
#include "replay/replay_services.h"
#include "vehicle/car_info.h"

namespace {

constexpr float kImpactSoundThreshold = 500.0f;
constexpr float kPerfectStartSpeed = 89.4454345703125f;   // 1 unit of the car files' speeds
constexpr float kLockRange = 6000.0f;
constexpr float kLockMinDistance = 100.0f;
constexpr float kLockHeightWeight = 5.0f;
constexpr float kLockConeOffset = 0.25f;
constexpr float kNoLockScore = -1000000.0f;

void PlayImpactSound(const CAR& car, WORLD_OBJECT* body, float strength)
{
    // The play calls take volumes up to 127; a harder impact is as loud as that.
    const int32_t volume = strength >= 1270.0f ? 127 : int32_t(strength) / 10;
    // The sound layer hands this one-shot to a recording replay.
    const SOUND_SLOT* emitter = car.soundHandles[0];
    if (emitter && emitter->owner) PlayCarSoundEvent(SOUND_IMPACT, 0, body, nullptr, 22050, volume);
    else PlaySoundEvent(SOUND_IMPACT, 0, nullptr, 22050, volume);
}

void UpdatePerfectStart(PLAYER_SLOT* player)
{
    if (gCountdownMs > 0) {
        if (player->controls.previousThrottle < 0 && player->startBoostMark == 0)
            player->startBoostMark = gCountdownMs;
        return;
    }
    if (player->startBoostMark == 0) return;
    if (IsPerfectStartMark(player->startBoostMark)) {
        RIGID_BODY& rb = player->body->body;
        const VECTOR3 impulse = MatrixRow(rb.matrix, 2) * (rb.mass * kPerfectStartSpeed * 5.0f);
        const VECTOR3 centre{0.0f, 0.0f, 0.0f};
        ApplyImpulseAtPoint(&rb, &impulse, &centre);
    }
    player->startBoostMark = 0;
}

void UpdateLockOn(PLAYER_SLOT* player)
{
    const RIGID_BODY& self = player->body->body;
    const VECTOR3 look = MatrixRow(self.matrix, 2);
    float bestScore = kNoLockScore;
    WORLD_OBJECT* target = nullptr;
    for (PLAYER_SLOT* other = gPlayerList; other; other = other->next) {
        if (other == player || other->type == PLAYER_NONE || other->type == PLAYER_GHOST || !other->body) continue;
        VECTOR3 offset = other->body->body.pos - self.pos;
        offset.y *= kLockHeightWeight;
        const float d = VectorLength(offset);
        if (d > kLockRange || d < kLockMinDistance) continue;
        const VECTOR3 u = d > 0.00001f ? offset * (1.0f / d) : VECTOR3{0.0f, 0.0f, 0.0f};
        const float f = DotProduct(u, look) - kLockConeOffset;
        if (d > f * kLockRange || f < 0.0f) continue;
        const float score = kLockRange / (d + 200.0f) * (f * f * f * f);
        if (score > bestScore) {
            bestScore = score;
            target = other->body;
        }
    }
    if (target == player->lockTarget) player->lockTime += gFrameDt;
    else player->lockTime = 0.0f;
    player->lockTarget = target;
}

// The sign of a value as -1, 0 or 1.
int Sign(float v) { return (v > 0.0f) - (v < 0.0f); }

} // namespace

void UpdatePlayerTimers(PLAYER_SLOT* player)
{
    WORLD_OBJECT* body = player->body;
    if (!body) return;
    CAR& car = player->car;
    const float dt = gFrameDt;

    if (car.stunTime > -3.0f) car.stunTime = std::max(-3.0f, car.stunTime - dt);

    const int32_t flashStep = int32_t(std::clamp(dt * 2000.0f, 0.0f, float(INT32_MAX / 2)));
    if (car.flashLevel > 0) car.flashLevel = std::max(0, car.flashLevel - flashStep);
    else if (car.flashLevel < 0) car.flashLevel = std::min(0, car.flashLevel + flashStep);

    if (car.bombPassCooldown > 0.0f) car.bombPassCooldown -= dt;
    if (car.starTimer > 0.0f) car.starTimer -= dt;
    car.upTimer += dt;

    car.aerialGrowth = std::min(1.0f, car.aerialGrowth + dt);
    if (!car.bombCarried && car.modelSet) car.aerial.aerialSectionLength = car.aerialGrowth * car.modelSet->aerialLength;

    if (body->body.impactStrength > kImpactSoundThreshold) PlayImpactSound(car, body, body->body.impactStrength);
    body->body.impactFlag = 0;
    body->body.impactStrength = 0.0f;

    if (player->type == PLAYER_LOCAL) UpdatePerfectStart(player);
}

float RoulettePosition(float target, float timeLeft)
{
    const float x = target + 22.0f - 0.34375f * timeLeft * timeLeft * timeLeft;
    if (!std::isfinite(x)) return 0.0f;
    // One floor step brings any value into range, however far out it lies.
    const float wrapped = x - 11.0f * std::floor(x / 11.0f);
    return wrapped >= 0.0f && wrapped < 11.0f ? wrapped : 0.0f;
}

void UpdateWeaponRoulette(PLAYER_SLOT* player)
{
    if (!player->body) return;
    float& t = player->rouletteTime;
    if (t > 0.0f && !gEventReplay.playing) {
        t = std::max(0.0f, t - gFrameDt);
        player->rouletteItem = RoulettePosition(player->rouletteTarget, t);
        if (t == 0.0f && gSession.gameMode != GAME_MODE_REPLAY) {
            // The target may come from a peer's snapshot: only a weapon 0..10 is given.
            const float weapon = player->rouletteTarget + 0.5f;
            if (weapon >= 0.0f && weapon < 11.0f) GivePickup(player, int32_t(weapon), 0);
            player->ai.aiWeaponTimer = 0.0f;
        }
    }
    if (player->needsLock) UpdateLockOn(player);
}

void FlipWheelsWhenInverted(CAR* car)
{
    if (!car->body || !gCarInfo || car->carInfoIndex < 0 || car->carInfoIndex >= gCarCount) return;
    const float up = car->body->body.matrix.m[1][1];
    const bool upsideDown = up < -0.85f;
    if (!upsideDown && !(up > 0.85f)) return;

    // Whether the ratios are turned now: the first ratio of the car's own
    // that is not 0 against the wheel's present one.
    const CAR_INFO& info = gCarInfo[car->carInfoIndex];
    int own = 0, now = 0;
    for (int i = 0; i < CAR_WHEEL_COUNT && own == 0; ++i) {
        if ((own = Sign(info.wheel[i].steerRatio)) != 0) now = Sign(car->wheels[i].steerRatio);
        else if ((own = Sign(info.wheel[i].engineRatio)) != 0) now = Sign(car->wheels[i].engineRatio);
    }
    if (own == 0) return;   // nothing to turn
    const bool turned = now != own;
    if (turned == upsideDown) return;
    for (WHEEL& w : car->wheels) {
        w.steerRatio = -w.steerRatio;
        w.engineRatio = -w.engineRatio;
    }
}
