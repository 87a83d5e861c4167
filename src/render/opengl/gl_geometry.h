// Retained geometry helpers of the OpenGL back-end that need no GL.
#pragma once
#include <cstdint>
#include <vector>

#include "render/draw_list.h"

// lit[i] = vertices before i with position.w < 0; atlas[i] = vertices before i
// with a valid atlas rectangle (x1 > x0 and y1 > y0). Both get count + 1 entries.
void ComputeVertexPrefixCounts(const std::vector<DrawVertex>& vertices, std::vector<uint32_t>& lit,
                               std::vector<uint32_t>& atlas);

inline bool HasAtlasRectangle(const float atlas[4]) { return atlas[2] > atlas[0] && atlas[3] > atlas[1]; }

// Static lighting, environment mode 0, position scale 1, no fade, no
// deformation and an identity transform: the lit model can be drawn as world
// geometry with its lighting baked into the colours.
bool ParametersBakeable(const ks::VulkanModelParams& parameters);

constexpr uint32_t kRetainedBlockVertices = 65536;
constexpr uint64_t kCachedCopyMaxAge = 120;   // frames without use before a cached copy is deleted
