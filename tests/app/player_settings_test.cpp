// The player settings file: clamping and fallbacks of a malformed file, quoted
// texts, which car line decides, the selection rules after the file, the
// immediate save of a changed selection and a failed save.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/player_settings.h"
#include "frontend/frontend_services.h"
#include "level/content_discovery.h"
#include "level/content_fixture.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"

namespace {

using kstest::WriteCar;
using kstest::WriteLevel;

// SetUp insists on 50 cars, so 49 is also the last index, which the clamping test relies on.
constexpr int32_t kZeta = 49;   // the one custom car, with a second skin

// A data folder with stock cars 0, 1 and 2 (2 not selectable: a cup reward
// under the stock progress rules), the custom car "zeta" with the skin
// car_red.bmp, stock track_00 and the custom track "mytrack".
class PlayerSettingsTest : public testing::Test {
protected:
    // The folders are written before DiscoverContent, which finds them through the current
    // directory set by cwd_. Globals the tests change are then given fixed start values, so no
    // test depends on the one before.
    void SetUp() override {
        WriteCar(dir_, "car00", "Zero", "SELECTABLE TRUE\nOBTAIN 0\n");
        WriteCar(dir_, "car01", "One", "SELECTABLE TRUE\nOBTAIN 0\n");
        WriteCar(dir_, "car02", "Two", "SELECTABLE FALSE\nOBTAIN 1\nRATING 1\n");
        WriteCar(dir_, "zeta", "Zeta", "SELECTABLE TRUE\nOBTAIN 0\n");
        dir_.write("cars/zeta/car_red.bmp", "bmp");
        WriteLevel(dir_, "track_00");
        WriteLevel(dir_, "mytrack", "NAME 'My Track'\n");
        WriteLevel(dir_, "world", "GAMETYPE 3\n");
        // Keeps what discovery prints out of the test output.
        testing::internal::CaptureStdout();
        DiscoverContent();
        testing::internal::GetCapturedStdout();
        // Both counts are asserted because the expected car and skin numbers of the tests are
        // meaningless without them.
        ASSERT_EQ(gCarCount, 50);
        ASSERT_EQ(GetCarSkinCount(kZeta), 2);
        // The cars unlock by the stock rules, as in a complete installation.
        full_ = gFullInstallation;
        gFullInstallation = 1;
        gPlayerSettings = PLAYER_SETTINGS_VALUES{};
        gSelectedCar = 0;
        gBackdropMode = 0;
        gBackdropTrackName.clear();
        gFrontendLevelName = "frontend";
        gSelectionPreviewFlags[0] = gSelectionPreviewFlags[1] = 0;
        // Only the path is set. Until a test writes or saves the file, loading meets a missing
        // one.
        path_ = (dir_ / "saves/kestrune.cfg").string();
    }
    void TearDown() override {
        gFullInstallation = full_;
        // The discovered content belongs to this scratch folder, so it must not outlive the test.
        kstest::ForgetDiscoveredContent();
        gSelectedCar = 0;
        gBackdropMode = 0;
        gBackdropTrackName.clear();
        gFrontendLevelName = "frontend";
        gSelectionPreviewFlags[0] = gSelectionPreviewFlags[1] = 0;
    }
    void WriteSettings(const std::string& text) { dir_.write("saves/kestrune.cfg", text); }
    std::string ReadSettings() const { return kstest::ReadWholeFile(path_); }
    void Load() { LoadPlayerSettings(path_.c_str()); }
    void Save() { SavePlayerSettings(path_.c_str()); }

