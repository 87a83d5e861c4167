// The force-field file: each kind becomes its field, kinds above 4 are read and
// ignored, the wind seeds its gust keys, and short files keep what was made.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "level/force_field_file_format.h"
#include "level/force_fields_file.h"
#include "physics/force_fields.h"
#include "platform/random.h"
#include "test_support.h"

namespace {

// One record serves for every kind, so the values differ enough to show which of them a loader
// picked. The half sizes (3, 4, 0) have length 5, and matrix entries 0, 4 and 8 are the diagonal
// of an identity.
FORCE_FIELD_RECORD Record(int32_t kind)
{
    FORCE_FIELD_RECORD r{};
    r.kind = kind;
    r.pos[0] = 10; r.pos[1] = 20; r.pos[2] = 30;
    r.matrix[0] = r.matrix[4] = r.matrix[8] = 1;
    r.halfSize[0] = 3; r.halfSize[1] = 4; r.halfSize[2] = 0;
    r.direction[0] = 0; r.direction[1] = 0; r.direction[2] = 1;
    r.strength = 100;
    r.damping = 0.25f;
    r.innerRadius = 50; r.outerRadius = 200;
    r.innerStrength = 7; r.outerStrength = 9;
    return r;
}

// The field pool, its arrays and the gameplay random stream are global. They are reset before and
// after each test, and the stream is put back because loading a wind draws from it. Fields reach
// their position and orientation through pointers, so the fields go before the arrays.
class ForceFieldFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetForceFields();
        FreeForceFieldArrays();
        saved_ = ks::gGameplayRandom;
    }
    void TearDown() override
    {
        ResetForceFields();
        FreeForceFieldArrays();
        ks::gGameplayRandom = saved_;
    }
    // Writes the records and returns the path of the file. A non-zero cut drops that many bytes
    // from the end to imitate a truncated file, and must not exceed the file's size.
    std::string Write(const std::vector<FORCE_FIELD_RECORD>& recs, size_t cut = 0)
    {
        ks::ByteWriter w;
        WriteForceFieldFile(w, recs);
        return dir_.write("t.fld", std::string(w.bytes.begin(), w.bytes.end() - long(cut))).string();
    }
    kstest::ScratchDir dir_;
    ks::RandomStream saved_;
};

