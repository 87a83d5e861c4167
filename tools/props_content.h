// The level props' stock models with their collision files: the balls, cones,
// bottle, bucket, lanterns, packets, toy block, tumbleweed and display model
// (each with a .hul of hulls and spheres), the speed-up pad's post and the
// train with its wheels (the body with a .ncp of collision polygons).
#pragma once
#include "content_output.h"

namespace content {

// Every file of the props, the pad and the train under models/.
void GeneratePropModels(Output& out);

} // namespace content
