// The splash: 150 water sheets in a ring that fly up and out and fall back.
#include <cmath>

#include "objects/object_frame.h"
#include "objects/water_objects.h"
#include "objects/world_object.h"
#include "physics/projection.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/effect_polys.h"

namespace {

constexpr float kSheetGravity = 384.0f;    // units per second per second, +Y down
constexpr int16_t kSplashPage = 87;

float Unit() { return ks::gPresentationRandom.Unit(); }

void MakeSheet(SPLASH_PARTICLE& p, const WORLD_OBJECT* splash)
{
    const float a = Unit() * kTwoPi;
    const float c = std::cos(a), s = std::sin(a);
    const MATRIX3 turn{{{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}}};
    MATRIX3 m;
    RotateMatrix(&splash->body.matrix, &turn, &m);
    const VECTOR3 m0 = MatrixRow(m, 0), m1 = MatrixRow(m, 1), m2 = MatrixRow(m, 2);

    const float r = Unit() * 80.0f;
    const float half = Unit() * (0.666f * r) + 8.0f;
    const float h = -4.0f * half;
    const VECTOR3 at = splash->body.pos;
    p.corners[0] = m0 * -half + m1 * h + m2 * (1.8f * r) + at;
    p.corners[1] = m0 * half + m1 * h + m2 * (1.8f * r) + at;
    p.corners[2] = m0 * half + m2 * r + at;
    p.corners[3] = m0 * -half + m2 * r + at;

    const float speed = Unit() * 256.0f + 128.0f;
    // The launch runs up the sheet's own slope, from corner 3 to corner 0. The constant 8 in half
    // keeps h at -32 or beyond, so there is always a length to normalise.
    const VECTOR3 v = NormalizeVector(p.corners[0] - p.corners[3]) * speed;
    // Separate jitter for each corner, up to 16 per axis, makes the sheet stretch and twist in
    // flight.
    for (VECTOR3& cv : p.velocities) {
        cv.x = v.x + (Unit() * 32.0f - 16.0f);
        cv.y = v.y + (Unit() * 32.0f - 16.0f);
        cv.z = v.z + (Unit() * 32.0f - 16.0f);
    }
    p.age = 0.0f;
    p.frameRate = (Unit() * 0.5f + 1.0f) * 16.0f;
}

} // namespace

int InitSplash(WORLD_OBJECT* splash, const OBJECT_INIT_RECORD*)
{
    SPLASH_DATA& d = *static_cast<SPLASH_DATA*>(splash->data);
    d.liveCount = SPLASH_PARTICLE_COUNT;
    splash->onFrame = UpdateSplash;
    splash->onDraw = DrawSplashParticles;
    SetObjectNoCollision(splash);
    for (SPLASH_PARTICLE& p : d.particles) MakeSheet(p, splash);
    return 1;
}

void UpdateSplash(WORLD_OBJECT* splash)
{
    SPLASH_DATA& d = *static_cast<SPLASH_DATA*>(splash->data);
    const float dt = gFrameDt;
    for (SPLASH_PARTICLE& p : d.particles) {
        // A finished sheet is skipped from then on, so it lowers liveCount just once and the
        // object goes when the last sheet ends.
        if (p.age >= SPLASH_LAST_FRAME) continue;
        p.age += p.frameRate * dt;
        if (p.age >= SPLASH_LAST_FRAME) {
            --d.liveCount;
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            p.velocities[i].y += kSheetGravity * dt;
            p.corners[i] = p.corners[i] + p.velocities[i] * dt;
        }
    }
    if (d.liveCount <= 0) DestroyObject(splash);
}

void DrawSplashParticles(WORLD_OBJECT* splash)
{
    const SPLASH_DATA& d = *static_cast<const SPLASH_DATA*>(splash->data);
    EFFECT_SPRITE sprite{};
    sprite.texturePage = kSplashPage;
    sprite.v = 1.0f / 256.0f;
    sprite.du = 14.0f / 256.0f;
    sprite.dv = 30.0f / 256.0f;
    for (const SPLASH_PARTICLE& p : d.particles) {
        if (p.age >= SPLASH_LAST_FRAME) continue;
        // Animation frames sit 16 texels apart; starting 1 texel in and spanning 14 leaves a texel
        // free on both sides. Age 2.4 rounds to frame 2, so u = 33/256.
        sprite.u = float(16 * RoundHalfEven(p.age) + 1) / 256.0f;
        // The grey level drops by 8 per frame of age; blending is additive, so a darker sheet is a
        // fainter one.
        const uint32_t g = uint32_t(RoundHalfEven((SPLASH_LAST_FRAME - p.age) * 8.0f)) & 0xff;
        sprite.colour = g << 16 | g << 8 | g;
        AddClippedEffectQuad(p.corners, &gViewMatrix, &gViewTranslation, &sprite, EFFECT_ADDITIVE, 0.0f, 0);
    }
}
