// The car box objects against a fake clock: which box presents itself, the
// push-apart, the return home, the delivery of the preview car and the
// locked box.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "audio/game_sound_system.h"
#include "audio/sound_events.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/preview/car_stands.h"
#include "frontend/screens/select_car_screen.h"
#include "objects/object_types.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "frontend/menu_checks.h"
#include "frontend/frontend_services.h"
#include "level/custom_animations.h"
#include "test_support.h"

namespace {

// Points the game's globals at a catalogue of 30 selectable, installed cars, with player 0 having
// chosen car 3. The tests place boxes with Box, step them with Frame or a direct
// UpdateCarBoxObject call, and then read the box data, gCarStands and the sound log. Index 0 of
// the per-player arrays is the player under test.
class CarBoxes : public ::testing::Test {
protected:
    // The object pool, player slots and type table have to be ready before a test calls Box or
    // CreatePreviewCar.
    void SetUp() override {
        cars_.assign(30, CAR_INFO{});
        for (CAR_INFO& car : cars_) car.selectable = 1;
        // gCarInfo points into the storage of cars_, so a test may edit cars_[n] and have it seen
        // at once, but must not resize the vector.
        gCarInfo = cars_.data();
        gCarCount = int32_t(cars_.size());
        installed_ = gCarInstalled;
        gCarInstalled.assign(cars_.size(), 1);
        InitObjectPool();
        InitPlayerSlots();
        InstallObjectTypeTable();
        gSession = SESSION_STATE{};
        gSession.gameMode = 10;
        gSelectedCar = 3;
        gMenuPlayer = 0;
        gFrameDt = 1.0f / 60.0f;
        menu_ = gMenu;
        gMenu.currentPage = &gCarListPage;
        for (CAR_STAND& stand : gCarStands) {
            stand = CAR_STAND{};
            // Well away from the origin, where most boxes are created, so a presented box has a
            // real distance to fly.
            stand.presentPosition = {0.0f, -500.0f, 1000.0f};
            stand.platformPosition = {500.0f, 0.0f, 0.0f};
            stand.platformRotation = {0.0f, 0.0f, 0.0f, 1.0f};
            stand.standMatrix = gIdentityMatrix;
        }
        // Created last and reset first in TearDown, so the sound system lives only while the rest
        // of the setup stands.
        sound_.emplace();
    }
    void TearDown() override {
        sound_.reset();
        while (gPlayerList) RemovePlayer(gPlayerList);
        InitPlayerSlots();
        DestroyAllObjects();
        // The stands keep raw pointers to boxes and preview cars that have just been destroyed.
        // Clearing them keeps those pointers out of the next test.
        for (CAR_STAND& stand : gCarStands) stand = CAR_STAND{};
        gMenu = menu_;
        // Has to happen before cars_ is destroyed with the fixture, or the global would point at
        // freed memory.
        gCarInfo = savedInfo_;
        gCarCount = savedCount_;
        gCarInstalled = installed_;
        gSession = savedSession_;
        gSelectedCar = savedCar_;
        gFrameDt = savedDt_;
    }

    // A function that returns a value cannot use ASSERT_NE, so a failed creation is recorded as a
    // failure and the null pointer still goes back to the caller.
    static WORLD_OBJECT* Box(int32_t car, VECTOR3 at) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(car, 0, 0, 0);
        WORLD_OBJECT* object = CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_CAR_BOX, &record);
        EXPECT_NE(object, nullptr);
        return object;
    }
    // The cast is unchecked: pass only objects made by Box.
    static CAR_BOX_DATA& Data(WORLD_OBJECT* object) { return *static_cast<CAR_BOX_DATA*>(object->data); }
    // One frame of every box, in object-list order.
    static void Frame() {
        // o->next is read after the update, so the walk relies on a box not freeing itself while
        // it is updated.
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->type == OBJECT_TYPE_CAR_BOX) UpdateCarBoxObject(o);
    }
    // Copies the log and empties it, so each call returns only the sounds made since the one
    // before.
    static std::vector<SoundEventRecord> TakeSounds() {
        std::vector<SoundEventRecord> sounds = gSoundEventLog;
        gSoundEventLog.clear();
        return sounds;
    }

    std::vector<CAR_INFO> cars_;
    std::vector<uint8_t> installed_;
    // Declared before cwd_, which is built from its path. Members are destroyed in reverse order,
    // so the old current directory is restored before the scratch directory goes.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    MENU_STATE menu_{};
    std::optional<kstest::ScopedGameSound> sound_;
    // These initialisers run when the fixture is constructed, before SetUp overwrites the globals.
    // installed_ and menu_ are filled inside SetUp instead, just ahead of their own overwrites.
    CAR_INFO* savedInfo_ = gCarInfo;
    int32_t savedCount_ = gCarCount;
    SESSION_STATE savedSession_ = gSession;
    int32_t savedCar_ = gSelectedCar;
    float savedDt_ = gFrameDt;
};

