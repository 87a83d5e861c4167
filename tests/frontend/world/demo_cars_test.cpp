// The frontend's demo cars: the start data of the backdrop, the random
// driver, and which cars are made on which grid slots.
#include "frontend/world/demo_cars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "objects/world_object.h"
#include "physics/car_grid.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/session_state.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// Checks where the frontend's demo cars start, which of them are made and how their driver
// behaves. Start data is parsed from text directly, then loaded through LoadFrontendStartData from
// a level file in a scratch folder, which must fill the start globals and the player list or throw
// with no player made. DemoCarControl is stepped by hand on a bare player slot with a fixed frame
// time. The code under test works on globals, so both fixtures set these up before each test and
// put them back afterwards.
TEST(FrontendStartData, LinesAreReadOrRefused) {
    struct Case {
        const char* text;
        const char* error;   // null: read
        VECTOR3 position;
        float rotation;
        // Where the text has no STARTGRID the expected grid is 2. Rows with an error do not use
        // the last three fields.
        int32_t grid;
    } cases[] = {
        {"STARTPOS 1 2 3\n", nullptr, {1, 2, 3}, 0.0f, 2},
        {"NAME 'x'\nSTARTPOS 1 2 3\nSTARTROT 0.25\nSTARTGRID 4\nSTARTPOS 4 5 6", nullptr, {4, 5, 6}, 0.25f, 4},
        {"STARTGRID 0\nSTARTPOS 1 2 3\nSTARTGRID 3\n", nullptr, {1, 2, 3}, 0.0f, 3},
        {"startpos 1 2 3\nSTARTPOS 7 8 9\n", nullptr, {7, 8, 9}, 0.0f, 2},   // exact case only
        {"STARTPOSREV 1 2 3\nSTARTPOS 1 1 1\n", nullptr, {1, 1, 1}, 0.0f, 2},
        {"", "Incomplete frontend start data", {}, 0, 0},
        {"STARTROT 0.5\nSTARTGRID 1\n", "Incomplete frontend start data", {}, 0, 0},
        {"STARTPOS 1 2\n", "Invalid frontend STARTPOS", {}, 0, 0},
        {"STARTPOS 1 2 3\nSTARTROT half\n", "Invalid frontend STARTROT", {}, 0, 0},
        {"STARTPOS 1 2 3\nSTARTGRID -1\n", "Invalid frontend STARTGRID", {}, 0, 0},
        {"STARTPOS 1 2 3\nSTARTGRID\n", "Invalid frontend STARTGRID", {}, 0, 0},
    };
    // A repeated keyword replaces the earlier value: the second case ends at 4 5 6, and the third
    // goes from grid 0 to grid 3.
    for (const Case& c : cases) {
        // Fresh for each case, so a rotation of 0 or a grid of 2 cannot be left over from the case
        // before.
        FRONTEND_START_DATA start;
        if (!c.error) {
            ASSERT_NO_THROW(ParseFrontendStartData(c.text, start)) << c.text;
            EXPECT_EQ(start.position.x, c.position.x) << c.text;
            EXPECT_EQ(start.position.y, c.position.y) << c.text;
            EXPECT_EQ(start.position.z, c.position.z) << c.text;
            EXPECT_EQ(start.rotation, c.rotation) << c.text;
            EXPECT_EQ(start.gridType, c.grid) << c.text;
            continue;
        }
        try {
            ParseFrontendStartData(c.text, start);
            // Reached only if the bad text was accepted. The failure is recorded and the loop goes
            // on to the next case.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error) << c.text;
        }
    }
}

// Runs the driver on a zeroed slot and object joined only by the body pointer, without the object
// pool or a physics step. The frame time and the presentation stream are saved and restored
// because the tests overwrite both.
class DemoDriver : public testing::Test {
protected:
    void SetUp() override {
        savedDt_ = gFrameDt;
        savedRandom_ = ks::gPresentationRandom;
        // With 8 ms steps the driver's three seconds are 375 calls.
        gFrameDt = 0.008f;
        std::memset(&object_, 0, sizeof object_);
        std::memset(&player_, 0, sizeof player_);
        player_.body = &object_;
    }
    void TearDown() override {
        gFrameDt = savedDt_;
        ks::gPresentationRandom = savedRandom_;
    }
    // The impact is written on each call, so a step without an argument also clears the knock of
    // an earlier one.
    void Step(float impact = 0.0f) {
        object_.body.impactStrength = impact;
        DemoCarControl(&player_);
    }
    WORLD_OBJECT object_;
    PLAYER_SLOT player_;
    float savedDt_ = 0.0f;
    ks::RandomStream savedRandom_;
};

