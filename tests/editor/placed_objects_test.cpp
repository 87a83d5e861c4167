// Placed objects: safe asset paths, orientation steps, texture lookup and
// the checks every object passes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "editor/editor_state.h"
#include "editor/placed_objects.h"
#include "test_support.h"

using namespace ks_editor;

namespace {

// Turns the outcome of ValidatePlacedObjects into text: an empty string when the track passes,
// otherwise the message of the runtime_error. An exception of another type is not caught here and
// fails the calling test.
std::string ValidationMessage(const EditorTrack& t)
{
    // The track is passed as const, so validation only judges the objects and cannot repair them.
    try {
        ValidatePlacedObjects(t);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// A decoration that passes every check as it stands. The tests change one field of it at a time,
// so a refusal can only come from that field. liveType, flags, yaw, pitch and the texture path
// keep their defaults.
Decoration Model(float x = 1000, float y = 0, float z = 1000)
{
    Decoration d;
    d.name = "crate";
    d.modelPath = "models/crate.m";
    d.category = 2;
    d.position = {x, y, z};
    return d;
}

} // namespace

// Only a whole ".." component is refused, with either kind of slash around it: "a..b/c" passes
// because the dots are part of a name. A leading slash or backslash and a colon at any place are
// refused too, on every platform the test runs on. The empty path counts as safe, which lets an
// object go without a model or texture path.
TEST(PlacedObjects, SafeRelativePaths)
{
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"models/a.m", true}, {"", true}, {"levels\\track_02\\track_02", true}, {"a..b/c", true},
        {"..", false}, {"a/../b", false}, {"a\\..\\b", false}, {"..\\..\\x", false}, {"a/..", false},
        {"C:x", false}, {"C:\\x", false}, {"\\\\srv\\x", false}, {"//srv/x", false}, {"/x", false}, {"\\x", false},
        {"a:b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << c.path;
}

// One step is 45 degrees: yaw 2 is a quarter turn that takes (x, z) to (z, -x), so +z lands on +x,
// and yaw 4 is a half turn that negates both. Pitch 2 takes +y to +z and +z to -y.
TEST(PlacedObjects, OrientationStepsTurnModelPoints)
{
    const struct {
        // Type -1 is a plain model, which is turned. The two rows with other types carry non-zero
        // steps that must have no effect on the result.
        int32_t liveType, yaw, pitch;
        VECTOR3 in, out;
    } cases[] = {
        {-1, 2, 0, {0, 0, 1}, {1, 0, 0}},
        {-1, 2, 0, {1, 0, 0}, {0, 0, -1}},
        {-1, 0, 2, {0, 1, 0}, {0, 0, 1}},
        {-1, 0, 2, {0, 0, 1}, {0, -1, 0}},
        {-1, 4, 0, {1, 2, 3}, {-1, 2, -3}},
        {30, 3, 0, {1, 2, 3}, {1, 2, 3}},   // a pickup is never turned
        {50, 3, 5, {1, 2, 3}, {1, 2, 3}},   // nor a star
    };
    for (const auto& c : cases) {
        Decoration d;
        d.liveType = c.liveType;
        d.yawSteps = c.yaw;
        d.pitchSteps = c.pitch;
        // Three different offsets, one of them negative, show that the point is turned about the
        // object's own origin first and moved afterwards. With yaw 2 the point (0, 0, 1) becomes
        // (1, 0, 0) and ends at (101, -200, 300); turning after the move would give a quite
        // different place.
        d.position = {100, -200, 300};
        const VECTOR3 w = TransformObjectPoint(d, c.in.x, c.in.y, c.in.z);
        SCOPED_TRACE("type " + std::to_string(c.liveType) + " yaw " + std::to_string(c.yaw) + " pitch " +
                     std::to_string(c.pitch));
        // Compared with a tolerance, since a turned point need not land exactly on whole numbers
        // in floating point.
        EXPECT_NEAR(w.x, c.out.x + 100, 1e-4);
        EXPECT_NEAR(w.y, c.out.y - 200, 1e-4);
        EXPECT_NEAR(w.z, c.out.z + 300, 1e-4);
    }
}

// Three steps on the way from a model to its texture: guessing a texture name from the model's
// file name, turning that name and a page number into a file, and giving the file an index in a
// list.
TEST(PlacedObjects, ModelTexturesAndTheirPages)
{
    // The match ignores case and accepts "dragon" with more text after it, as in Dragon2, but not
    // a shortened "drago". A model with no known texture gives an empty string rather than an
    // error.
    EXPECT_EQ(GuessModelTexture("models/Dragon2.m"), "levels/track_06/dragon.bmp");
    EXPECT_EQ(GuessModelTexture("models/dragon.m"), "levels/track_06/dragon.bmp");
    EXPECT_EQ(GuessModelTexture("models/drago.m"), "");
    EXPECT_EQ(GuessModelTexture("models/BeachBall.m"), "gfx/fxpage1.bmp");
    // Backslashes work as separators too. The result has no extension: it is a base name to which
    // ResolveObjectTexturePage adds the page letters.
    EXPECT_EQ(GuessModelTexture("models\\barrel.m"), "levels/track_02/track_02");
    EXPECT_EQ(GuessModelTexture("models/cone.m"), "levels/track_06/track_06");
    EXPECT_EQ(GuessModelTexture("models/nothing.m"), "");

    const std::filesystem::path root = "data";
    const struct {
        int32_t page;
        const char* file;
    } pages[] = {{0, "t/p_a.bmp"}, {25, "t/p_z.bmp"}, {26, "t/p_aa.bmp"}, {27, "t/p_ba.bmp"}, {63, "t/p_lb.bmp"}};
    // The first letter is page % 26 and changes fastest; from page 26 on a second letter, page /
    // 26 - 1, follows it. Page 27 gives b then a, "ba", and page 63 gives 11 and 1, "lb". This is
    // the reverse of spreadsheet column order, where 27 would be "ab".
    for (const auto& p : pages) EXPECT_EQ(ResolveObjectTexturePage("t/p_", p.page, root), root / p.file) << p.page;
    // A name that already ends in .bmp is one single file, so the page number is ignored.
    for (int32_t page : {0, 26, 63}) EXPECT_EQ(ResolveObjectTexturePage("t/skin.bmp", page, root), root / "t/skin.bmp");

    kstest::ScratchDir dir;
    const auto a = dir.write("a.bmp", "x"), b = dir.write("b.bmp", "y");
    std::vector<std::filesystem::path> list;
    // The return value is the index of the texture in the list. Adding the first file again
    // returns its old index 0 and does not append.
    EXPECT_EQ(AddObjectTexture(a, list), 0);
    EXPECT_EQ(AddObjectTexture(b, list), 1);
    EXPECT_EQ(AddObjectTexture(a, list), 0);
    // EXPECT_THROW checks only the type, so the inner catch compares the text and throws again.
    // Without the rethrow the outer check would see no exception and fail.
    EXPECT_THROW(
        {
            try {
                AddObjectTexture(dir / "missing.bmp", list);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "The object's source texture is missing.");
                throw;
            }
        },
        std::runtime_error);
    // Neither the repeated file nor the missing one has left an entry behind.
    EXPECT_EQ(list.size(), 2u);
}

// First the limit on the number of objects, then one changed field per case. Limits are tested on
// both sides where possible, such as a name of 160 characters against one of 161.
TEST(PlacedObjects, ValidationMessages)
{
    EditorTrack many;
    // The 512 objects are identical and still pass: duplicates are not a validation error, they
    // are the business of RemoveDuplicateObjects.
    many.objects.assign(512, Model());
    EXPECT_EQ(ValidationMessage(many), "");
    many.objects.push_back(Model());
    many.objects[0].modelPath = "../x.m";   // not looked at: the count fails first
    EXPECT_EQ(ValidationMessage(many), "Maximum 512 placed objects.");

    // NaN makes every ordered comparison false, so a range check written as "below the minimum or
    // above the maximum" would let it through. The case below holds the check to refusing it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::function<void(Decoration&)> change;
        // An empty message means that the changed object must still be accepted. For the default
        // grid both edges belong to it: -500 and 15500 pass, while half a unit beyond either is
        // refused.
        const char* message;
    } cases[] = {
        {"valid", [](Decoration&) {}, ""},
        {"model path climbs", [](Decoration& d) { d.modelPath = "..\\..\\x.m"; }, "Invalid object asset path."},
        {"texture path absolute", [](Decoration& d) { d.texturePath = "/etc/x.bmp"; }, "Invalid object asset path."},
        {"texture not a page", [](Decoration& d) { d.texturePath = "t.png"; }, "Invalid object asset path."},
        {"texture page", [](Decoration& d) { d.texturePath = "t.bmp"; }, ""},
        {"texture of a level", [](Decoration& d) { d.texturePath = "levels/track_02/track_02"; }, ""},
        {"name of 161", [](Decoration& d) { d.name.assign(161, 'n'); }, "Object asset name is too long."},
        {"name of 160", [](Decoration& d) { d.name.assign(160, 'n'); }, ""},
        {"model path of 513", [](Decoration& d) { d.modelPath.assign(513, 'm'); }, "Object asset name is too long."},
        {"yaw 8", [](Decoration& d) { d.yawSteps = 8; }, "Invalid object orientation or category."},
        {"pitch -1", [](Decoration& d) { d.pitchSteps = -1; }, "Invalid object orientation or category."},
        {"category 4", [](Decoration& d) { d.category = 4; }, "Invalid object orientation or category."},
        {"live type 7", [](Decoration& d) { d.liveType = 7; }, "Unsupported live object type."},
        {"live type of the table", [](Decoration& d) { d.liveType = 13; }, ""},
        {"sun variant 12", [](Decoration& d) { d.liveType = 2; d.flags[1] = 12; }, "Invalid object variant."},
        {"boat variant 2", [](Decoration& d) { d.liveType = 8; d.flags[0] = 2; }, "Invalid object variant."},
        {"lamp variant 3", [](Decoration& d) { d.liveType = 14; d.flags[0] = 3; }, "Invalid object variant."},
        {"ripples variant 6", [](Decoration& d) { d.liveType = 69; d.flags[0] = 6; }, "Invalid object variant."},
        {"sky variant 5", [](Decoration& d) { d.liveType = 55; d.flags[0] = 5; }, "Invalid object variant."},
        {"sound 48", [](Decoration& d) { d.liveType = 49; d.flags[0] = 48; }, "Invalid object variant."},
        {"sparks rate 0",
         [](Decoration& d) {
             d.liveType = 16;
             // Kind 63 is the last one allowed, so only the zero in flags[3], the rate, can be the
             // cause here. The two cases after this one raise the rate to 1, first with kind 63
             // and then with kind 64, to separate the two checks.
             d.flags = {63, 0, 0, 0};
         },
         "Particle rate must be positive."},
        {"sparks rate 1", [](Decoration& d) { d.liveType = 16; d.flags = {63, 0, 0, 1}; }, ""},
        {"sparks kind 64", [](Decoration& d) { d.liveType = 16; d.flags = {64, 0, 0, 1}; }, "Invalid object variant."},
        {"thrown 2", [](Decoration& d) { d.liveType = 42; d.flags[1] = 2; }, "Unsupported thrown object."},
        {"thrown 43", [](Decoration& d) { d.liveType = 42; d.flags[1] = 43; }, ""},
        {"y -10000", [](Decoration& d) { d.position.y = -10000; }, ""},
        {"y 1000.5", [](Decoration& d) { d.position.y = 1000.5f; }, "Object is outside the grid."},
        {"x -500", [](Decoration& d) { d.position.x = -500; }, ""},
        {"x -500.5", [](Decoration& d) { d.position.x = -500.5f; }, "Object is outside the grid."},
        {"z far edge", [](Decoration& d) { d.position.z = 15500; }, ""},
        {"z past the far edge", [](Decoration& d) { d.position.z = 15500.5f; }, "Object is outside the grid."},
        {"NaN", [nan](Decoration& d) { d.position.x = nan; }, "Object is outside the grid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditorTrack t;
        // The change goes to the second object while the first stays valid, so a check that looked
        // only at the front of the list would miss it.
        t.objects = {Model(), Model(2000, 0, 2000)};
        c.change(t.objects[1]);
        EXPECT_EQ(ValidationMessage(t), c.message);
    }
}

// Name and yaw do not count when two objects are compared. Model path, live type, height and each
// of the four flags must match exactly, while x and z may differ by less than 1.
TEST(PlacedObjects, EachDuplicateFieldDecidesAlone)
{
    // The cursor is placed on the reference's own x and z, so a distance measured from the cursor
    // and one measured from the reference come out the same.
    gEditorObjectCursorX = 3000;
    gEditorObjectCursorZ = 4000;
    Decoration reference = Model(3000, -125, 4000);
    reference.liveType = 16;
    // No flag of the reference is 2, so the cases that set a flag to 2 really change it.
    reference.flags = {1, 50, 0, 1};
    const struct {
        const char* what;
        std::function<void(Decoration&)> change;
        bool duplicate;
    } cases[] = {
        {"same", [](Decoration&) {}, true},
        {"another name", [](Decoration& d) { d.name = "other"; }, true},
        {"another yaw", [](Decoration& d) { d.yawSteps = 3; }, true},
        {"x 0.9 away", [](Decoration& d) { d.position.x += 0.9f; }, true},
        {"x 1 away", [](Decoration& d) { d.position.x += 1; }, false},
        {"z 1 away", [](Decoration& d) { d.position.z -= 1; }, false},
        {"y differs", [](Decoration& d) { d.position.y = -124.5f; }, false},
        {"model differs", [](Decoration& d) { d.modelPath = "models/Crate.m"; }, false},
        {"type differs", [](Decoration& d) { d.liveType = 33; }, false},
        {"flag 0", [](Decoration& d) { d.flags[0] = 2; }, false},
        {"flag 1", [](Decoration& d) { d.flags[1] = 2; }, false},
        {"flag 2", [](Decoration& d) { d.flags[2] = 2; }, false},
        {"flag 3", [](Decoration& d) { d.flags[3] = 2; }, false},
    };
    std::vector<Decoration> objects;
    size_t kept = 0;
    for (const auto& c : cases) {
        Decoration o = reference;
        c.change(o);
        // The case name labels the object so that it can be recognised after the removal. It has
        // to come after the change, which may set a name itself, and it cannot alter the outcome
        // because names are not compared.
        o.name = c.what;
        EXPECT_EQ(IsDuplicateObject(o, reference), c.duplicate) << c.what;
        objects.push_back(o);
        kept += c.duplicate ? 0 : 1;
    }
    // Like std::remove, the call moves the survivors to the front and returns their end without
    // shrinking the vector. Of the 13 objects 4 are duplicates, so end must lie 9 places from the
    // start.
    const auto end = RemoveDuplicateObjects(objects, reference);
    ASSERT_EQ(size_t(end - objects.begin()), kept);
    size_t i = 0;
    // Walking the cases in order also proves that the survivors keep their original order.
    for (const auto& c : cases)
        if (!c.duplicate) {
            EXPECT_EQ(objects[i++].name, c.what);
        }
    // The cursor globals outlive the test, so they are moved off this test's coordinates.
    gEditorObjectCursorX = 7000;
    gEditorObjectCursorZ = 7000;
}