// One pass over the list must both send the old box home and present the new one, whichever comes
// first in the list. The two changes together make a single sound.
TEST_F(CarBoxes, ChangingTheCarSwapsThePresentedBoxInOneFrameWithSoundFive) {
    WORLD_OBJECT* three = Box(3, {0, 0, 0});
    WORLD_OBJECT* four = Box(4, {300, 0, 0});
    Frame();
    EXPECT_EQ(Data(three).state[0], CAR_BOX_PRESENTED);
    EXPECT_EQ(Data(four).state[0], CAR_BOX_HOME);
    EXPECT_EQ(gCarStands[0].shownBox, nullptr) << "the box records itself when it runs state 1";
    std::vector<SoundEventRecord> sounds = TakeSounds();
    // Fatal, because reading sounds[0] from an empty vector would be undefined.
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].sound, uint32_t(CAR_BOX_SOUND));
    EXPECT_EQ(sounds[0].rateHz, 22050);
    EXPECT_EQ(sounds[0].volume, 127);
    Frame();
    EXPECT_EQ(gCarStands[0].shownBox, &Data(three));
    // The sound belongs to the change of state: a box that merely stays presented is silent.
    EXPECT_TRUE(TakeSounds().empty());

    gSelectedCar = 4;
    Frame();
    EXPECT_EQ(Data(three).state[0], CAR_BOX_HOME);
    EXPECT_EQ(Data(four).state[0], CAR_BOX_PRESENTED);
    EXPECT_FALSE(Data(four).atHome[0]);
    sounds = TakeSounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].sound, uint32_t(CAR_BOX_SOUND));
    // Other players' poses are their own: nobody else chose car 3 or 4.
    EXPECT_EQ(Data(four).state[1], CAR_BOX_HOME);
}

// The generic box has to know whether any other box stands for the chosen car, so the same box
// gives different answers for 28 and 29.
TEST_F(CarBoxes, TheGenericBoxServesCarsWithoutABox) {
    WORLD_OBJECT* generic = Box(CAR_BOX_GENERIC, {0, 0, 0});
    Box(28, {300, 0, 0});
    gSelectedCar = 28;   // has a box of its own
    Frame();
    EXPECT_EQ(Data(generic).state[0], CAR_BOX_HOME);
    gSelectedCar = 29;   // has none
    Frame();
    EXPECT_EQ(Data(generic).state[0], CAR_BOX_PRESENTED);
}

