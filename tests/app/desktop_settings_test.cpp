// Desktop settings without a display: the file (reading, clamping, defaults,
// round trip, failed saves), the video rows (stepping, labels), the renderer
// values and the frame limiter on a clock of the test's own.
#include "app/desktop_settings.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file_access.h"
#include "app/input.h"
#include "app/window.h"
#include "test_support.h"

namespace {

// Every value the file holds, to compare and to put back.
struct SETTINGS {
    // The order of the members matters twice: Current() and Fresh() fill the struct by position,
    // so two int32_t members swapped here would still compile and put values in the wrong globals.
    int32_t mode, width, height, renderer;
    bool vsync, fps;
    int32_t prompt, aa, filter, fpsIndex, custom;
    int32_t keys[DRIVING_ACTION_COUNT], pads[DRIVING_ACTION_COUNT];

    // Takes a snapshot of the globals. The trailing {} pairs zero the binding arrays, which the
    // copies then fill, since a plain array cannot be initialised from another one by name.
    static SETTINGS Current() {
        SETTINGS s{gWindowMode, gWindowWidth, gWindowHeight, gRendererChoice, gVsyncEnabled, gShowFps,
                   gPromptStyle, gAntiAliasLevel, gTextureFilterLevel, gFpsLimitIndex, gCustomFpsLimit, {}, {}};
        std::copy(gKeyBindings, gKeyBindings + DRIVING_ACTION_COUNT, s.keys);
        std::copy(gPadBindings, gPadBindings + DRIVING_ACTION_COUNT, s.pads);
        return s;
    }
    // Writes the globals and nothing else: no window is resized and no file is saved, so a test
    // can set a state without side effects.
    void Apply() const {
        gWindowMode = mode; gWindowWidth = width; gWindowHeight = height; gRendererChoice = renderer;
        gVsyncEnabled = vsync; gShowFps = fps; gPromptStyle = prompt; gAntiAliasLevel = aa;
        gTextureFilterLevel = filter; gFpsLimitIndex = fpsIndex; gCustomFpsLimit = custom;
        std::copy(keys, keys + DRIVING_ACTION_COUNT, gKeyBindings);
        std::copy(pads, pads + DRIVING_ACTION_COUNT, gPadBindings);
    }
    // The tuple holds references into this object, so the object must outlive it; a temporary
    // lasts to the end of the full expression, which is enough inside EXPECT_EQ. The binding
    // arrays are left out because == on plain arrays would compare addresses; a test that cares
    // compares them with std::equal.
    auto Tie() const {
        return std::tie(mode, width, height, renderer, vsync, fps, prompt, aa, filter, fpsIndex, custom);
    }
};

// The state before every test: the values of a fresh start, and a folder of
// its own with "saves" as the save folder.
class DesktopSettingsTest : public ::testing::Test {
protected:
    // All the globals are saved before the first one is written. dir_ and cwd_ are already
    // constructed by now, so the relative paths set below resolve inside the scratch folder.
    void SetUp() override {
        saved_ = SETTINGS::Current();
        // TearDown reads these back by index, so the order here and there must stay the same. The
        // FXAA flag is stored as 1 or 0 to fit the int32_t vector.
        savedCaps_ = {gMaxAntiAliasLevel, gMaxTextureFilterLevel, gFxaaSupported ? 1 : 0, gActiveRendererKind,
                      gStartupRendererChoice};
        savedPath_ = gDesktopSettingsPath;
        savedSaveDir_ = gSaveDirectory;
        savedEnabled_ = gDesktopSettingsEnabled;
        savedModes_ = gDisplayModes;
        gDesktopSettingsPath = "saves/desktop.cfg";
        gSaveDirectory = "saves";
        gDesktopSettingsEnabled = true;
        Fresh().Apply();
        // 8 samples, FXAA and 16x anisotropy give the top levels, anti-aliasing 4 and filter 5, so
        // no choice is capped unless a test lowers the caps itself.
        SetGraphicsCaps(8, true, 16.0f);
        // This also copies gRendererChoice into gStartupRendererChoice, so it has to follow
        // Fresh().Apply(), which sets the choice to 0.
        SetActiveRendererKind(1);
    }
    // The caps are put back by direct assignment: SetGraphicsCaps takes sample counts and an
    // anisotropy factor, while the saved values are the levels worked out from them.
    void TearDown() override {
        saved_.Apply();
        gMaxAntiAliasLevel = savedCaps_[0];
        gMaxTextureFilterLevel = savedCaps_[1];
        gFxaaSupported = savedCaps_[2] != 0;
        gActiveRendererKind = savedCaps_[3];
        gStartupRendererChoice = savedCaps_[4];
        gDesktopSettingsPath = savedPath_;
        gSaveDirectory = savedSaveDir_;
        gDesktopSettingsEnabled = savedEnabled_;
        gDisplayModes = savedModes_;
    }
    // A fresh start differs from what a load without a file leaves behind: here mode 0,
    // anti-aliasing 0 and filter 1, after such a load mode 2, anti-aliasing 3 and filter 4. Index
    // 8 means no FPS limit, and 60 is the custom limit kept for index 9.
    static SETTINGS Fresh() {
        SETTINGS s{0, 960, 720, 0, false, false, 0, 0, 1, 8, 60, {}, {}};
        std::copy(kDefaultKeyBindings, kDefaultKeyBindings + DRIVING_ACTION_COUNT, s.keys);
        std::copy(kDefaultPadBindings, kDefaultPadBindings + DRIVING_ACTION_COUNT, s.pads);
        return s;
    }
    // Must stay declared before cwd_, which is built from its path. Members are destroyed in
    // reverse order, so cwd_ also goes before the folder does.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    SETTINGS saved_;
    // In order: highest anti-aliasing level, highest filter level, FXAA flag, active renderer
    // kind, startup renderer choice.
    std::vector<int32_t> savedCaps_;
    std::string savedPath_, savedSaveDir_;
    bool savedEnabled_ = false;
    std::vector<DISPLAY_SIZE> savedModes_;
};

// A complete file with no value at its default.
const char* const kFullFile =
    "0 1024 768\n"
    "4 -11\n5 -9\n6 -3\n7 -4\n8 1\n9 2\n10 3\n11 5\n12 7\n"
    "1\n1\n3\n"
    "13 8\n"
    "2 5\n"
    "14 11\n"
    "2\n"
    "9 144\n";

// ---- reading ---------------------------------------------------------------------------

struct ReadCase {
    const char* what;
    const char* file;  // null: no file
    // Expected values; -1 in width/height means the size before the load.
    int32_t mode, width, height, renderer;
    // The reset at the start of a load does not touch these two, so where a file gives no value,
    // false here is the value Fresh() set.
    bool vsync, fps;
    int32_t prompt, aa, filter, fpsIndex, custom;
    // key9 and pad9 are checked against ACTION_FLIP, key10 and pad10 against ACTION_STANDINGS.
    // Both pairs come later in the file than the nine pairs of actions 0 to 8, so a short file can
    // hold key0 but not these.
    int32_t key0, pad0, key9, pad9, key10, pad10;
};

// The file is a run of integers: mode, width and height; nine key and pad pairs; vsync; FPS
// counter; prompt style; the flip pair; anti-aliasing and filter; the standings pair; renderer;
// FPS index and custom limit. A group out of range is skipped and reading goes on: after width 319
// the pair 4 -11 is still taken. A number that cannot be read ends the load: after 99999999999 the
// same pair is not.
const ReadCase kReadCases[] = {
    // what, file, mode w h, renderer, vsync, fps, prompt, aa, filter, index, custom, bindings 0, 9, 10
    {"no file: native exclusive fullscreen, MSAA 4x, anisotropic 8x", nullptr,
     2, -1, -1, 0, false, false, 0, 3, 4, 8, 60, 82, -12, 74, 9, 15, 4},
    {"empty file: the same", "", 2, -1, -1, 0, false, false, 0, 3, 4, 8, 60, 82, -12, 74, 9, 15, 4},
    {"every group", kFullFile, 0, 1024, 768, 2, true, true, 3, 2, 5, 9, 144, 4, -11, 13, 8, 14, 11},
    {"older layout ending after the prompt style",
     "1 800 600\n4 -11\n5 -9\n6 -3\n7 -4\n8 1\n9 2\n10 3\n11 5\n12 7\n1\n0\n2\n",
     1, 800, 600, 0, true, false, 2, 3, 4, 8, 60, 4, -11, 74, 9, 15, 4},
    {"custom 1000 loads as 500 beside an index out of range", "0 800 600 82 -12 81 -10 80 -1 79 -2 224 0 21 3 27 2 6 10 19 6 0 0 0 74 9 3 4 15 4 0 12 1000",
     0, 800, 600, 0, false, false, 0, 3, 4, 8, 500, 82, -12, 74, 9, 15, 4},
    {"custom 3 loads as 15", "0 800 600 82 -12 81 -10 80 -1 79 -2 224 0 21 3 27 2 6 10 19 6 0 0 0 74 9 3 4 15 4 0 1 3",
     0, 800, 600, 0, false, false, 0, 3, 4, 1, 15, 82, -12, 74, 9, 15, 4},
    {"width 319 drops the whole first line", "0 319 600 4 -11",
     2, -1, -1, 0, false, false, 0, 3, 4, 8, 60, 4, -11, 74, 9, 15, 4},
    {"mode 3 drops the whole first line", "3 800 600 4 -11",
     2, -1, -1, 0, false, false, 0, 3, 4, 8, 60, 4, -11, 74, 9, 15, 4},
    {"height 16385 drops the whole first line", "1 800 16385", 2, -1, -1, 0, false, false, 0, 3, 4, 8, 60, 82, -12, 74, 9, 15, 4},
    {"largest size is taken", "1 16384 16384", 1, 16384, 16384, 0, false, false, 0, 3, 4, 8, 60, 82, -12, 74, 9, 15, 4},
    {"key 0 and pad -13 and pad 26 keep their bindings", "0 800 600 0 -1 81 -13 80 26",
     0, 800, 600, 0, false, false, 0, 3, 4, 8, 60, 82, -12, 74, 9, 15, 4},
    {"vsync written as 2 loads as off, FPS counter 1 as on",
     "0 800 600 82 -12 81 -10 80 -1 79 -2 224 0 21 3 27 2 6 10 19 6 2 1",
     0, 800, 600, 0, false, true, 0, 3, 4, 8, 60, 82, -12, 74, 9, 15, 4},
    {"prompt style 5, AA 5, renderer 3 keep their values",
     "0 800 600 82 -12 81 -10 80 -1 79 -2 224 0 21 3 27 2 6 10 19 6 0 0 5 74 9 5 2 15 4 3 0 60",
     0, 800, 600, 0, false, false, 0, 3, 4, 0, 60, 82, -12, 74, 9, 15, 4},
    {"text that is no integer stops everything after it", "0 800 600 82 -12 x 1 2 3",
     0, 800, 600, 0, false, false, 0, 3, 4, 8, 60, 82, -12, 74, 9, 15, 4},
    {"a number too large for 32 bits stops the reading", "0 800 99999999999 4 -11",
     2, -1, -1, 0, false, false, 0, 3, 4, 8, 60, 82, -12, 74, 9, 15, 4},
    {"a group cut short is not taken", "0 800 600 82 -12 81 -10 80 -1 79 -2 224 0 21 3 27 2 6 10 19 6 0 0 0 74 9 2",
     0, 800, 600, 0, false, false, 0, 3, 4, 8, 60, 82, -12, 74, 9, 15, 4},
    {"only whitespace between numbers is needed", "0\t800    600 82 -12 81 -10 80 -1 79 -2 224 0 21 3 27 2 6 10 19 6 1 1 1 74 9 1 1 15 4 1 7 20",
     0, 800, 600, 1, true, true, 1, 1, 1, 7, 20, 82, -12, 74, 9, 15, 4},
};

// WithParamInterface adds just the parameter, because ::testing::Test already comes in through
// DesktopSettingsTest; TestWithParam would bring a second Test base.
class DesktopSettingsReadTest : public DesktopSettingsTest, public ::testing::WithParamInterface<ReadCase> {};

// Each row starts from values that match neither the reset nor the file, loads, and compares every
// setting. Groups are taken whole: for "5 2" the anti-aliasing level 5 is out of range, so the
// filter level 2 is dropped with it and 3 and 4 stay.
TEST_P(DesktopSettingsReadTest, LoadsTheGroupsThatReadAndAreInRange) {
    const ReadCase& c = GetParam();
    // With a null file nothing is written, not even an empty file; the empty file has a row of its
    // own and must give the same result.
    if (c.file) dir_.write("saves/desktop.cfg", c.file);
    // Values that differ from every reset value, so that the reset shows.
    gAntiAliasLevel = 1;
    gTextureFilterLevel = 0;
    gRendererChoice = 1;
    gPromptStyle = 4;
    gFpsLimitIndex = 2;
    gCustomFpsLimit = 99;
    // One half of each pair is changed. Unless the file holds a pair for these actions, the load
    // must bring back key 74 and pad 4.
    gKeyBindings[ACTION_FLIP] = 30;
    gPadBindings[ACTION_STANDINGS] = 1;
    // The native size comes from SDL when its video is up; else the size stays.
    int32_t nativeW = gWindowWidth, nativeH = gWindowHeight;
    SDL_DisplayMode desktop;
    // Another test in the same process may have left SDL video running, and then the load takes
    // the desktop size. SDL_GetDesktopDisplayMode returns 0 on success.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        nativeW = desktop.w;
        nativeH = desktop.h;
    }
    LoadDesktopSettings();
    EXPECT_EQ(gWindowMode, c.mode);
    // A negative expected size stands for the native one worked out above, which goes with mode 2
    // when the first line is missing or refused.
    EXPECT_EQ(gWindowWidth, c.width < 0 ? nativeW : c.width);
    EXPECT_EQ(gWindowHeight, c.height < 0 ? nativeH : c.height);
    EXPECT_EQ(gRendererChoice, c.renderer);
    EXPECT_EQ(gVsyncEnabled, c.vsync);
    EXPECT_EQ(gShowFps, c.fps);
    EXPECT_EQ(gPromptStyle, c.prompt);
    EXPECT_EQ(gAntiAliasLevel, c.aa);
    EXPECT_EQ(gTextureFilterLevel, c.filter);
    EXPECT_EQ(gFpsLimitIndex, c.fpsIndex);
    EXPECT_EQ(gCustomFpsLimit, c.custom);
    EXPECT_EQ(gKeyBindings[0], c.key0);
    EXPECT_EQ(gPadBindings[0], c.pad0);
    EXPECT_EQ(gKeyBindings[ACTION_FLIP], c.key9);
    EXPECT_EQ(gPadBindings[ACTION_FLIP], c.pad9);
    EXPECT_EQ(gKeyBindings[ACTION_STANDINGS], c.key10);
    EXPECT_EQ(gPadBindings[ACTION_STANDINGS], c.pad10);
}

