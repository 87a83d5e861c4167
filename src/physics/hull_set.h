// The collision shape of a body or a loaded model: convex hulls given by their
// face planes, spheres, and an optional polygon mesh, with a box in model axes
// and one in world axes. The model arrays come from the model's .hul file
// (ReadHulls, ReadSpheres) and are shared; a body owns two copies of the
// world-space hulls and spheres (current and previous step) that its
// integrator swaps and rebuilds every step (MoveHullSet) without allocating.
#pragma once
#include <cstdint>
#include <cstdio>

#include "physics/collision_file_format.h"
#include "physics/collision_polys.h"
#include "platform/maths.h"

// One convex hull: its face planes, normals pointing out of the hull.
struct CONVEX_HULL {
    int16_t planeCount;
    PLANE* planes;
    BOUND_BOX box;                 // reset to empty on load; the file's box is never used
};

struct HULL_SET {
    CONVEX_HULL* modelHulls;       // model axes, shared with the model
    CONVEX_HULL* worldHulls;       // world axes, this step (owned by the body)
    CONVEX_HULL* prevWorldHulls;   // world axes, the step before
    int16_t hullCount;
    HULL_SPHERE* modelSpheres;     // model axes, shared with the model
    HULL_SPHERE* worldSpheres;     // world axes, this step (owned by the body)
    HULL_SPHERE* prevWorldSpheres;
    int16_t sphereCount;
    COLL_POLY* modelPolys;         // model axes, owned by whoever loaded them
    COLL_POLY* worldPolys;         // the body's own copy placed in the world
    int32_t polyCount;
    BOUND_BOX modelBox;            // model axes: from the spheres, or set by the object code
    BOUND_BOX worldBox;            // world axes, rebuilt at each move
};

constexpr BOUND_BOX kEmptyBox = {1e6f, -1e6f, 1e6f, -1e6f, 1e6f, -1e6f};

// From a .hul file at its start: the hulls, each with its planes, the file's
// box kept until HullSetBounds. Null with count 0 when the file is short or a
// count is negative or larger than the rest of the file can hold; nothing
// read stays allocated then. Leaves the file at the sphere count.
CONVEX_HULL* ReadHulls(FILE* file, int16_t* count);
// The spheres after the hulls. Null with count 0 for a count that is negative
// or larger than the rest of the file; a failed read keeps those read.
HULL_SPHERE* ReadSpheres(FILE* file, int16_t* count);
// Frees a model hull array from ReadHulls (with its plane buffers).
void FreeHulls(CONVEX_HULL* hulls, int16_t count);

// Model box = the box of the model spheres; every model hull's box empty.
void HullSetBounds(HULL_SET* shape);
// Allocates the body's world copies of the model hulls and spheres (both
// steps) and, when it has polygons, its own copy of them. 0 when memory ran
// out: nothing of the copies stays allocated, except that a failed polygon
// copy only sets the polygon count to 0.
int CopyHullSet(HULL_SET* shape);
// Frees the body's own copies (world hulls, spheres and polygons).
void FreeHullSetCopies(HULL_SET* shape);
// Places the shape: world hulls, both sphere buffers and the world box, no sweep.
void PlaceHullSet(HULL_SET* shape, const VECTOR3* position, const MATRIX3* matrix);
// Moves the shape into the current buffers (the integrator swapped them
// first): the world box also covers the spheres where the current buffer held
// them, two steps back.
void MoveHullSet(HULL_SET* shape, const VECTOR3* position, const MATRIX3* matrix);
