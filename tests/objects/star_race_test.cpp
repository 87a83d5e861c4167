// Stars in loaded races on the generated content: the stock stunt arena's
// twenty stars collected by driving through them, a record that leaves none
// for the next race, the practice star of a cup level, and a race whose star
// model is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level/level_queries.h"
#include "level/level_table.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/star_pickup.h"
#include "physics/car_setup.h"
#include "race/progress.h"
#include "race/progress_flags.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"

namespace {

// Star progress, the pending unlock message and level 0's flags are globals that outlast a race,
// so the fixture saves them, starts each test with nothing collected and puts them back. A test
// picks a race with Choose, then calls LoadRace, steps frames and ends with FreeRace, reading the
// placed stars from the object list through Stars.
class StarPickupRace : public kstest::RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        savedStars_ = gStarProgress;
        savedUnlock_ = gPendingUnlockMessage;
        savedFlags_ = *GetLevelProgressFlags(0);
        gStarProgress = STAR_PROGRESS{};
        gPendingUnlockMessage = UNLOCK_MESSAGE_NONE;
        *GetLevelProgressFlags(0) = 0;
    }
    void TearDown() override {
        // The base tear-down runs first, so whatever it writes to these globals is overwritten by
        // the saved values.
        RaceFixture::TearDown();
        gStarProgress = savedStars_;
        gPendingUnlockMessage = savedUnlock_;
        *GetLevelProgressFlags(0) = savedFlags_;
    }
    // Sets up a race of one car without pickups but does not load it. That gap lets a test change
    // the session or hide a file before LoadRace.
    void Choose(const char* track, int32_t mode) {
        kstest::RACE_CHOICE choice;
        choice.track = track;
        choice.mode = mode;
        choice.cars = 1;
        choice.pickups = 0;
        kstest::ChooseRace(choice);
        SetUpRace(mode);
    }
    // Returns the stars in object list order. The pointers belong to the race, so they must be
    // fetched again after FreeRace and a new load.
    static std::vector<WORLD_OBJECT*> Stars() {
        std::vector<WORLD_OBJECT*> stars;
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->type == OBJECT_TYPE_STAR) stars.push_back(o);
        return stars;
    }

private:
    STAR_PROGRESS savedStars_{};
    int32_t savedUnlock_ = UNLOCK_MESSAGE_NONE;
    int32_t savedFlags_ = 0;
};

TEST_F(StarPickupRace, StuntArenaStarsAreCollectedByDrivingThroughThemOnceForGood)
{
    const int32_t stunts = FindLevelIndex("stunts");
    ASSERT_EQ(stunts, STOCK_ARENA_LEVEL);
    EXPECT_EQ(CountLevelStars(stunts), 20);
    Choose("stunts", GAME_MODE_STUNT_ARENA);
    ASSERT_EQ(LoadRace(), "");
    EXPECT_EQ(gStarCount, 20);
    EXPECT_EQ(gStarProgress.total, 20);
    std::vector<WORLD_OBJECT*> stars = Stars();
    ASSERT_EQ(stars.size(), 20u);
    // List position must equal star index; the reverse order checked further down rests on it.
    for (size_t i = 0; i < stars.size(); ++i) {
        const STAR_DATA* d = GetStarData(stars[i]);
        EXPECT_EQ(d->state, STAR_WAITING) << i;
        EXPECT_EQ(d->index, int32_t(i));
    }
    StepFrames(2);

    // The car put down on each star in turn, last star first.
    PLAYER_SLOT* player = gViewPlayer;
    ASSERT_NE(player, nullptr);
    // k = 0 takes star 19 and k = 19 takes star 0. Going backwards tells a record kept in order of
    // collection from one kept in list order.
    for (size_t k = 0; k < stars.size(); ++k) {
        WORLD_OBJECT* star = stars[stars.size() - 1 - k];
        const VECTOR3 at = GetStarData(star)->home;
        // The car's own matrix is passed back in, so only its position is chosen here.
        PlaceCar(&player->car, &at, &player->body->body.matrix);
        StepFrames(2);
        EXPECT_EQ(gStarProgress.collected, int32_t(k + 1)) << "star " << stars.size() - 1 - k;
        // The finish time must stay zero through the first nineteen stars and be set by the
        // twentieth.
        EXPECT_EQ(player->finishTimeMs != 0, k + 1 == stars.size()) << k;
    }
    ASSERT_EQ(gStarProgress.collected, 20);
    for (int32_t k = 0; k < 20; ++k) EXPECT_EQ(gStarProgress.ids[k], 19 - k) << k;
    EXPECT_NE(player->finishTimeMs, 0u);
    EXPECT_EQ(gPendingUnlockMessage, UNLOCK_MESSAGE_TINDREL);
    EXPECT_TRUE(IsStockArenaComplete());

    // The next race on the arena places none of them.
    FreeRace();
    Choose("stunts", GAME_MODE_STUNT_ARENA);
    ASSERT_EQ(LoadRace(), "");
    // The old pointers went with the freed race. The arena still makes twenty star objects, but
    // each is inactive because gStarProgress was kept between the races.
    stars = Stars();
    EXPECT_EQ(stars.size(), 20u);
    for (WORLD_OBJECT* star : stars) EXPECT_EQ(GetStarData(star)->state, STAR_INACTIVE);
    EXPECT_EQ(FindActiveStar(), nullptr);
}

TEST_F(StarPickupRace, PracticeOnACupLevelHasOnlyItsPracticeStarUntilItIsFound)
{
    for (const bool found : {false, true}) {
        SCOPED_TRACE(found ? "found before" : "not found yet");
        *GetLevelProgressFlags(0) = found ? PROGRESS_PRACTICE_STAR : 0;
        Choose("track_00", GAME_MODE_PRACTICE);
        ASSERT_EQ(LoadRace(), "");
        const std::vector<WORLD_OBJECT*> stars = Stars();
        // Fatal on a mismatch, because stars[0] is read next.
        ASSERT_EQ(stars.size(), found ? 0u : 1u);
        if (!found) {
            EXPECT_EQ(GetStarData(stars[0])->state, STAR_WAITING);
        }
        StepFrames(3);
        // The second pass loads again, so the first race has to be freed inside the loop.
        FreeRace();
    }
    // In a Single Race with pickups the practice star is not made either.
    Choose("track_00", GAME_MODE_SINGLE_RACE);
    // Choose asks for no pickups, so they are switched on after it and before the load.
    gSession.pickups = 1;
    ASSERT_EQ(LoadRace(), "");
    EXPECT_TRUE(Stars().empty());
}

TEST_F(StarPickupRace, RaceWithoutTheStarModelFailsWithTheAssetError)
{
    Choose("stunts", GAME_MODE_STUNT_ARENA);
    HideFile("models/star.m");
    testing::internal::CaptureStderr();
    // LoadRace reports success as an empty string and failure as the error text, which must also
    // reach stderr.
    EXPECT_EQ(LoadRace(), "Asset error: Can't load star model!");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("ASSET: Asset error: Can't load star model!\n"), std::string::npos) << printed;
    EXPECT_EQ(gRaceLoaded, 0);
    // Freeing after a failed load must still leave the object list empty.
    FreeRace();
    EXPECT_EQ(gObjectList, nullptr);
}

} // namespace
