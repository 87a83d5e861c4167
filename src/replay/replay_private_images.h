// The private records a replay carries for the object types that have a
// replay size (GetReplayPrivateDataSize): an image of exactly that size,
// written field by field. Model slots and pointers are not carried: their
// words are written 0 and never read back, so an image restored over a live
// record leaves its model slots and pointers as they are.
#pragma once
#include <cstdint>
#include <vector>

struct WORLD_OBJECT;

// The object's image: GetReplayPrivateDataSize(type) bytes; all zero for a
// type whose object has no private record.
std::vector<uint8_t> WriteReplayPrivateImage(const WORLD_OBJECT* object);
// Writes an image back into the object's private record. An image of a size
// other than the type's replay size, or an object without private record,
// changes nothing.
void ApplyReplayPrivateImage(WORLD_OBJECT* object, const std::vector<uint8_t>& image);
