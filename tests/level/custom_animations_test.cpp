/*
 * Feeds the custom-animation code short scripts and hand-built instances, and checks poses, clock
 * times, easing, world objects and camera positions against worked values. Script text goes
 * through ParseCustomAnimations and ValidateCustomAnimations into the global maps
 * gCustomAnimations and gCustomModels, and instances then point at an animation held there. Since
 * the maps and the object pool are global, state would leak from one test to the next: the fixture
 * clears the maps around its tests, while the object and camera tests call InitObjectPool before
 * making objects and DestroyAllObjects afterwards.
 */
#include "level/custom_animations.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/frame_clock.h"
#include "level/moving_platforms.h"
#include "objects/world_object.h"
#include "physics/skid_marks.h"
#include "test_support.h"

namespace {

class CustomAnimationsTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        gCustomAnimations.clear();
        gCustomModels.clear();
    }
    // Returns the message of the first runtime_error from parsing or validating, or an empty
    // string when both accept the text. It clears the maps first, so the rows of a table cannot
    // affect one another; an exception of another type passes through to the test framework.
    static std::string ParseError(const std::string& text)
    {
        Clear();
        try {
            ParseCustomAnimations(text);
            ValidateCustomAnimations();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }
    static int VisibleAt(const CUSTOM_ANIMATION& a, int bone, double t)
    {
        CUSTOM_ANIMATION_INSTANCE inst;
        inst.animation = const_cast<CUSTOM_ANIMATION*>(&a);
        MATRIX3 m;
        VECTOR3 p;
        // Starts at a value that is neither hidden (0) nor visible (1), so a pose that leaves the
        // flag unwritten fails the comparison.
        int v = -1;
        ComputeCustomBonePose(inst, bone, t, &m, &p, &v);
        return v;
    }
    static VECTOR3 PositionAt(const CUSTOM_ANIMATION& a, int bone, double t)
    {
        CUSTOM_ANIMATION_INSTANCE inst;
        inst.animation = const_cast<CUSTOM_ANIMATION*>(&a);
        MATRIX3 m;
        VECTOR3 p;
        int v;
        ComputeCustomBonePose(inst, bone, t, &m, &p, &v);
        return p;
    }
};

// Bone 1 hangs from bone 0 and is turned 90 degrees about y. The keyframes run in file order, not
// sorted by time: the first lasts 2 and moves bone 0, the second lasts 0 and moves bone 1. Four
// backslashes in this literal are two in the script, which the parser reads as one.
constexpr char kTwoBones[] =
    "MODEL 1 \"sub\\\\door\" ; escaped backslash\n"
    "ANIMATION\n"
    "Slot 4\n"
    "Mode 2\n"
    "NeedsTrigger true\n"
    "BONE\nBoneID 0\nModelID 1\nOffsetTranslation 0 -10 0\n}\n"
    "BONE\nBoneID 1\nParent 0\nModelID 1\nOffsetRotationAxis 0 1 0\nOffsetRotationAmount 90\n}\n"
    "KEYFRAME\nTime 2\nType 3\nBoneID 0\nTranslation 100 0 0\nVisible false\n"
    "KEYFRAME\nTime 0\nBoneID 1\nTranslation 0 0 10\n";

TEST_F(CustomAnimationsTest, ParsesModelsBonesAndKeyframes)
{
    ParseCustomAnimations(kTwoBones);
    ValidateCustomAnimations();
    ASSERT_EQ(gCustomModels.at(1), "sub\\door");
    const CUSTOM_ANIMATION& a = gCustomAnimations.at(4);
    EXPECT_EQ(a.mode, CUSTOM_MODE_PING_PONG);
    EXPECT_EQ(a.needsTrigger, 1);
    EXPECT_TRUE(a.bones[0].defined && a.bones[1].defined);
    EXPECT_FALSE(a.bones[2].defined);
    EXPECT_FLOAT_EQ(a.bones[0].offsetTranslation.y, -10.0f);
    ASSERT_EQ(a.keyframes.size(), 2u);
    EXPECT_EQ(a.keyframes[0].easing, 3);
    EXPECT_EQ(a.keyframes[0].bones[0].visible, 0);
    // The first keyframe says nothing about bone 1, and -1 records that, as distinct from an
    // explicit 0 or 1.
    EXPECT_EQ(a.keyframes[0].bones[1].visible, -1);

    // Bone 1 follows bone 0, turned 90 degrees about y: its local z is world -x or +x.
    VECTOR3 p = PositionAt(a, 1, 2.0);   // both keyframes done; the time-0 keyframe applies fully
    // At exactly 2.0 the first keyframe is complete and bone 1 sits on its parent at x = 100,
    // still without its own 10 units.
    EXPECT_NEAR(p.x, 100.0f, 1e-3f);
    EXPECT_NEAR(std::abs(p.x - 100.0f) + std::abs(p.z), 0.0f, 1e-3f);
    // A moment past 2.0 the zero-length keyframe counts in full, with no division by its duration
    // showing up as a bad number. Summing the absolute distances along x and z accepts the 10
    // units in either direction.
    p = PositionAt(a, 1, 2.0 + 1e-9);
    EXPECT_NEAR(std::abs(p.z) + std::abs(p.x - 100.0f), 10.0f, 1e-3f);
    // Half way through the first keyframe bone 0 is already hidden: visibility switches when a
    // keyframe begins and is not eased like the translation.
    EXPECT_EQ(VisibleAt(a, 0, 1.0), 0);
    EXPECT_EQ(VisibleAt(a, 1, 1.0), 1) << "a hidden parent leaves its child visible";
}

