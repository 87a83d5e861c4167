#include "scene/world_pass_state.h"

std::vector<LIT_POLY_VERTEX> gLitPolyVertices;