TEST_F(DemoDriver, StartsAtFullLockEitherWayFromThePresentationStream) {
    int right = 0, left = 0;
    for (uint32_t i = 1; i <= 64; ++i) {
        // The product wraps in 32 bits. As the factor is odd, the 64 seeds are all different.
        const uint32_t seed = i * 0x9E3779B9u;
        ks::gPresentationRandom.Seed(seed);
        // Both streams get the same seed, so only the unchanged state compared below shows that
        // the driver left the gameplay stream alone.
        ks::gGameplayRandom.Seed(seed);
        const uint32_t gameplay = ks::gGameplayRandom.state;
        // Zero controls with a run-out timer make the next step choose a direction afresh.
        player_.controls = CONTROL_INPUT{};
        player_.demoDriverTimer = 0.0f;
        Step();
        EXPECT_EQ(ks::gGameplayRandom.state, gameplay);   // the simulation's stream is not drawn
        ASSERT_TRUE(player_.controls.steer == 127 || player_.controls.steer == -127);
        ASSERT_TRUE(player_.controls.throttle == 127 || player_.controls.throttle == -127);
        (player_.controls.steer > 0 ? right : left)++;
        // The step that sets the timer to 3 s also takes its own 8 ms off, leaving 2.992.
        EXPECT_FLOAT_EQ(player_.demoDriverTimer, 3.0f - 0.008f);
    }
    // The signs depend on the seed, so the test asks only that both sides turn up among the 64.
    EXPECT_GT(right, 0);
    EXPECT_GT(left, 0);
}

TEST_F(DemoDriver, TurnsEveryThreeSecondsOnlyAlternatingSign) {
    player_.controls.steer = 127;
    // Steer and throttle start with opposite signs, so after a turn the throttle must equal the
    // old steer; copying one to the other would be noticed.
    player_.controls.throttle = -127;
    player_.demoDriverTimer = 3.0f;
    std::vector<int> turns;
    // 1200 steps are 9.6 s: room for the turns near 3, 6 and 9 s, but not for one at 12 s.
    for (int step = 1; step <= 1200; ++step) {
        const int8_t before = player_.controls.steer;
        Step();
        if (player_.controls.steer != before) {
            EXPECT_EQ(player_.controls.steer, -before);
            EXPECT_EQ(player_.controls.throttle, before);   // throttle flips with it
            turns.push_back(step);
        }
    }
    ASSERT_EQ(turns.size(), 3u);
    // One step of slack, because repeatedly subtracting 0.008 in floating point can move the end
    // of the countdown by a frame.
    EXPECT_NEAR(turns[1] - turns[0], 375, 1);   // 3 s of 8 ms steps
    EXPECT_NEAR(turns[2] - turns[1], 375, 1);
}

TEST_F(DemoDriver, AHardKnockReversesAtOnceAndRestartsTheCountdown) {
    // The threshold is inclusive: 399.9 leaves the driver alone and 400 reverses it.
    const struct {
        float impact;
        bool reverses;
    } cases[] = {{399.9f, false}, {400.0f, true}, {2500.0f, true}};
    for (const auto& c : cases) {
        player_.controls.steer = 127;
        player_.controls.throttle = 127;
        // Half run down, so a restart can be told from a plain countdown: 2.992 after a knock,
        // 1.492 without.
        player_.demoDriverTimer = 1.5f;
        Step(c.impact);
        EXPECT_EQ(player_.controls.steer, c.reverses ? -127 : 127) << c.impact;
        EXPECT_EQ(player_.controls.throttle, c.reverses ? -127 : 127) << c.impact;
        EXPECT_FLOAT_EQ(player_.demoDriverTimer, (c.reverses ? 3.0f : 1.5f) - 0.008f) << c.impact;
    }
}

