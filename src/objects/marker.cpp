#include "objects/scenery_fixtures.h"

// The marker keeps every creation default: no model, so its default draw draws nothing.
int InitMarker(WORLD_OBJECT*, const OBJECT_INIT_RECORD*) { return 1; }

// This row is refused by design; the level load carries on without it.
int InitRefusedType(WORLD_OBJECT*, const OBJECT_INIT_RECORD*) { return 0; }
