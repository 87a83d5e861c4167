// The CPU driver as the control source of a race: thinks on the 30 Hz steps,
// the last decision again on the others, and the same controls from the same
// seed. Cars drive a ring road under a simple point-mass model that turns the
// controls into motion, so that the decisions change as the race goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/ai_driver_fixture.h"
#include "ai/ai_geometry.h"

using namespace aitest;

namespace {

constexpr float kStepSeconds = 0.008f;

// A ring of `count` nodes, radius 5000, 800 wide, run anticlockwise seen from
// above (edge A inside). Node 6 forks: its branch leads through a pickup node
// beside node 7, whose own type is rough road, so the branch random numbers
// decide the way.
std::vector<AI_NODE_RECORD> RingRoad(int count)
{
    std::vector<AI_NODE_RECORD> nodes;
    const float radius = 5000.0f, half = 400.0f;
    auto at = [&](float angle, float r) { return VECTOR3{r * std::cos(angle), 0.0f, r * std::sin(angle)}; };
    for (int i = 0; i < count; ++i) {
        const float angle = 2.0f * 3.14159265f * float(i) / float(count);
        nodes.push_back(NodeRecord(at(angle, radius - half), at(angle, radius + half), 0, 0.4f, 0.7f));
        nodes.back().prev[0] = (i + count - 1) % count;
        nodes.back().next[0] = (i + 1) % count;
    }
    nodes[7].type = 3;
    const float forkAngle = 2.0f * 3.14159265f * 7.0f / float(count);
    nodes.push_back(NodeRecord(at(forkAngle, radius - half + 50), at(forkAngle, radius + half + 50), 1, 0.5f, 0.5f));
    const int fork = count;
    nodes[6].next[1] = fork;
    nodes[fork].prev[0] = 6;
    nodes[fork].next[0] = 8;
    nodes[8].prev[1] = fork;
    return nodes;
}

class AiDriverThinks : public AiDriverFixture {
protected:
    void SetUp() override
    {
        AiDriverFixture::SetUp();
        saved_.timer = gAiThinkTimer;
        gAiThinkTimer = 0.0f;
        gFrameDt = kStepSeconds;
        gSession.gameMode = GAME_MODE_CHAMPIONSHIP;
        gChampionship.cup = 1;
        LoadRoute(RingRoad(32), {BigZone()});
    }
    void TearDown() override
    {
        gAiThinkTimer = saved_.timer;
        AiDriverFixture::TearDown();
    }

    // Player 0 a human at rest, three CPU cars along the ring, each looking
    // along the road and holding a weapon.
    void Grid()
    {
        InitPlayerSlots();
        carCount_ = 0;
        AddCar(PLAYER_LOCAL, {5000, 0, -300}, {0, 0, 1});
        const float angles[3] = {0.05f, 0.12f, 0.2f};
        const int32_t weapons[3] = {10, 0, 5};
        for (int i = 0; i < 3; ++i) {
            const float a = angles[i];
            PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {5000 * std::cos(a), 0, 5000 * std::sin(a)},
                                      {-std::sin(a), 0, std::cos(a)});
            cpu->heldWeapon = weapons[i];
            cpu->progress.raceScore = -4000 * i;
            cpu->progress.racePlace = 3 - i;
        }
        gPlayerSlots[0].progress.racePlace = 0;
        movers_.clear();
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
            if (p->type == PLAYER_CPU) movers_.push_back({p, 0.0f});
    }

    // One physics step's worth: the 30 Hz flag as the step raises it, every
    // CPU car's control source, a point-mass move from the controls, then the
    // inputs cleared as the controls pass leaves them. `other` is what other
    // code puts among the buttons before the control source runs.
    void Step(uint16_t other, std::vector<CONTROL_INPUT>* seen = nullptr)
    {
        gAiThinkTimer -= 8.0f;
        gTick30Hz = gAiThinkTimer < 0.0f ? 1 : 0;
        if (gTick30Hz) gAiThinkTimer += 33.0f;
        for (MOVER& m : movers_) {
            PLAYER_SLOT* p = m.player;
            p->controls = CONTROL_INPUT{};
            p->controls.buttons = other;
            ControlAiCar(p);
            if (seen) seen->push_back(p->controls);
            Move(m);
            p->controls = CONTROL_INPUT{};
        }
    }

    struct MOVER {
        PLAYER_SLOT* player;
        float speed;
    };
    static void Move(MOVER& m)
    {
        RIGID_BODY& body = m.player->body->body;
        const CONTROL_INPUT& in = m.player->controls;
        m.speed = std::clamp(m.speed - float(in.throttle) / 127.0f * 2000.0f * kStepSeconds, -300.0f, 2500.0f);
        const VECTOR3 look = MatrixRow(body.matrix, 2);
        // Positive steering turns toward the look axis's right, (z, 0, -x).
        const float turn = float(in.steer) / 127.0f * 1.5f * kStepSeconds;
        const VECTOR3 turned = AiHorizontalUnit({look.x * std::cos(turn) + look.z * std::sin(turn), 0.0f,
                                                 look.z * std::cos(turn) - look.x * std::sin(turn)});
        Face(m.player, turned);
        body.vel = turned * m.speed;
        body.pos = body.pos + body.vel * kStepSeconds;
    }

