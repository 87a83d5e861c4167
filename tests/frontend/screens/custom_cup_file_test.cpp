// The championship file: every refusal with its exact message, the written
// form, quoting and the version-1 form, on a data folder with the race
// tracks track_00 and track_01 and the battle arena track_16 installed, and
// cars of the ratings 0..3 (none of rating 4).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "frontend/screens/custom_cup_file.h"
#include "frontend/screens/custom_cup_fixture.h"
#include "level/content_fixture.h"
#include "level/level_table.h"
#include "test_support.h"

namespace {

using cuptest::Cup;
using cuptest::Round;

// Feeds championship text and hand-built cups to ReadCustomCup, WriteCustomCup and
// ValidateCustomCup and compares messages, text and fields. The refusal tests go through
// ReadError, which turns a thrown message into a string that can be compared. Reading also checks
// a cup against the installed tracks and cars, so the fixture makes a scratch folder with tracks
// the current directory and puts its own car table in place. The tests that remove a track or
// switch off a car rely on that check seeing the present state.
class CustomCupFileTest : public testing::Test {
protected:
    // gtest builds the fixture's members before it calls SetUp, so the scratch folder and the car
    // table are already in place here. Resetting the level table here and in TearDown keeps one
    // test's tracks out of the next.
    void SetUp() override {
        ResetLevelTable();
        for (const char* folder : {"track_00", "track_01", "track_16"}) kstest::WriteLevel(dir_, folder);
    }
    void TearDown() override { ResetLevelTable(); }

