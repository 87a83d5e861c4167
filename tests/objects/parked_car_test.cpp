// The parked car: a whole car of its own slot outside the player list, made
// in every mode but the online ones, that rights itself when tipped over and
// releases its car when it goes.
#include "objects/parked_car.h"

#include <gtest/gtest.h>

#include <cstring>

#include "audio/sound_events.h"
#include "objects/object_frame.h"
#include "objects/object_types.h"
#include "physics/controls_test_world.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/texture_pages.h"

namespace {

// Parks an object of type 7 through the ordinary object creation and then checks the car slot
// hanging from its data pointer. The setup enlarges the car catalogue, installs the real object
// type table and opens a recording renderer, because creating the car draws on all three. Tests
// drive the physics with Step and call the object's onFrame themselves; that handler decides
// whether the car has to right itself.
class ParkedCar : public cartest::ControlsWorld {
protected:
    void SetUp() override {
        ControlsWorld::SetUp();
        // The parked car is always catalogue entry 28: here the test car.
        cars_.assign(PARKED_CAR_INFO + 1, cars_[0]);
        // Growing the vector may move its storage, so the global pointer and count are taken again
        // afterwards. The count becomes 29, which makes index 28 the last valid one.
        gCarInfo = cars_.data();
        gCarCount = int32_t(cars_.size());
        // The table is a global shared with other tests, so it is saved whole before the install
        // overwrites it.
        std::memcpy(savedTypes_, gObjectTypes, sizeof savedTypes_);
        InstallObjectTypeTable();
        // Car 28 takes its shared texture page.
        facade_ = CreateRendererFacade(CreateRecordingBackend());
        BeginRenderFrame(facade_);
    }
    void TearDown() override {
        ControlsWorld::TearDown();
        // The pages go while the renderer still exists. The type table is restored last, so the
        // base teardown still runs with the installed one.
        for (int page = 64; page < TEXTURE_PAGE_COUNT; ++page) ReleaseTexturePage(page);
        DestroyRenderer(facade_);
        std::memcpy(gObjectTypes, savedTypes_, sizeof savedTypes_);
    }
    // May return null, as in the online modes. The default height is a little above y 0, since +y
    // points down.
    static WORLD_OBJECT* Park(const MATRIX3& m, VECTOR3 at = {0, -30, 0}) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(0, 0, 0, 0);
        return CreateObject(&at, &m, 7, &record);
    }
    static PLAYER_SLOT* Slot(WORLD_OBJECT* o) { return static_cast<PLAYER_SLOT*>(o->data); }

private:
    RendererFacade facade_;
    OBJECT_TYPE savedTypes_[OBJECT_TYPE_COUNT];
};

TEST_F(ParkedCar, ItIsACarOfItsOwnSlotThatNoPlayerListKnows)
{
    WORLD_OBJECT* o = Park(gIdentityMatrix, {200, -30, 100});
    ASSERT_NE(o, nullptr);
    PLAYER_SLOT* slot = Slot(o);
    // Object and slot point at each other: the object through owner and data, the slot through its
    // own body and its car's.
    EXPECT_EQ(o->owner, slot);
    EXPECT_EQ(slot->body, o);
    EXPECT_EQ(slot->car.body, o);
    EXPECT_EQ(slot->car.carInfoIndex, PARKED_CAR_INFO);
    EXPECT_EQ(slot->type, PLAYER_CPU);
    EXPECT_EQ(o->type, 7);
    EXPECT_EQ(o->collisionClass, OBJECT_COLLIDE_CAR);
    EXPECT_EQ(o->onMove, MoveCar);
    EXPECT_EQ(o->savedMove, MoveCar);
    EXPECT_EQ(o->onPostCollision, UpdateCarBody);
    EXPECT_EQ(o->body.pos.x, 200.0f) << "placed where the level put it";
    EXPECT_EQ(o->body.pos.z, 100.0f);
    EXPECT_GT(o->body.mass, 0.0f);
    EXPECT_EQ(gPlayerList, nullptr);
    EXPECT_EQ(gPlayerCount, 0);
    // The slot must not lie inside the global array either, so code walking gPlayerSlots does not
    // meet this car.
    EXPECT_FALSE(slot >= gPlayerSlots && slot < gPlayerSlots + PLAYER_SLOT_COUNT);

    // Uncontrolled, it settles on its wheels where it was put.
    for (int i = 0; i < 400; ++i) Step();
    EXPECT_LT(VectorLength(o->body.vel), 5.0f);
    // This matrix element is the cosine of the tilt: 1 is upright, and 0.99 allows about 8
    // degrees.
    EXPECT_GT(o->body.matrix.m[1][1], 0.99f);
    EXPECT_NEAR(o->body.pos.x, 200.0f, 1.0f);
    EXPECT_NEAR(o->body.pos.z, 100.0f, 1.0f);
}

