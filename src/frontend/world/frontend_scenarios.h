// The verification scenarios of the backdrop: the custom backdrop's mesh
// effects (TestFrontendEffects, frontend/frontend_services.h) and the choice
// of backdrop levels with their settings (--test-multi-levels).
#pragma once

// The player settings file as the shell reads and writes it.
struct FRONTEND_SETTINGS_FILE {
    void (*save)(const char* path);
    void (*load)(const char* path);
};

// --test-multi-levels: the paletted shadow picture, the custom stunt arena's
// kind, name and selectors, the custom backdrops' kind, filters, draw
// distance, start, music, camera and saved setting, the stunt arena's start
// and music, the fallback of an invalid backdrop name, and the stunt stars
// of the custom arena kept apart from the stock arena's. Saves under
// build/multi-level-progress (emptied first); the progress records, the
// session, the save folder and the backdrop are put back however it ends.
// Throws the failed check's message.
void TestFrontendSelection(const FRONTEND_SETTINGS_FILE& settings);
