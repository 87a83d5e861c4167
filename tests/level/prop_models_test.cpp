// The generated stock models of the level props, the speed-up pad and the
// train read back through the object-model cache: each model loads, and the
// slot holds the collision of its .hul (hulls and spheres) or .ncp
// (polygons) file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "level/level_info.h"
#include "level/models.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"

namespace {

namespace fs = std::filesystem;

class PropModels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(kstest::GeneratedContent().empty());
        ASSERT_EQ(kstest::EnterDataFolder(kstest::GeneratedContent(), "models/train.m", &previous_), "");
        MarkObjectModelsFree();
    }
    void TearDown() override {
        ReleaseObjectModels();
        if (!previous_.empty()) fs::current_path(previous_);
    }
    fs::path previous_;
};

// The stock rows of the props, the pad's post and the train, and the
// collision each has.
struct PropModel {
    int32_t row;
    OBJECT_MODEL_COLLISION collision;
};
constexpr PropModel kPropModels[] = {
    {1, OBJECT_COLLISION_HULLS},  {33, OBJECT_COLLISION_HULLS}, {47, OBJECT_COLLISION_HULLS},
    {63, OBJECT_COLLISION_HULLS}, {42, OBJECT_COLLISION_HULLS}, {43, OBJECT_COLLISION_HULLS},
    {67, OBJECT_COLLISION_HULLS}, {73, OBJECT_COLLISION_HULLS}, {74, OBJECT_COLLISION_HULLS},
    {75, OBJECT_COLLISION_HULLS}, {76, OBJECT_COLLISION_HULLS}, {77, OBJECT_COLLISION_HULLS},
    {79, OBJECT_COLLISION_HULLS}, {80, OBJECT_COLLISION_HULLS}, {81, OBJECT_COLLISION_HULLS},
    {23, OBJECT_COLLISION_NONE},  {27, OBJECT_COLLISION_POLYS}, {28, OBJECT_COLLISION_NONE},
    {29, OBJECT_COLLISION_NONE},  {35, OBJECT_COLLISION_NONE},
};

TEST_F(PropModels, EveryPropModelLoadsWithItsCollision)
{
    for (const PropModel& p : kPropModels) {
        SCOPED_TRACE(gStockModelPaths[p.row]);
        EXPECT_TRUE(StockModelFileExists(p.row));
        const int slot = AcquireObjectModel(p.row, false, 0);
        ASSERT_GE(slot, 0);
        const OBJECT_MODEL& m = gObjectModels[slot];
        EXPECT_GT(m.model.polyCount, 0);
        EXPECT_EQ(m.collisionKind, p.collision);
        if (p.collision == OBJECT_COLLISION_HULLS) {
            EXPECT_GT(m.sphereCount, 0) << "the spheres give the body its box";
            for (int h = 0; h < m.hullCount; ++h) EXPECT_EQ(m.hulls[h].planeCount, 6);
        } else if (p.collision == OBJECT_COLLISION_POLYS) {
            EXPECT_GT(m.polyCount, 0);
            EXPECT_EQ(m.hullCount, 0);
        }
    }
    // The hull props have hulls; the balls collide through their own sphere.
    const int cone = AcquireObjectModel(74, false, 0);
    ASSERT_GE(cone, 0);
    EXPECT_EQ(gObjectModels[cone].hullCount, 2);
}

TEST_F(PropModels, TheSlotReleasesItsCollision)
{
    const int slot = AcquireObjectModel(27, false, 0);
    ASSERT_GE(slot, 0);
    ASSERT_NE(gObjectModels[slot].polys, nullptr);
    ReleaseObjectModels();
    EXPECT_EQ(gObjectModels[slot].polys, nullptr);
    EXPECT_EQ(gObjectModels[slot].polyCount, 0);
    EXPECT_EQ(gObjectModels[slot].id, -1);
}

} // namespace
