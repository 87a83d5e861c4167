// Back-to-front ordering of transparent faces: the three sorts agree, the
// remembered permutation is reused only while it still fits.
#include "scene/transparent_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/random.h"

namespace {

using Keys = std::vector<TRANSPARENT_KEY>;

// The order every path must give: descending depth, ties in list order.
Keys Expected(Keys keys)
{
    std::stable_sort(keys.begin(), keys.end(),
                     [](const TRANSPARENT_KEY& a, const TRANSPARENT_KEY& b) { return a.depth > b.depth; });
    return keys;
}

void ExpectSame(const Keys& got, const Keys& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].face, want[i].face) << i;
        if (got[i].face != want[i].face) return;
    }
}

// n keys with few distinct depths (many ties), both zeros and negative
// depths, faces 0..n-1.
Keys TiedKeys(size_t n, uint32_t seed)
{
    ks::RandomStream random{seed};
    const float depths[] = {0.0f, -0.0f, 5.0f, -5.0f, 1e30f, -1e30f, 2.5f, 1e-40f};
    Keys keys(n);
    for (size_t i = 0; i < n; ++i) keys[i] = {depths[random.Next() % 8], int32_t(i)};
    return keys;
}

class SceneTransparentOrder : public ::testing::Test {
protected:
    void TearDown() override
    {
        gTransparentKeys.clear();
        gTransparentKeyScratch.clear();
    }
    TransparentOrderCache cache;
};

TEST_F(SceneTransparentOrder, AllThreePathsGiveTheSameStableOrder)
{
    struct Case {
        size_t n;
        int32_t path;
    };
    const Case cases[] = {{2, TRANSPARENT_SORT_INSERTION},  {32, TRANSPARENT_SORT_INSERTION},
                          {33, TRANSPARENT_SORT_MERGE},     {255, TRANSPARENT_SORT_MERGE},
                          {256, TRANSPARENT_SORT_RADIX},    {3000, TRANSPARENT_SORT_RADIX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const Keys keys = TiedKeys(c.n, uint32_t(c.n));
        gTransparentKeys = keys;
        SortTransparentKeys();
        EXPECT_EQ(gLastTransparentSortPath, c.path);
        ExpectSame(gTransparentKeys, Expected(keys));
    }
    // The merge sort with more keys than its fixed buffer holds (an infinity
    // keeps the radix sort out), and with a NaN among them (it compares neither
    // greater nor smaller).
    Keys infinite = TiedKeys(5000, 9);
    infinite[4000].depth = std::numeric_limits<float>::infinity();
    infinite[10].depth = -std::numeric_limits<float>::infinity();
    gTransparentKeys = infinite;
    SortTransparentKeys();
    EXPECT_EQ(gLastTransparentSortPath, TRANSPARENT_SORT_MERGE);
    ExpectSame(gTransparentKeys, Expected(infinite));
    EXPECT_EQ(gTransparentKeys.front().face, 4000);
    Keys big = TiedKeys(5000, 7);
    big[100].depth = std::numeric_limits<float>::quiet_NaN();
    gTransparentKeys = big;
    SortTransparentKeys();
    EXPECT_EQ(gLastTransparentSortPath, TRANSPARENT_SORT_MERGE);
    // No order is promised around a NaN, but no key is lost or repeated.
    std::vector<int32_t> faces;
    for (const TRANSPARENT_KEY& k : gTransparentKeys) faces.push_back(k.face);
    std::sort(faces.begin(), faces.end());
    for (size_t i = 0; i < faces.size(); ++i) ASSERT_EQ(faces[i], int32_t(i));
    EXPECT_EQ(faces.size(), big.size());
}

TEST_F(SceneTransparentOrder, ZerosOfBothSignsAreEqualOnTheRadixPath)
{
    Keys keys(300);
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = {(i % 2) ? -0.0f : 0.0f, int32_t(i)};
    keys[299].depth = -1.0f;
    keys[5].depth = 1.0f;
    gTransparentKeys = keys;
    SortTransparentKeys();
    ASSERT_EQ(gLastTransparentSortPath, TRANSPARENT_SORT_RADIX);
    ExpectSame(gTransparentKeys, Expected(keys));
    EXPECT_EQ(gTransparentKeys.front().face, 5);
    EXPECT_EQ(gTransparentKeys[1].face, 0);
    EXPECT_EQ(gTransparentKeys[2].face, 1);
    EXPECT_EQ(gTransparentKeys.back().face, 299);
}

TEST_F(SceneTransparentOrder, NonFiniteKeysTakeTheMergeSortAndForgetTheOrder)
{
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        Keys keys = TiedKeys(1000, 3);
        gTransparentKeys = keys;
        OrderTransparentKeys(cache);
        ASSERT_EQ(cache.order.size(), 1000u);
        keys[500].depth = bad;
        gTransparentKeys = keys;
        OrderTransparentKeys(cache);
        EXPECT_EQ(gLastTransparentSortPath, TRANSPARENT_SORT_MERGE);
        EXPECT_TRUE(cache.order.empty());
    }
}

