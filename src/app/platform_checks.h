// Checks of the platform layer (window, desktop settings, local input) and the
// set-up commands that menu scripts name in the action field of a step. The
// checks drive the normal entry points and SDL's own event queue, print a
// "PASS ..." line on success and throw std::runtime_error with a fixed message
// on the first failure.
//
// Set-up commands (a prefix followed by arguments):
//   "PROMPT:" KEYBOARD|XBOX|PLAYSTATION|STEAMDECK   detected prompt family
//   "WINDOW:" WxH                                   windowed at that size
//   "CHECK_STYLE:" style:family                     prompt style and family in force
//   "GRAPHICS:" aa:filter                           AA and filter levels (not saved)
//   "MODE:" n                                       window mode n, applied
// Checks (the whole text): CHECK_FPS_SETTINGS, CHECK_RENDERER_SETTINGS,
// CHECK_DISPLAY, CHECK_DISPLAY_DEFAULTS, CHECK_PROMPTS, CHECK_MIXED_INPUT,
// CHECK_ALT_ENTER, CHECK_SDL.
//
// Checks that write settings use files under "build/test-profile" (which must
// lie in the save folder) and put back the settings path and the saving flag.
#pragma once
#include <string>

// Runs the check or set-up command that the text names; text that names none
// does nothing and gives false.
bool RunPlatformCheck(const std::string& action);
// The text names one of the set-up commands or checks above.
bool IsPlatformCheckAction(const std::string& action);

// Points gDesktopSettingsPath at "build/test-profile/<name>".
void UseTestDesktopSettingsFile(const char* name);
// Throws "Input prompt device regression" when ok is false.
void ExpectPromptDevice(bool ok);
