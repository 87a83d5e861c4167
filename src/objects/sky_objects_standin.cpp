// Stand-in until the sky and cloud objects are built: nothing seeds clouds.
#include "objects/sky_objects.h"

#include "platform/not_in_build.h"

int InitCloudObject(WORLD_OBJECT*, const OBJECT_INIT_RECORD*) { throw ks::NotInBuild("the sky and cloud objects"); }
