// The star pickup (row 50): which stars exist in each game mode, who takes a
// star and what it gives, the flight that fades it out, the practice star's
// progress and unlock, the Stunt Arena record, the shared model's polygons by
// state, and the missing model.
#include "objects/star_pickup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "race/cup_levels.h"
#include "race/progress.h"
#include "star_fixture.h"

namespace {

// Drives stars through their life by calling UpdateStarPickup and DrawStarPickup by hand, then
// reads STAR_DATA and the globals they change. The game mode is set before a star is made, because
// creation already depends on it. MakeStar leaves a star inactive and PlacedStar puts it in play;
// a single update then lights it and hands it to a touching car, and later updates advance the
// flight by gFrameDt. Loops that add cars destroy all objects, set up the pool again and empty the
// player list for each case.
class StarPickup : public StarFixture {};

// Far from the origin, so a car left at {0, 0, 0} does not touch a star placed here.
const VECTOR3 kStarAt{1000, -50, 2000};

TEST_F(StarPickup, GameModesDecideWhichStarsExist)
{
    struct Case {
        const char* name;
        int32_t mode;
        int32_t savedMode;   // the replay's race, for mode 5
        int32_t pickups;
        int32_t practice;    // the record's first parameter
        int32_t level;
        bool found;          // the level's practice star was found before
        bool made;
    };
    // Neighbouring rows mostly differ in one condition. Practice makes only practice stars, and on
    // a cup level only while the star is unfound; level 15 ignores the found flag. The pickups
    // switch decides in Single Race, while Battle Tag and Stunt Arena make their stars with it
    // off. A replay follows savedMode and not its own mode.
    const Case cases[] = {
        {"time trial", GAME_MODE_TIME_TRIAL, 0, 1, 0, 0, false, false},
        {"time trial, practice star", GAME_MODE_TIME_TRIAL, 0, 1, 1, 0, false, false},
        {"practice, ordinary star", GAME_MODE_PRACTICE, 0, 0, 0, 3, false, false},
        {"practice star", GAME_MODE_PRACTICE, 0, 0, 1, 3, false, true},
        {"practice star found before", GAME_MODE_PRACTICE, 0, 0, 1, 3, true, false},
        {"practice star, not a cup level", GAME_MODE_PRACTICE, 0, 0, 1, 15, true, true},
        {"single race, pickups off", GAME_MODE_SINGLE_RACE, 0, 0, 0, 0, false, false},
        {"single race, pickups on", GAME_MODE_SINGLE_RACE, 0, 1, 0, 0, false, true},
        {"single race, practice star", GAME_MODE_SINGLE_RACE, 0, 1, 1, 0, false, false},
        {"championship, pickups on", GAME_MODE_CHAMPIONSHIP, 0, 1, 0, 0, false, true},
        {"battle tag, pickups off", GAME_MODE_BATTLE_TAG, 0, 0, 0, 16, false, true},
        {"stunt arena, pickups off", GAME_MODE_STUNT_ARENA, 0, 0, 0, 15, false, true},
        {"replay of a time trial", GAME_MODE_REPLAY, GAME_MODE_TIME_TRIAL, 1, 0, 0, false, false},
        {"replay of a stunt arena", GAME_MODE_REPLAY, GAME_MODE_STUNT_ARENA, 0, 0, 15, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSession.gameMode = c.mode;
        gSavedRaceSetup.gameMode = c.savedMode;
        gSession.pickups = c.pickups;
        gSession.levelIndex = c.level;
        *GetLevelProgressFlags(c.level) = c.found ? PROGRESS_PRACTICE_STAR : 0;
        // Reset for each case, so the count below shows that a refused star is not counted.
        gStarCount = 0;
        WORLD_OBJECT* star = MakeStar(kStarAt, c.practice);
        EXPECT_EQ(star != nullptr, c.made);
        EXPECT_EQ(gStarCount, c.made ? 1 : 0);
        // A refused star is no error of the level load.
        EXPECT_TRUE(IsObjectRefusalTolerated(OBJECT_TYPE_STAR));
        if (!star) continue;
        const STAR_DATA* d = GetStarData(star);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->state, STAR_INACTIVE);
        EXPECT_EQ(d->home.x, kStarAt.x);
        EXPECT_EQ(star->envColour, 0xffff80u);
        EXPECT_EQ(star->renderFlags & 0x108u, 0x100u);   // glints on, dynamic lights off
        EXPECT_EQ(star->collisionClass, OBJECT_COLLIDE_NONE);
        EXPECT_EQ(star->body.bodyCollide, 0);
        // The box reaches 30 to each side of the home point: 1000 - 30 = 970, -50 + 30 = -20 and
        // 2000 + 30 = 2030.
        EXPECT_EQ(star->body.shape.worldBox.xmin, 970.0f);
        EXPECT_EQ(star->body.shape.worldBox.ymax, -20.0f);
        EXPECT_EQ(star->body.shape.worldBox.zmax, 2030.0f);
        // The index has to be valid before the next check uses it to reach into gObjectModels.
        ASSERT_GE(star->model, 0);
        EXPECT_GT(gObjectModels[star->model].model.polyCount, 0);   // the generated star, not the error model
        DestroyObject(star);
    }
}

TEST_F(StarPickup, InactiveStarIsNeitherTouchedNorLit)
{
    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    AddSlot(0, PLAYER_LOCAL, kStarAt);
    // Made but not placed. The car stands exactly on it, so only the inactive state can keep it
    // from being taken.
    WORLD_OBJECT* star = MakeStar(kStarAt);
    ASSERT_NE(star, nullptr);
    UpdateStarPickup(star);
    EXPECT_EQ(GetStarData(star)->state, STAR_INACTIVE);
    EXPECT_EQ(star->lights[0], nullptr);
    EXPECT_EQ(gStarProgress.collected, 0);
}

// Single Race with pickups: cars holding a weapon or turning the roulette
// drive through; of the rest the one nearer the head of the list takes the
// "global" weapon.
TEST_F(StarPickup, PickupModesGiveGlobalToTheFirstUnarmedCarOfTheList)
{
    struct Car {
        int32_t ammo;
        float roulette;
        bool touching;
    };
    struct Case {
        const char* name;
        std::vector<Car> cars;
        int32_t taker;   // -1 none
    };
    // In the first row car 0 has 3 rounds and car 1 has 2.5 left on its roulette, so both are
    // passed over and car 2 takes the star. In the second row both cars qualify and the list order
    // decides.
    const Case cases[] = {
        {"armed, turning, free", {{3, 0, true}, {0, 2.5f, true}, {0, 0, true}}, 2},
        {"two free cars in one frame", {{0, 0, true}, {0, 0, true}}, 0},
        {"the free car is not touching", {{0, 0, false}, {0, 0, true}}, 1},
        {"only armed cars", {{1, 0, true}, {0, 0.1f, true}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cars and stars of the previous case must be gone, or an old car at the star could take
        // the new one.
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.pickups = 1;
        gSoundEventLog.clear();
        std::vector<PLAYER_SLOT*> players;
        for (size_t i = 0; i < c.cars.size(); ++i) {
            PLAYER_SLOT* p = AddSlot(int32_t(i), PLAYER_CPU, c.cars[i].touching ? kStarAt : VECTOR3{0, 0, 0});
            p->ammo = c.cars[i].ammo;
            p->heldWeapon = p->ammo ? WEAPON_OIL : WEAPON_NONE;
            p->rouletteTime = c.cars[i].roulette;
            // A velocity other than zero, so that the star's share of it can be checked at the end
            // of the case.
            p->body->body.vel = {100, 0, -40};
            players.push_back(p);
        }
        WORLD_OBJECT* star = PlacedStar(kStarAt);
        ASSERT_NE(star, nullptr);
        // One update is enough: the star goes from waiting to flying in the frame of the touch,
        // and without a taker it stays waiting.
        UpdateStarPickup(star);
        const STAR_DATA* d = GetStarData(star);
        EXPECT_EQ(d->state, c.taker < 0 ? STAR_WAITING : STAR_FLYING);
        for (size_t i = 0; i < players.size(); ++i) {
            const bool took = int32_t(i) == c.taker;
            EXPECT_EQ(players[i]->heldWeapon == WEAPON_GLOBAL, took) << "car " << i;
        }
        EXPECT_EQ(SoundCount(26), c.taker < 0 ? 0 : 1);
        // The flight velocity is checked only when somebody took the star.
        if (c.taker < 0) continue;
        // The star leaves with half the taker's sideways velocity, 100 / 2 = 50 and -40 / 2 = -20,
        // and rises at 64 a second, since +y is down.
        EXPECT_EQ(d->flyVelocity.x, 50.0f);
        EXPECT_EQ(d->flyVelocity.y, -64.0f);
        EXPECT_EQ(d->flyVelocity.z, -20.0f);
    }
}

TEST_F(StarPickup, WaitingStarSpinsOnceEveryThreeSecondsAndGlows)
{
    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    WORLD_OBJECT* star = PlacedStar(kStarAt);
    ASSERT_NE(star, nullptr);
    gWallTimeMs = 750;   // a quarter turn back: a = -pi / 2
    UpdateStarPickup(star);
    // With a = -pi / 2 the corners of the matrix hold cos a = 0, sin a = -1 and -sin a = 1. The
    // spin is about y, so the middle element stays exactly 1.
    EXPECT_NEAR(star->body.matrix.m[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(star->body.matrix.m[0][2], -1.0f, 1e-6f);
    EXPECT_NEAR(star->body.matrix.m[2][0], 1.0f, 1e-6f);
    EXPECT_EQ(star->body.matrix.m[1][1], 1.0f);
    LIGHT* light = star->lights[0];
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->flags, LIGHT_WORLD | LIGHT_MODELS);
    EXPECT_EQ(light->reach, 512.0f);
    EXPECT_EQ(light->kind, LIGHT_OMNI);
    EXPECT_EQ(light->position.x, kStarAt.x);
    // The light at full brightness, c = 255: red is c / 2 = 127.5 and green 3c / 8 = 95.6, both
    // cut to whole numbers.
    EXPECT_EQ(light->red, 127);
    EXPECT_EQ(light->green, 95);
    EXPECT_EQ(light->blue, 0);
    UpdateStarPickup(star);
    EXPECT_EQ(star->lights[0], light);   // kept, not taken again
}

TEST_F(StarPickup, FlightFadesToBlackAtOneSecondAndTheStarGoesOnceItIsPast)
{
    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    PLAYER_SLOT* p = AddSlot(0, PLAYER_LOCAL, kStarAt);
    // With the car at rest the star only rises, which keeps the heights in the table simple.
    p->body->body.vel = {0, 0, 0};
    WORLD_OBJECT* star = PlacedStar(kStarAt);
    ASSERT_NE(star, nullptr);
    UpdateStarPickup(star);   // lit and collected
    // Kept in a local because the star is gone by the time the light is checked for the last time.
    LIGHT* light = star->lights[0];
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(GetStarData(star)->state, STAR_FLYING);

    // The values follow from t with c = 255 (1 - t) rounded. At t = 0.25, c is 191: the star's
    // colour is c, c, c / 2 (0xbf, 0xbf, 0x5f) and its light is 95, 71, 0. The height is -50 - 64
    // x 0.25 = -66 and the scale 1 + 2t = 1.5.
    struct Step {
        uint32_t colour;
        int32_t red, green;
        float y;
        float scale;
    };
    // Frames of 0.25 s: t = 0.25, 0.5, 0.75, 1.0.
    const Step steps[] = {
        {0xbfbf5fu, 95, 71, -66.0f, 1.5f},    // c = 191
        {0x808040u, 64, 48, -82.0f, 2.0f},    // 127.5 goes to the even 128
        {0x404020u, 32, 24, -98.0f, 2.5f},    // c = 64
        {0x000000u, 0, 0, -114.0f, 3.0f},     // black exactly at 1 s, still there
    };
    // Set after the collecting update, which leaves t at 0, so the first update in the loop lands
    // on t = 0.25.
    gFrameDt = 0.25f;
    for (const Step& s : steps) {
        UpdateStarPickup(star);
        ASSERT_TRUE(IsAlive(star));
        EXPECT_EQ(star->envColour, s.colour);
        EXPECT_EQ(light->red, s.red);
        EXPECT_EQ(light->green, s.green);
        EXPECT_EQ(light->blue, 0);
        EXPECT_FLOAT_EQ(star->body.pos.y, s.y);
        // The spin about y does not change the length of row 1, so that length is the scale alone.
        EXPECT_NEAR(VectorLength(MatrixRow(star->body.matrix, 1)), s.scale, 1e-5f);
    }
    // A normal frame takes t to 1.016. The limit itself still belongs to the flight, as the last
    // table row shows.
    gFrameDt = 0.016f;
    UpdateStarPickup(star);   // t passes 1: gone in this frame, its light freed
    EXPECT_FALSE(IsAlive(star));
    EXPECT_EQ(light->flags, 0);
}

// Offline single-view Battle Tag: only the view player's touch hands over the
// battle star; anyone's touch makes the star fly off.
TEST_F(StarPickup, BattleTagStarGoesToTheViewPlayerOnly)
{
    for (const bool viewPlayerTouches : {false, true}) {
        SCOPED_TRACE(viewPlayerTouches ? "view player" : "another car");
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        // Cleared by hand, so a battle star from the first pass cannot be mistaken for one handed
        // over in the second.
        gBattleStarObject = nullptr;
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        // One car stands on the star and the other at the origin, and the two swap places between
        // the passes.
        PLAYER_SLOT* view = AddSlot(0, PLAYER_LOCAL, viewPlayerTouches ? kStarAt : VECTOR3{0, 0, 0});
        PLAYER_SLOT* other = AddSlot(1, PLAYER_CPU, viewPlayerTouches ? VECTOR3{0, 0, 0} : kStarAt);
        gViewPlayer = view;
        WORLD_OBJECT* star = PlacedStar(kStarAt);
        ASSERT_NE(star, nullptr);
        UpdateStarPickup(star);
        EXPECT_EQ(GetStarData(star)->state, STAR_FLYING);
        // The star flies off in both passes; what differs is whether a carried star comes into
        // being and its holder is marked.
        EXPECT_EQ(gBattleStarObject != nullptr, viewPlayerTouches);
        EXPECT_EQ(view->starHolder, viewPlayerTouches ? 1 : 0);
        EXPECT_EQ(other->starHolder, 0);
        if (viewPlayerTouches) {
            EXPECT_EQ(gBattleStarObject->owner, view);
            EXPECT_EQ(view->car.starTimer, 3.0f);
            EXPECT_EQ(GetBattleStarCarrierSlot(), 0);
        }
    }
}

// The practice star of the last championship level of a tier still without
// one sets the level's flag and queues the new-cars message once.
TEST_F(StarPickup, LastPracticeStarOfTheCupRaisesTheUnlockOnce)
{
    gSession.gameMode = GAME_MODE_PRACTICE;
    const int32_t level = 2;
    const LEVEL_ENTRY* entry = GetLevelEntry(level);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(IsCupLevelIndex(level));
    for (int32_t other : kCupLevels)
        if (other != level && GetLevelEntry(other) && GetLevelEntry(other)->cupTier == entry->cupTier)
            *GetLevelProgressFlags(other) |= PROGRESS_PRACTICE_STAR;
    gSession.levelIndex = level;
    PLAYER_SLOT* p = AddSlot(0, PLAYER_LOCAL, kStarAt);
    gViewPlayer = p;
    // Both stars are made before either is taken. Once the level's flag is set, a practice star
    // for it would be refused at creation.
    WORLD_OBJECT* first = PlacedStar(kStarAt, 0, 1);
    WORLD_OBJECT* second = PlacedStar(kStarAt, 1, 1);
    ASSERT_TRUE(first && second);

    UpdateStarPickup(first);
    EXPECT_EQ(GetStarData(first)->state, STAR_FLYING);
    EXPECT_EQ(gPracticeStarBlinkMs, 2000);
    EXPECT_TRUE(*GetLevelProgressFlags(level) & PROGRESS_PRACTICE_STAR);
    EXPECT_EQ(gPendingUnlockMessage, UNLOCK_MESSAGE_NEW_CARS);

    // Cleared so that whatever the second star sets can be told apart from what the first one
    // left.
    gPendingUnlockMessage = UNLOCK_MESSAGE_NONE;
    gPracticeStarBlinkMs = 0;
    UpdateStarPickup(second);   // found again: the notice, no message
    EXPECT_EQ(GetStarData(second)->state, STAR_FLYING);
    EXPECT_EQ(gPracticeStarBlinkMs, 2000);
    EXPECT_EQ(gPendingUnlockMessage, UNLOCK_MESSAGE_NONE);
}

TEST_F(StarPickup, PracticeStarEarnsNothingWithoutTheProgressRule)
{
    gSession.gameMode = GAME_MODE_PRACTICE;
    gStockProgressActive = 0;
    gSession.levelIndex = 2;
    AddSlot(0, PLAYER_LOCAL, kStarAt);
    WORLD_OBJECT* star = PlacedStar(kStarAt, 0, 1);
    ASSERT_NE(star, nullptr);
    UpdateStarPickup(star);
    // The notice still shows with the progress rule off; only the level flag and the unlock
    // message are withheld.
    EXPECT_EQ(gPracticeStarBlinkMs, 2000);
    EXPECT_EQ(*GetLevelProgressFlags(2) & PROGRESS_PRACTICE_STAR, 0);
    EXPECT_EQ(gPendingUnlockMessage, UNLOCK_MESSAGE_NONE);
}

// The stunt record takes the stars in collection order; the last one finishes
// the player and, on the stock arena only, opens the Tindrel Ferrago mode.
TEST_F(StarPickup, StuntStarsJoinTheRecordAndTheLastFinishesThePlayer)
{
    for (const int32_t level : {STOCK_ARENA_LEVEL, 22}) {
        SCOPED_TRACE(level);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        std::memset(gFinishTable, 0, sizeof gFinishTable);
        gSession.gameMode = GAME_MODE_STUNT_ARENA;
        gSession.levelIndex = level;
        gPendingUnlockMessage = UNLOCK_MESSAGE_NONE;
        gStarProgress = STAR_PROGRESS{};
        // Set after the reset above, which would wipe it. The third star is the last one because
        // collected then reaches this total.
        gStarProgress.total = 3;
        PLAYER_SLOT* p = AddSlot(0, PLAYER_LOCAL);
        gViewPlayer = p;
        // Not in ascending order, so the record can show that it keeps the order of collection and
        // not the order of the indices.
        const int32_t order[] = {2, 0, 1};
        for (int32_t index : order) {
            const VECTOR3 at{float(index) * 500, -50, 0};
            WORLD_OBJECT* star = PlacedStar(at, index);
            ASSERT_NE(star, nullptr);
            // Checked before each star is taken, so the player is seen to be unfinished after the
            // first and the second.
            EXPECT_EQ(p->finishTimeMs, 0u);
            // Each star lies 500 from the next, so the car has to be brought to it before the
            // update can see a touch.
            MoveCar(p, at);
            UpdateStarPickup(star);
        }
        EXPECT_EQ(gStarProgress.collected, 3);
        EXPECT_EQ(gStarProgress.ids[0], 2);
        EXPECT_EQ(gStarProgress.ids[1], 0);
        EXPECT_EQ(gStarProgress.ids[2], 1);
        // The finish time is the race clock that the fixture's SetUp put at 5000 ms.
        EXPECT_EQ(p->finishTimeMs, 5000u);
        EXPECT_EQ(gPendingUnlockMessage, level == STOCK_ARENA_LEVEL ? UNLOCK_MESSAGE_TINDREL : UNLOCK_MESSAGE_NONE);
    }
}

TEST_F(StarPickup, SharedModelIsSolidWhileWaitingAndFadesWhileFlying)
{
    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    // At the origin the car touches the star made to fly and stays clear of the waiting one at
    // kStarAt.
    PLAYER_SLOT* p = AddSlot(0, PLAYER_LOCAL, {0, 0, 0});
    WORLD_OBJECT* waiting = PlacedStar(kStarAt, 0);
    WORLD_OBJECT* flying = PlacedStar({0, -50, 0}, 1);
    ASSERT_TRUE(waiting && flying);
    // Both stars draw the same polygons, so whatever one draw writes into them is still there when
    // the other star is drawn.
    ASSERT_EQ(waiting->model, flying->model);
    MODEL& model = gObjectModels[flying->model].model;
    ASSERT_GT(model.polyCount, 1);
    UpdateStarPickup(flying);   // collected by the car at the origin
    gFrameDt = 0.5f;
    UpdateStarPickup(flying);
    DrawStarPickup(flying);
    for (int32_t i = 0; i < model.polyCount; ++i) {
        EXPECT_TRUE(model.polys[i].flags & 0x004) << i;
        // The top byte of the colour is the alpha: at t = 0.5 it is 255 x 0.5 = 127.5, rounded to
        // 128.
        EXPECT_EQ(model.colours[i][3] >> 24, 128u) << i;
    }
    // Drawn after the flying star on purpose: the draw has to clear flag 0x004 that the fading
    // star left in the shared model.
    DrawStarPickup(waiting);
    for (int32_t i = 0; i < model.polyCount; ++i) EXPECT_FALSE(model.polys[i].flags & 0x004) << i;
    (void)p;
}

TEST_F(StarPickup, MissingStarModelIsAFatalAssetError)
{
    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    // Relative paths work because the fixture's SetUp made the content folder the current one.
    const std::filesystem::path model = "models/star.m", aside = "models/star.m.aside";
    std::filesystem::rename(model, aside);
    testing::internal::CaptureStderr();
    std::string message;
    // The error is caught here so that the capture is ended and the model file gets its name back
    // before anything is checked.
    try {
        MakeStar(kStarAt);
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    std::filesystem::rename(aside, model);
    // If nothing is thrown the message stays empty and this fails. The error must both be thrown
    // and appear on stderr.
    EXPECT_EQ(message, "Asset error: Can't load star model!");
    EXPECT_NE(printed.find("ASSET: Asset error: Can't load star model!\n"), std::string::npos) << printed;
}

} // namespace
