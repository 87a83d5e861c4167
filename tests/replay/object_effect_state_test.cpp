// The effect-state lists of weapons and effects in flight: which types carry
// one, their lengths, and the checks of a received list.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "replay/file/object_effect_state.h"

namespace {

// Turns the outcome into text, so refused and accepted lists can be checked with the same
// comparison. Only runtime_error is caught; another exception type would fail the test.
std::string ReadError(int32_t type, const std::vector<float>& values, int32_t entryCount)
{
    try {
        ReadEffectState(type, values, entryCount);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(EffectState, TypesThatCarryStateAndTheirLengths)
{
    // The range goes beyond both ends of the types with state, and takes in the gaps at 24 and 26.
    for (int32_t type = -1; type <= 80; type++) {
        const bool has = (type >= 18 && type <= 23) || type == 25 || type == 27 || type == 28 || type == 35;
        EXPECT_EQ(HasEffectState(type), has) << type;
    }
    struct Case {
        int32_t type;
        uint32_t targets;
        uint32_t count;
    };
    // Type 22 is the only one here whose length depends on its targets: 2 values and 7 for each
    // target, so three targets give 2 + 3 * 7 = 23. Type 28 counts as carrying state although its
    // list is empty.
    const Case cases[] = {{18, 0, 5},  {19, 0, 2},  {20, 0, 582}, {21, 0, 4}, {22, 0, 2}, {22, 3, 23},
                          {23, 0, 19}, {25, 0, 2},  {27, 0, 2},   {35, 0, 1}, {28, 0, 0}, {24, 0, 0},
                          {0, 0, 0},   {76, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetEffectStateCount(c.type, c.targets), c.count) << c.type;
        const std::vector<float> values(c.count, 0.0f);
        std::vector<float> list = values;
        // The second value of a type 22 list is its target count and must agree with the length.
        // The target indices stay 0, which is valid with 4 entries, even when repeated.
        if (c.type == 22) list[1] = float(c.targets);
        EXPECT_EQ(ReadEffectState(c.type, list, 4), c.count) << c.type;
    }
}

TEST(EffectState, BadListsAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Builds a type 22 list: a leading value, the count, then an index and six further values for
    // each target. The count is passed separately from the targets so that a case can make it
    // wrong.
    auto electro = [](float n, std::vector<float> targets) {
        std::vector<float> v = {0.5f, n};
        for (float t : targets) {
            v.push_back(t);
            v.insert(v.end(), 6, 1.0f);
        }
        return v;
    };
    auto withFirst = [](uint32_t count, size_t at, float value) {
        std::vector<float> v(count, 0.0f);
        v[at] = value;
        return v;
    };
    struct Case {
        const char* what;
        int32_t type;
        std::vector<float> values;
        const char* message;
    };
    // Each case breaks one rule and names the check that must refuse it. The list short of its
    // targets has a valid count of 1 and a valid index, but 3 values where 2 + 7 = 9 are needed.
    const Case cases[] = {
        {"shockwave of 4", 18, std::vector<float>(4), "Invalid effect payload"},
        {"shockwave of 6", 18, std::vector<float>(6), "Invalid effect payload"},
        {"type 24 with a value", 24, {1.0f}, "Invalid effect payload"},
        {"type 28 with a value", 28, {1.0f}, "Invalid effect payload"},
        {"electro of one value", 22, {0.0f}, "Invalid electro state"},
        {"electro count 1.5", 22, electro(1.5f, {0.0f}), "Invalid electro state"},
        {"electro count -1", 22, electro(-1.0f, {}), "Invalid electro state"},
        {"electro count above the entries", 22, electro(5.0f, {0, 1, 2, 3, 0}), "Invalid electro state"},
        {"electro count NaN", 22, electro(nan, {}), "Invalid electro state"},
        {"electro target = entry count", 22, electro(2.0f, {1.0f, 4.0f}), "Invalid electro target"},
        {"electro target -1", 22, electro(1.0f, {-1.0f}), "Invalid electro target"},
        {"electro target 0.5", 22, electro(1.0f, {0.5f}), "Invalid electro target"},
        {"electro short of its targets", 22, {0.0f, 1.0f, 0.0f}, "Invalid effect payload"},
        {"firework integer NaN", 19, {0.0f, nan}, "Invalid effect payload"},
        {"firework integer infinite", 19, {0.0f, -inf}, "Invalid effect payload"},
        {"firework integer 2^31", 19, {0.0f, 2147483648.0f}, "Invalid effect payload"},
        {"bomb state 3e9", 20, withFirst(582, 0, 3e9f), "Invalid effect payload"},
        {"bomb state NaN", 20, withFirst(582, 0, nan), "Invalid effect payload"},
        {"type 23 flag infinite", 23, withFirst(19, 0, inf), "Invalid effect payload"},
        {"type 23 flag below -2^31", 23, withFirst(19, 0, -2147483904.0f), "Invalid effect payload"},
    };
    // With 4 entries, target indices run from 0 to 3 and the count may be at most 4. The case with
    // five targets has the right length and valid indices, so only its count can be refused.
    for (const Case& c : cases) EXPECT_EQ(ReadError(c.type, c.values, 4), c.message) << c.what;

    // The integers at their limits, and a fraction that truncates, pass;
    // other values may be anything.
    EXPECT_EQ(ReadError(19, {nan, -2147483648.0f}, 4), "(accepted)");
    // 2147483520 is the largest float below 2^31, so it still fits a 32-bit integer; the refused
    // -2147483904 is the first float below -2^31.
    EXPECT_EQ(ReadError(20, withFirst(582, 0, 2147483520.0f), 4), "(accepted)");
    // A fraction is accepted in this integer, unlike in the type 22 count, where 1.5 is refused.
    EXPECT_EQ(ReadError(23, withFirst(19, 0, 1.5f), 4), "(accepted)");
    EXPECT_EQ(ReadError(22, electro(4.0f, {0, 1, 2, 3}), 4), "(accepted)");
}

} // namespace
