// What the menu-script checks read of the race session. Each function throws
// ks::NotInBuild while its part of the session is a stand-in, so that a check
// never passes on a value nobody made. The Require… functions carry no value:
// they only say that their part runs, and the built part defines them empty.
#pragma once
#include <cstdint>

#include "platform/vector3.h"
#include "race/progress_flags.h"   // AllCupLevelsHaveFlag20: every level of the cup has its cup completed

struct PLAYER_SLOT;

// The race load and the race frame: the race the frame loop runs is loaded and
// updated ("race-camera", "single-settings-race", "fade-from-menu-race").
void RequireRaceFrame();
// The race behind the menus with its cinematic cuts (the "backdrop-" checks).
void RequireBackgroundRace();
// The reposition fades of split-screen races ("fade-reset-", "split-reset-").
void RequireSplitResetFade();
// The end of a championship: the podium is prepared, shown and left ("cup-").
void RequirePodiumCeremony();

bool IsStandingsListOn();                  // the race HUD's standings list is switched on
bool IsLevel20Unlocked();                  // level 20 joins the championship levels
bool IsCupResultWon();                     // the finished cup was won
int32_t GetCupResultPlayerPlace();         // the player's final place in it, from 1
int32_t GetPodiumAnimatedCarCount();       // podium cars that are animating
void TestPodium();                         // the podium's self-test; throws its message
bool IsCarBodyModelLoaded(const PLAYER_SLOT* player);  // the player's car body model is loaded
// The camera being drawn (gCurrentCamera, which must exist): it follows an
// object, and where it stands.
bool CurrentCameraHasTarget();
VECTOR3 GetCurrentCameraPosition();
// The background race's camera scenario: prints its lines, throws its
// messages and returns the largest cut gap.
float TestBackdropCinematicCamera();

// --- What the race test commands set up in the race session ------------------------
// The split-screen draw runs: it reads the second view's fixed camera
// (gRaceTestViews).
void RequireSplitRaceDraw();
// The race HUD's blink of a beaten time-trial challenge, in milliseconds.
void SetChallengeBeatenBlink(int32_t ms);
// The tries the running championship has left.
void SetChampionshipTriesLeft(int32_t tries);
