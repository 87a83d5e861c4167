// The checks a track passes before it is saved, test-driven or exported: its
// name, its pickups and the closed circuit its modules form. The trace also
// gives the route the export turns into the level's start and AI data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor_assets.h"
#include "editor/editor_track.h"
#include "platform/vector3.h"

namespace ks_editor {

constexpr size_t kMaxRouteNodes = 1023;

struct EditorRoute {
    std::vector<RouteSection> sections;   // world coordinates, in driving order from the start grid
    std::vector<VECTOR3> nodes;           // route points in driving order
    VECTOR3 startPosition{};              // the start grid cell's centre at its elevation
    int32_t startRotation = 0;
};

// "Use a track name of 1-24 characters." / "Use letters, numbers and simple
// punctuation in the name."
void ValidateTrackName(const std::string& name);
// "Maximum 192 pickups per track." / "Invalid pickup position."
void ValidatePickups(const EditorTrack& track);
// Whether a pickup lies inside the track's grid (all values finite).
bool IsValidPickupPosition(const EditorTrack& track, const VECTOR3& p);

// A section of a module anchored at (x, y) in world coordinates.
RouteSection WorldSection(const RouteSection& local, const EditorCell& cell, int32_t x, int32_t y);
// Traces the one closed circuit of the track's modules (gEditorAssets).
EditorRoute TraceCircuit(const EditorTrack& track);

// A 5 x 5 ring of 16 modules round a start grid at (5, 7), "First circuit".
EditorTrack BuildStarterCircuit();
// Places `module` at (x, y), elevation 0, turned so that the ends of its first
// section lie on the module-local points p1 and p2 (x, z; y 0).
void OrientStarterModule(EditorTrack& track, int32_t x, int32_t y, int32_t module, VECTOR3 p1, VECTOR3 p2);

} // namespace ks_editor
