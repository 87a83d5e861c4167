// Drawing state shared by the scene drawers of one view: the global opacity
// and fade plane, the overlay and silhouette switches, the world presence
// flags of the frame transparency list, the light-list revision and the
// frame's face statistics. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/maths.h"

// Everything drawn fades with its distance from this plane while its distance
// is above 0 (PushFadePlane / PopFadePlane).
struct FADE_PLANE {
    VECTOR3 point;
    VECTOR3 normal;
    float distance;           // <= 0: off
};
extern FADE_PLANE gFadePlane;
extern float gModelOpacity;           // 1 = opaque; below 1 every face is drawn translucent
extern uint8_t gSilhouetteMode;       // faces drawn as additive dark silhouettes

// The plane, opacity and silhouette switch as PushFadePlane found them.
struct FADE_PLANE_STATE {
    FADE_PLANE plane;
    float opacity;
    uint8_t silhouette;
};
// Saves the fade state; with distance > 0 the plane through `point` with
// `normal` becomes current and the opacity drops just below 1, so everything
// drawn until the pop is translucent and fades with its distance from the
// plane. Every push is followed by its pop in the same drawer.
void PushFadePlane(FADE_PLANE_STATE* saved, float distance, const VECTOR3* point, const VECTOR3* normal);
void PopFadePlane(const FADE_PLANE_STATE* saved);
extern uint8_t gOverlayNoDepth;       // faces drawn without depth test

// A world mesh set is attached to the render world (fog on, faces may queue).
extern uint8_t gWorldDataPresent;
// The render-world-only pass opened the frame transparency list.
extern uint8_t gFaceQueueOpen;
// The model-rendering self-test runs (flat visibility, no glass).
extern int32_t gRenderTestMode;
// The track editor is open: the props it shows change without a world
// revision, so static-mesh draws validate their geometry in full.
extern int32_t gEditorSceneOpen;
// Advanced whenever the world-light list or the frame lists change; light
// snapshots keyed by it stay valid while it holds.
extern uint32_t gLightListRevision;

// Frame statistics read by the scripted scenarios; cleared by
// ResetFrameRenderLists.
extern size_t gHiddenFaceCount;
extern size_t gEnvFaceCount;
extern size_t gReflectedFaceCount;
extern size_t gTransparentFaceCount;
extern size_t gRippleUpdateCount;