// Test names may hold only letters, digits and underscores, so the index is used instead of the
// sentence in "what". A row put in the middle renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(Files, DesktopSettingsReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The "no file" row above cannot show this, because there the untouched values equal the expected
// ones. Here they are set to something else first.
TEST_F(DesktopSettingsTest, ReadingBindingsOfActionsZeroToEightLeavesTheOthersAlone) {
    // Actions 0..8, vsync and the FPS counter are not reset by a load.
    gKeyBindings[ACTION_PAUSE] = 44;
    gVsyncEnabled = true;
    gShowFps = true;
    LoadDesktopSettings();  // no file
    EXPECT_EQ(gKeyBindings[ACTION_PAUSE], 44);
    EXPECT_TRUE(gVsyncEnabled);
    EXPECT_TRUE(gShowFps);
}

// ---- writing -----------------------------------------------------------------------------

TEST_F(DesktopSettingsTest, RoundTripWritesWhatItRead) {
    // The text has one group per line, just as the writer lays it out, so the strings below can be
    // compared byte for byte.
    dir_.write("saves/desktop.cfg", kFullFile);
    LoadDesktopSettings();
    const SETTINGS read = SETTINGS::Current();
    EXPECT_EQ(FormatDesktopSettings(), kFullFile);
    // Removed so that the text read back after the save can only come from the save.
    std::filesystem::remove("saves/desktop.cfg");

    ASSERT_TRUE(SaveDesktopSettings());
    EXPECT_EQ(kstest::ReadWholeFile("saves/desktop.cfg"), kFullFile);
    // The save writes a temporary file and then moves it into place, so none may be left after a
    // success.
    EXPECT_FALSE(std::filesystem::exists("saves/desktop.cfg.tmp"));
    // Overwrites the loaded state, so that values such as 1024 x 768 must come from the file again
    // and are not just left over.
    Fresh().Apply();
    LoadDesktopSettings();
    const SETTINGS again = SETTINGS::Current();
    EXPECT_EQ(read.Tie(), again.Tie());
    // Tie() leaves the bindings out, so they are compared here one by one.
    EXPECT_TRUE(std::equal(read.keys, read.keys + DRIVING_ACTION_COUNT, again.keys));
    EXPECT_TRUE(std::equal(read.pads, read.pads + DRIVING_ACTION_COUNT, again.pads));
}

