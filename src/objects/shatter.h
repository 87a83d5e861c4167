// The shattering model (object type 31): a model broken into a shower of
// small quads, one per polygon corner, that fly outward from the model's
// origin, tumble, fall and fade out within two seconds. The init cuts the
// model given in a model record; the fragments are a model of their own in
// the object's private block, moved in place each frame and drawn as one.
#pragma once
#include <cstdint>

#include "level/models.h"
#include "objects/world_object.h"

constexpr int32_t OBJECT_TYPE_SHATTER = 31;
constexpr float SHATTER_LIFETIME = 2.0f;   // seconds; the object goes in the first frame past it

struct SHATTER_MOTION {
    VECTOR3 velocity;          // units per second
    VECTOR3 spin;              // revolutions per second about x, y and z
};

// The private block, allocated by the init in one piece: this header, then
// P polygons, 4 P colours, 4 P vertices and P motions, P being 4 per source
// quad and 3 per source triangle.
struct SHATTER_DATA {
    float age;                 // seconds since creation
    MODEL fragments;           // the source's header with the fragment arrays
    uint32_t fadeColour;       // envColour bytes 0..2 scaled by the fade; byte 3 0
    SHATTER_MOTION* motion;
};

// Fragments a source model gives: 4 per quad, 3 per triangle.
int32_t ShatterFragmentCount(const MODEL* source);
// Cuts the record's model into fragments (1), or 0 when the block cannot be
// had. The fragments keep the source model's axes: the orientation becomes
// the identity.
int InitShatter(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Once a frame: fade, tumble, fall; destroyed once its age passes 2 s.
void UpdateShatter(WORLD_OBJECT* object);
// Once a view: the fragment model at the object's pose.
void DrawShatter(WORLD_OBJECT* object);
