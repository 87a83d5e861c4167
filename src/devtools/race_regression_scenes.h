// The race regressions of the race fixtures and scenes, and the large track's
// collision check every race step runs (race_regression_scenes.cpp). Each
// throws std::runtime_error with its message on the first failed check and
// prints its PASS line when it holds. Main thread only.
#pragma once
#include <string>

void TestWetSpray(const std::string& text);             // race-wet-spray
void TestWorldEnvironment(const std::string& text);     // race-world-env...
void TestRoofCollision(const std::string& text);        // race-roof-...
void TestOspelGrid(const std::string& text);            // race-ospel-grid...
void TestAnimatedTrackTextures(const std::string& text);// race-tail-...
void TestFairground(const std::string& text);           // race-fairground...
void TestPlatformCycle(const std::string& text);        // race-platform-cycle
void TestHollendunePetals(const std::string& text);     // race-hollendune-petals
void TestPianoOverlays(const std::string& text);        // race-piano-...
void TestSceneRender(const std::string& text);          // race-garden-render, race-museum-render
void TestTrackAddressing(const std::string& text);      // corvelline-...

// The sound scenario race-fairground runs first: the impact sounds of five
// cross-track props, then the tyre and scrape sounds of every surface twice
// over on a car of its own.
void TestSurfaceSounds();

// The world collision polygons the large track (Glenhallow) holds.
constexpr int kLargeTrackWorldPolys = 32893;
// race-glenhallow-...: the world and instance polygons were read whole and
// the collision grid reaches past 16-bit indices and into the instances.
void CheckLargeTrackCollision(const std::string& text);
