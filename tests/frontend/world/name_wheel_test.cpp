// The name wheel in the frontend world: its pictures' names, finding it after
// a level load, the layout the name entry takes with and without it, and
// the wheel turning to the character shown.
#include "frontend/world/name_wheel.h"

#include <gtest/gtest.h>

#include "frontend/frontend_services.h"
#include "frontend/screens/text_entry.h"
#include "platform/local_input.h"
#include "race/session_state.h"
#include "race/split_screen.h"

namespace {

// Fixture that saves the globals the wheel and the text entry read, gives each test an empty
// object pool, and puts the saved values back afterwards.
class NameWheel : public ::testing::Test {
protected:
    void SetUp() override {
        savedUsable_ = gNameWheelUsable;
        savedFamily_ = gDetectedPromptFamily;
        savedBackground_ = gBackgroundRaceActive;
        savedSplit_ = SaveSplitJoinState();
        savedEntry_ = gCurrentNameEntry;
        ResetTextEntry();
        ASSERT_EQ(InitObjectPool(), 1);
    }
    void TearDown() override {
        // The objects go first and the pointer is cleared right after, since gNameWheelObject may
        // still point at one of them.
        DestroyAllObjects();
        gNameWheelObject = nullptr;
        ResetTextEntry();
        gCurrentNameEntry = savedEntry_;
        RestoreSplitJoinState(savedSplit_);
        gBackgroundRaceActive = savedBackground_;
        gDetectedPromptFamily = savedFamily_;
        gNameWheelUsable = savedUsable_;
    }

private:
    int32_t savedUsable_ = 0, savedFamily_ = 0, savedBackground_ = 0;
    SPLIT_JOIN_STATE savedSplit_{};
    NAME_ENTRY* savedEntry_ = nullptr;
};

TEST_F(NameWheel, ThePicturesAreNamedAfterTheFrontendFolder) {
    EXPECT_EQ(NameWheelPicturePath("frontend", 0), "levels/frontend/frontendd0.bmp");
    EXPECT_EQ(NameWheelPicturePath("track_24", 2), "levels/track_24/track_24d2.bmp");
    // A negative number leaves the digit off and keeps the trailing d.
    EXPECT_EQ(NameWheelPicturePath("frontend", -1), "levels/frontend/frontendd.bmp");
}

TEST_F(NameWheel, TheFirstWheelObjectIsFoundAndNoneMakesItUnusable) {
    WORLD_OBJECT* other = AllocObject();
    other->type = 26;
    WORLD_OBJECT* wheel = AllocObject();
    wheel->type = OBJECT_TYPE_NAME_WHEEL;
    WORLD_OBJECT* second = AllocObject();
    second->type = OBJECT_TYPE_NAME_WHEEL;
    gNameWheelUsable = 1;
    // The search has to pass over the object of type 26 and stop at the first of the two wheels.
    FindNameWheelObject();
    EXPECT_EQ(gNameWheelObject, wheel);
    EXPECT_EQ(gNameWheelUsable, 1);
    // Both wheels must go, because with only the first destroyed the search would find the second.
    DestroyObject(wheel);
    DestroyObject(second);
    FindNameWheelObject();
    EXPECT_EQ(gNameWheelObject, nullptr);
    EXPECT_EQ(gNameWheelUsable, 0);
}

// A dialog, the background race and the split-screen set-up each force the flat layout even with a
// usable wheel. A missing wheel does so only for a pad, that is for a prompt family other than 0;
// the keyboard keeps the other layout.
TEST_F(NameWheel, TheFlatLayoutTakesOverWhereTheWheelCannotServe) {
    struct Case {
        const char* what;
        bool dialog, background, split, usable;
        int32_t family;
        bool flat;
    } cases[] = {
        {"keyboard at the wheel", false, false, false, true, 0, false},
        {"pad at the wheel", false, false, false, true, 1, false},
        {"keyboard without a wheel", false, false, false, false, 0, false},
        {"pad without a wheel", false, false, false, false, 2, true},
        {"a dialog", true, false, false, true, 0, true},
        {"the race behind the menus", false, true, false, true, 0, true},
        {"the split-screen set-up", false, false, true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the callback of the dialog row, which would otherwise make the rows after it flat
        // for the wrong reason.
        ResetTextEntry();
        if (c.dialog) gTextEntry.callback = [](const char*) {};
        gBackgroundRaceActive = c.background;
        gSplitSetupActive = c.split;
        gNameWheelUsable = c.usable;
        gDetectedPromptFamily = c.family;
        EXPECT_EQ(IsFlatTextEntryLayout(), c.flat);
    }
}

TEST_F(NameWheel, EachUpdateTurnsASixthOfTheShortWay) {
    NAME_ENTRY entry{};
    entry.wheelPosition = 3;
    UpdateNameWheelAngle(entry);
    // The wheel has 30 positions to a full turn, so position 3 is 3 / 30 = 0.1. The first update
    // covers a sixth of that, about 0.0167.
    EXPECT_FLOAT_EQ(entry.targetAngle, 0.1f);
    EXPECT_FLOAT_EQ(entry.angle, 0.1f / 6.0f);
    // Each update leaves five sixths of the gap, so after 200 more the rest is far below the
    // tolerance.
    for (int i = 0; i < 200; i++) UpdateNameWheelAngle(entry);
    EXPECT_NEAR(entry.angle, 0.1f, 1e-5f);
    // From 29 to 0 the wheel goes forward a thirtieth, not back 29 of them.
    entry.wheelPosition = 29;
    entry.angle = 29.0f / 30.0f;
    entry.wheelPosition = 0;
    UpdateNameWheelAngle(entry);
    // The gap forward is 1 / 30, so one update adds about 0.0056 and gives about 0.972. The long
    // way back would have lowered the angle.
    EXPECT_GT(entry.angle, 29.0f / 30.0f);
}

} // namespace
