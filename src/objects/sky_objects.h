// The sky and cloud objects of outdoor levels: the sky object (row 55) loads a
// sky variant for the level and is not kept; the cloud object (row 38) places
// 64 cloud quads on a 1024-unit sphere around the camera, loads the cloud
// picture and draws the quads with the scene's cloud drawer (scene/sky.h).
#pragma once
#include <cstdint>

#include "objects/world_object.h"
#include "platform/vector3.h"

constexpr int32_t OBJECT_TYPE_CLOUDS = 38;
constexpr int32_t OBJECT_TYPE_SKY = 55;

// One cloud quad, relative to the camera (68 bytes).
struct CLOUD {
    int32_t flags;            // picture cell: bit 0 moves u by one half, bit 1 moves v by one half
    float radius;             // half extent used against overlaps; 0 or less: no cloud, not drawn
    VECTOR3 centre;           // direction x 1024
    VECTOR3 corners[4];
};
static_assert(sizeof(CLOUD) == 68, "a cloud record is 68 bytes");

constexpr int CLOUD_COUNT = 64;
constexpr int32_t CLOUD_DATA_SIZE = CLOUD_COUNT * int32_t(sizeof(CLOUD));   // the cloud object's private data

// Fills the 64 records: the feature cloud (picture cell 3, 192 x 192) low in
// the direction of `look`, then clouds at random over the upper half of the
// sphere that do not overlap an earlier one, from the presentation random
// stream. After 4095 tries the records not placed stay zero (radius 0).
void SeedClouds(CLOUD* clouds, const VECTOR3& look);

// The cloud object's init on an object whose data holds CLOUD_DATA_SIZE bytes:
// seeds the clouds along the object's look axis, loads the cloud picture
// (InitClouds) and draws them with DrawClouds. No collision. Returns 1.
int InitCloudObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);

// The sky object's init: gSkyEnabled = LoadSkybox(p0) (variants 0..4; any
// other loads nothing). Returns 0: the object is not kept.
int InitSkyObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
