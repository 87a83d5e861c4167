// libFuzzer target: the menu script reader on arbitrary text. A malformed
// script must end in an exception with its message, never in a crash; a script
// that reads must have steps that follow each other within its frame budget,
// and its expectations are matched against the check keywords. The arguments
// of the online steps are read too: a bot count that is no number may only
// raise the standard conversion errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/menu_script.h"
#include "app/script_expectations.h"
#include "online/online_script_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<ScriptStep> steps;
    int32_t budget = 0;
    try {
        budget = ParseMenuScript(std::string_view(reinterpret_cast<const char*>(data), size), steps);
    } catch (const std::runtime_error&) {
        return 0;
    }
    int32_t next = 0;
    for (const ScriptStep& step : steps) {
        if (step.firstFrame != next || step.lastFrame < step.firstFrame) std::abort();
        next = step.lastFrame + 1;
        if (step.action.rfind("ONLINE:CHECK:RULES:", 0) == 0) {
            RoomRulesArgument rules;
            ParseRoomRulesArgument(step.action.substr(19), rules);
        }
        if (step.action.rfind("ONLINE:CHECK:BOTS:", 0) == 0) {
            try {
                ParseBotCountArgument(step.action.substr(18));
            } catch (const std::invalid_argument&) {
            } catch (const std::out_of_range&) {
            }
        }
        long scale = 0, centre = 0;
        if (ParseHudValuesExpectation(step.expectation, scale, centre) && !IsScriptExpectationKeyword(step.expectation))
            std::abort();
    }
    if (next != budget) std::abort();
    return 0;
}
