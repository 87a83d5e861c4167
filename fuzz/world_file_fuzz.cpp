// libFuzzer target: the game-side world file reader on arbitrary bytes, in a
// plain and a mirrored race, followed by the mirror copies and a texture
// animation step. Malformed files must end in an exception, never in a crash
// or a read outside the input.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "platform/frame_clock.h"
#include "level/level_info.h"
#include "level/world_file.h"
#include "race/race_services.h"
#include "scene/scene_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        ResetLevelInfo("fuzz", "D:\\levels\\fuzz");
        gLevelInfo.WORLDRGBPER = 150;
        gLevelInfo.VERTFOGSTART = -100.0f;
        gLevelInfo.VERTFOGEND = 300.0f;
        gMirrorRegions = {{-1000, 1000, -1000, 1000, 0.0f}};
        gFrameDt = 0.016f;
        return true;
    }();
    (void)init;
    gSession.mirror = size > 0 && (data[0] & 1);
    PrepareWorldMirrorValues();
    try {
        LoadWorldFromBytes(data, size, "fuzz.w");
        BuildWorldMirrorPolys();
        SetWorldPolyEnvFlags();
        UpdateTextureAnimations();
        GetTextureAnimationState(nullptr);
    } catch (const std::runtime_error&) {
    }
    FreeWorld();
    return 0;
}
