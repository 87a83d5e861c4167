#include "race/race_overlays.h"

#include <cstdio>

#include "platform/file_access.h"

MODEL gCountdownModels[COUNTDOWN_MODEL_COUNT] = {};
int32_t gPracticeStarModel = -1;
int32_t gPracticeStarBlinkMs = 0;

namespace {

const char* const kCountdownModelPaths[COUNTDOWN_MODEL_COUNT] = {
    "D:\\models\\go3.m", "D:\\models\\go2.m", "D:\\models\\go1.m", "D:\\models\\gogo.m"};

constexpr int kUntextured = -1;
constexpr int kFullColour = 100;

bool ModelFileExists(const char* path) {
    FILE* file = OpenGameFile(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

} // namespace

void LoadCountdownModels() {
    FreeCountdownModels();
    int loaded = 0;
    for (int i = 0; i < COUNTDOWN_MODEL_COUNT; ++i) {
        // LoadModel puts the error model in for a missing file: only the
        // model's own file counts as loaded.
        if (!ModelFileExists(kCountdownModelPaths[i])) continue;
        if (LoadModel(kCountdownModelPaths[i], &gCountdownModels[i], kUntextured, 1, MODEL_SET_PAGE, kFullColour) > 0)
            ++loaded;
    }
    if (loaded < COUNTDOWN_MODEL_COUNT) ThrowLevelLoaderFatalError();
}

void FreeCountdownModels() { FreeModels(gCountdownModels, COUNTDOWN_MODEL_COUNT); }

// No game mode shows the message drum: there is nothing to load, animate,
// draw or free.
void LoadMessageDrum() {}
void UpdateMessageDrum() {}
void DrawMessageDrum() {}
void FreeMessageDrum() {}
