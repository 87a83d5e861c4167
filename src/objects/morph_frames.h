// Morph-frame files: extra key frames of a model, kept in the model file
// layout (i16 poly count, i16 vertex count, 60-byte polys, 24-byte vertices
// {x, y, z, nx, ny, nz}). Only the vertices are used; they must match the
// model the frame is for, vertex for vertex.
#pragma once
#include <cstddef>
#include <cstdint>

// Copies the frame's vertices into out (vertexCount x 6 floats). False, with
// out untouched, when the bytes are not a frame of exactly vertexCount
// vertices: a header that cannot be read, a negative count, another vertex
// count, or fewer bytes than the counts say.
bool ParseMorphFrame(const uint8_t* data, size_t size, int32_t vertexCount, float* out);

// Reads the frame file at a data path into out. A file that cannot be opened
// or read, or whose frame does not fit (ParseMorphFrame), is a fatal asset
// error: "ASSET: ERROR: Can't load morph frame <path>".
void LoadMorphFrame(const char* path, int32_t vertexCount, float* out);
