/*
 * Exercises path normalisation, the lookup of per-level replacement files and the case-insensitive
 * file search. The override tests build a real folder tree in a scratch directory and make it the
 * current directory, so relative paths such as levels/L resolve inside it. IndexLevelOverrides
 * fills the global gOverrideIndex from one level folder, and the answers of ResolveDataPath then
 * depend on the level last indexed, so indexing has to come first. The index is shared between
 * tests, which is why the fixture empties it before and after each one.
 */
#include "platform/data_paths.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

struct NormalizeCase {
    const char* in;
    const char* out;
};

// The drive goes first and the gamedata folder second, so D:\gamedata\GFX\FXPAGE1.BMP loses both
// and leaves GFX/FXPAGE1.BMP. A prefix counts only at the start and with its separator: "D:",
// "d:x.bmp" and "gamedata" stay whole.
TEST(NormalizeDataPath, DropsDriveAndGamedataPrefixesOnly) {
    const NormalizeCase cases[] = {
        {"D:\\levels\\track_00\\track_00.w", "levels/track_00/track_00.w"},
        {"d:/models/go1.m", "models/go1.m"},
        {"gamedata/gfx/a.bmp", "gfx/a.bmp"},
        {"GameData/gfx/a.bmp", "gfx/a.bmp"},
        {"GAMEDATA\\Gfx\\A.Bmp", "Gfx/A.Bmp"},           // case of the rest is kept
        {"D:\\gamedata\\GFX\\FXPAGE1.BMP", "GFX/FXPAGE1.BMP"},
        {"C:\\x.bmp", "C:/x.bmp"},                       // only drive D is recognised
        {"E:\\gfx\\a.bmp", "E:/gfx/a.bmp"},
        {"D:", "D:"},
        {"D:/", ""},
        {"d:x.bmp", "d:x.bmp"},
        {"gamedata/", ""},
        {"gamedata", "gamedata"},
        {"gamedatax/a", "gamedatax/a"},
        {"models/gamedata/a.m", "models/gamedata/a.m"},
        {"gfx/../a//b.bmp", "gfx/../a//b.bmp"},         // dots and doubled slashes stay
        {"./gfx/a.bmp", "./gfx/a.bmp"},
        {"", ""},
    };
    for (const NormalizeCase& c : cases) EXPECT_EQ(NormalizeDataPath(c.in), c.out) << c.in;
    EXPECT_EQ(NormalizeDataPath(nullptr), "");
}

// A data folder with one level L carrying custom and custom/reversed overrides.
class OverrideTest : public testing::Test {
protected:
    // fxpage2.bmp is the one name present in both custom and custom/reversed, so it alone changes
    // with the direction. Level M exists but has no custom folder.
    void SetUp() override {
        dir_.write("levels/L/custom/fxpage1.bmp", "custom1");
        dir_.write("levels/L/custom/fxpage2.bmp", "custom2");
        dir_.write("levels/L/custom/barrel.m", "barrel");
        dir_.write("levels/L/custom/FxPage3.BMP", "mixed");
        dir_.write("levels/L/custom/reversed/fxpage2.bmp", "reversed2");
        dir_.write("levels/L/custom/sub/deep.bmp", "deep");
        dir_.write("levels/M/M.inf", "no overrides here");
        dir_.write("gfx/fxpage1.bmp", "stock1");
        gOverrideIndex.clear();
    }
    void TearDown() override { gOverrideIndex.clear(); }

    // Must stay declared before cwd_, which is initialised from dir_.path(). Destruction runs in
    // reverse, so cwd_ ends while dir_ still exists.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
};

struct ResolveCase {
    const char* path;
    bool reversed;
    const char* expected;
};

TEST_F(OverrideTest, PrecedenceReversedOverCustomOverStock) {
    // The last path component selects the override and the leading folder decides whether one may
    // apply: cars/car1/fxpage1.bmp is redirected although custom has no cars folder, while
    // saves/fxpage1.bmp is not.
    const ResolveCase cases[] = {
        {"D:\\gfx\\FXPAGE1.BMP", false, "levels/L/custom/fxpage1.bmp"},
        {"gamedata/gfx/fxpage1.bmp", true, "levels/L/custom/fxpage1.bmp"},
        {"gfx/fxpage2.bmp", false, "levels/L/custom/fxpage2.bmp"},
        {"gfx/fxpage2.bmp", true, "levels/L/custom/reversed/fxpage2.bmp"},
        {"models/barrel.m", true, "levels/L/custom/barrel.m"},   // custom still applies reversed
        {"models/barrel.m", false, "levels/L/custom/barrel.m"},
        {"gfx/fxpage3.bmp", false, "levels/L/custom/FxPage3.BMP"},
        // Any file of that name under the overridable folders, in any case.
        {"cars/car1/fxpage1.bmp", false, "levels/L/custom/fxpage1.bmp"},
        {"WAVS\\FXPAGE1.BMP", false, "levels/L/custom/fxpage1.bmp"},
        {"Levels/other/fxpage1.bmp", false, "levels/L/custom/fxpage1.bmp"},
        // Not overrides: sub-folders, the reversed folder itself, other prefixes.
        {"gfx/deep.bmp", false, "gfx/deep.bmp"},
        {"gfx/reversed", false, "gfx/reversed"},
        {"gfx/sub", true, "gfx/sub"},
        {"saves/fxpage1.bmp", false, "saves/fxpage1.bmp"},
        {"build/fxpage1.bmp", true, "build/fxpage1.bmp"},
        {"edit/fxpage2.bmp", true, "edit/fxpage2.bmp"},
        {"music/barrel.m", false, "music/barrel.m"},
        {"fxpage1.bmp", false, "fxpage1.bmp"},
        {"xgfx/fxpage1.bmp", false, "xgfx/fxpage1.bmp"},
        {"gfx/missing.bmp", true, "gfx/missing.bmp"},
        {"D:\\gfx\\Missing.BMP", true, "gfx/Missing.BMP"},     // no existence check, case kept
    };
    for (const ResolveCase& c : cases) {
        // ResolveDataPath takes no direction, so the choice is fixed when the index is built, and
        // each row needs its own indexing call.
        IndexLevelOverrides("D:\\levels\\L", c.reversed);
        EXPECT_EQ(ResolveDataPath(c.path), c.expected) << c.path << " reversed=" << c.reversed;
    }
}

TEST_F(OverrideTest, IndexHoldsOneEntryPerLowerCasedFileName) {
    IndexLevelOverrides("levels/L", true);
    // The four are fxpage1.bmp, fxpage2.bmp, fxpage3.bmp and barrel.m. The reversed fxpage2.bmp
    // replaces the entry from custom instead of adding a fifth.
    EXPECT_EQ(gOverrideIndex.size(), 4u);
    // The key is lower-cased for matching, but the value keeps the spelling on disk, which a
    // case-sensitive file system needs to open the file.
    EXPECT_EQ(gOverrideIndex.at("fxpage3.bmp"), "levels/L/custom/FxPage3.BMP");
    EXPECT_EQ(gOverrideIndex.count("deep.bmp"), 0u);
    EXPECT_EQ(gOverrideIndex.count("reversed"), 0u);
}

TEST_F(OverrideTest, EveryFolderFormIndexesTheSameFiles) {
    const char* forms[] = {"D:\\levels\\L", "d:/levels/L/", "gamedata/levels/L", "GameData\\levels\\L",
                           "levels/L", "LEVELS\\l"};
    for (const char* form : forms) {
        IndexLevelOverrides(form, false);
        // Even for LEVELS\l the result must carry the on-disk spelling levels/L, not the one
        // passed in.
        EXPECT_EQ(ResolveDataPath("gfx/fxpage1.bmp"), "levels/L/custom/fxpage1.bmp") << form;
        EXPECT_EQ(gOverrideIndex.size(), 4u) << form;
    }
}

TEST_F(OverrideTest, CustomFolderInAnotherCaseIsFound) {
    dir_.write("levels/N/Custom/fxpage1.bmp", "n1");
    dir_.write("levels/N/Custom/Reversed/fxpage2.bmp", "n2");
    IndexLevelOverrides("levels/N", true);
    EXPECT_EQ(ResolveDataPath("gfx/fxpage1.bmp"), "levels/N/Custom/fxpage1.bmp");
    EXPECT_EQ(ResolveDataPath("gfx/fxpage2.bmp"), "levels/N/Custom/Reversed/fxpage2.bmp");
}

TEST_F(OverrideTest, ReindexingRemovesEarlierOverrides) {
    // A level without a custom folder, a folder that does not exist, and a plain file given as the
    // level folder.
    const char* nextLevels[] = {"levels/M", "levels/absent", "gfx/fxpage1.bmp"};
    for (const char* next : nextLevels) {
        IndexLevelOverrides("levels/L", true);
        // Proves the index is filled again on every pass; otherwise the emptiness checked below
        // could be left over from the previous one.
        ASSERT_EQ(ResolveDataPath("gfx/fxpage2.bmp"), "levels/L/custom/reversed/fxpage2.bmp");
        IndexLevelOverrides(next, true);
        EXPECT_TRUE(gOverrideIndex.empty()) << next;
        EXPECT_EQ(ResolveDataPath("gfx/fxpage2.bmp"), "gfx/fxpage2.bmp") << next;
        EXPECT_EQ(ResolveDataPath("D:\\models\\barrel.m"), "models/barrel.m") << next;
    }
}

