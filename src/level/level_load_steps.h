// The two steps of LoadLevelAssets that read files of the level's own format:
// the lights (.lit) and the objects (.fob). The byte forms do the work; the
// file forms read a whole file first. Both throw the level load's messages
// (level/level_load.h).
#pragma once
#include <cstddef>
#include <cstdint>

// Fills light slot i from record i and returns the count; a missing file is
// no lights (0). Throws "Invalid frontend lights" for a count that cannot be
// read or lies outside 0..1024, "Truncated frontend lights" for a short
// record. The flags of the other slots are left as they are.
int32_t LoadLevelLights(const char* path);
int32_t LoadLevelLightsFromBytes(const uint8_t* data, size_t size);

// Creates the objects of the file in record order: type 76 through the
// custom animations, a type outside the table skipped ("Skipped unknown
// object type %ld"), a row without init skipped ("Object pending adapter:
// %ld"), every other record through CreateObject. A missing file is no
// objects. Throws "Invalid object count" for a count that cannot be read or
// exceeds 1024, "Truncated frontend objects" for a short record, and
// "Object init failed: <type>" when a creation is refused that the session
// does not tolerate (IsObjectRefusalTolerated).
void CreateLevelObjects(const char* path);
void CreateLevelObjectsFromBytes(const uint8_t* data, size_t size);
