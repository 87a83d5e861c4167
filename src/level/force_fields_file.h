// The level's force-field file <folder>.fld: linear, swirl, unscaled and
// radial fields and the gusting wind, turned into records of the physics
// force-field pool (physics/force_fields.h). The record layout is in
// level/force_field_file_format.h.
#pragma once
#include <cstdint>
#include <deque>

#include "platform/maths.h"
#include "platform/vector3.h"

// Positions and matrices of the file's records; the fields point into them.
// A deque keeps every element where it is while more are added. The race state
// reset frees them (FreeForceFieldArrays).
extern std::deque<VECTOR3> gForceFieldPositions;
extern std::deque<MATRIX3> gForceFieldMatrices;
void FreeForceFieldArrays();

// Reads the current level's .fld (gSession's level, never the reversed
// variant). 1 when the file was read to its end, 0 when it is missing, has no
// readable count or ends inside a record (the fields made before that stay).
// A full pool skips the field; a kind above 4 makes nothing.
int32_t LoadForceFields();
// Same for a given data path.
int32_t LoadForceFieldsFile(const char* path);
