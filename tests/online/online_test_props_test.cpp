// The collision fixture of the scripted online race (KESTRUNE_TEST_PROPS) on
// the generated track_00: the cone put down on the road with its shape and
// grid cell, the road probe, the fixture's clock from the end of the start
// countdown, and the host's parked car held by its control source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "objects/world_object.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_default.h"
#include "online/remote_smoothing.h"
#include "physics/car_controls.h"
#include "physics/collision_grid.h"
#include "physics/player_slots.h"
#include "physics/segment_queries.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"

namespace {

constexpr int32_t kConeType = 59;
const MATRIX3 kUpright = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

class OnlineTestProps : public kstest::RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        kstest::RACE_CHOICE choice;
        choice.cars = 2;
        kstest::ChooseRace(choice);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        StepFrames(2);
        savedRole_ = gOnlineTestRole;
        const char* props = std::getenv("KESTRUNE_TEST_PROPS");
        hadProps_ = props != nullptr;
        if (props) savedProps_ = props;
    }
    void TearDown() override {
        if (hadProps_) setenv("KESTRUNE_TEST_PROPS", savedProps_.c_str(), 1);
        else unsetenv("KESTRUNE_TEST_PROPS");
        ResetOnlineTestProps();
        gOnlineTestCarParked = false;
        ClearOnlineSessionState();
        gOnlineTestRole = savedRole_;
        RaceFixture::TearDown();
    }
    // A cone in the air beside the first car, as the load makes it.
    static WORLD_OBJECT* MakeCone() {
        VECTOR3 at = gPlayerSlots[0].body->body.pos;
        at.z += 300.0f;
        at.y -= 60.0f;
        return CreateObject(&at, &kUpright, kConeType, nullptr);
    }
    // The segment a-b meets the cone's shape where it now is.
    static bool Meets(const WORLD_OBJECT* cone, VECTOR3 a, VECTOR3 b) {
        float fraction = 1.0f;
        return SweepBodyShape(&cone->body, &a, &b, &fraction) == 0;
    }

    std::string savedRole_, savedProps_;
    bool hadProps_ = false;
};

TEST_F(OnlineTestProps, TheConeStandsOnTheRoadWithItsShapeAndCell) {
    WORLD_OBJECT* cone = MakeCone();
    ASSERT_NE(cone, nullptr);
    const VECTOR3 before = cone->body.pos;
    const VECTOR3 car = gPlayerSlots[0].body->body.pos;
    VECTOR3 spot{car.x + 900.0f, car.y, car.z};
    float road = 0.0f;
    ASSERT_TRUE(FindOnlineTestRoad(spot, road));
    EXPECT_GT(road, car.y) << "+y is down: the road lies below the car's centre";
    cone->body.vel = {5.0f, 0.0f, 5.0f};
    PutOnlineTestCone(cone, spot, road);

    const RIGID_BODY& b = cone->body;
    EXPECT_FLOAT_EQ(b.pos.x, spot.x);
    EXPECT_FLOAT_EQ(b.pos.z, spot.z);
    EXPECT_NEAR(b.shape.worldBox.ymax, road, 0.01f) << "its lowest point on the road";
    EXPECT_EQ(b.vel.x, 0.0f);
    EXPECT_EQ(b.vel.z, 0.0f);
    EXPECT_FLOAT_EQ(b.matrix.m[1][1], 1.0f);
    // The shape came along: a line through the new spot meets it, one through the old does not.
    EXPECT_TRUE(Meets(cone, {spot.x - 200.0f, b.pos.y, spot.z}, {spot.x + 200.0f, b.pos.y, spot.z}));
    EXPECT_FALSE(Meets(cone, {before.x - 200.0f, before.y, before.z}, {before.x + 200.0f, before.y, before.z}));
    // So did the grid cell the cars' collision tests look it up in.
    COLL_GRID_CELL* near[4] = {};
    EXPECT_EQ(cone->cell, GetNearbyCells(&b.pos, near));
    DestroyObject(cone);
}

TEST_F(OnlineTestProps, NoRoadFarOutsideTheTrack) {
    const VECTOR3 car = gPlayerSlots[0].body->body.pos;
    float road = 0.0f;
    EXPECT_FALSE(FindOnlineTestRoad({car.x + 1.0e6f, car.y, car.z + 1.0e6f}, road));
    EXPECT_FALSE(FindOnlineTestRoad({car.x, car.y - 5000.0f, car.z}, road)) << "nothing within 200 above to 400 below";
}

// Without the switch the clock is the time since the load; with it, 0 until
// the start countdown has ended and 3,000 ms at that moment.
TEST_F(OnlineTestProps, TheFixtureClockStartsWithTheRace) {
    gOnlineSessionActive = gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
    struct Step {
        uint64_t since;
        int32_t countdownMs;
        uint64_t plain, props;
    };
    const Step steps[] = {{1000, 4000, 1000, 0}, {4990, 10, 4990, 0}, {5200, 0, 5200, 3000},
                          {6700, 0, 6700, 4500}, {9000, 0, 9000, 6800}};
    for (bool props : {false, true}) {
        SCOPED_TRACE(props ? "props" : "plain");
        if (props) setenv("KESTRUNE_TEST_PROPS", "1", 1);
        else unsetenv("KESTRUNE_TEST_PROPS");
        ResetOnlineTestProps();
        for (const Step& s : steps) {
            gCountdownMs = s.countdownMs;
            EXPECT_EQ(OnlineTestFixtureClock(s.since), props ? s.props : s.plain) << s.since;
        }
    }
    // A race that is not running yet starts no clock.
    ResetOnlineTestProps();
    gOnlineRaceRunning = false;
    gCountdownMs = 0;
    EXPECT_EQ(OnlineTestFixtureClock(7000), 0u);
}

// The host's own car, under the client-style source, drives as the scripted
// run always does (full throttle) until it is parked, stands while parked
// and drives again once let go.
TEST_F(OnlineTestProps, TheParkedHostCarStandsUntilLetGo) {
    gOnlineSessionActive = true;
    gOnlineIsHost = true;
    gOnlineTestRole = "host";
    PLAYER_SLOT* own = &gPlayerSlots[0];
    struct Case {
        bool parked;
        int8_t throttle;
        bool finished;
    };
    const Case cases[] = {{false, -127, false}, {true, 0, true}, {false, -127, false}};
    for (const Case& c : cases) {
        gOnlineTestCarParked = c.parked;
        own->controls = {};
        ReadOnlineLocalControls(own);
        EXPECT_EQ(own->controls.throttle, c.throttle) << c.parked;
        EXPECT_EQ((own->controls.buttons & CONTROL_FINISHED) != 0, c.finished) << c.parked;
    }
}

} // namespace