// The presented box does the pushing: only its update is called, yet both boxes move, each by half
// of what is missing to 250.
TEST_F(CarBoxes, NearBoxesSeparateAndNeighboursStayLevel) {
    struct Case {
        // Cars 4 and 2 are direct neighbours of car 3 and are pushed only sideways. Car 5 and the
        // generic box also get a vertical push.
        int32_t otherCar;
        bool vertical;
    } cases[] = {{4, false}, {2, false}, {5, true}, {CAR_BOX_GENERIC, true}};
    gFrameDt = 0.0f;   // no approach: only the push moves them
    for (const Case& c : cases) {
        // Each case starts with an empty pool, since a box left from the case before would join in
        // the pushing.
        DestroyAllObjects();
        InitObjectPool();
        WORLD_OBJECT* mine = Box(3, {0, 0, 0});
        WORLD_OBJECT* other = Box(c.otherCar, {0, 0, 0});
        CAR_BOX_DATA& a = Data(mine);
        CAR_BOX_DATA& b = Data(other);
        a.state[0] = CAR_BOX_PRESENTED;
        // Boxes at home are passed over, so both flags must be cleared for the pair to interact.
        a.atHome[0] = b.atHome[0] = 0;
        a.position[0] = {100, -40, 0};
        b.position[0] = {0, 0, 0};
        UpdateCarBoxObject(mine);
        const float length = std::sqrt(100.0f * 100.0f + 40.0f * 40.0f);
        // Here length is about 107.7 and u about 0.661, so x goes from 100 to 166.1 for one box
        // and from 0 to -66.1 for the other. The vertical share is a fifth of that factor: 0.661 *
        // 40 / 5 is about 5.3, taking y to -45.3 and 5.3.
        const float u = (250.0f - length) * 0.5f / length;
        EXPECT_FLOAT_EQ(a.position[0].x, 100.0f + u * 100.0f) << c.otherCar;
        EXPECT_FLOAT_EQ(b.position[0].x, -u * 100.0f) << c.otherCar;
        EXPECT_FLOAT_EQ(a.position[0].y, c.vertical ? -40.0f - u * 40.0f / 5.0f : -40.0f) << c.otherCar;
        EXPECT_FLOAT_EQ(b.position[0].y, c.vertical ? u * 40.0f / 5.0f : 0.0f) << c.otherCar;
        EXPECT_FLOAT_EQ(a.position[0].z, 0.0f);
    }
    // 250 apart or more: left alone; a box at home for the player is not pushed.
    DestroyAllObjects();
    InitObjectPool();
    WORLD_OBJECT* mine = Box(3, {0, 0, 0});
    WORLD_OBJECT* far = Box(5, {0, 0, 0});
    WORLD_OBJECT* home = Box(6, {0, 0, 0});
    Data(mine).state[0] = CAR_BOX_PRESENTED;
    // The box for car 6 keeps its home flag. It lies only 10 away, so the flag alone is what saves
    // it from the push.
    Data(mine).atHome[0] = Data(far).atHome[0] = 0;
    Data(mine).position[0] = {0, 0, 0};
    Data(far).position[0] = {250, 0, 0};
    Data(home).position[0] = {10, 0, 0};
    UpdateCarBoxObject(mine);
    EXPECT_EQ(Data(mine).position[0].x, 0.0f);
    EXPECT_EQ(Data(far).position[0].x, 250.0f);
    EXPECT_EQ(Data(home).position[0].x, 10.0f);
}

TEST_F(CarBoxes, ABoxThatCannotReachHomeSnapsThereAfterOneAndAHalfSeconds) {
    // The dialog page is up with the flag set: the player's own box waits in
    // state 0 without presenting itself.
    gMenu.currentPage = &gCarDialogPage;
    gCarStands[0].dialogFlag = 1;
    WORLD_OBJECT* object = Box(3, {0, 0, 0});
    CAR_BOX_DATA& box = Data(object);
    box.atHome[0] = 0;
    // At 1 % a frame, 1e9 shrinks by 0.99 to the power 1500, which still leaves about 280 units
    // after 1.5 s. Only the time limit can bring the box home.
    box.position[0] = {1e9f, -1e9f, 1e9f};
    gFrameDt = 0.001f;   // 1 % of the way a frame on x and z: far from home at 1.5 s
    int frames = 0;
    // The cap of 3000 frames ends the loop with a failed check, not a hang, if the snap never
    // comes.
    while (!box.atHome[0] && frames < 3000) {
        UpdateCarBoxObject(object);
        frames++;
    }
    EXPECT_TRUE(box.atHome[0]);
    // 1.5 s at 1 ms is 1500 frames. The two spare frames allow for rounding in the summed float
    // time and for the frame on which the limit is noticed.
    EXPECT_GE(frames, 1500);
    EXPECT_LE(frames, 1502);
    // Exact equality is meant: the snap stores the home position itself, where a gradual approach
    // would leave a remainder.
    EXPECT_EQ(box.position[0].x, 0.0f);
    EXPECT_EQ(box.position[0].y, 0.0f);
    EXPECT_EQ(box.state[0], CAR_BOX_HOME);
}

