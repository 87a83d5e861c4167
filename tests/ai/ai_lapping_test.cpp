// CPU fields race to the finish on every generated circuit, both ways round:
// whole races with nothing drawn, a fixed seed and the first difficulty row,
// every car driven by the CPU. Every car must finish in a time its own top
// speed allows, a field of one car must stay together, cars must seldom need
// putting back, and nothing may turn non-finite on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "frontend/player_settings_values.h"
#include "level/level_queries.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/race_fixture.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"
#include "vehicle/opponent_choice.h"

namespace {

constexpr uint32_t kFrameMs = 16;

struct CIRCUIT {
    const char* folder;
    bool reversed;
};

std::string CircuitName(const testing::TestParamInfo<CIRCUIT>& info)
{
    return std::string(info.param.folder) + (info.param.reversed ? "_reversed" : "_forward");
}

const CIRCUIT kCircuits[] = {
    {"track_00", false}, {"track_00", true}, {"track_01", false}, {"track_01", true}, {"track_02", false},
    {"track_02", true},  {"track_03", false}, {"track_03", true}, {"track_04", false}, {"track_04", true},
    {"track_05", false}, {"track_05", true},  {"track_06", false}, {"track_06", true}, {"track_07", false},
    {"track_07", true},  {"track_08", false}, {"track_08", true},  {"track_09", false}, {"track_09", true},
    {"track_10", false}, {"track_10", true},  {"track_11", false}, {"track_11", true},  {"track_12", false},
    {"track_12", true},  {"track_20", false}, {"track_20", true},  {"velmorin", false}, {"velmorin", true},
    {"marlowisk", false}, {"marlowisk", true},
};

bool Finite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class AiLapping : public kstest::RaceFixture {
protected:
    struct CPU_CAR {
        PLAYER_SLOT* slot;
        // The laps are counted here, on a progress record of the test's own
        // that follows the car's body, so that the count does not depend on
        // the race timers of the game; the finish is the moment the last lap
        // is completed, in race time after the countdown.
        std::unique_ptr<PLAYER_SLOT> shadow;
        int32_t laps = 0;
        uint32_t finishMs = 0;
    };
    struct RESULT {
        std::vector<CPU_CAR> cpu;   // in creation order
        int32_t putBacks = 0;
        bool finite = true;
        std::string firstNonFinite;
    };

    // Sets up and loads a race of `mode` on the level, makes every car (but
    // the local one with `keepHuman`) a CPU car, and races until every CPU
    // car has done its laps or `limitSeconds` of race time have passed.
    RESULT Race(int32_t mode, const char* folder, bool reversed, int32_t cars, int32_t laps, float limitSeconds,
                bool keepHuman = false)
    {
        RESULT r;
        gMenuRaceOptions.track = FindLevelIndex(folder);
        EXPECT_GE(gMenuRaceOptions.track, 0) << folder;
        gMenuRaceOptions.reverse = reversed ? 1 : 0;
        gMenuRaceOptions.cars = cars;
        gMenuRaceOptions.laps = laps;
        SetUpRace(mode);
        const std::string error = LoadRace();
        EXPECT_EQ(error, "");
        if (!error.empty()) return r;
        SelectAiProfile(0);
        for (PLAYER_SLOT* p : Players()) {
            if (p->type == PLAYER_LOCAL && keepHuman) continue;
            if (p->type != PLAYER_CPU) {
                // Held on the grid like the others until the start, and no keyboard for it.
                const auto held = p->body->onMove;
                SetPlayerType(p, PLAYER_CPU);
                SetControlSource(p, CONTROL_SOURCE_NONE);
                p->body->onMove = held;
            }
            CPU_CAR c;
            c.slot = p;
            c.shadow = std::make_unique<PLAYER_SLOT>();
            c.shadow->type = PLAYER_CPU;
            c.shadow->body = p->body;
            ResetRaceProgress(&c.shadow->progress);
            UpdateCarZone(c.shadow.get());
            ComputeRaceProgress(c.shadow.get(), nullptr);
            r.cpu.push_back(std::move(c));
        }
        uint32_t raceMs = 0;
        const int limitFrames = int(limitSeconds * 1000.0f / float(kFrameMs)) + 400;   // and the countdown
        for (int f = 0; f < limitFrames; ++f) {
            for (CPU_CAR& c : r.cpu) c.slot->progress.resetChecked = 0;
            StepFrame(kFrameMs);
            const bool racing = gCountdownMs == 0 && gRaceStarted;
            if (racing) raceMs += kFrameMs;
            gFrameDt = float(kFrameMs) / 1000.0f;
            for (CPU_CAR& c : r.cpu) {
                PLAYER_SLOT* p = c.slot;
                // Until the per-frame player update runs the reset checks, the test does.
                if (!p->progress.resetChecked) CheckCarNeedsReset(p);
                UpdateCarZone(c.shadow.get());
                if (ComputeRaceProgress(c.shadow.get(), nullptr) && racing && ++c.laps == laps)
                    c.finishMs = raceMs;
                const RIGID_BODY& b = p->body->body;
                if (r.finite && !(Finite(b.pos) && Finite(b.vel) && Finite(b.angVel))) {
                    r.finite = false;
                    r.firstNonFinite = std::string(p->playerName) + " at frame " + std::to_string(f);
                }
            }
            if (std::all_of(r.cpu.begin(), r.cpu.end(), [](const CPU_CAR& c) { return c.finishMs != 0; })) break;
        }
        for (const CPU_CAR& c : r.cpu) r.putBacks += gCarPutBacks[c.slot->index];
        return r;
    }

    // The time a car of this top speed needs for the laps at 0.3 of it, and 20 s.
    static float AllowedSeconds(const PLAYER_SLOT* p, int32_t laps)
    {
        return float(laps) * gLapLength / (0.3f * p->car.baseTopSpeed) + 20.0f;
    }

    static std::string Describe(const CPU_CAR& c)
    {
        const PLAYER_SLOT* p = c.slot;
        return std::string(p->playerName) + " (car " + std::to_string(p->car.carInfoIndex) + ", top speed " +
               std::to_string(int(p->car.baseTopSpeed)) + ", laps " + std::to_string(c.laps) + ", put back " +
               std::to_string(gCarPutBacks[p->index]) + "x, at " + std::to_string(int(p->body->body.pos.x)) + " " +
               std::to_string(int(p->body->body.pos.z)) + ")";
    }
};

class AiLappingCircuits : public AiLapping, public testing::WithParamInterface<CIRCUIT> {};

TEST_P(AiLappingCircuits, EightCpuCarsOfMixedRatingsFinishInTime)
{
    constexpr int32_t kLaps = 3;
    gPlayerSettings.single_same_car = 0;
    gPlayerSettings.single_bot_rating = -1;
    const RESULT r = Race(GAME_MODE_SINGLE_RACE, GetParam().folder, GetParam().reversed, 8, kLaps, 400.0f);
    ASSERT_EQ(r.cpu.size(), 8u);
    ASSERT_GT(gLapLength, 0.0f);
    int32_t ratings = 0;
    for (const CPU_CAR& c : r.cpu) ratings |= 1 << std::clamp(c.slot->car.carRating, 0, 30);
    EXPECT_GT(__builtin_popcount(uint32_t(ratings)), 1) << "the field holds more than one rating";
    for (const CPU_CAR& c : r.cpu) {
        EXPECT_NE(c.finishMs, 0u) << Describe(c) << " did not finish";
        EXPECT_LE(float(c.finishMs) / 1000.0f, AllowedSeconds(c.slot, kLaps)) << Describe(c);
    }
    EXPECT_LE(r.putBacks, int32_t(r.cpu.size()) * kLaps) << "put-backs of the field";
    EXPECT_TRUE(r.finite) << r.firstNonFinite;
}

TEST_P(AiLappingCircuits, EightCopiesOfOneCarStayTogether)
{
    constexpr int32_t kLaps = 3;
    gPlayerSettings.single_same_car = 1;
    const RESULT r = Race(GAME_MODE_SINGLE_RACE, GetParam().folder, GetParam().reversed, 8, kLaps, 400.0f);
    ASSERT_EQ(r.cpu.size(), 8u);
    uint32_t first = UINT32_MAX, last = 0;
    for (const CPU_CAR& c : r.cpu) {
        EXPECT_EQ(c.slot->car.carInfoIndex, r.cpu[0].slot->car.carInfoIndex);
        ASSERT_NE(c.finishMs, 0u) << Describe(c) << " did not finish";
        first = std::min(first, c.finishMs);
        last = std::max(last, c.finishMs);
    }
    EXPECT_LE(double(last), 1.5 * double(first)) << "winner " << first << " ms, last " << last << " ms";
    EXPECT_LE(r.putBacks, int32_t(r.cpu.size()) * kLaps);
    EXPECT_TRUE(r.finite) << r.firstNonFinite;
}

INSTANTIATE_TEST_SUITE_P(Generated, AiLappingCircuits, testing::ValuesIn(kCircuits), CircuitName);

// One CPU car alone of each rating that races as an opponent (the first such
// car of the catalogue), for two laps of Harbour Loop and Brickyard Oval: the
// driver profile of every rating gets round in time without being put back
// again and again.
TEST_F(AiLapping, OneCarOfEachRatingLapsTrack00AndTrack01)
{
    constexpr int32_t kLaps = 2;
    std::vector<int32_t> ratings;
    for (int32_t car = 0; car < gCarCount; ++car) {
        if (!IsCarRandomEligible(car)) continue;
        if (std::find(ratings.begin(), ratings.end(), gCarInfo[car].rating) != ratings.end()) continue;
        ratings.push_back(gCarInfo[car].rating);
        for (const char* track : {"track_00", "track_01"}) {
            SCOPED_TRACE(std::string(track) + ", rating " + std::to_string(gCarInfo[car].rating));
            gSelectedCar = car;   // the player's car, given to the CPU driver
            const RESULT r = Race(GAME_MODE_SINGLE_RACE, track, false, 1, kLaps, 200.0f);
            ASSERT_EQ(r.cpu.size(), 1u);
            const CPU_CAR& c = r.cpu[0];
            EXPECT_EQ(c.slot->car.carInfoIndex, car);
            EXPECT_NE(c.finishMs, 0u) << Describe(c) << " did not finish";
            EXPECT_LE(float(c.finishMs) / 1000.0f, AllowedSeconds(c.slot, kLaps)) << Describe(c);
            EXPECT_LE(r.putBacks, kLaps) << Describe(c);
            EXPECT_TRUE(r.finite) << r.firstNonFinite;
            FreeRace();
        }
    }
    EXPECT_GE(ratings.size(), 4u) << "ratings 0 to 3 each have a car";
}

TEST_F(AiLapping, ThirtyCarFieldFinishesTwoLapsOfGlimvale)
{
    constexpr int32_t kLaps = 2;
    const RESULT r = Race(GAME_MODE_TINDREL_FERRAGO, "track_20", false, 30, kLaps, 400.0f, true);
    ASSERT_EQ(r.cpu.size(), 29u);
    for (const CPU_CAR& c : r.cpu) {
        EXPECT_NE(c.finishMs, 0u) << Describe(c) << " did not finish";
        EXPECT_LE(float(c.finishMs) / 1000.0f, AllowedSeconds(c.slot, kLaps)) << Describe(c);
    }
    EXPECT_LE(r.putBacks, int32_t(r.cpu.size()) * kLaps);
    EXPECT_TRUE(r.finite) << r.firstNonFinite;
}

} // namespace
