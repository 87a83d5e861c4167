// The replay viewer's controls: the control map and its edges, the scrub
// rates, the bar's hit areas and mouse handling, the button transitions, the
// playback position and the camera choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <cwchar>
#include <string>

#include "physics/player_slots.h"
#include "platform/local_input.h"
#include "race/race_load.h"
#include "race/session_state.h"
#include "replay/replay_playback.h"
#include "replay/replay_services.h"
#include "replay/replay_sounds.h"
#include "replay/replay_viewer.h"

namespace {

// Feeds the replay viewer made-up keyboard, pad and mouse states and checks the result in its
// globals. ReadReplayViewerControls turns one frame of devices into an intent (a button to
// activate, a scrub rate, a seek), ActivateReplayButton carries a button out, and
// AdvanceReplayPosition moves the playback time. What is held, selected, dragged or paused stays
// in globals between calls, so successive reads in a test stand for successive frames and their
// order matters. The last two groups need no fixture: they cover which sound events may be played
// and which earlier frames are read ahead.
struct Devices {
    uint8_t keys[kKeyStateCount] = {};
    GAMEPAD_STATE pad = {};
    // The result points at this object's keys and pad, so the Devices must outlive it, but the
    // mouse values are copied. Call it again after changing the mouse. By default the window has
    // focus and input is not blocked.
    ReplayViewerDevices view() const
    {
        return {keys, &pad, true, false, mouseX, mouseY, mouseDown};
    }
    float mouseX = 0.0f, mouseY = 0.0f;
    bool mouseDown = false;
};

class ReplayViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetReplayViewer(0);
        // ResetReplayViewer leaves every control counted as held, so the mask is cleared here;
        // otherwise the first press in a test would not count as new.
        gReplayHeldButtons = 0;
        gReplayMouseWasDown = false;
        gRaceEndRequest = 0;
    }
    void TearDown() override
    {
        ResetReplayViewer(0);
        gRaceEndRequest = 0;
        // The next-car test leaves this pointing into gPlayerSlots.
        gViewPlayer = nullptr;
    }
};

constexpr int32_t kSpace = 44, kP = 19, kF = 9;

TEST_F(ReplayViewer, EachControlOfTheMapActivatesItsButtonOnTheFrameItGoesDown)
{
    struct Case { int32_t scancode, padButton, button; };
    // A scancode of -1 marks a row without a key: PAD_START is a second pad button for play, so
    // only its pad pass runs.
    const Case cases[] = {
        {kSpace, PAD_SOUTH, REPLAY_BUTTON_PLAY},  {-1, PAD_START, REPLAY_BUTTON_PLAY},
        {SCANCODE_S, PAD_DPAD_UP, REPLAY_BUTTON_SPEED}, {kP, PAD_LEFT_SHOULDER, REPLAY_BUTTON_PLAYER},
        {SCANCODE_C, PAD_RIGHT_SHOULDER, REPLAY_BUTTON_CAMERA}, {SCANCODE_ESCAPE, PAD_EAST, REPLAY_BUTTON_EXIT},
        {kF, PAD_NORTH, REPLAY_BUTTON_PHOTO},     {SCANCODE_H, PAD_WEST, REPLAY_BUTTON_HIDE},
    };
    for (const Case& c : cases) {
        for (int source = 0; source < 2; ++source) {
            if (source == 0 && c.scancode < 0) continue;
            SCOPED_TRACE("button " + std::to_string(c.button) + (source ? " pad" : " key"));
            Devices d;
            d.pad.id = 1;
            if (source == 0) d.keys[c.scancode] = 1;
            else d.pad.buttons[c.padButton] = true;
            // Without this, the mask left by the previous pass would make a shared button such as
            // play look still held.
            gReplayHeldButtons = 0;
            // The mask has one bit per button number. The first read stores it in
            // gReplayHeldButtons, so the second read finds the bit already set and activates
            // nothing.
            EXPECT_EQ(ReplayControlsDown(d.view()), 1 << c.button);
            ReplayViewerIntent first = ReadReplayViewerControls(d.view(), 10000);
            EXPECT_EQ(first.activate, c.button);
            EXPECT_EQ(gReplaySelectedButton, c.button);
            EXPECT_EQ(ReadReplayViewerControls(d.view(), 10000).activate, -1);   // still held
        }
    }
}

TEST_F(ReplayViewer, PadButtonsCountOnlyForAPad)
{
    Devices d;
    d.pad.buttons[PAD_SOUTH] = true;   // id 0: the keyboard was used last
    EXPECT_EQ(ReplayControlsDown(d.view()), 0);
}