// Replaces the car catalogue with 40 blank entries, none installed, and starts with empty object
// and player lists. Each test marks the cars it wants as installed before it loads the level.
class DemoCarsOnGrid : public testing::Test {
protected:
    void SetUp() override {
        savedInfo_ = gCarInfo;
        savedCount_ = gCarCount;
        savedInstalled_ = gCarInstalled;
        savedSession_ = gSession;
        cars_.resize(40);
        // The global points into cars_, so the vector must not grow while a test runs, and
        // TearDown has to restore the old pointer before the vector goes.
        gCarInfo = cars_.data();
        gCarCount = int32_t(cars_.size());
        gCarInstalled.assign(cars_.size(), 0);
        InitObjectPool();
        InitPlayerSlots();
        gSession = SESSION_STATE{};
        gSession.gameMode = GAME_MODE_FRONTEND;
        gFrontendLevelName = "yard";
        dir_.write("levels/yard/yard.inf", "NAME 'Yard'\nSTARTPOS 500 -40 -900\nSTARTROT 0.25\nSTARTGRID 1\n");
    }
    void TearDown() override {
        // The slots are cleared first because they point at the objects destroyed next.
        InitPlayerSlots();
        DestroyAllObjects();
        gCarInfo = savedInfo_;
        gCarCount = savedCount_;
        gCarInstalled = savedInstalled_;
        gSession = savedSession_;
        gFrontendLevelName = "frontend";
    }
    std::vector<CAR_INFO> cars_;
    CAR_INFO* savedInfo_ = nullptr;
    int32_t savedCount_ = 0;
    std::vector<uint8_t> savedInstalled_;
    SESSION_STATE savedSession_{};
    kstest::ScratchDir dir_;
    // Declared after dir_ because it needs that path. Members are destroyed in reverse order, so
    // it also goes before the folder does.
    kstest::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(DemoCarsOnGrid, AMissingCarLeavesItsSlotEmpty) {
    // Car 30, the middle one of the three, is missing. Car 31 must still stand on slot 2 and not
    // move up to slot 1.
    gCarInstalled[29] = gCarInstalled[31] = 1;
    LoadFrontendStartData();
    EXPECT_EQ(gStartPos.x, 500.0f);
    EXPECT_EQ(gStartAngle, 0.25f);
    EXPECT_EQ(gStartGridType, 1);
    ASSERT_EQ(gPlayerCount, 2);
    const struct {
        const char* name;
        int32_t car, slot;
    } expected[] = {{"Tuzzo1", 29, 0}, {"Tuzzo3", 31, 2}};
    int i = 0;
    // The player count asserted above keeps i inside the two expected rows.
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next, ++i) {
        EXPECT_STREQ(p->playerName, expected[i].name);
        EXPECT_EQ(p->car.carInfoIndex, expected[i].car);
        EXPECT_EQ(p->type, PLAYER_DEMO);
        EXPECT_EQ(p->readControls, DemoCarControl);
        VECTOR3 at;
        MATRIX3 orientation;
        GetGridPosition(expected[i].slot, &at, &orientation);
        // Only x and z are compared with the grid; the height is left open.
        EXPECT_EQ(p->body->body.pos.x, at.x) << expected[i].name;
        EXPECT_EQ(p->body->body.pos.z, at.z) << expected[i].name;
    }
}

TEST_F(DemoCarsOnGrid, StartDataErrorsStopTheLoad) {
    // All three cars are installed, so an empty player list below is due to the error and not to
    // missing cars.
    gCarInstalled[29] = gCarInstalled[30] = gCarInstalled[31] = 1;
    const struct {
        const char* inf;   // null: no file
        const char* error;
    } cases[] = {{nullptr, "Missing frontend start data"},
                 {"", "Incomplete frontend start data"},
                 {"STARTPOS 1 2 3\nSTARTGRID -1\n", "Invalid frontend STARTGRID"}};
    for (const auto& c : cases) {
        // Clears the file from SetUp or the previous case. Removing a file that does not exist is
        // no error.
        std::filesystem::remove(dir_ / "levels/yard/yard.inf");
        if (c.inf) dir_.write("levels/yard/yard.inf", c.inf);
        try {
            LoadFrontendStartData();
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // The start data has to be accepted before any car is made, so a failed load leaves no
        // players behind.
        EXPECT_EQ(gPlayerCount, 0) << c.error;
    }
}

} // namespace
