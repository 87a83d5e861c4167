// Fifteen Battle Tag bots on the largest generated arena (Boiler Room,
// track_19), driven by the bot controller for 60 Hz frames of two 8 ms
// physics steps each, the star changing hands every five seconds. The cars
// move by a plain kinematic stand-in for the physics (speed from the
// throttle, turn from the steering, held on the navigation surface), so the
// figures are the controller's own: its searches (at most one a frame), path
// following, aims, wall checks and route assistance. Figures to reach: a mean
// of at most 4 ms and a 99th percentile of at most 8 ms per frame on one core.
// Also reported: world rays per bot step and heap allocations in bot steps
// that ran no search (none expected).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ai/ai_services.h"
#include "ai/battle_bot_controller.h"
#include "allocation_counter.h"
#include "battle_arena.h"
#include "objects/objects_services.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_clock.h"
#include "race/race_frame.h"

namespace {

constexpr int32_t kBots = 15;
constexpr float kStepSeconds = 0.008f;

// The stand-in physics of one step: speed from the throttle byte, yaw from
// the steering byte, the car kept on the navigation surface.
void MoveCar(PLAYER_SLOT& p)
{
    RIGID_BODY& b = p.body->body;
    float speed = std::sqrt(b.vel.x * b.vel.x + b.vel.z * b.vel.z);
    const int8_t throttle = p.controls.throttle;
    if (throttle < 0) speed = std::min(speed + 1400.0f * kStepSeconds, 1400.0f);
    else if (throttle > 0) speed = std::max(speed - 2500.0f * kStepSeconds, -400.0f);
    const float steer = float(p.controls.steer) / 127.0f;
    const float heading = std::atan2(b.matrix.m[2][0], b.matrix.m[2][2]) + steer * steer * steer * 2.5f * kStepSeconds;
    const VECTOR3 look{std::sin(heading), 0.0f, std::cos(heading)};
    VECTOR3 ground{b.pos.x + look.x * speed * kStepSeconds, b.pos.y + NAV_BODY_HEIGHT, b.pos.z + look.z * speed * kStepSeconds};
    if (!SnapToBattleNav(ground)) {
        ground = {b.pos.x, b.pos.y + NAV_BODY_HEIGHT, b.pos.z};   // stopped at the edge
        speed = 0.0f;
    }
    b.pos = {ground.x, ground.y - NAV_BODY_HEIGHT, ground.z};
    b.vel = {look.x * speed, 0.0f, look.z * speed};
    const VECTOR3 ahead{b.pos.x + look.x, b.pos.y, b.pos.z + look.z};
    BuildLookMatrix(&b.pos, &ahead, &b.matrix);
    p.controls.steer = p.controls.throttle = 0;
    p.controls.buttons = 0;
}

void BM_BattleBotsLargestArena(benchmark::State& state)
{
    kbench::LargestArena arena;
    if (!arena.error().empty()) {
        state.SkipWithError(arena.error().c_str());
        return;
    }
    kbench::BuildBattleGraphQuietly();
    const bool started = gRaceStarted;
    const float frameDt = gFrameDt;
    gRaceStarted = true;
    gFrameDt = kStepSeconds;
    PLAYER_SLOT* const savedList = gPlayerList;
    WORLD_OBJECT* const savedStar = gBattleStarObject;
    auto bodies = std::make_unique<WORLD_OBJECT[]>(kBots);
    gPlayerList = nullptr;
    PLAYER_SLOT* last = nullptr;
    for (int32_t i = 0; i < kBots; ++i) {
        PLAYER_SLOT* p = &gPlayerSlots[i];
        *p = PLAYER_SLOT{};
        p->index = i;
        p->type = PLAYER_CPU;
        p->heldWeapon = -1;
        const VECTOR3 ground = gNavNodes[(size_t(i) * 409) % gNavNodes.size()].position;
        WORLD_OBJECT& body = bodies[size_t(i)];
        body.body.pos = {ground.x, ground.y - NAV_BODY_HEIGHT, ground.z};
        body.body.bodyCollide = 1;
        body.owner = p;
        const VECTOR3 ahead{body.body.pos.x + 1, body.body.pos.y, body.body.pos.z};
        BuildLookMatrix(&body.body.pos, &ahead, &body.body.matrix);
        p->body = &body;
        p->car.body = &body;
        p->car.topSpeed = 1400;
        p->car.groundContacts = 4;
        p->car.wheels[0].steerRatio = 0.5f;
        if (last) {
            last->next = p;
            p->prev = last;
        } else {
            gPlayerList = p;
        }
        last = p;
    }
    WORLD_OBJECT star{};
    gBattleStarObject = &star;

    std::vector<double> frameMs;
    int64_t quietAllocations = 0, quietSteps = 0, botSteps = 0;
    const uint64_t raysBefore = gNavRayCasts;
    int64_t frame = 0;
    for (auto _ : state) {
        ++gFrameCounter;
        star.owner = &gPlayerSlots[(frame / 300) % kBots];   // a new carrier every 5 s
        double ms = 0;
        for (int step = 0; step < 2; ++step) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int32_t i = 0; i < kBots; ++i) {
                const uint32_t plans = gBotStats.plans;
                kbench::BeginCountingAllocations();
                ControlBattleBot(&gPlayerSlots[i]);
                const int64_t allocations = kbench::EndCountingAllocations();
                if (gBotStats.plans == plans) {
                    quietAllocations += allocations;
                    ++quietSteps;
                }
                ++botSteps;
            }
            ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            state.PauseTiming();
            for (int32_t i = 0; i < kBots; ++i) MoveCar(gPlayerSlots[i]);
            state.ResumeTiming();
        }
        frameMs.push_back(ms);
        ++frame;
    }
    // The controller's time per frame; the pauses keep the stand-in physics out of the timer too.
    double sum = 0;
    for (double ms : frameMs) sum += ms;
    std::sort(frameMs.begin(), frameMs.end());
    state.counters["mean_frame_ms"] = frameMs.empty() ? 0.0 : sum / double(frameMs.size());
    state.counters["p99_frame_ms"] = frameMs.empty() ? 0.0 : frameMs[std::min(frameMs.size() - 1, frameMs.size() * 99 / 100)];
    state.counters["rays_per_bot_step"] = botSteps ? double(gNavRayCasts - raysBefore) / double(botSteps) : 0.0;
    state.counters["allocations_without_search"] = double(quietAllocations);
    state.counters["searches_per_frame"] = frame ? double(gBotStats.plans) / double(frame) : 0.0;
    state.counters["peak_plans_per_frame"] = double(gBotStats.peakPlansPerFrame);
    state.counters["route_assist_share"] =
        gBotStats.drivingSeconds > 0 ? double(gBotStats.routeAssistSeconds / gBotStats.drivingSeconds) : 0.0;
    (void)quietSteps;

    gBattleStarObject = savedStar;
    for (int32_t i = 0; i < kBots; ++i) gPlayerSlots[i] = PLAYER_SLOT{};
    gPlayerList = savedList;
    gRaceStarted = started;
    gFrameDt = frameDt;
    gSession.gameMode = GAME_MODE_NONE;
    ResetBattleBots();
    gSplitRaceActive = 0;
}

// 60 s of 60 Hz frames.
BENCHMARK(BM_BattleBotsLargestArena)->Unit(benchmark::kMillisecond)->Iterations(3600);

} // namespace
