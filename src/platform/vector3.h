// The three-component vector of the physics and of every record that stores
// positions and offsets (world units, +Y down).
#pragma once

struct VECTOR3 {
    float x, y, z;
};
