// Two small routines of the model drawer that the render-world loader uses.
#pragma once
#include <cstdint>

class LevelAssetStream;

// Four bytes of an asset stream as a little-endian u32; a short read throws
// "Truncated asset " followed by the asset's name.
uint32_t ReadAssetU32(LevelAssetStream& stream);
// The model that stands in for a missing one: "models/error.mdl".
const char* ErrorModelPath();
