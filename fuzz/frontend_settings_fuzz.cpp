// libFuzzer target: the backdrop level's own text files on arbitrary bytes,
// read as the frontend reads them: the CAMPOS blocks of frontend.txt into the
// 24 viewpoints, the STARTPOS line of a race-track backdrop's information
// file, and the start lines that place the demo cars. Any input must end in
// viewpoints whose applied entries are finite and apart, or in one of the
// start data's messages; never in a crash or a read outside the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "frontend/world/demo_cars.h"
#include "frontend/world/frontend_camera.h"
#include "frontend/world/frontend_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    FRONTEND_CAMERA_POS table[FRONTEND_CAMERA_POSITION_COUNT] = {};
    const int32_t applied = ApplyFrontendViewpointText(text, table);
    if (applied < 0) __builtin_trap();
    for (const FRONTEND_CAMERA_POS& p : table) {
        const float v[6] = {p.eye.x, p.eye.y, p.eye.z, p.lookAt.x, p.lookAt.y, p.lookAt.z};
        bool zero = true;
        for (float f : v) {
            if (!std::isfinite(f)) __builtin_trap();
            zero = zero && f == 0.0f;
        }
        if (zero) continue;   // not replaced
        const double dx = double(p.eye.x) - p.lookAt.x, dy = double(p.eye.y) - p.lookAt.y,
                     dz = double(p.eye.z) - p.lookAt.z;
        if (dx * dx + dy * dy + dz * dz <= 0.001) __builtin_trap();
    }
    (void)FindLevelStartPosition(text);
    FRONTEND_START_DATA start;
    try {
        ParseFrontendStartData(text, start);
        if (start.gridType < 0) __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