TEST_F(ReplayViewer, AKeyHeldAtTheStartActsOnlyAfterItsRelease)
{
    ResetReplayViewer(0);   // all controls held
    Devices d;
    d.keys[SCANCODE_ESCAPE] = 1;
    EXPECT_EQ(ReadReplayViewerControls(d.view(), 10000).activate, -1);
    // The frame with the key up is what clears its held bit; without it the press below would
    // still count as the old one.
    d.keys[SCANCODE_ESCAPE] = 0;
    EXPECT_EQ(ReadReplayViewerControls(d.view(), 10000).activate, -1);
    d.keys[SCANCODE_ESCAPE] = 1;
    EXPECT_EQ(ReadReplayViewerControls(d.view(), 10000).activate, REPLAY_BUTTON_EXIT);
}

TEST_F(ReplayViewer, WithoutFocusOrWhileInputIsBlockedNothingActsAndEverythingCountsAsHeld)
{
    Devices d;
    d.keys[SCANCODE_ESCAPE] = 1;
    for (int blocked = 0; blocked < 2; ++blocked) {
        ReplayViewerDevices v = d.view();
        if (blocked) v.inputBlocked = true;
        else v.focused = false;
        // Zeroed so that the -1 checked below has to come from this read.
        gReplayHeldButtons = 0;
        EXPECT_EQ(ReadReplayViewerControls(v, 10000).activate, -1);
        // -1 has every bit set, so a key still down when focus returns does nothing until it has
        // been released and pressed again.
        EXPECT_EQ(gReplayHeldButtons, -1);
    }
}

TEST_F(ReplayViewer, ScrubRatesOfTheArrowsAndTheTriggers)
{
    struct Case { bool left, right, shift; int16_t leftTrigger, rightTrigger; double rate; };
    // Negative rates run backwards. An arrow alone gives 2 and with shift 16; a trigger pulled
    // fully to 32767 also gives 16, and two full triggers cancel out to 0.
    const Case cases[] = {
        {false, false, false, 0, 0, 0.0},        {true, false, false, 0, 0, -2.0},
        {true, false, true, 0, 0, -16.0},        {false, true, false, 0, 0, 2.0},
        {false, true, true, 0, 0, 16.0},         {false, false, false, 0, 32767, 16.0},
        {false, false, false, 32767, 0, -16.0},  {false, false, false, 32767, 32767, 0.0},
        {true, false, false, 0, 32767, -2.0},   // the arrows win over the triggers
    };
    for (const Case& c : cases) {
        Devices d;
        d.pad.id = 3;
        d.keys[SCANCODE_LEFT] = c.left;
        d.keys[SCANCODE_RIGHT] = c.right;
        d.keys[SCANCODE_LEFT_SHIFT] = c.shift;
        d.pad.axes[AXIS_LEFT_TRIGGER] = c.leftTrigger;
        d.pad.axes[AXIS_RIGHT_TRIGGER] = c.rightTrigger;
        EXPECT_DOUBLE_EQ(ReplayScrubRate(d.view()), c.rate)
            << c.left << c.right << c.shift << " " << c.leftTrigger << " " << c.rightTrigger;
    }
}

