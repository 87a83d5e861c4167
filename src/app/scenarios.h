// The verification scenarios that a first argument beginning with "--test-"
// selects: where in start-up each runs and how the run ends.
#pragma once

struct RendererFacade;
struct RenderWorldHolder;

enum ScenarioPoint {
    SCENARIO_AT_DEBUG_HOOKS,   // start-up step 9: ends the run (or crashes, or fails)
    SCENARIO_BEFORE_CONTENT,   // step 10: ends the run
    SCENARIO_AFTER_CONTENT,    // step 11: ends the run
    SCENARIO_AFTER_ASSETS,     // step 17: ends the run after the graphics are torn down
    SCENARIO_AFTER_FRONTEND,   // step 22: ends the run after the graphics are torn down
    SCENARIO_NO_FRAMES,        // step 24: the frame budget becomes 0
    SCENARIO_ONLINE,           // the online test run
    SCENARIO_MENU_SCRIPT,      // "--test-menu <script>"
};

struct ScenarioContext {
    int argc;
    char** argv;
    RendererFacade* renderer;
    RenderWorldHolder* holder;
};

using ScenarioFn = void (*)(ScenarioContext& context);

struct SCENARIO {
    const char* option;
    ScenarioPoint point;
    int minArgs;       // the run's argument count must reach it (the program path counts)
    ScenarioFn run;    // null: the scenario's subsystem is not in this build
};

// The scenario named by a first argument, or null.
const SCENARIO* FindScenario(const char* option);
