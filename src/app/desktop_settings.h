// Desktop settings: the settings that belong to the machine rather than the
// player (window mode and size, renderer, vsync, anti-aliasing, texture
// filtering, frame-rate limit, FPS counter, prompt style) and their file
// "saves/desktop.cfg", which also holds the key and pad bindings of app/input.h.
// Also the nine rows of the video menu, the values the renderer takes every
// frame, and the frame limiter of interactive runs.
//
// Only an interactive launch reads and writes the file (gDesktopSettingsEnabled,
// app/window.h); scripted runs and verification scenarios never touch it.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;

// ---- settings (values before any file is read) -------------------------------

extern int32_t gWindowMode;          // 0 windowed, 1 borderless desktop fullscreen, 2 exclusive fullscreen
extern int32_t gWindowWidth;         // 320..16384, window size or the display mode in exclusive fullscreen (960)
extern int32_t gWindowHeight;        // 240..16384 (720)
extern int32_t gRendererChoice;      // 0 automatic, 1 Vulkan, 2 OpenGL; takes effect at the next start
extern bool gVsyncEnabled;           // pushed to the renderer every frame (off)
extern bool gShowFps;                // the frame loop draws the FPS counter (off)
extern int32_t gPromptStyle;         // 0 automatic, 1..4 forced prompt family + 1
extern int32_t gAntiAliasLevel;      // 0 off, 1 FXAA, 2 MSAA 2x, 3 MSAA 4x, 4 MSAA 8x (0)
extern int32_t gTextureFilterLevel;  // 0 bilinear, 1 trilinear, 2..5 anisotropic 2x..16x (1)
extern int32_t gFpsLimitIndex;       // 0..9 into kFpsLimitTable; 9 = gCustomFpsLimit (8)
extern int32_t gCustomFpsLimit;      // 15..500 (60)

constexpr int32_t kFpsLimitCount = 9;
constexpr int32_t kCustomFpsIndex = 9;
extern const int32_t kFpsLimitTable[kFpsLimitCount];  // {30, 60, 90, 120, 144, 165, 180, 240, 0}; 0 = unlimited
constexpr int32_t kMinCustomFps = 15;
constexpr int32_t kMaxCustomFps = 500;

// ---- device limits and run state -----------------------------------------------

extern int32_t gMaxAntiAliasLevel;      // set by SetGraphicsCaps (4)
extern int32_t gMaxTextureFilterLevel;  // set by SetGraphicsCaps (5)
extern bool gFxaaSupported;
extern int32_t gActiveRendererKind;     // 1 Vulkan, 2 OpenGL (1)
extern int32_t gStartupRendererChoice;  // gRendererChoice when the renderer started
extern uint64_t gLastFrameStampNs;      // 0 until the first limited frame
extern std::string gDesktopSettingsPath;  // "saves/desktop.cfg", relative to the data folder

// ---- the file --------------------------------------------------------------------

// Resets the values a missing file implies (exclusive fullscreen at the
// primary display's desktop size, MSAA 4x, anisotropic 8x, automatic renderer,
// unlimited frame rate, custom 60, default bindings of actions 9 and 10,
// automatic prompts), then reads the file. Never fails: a group that does not
// read or is out of range keeps its values, and nothing after a failed read is
// taken.
void LoadDesktopSettings();
// The reading part of LoadDesktopSettings on text already in memory (no reset).
void ReadDesktopSettingsText(const std::string& text);
// The file's text for the current settings, one group per line.
std::string FormatDesktopSettings();

// Writes the file through "<path>.tmp", flushed, then renamed over the path
// (copied when the rename fails; platform/save_file.h). No effect unless
// gDesktopSettingsEnabled. Never throws: a failure (folder cannot be made,
// temporary file cannot be written, rename and copy fail) is reported on
// stderr with the reason of the step that failed first, leaves the previous
// file as it was, and returns false. True when written or nothing to do.
bool SaveDesktopSettings();

// ---- window mode ---------------------------------------------------------------------

// Applies gWindowMode and the size to gMainWindow, reads back what SDL made
// (exclusive fullscreen stores the display mode's size), then saves.
void ApplyWindowMode();
// The window's present state: 0 no window or not fullscreen, 1 fullscreen
// without a display mode of its own (borderless), 2 exclusive fullscreen.
int32_t GetWindowModeState();
// Lets the window system catch up with the window changes made so far.
void SyncWindow(SDL_Window* window);

// ---- video menu ------------------------------------------------------------------------

constexpr int32_t kVideoSettingRows = 9;
// Label of row 0..8 ("" for others); the text lives in a per-row cache until exit.
const wchar_t* GetVideoSettingLabel(uint32_t row);
// Steps a row forward (direction >= 0) or backward, then saves (rows 1 and 2
// through ApplyWindowMode).
void ChangeVideoSetting(int32_t row, int32_t direction);
// Next level of a cycle 0..max; skipOne leaves out level 1 (FXAA) when max > 1.
int32_t StepCyclicLevel(int32_t current, int32_t direction, int32_t max, bool skipOne);

// ---- renderer values ---------------------------------------------------------------------

void SetGraphicsCaps(uint32_t maxMsaaSamples, bool fxaaSupported, float maxAnisotropy);
void SetActiveRendererKind(int32_t kind);  // also remembers the renderer choice of this start
int32_t GetEffectiveAntiAliasLevel();      // min(gAntiAliasLevel, gMaxAntiAliasLevel)
int32_t GetEffectiveTextureFilterLevel();  // min(gTextureFilterLevel, gMaxTextureFilterLevel)
int32_t GetMsaaSampleCount();              // 1, 2, 4 or 8
bool IsFxaaEnabled();
bool IsTrilinearFilteringEnabled();
float GetAnisotropyLevel();                // 1, 2, 4, 8 or 16

// ---- frame limiter -------------------------------------------------------------------------

// Frames per second of the chosen limit, 0 = unlimited.
int32_t GetFpsLimit();

// The limiter's clock: monotonic nanoseconds and a precise sleep. Tests put
// their own functions here.
struct FRAME_RATE_CLOCK {
    uint64_t (*nowNs)();
    void (*delayNs)(uint64_t ns);
};
extern FRAME_RATE_CLOCK gFrameRateClock;
uint64_t SteadyClockNs();
void PreciseDelayNs(uint64_t ns);

// Called once per interactive frame: waits until 1/fps has passed since the
// previous frame left the limiter. A late frame is not made up by a shorter
// next one. Two clock reads when unlimited.
void LimitFrameRate();