// Walks one box through presented, travelling and delivered. The box must be presented on the list
// page first; the flag and the dialog page then send it travelling on the next frame.
TEST_F(CarBoxes, ThePreviewCarAppearsOneSecondIntoTheFlightBesideTheBox) {
    WORLD_OBJECT* object = Box(3, {0, -300, 0});
    CAR_BOX_DATA& box = Data(object);
    gFrameDt = 0.01f;
    Frame();
    ASSERT_EQ(box.state[0], CAR_BOX_PRESENTED);
    gCarStands[0].dialogFlag = 1;
    gMenu.currentPage = &gCarDialogPage;
    Frame();
    // Fatal, since the loop below would otherwise end at once and report a misleading frame count.
    ASSERT_EQ(box.state[0], CAR_BOX_TRAVELLING);
    int frames = 0;
    while (box.state[0] == CAR_BOX_TRAVELLING && frames < 200) {
        // Checked before each step, so the car can only appear in the very frame that ends the
        // travelling state.
        EXPECT_EQ(gCarStands[0].previewCar, nullptr) << "frame " << frames;
        Frame();
        frames++;
    }
    // The timer passes 1 s on the 101st frame of 10 ms (it starts at 0).
    EXPECT_EQ(frames, 101);
    ASSERT_EQ(box.state[0], CAR_BOX_DELIVERED);
    PLAYER_SLOT* car = gCarStands[0].previewCar;
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->type, PLAYER_DEMO);
    EXPECT_EQ(car->car.carInfoIndex, 3);
    // The stand is placed from the box's position in the delivery frame: 20 to the side and 10
    // less in y, with z unchanged.
    EXPECT_EQ(gStandPositions[0].x, box.position[0].x + 20.0f);
    EXPECT_EQ(gStandPositions[0].y, box.position[0].y - 10.0f);
    EXPECT_EQ(gStandPositions[0].z, box.position[0].z);
    EXPECT_EQ(car->body->body.pos.x, gStandPositions[0].x);
    EXPECT_TRUE(IsCarPreviewReady() || IsFlatCarSelection());
}

TEST_F(CarBoxes, ALockedCarShowsTheLockedBox) {
    WORLD_OBJECT* open = Box(3, {0, 0, 0});
    WORLD_OBJECT* locked = Box(4, {0, 0, 0});
    WORLD_OBJECT* generic = Box(CAR_BOX_GENERIC, {0, 0, 0});
    // Changed after the boxes were created: the lock is looked up on each call and not stored in
    // the box.
    cars_[4].selectable = 0;
    EXPECT_EQ(CarBoxModelShown(Data(open)), Data(open).boxModel);
    EXPECT_EQ(CarBoxModelShown(Data(locked)), Data(locked).lockedBoxModel);
    EXPECT_EQ(CarBoxModelShown(Data(generic)), Data(generic).boxModel);
    // A car that is not installed, or outside the catalogue, is locked too.
    gCarInstalled[3] = 0;
    EXPECT_EQ(CarBoxModelShown(Data(open)), Data(open).lockedBoxModel);
    // Only 30 cars exist, so index 40 has to be caught by a range check before the catalogue is
    // read.
    Data(open).car = 40;
    EXPECT_EQ(CarBoxModelShown(Data(open)), Data(open).lockedBoxModel);
}

TEST_F(CarBoxes, APreviewThatThrowsIsReportedOnceDisablesItsCarAndMovesOn) {
    dir_.write("cars/broken/body.m", "not a model");
    // The drive and backslashes are mapped to cars/broken/body.m under the current directory,
    // which is the scratch directory holding the bad file.
    std::snprintf(cars_[3].modelFile[0], sizeof cars_[3].modelFile[0], "D:\\cars\\broken\\body.m");
    // Leaves just cars 3 and 5, so the search for a replacement has to step over the locked car 4.
    for (CAR_INFO& car : cars_) car.selectable = 0;
    cars_[3].selectable = cars_[5].selectable = 1;
    gSelectedCar = 3;
    testing::internal::CaptureStderr();
    // This single call fails on car 3, locks it and then builds car 5 at the same position.
    CreatePreviewCar(0, VECTOR3{1, 2, 3});
    const std::string errors = testing::internal::GetCapturedStderr();
    size_t reports = 0;
    for (size_t at = errors.find("CONTENT ERROR: Car selection: "); at != std::string::npos;
         at = errors.find("CONTENT ERROR: Car selection: ", at + 1))
        reports++;
    EXPECT_EQ(reports, 1u) << errors;
    EXPECT_EQ(cars_[3].selectable, 0);
    EXPECT_EQ(gSelectedCar, 5);
    EXPECT_EQ(gSession.menuCar, 5);
    ASSERT_NE(gCarStands[0].previewCar, nullptr);
    EXPECT_EQ(gCarStands[0].previewCar->car.carInfoIndex, 5);
    EXPECT_EQ(gPlayerCount, 1) << "the half-built car is gone";
    EXPECT_EQ(gStandPositions[0].y, 2.0f);

    // With no other car left there is no preview, and the old one stays.
    cars_[5].selectable = 0;
    // Car 5 is now broken and locked, and car 3 was locked by the first failure, so no candidate
    // remains.
    std::snprintf(cars_[5].modelFile[0], sizeof cars_[5].modelFile[0], "D:\\cars\\broken\\body.m");
    // Compared by address below, which shows that the old car was neither removed nor rebuilt.
    PLAYER_SLOT* before = gCarStands[0].previewCar;
    testing::internal::CaptureStderr();
    CreatePreviewCar(0, VECTOR3{7, 8, 9});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(gSelectedCar, 5);
    EXPECT_EQ(gCarStands[0].previewCar, before);
    EXPECT_EQ(gPlayerCount, 1);
}

