// Stand-ins until the AI drivers are built: there is no difficulty profile to choose.
#include "ai/ai_services.h"

void SelectAiProfile(int32_t) {}
