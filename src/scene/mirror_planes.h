// Reflections and facing:
//  - the object mirror plane: on a mirrored track, models drawn between a push
//    and its pop are reflected through the pushed plane (elsewhere a push only
//    saves and deactivates, so drawers run the same code either way);
//  - the facing test of render polygons, which flips for reflected faces and
//    on mirrored tracks and never culls double-sided faces;
//  - the frontend and intro world's faces: baked level lights and the
//    reflected copies of the faces standing over a mirror region.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct RenderPoly;
struct RenderWorldHolder;

struct MIRROR_PLANE {
    VECTOR3 normal;           // unit normal
    VECTOR3 point;            // a point of the plane
    int32_t active;           // 1 while a plane applies
};
extern MIRROR_PLANE gMirrorPlane;

// Saves gMirrorPlane into `saved`; on a mirrored track the plane through
// `point` with the normalised `normal` becomes current, elsewhere the plane is
// only deactivated.
void PushMirrorPlane(MIRROR_PLANE* saved, const VECTOR3* normal, const VECTOR3* point);
void PopMirrorPlane(const MIRROR_PLANE* saved);
// v - 2 (v . n) n with the current normal (orientation rows; positions are
// reflected by the caller relative to the plane's point).
void ReflectThroughMirrorPlane(VECTOR3* v);

// The facing data of one face: corner 0 and the (unnormalised) normals of the
// triangles 0 1 2 and, for a quad, 0 2 3.
struct FACE_FACING {
    VECTOR3 origin;
    VECTOR3 normalA;
    VECTOR3 normalB;
};

void ComputeFaceNormals(const RenderPoly& poly, FACE_FACING* normals);
// Facing data of a polygon: origin and normals.
FACE_FACING MakeFaceFacing(const RenderPoly& poly);
// True when the eye sees the back of both triangles (both products of
// eye - origin with the normals above 0; below 0 when flipped). Zero or mixed
// signs are never culled.
bool FacesAwayFromEye(const VECTOR3& origin, const FACE_FACING& normals, bool isQuad, bool flip, const VECTOR3& eye);
// The facing test of one polygon against gViewEye.
bool IsRenderPolyFacingAway(const RenderPoly& poly);

// Bakes the lights into the frontend or intro world's faces and rebuilds its
// reflected copies. In the intro (game mode 11) every call starts again from
// the faces as first loaded, so flickering lights show frame by frame.
void BuildFrontendMirrorFaces(RenderWorldHolder& holder);