    // Declared before cwd_, which needs its path, and therefore destroyed after it.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    std::string path_;
    int32_t full_ = 0;
};

// A quoted text ends at its closing quote and the rest is ignored, while a plain word ends at the
// first blank. Inside quotes a backslash takes the next character as it is: a\"b\\c in the file
// reads as a"b\c. An empty quoted text is valid, but a missing value or closing quote is not.
TEST(PlayerSettingsText, QuotedWordsAndEscapes) {
    struct Case {
        const char* value;
        bool ok;
        const char* text;
    } cases[] = {
        {" \"Player\"", true, "Player"},
        {" \"two words\" trailing", true, "two words"},
        {" \"a\\\"b\\\\c\"", true, "a\"b\\c"},
        {" \"\"", true, ""},
        {" plain word", true, "plain"},
        {"\tsolo", true, "solo"},
        {" \"unclosed", false, ""},
        {"   ", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string text;
        // The text is compared only on success; for a refused value just the result counts.
        EXPECT_EQ(ReadPlayerSettingsText(c.value, text), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(text, c.text) << c.value;
        }
    }
    // Writing reverses the reading rules: backslashes are doubled, so D:\levels\track_00 becomes
    // "D:\\levels\\track_00" with its quotes.
    EXPECT_EQ(QuotePlayerSettingsText("D:\\levels\\track_00"), "\"D:\\\\levels\\\\track_00\"");
    EXPECT_EQ(QuotePlayerSettingsText("say \"hi\""), "\"say \\\"hi\\\"\"");
}

TEST(PlayerSettingsKeys, TwentySevenRowsInFileOrderWithTheirRanges) {
    // The row order is part of the file format here, since the save test expects the keys in the
    // order of this table.
    const std::vector<PLAYER_SETTINGS_KEY> keys = BuildPlayerSettingsKeys();
    ASSERT_EQ(keys.size(), 27u);
    EXPECT_STREQ(keys[0].key, "startup_intro");
    EXPECT_STREQ(keys[1].key, "cars");
    EXPECT_EQ(keys[1].minimum, 2);
    EXPECT_EQ(keys[1].maximum, 16);
    EXPECT_STREQ(keys[4].key, "single_bot_rating");
    EXPECT_EQ(keys[4].minimum, -2);
    EXPECT_STREQ(keys[12].key, "hud_scale");
    EXPECT_EQ(keys[12].minimum, 50);
    EXPECT_EQ(keys[12].maximum, 150);
    EXPECT_STREQ(keys[24].key, "frontend_mode");
    EXPECT_STREQ(keys[26].key, "frontend_track_reverse");
    // Each row reads and writes its own global.
    keys[24].set(3);
    EXPECT_EQ(gBackdropMode, 3);
    // Writing through the row and then reading both the global and get() shows that the two
    // functions of a row use the same variable.
    keys[2].set(7);
    EXPECT_EQ(gMenuRaceOptions.laps, 7);
    EXPECT_EQ(keys[2].get(), 7);
    // A plain TEST has no fixture to put this back, so it is done by hand.
    gBackdropMode = 0;
}

TEST_F(PlayerSettingsTest, MalformedFileLoadsWhatItCan) {
    // 40 is set first to show that an unreadable number leaves the value alone instead of making
    // it 0.
    gPlayerSettings.music_volume = 40;
    // An installed world, so a refused frontend line has a valid name to leave in place.
    gFrontendLevelName = "world";
    const std::string track = gSelectedTrackPath;
    WriteSettings(
        "cars 999999\n"
        "laps -12\n"
        "music_volume garbage\n"
        "sfx_volume 9999\n"
        "hud_scale 7\n"
        "Cars 5\n"                                  // keys are compared exactly
        "no_such_key 3\n"
        "split_screen_hud_16_9 2\n"                 // the legacy name of the layout
        "pickups\n"                                 // no value
        "car -500\n"
        "track \"../../missing\"\n"
        "frontend \"../../elsewhere\"\n"
        "frontend_track \"../../../etc\"\n"
        "name \"ABCDEFGHIJKLMNOPQRSTUV\"\n");
    Load();
    // A number out of range goes to the nearest limit: 999999 becomes 16, and below it -12 laps
    // become 1. The later line "Cars 5" would give 5 if keys ignored case.
    EXPECT_EQ(gMenuRaceOptions.cars, 16);
    EXPECT_EQ(gMenuRaceOptions.laps, 1);
    EXPECT_EQ(gPlayerSettings.music_volume, 40);
    EXPECT_EQ(gPlayerSettings.sfx_volume, 100);
    EXPECT_EQ(gPlayerSettings.hud_scale, 50);
    EXPECT_EQ(gPlayerSettings.split_screen_hud_layout, 2);
    // The key without a value must not switch pickups off.
    EXPECT_EQ(gMenuRaceOptions.pickups, 1);
    // -500 is clamped to car 0, which is selectable, and the menu's copy of the selection follows.
    EXPECT_EQ(gSelectedCar, 0);
    EXPECT_EQ(gSession.menuCar, 0);
    // The 22 letters of the file are cut to 15.
    EXPECT_STREQ(gLocalPlayers[0].name, "ABCDEFGHIJKLMNO");
    // The path leaves the data folder, so the earlier selection stays.
    EXPECT_EQ(gSelectedTrackPath, track);
    EXPECT_EQ(gFrontendLevelName, "world");        // names from the file stay inside the data folder
    EXPECT_EQ(gBackdropTrackName, "");
}

TEST_F(PlayerSettingsTest, AStaleFrontendLevelFallsBackToAnInstalledWorld) {
    // "world" is the only installed frontend world of this folder.
    for (const char* stale : {"frontend \"gone\"\n", "frontend \"\"\n", "frontend \"track_00\"\n",
                              "frontend frontend\n"}) {
        // Set again for each line, so that "world" has to come from this load and cannot be left
        // from the one before.
        gFrontendLevelName = "unchanged";
        WriteSettings(stale);
        Load();
        EXPECT_EQ(gFrontendLevelName, "world") << stale;
    }
    // A name in another case must also end as the installed spelling.
    WriteSettings("frontend \"World\"\n");
    Load();
    EXPECT_EQ(gFrontendLevelName, "world");
}

TEST_F(PlayerSettingsTest, TheFixtureFileLoadsEveryValue) {
    // Reads a file kept with the tests rather than one written here, so a change of the format
    // that breaks existing files is noticed.
    LoadPlayerSettings(KESTRUNE_FIXTURE_DIR "/settings/kestrune.cfg");
    EXPECT_EQ(gPlayerSettings.startup_intro, 0);
    EXPECT_EQ(gMenuRaceOptions.cars, 12);
    EXPECT_EQ(gMenuRaceOptions.laps, 5);
    EXPECT_EQ(gMenuRaceOptions.pickups, 0);
    EXPECT_EQ(gPlayerSettings.single_bot_rating, 3);
    EXPECT_EQ(gPlayerSettings.music_volume, 70);
    EXPECT_EQ(gPlayerSettings.hud_scale, 120);
    EXPECT_EQ(gPlayerSettings.camera_view[1], 2);
    EXPECT_EQ(gBackdropMode, 2);
    EXPECT_EQ(gFrontendLevelName, "world");
    // The frontend track keeps the full path of the file and is not shortened to the folder name.
    EXPECT_EQ(gBackdropTrackName, "D:\\levels\\mytrack");
    EXPECT_EQ(gSelectedCar, kZeta);                 // car_dir decides over car 1
    EXPECT_EQ(GetCarSelectedSkin(kZeta), 1);
    EXPECT_STREQ(gLocalPlayers[0].name, "Fixture \"Q\"");
    EXPECT_STREQ(gSelectedTrackPath, "D:\\levels\\mytrack");
}

TEST_F(PlayerSettingsTest, LaterLinesReplaceEarlierOnesAndCarIsClamped) {
    // The second laps line wins, and the unquoted name stops at its first blank.
    WriteSettings("laps 4\nlaps 9\ncar 9999\nname Solo word\nframes 3\n");
    Load();
    EXPECT_EQ(gMenuRaceOptions.laps, 9);
    EXPECT_EQ(gSelectedCar, kZeta);                 // clamped to the last car
    EXPECT_STREQ(gLocalPlayers[0].name, "Solo");
}

TEST_F(PlayerSettingsTest, SaveWritesEveryKeyInOrderAndRoundTripsEscapes) {
    // The name and the track hold a quote, and the name a backslash too, so they survive only if
    // saving escapes them and loading undoes it.
    std::snprintf(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name, "Q\"uo\\te");
    gBackdropTrackName = "my \"best\" track";
    gSelectedCar = kZeta;
    // Index 1 is car_red.bmp, the skin besides the standard one.
    gCarSkins[kZeta].selected = 1;
    gPlayerSettings.speed_units = 3;
    gPlayerSettings.camera_view[3] = 2;
    Save();

    const std::string text = ReadSettings();
    std::vector<std::string> keys;
    // Takes the text up to the first space of each line as its key, so "cars 8" gives "cars". A
    // last line without a newline stops the test, as the search then finds no end.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        keys.push_back(text.substr(at, text.find(' ', at) - at));
        at = end + 1;
    }
    std::vector<std::string> expected;
    // The expected file is the 27 rows of the table followed by eight more keys, 35 lines in all.
    for (const PLAYER_SETTINGS_KEY& row : BuildPlayerSettingsKeys()) expected.push_back(row.key);
    for (const char* k : {"frontend", "frontend_track", "car", "car_dir", "car_asset", "skin", "name", "track"})
        expected.push_back(k);
    // Comparing the whole lists finds a missing, repeated or misplaced key at once.
    EXPECT_EQ(keys, expected);
    EXPECT_NE(text.find("cars 8\n"), std::string::npos);
    EXPECT_NE(text.find("name \"Q\\\"uo\\\\te\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("frontend_track \"my \\\"best\\\" track\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("car_dir \"zeta\"\n"), std::string::npos) << text;
    // The file counts players from 1, the array from 0, so camera_view[3] is saved under p4.
    EXPECT_NE(text.find("camera_view_p4 2\n"), std::string::npos) << text;
    // Saving goes through a temporary file, which must be gone once the save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));

    // Everything compared below is changed in memory first, so the load has to bring it back from
    // the file.
    std::snprintf(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name, "Changed");
    gBackdropTrackName.clear();
    gSelectedCar = 1;
    gCarSkins[kZeta].selected = 0;
    gPlayerSettings = PLAYER_SETTINGS_VALUES{};
    Load();
    EXPECT_STREQ(gLocalPlayers[0].name, "Q\"uo\\te");
    EXPECT_EQ(gBackdropTrackName, "my \"best\" track");
    EXPECT_EQ(gSelectedCar, kZeta);
    EXPECT_EQ(GetCarSelectedSkin(kZeta), 1);
    EXPECT_EQ(gPlayerSettings.speed_units, 3);
    EXPECT_EQ(gPlayerSettings.camera_view[3], 2);
}

TEST_F(PlayerSettingsTest, CarFolderDecidesOverIndexAndTexturePage) {
    // The folder is the strongest hint, then the texture page, then the index. The third case puts
    // car_dir first and still expects zeta, so this ranking does not come from the line order. A
    // removed folder gives car 0 even though the index names car 1, while an unknown texture page
    // lets the index decide.
    struct Case {
        const char* lines;
        int32_t car;
    } cases[] = {
        {"car 1\n", 1},
        {"car 1\ncar_asset \"D:\\\\CARS\\\\car00\\\\CAR.BMP\"\n", 0},         // the page, any case and form
        {"car_dir \"zeta\"\ncar 0\ncar_asset \"cars/car00/car.bmp\"\n", kZeta},  // the folder wins
        {"car_dir \"ZETA\"\n", kZeta},
        {"car_dir \"__removed_car__\"\ncar 1\n", 0},                            // gone: the first installed car
        {"car 2\n", 0},                                                         // not selectable
        {"car_asset \"cars/nowhere/car.bmp\"\ncar 1\n", 1},
    };
    for (const Case& c : cases) {
        // Starting from zeta, the cases that expect car 0 or 1 cannot pass by leaving the
        // selection alone.
        gSelectedCar = kZeta;
        WriteSettings(c.lines);
        Load();
        EXPECT_EQ(gSelectedCar, c.car) << c.lines;
        EXPECT_EQ(gSession.menuCar, c.car) << c.lines;
        // A load also records the car as saved, so that loading by itself is not taken for a
        // change to be written.
        EXPECT_EQ(gLastSavedCar, c.car) << c.lines;
    }
}

TEST_F(PlayerSettingsTest, TrackMustBeAnInstalledOpenRaceLevel) {
    const int32_t custom = FindLevelIndex("mytrack");
    const int32_t world = FindLevelIndex("world");
    // Asserted because the indices go into the case table and the level lookups below.
    ASSERT_GE(custom, 21);
    ASSERT_GE(world, 21);
    struct Case {
        const char* value;
        int32_t index;   // -1: the selection stays
    } cases[] = {
        {"\"D:\\\\levels\\\\mytrack\"", custom},
        {"MYTRACK", custom},
        {"\"D:\\\\levels\\\\world\"", -1},    // a frontend world
        {"\"track_05\"", -1},                 // not installed
        {"\"../../missing\"", -1},
        {"\"levels/../levels/mytrack\"", -1},
    };
    // The last case would lead to an installed level if its path were resolved, yet it is refused
    // because of the ".." in it.
    for (const Case& c : cases) {
        // Each case starts from track_00 and index 0, so an unchanged selection can be told from a
        // replaced one.
        std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "D:\\levels\\track_00");
        gSelectedLevelIndices[0] = gSelectedLevelIndices[1] = 0;
        WriteSettings(std::string("track ") + c.value + "\n");
        Load();
        if (c.index < 0) {
            // A refused track must leave path and index alone together, or the two would name
            // different levels.
            EXPECT_STREQ(gSelectedTrackPath, "D:\\levels\\track_00") << c.value;
            EXPECT_EQ(gSelectedLevelIndices[0], 0) << c.value;
        } else {
            // The path comes from the level table and not from the file, so MYTRACK ends up as the
            // same path as the full form.
            EXPECT_STREQ(gSelectedTrackPath, GetLevelEntry(c.index)->path) << c.value;
            EXPECT_EQ(gSelectedLevelIndices[0], c.index) << c.value;
            EXPECT_EQ(gSelectedLevelIndices[1], c.index) << c.value;
        }
    }
}