TEST_F(ReplayViewer, BarButtonsUnderThePointer)
{
    struct Case { float x, y; int32_t button; };
    // Nine buttons share x 18 to 618, so each is 600 / 9 = 66.67 wide. The first edge lies at
    // 84.67, which puts 84.0 on button 0 and 84.7 on button 1. The outer edges belong to the bar:
    // at x 618 the division gives 9, yet the answer must be the last button, 8.
    const Case cases[] = {
        {18.0f, 405.0f, 0},  {84.0f, 430.0f, 0},   {84.7f, 430.0f, 1},  {151.0f, 430.0f, 1},
        {151.4f, 430.0f, 2}, {217.9f, 457.0f, 2},  {618.0f, 430.0f, 8}, {600.0f, 430.0f, 8},
        {17.9f, 430.0f, -1}, {618.1f, 430.0f, -1}, {300.0f, 404.9f, -1}, {300.0f, 457.1f, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplayBarButtonAt(c.x, c.y), c.button) << c.x << "," << c.y;
    // The timeline covers x 38 to 602 and y 378 to 402, edges included. The buttons start at y
    // 405, so the strip between belongs to neither.
    EXPECT_TRUE(IsOnReplayTimeline(38.0f, 378.0f));
    EXPECT_TRUE(IsOnReplayTimeline(602.0f, 402.0f));
    EXPECT_FALSE(IsOnReplayTimeline(37.9f, 390.0f));
    EXPECT_FALSE(IsOnReplayTimeline(320.0f, 402.1f));
}

TEST_F(ReplayViewer, MouseToCanvasForTheAspect)
{
    struct Case { float x, y; int32_t w, h; float aspect, cx, cy; };
    // At aspect 1 the window maps straight onto a 640 by 480 canvas, so pixel 640, 480 of 1280 by
    // 960 lands on 320, 240. Below 1, x spreads about the centre: the left edge is 320 - 320 /
    // 0.75 = -106.67. Above 1, y spreads instead: the top is 240 - 240 * 4 / 3 = -80.
    const Case cases[] = {
        {640.0f, 480.0f, 1280, 960, 1.0f, 320.0f, 240.0f},
        {0.0f, 0.0f, 1280, 960, 1.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 1920, 1080, 0.75f, -106.666672f, 0.0f},   // wide: x spreads
        {0.0f, 0.0f, 960, 960, 4.0f / 3.0f, 0.0f, -80.0f},     // square: y spreads
    };
    for (const Case& c : cases) {
        float cx = 0.0f, cy = 0.0f;
        ReplayMouseToCanvas(c.x, c.y, c.w, c.h, c.aspect, &cx, &cy);
        EXPECT_NEAR(cx, c.cx, 1e-3f);
        EXPECT_NEAR(cy, c.cy, 1e-3f);
    }
}

TEST_F(ReplayViewer, TimelineClickJumpsAndADragOutsideTheBarKeepsFollowing)
{
    Devices d;
    d.mouseDown = true;
    // (320 - 38) / 564 is exactly half of the timeline, so the 60000 ms replay jumps to 30000.
    d.mouseX = 320.0f;
    d.mouseY = 390.0f;
    ReplayViewerIntent i = ReadReplayViewerControls(d.view(), 60000);
    EXPECT_TRUE(i.seek);
    EXPECT_DOUBLE_EQ(i.rate, 0.0);
    EXPECT_DOUBLE_EQ(gReplayPositionMs, 30000.0);
    // A quarter of the way along, so 0.25 * 60000 = 15000. The press began on the timeline, so
    // only x counts until the mouse button comes up.
    d.mouseX = 38.0f + 564.0f * 0.25f;
    d.mouseY = 100.0f;   // far off the bar
    EXPECT_TRUE(ReadReplayViewerControls(d.view(), 60000).seek);
    EXPECT_DOUBLE_EQ(gReplayPositionMs, 15000.0);
    // Letting go ends the drag; leaving the bar does not.
    d.mouseDown = false;
    EXPECT_FALSE(ReadReplayViewerControls(d.view(), 60000).seek);
    EXPECT_FALSE(gReplayDraggingTimeline);
}

TEST_F(ReplayViewer, ClickingRewindOnlySelectsItAndHoldingItRewinds)
{
    Devices d;
    d.mouseDown = true;
    // (100 - 18) / 66.67 = 1.23, which is button 1, rewind.
    d.mouseX = 100.0f;
    d.mouseY = 430.0f;
    ReplayViewerIntent i = ReadReplayViewerControls(d.view(), 60000);
    EXPECT_EQ(i.activate, -1);
    EXPECT_EQ(gReplaySelectedButton, REPLAY_BUTTON_REWIND);
    EXPECT_DOUBLE_EQ(i.rate, -2.0);
    // The mouse has stayed down, so this is no new click. The rate still follows the button now
    // under the pointer: (180 - 18) / 66.67 = 2.43, button 2.
    d.mouseX = 180.0f;   // held over forward
    EXPECT_DOUBLE_EQ(ReadReplayViewerControls(d.view(), 60000).rate, 2.0);
    // A click on another button activates it.
    d.mouseDown = false;
    // A click is the change from up to down, so a frame with the mouse up must come between the
    // two presses.
    ReadReplayViewerControls(d.view(), 60000);
    d.mouseDown = true;
    // The middle of button 6, counted from 0.
    d.mouseX = 18.0f + 6.5f * REPLAY_BUTTON_WIDTH;
    EXPECT_EQ(ReadReplayViewerControls(d.view(), 60000).activate, REPLAY_BUTTON_EXIT);
}

TEST_F(ReplayViewer, WithTheBarHiddenClicksDoNothingAndHShowsIt)
{
    gReplayOverlayHidden = true;
    Devices d;
    d.mouseDown = true;
    d.mouseX = 100.0f;
    d.mouseY = 430.0f;
    ReplayViewerIntent i = ReadReplayViewerControls(d.view(), 60000);
    EXPECT_EQ(i.activate, -1);
    EXPECT_DOUBLE_EQ(i.rate, 0.0);
    d.mouseY = 390.0f;
    // The timeline gets a fresh press as well, since a mouse held down from the first check would
    // not count as a click.
    d.mouseDown = false;
    ReadReplayViewerControls(d.view(), 60000);
    d.mouseDown = true;
    EXPECT_FALSE(ReadReplayViewerControls(d.view(), 60000).seek);
    d.mouseDown = false;
    d.keys[SCANCODE_H] = 1;
    i = ReadReplayViewerControls(d.view(), 60000);
    ASSERT_EQ(i.activate, REPLAY_BUTTON_HIDE);
    // Reading only reports the button; the overlay flag changes when the button is activated.
    ActivateReplayButton(i.activate, 60000, 1);
    EXPECT_FALSE(gReplayOverlayHidden);
}

TEST_F(ReplayViewer, AtFourTimesATenSecondReplayEndsAfterTwoAndAHalfSecondsAndPlayRestartsIt)
{
    // Index 4 of ReplaySpeeds is 4x, so a frame moves 4 * 1000 / 60 = 66.67 ms and 10000 ms take
    // 150 frames.
    gReplaySpeedIndex = 4;
    int frames = 0;
    // Reaching the end sets the pause, which ends the loop. The limit of 1000 keeps a position
    // that never gets there from hanging the test.
    while (!gReplayPaused && frames < 1000) {
        AdvanceReplayPosition(0.0, 1.0 / 60.0, 10000);
        ++frames;
    }
    // 2.5 s of 1/60 s frames, give or take the last frame's rounding.
    EXPECT_GE(frames, 150);
    EXPECT_LE(frames, 151);
    EXPECT_DOUBLE_EQ(gReplayPositionMs, 10000.0);
    // At the end, play does more than lift the pause: it goes back to 0 first, since there is
    // nothing left to play from 10000.
    ActivateReplayButton(REPLAY_BUTTON_PLAY, 10000, 1);
    EXPECT_DOUBLE_EQ(gReplayPositionMs, 0.0);
    EXPECT_FALSE(gReplayPaused);
    // Before the end the button only toggles pause.
    gReplayPositionMs = 5000.0;
    ActivateReplayButton(REPLAY_BUTTON_PLAY, 10000, 1);
    EXPECT_TRUE(gReplayPaused);
    EXPECT_DOUBLE_EQ(gReplayPositionMs, 5000.0);
}

TEST_F(ReplayViewer, PositionMovesByRateOrSpeed)
{
    // The seek field is the expected return value: true for the backward rates, false when moving
    // forward or standing still.
    struct Case { double start, rate; bool paused, dragging; double dt, end; bool seek, pausedAfter; };
    const Case cases[] = {
        {5000.0, -16.0, false, false, 0.01, 4840.0, true, false},    // 16 ms per ms backwards
        {5000.0, 16.0, false, false, 0.01, 5160.0, false, false},
        {5000.0, -2.0, true, false, 0.01, 4980.0, true, true},       // scrubbing moves a paused replay
        {5000.0, 0.0, true, false, 0.01, 5000.0, false, true},
        {5000.0, 0.0, false, true, 0.01, 5000.0, false, false},      // a drag sets the position itself
        {5000.0, 0.0, false, false, -1.0, 5000.0, false, false},     // no negative frame time
        {100.0, -16.0, false, false, 0.1, 0.0, true, false},
        {9990.0, 2.0, false, false, 0.1, 10000.0, false, true},
    };
    // The end is start + rate * dt * 1000, kept within 0 to 10000. So 9990 + 2 * 100 = 10190 stops
    // at 10000 and pauses, while 100 - 16 * 100 stops at 0 and does not pause.
    for (const Case& c : cases) {
        gReplayPositionMs = c.start;
        gReplayPaused = c.paused;
        gReplayDraggingTimeline = c.dragging;
        gReplaySpeedIndex = 2;
        EXPECT_EQ(AdvanceReplayPosition(c.rate, c.dt, 10000), c.seek) << c.start << " " << c.rate;
        EXPECT_NEAR(gReplayPositionMs, c.end, 1e-9) << c.start << " " << c.rate;
        EXPECT_EQ(gReplayPaused, c.pausedAfter) << c.start << " " << c.rate;
    }
}

TEST_F(ReplayViewer, SpeedButtonCyclesAndLabelsTheSpeeds)
{
    // A reset starts at index 2, which is 1x. Five presses pass through every speed, wrapping from
    // 4x to 0.25x, and come back to 1x.
    const char* const labels[] = {"2x", "4x", "0.25x", "0.5x", "1x"};
    char label[16];
    FormatReplaySpeed(ReplaySpeeds[gReplaySpeedIndex], label, 16);
    EXPECT_STREQ(label, "1x");
    for (const char* expected : labels) {
        ActivateReplayButton(REPLAY_BUTTON_SPEED, 10000, 1);
        FormatReplaySpeed(ReplaySpeeds[gReplaySpeedIndex], label, 16);
        EXPECT_STREQ(label, expected);
    }
}

TEST_F(ReplayViewer, CameraChoice)
{
    // Indexed by camera mode. The views are not in mode order: mode 1 gives view 2, mode 2 gives
    // view 1, and mode 3 gives -1.
    const int32_t views[] = {0, 2, 1, -1};
    for (int32_t mode = 0; mode < 4; ++mode) EXPECT_EQ(ReplayCameraView(mode), views[mode]);
    // Four presses give modes 1, 2, 3 and then 0 again.
    for (int32_t i = 1; i <= 4; ++i) {
        ActivateReplayButton(REPLAY_BUTTON_CAMERA, 10000, 4);
        EXPECT_EQ(gReplayCameraMode, i % 4);
    }
}

TEST_F(ReplayViewer, NextCarGoesThroughEveryCarAndEndsOnTheFirst)
{
    // Following starts at entry 2. The last argument of ActivateReplayButton is the number of
    // cars, so with 4 of them the entry after 3 is 0.
    ResetReplayViewer(2);
    const int32_t expected[] = {3, 0, 1, 2};
    for (int32_t e : expected) {
        ActivateReplayButton(REPLAY_BUTTON_PLAYER, 10000, 4);
        EXPECT_EQ(gReplayFollowedEntry, e);
        EXPECT_EQ(gViewPlayer, &gPlayerSlots[e]);   // the camera follows it at once
    }
}

TEST_F(ReplayViewer, ExitAndScriptedActions)
{
    ActivateReplayButton(REPLAY_BUTTON_EXIT, 10000, 1);
    EXPECT_EQ(gRaceEndRequest, 1);
    gRaceEndRequest = 0;

    // The scripted rate comes back unchanged as the intent's rate, whichever action is passed.
    gReplayScriptedRate = -4.0f;
    ReplayViewerIntent i = ScriptedReplayViewerControls(MENU_LEFT);
    EXPECT_DOUBLE_EQ(i.rate, -4.0);
    EXPECT_EQ(gReplaySelectedButton, 8);   // wraps
    // From button 8, two steps right go to 0 and then 1, so confirm returns button 1. Back returns
    // the exit button whatever is selected.
    ScriptedReplayViewerControls(MENU_RIGHT);
    ScriptedReplayViewerControls(MENU_RIGHT);
    EXPECT_EQ(gReplaySelectedButton, 1);
    EXPECT_EQ(ScriptedReplayViewerControls(MENU_CONFIRM).activate, 1);
    EXPECT_EQ(ScriptedReplayViewerControls(MENU_BACK).activate, REPLAY_BUTTON_EXIT);
    // Start pauses within the call itself, without a separate ActivateReplayButton.
    ScriptedReplayViewerControls(MENU_START);
    EXPECT_TRUE(gReplayPaused);
    EXPECT_EQ(ScriptedReplayViewerControls(-1).activate, -1);
    // Put back by hand so that the rate does not depend on the fixture's reset to be gone for
    // later tests.
    gReplayScriptedRate = 0.0f;
}

TEST_F(ReplayViewer, TitleShowsBothTimesAndTheName)
{
    wchar_t title[160];
    // 83042 ms is 1 min 23.042 s and 605999 ms is 10 min 5.999 s. Minutes and seconds are padded
    // to two digits and milliseconds to three.
    FormatReplayTitle(83042, 605999, "Rook", title, 160);
    EXPECT_STREQ(title, L"Replay   01:23.042 / 10:05.999   Rook");
}

} // namespace

