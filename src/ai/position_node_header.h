// The header of a level's position-node file (.pan): i32 node count, i32 start
// node, f32 total lap length, then the nodes.
#pragma once
#include <cstdio>

// Reads the header from the start of an opened file. True with the lap length
// when the node count is positive; false for a short file or no nodes.
bool ReadPositionNodeLapLength(FILE* file, float* lapLength);
