#include "scene/world_pass_state.h"

std::vector<LIT_POLY_VERTEX> gLitPolyVertices;
WORLD_PASS_HOOKS gWorldPassHooks = {};
int32_t gCacheBuildBudget = 32;
