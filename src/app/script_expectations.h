// The expectation keywords of menu scripts: checks of the game's state, the
// title on screen and the read-back frame at the last frame of a step. The
// runner (app/menu_script.h) calls them at fixed points of its checks.
#pragma once
#include <string>

struct FrameLoopContext;
struct ScriptStep;

enum ScriptCheckPoint {
    SCRIPT_CHECK_FRAME,                // every frame, before the steps that end on it
    SCRIPT_CHECK_KEYWORDS,             // a step's keywords, before it counts as checked
    SCRIPT_CHECK_TITLE,                // with the menu title, before its MENU line
    SCRIPT_CHECK_AFTER_MENU_LINE,      // after the MENU line, before the expected title
    SCRIPT_CHECK_AFTER_EXPECTED_MENU,  // after the expected title matched
    SCRIPT_CHECK_AFTER_CAPTURE,        // after the step's screenshot
};

struct SCRIPT_CHECK {
    FrameLoopContext& loop;
    const ScriptStep* step;     // null at SCRIPT_CHECK_FRAME
    const std::string& title;   // the menu title on screen ("" before it is read)
};

// An expectation keyword of these checks (whole texts and prefixes).
bool IsScriptExpectationKeyword(const std::string& expectation);
// Throws the keyword's message when its check fails.
void RunScriptExpectationChecks(ScriptCheckPoint point, const SCRIPT_CHECK& check);
