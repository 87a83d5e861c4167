#include "platform/local_input.h"

LocalInputState gLocalInputs[4] = {
    {0, {}, {}, {}, 0, -1, -1, 0.0f, 1}, {0, {}, {}, {}, 0, -1, -1, 0.0f, 1},
    {0, {}, {}, {}, 0, -1, -1, 0.0f, 1}, {0, {}, {}, {}, 0, -1, -1, 0.0f, 1},
};

int32_t gDetectedPromptFamily = 0;
uint32_t gLastGamepadId = 0;
