// libFuzzer target: a level's light file (.lit) on arbitrary bytes, read into
// the light table as the level load reads it. Any input must end in one of
// the load's messages or in lights with their derived fields, never in a
// crash, a read outside the input or an undefined conversion of a colour.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "level/level_load_steps.h"
#include "scene/dynamic_lights.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (LIGHT& light : gLights) light.flags = 0;
    try {
        const int32_t count = LoadLevelLightsFromBytes(data, size);
        if (count < 0 || count > LIGHT_COUNT) __builtin_trap();
        for (int32_t i = 0; i < count; ++i)
            if (gLights[i].kind == LIGHT_SHADOW_BOX && (gLights[i].flags & LIGHT_FLICKER)) __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
