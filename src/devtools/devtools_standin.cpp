// Stand-ins until the scene diagnostics are built.
#include "devtools/devtools_services.h"

int32_t gModelTestMode = 0;   // the race test commands never set it in this build