TEST_F(PlayerSettingsTest, MissingFileStillAppliesTheSelectionRules) {
    gSelectedCar = 2;   // installed but not selectable
    Load();
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_EQ(gSelectedCar, 0);
    EXPECT_EQ(gSession.menuCar, 0);
    // The identity is remembered: nothing changed, nothing is saved ...
    SavePlayerSettingsIfCarChanged(path_.c_str());
    EXPECT_FALSE(std::filesystem::exists(path_));
    // ... until the car changes.
    gSelectedCar = 1;
    SavePlayerSettingsIfCarChanged(path_.c_str());
    EXPECT_TRUE(std::filesystem::exists(path_));
    EXPECT_EQ(gLastSavedCar, 1);
}

TEST_F(PlayerSettingsTest, ChangedSelectionSavesAtOnceExceptDuringAPreview) {
    // Writes a first file to compare with, before anything is changed.
    Save();
    const std::string saved = ReadSettings();
    // A skin change counts as a change of the selection.
    gSelectedCar = kZeta;
    gCarSkins[kZeta].selected = 1;
    // Flag 1 marks a car preview and flag 0 a track preview; while one is set, a changed selection
    // is not written.
    gSelectionPreviewFlags[1] = 1;
    SavePlayerSettingsIfCarChanged(path_.c_str());
    EXPECT_EQ(ReadSettings(), saved);
    gSelectionPreviewFlags[1] = 0;
    // The change made during the preview is not lost: the first call after the flag is cleared
    // writes it.
    SavePlayerSettingsIfCarChanged(path_.c_str());
    EXPECT_NE(ReadSettings().find("skin \"cars/zeta/car_red.bmp\"\n"), std::string::npos) << ReadSettings();

    // A track shown for preview does not replace the saved one.
    const std::string withSkin = ReadSettings();
    gSelectionPreviewFlags[0] = 1;
    std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "%s", GetLevelEntry(FindLevelIndex("mytrack"))->path);
    SavePlayerSettingsIfCarChanged(path_.c_str());
    EXPECT_EQ(ReadSettings(), withSkin);
    gSelectionPreviewFlags[0] = 0;
    // The global still holds the previewed track, so track_00 can only come from the file.
    Load();
    EXPECT_STREQ(gSelectedTrackPath, "D:\\levels\\track_00");
}

