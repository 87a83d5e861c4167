// Ghosts in whole Time Trials on the generated track_00, the player's car
// steered by the CPU driver: a two-lap trial keeps a lap as the ghost and
// writes the ghost file at its teardown; the next trial loads it and shows
// the ghost car where the stored samples put it, and drives the player's car
// exactly as a trial without the file does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/ai_driver.h"
#include "objects/world_object.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/file_access.h"
#include "race/race_fixture.h"
#include "race/race_services.h"
#include "replay/ghost_cars.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"

namespace fs = std::filesystem;

namespace {

class GhostRace : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        kstest::RaceFixture::SetUp();
        saveDir_ = gSaveDirectory;
        gSaveDirectory = saves_.path().string();
    }
    void TearDown() override
    {
        kstest::RaceFixture::TearDown();
        gSaveDirectory = saveDir_;
    }

    void LoadTrial()
    {
        gMenuRaceOptions.trialGhost = 1;
        SetUpRace(GAME_MODE_TIME_TRIAL);
        ASSERT_EQ(LoadRace(), "");
        GiveCpuControlSource(gViewPlayer);
        gViewPlayer->readControls = ControlAiCar;
    }

    // The stored ghost's pose at race time t, as the ghost car should show it.
    static VECTOR3 StoredPoseAt(uint32_t t)
    {
        const GHOST_SAMPLE* s = gGhostBuffers.storedSamples;
        const int32_t n = gGhostBuffers.stored->sampleCount;
        auto at = [&](int32_t i) { return VECTOR3{float(s[i].pos[0]), float(s[i].pos[1]), float(s[i].pos[2])}; };
        if (t <= s[0].timeMs) return at(0);
        for (int32_t i = 0; i + 1 < n; ++i) {
            if (t <= s[i + 1].timeMs) {
                const float f = float(t - s[i].timeMs) / float(s[i + 1].timeMs - s[i].timeMs);
                return at(i) + (at(i + 1) - at(i)) * f;
            }
        }
        return at(n - 1);
    }

    kstest::ScratchDir saves_;
    std::string saveDir_;
};

TEST_F(GhostRace, ATrialWritesItsGhostAndTheNextTrialShowsIt)
{
    const fs::path file = saves_.path() / "times" / "Normal" / "track_00.LapLocal";
    LoadTrial();
    ASSERT_TRUE(gGhostsEnabled);
    EXPECT_FALSE(gGhostValid);
    EXPECT_EQ(gGhostCar, nullptr);
    // Every kept sample lies close to the car pose it was taken from.
    int32_t checked = 0;
    for (int frame = 0; frame < 9000 && gViewPlayer->car.lapsDone < 2; ++frame) {
        const int32_t before = gGhostBuffers.recording->sampleCount;
        const int32_t laps = gViewPlayer->car.lapsDone;
        StepFrame();
        const int32_t after = gGhostBuffers.recording->sampleCount;
        if (gViewPlayer->car.lapsDone != laps || after != before + 1) continue;
        const GHOST_SAMPLE& s = gGhostBuffers.recordingSamples[before];
        const RIGID_BODY& b = gViewPlayer->body->body;
        EXPECT_NEAR(s.pos[0], b.pos.x, 1.0f);
        EXPECT_NEAR(s.pos[1], b.pos.y, 1.0f);
        EXPECT_NEAR(s.pos[2], b.pos.z, 1.0f);
        const float q[4] = {b.quat.x, b.quat.y, b.quat.z, b.quat.w};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(GhostQuatComponent(s.quat[i]), q[i], 0.01f);
        ++checked;
    }
    ASSERT_EQ(gViewPlayer->car.lapsDone, 2);
    EXPECT_GT(checked, 20);
    EXPECT_TRUE(gGhostValid);
    ASSERT_NE(gGhostCar, nullptr) << "the kept lap shows at the second lap's start";
    FreeRace();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), GHOST_FILE_BYTES);

    // The next trial shows the ghost; frame by frame it stands on the stored lap.
    LoadTrial();
    ASSERT_TRUE(gGhostValid);
    ASSERT_NE(gGhostCar, nullptr);
    const uint32_t lap = gGhostBuffers.stored->lapTimeMs;
    ASSERT_GT(lap, 5000u) << "a lap of track_00 driven";
    ASSERT_GT(gGhostBuffers.stored->sampleCount, 10);
    std::vector<VECTOR3> withGhost;
    for (int frame = 0; frame < 9000 && gViewPlayer->car.lapsDone < 1; ++frame) {
        StepFrame();
        withGhost.push_back(gViewPlayer->body->body.pos);
        // The frame's last step moved the ghost at the clock it started with.
        const uint32_t clock = gRaceClockMs >= PHYSICS_STEP_MS ? gRaceClockMs - PHYSICS_STEP_MS : 0;
        const uint32_t t = gViewPlayer->progress.timingPending ? 0 : clock;
        if (t > lap) continue;
        const VECTOR3 expected = StoredPoseAt(t);
        const VECTOR3 shown = gGhostCar->body->body.pos;
        ASSERT_NEAR(shown.x, expected.x, 0.01f) << "at " << t << " ms";
        ASSERT_NEAR(shown.y, expected.y, 0.01f) << "at " << t << " ms";
        ASSERT_NEAR(shown.z, expected.z, 0.01f) << "at " << t << " ms";
    }
    ASSERT_EQ(gViewPlayer->car.lapsDone, 1);
    EXPECT_GT(withGhost.size(), size_t(lap / 16));
    std::printf("ghost lap %u ms, %d samples, first trial lap driven again in %zu frames\n", lap,
                gGhostBuffers.stored->sampleCount, withGhost.size());
    // A ghost of a car that is not installed shows the fallback car.
    ASSERT_TRUE(IsCarInstalled(GHOST_FALLBACK_CAR));
    gGhostBuffers.stored->carIndex = 9999;
    PLAYER_SLOT* shown = SpawnGhostCar();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->car.carInfoIndex, GHOST_FALLBACK_CAR);
    FreeRace();

    // Without the file the player's car drives the same lap.
    fs::remove(file);
    LoadTrial();
    EXPECT_EQ(gGhostCar, nullptr);
    for (size_t i = 0; i < withGhost.size(); ++i) {
        StepFrame();
        const VECTOR3 p = gViewPlayer->body->body.pos;
        ASSERT_TRUE(p.x == withGhost[i].x && p.y == withGhost[i].y && p.z == withGhost[i].z) << "frame " << i;
    }
}

} // namespace
