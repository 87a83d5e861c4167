// The palette's module catalogue and the track document's value semantics.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "editor/editor_track.h"
#include "editor/module_catalogue.h"

using namespace ks_editor;

namespace {

// Both ends are included, so Range(45, 59) gives the fifteen ids 45 to 59. When b is below a, the
// loop body never runs and the list is empty.
std::vector<int32_t> Range(int32_t a, int32_t b)
{
    std::vector<int32_t> v;
    for (int32_t i = a; i <= b; ++i) v.push_back(i);
    return v;
}

// Expected data for one catalogue row. Each list holds a style's whole variant chain in the order
// CollectModuleVariants must return it; a one-style category has an empty second list.
struct CategoryLists {
    int32_t category;
    const char* name;
    // Need not be the head of its list: bank defaults to 3, which stands fourth, after 21, 22 and
    // 23.
    int32_t firstDefault;
    std::vector<int32_t> first;
    int32_t secondDefault;            // -1: one style
    std::vector<int32_t> second;
};

// Built on the first call and then shared by const reference. No id may appear twice in the table,
// because the first test puts them all into one set.
const std::vector<CategoryLists>& Expected()
{
    static const std::vector<CategoryLists> lists = {
        {0, "start grid", 1, {1}, -1, {}},
        {1, "straights", 155, {155, 156, 157, 158, 159, 160, 161}, 197, {197, 175, 176, 177, 178, 179, 180}},
        {2, "dips", 126, {125, 126, 127}, 129, {128, 129, 130}},
        {3, "humps", 132, {131, 132, 133}, 135, {134, 135, 136}},
        {4, "square corner", 105, {105}, 106, {106}},
        {5, "round corner", 111, {111, 117, 123}, 112, {112, 118, 124}},
        {6, "diagonal", 182, {186, 185, 181, 182}, 184, {188, 187, 183, 184}},
        {7, "bank", 3, {21, 22, 23, 3, 4, 5, 27, 28, 29, 15, 16, 17}, 12,
         {39, 40, 41, 12, 13, 14, 42, 43, 44, 18, 19, 20}},
        {8, "rumble strip", 189, {189, 190}, 191, {191}},
        {9, "narrow section", 137, {137, 138}, -1, {}},
        {10, "pipe", 142, {154, 142, 150, 146}, -1, {}},
        {11, "bridge", 48, Range(45, 59), 93, Range(90, 104)},
        {12, "crossroad", 193, {193}, -1, {}},
        {13, "jump", 196, {196}, -1, {}},
        {14, "chicane", 194, {194}, 195, {195}},
    };
    return lists;
}

} // namespace

// Asks for the variants from each member, not just from the default, so a chain that can only be
// followed from its head fails.
TEST(EditorCatalogue, EveryMemberCollectsItsWholeListInOrder)
{
    std::set<int32_t> seen;
    for (const CategoryLists& c : Expected()) {
        SCOPED_TRACE(c.name);
        const ModuleCategory& row = kModuleCategories[c.category];
        EXPECT_STREQ(row.name, c.name);
        EXPECT_EQ(row.firstStyleDefault, c.firstDefault);
        // The catalogue stores no -1: a one-style category repeats its first default. For the
        // start grid, -1 turns into an expected value of 1.
        EXPECT_EQ(row.secondStyleDefault, c.secondDefault < 0 ? c.firstDefault : c.secondDefault);
        for (const auto* list : {&c.first, &c.second})
            for (int32_t m : *list) {
                EXPECT_EQ(CollectModuleVariants(m), *list) << "from " << m;
                // insert reports false for an id already in the set, which catches a module shared
                // by two categories or by both styles of one.
                EXPECT_TRUE(seen.insert(m).second) << m << " is in two lists";
            }
    }
    // The rest are lists of their own.
    for (int32_t m = 0; m < kModuleIdCount; ++m) {
        // The link table is indexed by module id, so entry m has to describe module m.
        EXPECT_EQ(kModuleVariantLinks[m].module, m);
        if (!seen.count(m)) {
            EXPECT_EQ(CollectModuleVariants(m), std::vector<int32_t>{m});
        }
    }
    // The ids on either side of the valid range, 0 to kModuleIdCount - 1, give an empty list.
    EXPECT_TRUE(CollectModuleVariants(-1).empty());
    EXPECT_TRUE(CollectModuleVariants(kModuleIdCount).empty());
}

