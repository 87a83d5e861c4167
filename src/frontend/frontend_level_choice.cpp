#include "frontend/frontend_services.h"

#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/data_paths.h"

void ChooseFrontendLevel(const char* name) {
    const std::string wanted = LowerAscii(name ? name : "");
    int32_t firstFrontend = -1, firstInstalled = -1;
    for (int32_t index = 0; index < gLevelCount; index++) {
        const LEVEL_ENTRY* row = GetLevelEntry(index);
        if (!row || !IsLevelInstalled(index)) continue;
        if (firstInstalled < 0) firstInstalled = index;
        if (row->kind != LEVEL_KIND_FRONTEND) continue;
        if (LowerAscii(row->folder) == wanted) {
            gFrontendLevelName = row->folder;
            return;
        }
        if (firstFrontend < 0) firstFrontend = index;
    }
    const int32_t chosen = firstFrontend >= 0 ? firstFrontend : firstInstalled;
    if (chosen >= 0) gFrontendLevelName = GetLevelEntry(chosen)->folder;
}
