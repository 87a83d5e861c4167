// The event ring in a race: 60 s of one CPU-driven player and seven CPU cars
// on track_00 recorded, then the race reloaded in the Replay mode (end
// request 3) and driven from the ring. Every pose event reaches its car in
// the step of its time, in order, and the car takes the pose exactly; between
// pose events the cars drift, by the amount the closing note gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <vector>

#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/car_controls.h"
#include "physics/physics_step.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/event_ring.h"

namespace {

struct POSE {
    uint32_t timeMs;
    int32_t id;
    VECTOR3 pos;
};

bool operator==(const VECTOR3& a, const VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

float BitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The car pose events of the ring and the count of each event type.
std::vector<POSE> RingCarPoses(std::map<uint32_t, int>* counts)
{
    std::vector<POSE> poses;
    uint8_t* at = gEventReplay.oldest;
    for (uint32_t read = 0; read + EVENT_HEADER_BYTES <= gEventReplay.usedBytes;) {
        const uint32_t time = ReadReplayWord(at);
        const uint32_t type = ReadReplayWord(WrapReplayPosition(at, 4));
        uint32_t w[14] = {};
        const uint32_t n = ReplayEventPayloadBytes(type);
        for (uint32_t i = 0; i < n / 4 && i < 14; ++i) w[i] = ReadReplayWord(WrapReplayPosition(at, 8 + 4 * i));
        if (type == REPLAY_EVENT_UPDATE_PLAYER_POS)
            poses.push_back({time, int32_t(w[0]), {BitsFloat(w[1]), BitsFloat(w[2]), BitsFloat(w[3])}});
        ++(*counts)[type];
        at = WrapReplayPosition(at, 8 + n);
        read += 8 + n;
    }
    return poses;
}

// What the playback gave the cars: each new sample applied in its step.
struct APPLIED {
    uint32_t stepMs;
    uint32_t sampleMs;
    int32_t id;
    VECTOR3 pos;
    bool exact;    // the body stood exactly on the sample once applied
};
std::vector<APPLIED> gApplied;
float gLargestDrift = 0.0f;
std::vector<float> gDrifts;

// The controls of a sample-driven car, and its newest sample applied at once
// (the car's move then finds it consumed), so the pose it takes is seen.
void ReadAndWatchSampleControls(PLAYER_SLOT* slot)
{
    ReadSampleControls(slot);
    CAR& car = slot->car;
    const REMOTE_CAR_SAMPLE& s = car.samples[car.sampleIndex[CAR_SAMPLE_COUNT - 1]];
    if (!s.fresh || !slot->body) return;
    const VECTOR3 before = slot->body->body.pos;
    const float drift = std::sqrt((before.x - s.pos.x) * (before.x - s.pos.x) +
                                  (before.y - s.pos.y) * (before.y - s.pos.y) +
                                  (before.z - s.pos.z) * (before.z - s.pos.z));
    const VECTOR3 sample = s.pos;
    ApplyLatestNetSample(slot->body);
    gApplied.push_back({gRaceClockMs, s.timeMs, slot->body->id, sample, slot->body->body.pos == sample});
    if (slot->car.sampleCount > 1) {
        gLargestDrift = std::max(gLargestDrift, drift);
        gDrifts.push_back(drift);
    }
}

class EventRingRace : public kstest::RaceFixture {};

TEST_F(EventRingRace, AReplayModeRaceDrivesEveryCarFromTheRecordedRing)
{
    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(LoadRace(), "");
    ASSERT_EQ(Players().size(), 8u);
    GiveCpuControlSource(Players()[0]);
    ASSERT_EQ(gEventReplay.active, 1) << "the race start records";
    const uint32_t seed = gRaceSetup.randomSeed;
    StepFrames(3750);   // 60 s
    EXPECT_GE(gRaceClockMs, 60000u);

    HandleRaceEndRequest(3);
    std::map<uint32_t, int> counts;
    const std::vector<POSE> poses = RingCarPoses(&counts);
    EXPECT_EQ(counts[REPLAY_EVENT_STARTUP], 1);
    EXPECT_EQ(counts[REPLAY_EVENT_TERMINATE], 1);
    EXPECT_GT(counts[REPLAY_EVENT_UPDATE_PLAYER_CTRL], 100);
    // Every car's first pose half a second after the recording began: in the
    // 63rd step of 8 ms, whose clock is 496 as it starts.
    std::map<int32_t, uint32_t> firstPose;
    for (const POSE& p : poses) firstPose.emplace(p.id, p.timeMs);
    ASSERT_EQ(firstPose.size(), 8u);
    for (const auto& [id, ms] : firstPose) EXPECT_EQ(ms, 496u) << "car " << id;
    ASSERT_GT(poses.size(), 8u * 20);

    FreeRace();
    ASSERT_EQ(LoadRace(), "");
    EXPECT_EQ(gSession.gameMode, GAME_MODE_REPLAY);
    EXPECT_EQ(gRaceSetup.randomSeed, seed);
    EXPECT_EQ(gEventReplay.active, 0) << "playback records nothing into its ring";
    gApplied.clear();
    gLargestDrift = 0.0f;
    gDrifts.clear();
    for (PLAYER_SLOT* p : Players()) {
        ASSERT_EQ(p->type, PLAYER_SAMPLED);
        p->readControls = ReadAndWatchSampleControls;
    }
    for (int frame = 0; frame < 4000 && !IsEventPlaybackEnded(); ++frame) StepFrame();
    ASSERT_TRUE(IsEventPlaybackEnded()) << "the terminate event was reached";
    EXPECT_EQ(gEventReplay.playedBytes, gEventReplay.usedBytes) << "every event was dispatched";

    // Within a step the ring holds the cars in object order, the controls read them in player order.
    std::vector<POSE> recorded = poses;
    auto byTimeAndId = [](const auto& a, const auto& b) {
        return a.stepMs != b.stepMs ? a.stepMs < b.stepMs : a.id < b.id;
    };
    std::stable_sort(gApplied.begin(), gApplied.end(), byTimeAndId);
    std::stable_sort(recorded.begin(), recorded.end(), [](const POSE& a, const POSE& b) {
        return a.timeMs != b.timeMs ? a.timeMs < b.timeMs : a.id < b.id;
    });
    ASSERT_EQ(gApplied.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gApplied[i].id, recorded[i].id);
        EXPECT_EQ(gApplied[i].sampleMs, recorded[i].timeMs);
        EXPECT_EQ(gApplied[i].stepMs, recorded[i].timeMs) << "dispatched in the step of its time";
        EXPECT_TRUE(gApplied[i].pos == recorded[i].pos);
        EXPECT_TRUE(gApplied[i].exact);
    }
    // A car put back on the track in the recorded race jumps there (no event
    // carries a put-back), so the median tells more of the drive between poses.
    std::sort(gDrifts.begin(), gDrifts.end());
    const float median = gDrifts.empty() ? 0.0f : gDrifts[gDrifts.size() / 2];
    std::printf("event ring replay: %zu car poses over 60 s; drift between pose events: largest %.3f units, "
                "median %.3f units\n",
                poses.size(), double(gLargestDrift), double(median));
    RecordProperty("largest_drift_units", std::to_string(gLargestDrift));
}

} // namespace
