// Stand-ins until the rest of the menus and the frontend are built.
#include "frontend/frontend_services.h"


void FillLevelLabelIds() {}
uint8_t gSelectionPreviewFlags[2] = {};
