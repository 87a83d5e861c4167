// Stand-in until the expectation checks are built: their keywords are known
// and reserved, and a step that names one fails as not available, so that no
// check passes without being made.
#include "app/script_expectations.h"

#include "app/menu_script.h"
#include "platform/not_in_build.h"

// Whole texts, compared with ==, so a longer relative needs its own entry: "fade-loading" does not
// cover "fade-loading-second", and both are listed.
static const char* const kKeywords[] = {
    "options-saved-scaled-kph", "race-camera", "glimvale-driving", "race-bruiser-loaded", "race-bruiser-driving",
    "content-custom-only", "content-single-modes", "content-split-modes", "ombrix-auto-settings",
    "single-settings-same", "single-settings-category", "single-settings-race", "intro-disabled-start",
    "intro-option-off", "intro-option-on", "yaw-setting-on", "yaw-setting-off", "yaw-setting-hidden",
    "frontend-hood-autumn", "frontend-custom-return", "frontend-hood-spring", "frontend-cancel",
    "backdrop-online-begin", "backdrop-online-moving", "frontend-menu-one-row", "frontend-menu-two-rows",
    "backdrop-frontend", "frontend-restored", "stunt-select-base", "stunt-select-vorrow", "stunt-summary-vorrow",
    "stunt-vorrow-start", "online-invalid-ip", "online-connecting-ip", "online-battle-config",
    "online-battle-running", "online-configured-lobby", "online-solo-running", "online-solo-waiting",
    "online-pause", "online-lobby-connected", "online-disconnected", "slide-first-in", "slide-first-out",
    "slide-second-in", "slide-held", "slide-second-out", "slide-intro-in", "startup-fade-out", "startup-fade-black",
    "startup-fade-in", "startup-trail-early", "startup-driveby", "startup-press-start", "custom-track-selected",
    "menu-name-edited", "cheat-soplune", "cheat-bramwick", "cheat-track-variants", "menu-game-changed",
    "menu-audio-changed", "cup-podium", "cup-loser-podium", "cup-podium-cars", "cup-completed",
    "fade-frontend-half", "fade-frontend-black", "fade-from-menu-race", "fade-reset-black", "fade-reset-return",
    "split-reset-first", "split-reset-second", "fade-loading", "fade-loading-second",
};
// Matched only at the start of the text, so the rest is free: "hud-values-100-50" is reserved by
// "hud-values-". The bare prefix matches too, which is how "standings-on" works as a keyword by
// itself.
static const char* const kPrefixes[] = {
    "name-wheel-", "remembered-car-preview-", "platform-car-preview-", "stationary-car-preview-", "hud-values-",
    "standings-on", "standings-off", "backdrop-race",
};

bool IsScriptExpectationKeyword(const std::string& expectation) {
    for (const char* keyword : kKeywords)
        if (expectation == keyword) return true;
    // rfind with start position 0 can match only at index 0, so a prefix found later in the text
    // does not count.
    for (const char* prefix : kPrefixes)
        if (expectation.rfind(prefix, 0) == 0) return true;
    return false;
}

// Throws at the keywords point alone; the other points return without doing anything, and so does
// a check whose step is null. A text outside both lists passes through silently here. The
// exception carries just the owner's name, and the "Script step" text around it is added by
// RunNeedingOwner when the call comes from the expectation hook.
void RunScriptExpectationChecks(ScriptCheckPoint point, const SCRIPT_CHECK& check) {
    if (point == SCRIPT_CHECK_KEYWORDS && check.step && IsScriptExpectationKeyword(check.step->expectation))
        throw ks::NotInBuild("the script expectation checker");
}
