// The shell's side of the settings pages: the desktop settings, the bindings
// and the player settings file.
#include "frontend/screens/settings_services.h"

#include "app/desktop_settings.h"
#include "app/entry.h"
#include "app/input.h"
#include "app/player_settings.h"

// The lambdas read the globals when they are called, so the pages see current values and not
// copies made at initialisation. IsBindingCaptureRunning stays true after gRebindAction turns
// negative until gWaitInputRelease is cleared, which PumpEvents does on a key or button release.
// The designated initialisers must keep the field order of SETTINGS_SERVICES.
SETTINGS_SERVICES gSettingsServices = {
    .GetVideoSettingLabel = GetVideoSettingLabel,
    .ChangeVideoSetting = ChangeVideoSetting,
    .GetFpsLimitIndex = [] { return gFpsLimitIndex; },
    .GetCustomFpsLimit = [] { return gCustomFpsLimit; },
    .GetBindingLabel = GetBindingLabel,
    .BeginBindingCapture = BeginBindingCapture,
    .IsBindingCaptureRunning = [] { return gRebindAction >= 0 || gWaitInputRelease; },
    .GetBindingsShowPad = [] { return gBindingsShowPad; },
    .SetBindingsShowPad = [](bool pad) { gBindingsShowPad = pad; },
    .GetPromptStyle = [] { return gPromptStyle; },
    .SetPromptStyle = [](int32_t style) { gPromptStyle = style; },
    .ResetDefaultBindings = ResetDefaultBindings,
    .SaveDesktopSettings = SaveDesktopSettings,
    .SavePlayerSettings = [] { SavePlayerSettings(gPlayerSettingsPath.c_str()); },
};