// The scratch folder is empty at first, so the save has to make "saves" itself. The text is
// Fresh() in file order: "0 1" is anti-aliasing off with trilinear filtering, and "8 60" is no
// limit with a custom value of 60.
TEST_F(DesktopSettingsTest, SaveMakesTheFolderAndWritesOneGroupPerLine) {
    ASSERT_TRUE(SaveDesktopSettings());
    EXPECT_EQ(kstest::ReadWholeFile("saves/desktop.cfg"),
              "0 960 720\n82 -12\n81 -10\n80 -1\n79 -2\n224 0\n21 3\n27 2\n6 10\n19 6\n0\n0\n0\n74 9\n0 1\n15 4\n0\n8 60\n");
}

// Saving while disabled counts as a success, so callers report nothing. Not even the folder is
// made, neither by a direct save nor by a video row, which would save otherwise.
TEST_F(DesktopSettingsTest, NothingIsWrittenUnlessEnabled) {
    gDesktopSettingsEnabled = false;
    EXPECT_TRUE(SaveDesktopSettings());
    ChangeVideoSetting(3, 1);
    EXPECT_FALSE(std::filesystem::exists("saves"));
}

TEST_F(DesktopSettingsTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    const std::string old = "1 800 600\n";
    dir_.write("saves/desktop.cfg", old);
    // Root may write anywhere: a folder where the temporary file goes blocks it.
    std::filesystem::create_directories("saves/desktop.cfg.tmp/inside");
    gVsyncEnabled = true;

    // gtest allows one stderr capture at a time, so each one must be ended with GetCapturedStderr
    // before the next begins.
    testing::internal::CaptureStderr();
    // Starts as true, so the check for false passes only if the save really returned false; after
    // an exception it would still be true.
    bool saved = true;
    EXPECT_NO_THROW(saved = SaveDesktopSettings());
    EXPECT_NO_THROW(ChangeVideoSetting(4, 1));   // the menu path
    EXPECT_NO_THROW(ApplyWindowMode());          // the Alt+Enter path (no window here)
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saved);
    // The check stops at the colon after the temporary path, because the reason that follows comes
    // from the system.
    EXPECT_NE(log.find("Cannot save desktop settings saves/desktop.cfg: saves/desktop.cfg.tmp: "), std::string::npos)
        << log;
    // The old file survives because the new text goes to the temporary path first, and that step
    // already failed.
    EXPECT_EQ(kstest::ReadWholeFile("saves/desktop.cfg"), old);
    // Clearing up after a failed save must not delete a folder and its contents that happen to
    // have the temporary name.
    EXPECT_TRUE(std::filesystem::is_directory("saves/desktop.cfg.tmp/inside"));
}

