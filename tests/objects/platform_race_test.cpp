// The Stunt Yard's moving platform in a race: it is loaded with the level
// between its two decks, and a car left standing on it is carried along at
// the platform's speed, about 266.7 units a second, and back.
#include <gtest/gtest.h>

#include <cmath>

#include "objects/scenery_fixtures.h"
#include "objects/world_object.h"
#include "physics/car_setup.h"
#include "platform/frame_clock.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"

namespace {

class FixturesRace : public kstest::RaceFixture {
protected:
    static WORLD_OBJECT* FindPlatform() {
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->type == OBJECT_TYPE_MOVING_PLATFORM) return o;
        return nullptr;
    }
    // Frames of 16 ms until the wall clock is `ms` into the platform's cycle.
    void StepToCycleTime(uint32_t ms) {
        for (int k = 0; k < 400 && gWallTimeMs % PLATFORM_CYCLE_MS / 16 != ms / 16; ++k) StepFrame();
    }
};

TEST_F(FixturesRace, ACarStandingOnThePlatformIsCarriedAtItsSpeed)
{
    kstest::RACE_CHOICE choice;
    choice.track = "stunts";
    choice.mode = GAME_MODE_STUNT_ARENA;
    choice.cars = 1;
    kstest::ChooseRace(choice);
    SetUpRace(GAME_MODE_STUNT_ARENA);
    ASSERT_EQ(LoadRace(), "");
    WORLD_OBJECT* platform = FindPlatform();
    ASSERT_NE(platform, nullptr) << "the Stunt Yard's platform";
    ASSERT_GT(platform->body.shape.polyCount, 0) << "it collides through its model's polygons";
    const VECTOR3 home = static_cast<PLATFORM_DATA*>(platform->data)->home;
    PLAYER_SLOT* car = Players().front();

    // Set down on the deck just after the platform leaves home, let it settle.
    StepToCycleTime(2900);
    const VECTOR3 drop = platform->body.pos + VECTOR3{0, -60, 0};
    PlaceCar(&car->car, &drop, &gIdentityMatrix);
    StepToCycleTime(250);

    // Half a second of the outward travel, then of the way back.
    struct Leg { uint32_t from; float speed; };
    for (const Leg leg : {Leg{300, 266.7f}, Leg{1800, -266.7f}}) {
        SCOPED_TRACE(leg.from);
        StepToCycleTime(leg.from);
        const float x0 = car->body->body.pos.x;
        const uint32_t t0 = gWallTimeMs;
        for (int k = 0; k < 32; ++k) StepFrame();
        const float seconds = float(gWallTimeMs - t0) / 1000.0f;
        const float speed = (car->body->body.pos.x - x0) / seconds;
        EXPECT_NEAR(speed, leg.speed, 30.0f);
        EXPECT_NEAR(platform->body.vel.x, leg.speed, 0.5f);
        EXPECT_NEAR(car->body->body.pos.z, home.z, 250.0f) << "still on the deck";
        EXPECT_LT(car->body->body.pos.y, home.y) << "on top of it";
    }
}

} // namespace
