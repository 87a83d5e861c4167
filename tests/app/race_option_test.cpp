/*
 * Runs ParseRaceOption on command lines built in memory and checks the race it reads out. Parse
 * turns a list of words into an argv and passes in FindLevel as the name lookup, so no level table
 * has to be loaded. One test covers accepted words and defaults, the other the exact message
 * thrown for each refused value.
 */
#include "app/race_option.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Knows a single name; -1 means not found and leads to "Unknown test track".
int32_t FindLevel(const char* name) {
    if (std::strcmp(name, "track_03") == 0) return 3;
    return -1;
}

// Takes args by value because argv points into its strings, which must outlive the call. The 3 is
// where "--race" stands in both tests' lists, and 21 is the level count, so 20 is the highest
// index accepted.
RACE_OPTION Parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseRaceOption(static_cast<int>(args.size()), argv.data(), 3, 21, FindLevel);
}

TEST(RaceOption, ReadsTheRaceArguments) {
    const std::string base[] = {"kestrune", "--test-menu", "s.txt", "--race"};
    auto with = [&](std::vector<std::string> rest) {
        std::vector<std::string> args(std::begin(base), std::end(base));
        args.insert(args.end(), rest.begin(), rest.end());
        return Parse(args);
    };
    RACE_OPTION r = with({"5"});
    EXPECT_EQ(r.track, 5);
    EXPECT_EQ(r.reverse, 0);
    EXPECT_EQ(r.mirror, 0);
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.cup, 1);
    r = with({"track_03", "1", "1", "7", "4"});
    EXPECT_EQ(r.track, 3);
    EXPECT_EQ(r.reverse, 1);
    EXPECT_EQ(r.mirror, 1);
    EXPECT_EQ(r.mode, 7);
    EXPECT_EQ(r.cup, 4);
    // The list ends at the next "--" option.
    r = with({"2", "1", "--test-stable-effects", "9"});
    EXPECT_EQ(r.reverse, 1);
    EXPECT_EQ(r.mode, 2);
    // A cup is read only for championships.
    r = with({"2", "0", "0", "8", "9"});
    EXPECT_EQ(r.mode, 8);
    // The 9 lies outside 1..5 yet nothing is thrown: for mode 8 the word is not even
    // range-checked.
    EXPECT_EQ(r.cup, 1);
}

TEST(RaceOption, RefusesValuesOutsideTheirTables) {
    const struct {
        std::vector<std::string> rest;
        const char* message;
    } cases[] = {
        {{"nowhere"}, "Unknown test track"},
        {{"21"}, "--race track index 21 is not a level (0..20)"},
        {{"2", "0", "0", "0"}, "--race mode must be 1..9, not 0"},
        {{"2", "0", "0", "16"}, "--race mode must be 1..9, not 16"},
        {{"2", "0", "0", "7", "6"}, "--race cup must be 1..5, not 6"},
        {{"2", "0", "0", "7", "0"}, "--race cup must be 1..5, not 0"},
        {{}, "--race requires a track"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"kestrune", "--test-menu", "s.txt", "--race"};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        try {
            Parse(args);
            // Reached only when Parse returns without throwing.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace
