// libFuzzer target: a dragon head's morph-frame file on arbitrary bytes,
// read for a head of the vertex count the first bytes choose. Any input must
// be refused, leaving the frame untouched, or fill exactly the head's
// vertices; never a read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "objects/morph_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The head's vertex count: the frame's own (the usual case) or one from
    // the input's last byte, so that mismatches are tried as well.
    int32_t vertices = size >= 4 ? int16_t(uint16_t(data[2] | data[3] << 8)) : 0;
    if (size > 0 && (data[size - 1] & 1)) vertices = data[size - 1] >> 1;
    if (vertices < 0) vertices = 0;
    const size_t floats = size_t(vertices) * 6;
    std::vector<float> frame(floats + 1, 7.0f);
    const bool read = ParseMorphFrame(data, size, vertices, frame.data());
    if (frame[floats] != 7.0f) __builtin_trap();   // never past the head's vertices
    if (!read)
        for (size_t i = 0; i < floats; ++i)
            if (frame[i] != 7.0f) __builtin_trap();
    return 0;
}
