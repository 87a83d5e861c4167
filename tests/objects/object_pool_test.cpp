#include "objects/world_object.h"

#include <gtest/gtest.h>

#include "objects/effect_types.h"

namespace {

int gFreed = 0;
void CountFree(WORLD_OBJECT*) { gFreed++; }

TEST(ObjectPool, AllocatesUpToTheLimitAndReusesTheLastDestroyed)
{
    InitObjectPool();
    WORLD_OBJECT* first = AllocObject();
    WORLD_OBJECT* last = nullptr;
    for (int i = 1; i < OBJECT_POOL_SIZE; ++i) last = AllocObject();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(AllocObject(), nullptr);
    EXPECT_EQ(gObjectCount, OBJECT_POOL_SIZE);
    MoveObjectToListHead(last);
    EXPECT_EQ(gObjectList, last);
    EXPECT_EQ(last->next, first);
    gFreed = 0;
    last->onFree = CountFree;
    DestroyObject(last);
    EXPECT_EQ(gFreed, 1);
    EXPECT_EQ(AllocObject(), last);
    first->onFree = CountFree;
    DestroyAllObjects();
    EXPECT_EQ(gFreed, 2);
    EXPECT_EQ(gObjectList, nullptr);
    EXPECT_EQ(AllocObject(), nullptr);
}

TEST(EffectTables, BuiltInRows)
{
    EXPECT_EQ(gStockSparkTypes[0].flags, 0xCBu);
    EXPECT_EQ(gStockSparkTypes[0].trailType, 1);
    EXPECT_FLOAT_EQ(gStockSparkTypes[11].size[0], 64.0f);
    EXPECT_EQ(gStockSparkTypes[20].flags, 0x1A0u);
    EXPECT_FLOAT_EQ(gStockSparkTypes[20].size[1], 150.0f);
    for (int i = STOCK_SPARK_TYPE_COUNT; i < SPARK_TYPE_COUNT; ++i) {
        EXPECT_EQ(gStockSparkTypes[i].mass, 0.0f);
        EXPECT_EQ(gStockSparkTypes[i].lifetime, 0.0f);
    }
    EXPECT_EQ(gStockTrailTypes[0].length, 16);
    EXPECT_EQ(gStockTrailTypes[2].flags, 5u);
    EXPECT_EQ(gStockTrailTypes[2].blue, 0xAA);
    EXPECT_EQ(gStockTrailTypes[3].length, 0);
}

} // namespace