TEST_F(CustomAnimationsTest, RejectedLines)
{
    // The expected message must match in full, and an empty one means that the text is accepted.
    struct Case { const char* text; const char* message; };
    // In the hierarchy rows bone 2 names a parent that was never defined, and bone 1 names itself.
    // The path a\..\..\b starts inside the custom folder but goes one step down and two up, so it
    // has to be judged as a whole and not by its beginning. The last row shows that a keyframe
    // needs no bones.
    const Case cases[] = {
        {"Slot 256\n", "Invalid custom animation slot"},
        {"Slot -1\n", "Invalid custom animation slot"},
        {"Slot 1\nBoneID 16\n", "Invalid animation bone"},
        {"Slot 1\nBONE\nBoneID 0\n}\n", "Custom animation has no keyframes"},
        {"Slot 1\nKEYFRAME\nTime -1\n", "Invalid custom animation duration"},
        {"Slot 1\nBoneID 2\nParent 1\nKEYFRAME\n", "Invalid animation hierarchy"},
        {"Slot 1\nBoneID 0\nBoneID 1\nParent 1\nKEYFRAME\n", "Invalid animation hierarchy"},
        {"MODEL 1 \"../../escape\"\n", "Custom model path leaves the custom folder: ../../escape"},
        {"MODEL 1 \"a\\\\..\\\\..\\\\b\"\n", "Custom model path leaves the custom folder: a\\..\\..\\b"},
        {"MODEL 1 \"/etc/passwd\"\n", "Custom model path leaves the custom folder: /etc/passwd"},
        {"MODEL 1 \"C:\\\\x\"\n", "Custom model path leaves the custom folder: C:\\x"},
        {"Slot 1\nKEYFRAME\nTime 1\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

TEST_F(CustomAnimationsTest, KeyframesPerSlotAreCapped)
{
    std::string text = "Slot 3\n";
    for (int i = 0; i < CUSTOM_KEYFRAME_MAX; ++i) text += "KEYFRAME\nTime 0.5\n";
    ParseCustomAnimations(text);
    EXPECT_EQ(gCustomAnimations[3].keyframes.size(), size_t(CUSTOM_KEYFRAME_MAX));
    // Another slot has a cap of its own; one more in the full slot is refused.
    Clear();
    // The text still holds the full slot 3. Slot 4 takes its keyframe, which shows that the cap is
    // not a total over the slots, and the return to slot 3 then asks for keyframe 257.
    text += "Slot 4\nKEYFRAME\nSlot 3\nKEYFRAME\n";
    try {
        ParseCustomAnimations(text);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Too many keyframes in a custom animation (maximum 256)");
    }
    // What was parsed before the error stays in the map; a failed parse is not rolled back.
    EXPECT_EQ(gCustomAnimations[4].keyframes.size(), 1u);
}

TEST_F(CustomAnimationsTest, SlotWithoutAnimationStartsWithoutBoneOrKeyframe)
{
    // Slot 1 has three keyframes and a current bone 5; slot 2 must not take
    // the keyframe and bone numbers left over from slot 1.
    ParseCustomAnimations("Slot 1\nKEYFRAME\nKEYFRAME\nKEYFRAME\nBoneID 5\n"
                          "Slot 2\nTime 7\nTranslation 1 2 3\nKEYFRAME\nTime 2\n");
    const CUSTOM_ANIMATION& two = gCustomAnimations.at(2);
    // Time 7 came before slot 2 had a keyframe, so it was dropped and did not create one.
    ASSERT_EQ(two.keyframes.size(), 1u);
    EXPECT_FLOAT_EQ(two.keyframes[0].time, 2.0f);
    EXPECT_FLOAT_EQ(two.bones[5].offsetTranslation.x, 0.0f);
    // A keyframe without a Time line lasts 1. Finding 1 here rather than 7 shows that the stray
    // Time did not reach the third keyframe of slot 1.
    EXPECT_FLOAT_EQ(gCustomAnimations.at(1).keyframes[2].time, 1.0f);
}

TEST_F(CustomAnimationsTest, ClockModesAndStartDelay)
{
    CUSTOM_ANIMATION a;
    // Two default keyframes of 1 each give the total. Loop wraps, so 4.5 becomes 0.5; once stops
    // at the end, so 3.0 becomes 2.0; ping-pong has a period of 4, so 3.0 comes back to 4 - 3 =
    // 1.0 and 5.5 is 1.5 into the second round. Negative elapsed time, the start delay, reads as
    // 0.
    a.keyframes.resize(2);   // T = 2
    struct Case { int mode; double elapsed; double time; };
    const Case cases[] = {
        {CUSTOM_MODE_LOOP, 3.0, 1.0},      {CUSTOM_MODE_LOOP, 4.5, 0.5},    {CUSTOM_MODE_ONCE, 3.0, 2.0},
        {CUSTOM_MODE_ONCE, 1.5, 1.5},      {CUSTOM_MODE_PING_PONG, 3.0, 1.0}, {CUSTOM_MODE_PING_PONG, 1.5, 1.5},
        {CUSTOM_MODE_PING_PONG, 5.5, 1.5}, {CUSTOM_MODE_LOOP, -1.0, 0.0},   {CUSTOM_MODE_ONCE, -0.5, 0.0},
    };
    for (const Case& c : cases) {
        a.mode = c.mode;
        EXPECT_DOUBLE_EQ(GetCustomAnimationTime(a, c.elapsed), c.time) << c.mode << " " << c.elapsed;
    }
    // With a total length of 0 there is nothing to wrap or clamp to, and the clock must give a
    // plain 0. The mode is still the one from the last row.
    a.keyframes[0].time = a.keyframes[1].time = 0.0f;
    EXPECT_EQ(GetCustomAnimationTime(a, 3.0), 0.0);
}

TEST_F(CustomAnimationsTest, EasingCurves)
{
    struct Case { int type; float f; float eased; };
    // The values fit f squared for type 1, 1 - (1 - f) squared for type 2 and 3f² - 2f³ for type
    // 3: at 0.25 that is 0.1875 - 0.03125 = 0.15625. Type 4 dips below zero early on, so eased
    // values may leave the range 0 to 1. The unknown type 9 behaves like the linear type 0.
    const Case cases[] = {
        {0, 0.25f, 0.25f}, {1, 0.5f, 0.25f}, {2, 0.5f, 0.75f}, {3, 0.25f, 0.15625f},
        {3, 0.75f, 0.84375f}, {4, 1.0f, 1.0f}, {4, 0.1f, -0.044f}, {9, 0.3f, 0.3f},
    };
    for (const Case& c : cases) EXPECT_NEAR(EaseCustomKeyframe(c.type, c.f), c.eased, 1e-6f) << c.type;
}

TEST_F(CustomAnimationsTest, VisibilityIsKeptUntilAKeyChangesIt)
{
    ParseCustomAnimations("Slot 0\nBoneID 0\nBoneID 1\nParent 0\n"
                          "KEYFRAME\nBoneID 1\nVisible false\n"
                          "KEYFRAME\nBoneID 1\nVisible true\n"
                          "KEYFRAME\nBoneID 1\nVisible maybe\n"
                          "KEYFRAME\n");
    const CUSTOM_ANIMATION& a = gCustomAnimations.at(0);
    // The keyframes last 1 each, so 0.5, 1.5, 2.5 and 3.5 fall in the first to the fourth. The
    // word "maybe" counts as false, and the fourth keyframe, naming no bone, keeps that state.
    struct Case { double t; int visible; };
    for (Case c : {Case{0.5, 0}, Case{1.5, 1}, Case{2.5, 0}, Case{3.5, 0}})
        EXPECT_EQ(VisibleAt(a, 1, c.t), c.visible) << c.t;
    // Bone 0 never gets a visibility key and so stays visible, whatever its child does.
    EXPECT_EQ(VisibleAt(a, 0, 3.5), 1);
}

TEST_F(CustomAnimationsTest, StartDelayHoldsThePoseThenTheObjectMoves)
{
    ParseCustomAnimations("Slot 0\nBoneID 0\nKEYFRAME\nTime 2\nBoneID 0\nTranslation 0 0 100\n"
                          "RotationAxis 0 1 0\nRotationAmount 90\n");
    CUSTOM_ANIMATION_INSTANCE* inst = new CUSTOM_ANIMATION_INSTANCE;
    inst->animation = &gCustomAnimations.at(0);
    inst->elapsed = -0.1 * 10;   // start delay of 10 tenths
    WORLD_OBJECT object{};
    InitRigidBody(&object.body);
    object.data = inst;
    const float savedDt = gFrameDt;
    gFrameDt = 0.25f;
    // A call with false must leave the clock alone. Had it advanced, the fourth call below would
    // reach 0.25 and the object would already have moved.
    UpdateCustomAnimatedObject(&object, false);
    // Four steps of 0.25 bring elapsed from -1 to exactly 0, where the pose is still the starting
    // one.
    for (int i = 0; i < 4; ++i) {
        UpdateCustomAnimatedObject(&object, true);
        EXPECT_EQ(object.body.pos.z, 0.0f) << "during the start delay";
        EXPECT_EQ(object.body.vel.z, 0.0f);
    }
    // A linear keyframe at 0.25 / 2 = 0.125 gives 12.5 of the 100 units. The velocity is that step
    // over the frame time, 12.5 / 0.25 = 50, and 90 degrees in 2 s is pi / 4 radians per second;
    // the direction of the turn is left open.
    UpdateCustomAnimatedObject(&object, true);   // elapsed 0.25 s of 2 s
    EXPECT_NEAR(object.body.pos.z, 12.5f, 1e-4f);
    EXPECT_NEAR(object.body.vel.z, 50.0f, 1e-2f);
    EXPECT_NEAR(object.body.angVel.y != 0.0f ? std::abs(object.body.angVel.y) : 0.0f, 3.14159265f / 4.0f, 1e-3f);
    EXPECT_GT(gCustomAnimationMotion, 0.0);
    gFrameDt = savedDt;
    delete inst;
}

TEST(CustomAnimationObjects, LoadsModelsAsObjectsAndFreesThem)
{
    kstest::ScratchDir dir;
    // Declared after the scratch folder, so it is destroyed first and the current directory is
    // released before the folder object goes.
    kstest::ScopedCurrentDir cd(dir.path());
    dir.write("levels/gdn/custom/custom_animations.txt",
              "MODEL 3 \"missing\"\nSlot 7\nBoneID 0\nModelID 3\n}\nBoneID 1\nParent 0\n}\nKEYFRAME\n");
    LoadCustomAnimations("levels/gdn/gdn");
    ASSERT_EQ(gCustomAnimations.count(7), 1u);
    EXPECT_EQ(gCustomAnimationFolder, "levels/gdn/custom");

    InitObjectPool();
    OBJECT_FILE_RECORD rec{};
    rec.type = CUSTOM_OBJECT_TYPE;
    rec.params[0] = 7;
    rec.position = {5, 6, 7};
    rec.up = {0, 1, 0};
    rec.look = {0, 0, 1};
    LoadCustomAnimationModels(rec);   // a missing model shows the placeholder (none here: an empty model)
    // Two bones give one object, because bone 1 has no ModelID.
    ASSERT_EQ(gAnimatedObjectCount, 1);
    WORLD_OBJECT* o = gAnimatedObjects[0];
    EXPECT_EQ(o, gObjectList);
    EXPECT_EQ(o->type, 76);
    EXPECT_EQ(o->body.pos.x, 5.0f);
    EXPECT_EQ(o->body.matrix.m[0][0], 1.0f);   // right = up x look
    // Reloading is refused while an animated object is alive. An instance holds a pointer to its
    // animation, which replacing the map would leave dangling.
    EXPECT_THROW(LoadCustomAnimations("levels/gdn/gdn"), std::runtime_error);

    rec.params[0] = 8;
    try {
        LoadCustomAnimationModels(rec);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Missing custom animation slot");
    }
    // Skid marks can refer to an object, so destroying it has to clear that pointer too.
    gSkidMarks.marks[3].object = o;
    DestroyAllObjects();
    EXPECT_EQ(gAnimatedObjectCount, 0);
    EXPECT_TRUE(gAnimatedObjects.empty());
    EXPECT_EQ(gSkidMarks.marks[3].object, nullptr);
    // A level without an animation file is not an error: it empties the map, which also leaves
    // nothing behind for later tests.
    LoadCustomAnimations("levels/none/none");
    EXPECT_TRUE(gCustomAnimations.empty());
}

TEST(CustomAnimationObjects, FullPoolAndMissingModelDefinition)
{
    kstest::ScratchDir dir;
    kstest::ScopedCurrentDir cd(dir.path());
    dir.write("levels/gdn/custom_animations.txt", "Slot 1\nBoneID 0\nModelID 9\n}\nKEYFRAME\n");
    LoadCustomAnimations("levels/gdn/gdn");
    InitObjectPool();
    OBJECT_FILE_RECORD rec{};
    rec.params[0] = 1;
    rec.up = {0, 1, 0};
    rec.look = {0, 0, 1};
    try {
        LoadCustomAnimationModels(rec);
        // ADD_FAILURE records the failure and carries on, so the clean-up at the end of the test
        // still runs; FAIL would return at once.
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Missing custom model definition");
    }
    // With model 9 defined the next call gets past the definition check and meets the pool, which
    // the loop drains until AllocObject returns null.
    gCustomModels[9] = "thing";
    while (AllocObject()) {}
    try {
        LoadCustomAnimationModels(rec);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Too many custom objects");
    }
    EXPECT_EQ(gAnimatedObjectCount, 0);
    DestroyAllObjects();
    LoadCustomAnimations("levels/none/none");
}

// The framing camera looks at the selected animated object, else the first in
// the object list: a platform (with polygons) from high above and behind, a
// part without polygons from the side.
TEST(CustomAnimationCamera, FramesTheSelectedOrFirstAnimatedObject)
{
    InitObjectPool();
    VECTOR3 eye, target;
    const VECTOR3 car = {1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(FrameCustomAnimationCamera(&car, &eye, &target));

    // A petal turned a quarter about y; its model box centre is (10, -20, 30) in model axes.
    CUSTOM_ANIMATION_INSTANCE petal;
    petal.model.xmin = 0.0f, petal.model.xmax = 20.0f;
    petal.model.ymin = -40.0f, petal.model.ymax = 0.0f;
    petal.model.zmin = 20.0f, petal.model.zmax = 40.0f;
    WORLD_OBJECT* part = AllocObject();
    InitRigidBody(&part->body);
    part->type = CUSTOM_OBJECT_TYPE;
    part->data = &petal;
    part->body.pos = {100.0f, 0.0f, 200.0f};
    // The rows are the part's right, up and look axes in the world. The box centre becomes (100,
    // 0, 200) + 10 * (0, 0, -1) - 20 * (0, 1, 0) + 30 * (1, 0, 0) = (130, -20, 190), the target
    // expected below.
    part->body.matrix = {{{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}};
    // A lift whose polygons span this world box.
    WORLD_OBJECT* lift = AllocObject();
    InitRigidBody(&lift->body);
    lift->type = CUSTOM_OBJECT_TYPE;
    lift->body.shape.polyCount = 3;
    lift->body.shape.worldBox = {0.0f, 100.0f, -50.0f, -10.0f, 1000.0f, 1200.0f};

    struct CASE {
        WORLD_OBJECT* selected;
        const VECTOR3* followed;
        VECTOR3 target, eye;
    };
    // The eye is the target plus a fixed offset: (300, 0, -500) for the part, (0, -1500, -2300)
    // for the lift and (0, -250, -400) behind the car, negative y being up. The followed car
    // matters only when the framed object has polygons, as the last two rows show.
    const CASE cases[] = {
        {nullptr, &car, {130.0f, -20.0f, 190.0f}, {430.0f, -20.0f, -310.0f}},   // the first: from the side
        {lift, nullptr, {50.0f, -30.0f, 1100.0f}, {50.0f, -1530.0f, -1200.0f}},
        {lift, &car, car, {1.0f, -248.0f, -397.0f}},                             // following the car
        {part, &car, {130.0f, -20.0f, 190.0f}, {430.0f, -20.0f, -310.0f}},
    };
    for (const CASE& c : cases) {
        gSelectedAnimatedObject = c.selected;
        ASSERT_TRUE(FrameCustomAnimationCamera(c.followed, &eye, &target));
        EXPECT_FLOAT_EQ(target.x, c.target.x);
        EXPECT_FLOAT_EQ(target.y, c.target.y);
        EXPECT_FLOAT_EQ(target.z, c.target.z);
        EXPECT_FLOAT_EQ(eye.x, c.eye.x);
        EXPECT_FLOAT_EQ(eye.y, c.eye.y);
        EXPECT_FLOAT_EQ(eye.z, c.eye.z);
    }
    gSelectedAnimatedObject = nullptr;
    // The instance is a local variable and the lift has a polygon count with no polygons behind
    // it, so both are detached before DestroyAllObjects goes through the pool.
    part->data = nullptr;
    lift->body.shape.polyCount = 0;
    DestroyAllObjects();
}

} // namespace