namespace {

TEST(ReplayViewerSounds, OnlyEventsTheMixerCanTakeArePlayed)
{
    struct Case { int32_t sound, volume, player; bool slotHasCar, playable; };
    // Most rows sit on both sides of an edge: sound 41 plays and 42 does not, 247 plays and 248
    // does not. Volume must lie within 0 to 127. Player -1 plays without a car, players up to 29
    // need a car in their slot, and -2 and 30 are refused even with one.
    const Case cases[] = {
        {0, 0, -1, false, true},     {41, 127, -1, false, true},   {42, 64, -1, false, false},
        {-1, 64, -1, false, false},  {128, 64, -1, false, true},   {129, 64, -1, false, true},
        {130, 64, -1, false, false}, {200, 64, -1, false, true},   {247, 64, -1, false, true},
        {248, 64, -1, false, false}, {400, 64, -1, false, true},   {456, 64, -1, false, true},
        {457, 64, -1, false, false}, {7, -1, -1, false, false},    {7, 128, -1, false, false},
        {15, 100, 3, true, true},    {15, 100, 3, false, false},   {7, 100, 29, true, true},
        {7, 100, 30, true, false},   {7, 100, -2, true, false},
    };
    for (const Case& c : cases) {
        // The remaining fields are the same in every case, so only sound, volume, player and slot
        // can decide the result.
        const ReplaySoundEvent e{c.sound, 22050, c.volume, 0.0f, 0.0f, 0.0f, c.player, 0};
        EXPECT_EQ(IsPlayableReplaySound(e, c.slotHasCar), c.playable)
            << c.sound << " " << c.volume << " " << c.player << " " << c.slotHasCar;
    }
}

} // namespace

