// RunReplayTests: the step of a script text found and run by its group.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "replay/file/replay_folder.h"
#include "replay/replay_services.h"
#include "replay/replay_test_steps.h"

namespace {

struct STEP_NAME {
    const char* name;
    REPLAY_TEST_STEP step;
};

// These names must match the whole text, so ARCHIVE_CHECK and ARCHIVE_CHECK_PLAYER cannot be
// mistaken for each other, whatever their order.
const STEP_NAME kWholeNames[] = {
    {"ARCHIVE_SIZE_BEGIN", REPLAY_STEP_SIZE_BEGIN},
    {"ARCHIVE_SIZE_CHECK", REPLAY_STEP_SIZE_CHECK},
    {"ARCHIVE_FORMAT_CHECK", REPLAY_STEP_FORMAT_CHECK},
    {"ARCHIVE_SAVE", REPLAY_STEP_SAVE},
    {"ARCHIVE_VERIFY_SAVED", REPLAY_STEP_VERIFY_SAVED},
    {"ARCHIVE_CHECK_DISABLED", REPLAY_STEP_CHECK_DISABLED},
    {"ARCHIVE_CORRUPT_CHECK", REPLAY_STEP_CORRUPT_CHECK},
    {"ARCHIVE_OPEN", REPLAY_STEP_OPEN},
    {"ARCHIVE_PLAY_LAST", REPLAY_STEP_PLAY_LAST},
    {"ARCHIVE_CONTINUE", REPLAY_STEP_CONTINUE},
    {"ARCHIVE_BROWSER_SCROLL_CHECK", REPLAY_STEP_BROWSER_SCROLL_CHECK},
    {"ARCHIVE_DIRTY_RENDER", REPLAY_STEP_DIRTY_RENDER},
    {"ARCHIVE_SEEK", REPLAY_STEP_SEEK},
    {"ARCHIVE_REWIND", REPLAY_STEP_REWIND},
    {"ARCHIVE_EXIT", REPLAY_STEP_EXIT},
    {"ARCHIVE_INPUT_CHECK", REPLAY_STEP_INPUT_CHECK},
    {"ARCHIVE_CONTROLS_CHECK", REPLAY_STEP_CONTROLS_CHECK},
    {"ARCHIVE_CHECK_PLAYER", REPLAY_STEP_CHECK_PLAYER},
    {"ARCHIVE_CHECK_CAMERA", REPLAY_STEP_CHECK_CAMERA},
    {"ARCHIVE_CAMERA_VIEWS", REPLAY_STEP_CAMERA_VIEWS},
    {"ARCHIVE_TRANSPORT_BENCH", REPLAY_STEP_TRANSPORT_BENCH},
    {"ARCHIVE_AUDIO_SCRUB", REPLAY_STEP_AUDIO_SCRUB},
    {"ARCHIVE_EFFECT_FIXTURE", REPLAY_STEP_EFFECT_FIXTURE},
    {"ARCHIVE_MIDPOINT", REPLAY_STEP_MIDPOINT},
    {"ARCHIVE_CHECK_MIDPOINT", REPLAY_STEP_CHECK_MIDPOINT},
    {"ARCHIVE_CHECK", REPLAY_STEP_CHECK},
    {"ARCHIVE_OBJECT_AUDIT", REPLAY_STEP_OBJECT_AUDIT},
    {"ARCHIVE_REVERSE_EFFECT_CHECK", REPLAY_STEP_REVERSE_EFFECT_CHECK},
    {"ARCHIVE_EFFECT_AUDIT", REPLAY_STEP_EFFECT_AUDIT},
    {"ARCHIVE_EXPLOSION_CHECK", REPLAY_STEP_EXPLOSION_CHECK},
    {"ARCHIVE_SCENE_CHECK", REPLAY_STEP_SCENE_CHECK},
};

const STEP_NAME kPrefixes[] = {
    {"ARCHIVE_FILE:", REPLAY_STEP_FILE},
    {"ARCHIVE_VIEW_FILE:", REPLAY_STEP_VIEW_FILE},
    {"ARCHIVE_AT:", REPLAY_STEP_AT},
};

// The steps that run before the test mode is set (the size fixture sets it itself).
bool RunsBeforeTestMode(REPLAY_TEST_STEP step)
{
    return step == REPLAY_STEP_SIZE_BEGIN || step == REPLAY_STEP_SIZE_CHECK || step == REPLAY_STEP_FORMAT_CHECK;
}

void RunStep(const REPLAY_TEST_CALL& call)
{
    // The unknown step is -1, below every limit that follows, so without this return it would be
    // handed to the archive group.
    if (call.step == REPLAY_STEP_UNKNOWN || call.step == REPLAY_STEP_INPUT_CHECK) return;
    // The group is found by comparing enum values, so each group must stay one unbroken run in
    // REPLAY_TEST_STEP, and a new last step needs its limit changed here. REPLAY_STEP_AT, for
    // example, lies after BROWSER_SCROLL_CHECK and before AUDIO_SCRUB and so goes to the transport
    // group.
    if (call.step <= REPLAY_STEP_CORRUPT_CHECK) RunReplayArchiveStep(call);
    else if (call.step <= REPLAY_STEP_BROWSER_SCROLL_CHECK) RunReplayBrowseStep(call);
    else if (call.step <= REPLAY_STEP_AUDIO_SCRUB) RunReplayTransportStep(call);
    else if (call.step <= REPLAY_STEP_OBJECT_AUDIT) RunReplayFidelityStep(call);
    else RunReplayEffectStep(call);
}

} // namespace

REPLAY_TEST_CALL ParseReplayTestStep(const std::string& text)
{
    for (const STEP_NAME& s : kWholeNames)
        if (text == s.name) return {s.step, std::string()};
    for (const STEP_NAME& s : kPrefixes) {
        const std::string prefix = s.name;
        // A text shorter than the prefix simply compares unequal. "ARCHIVE_AT:1500" gives the step
        // REPLAY_STEP_AT with the argument "1500".
        if (text.compare(0, prefix.size(), prefix) == 0) return {s.step, text.substr(prefix.size())};
    }
    return {REPLAY_STEP_UNKNOWN, std::string()};
}

bool ParseReplayTestTime(const std::string& text, uint32_t durationMs, double* ms)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // reject a good number.
    errno = 0;
    const double t = std::strtod(begin, &end);
    // Rejects text with no number, with anything after it, or out of range, and leaves *ms
    // untouched. NaN needs its own test, as it would slip through both comparisons of the clamp.
    // With a duration of 5000, "-3" gives 0, "1e3" gives 1000 and "9000" gives 5000.
    if (end == begin || *end != '\0' || errno == ERANGE || std::isnan(t)) return false;
    *ms = t < 0.0 ? 0.0 : t > double(durationMs) ? double(durationMs) : t;
    return true;
}

// Searching backwards from position 0 can match only at the very start, so this is a prefix test.
bool IsReplayTestStep(const std::string& action) { return action.rfind("ARCHIVE_", 0) == 0; }

void RunReplayTests(const std::string& action)
{
    const REPLAY_TEST_CALL call = ParseReplayTestStep(action);
    if (RunsBeforeTestMode(call.step)) {
        RunStep(call);
        gReplayTestMode = true;
        return;
    }
    // Set before the step runs, and also for a name that is not known.
    gReplayTestMode = true;
    RunStep(call);
}
