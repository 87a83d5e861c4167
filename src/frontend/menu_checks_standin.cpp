// Stand-ins until these parts of the menus and the frontend are built: every
// check that reads them reports them as not available.
#include "frontend/menu_checks.h"

#include "platform/not_in_build.h"

void RequireFrontendChoice() { throw ks::NotInBuild("the frontend choice menu"); }
void RequireIntroScene() { throw ks::NotInBuild("the intro scene"); }
bool MenuPageShowsProgressTable() { throw ks::NotInBuild("the progress table"); }