    // The message ReadCustomCup throws; "" when it reads.
    static std::string ReadError(const std::string& text) {
        try {
            // Only std::runtime_error is caught: an exception of another type leaves the helper
            // and fails the test.
            ReadCustomCup(text);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    // cwd_ is initialised from dir_.path(), so dir_ has to be declared first. Destruction runs in
    // reverse, so cwd_ goes while dir_ still exists.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    // The index is the car and the value its rating, so ratings 0 to 3 have two cars each; rating
    // 3 belongs to cars 3 and 7.
    cuptest::CarTable cars_{{0, 1, 2, 3, 0, 1, 2, 3}};
};

TEST_F(CustomCupFileTest, EachRefusalHasItsMessage) {
    // A valid tail for a version-2 header: one round on track_00, 3 laps, bots -2, mirrored 0,
    // reversed 0. The leading space separates it from the name, so cases that append it can fail
    // only through what stands before or after it.
    const std::string one = " 1 \"track_00\" 3 -2 0 0";
    struct Case {
        const char* what;
        std::string text;
        // An empty string means the text must read without an exception.
        const char* error;
    } cases[] = {
        {"24 characters", "KTCUP 2 \"123456789012345678901234\"" + one, ""},
        {"25 characters", "KTCUP 2 \"1234567890123456789012345\"" + one, "Use a name (1-24 characters) and 1-10 tracks."},
        {"spaces only", "KTCUP 2 \"   \"" + one, "Use a name (1-24 characters) and 1-10 tracks."},
        {"empty name", "KTCUP 2 \"\"" + one, "Use a name (1-24 characters) and 1-10 tracks."},
        {"a tab in the name", "KTCUP 2 \"a\tb\"" + one, "Invalid championship name."},
        {"a byte above 126", "KTCUP 2 \"caf\xc3\xa9\"" + one, "Invalid championship name."},
        {"version 3", "KTCUP 3 \"Cup\"" + one, "Invalid championship file."},
        {"version 0", "KTCUP 0 \"Cup\"" + one, "Invalid championship file."},
        {"another first word", "KTCUPS 2 \"Cup\"" + one, "Invalid championship file."},
        {"the word in lower case", "ktcup 2 \"Cup\"" + one, "Invalid championship file."},
        {"the word joined to the version", "KTCUP2 \"Cup\"" + one, "Invalid championship file."},
        {"empty text", "", "Invalid championship file."},
        {"name not quoted", "KTCUP 2 Cup" + one, "Invalid championship file."},
        {"name not closed", "KTCUP 2 \"Cup 1 track_00 3 -2 0 0", "Invalid championship file."},
        {"track not closed", "KTCUP 2 \"Cup\" 1 \"track_00 3 -2 0 0", "Incomplete championship file."},
        {"no rounds", "KTCUP 2 \"Cup\" 0", "Invalid championship file."},
        {"eleven rounds", "KTCUP 2 \"Cup\" 11 \"track_00\" 3 -2 0 0", "Invalid championship file."},
        {"a round short of its laps", "KTCUP 2 \"Cup\" 1 \"track_00\"", "Incomplete championship file."},
        {"a second round missing", "KTCUP 2 \"Cup\" 2 \"track_00\" 3 -2 0 0", "Incomplete championship file."},
        {"laps beyond 32 bits", "KTCUP 2 \"Cup\" 1 \"track_00\" 99999999999 -2 0 0", "Incomplete championship file."},
        {"no reversed flag", "KTCUP 2 \"Cup\" 1 \"track_00\" 3 -2 0", "Incomplete track variant."},
        {"data after the last round", "KTCUP 2 \"Cup\"" + one + " x", "Unexpected championship data."},
        {"a number after the last round", "KTCUP 2 \"Cup\"" + one + " 0", "Unexpected championship data."},
        {"white space after the last round", "KTCUP 2 \"Cup\"" + one + "\r\n \t\n", ""},
        {"any white space between items", "KTCUP\t2\n\"Cup\"\r\n1 \"track_00\"\t3\v-2\f0  0", ""},
        {"version 1", "KTCUP 1 \"Cup\" 1 \"track_00\" 3 0", ""},
        {"version 1 with variants", "KTCUP 1 \"Cup\"" + one, "Unexpected championship data."},
        {"a removed track", "KTCUP 2 \"Cup\" 1 \"gone_track\" 3 -2 0 0", "Missing race track: gone_track"},
        {"a stock track not installed", "KTCUP 2 \"Cup\" 1 \"track_05\" 3 -2 0 0", "Missing race track: track_05"},
        {"a battle arena", "KTCUP 2 \"Cup\" 1 \"track_16\" 3 -2 0 0", "Missing race track: track_16"},
        {"laps 0", "KTCUP 2 \"Cup\" 1 \"track_00\" 0 -2 0 0", "Invalid laps or bot category."},
        {"laps 21", "KTCUP 2 \"Cup\" 1 \"track_00\" 21 -2 0 0", "Invalid laps or bot category."},
        {"laps 20, bots 3", "KTCUP 2 \"Cup\" 1 \"track_00\" 20 3 0 0", ""},
        {"bots -3", "KTCUP 2 \"Cup\" 1 \"track_00\" 3 -3 0 0", "Invalid laps or bot category."},
        {"bots 5", "KTCUP 2 \"Cup\" 1 \"track_00\" 3 5 0 0", "Invalid laps or bot category."},
        {"mirrored 2", "KTCUP 2 \"Cup\" 1 \"track_00\" 3 -2 2 0", "Invalid track variant."},
        {"reversed -1", "KTCUP 2 \"Cup\" 1 \"track_00\" 3 -2 0 -1", "Invalid track variant."},
        {"no car of rating 4", "KTCUP 2 \"Cup\" 1 \"track_00\" 3 4 0 0", "No AI cars installed for a selected category."},
        // The rules in their order: the name before the tracks, a round's
        // track before its laps.
        {"name and track both bad", "KTCUP 2 \"\" 1 \"gone_track\" 3 -2 0 0",
         "Use a name (1-24 characters) and 1-10 tracks."},
        {"track and laps both bad", "KTCUP 2 \"Cup\" 1 \"gone_track\" 0 -2 0 0", "Missing race track: gone_track"},
        {"second round bad", "KTCUP 2 \"Cup\" 2 \"track_01\" 3 1 1 1 \"track_00\" 3 -2 0 7", "Invalid track variant."},
    };
    // Some messages depend on where reading stops. An unclosed name swallows the rest of the text
    // and fails as an invalid file, while an unclosed track fails as incomplete. 99999999999 does
    // not fit in 32 bits, so it fails as a missing number and not as laps out of range. Version 1
    // ends a round after the bots, so the "0 0" that follows "3 -2" is unexpected data.
    for (const Case& c : cases) EXPECT_EQ(ReadError(c.text), c.error) << c.what;
}

TEST_F(CustomCupFileTest, TheSizeLimitIs4096Bytes) {
    std::string text = "KTCUP 2 \"Cup\" 1 \"track_00\" 3 -2 0 0";
    // Trailing white space is allowed, so the padding changes nothing but the size.
    text.resize(CUSTOM_CUP_FILE_LIMIT, ' ');   // white space to the limit
    EXPECT_EQ(ReadError(text), "");
    EXPECT_EQ(ReadError(text + " "), "Championship file too large.");
    // This text is no championship either, yet the size message comes back: the size is checked
    // before the first word.
    EXPECT_EQ(ReadError(std::string(10000, 'x')), "Championship file too large.");
}

TEST_F(CustomCupFileTest, WrittenTextIsOneVersionTwoLine) {
    CustomCup cup = Cup("Say \"hi\" \\ ok", {Round("track_00", 3, -2, 0, 1), Round("track_01", 20, 3, 1, 0)});
    const std::string text = WriteCustomCup(cup);
    // The text has no line end; SaveCustomCup adds one when it writes the file.
    EXPECT_EQ(text, "KTCUP 2 \"Say \\\"hi\\\" \\\\ ok\" 2 \"track_00\" 3 -2 0 1 \"track_01\" 20 3 1 0");
    const CustomCup back = ReadCustomCup(text);
    EXPECT_EQ(back.name, cup.name);
    // An ASSERT, because the loop below indexes both rounds.
    ASSERT_EQ(back.rounds.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(back.rounds[i].track, cup.rounds[i].track);
        EXPECT_EQ(back.rounds[i].laps, cup.rounds[i].laps);
        EXPECT_EQ(back.rounds[i].botCategory, cup.rounds[i].botCategory);
        EXPECT_EQ(back.rounds[i].mirrored, cup.rounds[i].mirrored);
        EXPECT_EQ(back.rounds[i].reversed, cup.rounds[i].reversed);
    }
    // The text carries no path, so a cup that was only parsed counts as new until a scan or a save
    // gives it one.
    EXPECT_TRUE(back.filePath.empty());
    // A backslash before any other character stands for that character.
    EXPECT_EQ(ReadCustomCup("KTCUP 2 \"\\C\\up\" 1 \"track_00\" 3 -2 0 0").name, "Cup");
}

TEST_F(CustomCupFileTest, VersionOneReadsBothVariantsOff) {
    // A version-1 round has just two numbers after its track: 4 and -1, then 5 and 2. A reader
    // that looked for variants here would run into the quote of "track_01".
    const CustomCup cup = ReadCustomCup("KTCUP 1 \"Old\" 2 \"track_00\" 4 -1 \"track_01\" 5 2");
    ASSERT_EQ(cup.rounds.size(), 2u);
    for (const CustomCupRound& round : cup.rounds) {
        EXPECT_EQ(round.mirrored, 0);
        EXPECT_EQ(round.reversed, 0);
    }
    EXPECT_EQ(cup.rounds[1].laps, 5);
    EXPECT_EQ(cup.rounds[1].botCategory, 2);
}

TEST_F(CustomCupFileTest, ARemovedTrackFailsEveryChampionshipThatUsesIt) {
    const std::string text = WriteCustomCup(Cup("Cup", {Round("track_00"), Round("track_01")}));
    EXPECT_EQ(ReadError(text), "");
    // No level table reset comes between the two reads, so the reader itself has to notice that
    // the folder is gone. The first round's track is still there; one missing track is enough to
    // refuse the cup.
    std::filesystem::remove_all(dir_ / "levels/track_01");
    EXPECT_EQ(ReadError(text), "Missing race track: track_01");
}

TEST_F(CustomCupFileTest, ValidationTakesOnlyCarsThatMayRaceAsCpuCars) {
    const CustomCup cup = Cup("Cup", {Round("track_00", 3, 3)});
    EXPECT_NO_THROW(ValidateCustomCup(cup));
    // Cars 3 and 7 are the rating-3 cars: one not CPU-selectable, one not installed.
    GetCarInfoExt(3)->cpuSelectable = 0;
    EXPECT_NO_THROW(ValidateCustomCup(cup));
    // Car 3 is already ruled out by its flag, and this rules out car 7 by its installed entry, so
    // no rating-3 car is left. The fixture's car table puts both values back.
    gCarInstalled[7] = 0;
    EXPECT_THROW(ValidateCustomCup(cup), std::runtime_error);
    // "Same as player" and "Any" need no car of their own.
    EXPECT_NO_THROW(ValidateCustomCup(Cup("Cup", {Round("track_00", 3, -2), Round("track_00", 3, -1)})));
    // The limits of 1 to 10 rounds also hold for a cup built in code, which never passed through
    // the reader.
    EXPECT_THROW(ValidateCustomCup(Cup("Cup", {})), std::runtime_error);
    EXPECT_THROW(ValidateCustomCup(Cup("Cup", std::vector<CustomCupRound>(11, Round("track_00")))), std::runtime_error);
}

} // namespace
