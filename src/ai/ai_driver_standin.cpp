// Stand-in until the CPU driver is built: CPU cars get no input.
#include "ai/ai_services.h"

void ControlAiCar(PLAYER_SLOT*) {}
