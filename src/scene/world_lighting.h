// Light on the world meshes and track instances. Lights that never change are
// baked once at race load into the stored corner colours of the world meshes
// and of every track instance's own colour buffers; live lights reach a world
// mesh every frame through the world-pass hooks: LightWorldMesh writes the
// vertices' light sums, CountLightsOnWorldMesh only gathers the lights for
// the shader.
//
// The kinds omni, omni facing, spot and spot facing share the integer rule of
// scene/dynamic_lights.h; other kinds bake and add nothing. Main thread only.
#pragma once
#include <cstdint>

struct LIGHT;
struct WORLD_MESH;

// Adds the light to the corner colours of every world mesh it reaches, each
// byte held to 0..255. Nothing for a free light.
void BakeLightIntoWorld(const LIGHT* light);
// Advances gWorldRevision (also for a free light), then adds the light to the
// own colour buffers of every track instance it reaches, in the instance's
// frame, except instances flagged 0x02 or 0x08.
void BakeLightIntoInstances(const LIGHT* light);

// The world-pass hook: the first light of the world-light list that reaches
// the mesh sets every vertex's sums, later ones add. Returns how many lights
// reached the mesh (0 with dynamic lights off); the sums of a mesh no light
// reaches keep their previous values.
uint32_t LightWorldMesh(WORLD_MESH* mesh);
// The world-pass hook for shader lighting: gathers the lights that reach the
// mesh into gGatheredLights and returns their number; no colour changes.
uint16_t CountLightsOnWorldMesh(WORLD_MESH* mesh);

// The race load's baking of the level lights: every light slot in use that
// does not flicker is baked into the world (while in the world list, which it
// then leaves) and the instances, and freed unless it also lights models.
void BakeLevelLights();
