// Stand-in for the desktop settings until they exist: the settings keep their
// initial values, nothing is read, written or applied.
#include "app/desktop_settings.h"

int32_t gWindowMode = 0;
int32_t gWindowWidth = 960;
int32_t gWindowHeight = 720;
int32_t gPromptStyle = 0;
int32_t gFpsLimitIndex = 8;

void LoadDesktopSettings() {}
void SaveDesktopSettings() {}
void ApplyWindowMode() {}

bool gVsyncEnabled = true;
bool gShowFps = false;
int32_t gRendererChoice = 0;
int32_t gMsaaSamples = 0;
int32_t gFxaaEnabled = 0;
int32_t gTrilinearFiltering = 1;
float gAnisotropy = 1.0f;

void LimitFrameRate() {}
void SetGraphicsCaps(uint32_t, bool, float) {}
void SetActiveRendererKind(int32_t) {}
