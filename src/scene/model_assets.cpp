/*
 * Assembles little-endian integers from an asset stream, whatever the host's byte order, and names
 * the fallback model.
 */
#include "scene/model_assets.h"

#include "level/render_world.h"

uint32_t ReadAssetU32(LevelAssetStream& stream)
{
    uint8_t b[4];
    stream.Read(b, sizeof b);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

const char* ErrorModelPath()
{
    return "models/error.mdl";
}