TEST_F(ParkedCar, ItExistsInTimeTrialButNotInTheOnlineModes)
{
    struct Case { int32_t mode; bool exists; };
    const Case cases[] = {{GAME_MODE_TIME_TRIAL, true}, {GAME_MODE_SINGLE_RACE, true}, {GAME_MODE_PRACTICE, true},
                          {GAME_MODE_MULTIPLAYER, false}, {GAME_MODE_BATTLE_TAG, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        gSession.gameMode = c.mode;
        WORLD_OBJECT* o = Park(gIdentityMatrix);
        EXPECT_EQ(o != nullptr, c.exists);
        // A null result online is an agreed refusal, so the type must also be reported as one
        // whose refusal is tolerated.
        if (!c.exists) { EXPECT_TRUE(IsObjectRefusalTolerated(7)); }
        // Removed at once, because the next case parks at the same spot.
        if (o) DestroyObject(o);
    }
}

TEST_F(ParkedCar, OnItsSideItRightsItselfButATiltOfFiftyDegreesIsLeftAlone)
{
    // Rotations are given in turns. 50 degrees leaves an upright part of about 0.64, which must
    // not start the righting; the quarter turn below leaves 0 and must. The two cars stand 1200
    // units apart to keep clear of each other.
    WORLD_OBJECT* tilted = Park(TurnsRotationZ(50.0f / 360.0f), {-600, -40, 0});
    ASSERT_NE(tilted, nullptr);
    tilted->onFrame(tilted);
    EXPECT_EQ(tilted->onMove, MoveCar);

    WORLD_OBJECT* side = Park(TurnsRotationZ(0.25f), {600, -45, 0});
    ASSERT_NE(side, nullptr);
    side->onFrame(side);
    EXPECT_EQ(side->onMove, MoveCarRighting);
    for (int frame = 0; frame < 300; ++frame) {
        Step(2);
        // The handler is called after each pair of steps, so it sees the new attitude and can end
        // the righting.
        side->onFrame(side);
    }
    EXPECT_GT(side->body.matrix.m[1][1], 0.95f) << "back on its wheels";
    EXPECT_EQ(side->onMove, MoveCar) << "the default move is back";
    EXPECT_EQ(Slot(side)->car.righting, 0);
}

TEST_F(ParkedCar, DestroyingTheObjectReleasesItsCar)
{
    WORLD_OBJECT* o = Park(gIdentityMatrix);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->onFree, FreeParkedCar);
    SOUND_SLOT* sound = AllocSoundSlot();
    ASSERT_NE(sound, nullptr);
    // Gives the car a sound to own. The test keeps its own pointer to the sound slot, because the
    // car must not be read after DestroyObject.
    Slot(o)->car.soundHandles[2] = sound;
    // Shows that the car really had its hulls loaded before the destroy.
    ASSERT_NE(Slot(o)->modelSet.hulls.modelHulls, nullptr);
    DestroyObject(o);
    EXPECT_EQ(sound->flags & SOUND_SLOT_USED, 0u) << "FreeCar let the car's sounds go";
}

} // namespace