namespace {

// The prefetch reaches frames and time only through the three functions below, which keep their
// state in these globals. The clock moves only when a frame is read, by the set cost, so the time
// limit is tested without real timing.
std::vector<int32_t> gPrefetchReads;
std::vector<int32_t> gPrefetchCached;
double gPrefetchClockMs = 0.0;
double gPrefetchReadCostMs = 0.0;

bool FakeCached(int32_t f) { return std::find(gPrefetchCached.begin(), gPrefetchCached.end(), f) != gPrefetchCached.end(); }
void FakeRead(int32_t f)
{
    gPrefetchReads.push_back(f);
    gPrefetchClockMs += gPrefetchReadCostMs;
}
double FakeElapsed() { return gPrefetchClockMs; }

TEST(ReplayViewerPrefetch, ReadsAtMostThreeUncachedFramesOfThePreviousBlockWithinOneMillisecond)
{
    struct Case { int32_t frameIndex; uint64_t stateBytes; std::vector<int32_t> cached; double readCostMs;
                  std::vector<int32_t> reads; };
    // Blocks hold 48 frames. Frame 100 lies in the block from 96, so reading starts at 48; frame
    // 95 lies in the block from 48, so it starts at 0. The size limit is on 96 states: 96 * 349525
    // = 33554400 bytes fits in 32 MiB (33554432), and one byte more per state gives 33554496,
    // which does not.
    const Case cases[] = {
        {100, 1000, {}, 0.0, {48, 49, 50}},
        {96, 1000, {}, 0.0, {48, 49, 50}},
        {95, 1000, {}, 0.0, {0, 1, 2}},
        {47, 1000, {}, 0.0, {}},                            // no block before the first
        {-1, 1000, {}, 0.0, {}},
        {100, 349526, {}, 0.0, {}},                         // 96 states above 32 MiB
        {100, 349525, {}, 0.0, {48, 49, 50}},
        {100, 1000, {48, 50, 51}, 0.0, {49, 52, 53}},       // cached frames are not read again
        {100, 1000, {}, 0.6, {48, 49}},                     // the millisecond runs out
    };
    for (const Case& c : cases) {
        gPrefetchReads.clear();
        gPrefetchCached = c.cached;
        gPrefetchClockMs = 0.0;
        // At 0.6 ms a read, the clock shows 0.6 after the first and 1.2 after the second, so the
        // third is not started. A read may therefore run past the limit, but none begins after it.
        gPrefetchReadCostMs = c.readCostMs;
        const int32_t n = PrefetchReplayBlockBefore(c.frameIndex, c.stateBytes, {FakeCached, FakeRead, FakeElapsed}, 1.0);
        EXPECT_EQ(gPrefetchReads, c.reads) << c.frameIndex << " " << c.stateBytes;
        // The return value counts the frames actually read; cached frames that were skipped are
        // not included.
        EXPECT_EQ(n, int32_t(c.reads.size()));
    }
}

} // namespace