TEST_F(DesktopSettingsTest, AFailedReplaceReportsTheRenameNotTheCopy) {
    // A non-empty folder in the file's place: the rename fails, and so does the
    // copy that follows it; the reason printed is the rename's.
    std::filesystem::create_directories("saves/desktop.cfg/inside");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveDesktopSettings());
    const std::string log = testing::internal::GetCapturedStderr();
    // The whole output is compared, so a second line about the copy would fail the test. "Is a
    // directory" is the system's text for renaming a file onto a folder.
    EXPECT_EQ(log,
              "Cannot save desktop settings saves/desktop.cfg: cannot replace saves/desktop.cfg with "
              "saves/desktop.cfg.tmp: Is a directory\n");
    // Here the temporary file was written before the replace failed, so the save has to delete it.
    EXPECT_FALSE(std::filesystem::exists("saves/desktop.cfg.tmp"));
    EXPECT_TRUE(std::filesystem::is_directory("saves/desktop.cfg/inside"));
}

TEST_F(DesktopSettingsTest, TheFixtureFileLoadsEveryGroup) {
    // The macro must be a string literal, since it is joined to the next one at compile time, and
    // an absolute path, since the current folder is now the scratch folder. The test only reads:
    // this path is outside gSaveDirectory, and a save there would be refused.
    gDesktopSettingsPath = KESTRUNE_FIXTURE_DIR "/settings/desktop.cfg";
    LoadDesktopSettings();
    EXPECT_EQ(gWindowMode, 0);
    EXPECT_EQ(gWindowWidth, 1280);
    EXPECT_EQ(gWindowHeight, 720);
    EXPECT_TRUE(gVsyncEnabled);
    EXPECT_TRUE(gShowFps);
    EXPECT_EQ(gPromptStyle, 2);
    EXPECT_EQ(gAntiAliasLevel, 4);
    EXPECT_EQ(gTextureFilterLevel, 3);
    EXPECT_EQ(gRendererChoice, 2);
    EXPECT_EQ(gFpsLimitIndex, 9);
    EXPECT_EQ(gCustomFpsLimit, 144);
    EXPECT_EQ(gKeyBindings[ACTION_FLIP], 74);
    EXPECT_EQ(gPadBindings[ACTION_STANDINGS], 4);
    // What it holds is what the game writes back.
    EXPECT_EQ(FormatDesktopSettings(), kstest::ReadWholeFile(gDesktopSettingsPath));
}

TEST_F(DesktopSettingsTest, SaveFolderThatCannotBeMadeIsReportedNotThrown) {
    // A plain file named "blocked" takes the place of the parent folder, so making that folder
    // fails before any settings file can be opened.
    dir_.write("saves/blocked", "a file where a folder should be");
    gDesktopSettingsPath = "saves/blocked/desktop.cfg";
    testing::internal::CaptureStderr();
    bool saved = true;
    EXPECT_NO_THROW(saved = SaveDesktopSettings());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saved);
    EXPECT_NE(log.find("Cannot save desktop settings saves/blocked/desktop.cfg"), std::string::npos) << log;
}

