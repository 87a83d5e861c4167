/*
 * Storage for the world pass's shared state, empty or zero at start except the build budget.
 */
#include "scene/world_pass_state.h"

std::vector<LIT_POLY_VERTEX> gLitPolyVertices;
WORLD_PASS_HOOKS gWorldPassHooks = {};
int32_t gCacheBuildBudget = 32;
uint32_t gModelDrawCount = 0;
uint32_t gModelCacheHits = 0;
uint32_t gModelCacheMisses = 0;
uint32_t gModelCacheDisabled = 0;
TextureHandle* const* gInstancePageTable = nullptr;
