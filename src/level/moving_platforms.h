// Moving platforms: animated objects with collision carry what lies on them.
// An object keeps its current pose (body pos, matrix) and the pose of the
// previous update (prevPos, prevMatrix). Local coordinates of a point a for a
// pose (p, R): the dot products of (a - p) with the rows of R.
#pragma once
#include "platform/vector3.h"

struct WORLD_OBJECT;
struct SKID_MARK;

// Moves the point in place from the object's previous pose to its current one.
void CarryPointWithMovingObject(const WORLD_OBJECT* object, VECTOR3* point);
// Velocity of a point of the object: for an animated object the point's move
// since the previous pose over gFrameDt (0 when gFrameDt <= 0); for any other
// object angVel x (a - pos) + vel.
void GetMovingObjectPointVelocity(const WORLD_OBJECT* object, const VECTOR3* point, VECTOR3* out);
// Stores the mark's corners in the axes of the object it lies on (if any).
void UpdateContactLocalPoints(SKID_MARK* mark);
// After the object moved: the live skid marks on it and the wheel contacts
// that name it follow it.
void CarryRidersWithMovingObject(const WORLD_OBJECT* object);
