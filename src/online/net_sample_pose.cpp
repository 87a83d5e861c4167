// The pose of a sample-driven car (player type 5) from the newest sample of
// its ring: the event ring's playback and the benchmark fill the samples, and
// the car's move applies each new one once, before it integrates.
#include "online/online_services.h"

#include <cmath>

#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/maths.h"

void ApplyLatestNetSample(WORLD_OBJECT* carBody)
{
    PLAYER_SLOT* player = carBody->owner;
    if (!player) return;
    CAR& car = player->car;
    REMOTE_CAR_SAMPLE& newest = car.samples[car.sampleIndex[CAR_SAMPLE_COUNT - 1]];
    if (!newest.fresh) return;
    RIGID_BODY& b = carBody->body;
    b.pos = newest.pos;
    b.vel = newest.vel;
    b.angVel = newest.angVel;
    QUAT q = newest.quat;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 1e-5f) q = {q.x / length, q.y / length, q.z / length, q.w / length};
    b.quat = q;
    QuaternionToMatrix(&b.quat, &b.matrix);
    newest.fresh = 0;
}