    // Every control input of `steps` steps from a fresh grid and seed.
    std::vector<CONTROL_INPUT> Run(int steps, bool drawPresentation)
    {
        ks::gGameplayRandom.Seed(4242);
        ks::gPresentationRandom.Seed(7);
        gAiThinkTimer = 0.0f;
        Grid();
        std::vector<CONTROL_INPUT> seen;
        for (int i = 0; i < steps; ++i) {
            Step(0, &seen);
            if (drawPresentation)
                for (int k = 0; k < 3; ++k) ks::gPresentationRandom.Next();
        }
        return seen;
    }

    std::vector<MOVER> movers_;

private:
    struct {
        float timer;
    } saved_{};
};

TEST_F(AiDriverThinks, BetweenThinksTheInputIsTheLastDecision)
{
    Grid();
    int thinks = 0, others = 0;
    bool steered = false;
    for (int step = 0; step < 500; ++step) {
        const uint32_t before = gAiThinkCount;
        gAiThinkTimer -= 8.0f;
        gTick30Hz = gAiThinkTimer < 0.0f ? 1 : 0;
        if (gTick30Hz) gAiThinkTimer += 33.0f;
        for (MOVER& m : movers_) {
            PLAYER_SLOT* p = m.player;
            const float weaponTimer = p->ai.aiWeaponTimer;
            p->controls = CONTROL_INPUT{};
            p->controls.buttons = CONTROL_HORN;
            ControlAiCar(p);
            EXPECT_EQ(gFrameDt, kStepSeconds);
            EXPECT_EQ(p->controls.steer, p->ai.aiSteer);
            EXPECT_EQ(p->controls.throttle, p->ai.aiThrottle);
            EXPECT_EQ(p->controls.buttons, CONTROL_HORN | p->ai.aiButtons);
            steered = steered || p->controls.steer != 0;
            if (gTick30Hz) {
                // A think's length is a 30th of a second, whatever the step's.
                EXPECT_NEAR(p->ai.aiWeaponTimer - weaponTimer, 1.0f / 30.0f, 1e-5f);
            } else {
                EXPECT_EQ(p->ai.aiWeaponTimer, weaponTimer);
            }
            Move(m);
            p->controls = CONTROL_INPUT{};
        }
        if (gTick30Hz) {
            EXPECT_EQ(gAiThinkCount - before, movers_.size());
            ++thinks;
        } else {
            EXPECT_EQ(gAiThinkCount, before);
            ++others;
        }
    }
    EXPECT_GT(thinks, 0);
    EXPECT_GT(others, thinks);
    // The decisions were not all alike: the cars race and the first car fires.
    EXPECT_TRUE(steered);
    EXPECT_EQ(movers_[0].player->ai.aiButtons & CONTROL_FIRE, CONTROL_FIRE);
    for (const MOVER& m : movers_) {
        EXPECT_EQ(m.player->ai.aiState, AI_STATE_RACE);
        EXPECT_NE(m.player->ai.aiNode, nullptr);   // still on the ring
    }
}

TEST_F(AiDriverThinks, ThirtyThinksPerSimulatedSecond)
{
    Grid();
    PLAYER_SLOT* cpu = movers_[0].player;
    movers_.resize(1);
    for (int second = 0; second < 10; ++second) {
        const uint32_t before = gAiThinkCount;
        for (int step = 0; step < 125; ++step) Step(0);
        const uint32_t thinks = gAiThinkCount - before;
        EXPECT_GE(thinks, 29u) << "second " << second;
        EXPECT_LE(thinks, 31u) << "second " << second;
    }
    (void)cpu;
}

TEST_F(AiDriverThinks, SameSeedSameControls)
{
    const int steps = 2000;   // 16 s: the cars come round to the fork
    const std::vector<CONTROL_INPUT> first = Run(steps, false);
    const uint32_t gameplayAfter = ks::gGameplayRandom.state;
    const std::vector<CONTROL_INPUT> second = Run(steps, false);
    const std::vector<CONTROL_INPUT> drawn = Run(steps, true);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_EQ(first.size(), drawn.size());
    int differ = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        const bool same = first[i].steer == second[i].steer && first[i].throttle == second[i].throttle &&
                          first[i].buttons == second[i].buttons;
        const bool sameDrawn = first[i].steer == drawn[i].steer && first[i].throttle == drawn[i].throttle &&
                               first[i].buttons == drawn[i].buttons;
        if (!same || !sameDrawn) ++differ;
    }
    EXPECT_EQ(differ, 0);
    // The runs drew gameplay numbers: a re-roll at the fork or an aggression target.
    ks::RandomStream fresh;
    fresh.Seed(4242);
    EXPECT_NE(gameplayAfter, fresh.state);
    EXPECT_EQ(ks::gGameplayRandom.state, gameplayAfter);
}

} // namespace
