// A level's object file (<base>.fob): u32 count, then 56-byte records.
#pragma once
#include <cstdint>

#include "physics/vector3.h"

struct OBJECT_FILE_RECORD {
    int32_t type;
    int32_t params[4];         // passed unchanged to the object's init
    VECTOR3 position;
    VECTOR3 up;                // the matrix is {right = up x look, up, look}
    VECTOR3 look;
};
static_assert(sizeof(OBJECT_FILE_RECORD) == 56);
