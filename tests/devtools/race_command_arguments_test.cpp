/*
 * Checks the two parsers that turn command text into values: one reads a whole number, the other a
 * camera's eye and target. Both tests run a table of texts through their parser with the outputs
 * preset to a marker value, so a refusal has to show in the returned bool and in an output that
 * still holds the marker.
 */
#include "devtools/race_command_arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

TEST(RaceCommandArguments, IntegersReadLikeTheScriptsWriteThemAndRefuseWhatIsOutOfRange)
{
    struct CASE {
        const char* text;
        std::optional<int32_t> value;   // none: out of range
    };
    const CASE cases[] = {
        {"0", 0},
        {"7", 7},
        {"+7", 7},
        {"-7", -7},
        {" \t\n\v\f\r12", 12},
        {"12abc", 12},
        {"3.9", 3},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"- 5", 0},
        {"0000000000000000000000000042", 42},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967297", std::nullopt},   // would wrap to 1
        {"99999999999", std::nullopt},
        {"-99999999999999999999999999999", std::nullopt},
    };
    for (const CASE& c : cases) {
        // "abc" is accepted and writes 0, while "2147483648" returns false and must leave the 555
        // in place.
        int32_t value = 555;
        const bool read = ReadCommandInteger(c.text, &value);
        EXPECT_EQ(read, c.value.has_value()) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value.value_or(555)) << '"' << c.text << '"';
    }
}

TEST(RaceCommandArguments, CamerasNeedSixFiniteNumbersAndAnEyeApartFromTheTarget)
{
    struct CASE {
        const char* text;
        bool read;
    };
    const CASE cases[] = {
        {"1,2,3,4,5,6", true},
        {"1,2,3,4,5,6,7", true},        // the seventh is ignored
        {" -1.5, 2e2,3,4,5,6", true},
        {"0,0,0,0,0,1", true},
        {"1,2,3,4,5", false},
        {"", false},
        {"1;2;3;4;5;6", false},
        {"a,2,3,4,5,6", false},
        {"1,2,3,4,5,nan", false},
        {"1,2,3,-inf,5,6", false},
        {"1,2,3,4,5,infinity", false},
        {"1e39,2,3,4,5,6", false},      // beyond a float
        {"5,5,5,5,5,5", false},         // looks at its own eye
        {"-0,0,0,0,0,0", false},
    };
    for (const CASE& c : cases) {
        VECTOR3 eye = {9, 9, 9}, target = {9, 9, 9};
        EXPECT_EQ(ReadCommandCamera(c.text, &eye, &target), c.read) << c.text;
        // "1,2,3,-inf,5,6" starts with a valid eye, yet eye.x must still be 9: nothing may be
        // stored before the whole text has passed.
        if (!c.read) {
            EXPECT_EQ(eye.x, 9.0f) << c.text;
        }
    }
    // The first three numbers are the eye and the last three the target, each in x, y, z order.
    VECTOR3 eye, target;
    ASSERT_TRUE(ReadCommandCamera("1,-2,3.5,4,5,-6.25", &eye, &target));
    EXPECT_EQ(eye.x, 1.0f);
    EXPECT_EQ(eye.y, -2.0f);
    EXPECT_EQ(eye.z, 3.5f);
    EXPECT_EQ(target.x, 4.0f);
    EXPECT_EQ(target.y, 5.0f);
    EXPECT_EQ(target.z, -6.25f);
}

} // namespace
