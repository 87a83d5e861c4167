/*
 * Checks how LoadLevelProperties overlays the blocks of a level's properties.txt on five global
 * tables: surface materials, dust, sparks, trails and corrugations. A test writes the text into a
 * scratch folder that is also the current directory, loads a level path, then compares rows with
 * expected values or with the gStock tables. The tables outlive a test, so the checks depend on a
 * load first putting stock rows back, and teardown ends with a load that finds no file. Bad text
 * is expected to surface as a std::runtime_error whose message is compared in full.
 */
#include "level/level_properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "objects/effect_types.h"
#include "physics/surface_tables.h"
#include "race/race_frame.h"
#include "test_support.h"

namespace {

class LevelPropertiesTest : public ::testing::Test {
protected:
    kstest::ScratchDir dir_;
    // Must stay below dir_: members are built in declaration order and this one needs the folder's
    // path. Destruction runs the other way, so the directory switch ends before the folder object
    // goes.
    kstest::ScopedCurrentDir cd_{dir_.path()};

    // Runs while cd_ is still in place, so the relative path is looked up in the scratch folder,
    // where no test writes levels/none.
    void TearDown() override { LoadLevelProperties("levels/none/none"); }   // back to the built-in tables

    // A later call for the same folder has to replace the earlier text; ValidationMessages relies
    // on that to run its cases one after another.
    void Props(const std::string& text, const char* folder = "lvl")
    {
        dir_.write(std::string("levels/") + folder + "/properties.txt", text);
    }
    // An empty result means the load succeeded, so a case that should fail but doesn't shows up as
    // a mismatch against its message. Exceptions other than runtime_error pass through to the test
    // framework.
    std::string LoadError(const std::string& text)
    {
        Props(text);
        try {
            LoadLevelProperties("levels/lvl/lvl");
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(LevelPropertiesTest, BlocksRedefineRowsAndTheNextLevelRestoresThem)
{
    // Keywords come in both cases and comments in both forms, ; and //. The SPARK inside TRACK is
    // applied to row 31, while the one inside TRAIL is not: an unknown outer block lets its inner
    // blocks through, a known one does not.
    Props("; wet grass\n"
          "MATERIAL {\n  ID 3\n  Dusty true // comment\n  DustType 30\n  SkidColor 300 -5 10\n}\n"
          "dust {\n id 30\n name spray\n SparkType 31\n ParticleChance 0.1\n}\n"
          "TRACK {\n  SPARK {\n    id 31\n    mass 0.5\n    lifetime 2\n    texturepage 48\n    additive 1\n  }\n}\n"
          "TRAIL {\n id 7\n length 12\n lifetime 0.3\n width 1\n color 0 255 300 -4\n fades true\n"
          " SPARK {\n id 40\n mass 1\n lifetime 1\n }\n}\n"
          "CORRUGATION {\n id 2\n amplitude 4\n wavelength 10 20\n}\n"
          "SPARK {\n mass 9\n}\n"            // no id: ignored
          "SPARK {\n id 64\n mass 9\n}\n");  // out of range: ignored
    // Both values start away from their reset state, so the checks after the load prove that
    // loading a level clears them.
    gRaceTestViews.particleView = 12;
    gRaceTestViews.wetSprayTypesSeen = WET_SPRAY_SEEN | WET_MIST_SEEN;
    LoadLevelProperties("levels/lvl/lvl");
    EXPECT_EQ(gRaceTestViews.particleView, PARTICLE_VIEW_OFF);
    EXPECT_EQ(gRaceTestViews.wetSprayTypesSeen, 0u);

    const SURFACE_MATERIAL& m = gSurfaceMaterials[3];
    EXPECT_TRUE(m.flags & MATERIAL_DUSTY);
    EXPECT_EQ(m.dustType, 30);
    // Components are clamped before inversion: 300 becomes 255 and then 00, -5 becomes 0 and then
    // FF, 10 becomes 245, which is F5.
    EXPECT_EQ(m.skidColour, 0x00FFF5u);   // components 255, 0, 10 inverted
    EXPECT_EQ(gDustTypes[30].sparkType, 31);
    EXPECT_FLOAT_EQ(gDustTypes[30].sparkChance, 0.1f);
    // The table does not hold the file's own page number: 48 in the text is stored as 86.
    EXPECT_EQ(gSparkTypes[31].texturePage, 86);
    EXPECT_FLOAT_EQ(gSparkTypes[31].lifetime, 2.0f);
    EXPECT_TRUE(gSparkTypes[31].flags & SPARK_ADDITIVE);
    EXPECT_EQ(gTrailTypes[7].length, 12);
    // Trail colours are clamped like skid colours but not inverted: 255 stays, 300 becomes 255 and
    // -4 becomes 0.
    EXPECT_EQ(gTrailTypes[7].green, 255);
    EXPECT_EQ(gTrailTypes[7].blue, 255);
    EXPECT_EQ(gTrailTypes[7].alpha, 0);
    EXPECT_EQ(gTrailTypes[7].flags, TRAIL_FADES);
    EXPECT_EQ(gSparkTypes[40].mass, 0.0f) << "a SPARK inside an open TRAIL block is no block";
    EXPECT_FLOAT_EQ(gCorrugationTypes[2].wavelength[1], 20.0f);
    // Row 0 is the one a missing id would hit if it defaulted to zero, so it must still have its
    // stock mass.
    EXPECT_EQ(gSparkTypes[0].mass, gStockSparkTypes[0].mass);

    LoadLevelProperties("levels/frontend/frontend");   // no file: the built-in tables, byte for byte
    // The sizes must be taken from arrays; with a pointer, sizeof would shrink the comparison to a
    // few bytes.
    EXPECT_EQ(std::memcmp(gSparkTypes, gStockSparkTypes, sizeof gSparkTypes), 0);
    EXPECT_EQ(std::memcmp(gTrailTypes, gStockTrailTypes, sizeof gTrailTypes), 0);
    EXPECT_EQ(std::memcmp(gSurfaceMaterials, gStockSurfaceMaterials, sizeof gSurfaceMaterials), 0);
    EXPECT_EQ(std::memcmp(gDustTypes, gStockDustTypes, sizeof gDustTypes), 0);
    EXPECT_EQ(std::memcmp(gCorrugationTypes, gStockCorrugationTypes, sizeof gCorrugationTypes), 0);
}

// Inversion covers the three colour bytes: 0 0 0 becomes FF FF FF while the top byte stays 00.
TEST_F(LevelPropertiesTest, SkidColourBlackIsStoredInverted)
{
    Props("MATERIAL {\nid 1\nskidcolor 0 0 0\n}\n");
    LoadLevelProperties("levels/lvl/lvl");
    EXPECT_EQ(gSurfaceMaterials[1].skidColour, 0x00FFFFFFu);
}

TEST_F(LevelPropertiesTest, ValidationMessages)
{
    struct Case { const char* text; std::string message; };
    const std::string path = "levels/lvl/properties.txt";
    // The wording is fixed per block type, and some messages carry the path while others don't.
    // Fields a block leaves out keep the row's value: the DUST 5 text never sets a smoke type, yet
    // its message reports SmokeType=24. Limits shown here include a trail length of 1 being too
    // short, dust index 32 being out of range and a zero wavelength being refused.
    const Case cases[] = {
        {"SPARK {\nid 31\ntexturepage 64\n}\n", "Unsupported particle texture page: 64"},
        {"SPARK {\nid 31\nmass 1\nlifetime 1\nadditive maybe\n}\n", "Invalid particle boolean: " + path},
        {"SPARK {\nid 31\nmass inf\n}\n", "Non-finite particle parameter"},
        {"SPARK {\nid 31\nsize 1\n}\n", "Invalid particle property: size 1"},
        {"SPARK {\nid 31\nmass 0\nlifetime 1\ntrailtype 3\n}\n",
         path + ": Invalid SPARK 31 (Mass=0.000000, LifeTime=1.000000, TrailType=3)"},
        {"TRAIL {\nid 3\nlength 1\nlifetime 0.5\nwidth 2\n}\n",
         path + ": Invalid TRAIL 3 (LifeTime=0.500000, Width=2.000000, Length=1)"},
        {"TRAIL {\nid 3\ntexturepage 70\n}\n", path + ": Unsupported trail texture page: 70"},
        {"TRAIL {\nid 3\nshrinks no\n}\n", path + ": Invalid trail boolean: shrinks no"},
        {"TRAIL {\nid 3\nwidth x\n}\n", path + ": Invalid trail property: width x"},
        {"TRAIL {\nid 3\nlength 4\nlifetime nan\nwidth 1\n}\n", path + ": Non-finite trail parameter"},
        {"MATERIAL {\nid 2\ndusty yes\n}\n", "Invalid material boolean"},
        {"MATERIAL {\nid 2\ndusttype 32\n}\n", "Invalid material effect index"},
        {"MATERIAL {\nid 2\nvelocity 1 2\n}\n", "Invalid material property: velocity 1 2"},
        {"DUST {\nid 5\nsparktype 64\n}\n",
         path + ": DUST 5 has invalid particle reference (SparkType=64, SmokeType=24); expected -1 or 0..63"},
        {"DUST {\nid 5\nsmokechance\n}\n", "Invalid dust property: smokechance"},
        {"CORRUGATION {\nid 1\nwavelength 5 0\n}\n", "Invalid corrugation wavelength"},
        {"CORRUGATION {\nid 1\namplitude high\n}\n", "Invalid corrugation property: amplitude high"},
        {"OUTER {\nSPARK {\nid 31\nmass 1\nlifetime 1\n}\n", "Unclosed particle properties block: " + path},
    };
    // Several cases reuse the same row, which works because a load starts from stock rows and not
    // from what the previous case left.
    for (const Case& c : cases) EXPECT_EQ(LoadError(c.text), c.message) << c.text;
}

TEST_F(LevelPropertiesTest, FailedBlockLeavesItsRowAndDustMinusOneMeansNone)
{
    // The message's TrailType=-1 comes from the row, not the text. Mass 7 is acceptable; the zero
    // lifetime is what gets the block refused.
    EXPECT_EQ(LoadError("DUST {\nid 5\nsparktype -1\n}\nSPARK {\nid 3\nmass 7\nlifetime 0\n}\n"),
              "levels/lvl/properties.txt: Invalid SPARK 3 (Mass=7.000000, LifeTime=0.000000, TrailType=-1)");
    // The DUST block came before the faulty SPARK block and stays applied: a failed load is not
    // rolled back as a whole.
    EXPECT_EQ(gDustTypes[5].sparkType, -1);
    // Mass 7 was read before the block failed, so an unchanged row shows that a block is checked
    // before it reaches the table.
    EXPECT_EQ(std::memcmp(&gSparkTypes[3], &gStockSparkTypes[3], sizeof(SPARK_TYPE)), 0);
}

TEST_F(LevelPropertiesTest, ReversedVariantFallsBackToTheForwardFile)
{
    Props("SPARK {\nid 2\nlifetime 24\n}\n");
    // No properties.txt exists in the reversed folder yet, so the one in the parent folder is
    // used.
    LoadLevelProperties("levels/lvl/reversed/lvl");
    EXPECT_FLOAT_EQ(gSparkTypes[2].lifetime, 24.0f);
    // Once the reversed file exists it replaces the forward one and is not merged with it, so row
    // 2 goes back to stock.
    dir_.write("levels/lvl/reversed/properties.txt", "SPARK {\nid 3\nlifetime 5\n}\n");
    LoadLevelProperties("levels/lvl/reversed/lvl");
    EXPECT_FLOAT_EQ(gSparkTypes[2].lifetime, gStockSparkTypes[2].lifetime) << "only the reversed file is read";
    EXPECT_FLOAT_EQ(gSparkTypes[3].lifetime, 5.0f);
}

// Three level changes in a row: every table comes back byte for byte each time.
TEST_F(LevelPropertiesTest, EveryLevelChangeRestoresAllFiveTables)
{
    Props("SPARK {\nid 40\nmass 1\nlifetime 2\n}\nTRAIL {\nid 1\nlength 9\n}\n"
          "MATERIAL {\nid 4\ndusty true\ndusttype 6\n}\nDUST {\nid 6\nsparktype 40\n}\n"
          "CORRUGATION {\nid 2\namplitude 7\n}\n");
    // The second level changes spark row 2 and nothing else, so whatever the first level touched
    // must be back to stock after this one loads.
    Props("SPARK {\nid 2\nlifetime 24\n}\n", "other");
    for (int pass = 0; pass < 3; ++pass) {
        LoadLevelProperties("levels/lvl/lvl");
        // Confirms that the first level really altered the tables; without this the restore checks
        // below would also pass if nothing had been applied.
        ASSERT_FLOAT_EQ(gSparkTypes[40].mass, 1.0f);
        ASSERT_EQ(gDustTypes[6].sparkType, 40);
        LoadLevelProperties("levels/other/other");
        EXPECT_EQ(std::memcmp(gTrailTypes, gStockTrailTypes, sizeof gTrailTypes), 0) << pass;
        EXPECT_EQ(std::memcmp(gSurfaceMaterials, gStockSurfaceMaterials, sizeof gSurfaceMaterials), 0) << pass;
        EXPECT_EQ(std::memcmp(gDustTypes, gStockDustTypes, sizeof gDustTypes), 0) << pass;
        EXPECT_EQ(std::memcmp(gCorrugationTypes, gStockCorrugationTypes, sizeof gCorrugationTypes), 0) << pass;
        // Row 40 is compared alone because this level itself changes row 2, so the whole spark
        // table cannot match stock.
        EXPECT_EQ(std::memcmp(&gSparkTypes[40], &gStockSparkTypes[40], sizeof(SPARK_TYPE)), 0) << pass;
        EXPECT_FLOAT_EQ(gSparkTypes[2].lifetime, 24.0f) << pass;
    }
}

TEST_F(LevelPropertiesTest, CustomFolderCannotReplaceTheFile)
{
    // The level has no properties.txt of its own here, so a lifetime of 99 could come only from
    // the custom folder.
    dir_.write("levels/lvl/custom/properties.txt", "SPARK {\nid 2\nlifetime 99\n}\n");
    LoadLevelProperties("levels/lvl/lvl");
    EXPECT_FLOAT_EQ(gSparkTypes[2].lifetime, gStockSparkTypes[2].lifetime);
}

} // namespace
