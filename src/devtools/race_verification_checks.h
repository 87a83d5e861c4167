// The built-in checks of the race test commands. Each drives real game code on
// the running race, prints its "PASS …" line when it holds and throws its
// message when it does not.
#pragma once
#include <cstdint>

struct PLAYER_SLOT;

// "TEST_SPLIT_BACKDROP_BOMB": a bomb that detonates while a split-screen
// launch is set up over the background race uses no split-screen camera.
void TestSplitBackdropBomb();
// "CHECK_FRUSTUM": camera culling agrees with the viewport, and the aspect
// correction keeps the baseline view.
void CheckViewportFrustum();
// "CHECK_ARROW_TIMING": the HUD's direction arrow animates in real time.
void CheckArrowTiming();
// "CHECK_BATTLE_TIMING": the Battle Tag countdown counts real milliseconds.
void CheckBattleTiming();
// The real length of frame 1, 2, ... at `rate` frames per second in whole
// milliseconds: floor(k 1000 / rate) - floor((k - 1) 1000 / rate), so that
// every second of frames adds up to exactly 1000.
uint32_t BattleCheckFrameMs(int32_t frame, int32_t rate);
// "CHECK_DEBUG_SWITCH": the console's live car switch.
void CheckDebugCarSwitch();
// "DEBUG_FINISH_RACE": the console's /finishrace keeps the standings, once.
void CheckDebugFinishRace();
// "TEST_TRIAL_REPOSITION": aborted time-trial attempts never become a ghost.
void TestTrialReposition();
// One sample of that check: the race clock at `clockMs`, the local car's body
// at x, then one ghost sample; throws "Trial regression sample was not
// recorded" when the recording took none.
void CaptureTrialSample(PLAYER_SLOT* local, float x, uint32_t clockMs);
