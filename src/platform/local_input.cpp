/*
 * Defines the shared input state, which starts with no menu action fired, held or captured for
 * rebinding.
 */
#include "platform/local_input.h"

LocalInputState gLocalInputs[4] = {
    {0, {}, {}, {}, 0, -1, -1, 0.0f, 1}, {0, {}, {}, {}, 0, -1, -1, 0.0f, 1},
    {0, {}, {}, {}, 0, -1, -1, 0.0f, 1}, {0, {}, {}, {}, 0, -1, -1, 0.0f, 1},
};

int32_t gDetectedPromptFamily = 0;
uint32_t gLastGamepadId = 0;

float gMouseWheel = 0.0f;
int32_t gRebindAction = -1;
bool gWaitInputRelease = false;
