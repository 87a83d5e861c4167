// libFuzzer target: the mirror-region (.rim) reader on arbitrary bytes, then
// lookups over what it kept. Malformed files must end with no regions, never
// in a crash, a huge allocation or a read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/vector3.h"
#include "scene/mirror_regions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int32_t loaded = LoadMirrorRegionsFromBytes(data, size, "fuzz.rim");
    if (!loaded && !gMirrorRegions.empty()) std::abort();
    const VECTOR3 points[] = {{0, 0, 0}, {1000, -50, -1000}, {-1e30f, 0, 1e30f}};
    for (const VECTOR3& p : points) FindMirrorHeight(&p);
    for (const MIRROR_REGION& r : gMirrorRegions) {
        const VECTOR3 corner = {r.xmin, 0, r.zmax};
        FindMirrorHeight(&corner);
    }
    return 0;
}
