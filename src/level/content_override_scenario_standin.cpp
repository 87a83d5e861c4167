// Stand-in until the content override scenarios are built.
#include "level/content_override_scenario.h"

#include "platform/not_in_build.h"

void TestMissingAssets() { throw ks::NotInBuild("the asset override scenario"); }