TEST_F(ForceFieldFile, EachKindMakesItsField)
{
    struct Case {
        int32_t kind;
        int32_t fieldKind, level;
        FieldTest test;
        FieldApply apply;
    };
    // Kinds 0 and 4 both become linear fields with the same test and apply functions; the level, 0
    // against 2, tells them apart here.
    const Case cases[] = {
        {0, FIELD_KIND_LINEAR, 0, TestBoxField, ApplyLinearField},
        {1, FIELD_KIND_TORQUE, 4, TestBoxField, ApplyTorqueField},
        {2, FIELD_KIND_UNSCALED, 2, TestBoxField, ApplyLinearFieldUnscaled},
        {3, FIELD_KIND_RADIAL, 1, TestSphereField, ApplyRadialField},
        {4, FIELD_KIND_LINEAR, 2, TestBoxField, ApplyLinearField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Empties the pool so that the head of the active list is the field just loaded.
        ResetForceFields();
        ASSERT_EQ(LoadForceFieldsFile(Write({Record(c.kind)}).c_str()), 1);
        ASSERT_EQ(gForceFields.activeCount, 1);
        const FORCE_FIELD* f = gForceFields.active;
        EXPECT_EQ(f->kind, c.fieldKind);
        EXPECT_EQ(f->level, c.level);
        EXPECT_EQ(f->owner, -1);
        EXPECT_EQ(f->test, c.test);
        EXPECT_EQ(f->apply, c.apply);
    }
}

TEST_F(ForceFieldFile, BoxFieldsSpanTheLengthOfTheirHalfSizes)
{
    // Half sizes (3, 4, 0): extents -5..5 on all three axes.
    for (int32_t kind : {0, 1, 2}) {
        ResetForceFields();
        ASSERT_EQ(LoadForceFieldsFile(Write({Record(kind)}).c_str()), 1);
        // The length, sqrt(9 + 16 + 0) = 5, is used on each axis, even the one with half size 0. A
        // box of that size holds the field's box however it is turned.
        const BOUND_BOX& b = gForceFields.active->box;
        EXPECT_EQ(b.xmin, -5.0f);
        EXPECT_EQ(b.xmax, 5.0f);
        EXPECT_EQ(b.ymin, -5.0f);
        EXPECT_EQ(b.ymax, 5.0f);
        EXPECT_EQ(b.zmin, -5.0f);
        EXPECT_EQ(b.zmax, 5.0f);
        // The extents are relative to the field: the position keeps y = 20 and is not added to the
        // box.
        EXPECT_EQ(gForceFields.active->position->y, 20.0f);
    }
    const FORCE_FIELD* torque = nullptr;
    ResetForceFields();
    LoadForceFieldsFile(Write({Record(1)}).c_str());
    torque = gForceFields.active;
    EXPECT_EQ(torque->params.torque.axis.z, 1.0f);
    EXPECT_EQ(torque->params.torque.damping, 0.25f);
    ResetForceFields();
    LoadForceFieldsFile(Write({Record(2)}).c_str());
    EXPECT_EQ(gForceFields.active->params.unscaled.strength, 100.0f);
}

TEST_F(ForceFieldFile, RadialFieldUsesItsRadiiAndTheIdentity)
{
    ASSERT_EQ(LoadForceFieldsFile(Write({Record(3)}).c_str()), 1);
    const FORCE_FIELD* f = gForceFields.active;
    // The box comes from the outer radius; the record's half sizes would have given 5.
    EXPECT_EQ(f->box.xmin, -200.0f);
    EXPECT_EQ(f->box.zmax, 200.0f);
    EXPECT_EQ(f->params.radial.innerRadius, 50.0f);
    EXPECT_EQ(f->params.radial.outerRadius, 200.0f);
    EXPECT_EQ(f->params.radial.innerStrength, 7.0f);
    EXPECT_EQ(f->params.radial.outerStrength, 9.0f);
    EXPECT_EQ(f->orientation->m[0][0], 1.0f);
    EXPECT_EQ(f->orientation->m[1][1], 1.0f);
    EXPECT_EQ(f->position->x, 10.0f);
}

TEST_F(ForceFieldFile, KindFiveIsReadAndIgnored)
{
    ASSERT_EQ(LoadForceFieldsFile(Write({Record(5), Record(0)}).c_str()), 1);
    EXPECT_EQ(gForceFields.activeCount, 1);
    // The ignored record still takes a position entry, so entries match records in the file and
    // not active fields.
    EXPECT_EQ(gForceFieldPositions.size(), 2u);
}

TEST_F(ForceFieldFile, WindSeedsTheKeysAndTheLastWindWins)
{
    FORCE_FIELD_RECORD a = Record(4), b = Record(4);
    b.strength = 400;
    ks::gGameplayRandom.Seed(7);
    ASSERT_EQ(LoadForceFieldsFile(Write({a, b}).c_str()), 1);
    ASSERT_EQ(gForceFields.activeCount, 2);
    // Both winds stay active, but gWindField names the later one, which is at the head of the
    // list.
    EXPECT_EQ(gWindField, gForceFields.active);
    EXPECT_EQ(gWindField->params.linear.strength, 400.0f);
    // A wind covers the whole world: the position and half sizes in its record are replaced by the
    // origin and a million units each way.
    EXPECT_EQ(gWindField->box.xmin, -1000000.0f);
    EXPECT_EQ(gWindField->params.linear.halfSize[1], 1000000.0f);
    EXPECT_EQ(gWindField->position->x, 0.0f);

    // Replay the generator: keys 1..31 take strength, angle and duration in that order.
    ks::gGameplayRandom.Seed(7);
    // Seeding the keys of the first wind used up three draws per key, and these have to be skipped
    // to line up with the second wind.
    for (int k = 1; k < WIND_KEY_COUNT; ++k) { ks::gGameplayRandom.Next(); ks::gGameplayRandom.Next(); ks::gGameplayRandom.Next(); }   // the first wind
    for (int k = 1; k < WIND_KEY_COUNT; ++k) {
        // Each draw has its own statement because the order decides which value it becomes. A draw
        // of 0 gives strength 0 and duration 5; one of 32767 gives 400 and 5 + 25 = 30.
        float s = 400.0f * float(ks::gGameplayRandom.Next()) / 32767.0f;
        float angle = 2.0f * 3.14159265358979f * float(ks::gGameplayRandom.Next()) / 32767.0f;
        float d = 5.0f + 25.0f * float(ks::gGameplayRandom.Next()) / 32767.0f;
        EXPECT_FLOAT_EQ(gWindKeys[k].strength, s);
        EXPECT_FLOAT_EQ(gWindKeys[k].direction.x, std::cos(angle));
        EXPECT_FLOAT_EQ(gWindKeys[k].direction.z, std::sin(angle));
        EXPECT_FLOAT_EQ(gWindKeys[k].duration, d);
        EXPECT_LE(gWindKeys[k].strength, 400.0f);
    }
    // Key 0 is fixed and draws nothing, so each wind starts from calm.
    EXPECT_EQ(gWindKeys[0].direction.x, 1.0f);
    EXPECT_EQ(gWindKeys[0].strength, 0.0f);
    EXPECT_EQ(gWindKeys[0].duration, 5.0f);
    EXPECT_EQ(gWindKeyIndex, 0);
    EXPECT_EQ(gWindKeyTime, 0.0f);
}

TEST_F(ForceFieldFile, MissingShortAndEmptyFiles)
{
    EXPECT_EQ(LoadForceFieldsFile((dir_.path() / "none.fld").c_str()), 0);
    EXPECT_EQ(LoadForceFieldsFile(dir_.write("two.fld", "\x01\x00").c_str()), 0);
    // A file with no records loads successfully, unlike a missing or cut one.
    EXPECT_EQ(LoadForceFieldsFile(Write({}).c_str()), 1);
    // Ends inside the second record: the first field stays.
    EXPECT_EQ(LoadForceFieldsFile(Write({Record(0), Record(2)}, 10).c_str()), 0);
    // A result of 0 therefore does not mean that no fields were made; a caller must still reset
    // them.
    EXPECT_EQ(gForceFields.activeCount, 1);
}

TEST_F(ForceFieldFile, AFullPoolSkipsFields)
{
    std::vector<FORCE_FIELD_RECORD> recs(FORCE_FIELD_POOL_SIZE + 5, Record(0));
    // The wind comes last, when no slot is left. It is skipped like the other surplus records, the
    // load still reports success, and gWindField stays null rather than pointing at some other
    // field.
    recs.back() = Record(4);
    ASSERT_EQ(LoadForceFieldsFile(Write(recs).c_str()), 1);
    EXPECT_EQ(gForceFields.activeCount, FORCE_FIELD_POOL_SIZE);
    EXPECT_EQ(gWindField, nullptr);
}

} // namespace
