// Stand-ins until these parts of the menus and the frontend are built: every
// check that reads them reports them as not available.
#include "frontend/menu_checks.h"

#include "platform/not_in_build.h"

void RequireTextEntry() { throw ks::NotInBuild("the text entry and name wheel"); }
void RequireIntroScene() { throw ks::NotInBuild("the intro scene"); }
bool IsTextEntryActive() { throw ks::NotInBuild("the text entry and name wheel"); }
