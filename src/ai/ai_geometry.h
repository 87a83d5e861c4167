// Small vector helpers of the CPU driver's steps.
#pragma once
#include <cmath>

#include "ai/route_data.h"
#include "platform/maths.h"

// The unit of v's horizontal part (y dropped); zero when v is vertical or zero.
inline VECTOR3 AiHorizontalUnit(VECTOR3 v)
{
    const float len = std::sqrt(v.x * v.x + v.z * v.z);
    if (!(len > 0.0f) || !std::isfinite(len)) return {0.0f, 0.0f, 0.0f};
    return {v.x / len, 0.0f, v.z / len};
}

// Signed distance of a point from a node's side plane, positive on the road's side.
inline float AiSideDistance(const AI_SIDE_PLANE& plane, VECTOR3 p) { return DotProduct(plane.normal, p) + plane.dist; }

// The longest walk any route search takes: every node once. A route whose
// nodes have no length (a loop of zero-length nodes, say) would otherwise
// never use up a distance.
inline int32_t AiWalkLimit() { return gAiNodeCount > 0 ? int32_t(gAiNodeCount) : 0; }
