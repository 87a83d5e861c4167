#include "scene/view_state.h"

VECTOR3 gViewEye = {0.0f, 0.0f, 0.0f};
MATRIX3 gViewCameraMatrix = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
