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

// The cloud object's init on an object whose data holds CLOUD_DATA_SIZE bytes:
// zeroes them, seeds the clouds from the presentation random stream and
// loads the cloud picture (InitClouds). Returns 1.
int InitCloudObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