TEST_F(PlayerSettingsTest, FailedSaveKeepsThePreviousFile) {
    // The saves use 5 and then 6 laps, so the old and the new file can be told apart.
    gMenuRaceOptions.laps = 5;
    Save();
    const std::string saved = ReadSettings();
    gMenuRaceOptions.laps = 6;
    // A folder where the temporary file goes makes the write fail.
    std::filesystem::create_directories(path_ + ".tmp/x");
    try {
        Save();
        // FAIL returns from the test at once, so a save that does not throw cannot reach the
        // checks below.
        FAIL() << "save did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot save frontend settings");
    }
    EXPECT_EQ(ReadSettings(), saved);
    // With the blocking folder gone the same save must work, so a failure leaves nothing behind
    // that stops later ones.
    std::filesystem::remove_all(path_ + ".tmp");
    Save();
    EXPECT_NE(ReadSettings().find("laps 6\n"), std::string::npos);
    // A path through a file cannot be written either.
    dir_.write("blocker", "file");
    // "blocker" is a file, so no folder of that name can be made to hold the settings.
    EXPECT_THROW(SavePlayerSettings((dir_ / "blocker/kestrune.cfg").c_str()), std::runtime_error);
}

TEST_F(PlayerSettingsTest, RememberedCarPreviewComesBackFromTheFile) {
    // The preview file goes into build, relative to the scratch folder, where this folder does not
    // exist yet.
    std::filesystem::create_directories("build");
    RememberCarForPreviewScript();
    // SetUp selected car 0, so car 1 must be the work of the call.
    EXPECT_EQ(gSelectedCar, 1);
    EXPECT_TRUE(std::filesystem::exists("build/remembered-car-preview.cfg"));
}

} // namespace
