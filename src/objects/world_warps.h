// World warps: the shockwave (object type 18) and the bomb blast (type 20)
// bend the scenery around them. Each frame they act, they register one
// world-update callback, which moves the vertices of the world meshes in
// reach into their deformed positions, and one world-render callback, which
// does the same to every model drawn near them (scene/world_callbacks.h). The
// replay viewer registers the same callbacks for the recorded shockwaves and
// blasts it shows.
//
//   callback                list          object     what it reads
//   WarpWorldForShockwave   world update  shockwave  position, SHOCKWAVE radius and warp box
//   WarpMeshForShockwave    world render  shockwave  (objects/shockwave.h)
//   WarpWorldForBlast       world update  bomb       the BOMB_BLAST_WARP head of the
//   WarpMeshForBlast        world render  bomb       bomb's private data (below)
//
// The two warps, for a point at distance d from the centre C:
//   shockwave  pulled toward C by min(d/2, (r - d)/10), only for 0 < d < r;
//              reach of a mesh or model: distance <= r + its radius
//   blast      pushed away from C by g = k (64 - |r - d|) when g > 0 (a shell
//              64 thick on each side of the sphere of radius r), k = (0.5 - age) * 2;
//              reach: distance <= r + its radius + 64
// A world mesh warps from its rest positions on its first warp of a frame
// (deformState bit 0 clear) and from its deformed positions after, so warps
// of several objects compound; a mirror vertex moves as its source vertex
// does. A model warps in its own axes, from rest unless its draw already has
// MODEL_DRAW_DEFORMED; when the warping object is the only render callback of
// the frame, gModelWarp also receives the warp for the shader.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct WORLD_OBJECT;
struct WORLD_MESH;
struct MODEL;

// The head of the bomb's private data that the blast warp reads; the bomb's
// own record begins with these fields, in this order.
struct BOMB_BLAST_WARP {
    float timer;              // exploding: seconds since the explosion (the age)
    float radius;             // the fireball's radius: the middle of the warp shell
    float savedAerial;        // the bomb's own
    VECTOR3 centre;           // the explosion centre
    BOUND_BOX warpBox;        // centre +- (radius + 64), set by the blast
};

constexpr float BLAST_WARP_SHELL = 64.0f;

enum WORLD_WARP_KIND : int32_t {
    WORLD_WARP_PULL = 1,      // the shockwave's
    WORLD_WARP_SHELL = 2,     // the blast's
};

// One warp as the callbacks apply it.
struct WORLD_WARP {
    int32_t kind;             // WORLD_WARP_KIND
    VECTOR3 centre;
    float radius;
    float strength;           // the blast's k; unused by the pull
    BOUND_BOX box;            // the warp box: meshes and models outside it are not looked at
};

// The world-update and world-render callbacks (each takes its object).
void WarpWorldForShockwave(WORLD_OBJECT* object);
void WarpMeshForShockwave(WORLD_OBJECT* object);
void WarpWorldForBlast(WORLD_OBJECT* object);
void WarpMeshForBlast(WORLD_OBJECT* object);

// For a frame the objects' own updates did not run (a viewed replay): the
// warp callbacks of every shockwave (box: its position +- its radius) and of
// every bomb exploding for less than BOMB_WARP_TIME (box: the blast centre +-
// (its radius + 64)), each registered as its own update would, in object list
// order; a full list drops the rest.
void RegisterShownWarps();

// The warp of a shockwave object and of a bomb object in its blast.
WORLD_WARP ShockwaveWarp(const WORLD_OBJECT* shockwave);
WORLD_WARP BlastWarp(const WORLD_OBJECT* bomb);

// Where the warp puts a point (the point itself when it is out of reach).
VECTOR3 WarpPoint(const WORLD_WARP& warp, VECTOR3 point);
// The warp applied to one world mesh (its reach tested first); false when it is
// out of reach and nothing changed.
bool WarpWorldMesh(const WORLD_WARP& warp, WORLD_MESH* mesh);
// The warp applied to the model of gWorldRenderContext; `only` fills gModelWarp.
void WarpRenderedModel(const WORLD_WARP& warp, bool only);
