// The replay system's scripted checks: the menu-script steps whose names
// begin "ARCHIVE_". RunReplayTests (replay/replay_services.h) finds the step
// by its whole name ("ARCHIVE_FILE:", "ARCHIVE_VIEW_FILE:" and "ARCHIVE_AT:"
// by their prefix, the rest of the text being the argument) and runs it; a
// name it does not know does nothing. Set-up steps record, save, open and move
// things; checks print one "PASS replay ..." line or throw a runtime error
// with their message, which ends the scripted run.
//
// Every call sets gReplayTestMode (replays go to build/test-replays, the
// viewer takes its scripted input) after "ARCHIVE_SIZE_BEGIN",
// "ARCHIVE_SIZE_CHECK" and "ARCHIVE_FORMAT_CHECK" have run and before every
// other step. "ARCHIVE_INPUT_CHECK" is the shell's keyboard check
// (TestReplayKeyboardBindings), run from the script hooks of src/app; here it
// is known and does nothing. Main thread, inside the scripted frame loop.
#pragma once
#include <cstdint>
#include <string>

enum REPLAY_TEST_STEP : int32_t {
    REPLAY_STEP_UNKNOWN = -1,
    // recording, saving and file format
    REPLAY_STEP_SIZE_BEGIN, REPLAY_STEP_SIZE_CHECK, REPLAY_STEP_FORMAT_CHECK, REPLAY_STEP_SAVE,
    REPLAY_STEP_VERIFY_SAVED, REPLAY_STEP_CHECK_DISABLED, REPLAY_STEP_CORRUPT_CHECK,
    // opening and browsing
    REPLAY_STEP_OPEN, REPLAY_STEP_FILE, REPLAY_STEP_VIEW_FILE, REPLAY_STEP_PLAY_LAST, REPLAY_STEP_CONTINUE,
    REPLAY_STEP_BROWSER_SCROLL_CHECK,
    // the viewer and its transport
    REPLAY_STEP_DIRTY_RENDER, REPLAY_STEP_AT, REPLAY_STEP_SEEK, REPLAY_STEP_REWIND, REPLAY_STEP_EXIT,
    REPLAY_STEP_INPUT_CHECK, REPLAY_STEP_CONTROLS_CHECK, REPLAY_STEP_CHECK_PLAYER, REPLAY_STEP_CHECK_CAMERA,
    REPLAY_STEP_CAMERA_VIEWS, REPLAY_STEP_TRANSPORT_BENCH, REPLAY_STEP_AUDIO_SCRUB,
    // playback fidelity: the recorded race's effect fixture, then checks on the viewed replay
    REPLAY_STEP_EFFECT_FIXTURE, REPLAY_STEP_MIDPOINT, REPLAY_STEP_CHECK_MIDPOINT, REPLAY_STEP_CHECK,
    REPLAY_STEP_OBJECT_AUDIT, REPLAY_STEP_REVERSE_EFFECT_CHECK, REPLAY_STEP_EFFECT_AUDIT,
    REPLAY_STEP_EXPLOSION_CHECK, REPLAY_STEP_SCENE_CHECK,
};

struct REPLAY_TEST_CALL {
    REPLAY_TEST_STEP step;
    std::string argument;   // the text after a prefixed step's name; "" otherwise
};
// The step a script text names: whole names, and the three prefixed steps.
REPLAY_TEST_CALL ParseReplayTestStep(const std::string& text);

// "ARCHIVE_AT:": the time of a decimal text, clamped to 0 .. duration; false
// when the text is no number.
bool ParseReplayTestTime(const std::string& text, uint32_t durationMs, double* ms);
// Seeking as the steps do it: paused, the position set, the frame shown by a
// forced seek.
void SeekReplayForTest(double ms);

// The steps, each in the file of its group.
void RunReplayArchiveStep(const REPLAY_TEST_CALL& call);     // replay_test_archive.cpp
void RunReplayBrowseStep(const REPLAY_TEST_CALL& call);      // replay_test_browse.cpp
void RunReplayTransportStep(const REPLAY_TEST_CALL& call);   // replay_test_transport.cpp
void RunReplayFidelityStep(const REPLAY_TEST_CALL& call);    // replay_test_fidelity.cpp
void RunReplayEffectStep(const REPLAY_TEST_CALL& call);      // replay_test_effects.cpp
