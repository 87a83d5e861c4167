// The sky check of the "--test-sky" scenario: cloud seeding over poisoned
// memory, sky reloads across a day, a night and a custom level, camera
// orientations that must leave no hole, texture slots that must not leak into
// the sky, and the clouds' cut-out.
//
// TestSky saves the level information, the rocking gravity and the view's
// fog-box flag, installs the object types, runs the four steps on level
// "levels/track_03" and the three sky levels, frees the sky, restores what it
// saved and prints "PASS sky: 128 poisoned-memory cloud seeds, nine reloads,
// day/night/custom assets, 144 camera orientations, shared-slot isolation,
// cloud cutouts". Every failure throws a runtime error with its message (and
// the scene is restored the same way). The steps are public so that the ones
// that need no level object can be checked on their own.
#pragma once
#include <cstdint>
#include <vector>

struct RendererFacade;
struct WORLD_OBJECT;

void TestSky(RendererFacade& renderer);

// 1. Seeds 0..127 of the presentation stream, each over cloud records filled
//    with 0xCD: "Cloud initialization failed", "Uninitialized cloud rendered",
//    "Exploded cloud geometry", "Unused cloud retained previous level
//    geometry", "No clouds generated". Needs the cloud object.
void CheckCloudSeeds();
// 2. Three passes over "track_00" (variant 3), "track_20" (variant 4) and
//    "marlowisk" (variant 3): "Sky test could not load all six faces", "Sky
//    changed after level transition", "Shared texture slots overwrote sky",
//    "Sky clipping left a hole in the viewport", "Glimvale reused daylight sky".
void CheckSkyReloads(RendererFacade& renderer);
// 3. One cloud quad over the whole view on "track_03": "Cloud cutout alpha
//    missing", "Loading screen slot overwrote clouds".
void CheckCloudCutout(RendererFacade& renderer);

// Points gLevelInfo's folder and path at levels/<folder>.
void SetSkyTestLevel(const char* folder);
// One frame seen from the origin at a yaw and a pitch (turns): magenta clear
// colour, DrawSky, then DrawClouds of the object when one is given. Returns
// the frame's pixels (RGBA, top row first); the view is restored afterwards.
std::vector<uint8_t> RenderSkyTestFrame(RendererFacade& renderer, float yaw, float pitch,
                                        const WORLD_OBJECT* clouds);