TEST_F(DesktopSettingsTest, SaveOutsideTheSaveFolderIsRefusedWithoutThrowing) {
    // gSaveDirectory is "saves", so this path lies outside it. The refusal has to arrive as a
    // false result and a log line, not as an exception, because the menu saves on every change.
    gDesktopSettingsPath = "elsewhere/desktop.cfg";
    testing::internal::CaptureStderr();
    bool saved = true;
    EXPECT_NO_THROW(saved = SaveDesktopSettings());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saved);
    EXPECT_NE(log.find("Write outside save directory"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists("elsewhere/desktop.cfg.tmp"));
}

// ---- renderer values -------------------------------------------------------------------------

TEST_F(DesktopSettingsTest, GraphicsCapsSetTheLevelLimits) {
    // Values between two steps round down: 7 samples give level 3 (4x), and 15.9 gives filter
    // level 4 (8x). 16 samples stop at level 4, the highest there is. Below 2 samples the limit is
    // 1 with FXAA and 0 without it, while the filter limit never falls below 1, trilinear, even at
    // 0.0.
    struct Case { uint32_t samples; bool fxaa; float anisotropy; int32_t maxAa, maxFilter; } cases[] = {
        {16, true, 16.0f, 4, 5}, {8, false, 8.0f, 4, 4},  {4, true, 4.0f, 3, 3},
        {2, false, 2.0f, 2, 2},  {1, true, 1.0f, 1, 1},   {1, false, 1.9f, 0, 1},
        {7, false, 15.9f, 3, 4}, {3, true, 0.0f, 2, 1},
    };
    for (const Case& c : cases) {
        SetGraphicsCaps(c.samples, c.fxaa, c.anisotropy);
        EXPECT_EQ(gMaxAntiAliasLevel, c.maxAa) << c.samples;
        EXPECT_EQ(gMaxTextureFilterLevel, c.maxFilter) << c.anisotropy;
        EXPECT_EQ(gFxaaSupported, c.fxaa);
    }
}

TEST_F(DesktopSettingsTest, LevelsAreCappedByTheDeviceWhenUsed) {
    // An msaa of 1 and an aniso of 1.0 mean that the feature is off. For example, choices 4 and 5
    // on a device with 4 samples and 4x are capped to levels 3 and 3, which give 4 samples and
    // 4.0. In the third row the cap does not help: level 1 is under the limit of 4, so FXAA needs
    // its own check of the device.
    struct Case {
        int32_t aa, filter; uint32_t samples; bool fxaa; float anisotropy;
        int32_t msaa; bool fxaaOn, trilinear; float aniso;
    } cases[] = {
        {0, 0, 8, true, 16.0f, 1, false, false, 1.0f},
        {1, 1, 8, true, 16.0f, 1, true, true, 1.0f},
        {1, 1, 8, false, 16.0f, 1, false, true, 1.0f},   // FXAA chosen on a device without it
        {2, 2, 8, true, 16.0f, 2, false, true, 2.0f},
        {3, 3, 8, true, 16.0f, 4, false, true, 4.0f},
        {4, 4, 8, true, 16.0f, 8, false, true, 8.0f},
        {4, 5, 8, true, 16.0f, 8, false, true, 16.0f},
        {4, 5, 4, true, 4.0f, 4, false, true, 4.0f},     // capped at 4x both
        {4, 5, 1, true, 1.0f, 1, true, true, 1.0f},      // capped at FXAA and trilinear
        {4, 5, 1, false, 1.0f, 1, false, true, 1.0f},
    };
    for (const Case& c : cases) {
        gAntiAliasLevel = c.aa;
        gTextureFilterLevel = c.filter;
        // Set after the choices, so the checks at the end also show that new caps do not overwrite
        // them.
        SetGraphicsCaps(c.samples, c.fxaa, c.anisotropy);
        EXPECT_EQ(GetMsaaSampleCount(), c.msaa) << c.aa << " " << c.samples;
        EXPECT_EQ(IsFxaaEnabled(), c.fxaaOn) << c.aa << " " << c.samples;
        EXPECT_EQ(IsTrilinearFilteringEnabled(), c.trilinear) << c.filter;
        EXPECT_EQ(GetAnisotropyLevel(), c.aniso) << c.filter << " " << c.anisotropy;
        // The choice itself is kept for a stronger device.
        EXPECT_EQ(gAntiAliasLevel, c.aa);
        EXPECT_EQ(gTextureFilterLevel, c.filter);
    }
}

// The startup choice is what the renderer label compares with: once gRendererChoice differs from
// it, the label says "(restart)".
TEST_F(DesktopSettingsTest, ActiveRendererKindRemembersTheStartupChoice) {
    gRendererChoice = 2;
    SetActiveRendererKind(2);
    EXPECT_EQ(gActiveRendererKind, 2);
    EXPECT_EQ(gStartupRendererChoice, 2);
}

// ---- stepping --------------------------------------------------------------------------------

