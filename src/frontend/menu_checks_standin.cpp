// Stand-ins until these parts of the menus and the frontend are built: every
// check that reads them reports them as not available.
#include "frontend/menu_checks.h"

#include "platform/not_in_build.h"

static const char kCarPreview[] = "the car preview";

void RequireFrontendChoice() { throw ks::NotInBuild("the frontend choice menu"); }
void RequireIntroScene() { throw ks::NotInBuild("the intro scene"); }
bool MenuPageShowsProgressTable() { throw ks::NotInBuild("the progress table"); }
bool IsRememberedCarSelected() { throw ks::NotInBuild(kCarPreview); }
bool CarPreviewOnPlatform() { throw ks::NotInBuild(kCarPreview); }
bool CarPreviewMatchesPlatform() { throw ks::NotInBuild(kCarPreview); }
