// Stand-in until the frame loop defines the frame time.
#include "app/frame_time.h"

float gFrameDt = 0.0f;
