// Checks of the scene renderer's per-frame code that no single frame shows.
// Each prints its PASS line on the standard output stream or throws
// std::runtime_error with what went wrong.
#pragma once
#include <cstdint>

#include "scene/world_callbacks.h"

struct RendererFacade;
struct WORLD_MESH;
struct WORLD_OBJECT;
struct CAMERA;

// Flickering lights take 60 decisions a second of frame time at any frame
// rate, none while paused, and a light with divisor 0 still toggles.
void TestLightFlicker();

// A water volume deforms exactly the world meshes and drawn models that reach
// into it, and composes its wave with other deformations.
void TestWaterRendering();
// The world meshes, render context, camera, wall clock and wave that the
// water check points elsewhere, put back also when it fails.
struct RestoreWaterFixtureGlobals {
    WORLD_MESH* meshes;
    int32_t meshCount;
    WORLD_MESH** drawList;
    WORLD_RENDER_CONTEXT context;
    CAMERA* camera;
    uint32_t wallTimeMs;
    float wobble[9];
    RestoreWaterFixtureGlobals();
    ~RestoreWaterFixtureGlobals();
    RestoreWaterFixtureGlobals(const RestoreWaterFixtureGlobals&) = delete;
    RestoreWaterFixtureGlobals& operator=(const RestoreWaterFixtureGlobals&) = delete;
};

// A car's environment map rolls with its physical travel only.
void TestEnvironmentRolling();
// The active object list and the environment-mapping option, put back also
// when the rolling check fails.
struct RestoreObjectListAndEnvOption {
    WORLD_OBJECT* list;
    WORLD_OBJECT* tail;
    int32_t count;
    int32_t envMapping;
    RestoreObjectListAndEnvOption();
    ~RestoreObjectListAndEnvOption();
    RestoreObjectListAndEnvOption(const RestoreObjectListAndEnvOption&) = delete;
    RestoreObjectListAndEnvOption& operator=(const RestoreObjectListAndEnvOption&) = delete;
};

// On a mirrored track a model drawn inside a mirror-plane scope looks as on
// the plain track, and the scope does not leak into the next draw. Needs the
// generated models/go3.m.
void TestMirroredModels(RendererFacade& renderer);

// The model drawer's pixels on the GPU (after the four checks above): signed
// lighting, the capture, rigid local and immutable caches against the
// immediate path, prop opacity, the ghost fade and the translucent
// environment layer. gRenderTestMode is 1 while it runs.
void TestModelRendering(RendererFacade& renderer);
