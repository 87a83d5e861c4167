// Stand-ins until these parts of the menus and the frontend are built: every
// check that reads them reports them as not available.
#include "frontend/menu_checks.h"

#include "platform/not_in_build.h"

void RequireIntroScene() { throw ks::NotInBuild("the intro scene"); }
