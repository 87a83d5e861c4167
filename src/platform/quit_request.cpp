/*
 * Defines the shared quit flag, which starts out false.
 */
#include "platform/quit_request.h"

bool gQuitRequested = false;
