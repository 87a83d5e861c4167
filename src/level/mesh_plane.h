// The plane of a world or model polygon from its first three vertices.
#pragma once

// Unit normal of (b - a) x (c - a), or of (c - a) x (b - a) when `reverse`
// (mirrored levels); zero for a degenerate triangle. The distance is
// -(n . (a + b + c)) / 3.
void PlaneFromPoints(const float* a, const float* b, const float* c, bool reverse, float plane[4]);
