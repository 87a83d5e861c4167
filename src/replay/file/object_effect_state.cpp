/*
 * Validates the flat float array that holds an effect object's state. ReadEffectState gets the
 * expected length for the type from GetEffectStateCount, checks the values that stand for
 * integers, and returns the length or throws std::runtime_error.
 */
#include "replay/file/object_effect_state.h"

#include <cmath>
#include <stdexcept>

bool HasEffectState(int32_t type)
{
    return (type >= EFFECT_TYPE_SHOCKWAVE && type <= EFFECT_TYPE_23) || type == EFFECT_TYPE_BALL ||
           type == EFFECT_TYPE_TURBO || type == 28 || type == EFFECT_TYPE_35;
}

uint32_t GetEffectStateCount(int32_t type, uint32_t electroTargets)
{
    switch (type) {
    case EFFECT_TYPE_SHOCKWAVE: return 5;
    case EFFECT_TYPE_FIREWORK: return 2;
    case EFFECT_TYPE_BOMB: return 6 + 9 * EFFECT_BOMB_FRAGMENTS;
    case EFFECT_TYPE_WATER_BOMB: return 4;
    case EFFECT_TYPE_ELECTRO_PULSE: return 2 + EFFECT_ELECTRO_TARGET_VALUES * electroTargets;
    case EFFECT_TYPE_23: return 19;
    case EFFECT_TYPE_BALL:
    case EFFECT_TYPE_TURBO: return 2;
    case EFFECT_TYPE_35: return 1;
    default: return 0;
    }
}

bool IsEffectStateInteger(float value)
{
    // Truncation of any float in [-2^31, 2^31) lands in the range; NaN fails both.
    return value >= -2147483648.0f && value < 2147483648.0f;
}

namespace {

// NaN fails because it equals nothing, itself included; 2.5 fails because truncation changes it.
bool IsWholeInRange(float value, int32_t low, int32_t high)
{
    return value == std::trunc(value) && value >= float(low) && value <= float(high);
}

// Index of the one integer value of the types that carry one, -1 for the rest.
int32_t IntegerValueIndex(int32_t type)
{
    switch (type) {
    case EFFECT_TYPE_FIREWORK: return 1;
    case EFFECT_TYPE_BOMB:
    case EFFECT_TYPE_23: return 0;
    default: return -1;
    }
}

} // namespace

uint32_t ReadEffectState(int32_t type, std::span<const float> values, int32_t entryCount)
{
    uint32_t expected = GetEffectStateCount(type);
    if (type == EFFECT_TYPE_ELECTRO_PULSE) {
        // values[1] sets the expected length, so it must be proven a whole number in range before
        // the cast.
        if (values.size() < 2 || !IsWholeInRange(values[1], 0, entryCount))
            throw std::runtime_error("Invalid electro state");
        expected = GetEffectStateCount(type, uint32_t(values[1]));
        // Targets are walked only at the right length; a wrong one falls through to the general
        // size check.
        if (values.size() == expected)
            for (size_t i = 2; i < values.size(); i += EFFECT_ELECTRO_TARGET_VALUES)
                if (!IsWholeInRange(values[i], 0, entryCount - 1)) throw std::runtime_error("Invalid electro target");
    }
    if (values.size() != expected) throw std::runtime_error("Invalid effect payload");
    const int32_t integer = IntegerValueIndex(type);
    // Only needs to fit an int32_t when truncated; a fraction is allowed here, unlike in the
    // electro values.
    if (integer >= 0 && !IsEffectStateInteger(values[size_t(integer)]))
        throw std::runtime_error("Invalid effect payload");
    return expected;
}
