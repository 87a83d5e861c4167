#include "devtools/gameplay_scenarios.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "audio/audio_services.h"
#include "audio/sound_events.h"
#include "objects/piano.h"
#include "objects/pickups.h"
#include "objects/shockwave.h"
#include "objects/sparks.h"
#include "objects/sprinkler.h"
#include "objects/world_object.h"
#include "platform/frame_clock.h"
#include "race/race_setup.h"
#include "scene/world_callbacks.h"

namespace {

// A sprinkler built from zeroed records, its head about to swing back: the
// click is armed and the previous swing lies above any swing of a still step.
struct TEST_SPRINKLER {
    WORLD_OBJECT object{};
    SPRINKLER_DATA data{};

    TEST_SPRINKLER()
    {
        object.type = OBJECT_TYPE_SPRINKLER;
        object.model = -1;
        object.cell = -1;
        object.body.matrix = gIdentityMatrix;
        object.data = &data;
    }
    void Swing(float pressure, float pressureTimer)
    {
        data.soundArmed = 1;
        data.previousSwing = 1.0f;
        data.pressure = pressure;
        data.pressureTimer = pressureTimer;
        MoveSprinkler(&object);
    }
};

void EmptySoundLog()
{
    StopAllSounds();
    ResetSoundEventLog();
    gSoundEventLogging = true;
}

} // namespace

void TestPcSoundEvents()
{
    const float savedDt = gFrameDt;
    EmptySoundLog();
    PlaySound3D(PIANO_NOTE_SOUND, 0, 0.0f, 0.0f, 0.0f, nullptr, 12000, 127);
    int32_t firstAbove = 0;
    while (firstAbove < PIANO_BLACK_KEYS && kPianoBlackPositions[firstAbove] <= 4) ++firstAbove;
    PlaySound3D(PIANO_NOTE_SOUND, 0, 0.0f, 0.0f, 0.0f, nullptr, 15200 + 800 * firstAbove, 127);
    ExpectSoundEventCount(PIANO_NOTE_SOUND, 12000, 127, 0, 1);
    ExpectSoundEventCount(PIANO_NOTE_SOUND, 17600, 127, 0, 1);

    EmptySoundLog();
    gFrameDt = 0.0f;   // nothing moves: only the swing-back click is heard
    TEST_SPRINKLER sprinkler;
    sprinkler.Swing(0.4f, 0.0f);
    sprinkler.Swing(1.0f, 1.0f);
    ExpectSoundEventCount(SPRINKLER_CLICK_SOUND, 22050, 50, 0, 1);
    ExpectSoundEventCount(SPRINKLER_CLICK_SOUND, 22050, 127, 0, 1);
    ExpectSoundEventCount(34, -1, -1, -1, 0);

    EmptySoundLog();
    sprinkler.Swing(1.0f, 1.0f);
    ExpectSoundEventCount(SPRINKLER_CLICK_SOUND, 22050, 127, 0, 1);

    gFrameDt = savedDt;
    StopAllSounds();
    std::printf("PASS original piano and sprinkler handlers use PC sound parameters\n");
    std::fflush(stdout);
}

