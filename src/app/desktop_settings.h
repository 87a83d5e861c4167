// Desktop settings: the machine's window, video and prompt settings and their
// file "saves/desktop.cfg". The key and pad bindings stored there live in
// app/input.h.
#pragma once
#include <cstdint>

extern int32_t gWindowMode;    // 0 windowed, 1 borderless desktop fullscreen, 2 exclusive fullscreen
extern int32_t gWindowWidth;   // window size, or the display mode in exclusive fullscreen
extern int32_t gWindowHeight;
extern int32_t gPromptStyle;   // 0 automatic, 1..4 forced prompt family + 1
extern int32_t gFpsLimitIndex; // 0..9; 9 = custom limit

extern bool gVsyncEnabled;
extern bool gShowFps;
extern int32_t gRendererChoice;      // 0 auto, 1 vulkan, 2 opengl
extern int32_t gMsaaSamples;
extern int32_t gFxaaEnabled;
extern int32_t gTrilinearFiltering;
extern float gAnisotropy;

void LoadDesktopSettings();
void SaveDesktopSettings();  // no effect unless gDesktopSettingsEnabled
void ApplyWindowMode();      // applies gWindowMode and the size to gMainWindow, reads back, saves
void LimitFrameRate();       // paces interactive frames
void SetGraphicsCaps(uint32_t maxMsaaSamples, bool fxaaSupported, float maxAnisotropy);
void SetActiveRendererKind(int32_t kind);
