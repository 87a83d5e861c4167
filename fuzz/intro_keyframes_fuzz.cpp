// libFuzzer target: the intro's flight path (ufopath.pth) on arbitrary bytes.
// Any input must be refused or give a set the playback can read: at least
// three position and two rotation keys. Sampling it and building the ribbon
// must then stay inside the key arrays.
#include <cstddef>
#include <cstdint>

#include "frontend/intro/intro_keyframes.h"
#include "frontend/intro/intro_ribbon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ks::ByteReader r(data, size);
    const std::unique_ptr<KEY_ANIMATION> anim = ReadAnimKeyframes(r);
    if (!anim) return 0;
    if (anim->positionKeyCount() < ANIM_MIN_POSITION_KEYS || anim->rotationKeyCount() < ANIM_MIN_ROTATION_KEYS)
        __builtin_trap();
    ConvertAnimRotations(*anim);
    int32_t pos = 0, rot = 0;
    VECTOR3 p;
    QUAT q;
    for (uint32_t frame : {0u, 1u, 30u, 600u, 0xFFFFFFFFu}) SampleAnimKeyframes(*anim, frame, pos, rot, p, q);
    BuildIntroRibbon(*anim, anim->endFrame);
    return 0;
}