// A level overriding a sound must not redirect a write path of the same name.
TEST_F(OverrideTest, WritePathsOfAnOverriddenNameResolveToThemselves) {
    dir_.write("levels/L/custom/countdown.wav", "custom sound");
    IndexLevelOverrides("levels/L", false);
    // Shows the override is active, without which the two checks below would prove nothing.
    ASSERT_EQ(ResolveDataPath("wavs/countdown.wav"), "levels/L/custom/countdown.wav");
    EXPECT_EQ(ResolveDataPath("build/test-profile/countdown.wav"), "build/test-profile/countdown.wav");
    EXPECT_EQ(ResolveDataPath("saves/countdown.wav"), "saves/countdown.wav");
}

// The reversed variant of a level without a reversed folder keeps the
// forward level's custom files.
TEST_F(OverrideTest, ReversedWithoutFilesOfItsOwnKeepsTheForwardOverrides) {
    dir_.write("levels/P/custom/fxpage1.bmp", "p1");
    dir_.write("levels/P/custom/barrel.m", "p barrel");
    IndexLevelOverrides("levels/P", true);
    EXPECT_EQ(ResolveDataPath("gfx/fxpage1.bmp"), "levels/P/custom/fxpage1.bmp");
    EXPECT_EQ(ResolveDataPath("models/barrel.m"), "levels/P/custom/barrel.m");
    EXPECT_EQ(gOverrideIndex.size(), 2u);
}

TEST_F(OverrideTest, CustomThatIsAFileIsIgnored) {
    // The name matches but cannot be listed as a folder, so indexing must end with no entries.
    dir_.write("levels/F/custom", "not a folder");
    IndexLevelOverrides("levels/F", true);
    EXPECT_TRUE(gOverrideIndex.empty());
}

// An empty expected string means that nothing was found.
struct FindCase {
    const char* path;
    const char* expected;
};

TEST_F(OverrideTest, FindFileIgnoringCase) {
    // Needs a case-sensitive file system: Gfx and gfx must be separate folders, and both.bmp and
    // Both.bmp separate files.
    dir_.write("Gfx/only_upper.bmp", "a");
    dir_.write("gfx/both.bmp", "lower");
    dir_.write("gfx/Both.bmp", "upper");
    dir_.write("GFX2/x.bmp", "x");
    // Gfx and gfx both match GFX, so the search cannot give up after one matching folder:
    // FXPAGE1.BMP is only in gfx and ONLY_UPPER.BMP only in Gfx. For BOTH.BMP, Both.bmp wins
    // because upper-case letters sort before lower-case ones. Doubled slashes collapse here,
    // unlike in NormalizeDataPath, while ".." components are kept.
    const FindCase cases[] = {
        {"GFX/FXPAGE1.BMP", "gfx/fxpage1.bmp"},
        {"gfx/fxpage1.bmp", "gfx/fxpage1.bmp"},
        {"gfx/BOTH.BMP", "gfx/Both.bmp"},          // first match in name order
        {"gfx/both.bmp", "gfx/both.bmp"},          // exact spelling wins
        {"GFX/ONLY_UPPER.BMP", "Gfx/only_upper.bmp"},  // gfx/ has no such file: try Gfx/
        {"gfx2/X.BMP", "GFX2/x.bmp"},
        {"LEVELS/l/CUSTOM", "levels/L/custom"},    // folders too
        {"gfx//FXPAGE1.BMP", "gfx/fxpage1.bmp"},
        {"levels/L/../../GFX/fxpage1.bmp", "levels/L/../../gfx/fxpage1.bmp"},
        {"gfx/nothing.bmp", ""},
        {"nothing/fxpage1.bmp", ""},
        {"gfx/fxpage1.bmp/inner", ""},
        {"", ""},
    };
    for (const FindCase& c : cases) EXPECT_EQ(FindFileIgnoringCase(c.path), c.expected) << c.path;

    // An absolute path keeps its root, and only the components whose case differs are respelled.
    std::string absolute = (dir_.path() / "GFX" / "FXPAGE1.BMP").generic_string();
    EXPECT_EQ(FindFileIgnoringCase(absolute), (dir_.path() / "gfx" / "fxpage1.bmp").generic_string());
}

}  // namespace