TEST(StepCyclicLevelTest, CyclesAndSkipsFxaaWhenAsked) {
    // Levels run from 0 to max and wrap at both ends. Skipping passes over level 1 both ways, 0 to
    // 2 and 2 to 0, but not when max is 1: there {0, 1, 1, true} still gives 1. With max 0 the
    // level stays at 0.
    struct Case { int32_t current, direction, max; bool skip; int32_t next; } cases[] = {
        {0, 1, 4, false, 1}, {1, 1, 4, false, 2}, {4, 1, 4, false, 0}, {0, -1, 4, false, 4},
        {1, -1, 4, false, 0}, {0, 1, 4, true, 2}, {2, -1, 4, true, 0}, {0, -1, 4, true, 4},
        {0, 1, 1, true, 1}, {1, 1, 1, false, 0}, {0, 1, 0, false, 0}, {0, -1, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepCyclicLevel(c.current, c.direction, c.max, c.skip), c.next)
            << c.current << " " << c.direction << " " << c.max << " " << c.skip;
}

struct StepCase {
    const char* what;
    int32_t row, direction;
    // A plain function pointer: lambdas without captures convert to it, so a row can change
    // globals but cannot carry state of its own.
    void (*setUp)();
    int32_t (*value)();
    int32_t expected;
};

// These readers give every setting the same signature, so that one test body can check any row;
// the bools become 0 or 1.
int32_t Renderer() { return gRendererChoice; }
int32_t Mode() { return gWindowMode; }
int32_t Vsync() { return gVsyncEnabled; }
int32_t Fps() { return gShowFps; }
int32_t Aa() { return gAntiAliasLevel; }
int32_t Filter() { return gTextureFilterLevel; }
int32_t FpsIndex() { return gFpsLimitIndex; }
int32_t Custom() { return gCustomFpsLimit; }
// Packs both sides into one number, so 1280 x 960 is 128000960. It stays unique while the height
// is below 100000, and the largest size a file may hold, 16384 x 16384, still fits in 32 bits.
int32_t Size() { return gWindowWidth * 100000 + gWindowHeight; }

// setUp runs after the fixture, so the caps are 8 samples, FXAA and 16x unless a row sets others.
// Stepping starts from the capped level: with 4 samples a choice of 4 counts as 3, the highest,
// and one step forward wraps to 0. A size not in the list counts as index 0, 640 x 480, so a step
// forward gives 800 x 600. The custom limit stops at 15 and 500 instead of wrapping.
const StepCase kStepCases[] = {
    {"renderer forward", 0, 1, [] { gRendererChoice = 2; }, Renderer, 0},
    {"renderer backward", 0, -1, [] { gRendererChoice = 0; }, Renderer, 2},
    {"window mode forward", 1, 1, [] { gWindowMode = 2; }, Mode, 0},
    {"window mode backward", 1, -1, [] { gWindowMode = 0; }, Mode, 2},
    {"resolution forward", 2, 1, [] { gWindowWidth = 1280; gWindowHeight = 720; }, Size, 1280 * 100000 + 960},
    {"resolution backward wraps", 2, -1, [] { gWindowWidth = 640; gWindowHeight = 480; }, Size, 3840 * 100000 + 2160},
    {"resolution not in the list starts at index 0", 2, 1, [] { gWindowWidth = 1000; gWindowHeight = 700; },
     Size, 800 * 100000 + 600},
    {"unknown row steps the resolution", 12, 1, [] { gWindowWidth = 640; gWindowHeight = 480; }, Size,
     800 * 100000 + 600},
    {"vsync toggles", 3, -1, [] { gVsyncEnabled = false; }, Vsync, 1},
    {"FPS counter toggles", 4, 1, [] { gShowFps = true; }, Fps, 0},
    {"AA without FXAA: 0 -> 2", 5, 1, [] { SetGraphicsCaps(8, false, 16); gAntiAliasLevel = 0; }, Aa, 2},
    {"AA without FXAA: 2 <- 0 backward is 4", 5, -1, [] { SetGraphicsCaps(8, false, 16); gAntiAliasLevel = 0; }, Aa, 4},
    {"AA without FXAA: 2 backward is 0", 5, -1, [] { SetGraphicsCaps(8, false, 16); gAntiAliasLevel = 2; }, Aa, 0},
    {"AA with FXAA: 0 -> 1", 5, 1, [] { SetGraphicsCaps(8, true, 16); gAntiAliasLevel = 0; }, Aa, 1},
    {"AA steps from the capped level", 5, 1, [] { SetGraphicsCaps(4, true, 16); gAntiAliasLevel = 4; }, Aa, 0},
    {"AA at max 8x wraps", 5, 1, [] { gAntiAliasLevel = 4; }, Aa, 0},
    {"filter forward", 6, 1, [] { gTextureFilterLevel = 1; }, Filter, 2},
    {"filter wraps at 16x", 6, 1, [] { gTextureFilterLevel = 5; }, Filter, 0},
    {"filter backward from bilinear", 6, -1, [] { gTextureFilterLevel = 0; }, Filter, 5},
    {"filter steps from the capped level", 6, 1, [] { SetGraphicsCaps(8, true, 4); gTextureFilterLevel = 5; },
     Filter, 0},
    {"FPS index backward from 0 is custom", 7, -1, [] { gFpsLimitIndex = 0; }, FpsIndex, 9},
    {"FPS index forward from custom is 30", 7, 1, [] { gFpsLimitIndex = 9; }, FpsIndex, 0},
    {"FPS index forward", 7, 1, [] { gFpsLimitIndex = 8; }, FpsIndex, 9},
    {"custom FPS at 15 stepped down stays", 8, -1, [] { gCustomFpsLimit = 15; }, Custom, 15},
    {"custom FPS at 500 stepped up stays", 8, 1, [] { gCustomFpsLimit = 500; }, Custom, 500},
    {"custom FPS single step down", 8, -1, [] { gCustomFpsLimit = 500; }, Custom, 499},
    {"custom FPS single step up", 8, 1, [] { gCustomFpsLimit = 60; }, Custom, 61},
};

class VideoStepTest : public DesktopSettingsTest, public ::testing::WithParamInterface<StepCase> {};

// Steps one row, checks the one value it should change, then reloads the file to show that the
// whole state was saved.
TEST_P(VideoStepTest, StepsTheRowAndSaves) {
    const StepCase& c = GetParam();
    // With no modes passed in, the list is the built-in one, so the resolution rows do not depend
    // on the display of the machine. It has to be in place before the step, which looks up the
    // current size in it.
    gDisplayModes = BuildDisplayModeList({});
    c.setUp();
    ChangeVideoSetting(c.row, c.direction);
    EXPECT_EQ(c.value(), c.expected) << c.what;
    // Every change is saved.
    ASSERT_TRUE(std::filesystem::exists("saves/desktop.cfg")) << c.what;
    const SETTINGS stepped = SETTINGS::Current();
    // Puts other values in place, so the stepped one must come back from the file. The reload also
    // passes the range checks, so a step to a value the reader refuses would show here.
    Fresh().Apply();
    LoadDesktopSettings();
    EXPECT_EQ(SETTINGS::Current().Tie(), stepped.Tie()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, VideoStepTest, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// With no list there is nothing to step through: the size must stay as it is, without reading an
// element of the empty list, and the save still happens.
TEST_F(DesktopSettingsTest, EmptyDisplayListOnlyAppliesTheMode) {
    gDisplayModes.clear();
    gWindowWidth = 1000;
    gWindowHeight = 700;
    ChangeVideoSetting(2, 1);
    EXPECT_EQ(gWindowWidth, 1000);
    EXPECT_EQ(gWindowHeight, 700);
    EXPECT_TRUE(std::filesystem::exists("saves/desktop.cfg"));
}

// ---- labels ---------------------------------------------------------------------------------

struct LabelCase {
    // Unsigned here, while ChangeVideoSetting is tested with signed rows; the last table row
    // passes 0xFFFFFFFF to show that a huge index gives an empty label.
    uint32_t row;
    void (*setUp)();
    const wchar_t* label;
};

// The renderer label names the active kind in brackets only for Auto and only while the choice
// equals the startup choice; otherwise "(restart)" takes that place. Anti-aliasing and filter
// labels show the capped level: choice 4 with 4 samples reads "MSAA 4x". Row 9 is the first one
// past the end.
const LabelCase kLabelCases[] = {
    {0, [] { gRendererChoice = 0; gStartupRendererChoice = 0; gActiveRendererKind = 1; }, L"Renderer: Auto (Vulkan)"},
    {0, [] { gRendererChoice = 0; gStartupRendererChoice = 0; gActiveRendererKind = 2; }, L"Renderer: Auto (OpenGL)"},
    {0, [] { gRendererChoice = 1; gStartupRendererChoice = 1; }, L"Renderer: Vulkan"},
    {0, [] { gRendererChoice = 2; gStartupRendererChoice = 0; }, L"Renderer: OpenGL 2.0 (restart)"},
    {0, [] { gRendererChoice = 0; gStartupRendererChoice = 2; }, L"Renderer: Auto (restart)"},
    {1, [] { gWindowMode = 2; }, L"Window mode: Windowed"},  // no window: its state counts, not the setting
    {2, [] { gWindowWidth = 1600; gWindowHeight = 900; }, L"Resolution: 1600 x 900"},
    {3, [] { gVsyncEnabled = true; }, L"VSync: On"},
    {3, [] { gVsyncEnabled = false; }, L"VSync: Off"},
    {4, [] { gShowFps = true; }, L"FPS counter: On"},
    {4, [] { gShowFps = false; }, L"FPS counter: Off"},
    {5, [] { gAntiAliasLevel = 0; }, L"Anti-aliasing: Off"},
    {5, [] { gAntiAliasLevel = 1; }, L"Anti-aliasing: FXAA"},
    {5, [] { gAntiAliasLevel = 2; }, L"Anti-aliasing: MSAA 2x"},
    {5, [] { gAntiAliasLevel = 4; SetGraphicsCaps(4, true, 16); }, L"Anti-aliasing: MSAA 4x"},
    {5, [] { gAntiAliasLevel = 4; }, L"Anti-aliasing: MSAA 8x"},
    {6, [] { gTextureFilterLevel = 0; }, L"Texture filtering: Bilinear"},
    {6, [] { gTextureFilterLevel = 1; }, L"Texture filtering: Trilinear"},
    {6, [] { gTextureFilterLevel = 2; }, L"Texture filtering: Anisotropic 2x"},
    {6, [] { gTextureFilterLevel = 5; SetGraphicsCaps(8, true, 8); }, L"Texture filtering: Anisotropic 8x"},
    {6, [] { gTextureFilterLevel = 5; }, L"Texture filtering: Anisotropic 16x"},
    {7, [] { gFpsLimitIndex = 8; }, L"FPS limit: Unlimited"},
    {7, [] { gFpsLimitIndex = 9; }, L"FPS limit: Custom"},
    {7, [] { gFpsLimitIndex = 0; }, L"FPS limit: 30"},
    {7, [] { gFpsLimitIndex = 7; }, L"FPS limit: 240"},
    {8, [] { gCustomFpsLimit = 237; }, L"Custom FPS: 237"},
    {9, [] {}, L""},
    {0xFFFFFFFFu, [] {}, L""},
};

class VideoLabelTest : public DesktopSettingsTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(VideoLabelTest, DescribesTheRow) {
    const LabelCase& c = GetParam();
    c.setUp();
    // Both sides are turned into std::wstring because EXPECT_EQ on two wchar_t pointers would
    // compare addresses.
    EXPECT_EQ(std::wstring(GetVideoSettingLabel(c.row)), std::wstring(c.label));
}

INSTANTIATE_TEST_SUITE_P(Rows, VideoLabelTest, ::testing::ValuesIn(kLabelCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- frame limiter ----------------------------------------------------------------------------

// A clock that moves only when the limiter waits or the test says so.
uint64_t gFakeNow = 0;
// Counts clock reads, so a test can check what a call costs as well as what it returns.
int32_t gFakeReads = 0;
std::vector<uint64_t> gFakeDelays;
uint64_t FakeNow() {
    ++gFakeReads;
    return gFakeNow;
}
// Moves the clock by exactly the time asked for. With no oversleeping, the tests can compare waits
// and stamps to the nanosecond.
void FakeDelay(uint64_t ns) {
    gFakeDelays.push_back(ns);
    gFakeNow += ns;
}

class FrameLimiterTest : public DesktopSettingsTest {
protected:
    // The fake clock keeps its state in globals, so each test must reset the time, the read count
    // and the list of waits.
    void SetUp() override {
        DesktopSettingsTest::SetUp();
        savedClock_ = gFrameRateClock;
        savedStamp_ = gLastFrameStampNs;
        gFrameRateClock = {FakeNow, FakeDelay};
        // Five seconds is far more than the longest frame, 66666666 ns at 15 FPS, so a last stamp
        // of 0 leaves nothing to wait for.
        gFakeNow = 5000000000ull;
        gFakeReads = 0;
        gFakeDelays.clear();
        gLastFrameStampNs = 0;
    }
    // Undone in the reverse order of SetUp: the real clock and stamp first, then the settings of
    // the base fixture.
    void TearDown() override {
        gFrameRateClock = savedClock_;
        gLastFrameStampNs = savedStamp_;
        DesktopSettingsTest::TearDown();
    }
    FRAME_RATE_CLOCK savedClock_{};
    uint64_t savedStamp_ = 0;
};

TEST_F(FrameLimiterTest, FpsLimitFollowsTheIndex) {
    // The position is the index: 0 to 7 are fixed limits, 8 gives 0 for no limit, and 9 gives the
    // custom value set below.
    const int32_t expected[] = {30, 60, 90, 120, 144, 165, 180, 240, 0, 237};
    gCustomFpsLimit = 237;
    for (int32_t i = 0; i <= 9; ++i) {
        gFpsLimitIndex = i;
        EXPECT_EQ(GetFpsLimit(), expected[i]) << i;
    }
}

TEST_F(FrameLimiterTest, WaitsForTheRestOfTheFrame) {
    // The expected wait is 1000000000 divided by the limit, rounded down, minus the work. At 15
    // FPS a frame is 66666666 ns, so 66666665 ns of work leaves 1 ns. Work equal to the frame or
    // longer leaves nothing.
    struct Case { int32_t index, custom; uint64_t work; uint64_t delay; } cases[] = {
        {0, 60, 10000000, 33333333 - 10000000},    // 30 FPS, 10 ms of work
        {1, 60, 0, 16666666},                       // 60 FPS, floor of 1e9 / 60
        {4, 60, 6000000, 6944444 - 6000000},        // 144 FPS
        {9, 500, 0, 2000000},                       // custom 500
        {9, 15, 66666665, 1},                       // one nanosecond short of the frame
        {0, 60, 33333333, 0},                       // exactly on time: no wait
        {0, 60, 50000000, 0},                       // late: no wait
        {8, 60, 0, 0},                              // unlimited
    };
    for (const Case& c : cases) {
        gFpsLimitIndex = c.index;
        gCustomFpsLimit = c.custom;
        // Back to 0 so that each case begins with a first frame and does not wait for the stamp of
        // the case before.
        gLastFrameStampNs = 0;
        gFakeDelays.clear();
        LimitFrameRate();  // the first frame never waits
        EXPECT_TRUE(gFakeDelays.empty());
        const uint64_t stamp = gLastFrameStampNs;
        EXPECT_EQ(stamp, gFakeNow);
        gFakeNow += c.work;
        LimitFrameRate();
        // On time or late means that the delay function is not called at all, not that it is
        // called with 0.
        if (c.delay == 0) {
            EXPECT_TRUE(gFakeDelays.empty()) << c.index << " " << c.work;
        } else {
            ASSERT_EQ(gFakeDelays.size(), 1u) << c.index << " " << c.work;
            EXPECT_EQ(gFakeDelays[0], c.delay);
        }
        EXPECT_EQ(gLastFrameStampNs, gFakeNow);  // stamped after the wait
    }
}

// Counted from the first start, the frames begin at 0, 33333333, 113333333, 146666666 and
// 179999999 ns. The third comes 80 ms after the second and is not delayed, and the fourth waits
// 31333333 ns on top of its 2 ms of work. A fixed timetable would shorten the gap after the late
// frame; counting from the last stamp does not.
TEST_F(FrameLimiterTest, ThirtyFpsSpacesFrameStartsAndDoesNotMakeUpALateFrame) {
    gFpsLimitIndex = 0;
    std::vector<uint64_t> starts;
    const uint64_t work[] = {0, 1000000, 80000000, 2000000, 0};  // the third frame is late
    for (uint64_t w : work) {
        gFakeNow += w;
        LimitFrameRate();
        starts.push_back(gLastFrameStampNs);
    }
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 33333333u) << i;
    // After the late frame the next one still waits a whole frame from where the limiter returned.
    EXPECT_EQ(starts[3] - starts[2], 33333333u);
}

// Two calls make four reads: even without a limit, each call reads the clock on entry and again
// for the stamp. The stamp therefore stays current, and a limit switched on later counts from the
// latest frame.
TEST_F(FrameLimiterTest, UnlimitedCostsTwoClockReads) {
    gFpsLimitIndex = 8;
    LimitFrameRate();
    LimitFrameRate();
    EXPECT_EQ(gFakeReads, 4);
    EXPECT_TRUE(gFakeDelays.empty());
}

} // namespace