TEST_F(SceneTransparentOrder, ThePermutationIsRememberedForDenseListsOf256AndMore)
{
    // 255 keys: sorted, nothing remembered.
    gTransparentKeys = TiedKeys(255, 1);
    OrderTransparentKeys(cache);
    EXPECT_TRUE(cache.order.empty());
    // Sparse faces (above 4n) are not remembered either.
    Keys sparse = TiedKeys(256, 2);
    sparse[10].face = 4 * 256 + 1;
    gTransparentKeys = sparse;
    OrderTransparentKeys(cache);
    EXPECT_TRUE(cache.order.empty());

    // 256 dense keys: remembered; the same keys next frame reuse it.
    const Keys keys = TiedKeys(256, 3);
    gTransparentKeys = keys;
    OrderTransparentKeys(cache);
    EXPECT_EQ(gLastTransparentSortPath, TRANSPARENT_SORT_RADIX);
    ASSERT_EQ(cache.order.size(), 256u);
    ExpectSame(gTransparentKeys, Expected(keys));
    gTransparentKeys = keys;
    OrderTransparentKeys(cache);
    EXPECT_EQ(gLastTransparentSortPath, TRANSPARENT_SORT_NONE);
    ExpectSame(gTransparentKeys, Expected(keys));

    // Depths that moved but keep their order still reuse it.
    Keys moved = keys;
    for (TRANSPARENT_KEY& k : moved) k.depth = k.depth * 2.0f;
    gTransparentKeys = moved;
    OrderTransparentKeys(cache);
    EXPECT_EQ(gLastTransparentSortPath, TRANSPARENT_SORT_NONE);

    // Keys whose order changed are sorted again and a new order is remembered.
    Keys changed = keys;
    changed[0].depth = -1e31f;
    changed[255].depth = 1e31f;
    gTransparentKeys = changed;
    OrderTransparentKeys(cache);
    EXPECT_EQ(gLastTransparentSortPath, TRANSPARENT_SORT_RADIX);
    ExpectSame(gTransparentKeys, Expected(changed));
    EXPECT_EQ(gTransparentKeys.front().face, 255);
    gTransparentKeys = changed;
    OrderTransparentKeys(cache);
    EXPECT_EQ(gLastTransparentSortPath, TRANSPARENT_SORT_NONE);
    ExpectSame(gTransparentKeys, Expected(changed));

    // Two keys that become equal in the reverse of their remembered order must
    // be sorted again: ties keep the list order.
    Keys near(256);
    for (size_t i = 0; i < near.size(); ++i) near[i] = {-float(i), int32_t(i)};
    near[0].depth = 1.0f;
    near[1].depth = 2.0f;
    gTransparentKeys = near;
    OrderTransparentKeys(cache);
    EXPECT_EQ(gTransparentKeys[0].face, 1);
    near[0].depth = 2.0f;
    gTransparentKeys = near;
    OrderTransparentKeys(cache);
    EXPECT_NE(gLastTransparentSortPath, TRANSPARENT_SORT_NONE);
    EXPECT_EQ(gTransparentKeys[0].face, 0);
    EXPECT_EQ(gTransparentKeys[1].face, 1);

    // An empty list empties the order and nothing else.
    gTransparentKeys.clear();
    OrderTransparentKeys(cache);
    EXPECT_TRUE(cache.order.empty());
    EXPECT_TRUE(gTransparentKeys.empty());
}

} // namespace
