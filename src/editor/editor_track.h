// The track editor's document: a grid of up to 64 x 64 cells on which theme
// modules are anchored, the pickups and the placed objects, plus the flat
// polygon record every editor geometry builder produces.
//
// Frame: cell (x, y) is centred on world (1000 x, 0, 1000 y) and covers 500
// units to each side; rows run along world z. Elevation level L lies at
// world y = -125 L (y points down).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vector3.h"

namespace ks_editor {

constexpr int kEditorGridMax = 64;
constexpr int kEditorCellCount = kEditorGridMax * kEditorGridMax;
constexpr int kMaxEditorPickups = 192;
constexpr int kMaxPlacedObjects = 512;
constexpr float kCellSize = 1000.0f;
constexpr float kElevationStep = 125.0f;
constexpr int kMaxElevation = 16;

// One grid cell; only a module's anchor cell holds it, the other cells of its
// footprint stay {0, 0, 0}.
struct EditorCell {
    int32_t module = 0;     // theme module id; 0 is no module
    int32_t rotation = 0;   // quarter turns 0..3
    int32_t elevation = 0;  // levels of 125 units, 0..16
    bool operator==(const EditorCell&) const = default;
};

// A placed object, and one entry of the object palette.
struct Decoration {
    std::string name;          // at most 160 characters
    std::string modelPath;     // relative, at most 512 characters
    std::string texturePath;   // relative, at most 512 characters
    int32_t category = 0;      // palette category 0..3
    int32_t liveType = -1;     // live object type; -1 is a static model
    int32_t yawSteps = 0;      // steps of 45 degrees, 0..7
    int32_t pitchSteps = 0;    // steps of 45 degrees, 0..7
    std::array<int32_t, 4> flags{};  // 0 variant, 1 second variant, 3 particle rate
    VECTOR3 position{};
};

// One flat polygon of the editor's geometry.
struct Face {
    VECTOR3 positions[4]{};
    float uvs[4][2]{};
    uint32_t colours[4]{};    // ARGB
    int32_t count = 0;        // 3 or 4
    int32_t texturePage = -1; // -1 untextured
    int32_t material = 0;     // surface material of the collision polygon
    int32_t flags = 0;        // world-polygon flags (low 16 bits reach a level)
};

// A value type: copies copy everything; a move takes the name, the pickups
// and the objects (the source keeps an empty name and no pickups or objects)
// and copies the cells.
struct EditorTrack {
    int32_t width = 16;
    int32_t height = 16;
    std::string name = "New track";
    std::array<EditorCell, kEditorCellCount> cells{};  // cell (x, y) at x + 64 y
    std::vector<VECTOR3> pickups;
    std::vector<Decoration> objects;

    EditorTrack() = default;
    EditorTrack(const EditorTrack&) = default;
    EditorTrack& operator=(const EditorTrack&) = default;
    EditorTrack(EditorTrack&& other) noexcept;
    EditorTrack& operator=(EditorTrack&& other) noexcept;

    EditorCell& Cell(int x, int y) { return cells[size_t(x) + size_t(kEditorGridMax) * size_t(y)]; }
    const EditorCell& Cell(int x, int y) const { return cells[size_t(x) + size_t(kEditorGridMax) * size_t(y)]; }
};

// 16 x 16, "New track", every cell empty, no pickups, no objects.
void ResetEditorTrack(EditorTrack& track);

// The track being edited; a fresh 16 x 16 "New track" from start-up.
extern EditorTrack gEditorTrack;

} // namespace ks_editor
