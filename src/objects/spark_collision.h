// The collisions of one spark in UpdateSparks: with the objects of this
// frame's index and with the polygons of its collision-grid cell. Each returns
// whether the spark hit something (its position and velocity then changed).
// Under KESTRUNE_VERIFY_SPARKS each is checked against a full scan. Internal
// to the sparks.
#pragma once
#include <cstdint>

#include "objects/sparks.h"

// Hits since the last reset (the sparks' own statistics).
struct SPARK_COLLISION_STATS {
    int64_t objectHits;
    int64_t worldHits;
};
extern SPARK_COLLISION_STATS gSparkCollisionStats;

bool CollideSparkWithObjects(SPARK* spark);
bool CollideSparkWithWorld(SPARK* spark, const VECTOR3& oldPosition);

// The full scans the checks compare with (all active objects; every polygon
// of the cell).
bool CollideSparkWithObjectsFullScan(SPARK* spark);
bool CollideSparkWithWorldFullScan(SPARK* spark, const VECTOR3& oldPosition);

// Forgets the KESTRUNE_VERIFY_SPARKS switch: the next collision reads it again
// (tests).
void ResetSparkVerifySwitch();
