/*
 * Chooses the installed level shown behind the menus. One scan of the level table gathers the
 * candidates, which are then tried from the most to the least specific.
 */
#include "frontend/frontend_services.h"

#include "frontend/world/frontend_world.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/data_paths.h"
#include "race/session_state.h"

void ChooseFrontendLevel(const char* name) {
    const std::string wanted = LowerAscii(name ? name : "");
    int32_t named = -1, firstFrontend = -1, firstInstalled = -1;
    // Stops at the first name match; the other candidates may then be incomplete, but they are no
    // longer needed.
    for (int32_t index = 0; index < gLevelCount && named < 0; index++) {
        const LEVEL_ENTRY* row = GetLevelEntry(index);
        if (!row || !IsLevelInstalled(index)) continue;
        if (firstInstalled < 0) firstInstalled = index;
        if (row->kind != LEVEL_KIND_FRONTEND) continue;
        if (LowerAscii(row->folder) == wanted) named = index;
        if (firstFrontend < 0) firstFrontend = index;
    }
    int32_t chosen = named >= 0 ? named : firstFrontend;
    if (chosen < 0) chosen = FindFirstLevelForMode(GAME_MODE_SINGLE_RACE);
    if (chosen < 0) chosen = firstInstalled;
    const LEVEL_ENTRY* row = GetLevelEntry(chosen);
    if (!row) return;
    // Takes the table's own spelling of the folder, not the lower-cased request.
    gFrontendLevelName = row->folder;
    gFrontendLevelSetting = gFrontendLevelName;
}