void TestPickupDistribution()
{
    const int32_t savedEntries = gRaceSetup.entryCount;
    NormalisePickupWeights();
    int16_t normalised[4][11];
    static_assert(sizeof normalised == 88, "the four rows with their totals");
    std::memcpy(normalised, gPickupWeights, sizeof normalised);

    for (int32_t entries = 1; entries <= 6; ++entries) {
        gRaceSetup.entryCount = entries;
        BuildPickupWeights();
        BuildPickupWeights();
        if (std::memcmp(normalised, gPickupWeights, sizeof normalised) != 0)
            throw std::runtime_error("Race restart renormalized pickup weights");

        // Place `entries` stands for a CPU driver and reads row 100.
        for (int32_t place = 0; place <= entries; ++place) {
            const bool cpu = place == entries;
            long counts[11] = {};
            for (int32_t v = 0; v < 32768; ++v) counts[SelectPickupWeapon(place, cpu, v)]++;

            int32_t spread = 0;
            for (long c : counts) spread += c > 1;
            if (spread < 10) throw std::runtime_error("Pickup distribution collapsed");
            if ((place == 0 || cpu) && counts[10] > 1)
                throw std::runtime_error("Leader/CPU incorrectly receives global stars");
            if (entries == 6 && place == 5 && (counts[10] < 1500 || counts[10] > 1800))
                throw std::runtime_error("Last-place star probability differs from PC weights");
            if (entries == 6) {
                std::printf("PICKUP %s %ld:", cpu ? "CPU" : "position", long(place));
                for (long c : counts) std::printf(" %ld", c);
                std::printf("\n");
            }
        }
    }
    gRaceSetup.entryCount = savedEntries;
    BuildPickupWeights();
    std::printf("PASS exhaustive 15-bit pickup selection, 1-6 players, every race position and CPU, repeated "
                "initialization\n");
    std::fflush(stdout);
}

namespace {

// A shockwave built from zeroed records, as its init leaves one flying.
struct TEST_SHOCKWAVE {
    WORLD_OBJECT object{};
    SHOCKWAVE data{};

    TEST_SHOCKWAVE(float age, float speed)
    {
        data.moving = 1;
        data.age = age;
        data.radius = SHOCKWAVE_RADIUS;
        object.type = OBJECT_TYPE_SHOCKWAVE;
        object.model = -1;
        object.cell = -1;
        object.body.matrix = gIdentityMatrix;
        object.body.vel = {0.0f, 0.0f, speed};
        object.data = &data;
    }
    bool Alive() const { return data.moving != 0; }
    void Update()
    {
        ClearWorldCallbacks();
        UpdateShockwave(&object);
        ClearWorldCallbacks();
    }
};

} // namespace

void TestShockwave()
{
    const float savedDt = gFrameDt;
    for (const int fps : {30, 60, 144, 600, 2000}) {
        ResetSparks();
        TEST_SHOCKWAVE wave(0.0f, SHOCKWAVE_SPEED);
        gFrameDt = 1.0f / float(fps);
        double pending = 0.0;
        for (int frame = 0; frame < fps * 3 / 2; ++frame) {
            pending += double(gFrameDt);
            for (; pending >= 0.01; pending -= 0.01) wave.object.body.pos.z += 60.0f;   // 100 Hz at 6000 a second
            wave.Update();
            if (!wave.Alive()) throw std::runtime_error("Moving shockwave expired between physics steps");
        }
        if (gSparkCount < 299 || gSparkCount > 301)
            throw std::runtime_error("Shockwave trail emission depends on frame rate");
        std::printf("PASS shockwave alive with %d trail particles at %d FPS / 100 Hz physics\n", int(gSparkCount), fps);
    }

    gFrameDt = 0.001f;
    {
        TEST_SHOCKWAVE grace(0.1f, 0.0f);
        grace.Update();
        if (!grace.Alive()) throw std::runtime_error("Shockwave launch grace period lost");
        TEST_SHOCKWAVE blocked(0.3f, 0.0f);
        blocked.Update();
        if (blocked.Alive()) throw std::runtime_error("Blocked shockwave did not expire");
    }
    {
        TEST_SHOCKWAVE boundary(0.3f, SHOCKWAVE_STOPPED_SPEED);
        boundary.Update();
        if (!boundary.Alive()) throw std::runtime_error("Shockwave speed boundary changed");
        TEST_SHOCKWAVE old(2.0f, SHOCKWAVE_SPEED);
        old.Update();
        if (old.Alive()) throw std::runtime_error("Shockwave maximum lifetime lost");
    }
    gFrameDt = savedDt;
    ResetSparks();
    std::printf("PASS shockwave launch grace, stopped projectile, speed threshold and maximum lifetime\n");
    std::fflush(stdout);
}
