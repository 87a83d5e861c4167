// The level's light file into the light table.
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "level/level_file_bytes.h"
#include "level/level_load_steps.h"
#include "level/light_file_format.h"
#include "platform/file_access.h"
#include "scene/dynamic_lights.h"

// Fills gLights from slot 0 and returns the count; slots beyond it are left as they were. The
// count is checked against LIGHT_COUNT first, since it bounds the writes into the table.
int32_t LoadLevelLightsFromBytes(const uint8_t* data, size_t size)
{
    ks::ByteReader r(data, size);
    const int32_t count = r.I32();
    if (!r.ok || count < 0 || count > LIGHT_COUNT) throw std::runtime_error("Invalid frontend lights");
    for (int32_t i = 0; i < count; ++i) {
        LIGHT_FILE_RECORD record;
        // Lights decoded before the short record are already in the table when this throws.
        if (!ReadLightFileRecord(r, record)) throw std::runtime_error("Truncated frontend lights");
        LightFromFileRecord(record, &gLights[i]);
    }
    return count;
}

int32_t LoadLevelLights(const char* path)
{
    FILE* file = OpenGameFile(path, "rb");
    // A missing file simply means no lights, whereas a read error throws.
    if (!file) return 0;
    std::vector<uint8_t> bytes;
    const bool ok = ReadRestOfFile(file, bytes);
    std::fclose(file);
    if (!ok) throw std::runtime_error("Truncated frontend lights");
    return LoadLevelLightsFromBytes(bytes.data(), bytes.size());
}
