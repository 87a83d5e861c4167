// Stand-ins until these parts of the menus and the frontend are built: every
// check that reads them reports them as not available.
#include "frontend/menu_checks.h"

#include "platform/not_in_build.h"

static const char kMenuPages[] = "the menu pages";
static const char kCarPreview[] = "the car preview";
static const char kFrontendCamera[] = "the frontend camera";

void RequireMenuPages() { throw ks::NotInBuild(kMenuPages); }
void RequireTextEntry() { throw ks::NotInBuild("the text entry and name wheel"); }
void RequireFrontendChoice() { throw ks::NotInBuild("the frontend choice menu"); }
void RequireLoadingScreen() { throw ks::NotInBuild("the loading screen"); }
void RequireFadeOverlay() { throw ks::NotInBuild("the fade overlay"); }
void RequireIntroScene() { throw ks::NotInBuild("the intro scene"); }
int32_t GetMenuRowCount() { throw ks::NotInBuild(kMenuPages); }
int32_t GetMenuRowKind(int32_t) { throw ks::NotInBuild(kMenuPages); }
float GetMenuWidth() { throw ks::NotInBuild(kMenuPages); }
float GetMenuMeasuredWidth() { throw ks::NotInBuild(kMenuPages); }
bool IsMainMenuPageCurrent() { throw ks::NotInBuild(kMenuPages); }
bool MenuPageShowsProgressTable() { throw ks::NotInBuild("the progress table"); }
bool IsHudValueRow() { throw ks::NotInBuild(kMenuPages); }
bool IsSteeringAssistRowSelected() { throw ks::NotInBuild(kMenuPages); }
bool IsTextEntryActive() { throw ks::NotInBuild("the text entry and name wheel"); }
bool IsRememberedCarSelected() { throw ks::NotInBuild(kCarPreview); }
bool CarPreviewOnPlatform() { throw ks::NotInBuild(kCarPreview); }
bool CarPreviewMatchesPlatform() { throw ks::NotInBuild(kCarPreview); }
bool IsSplashScreenCurrent() { throw ks::NotInBuild("the splash screen"); }
void GetFrontendCameraPlacement(VECTOR3&, VECTOR3&) { throw ks::NotInBuild(kFrontendCamera); }
VECTOR3 GetFrontendCameraPositionEntry(int32_t) { throw ks::NotInBuild(kFrontendCamera); }