TEST(EditorCatalogue, BankAndBridgeDefaultsAreTheirFourthVariant)
{
    for (int32_t category : {7, 11}) {
        const int32_t d = kModuleCategories[category].firstStyleDefault;
        const std::vector<int32_t> list = CollectModuleVariants(d);
        // An ASSERT, because list[3] would read past the end of a shorter list.
        ASSERT_GE(list.size(), 4u);
        EXPECT_EQ(list[3], d);
    }
    EXPECT_EQ(kModuleCategories[7].firstStyleDefault, 3);
    EXPECT_EQ(kModuleCategories[11].firstStyleDefault, 48);
}

TEST(EditorCatalogue, SecondStyleOnlyWhereACategoryHasTwo)
{
    for (const CategoryLists& c : Expected()) {
        SCOPED_TRACE(c.name);
        for (int32_t m : c.first) EXPECT_FALSE(IsSecondStyleModule(c.category, m)) << m;
        for (int32_t m : c.second) EXPECT_TRUE(IsSecondStyleModule(c.category, m)) << m;
        if (c.secondDefault < 0) {
            // Tries each id, including the first default, which the catalogue also stores as the
            // second default and which must still not count as second style.
            for (int32_t m = 0; m < kModuleIdCount; ++m) EXPECT_FALSE(IsSecondStyleModule(c.category, m)) << m;
        }
    }
    // A second-style module of another category is not this one's.
    EXPECT_FALSE(IsSecondStyleModule(1, 129));
    // Category numbers outside the table answer false, even for 197, which is a second-style
    // module of category 1.
    EXPECT_FALSE(IsSecondStyleModule(-1, 197));
    EXPECT_FALSE(IsSecondStyleModule(kModuleCategoryCount, 197));
}

TEST(EditorCatalogue, TrackResetsCopiesAndMoves)
{
    // Reads the global track before anything here changes it, so earlier tests in the same process
    // must leave it at its defaults.
    EXPECT_EQ(gEditorTrack.width, 16);
    EXPECT_EQ(gEditorTrack.height, 16);
    EXPECT_EQ(gEditorTrack.name, "New track");

    EditorTrack t;
    t.width = 20;
    t.height = 9;
    t.name = "Loop";
    t.Cell(3, 4) = {155, 1, 2};
    // Far past the 180 cells of a 20 by 9 grid, so the copy, move and reset checks also cover
    // storage outside the current size.
    t.cells[4095] = {1, 3, 16};
    t.pickups.push_back({1, 2, 3});
    t.objects.emplace_back();
    t.objects.back().name = "cone";

    const EditorTrack copy = t;
    EXPECT_EQ(copy.name, "Loop");
    EXPECT_EQ(copy.Cell(3, 4), (EditorCell{155, 1, 2}));
    EXPECT_EQ(copy.pickups.size(), 1u);
    EXPECT_EQ(copy.objects.at(0).name, "cone");

    // Pins what a move leaves behind: the source loses its name, pickups and objects but keeps its
    // cells and width. Reading it after the move is therefore intended.
    auto expectMoved = [&copy](const EditorTrack& to, const EditorTrack& from) {
        EXPECT_EQ(to.name, "Loop");
        EXPECT_EQ(to.width, 20);
        EXPECT_EQ(to.pickups.size(), 1u);
        EXPECT_EQ(to.objects.size(), 1u);
        EXPECT_EQ(to.cells, copy.cells);
        EXPECT_EQ(from.name, "");
        EXPECT_TRUE(from.pickups.empty());
        EXPECT_TRUE(from.objects.empty());
        EXPECT_EQ(from.cells, copy.cells);
        EXPECT_EQ(from.width, 20);
    };
    {
        SCOPED_TRACE("move construction");
        EditorTrack from = copy;
        const EditorTrack to(std::move(from));
        expectMoved(to, from);
    }
    {
        SCOPED_TRACE("move assignment");
        EditorTrack from = copy;
        // Starts from a default track, so "Loop" and width 20 can only have come from the
        // assignment.
        EditorTrack to;
        to = std::move(from);
        expectMoved(to, from);
    }

    ResetEditorTrack(t);
    EXPECT_EQ(t.width, 16);
    EXPECT_EQ(t.height, 16);
    EXPECT_EQ(t.name, "New track");
    EXPECT_EQ(t.Cell(3, 4), EditorCell{});
    EXPECT_EQ(t.cells[4095], EditorCell{});
    EXPECT_TRUE(t.pickups.empty());
    EXPECT_TRUE(t.objects.empty());

    const Decoration d;
    EXPECT_EQ(d.liveType, -1);
    EXPECT_EQ(d.category, 0);
    EXPECT_TRUE(d.name.empty() && d.modelPath.empty() && d.texturePath.empty());
}
