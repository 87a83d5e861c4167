// Mip chains of the OpenGL back-end, built on the CPU with the shared mip step
// (MIP_BLOCKS_PAIRS: an odd last column or row is dropped).
#pragma once
#include "render/mip_levels.h"
