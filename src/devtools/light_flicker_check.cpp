/*
 * Checks that light flicker keeps time with elapsed seconds, not frames drawn. The random
 * generator serves as the counter: after reseeding, the next value drawn shows how many draws
 * UpdateLights made. Light 0 is run alone at several frame rates, then paused, then with a zero
 * divisor, while a guard object holds the state to put back.
 */
#include "devtools/render_checks.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "scene/dynamic_lights.h"

namespace {

constexpr uint32_t kSeed = 1234;

// The light table, the frame time and the dynamic-lights option as they were,
// put back also when the check fails.
struct LIGHT_TABLE_GUARD {
    // The copies are taken on construction, so the guard must exist before the first change to the
    // table or options.
    std::vector<LIGHT> lights{gLights, gLights + LIGHT_COUNT};
    float frameDt = gFrameDt;
    int32_t dynamicLights = gRenderOptions.dynamicLights;
    ~LIGHT_TABLE_GUARD() {
        std::memcpy(gLights, lights.data(), sizeof(LIGHT) * LIGHT_COUNT);
        gFrameDt = frameDt;
        gRenderOptions.dynamicLights = dynamicLights;
    }
};

void ClearLightFlags() {
    for (LIGHT& light : gLights) light.flags = 0;
}

// Light 0 alone: a zeroed light with the flags and divisor given.
void SetOnlyLight(uint8_t flags, uint8_t divisor) {
    ClearLightFlags();
    std::memset(&gLights[0], 0, sizeof(LIGHT));
    gLights[0].flags = flags;
    gLights[0].flickerDivisor = divisor;
    gLights[0].reach = 180.0f;
}

} // namespace

void TestLightFlicker() {
    LIGHT_TABLE_GUARD guard;
    gRenderOptions.dynamicLights = 1;

    // The values a second of flicker leaves next: after 59 or 60 decisions.
    ks::gPresentationRandom.Seed(kSeed);
    // Discards 59 draws, so after59 is the 60th value of the sequence and after60 the 61st.
    for (int i = 0; i < 59; ++i) ks::gPresentationRandom.Next();
    const int after59 = ks::gPresentationRandom.Next();
    const int after60 = ks::gPresentationRandom.Next();

    for (int fps : {30, 60, 90, 144, 240, 706, 1000, 2000}) {
        // A fraction left from the previous rate could shift the number of decisions in this
        // second.
        gLightFlickerClock = 0.0;
        SetOnlyLight(LIGHT_FLICKER | LIGHT_WORLD, 255);
        gFrameDt = 1.0f / float(fps);
        ks::gPresentationRandom.Seed(kSeed);
        // At 30 FPS these 30 updates must make 59 or 60 draws, about two each; at 2000 FPS, about
        // one every 33 updates.
        for (int frame = 0; frame < fps; ++frame) UpdateLights();
        const int next = ks::gPresentationRandom.Next();
        if (next != after59 && next != after60) throw std::runtime_error("Light flicker cadence depends on render FPS");

        gFrameDt = 0.0f;
        ks::gPresentationRandom.Seed(kSeed);
        const int first = ks::gPresentationRandom.Next();
        ks::gPresentationRandom.Seed(kSeed);
        const uint8_t flags = gLights[0].flags;
        // With no time passing, even one draw would move the sequence past its first value.
        for (int frame = 0; frame < 100; ++frame) UpdateLights();
        if (gLights[0].flags != flags || ks::gPresentationRandom.Next() != first)
            throw std::runtime_error("Paused light flicker advanced");
    }

    SetOnlyLight(LIGHT_FLICKER, 0);
    gFrameDt = 1.0f / 60.0f;
    UpdateLights();
    if (!(gLights[0].flags & LIGHT_OFF)) throw std::runtime_error("Zero-speed flicker did not safely toggle");

    ClearLightFlags();
    std::memcpy(gLights, guard.lights.data(), sizeof(LIGHT) * LIGHT_COUNT);
    gFrameDt = 0.0f;
    UpdateLights();
    std::printf("PASS flicker: fixed cadence at 30-2000 FPS, pause and zero speed\n");
    std::fflush(stdout);
}
