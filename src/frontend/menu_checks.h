// What the menu-script checks read of the menus and the frontend. Each
// function throws ks::NotInBuild while its part is a stand-in, so that a check
// never passes on a value nobody made. The Require… functions carry no value:
// they only say that their part runs, and the built part defines them empty.
#pragma once
#include <cstdint>

#include "platform/vector3.h"

// The menu controller with its pages and rows.
void RequireMenuPages();
// The race choices the menu screens make (gMenuRaceOptions: the chosen track,
// its variant; the session level they start).
void RequireTrackChoice();
// The text entry and the name wheel, and the cheats typed into them.
void RequireTextEntry();
// The options menu's choice of the frontend world behind the menus.
void RequireFrontendChoice();
void RequireLoadingScreen();     // the loading screen with its logo
void RequireFadeOverlay();       // the screen fade drawn over the frame
void RequireIntroScene();        // the 3-D intro drawn with its lights and sparks

int32_t GetMenuRowCount();               // rows of the current page (0 without one)
int32_t GetMenuRowKind(int32_t row);     // a row's kind, its label's text id (3 Options, 5 progress table); -1 outside the rows
float GetMenuWidth();                    // the menu box's width
float GetMenuMeasuredWidth();            // the width its rows measure
bool IsMainMenuPageCurrent();            // the current page is the main menu (title text 0)
bool MenuPageShowsProgressTable();       // the current page has a progress-table row
bool IsHudValueRow();                    // the cursor rests on a HUD settings row
bool IsSteeringAssistRowSelected();      // the cursor row is drawn as the steering-assist row
bool IsTextEntryActive();                // the text-entry dialog or the name wheel takes input
bool IsRememberedCarSelected();          // player 0's stand shows the profile's car
bool CarPreviewOnPlatform();             // the preview car rides its turning platform
bool CarPreviewMatchesPlatform();        // the preview car has landed on its stand
bool IsSplashScreenCurrent();            // the press-start screen is the current screen
// The frontend camera's position and the position of the camera entry it
// moves to; and one entry of the frontend camera positions.
void GetFrontendCameraPlacement(VECTOR3& position, VECTOR3& target);
VECTOR3 GetFrontendCameraPositionEntry(int32_t index);