// The preview car rests on what it landed on: pinned, still, and turned
// only by a turning platform.
TEST_F(CarBoxes, APreviewOnAStaticFloorIsStillButNotOnAPlatform) {
    CreatePreviewCar(0, VECTOR3{100, -10, 50});
    PLAYER_SLOT* car = gCarStands[0].previewCar;
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(IsRememberedCarSelected());
    EXPECT_TRUE(CarPreviewIsStationary()) << "falling, touching nothing";
    EXPECT_FALSE(CarPreviewMatchesPlatform());
    car->body->body.vel = {3, 4, 5};
    // Contact of one wheel is enough to attach the car: wheel 1 here, wheel 0 in the platform
    // test.
    car->car.wheels[1].flags |= WHEEL_ON_FLOOR;
    car->car.wheels[1].spinVel = 9.0f;
    EXPECT_FALSE(CarPreviewIsStationary()) << "touching without being attached";
    SyncPreviewCarsToPlatforms();
    EXPECT_EQ(gPlatformAttachments[0].attached, 1);
    // Attached with a null platform is how a static floor is represented.
    EXPECT_EQ(gPlatformAttachments[0].platform, nullptr);
    EXPECT_TRUE(CarPreviewMatchesPlatform());
    EXPECT_TRUE(CarPreviewIsStationary());
    EXPECT_FALSE(CarPreviewOnPlatform()) << "a static floor does not turn the car";
    // Physics nudges it; the next sync pins it again.
    car->body->body.pos.x += 3.0f;
    car->body->body.angVel = {0, 1, 0};
    EXPECT_FALSE(CarPreviewMatchesPlatform());
    SyncPreviewCarsToPlatforms();
    EXPECT_TRUE(CarPreviewMatchesPlatform());
    // The sync writes back the pinned position exactly, so the 3 units of drift leave no trace.
    EXPECT_EQ(car->body->body.pos.x, 100.0f);
}

TEST_F(CarBoxes, APreviewOnATurningPlatformRidesIt) {
    WORLD_OBJECT* platform = AllocObject();
    ASSERT_NE(platform, nullptr);
    platform->body.pos = {100, 20, 50};
    platform->body.matrix = gIdentityMatrix;
    // Membership of this list is what makes the object count as a platform, as the end of the test
    // shows.
    gAnimatedObjects.push_back(platform);
    CreatePreviewCar(0, VECTOR3{100, -10, 50});
    PLAYER_SLOT* car = gCarStands[0].previewCar;
    ASSERT_NE(car, nullptr);
    car->car.wheels[0].flags |= WHEEL_ON_FLOOR;
    // Names the object under the wheel, which is how the sync finds the platform.
    car->car.wheels[0].trail.object = platform;
    SyncPreviewCarsToPlatforms();
    EXPECT_EQ(gPlatformAttachments[0].platform, platform);
    EXPECT_TRUE(CarPreviewMatchesPlatform());
    EXPECT_FALSE(CarPreviewOnPlatform()) << "not turned yet";
    // A quarter turn of the platform carries the car round with it.
    MATRIX3 turn;
    // The angle is in whole turns, so 0.25 is 90 degrees.
    RotationMatrixY(&turn, 0.25f);
    platform->body.matrix = turn;
    SyncPreviewCarsToPlatforms();
    EXPECT_TRUE(CarPreviewMatchesPlatform());
    EXPECT_TRUE(CarPreviewOnPlatform());
    // Once the platform leaves the animated list the car keeps its stand.
    gAnimatedObjects.pop_back();
    // The wheel still names the object and the object still exists; leaving the list alone ends
    // the ride. The car stays at the height stored when it was attached.
    SyncPreviewCarsToPlatforms();
    EXPECT_FALSE(CarPreviewOnPlatform());
    EXPECT_EQ(car->body->body.pos.x, 100.0f);
    EXPECT_EQ(car->body->body.pos.y, gPlatformAttachments[0].height);
}

} // namespace
