// The editor's theme: units (pieces of textured geometry), modules (units
// arranged on grid cells with their drivable sections) and the room around
// the track. Read from "edit/trackunit.qtu" and "reference-room.bin" beside
// it; the content generator writes the same records (theme_file.h).
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "editor/editor_track.h"
#include "platform/vector3.h"

namespace ks_editor {

// Bits 0..6 of `page`: texture page + 1 (0 untextured, at most 8); bit 7: the
// UV list is walked backwards. Bits 0..1 of `uvRotation`: the UV list entry
// the polygon's first vertex takes.
struct UnitSkin {
    uint8_t page = 0;
    uint16_t uvList = 0;
    uint8_t uvRotation = 0;
};

struct TrackUnit {
    uint16_t meshSet = 0;
    std::vector<UnitSkin> skins;              // one per polygon of visible mesh 1
    std::vector<uint8_t> polygonMaterials;    // one per polygon of the three meshes, in build order
    std::vector<uint16_t> colourIndices;      // one per polygon of visible mesh 1, into colourLists
};

// One unit on one cell of a module, offsets before the module is turned.
struct UnitPlacement {
    uint16_t unit = 0;
    uint16_t rotation = 0;   // quarter turns, added to the cell's
    int16_t dx = 0;
    int16_t dz = 0;
    int16_t elevation = 0;   // levels of 125 units, added to the cell's
};

// A drivable piece in module-local coordinates: the anchor cell's centre at
// the origin, world axes, y down.
struct RouteSection {
    VECTOR3 centre{};
    VECTOR3 size{};
    VECTOR3 endA{};
    VECTOR3 endB{};
};

using ModuleRecord28 = std::array<uint8_t, 28>;

struct TrackModule {
    std::vector<UnitPlacement> placements;   // the footprint, one cell each
    std::vector<RouteSection> sections;
    std::vector<ModuleRecord28> firstRecords;   // stored, not used by the editor
    std::vector<ModuleRecord28> secondRecords;  // stored, not used by the editor
};

struct EditorAssets {
    std::vector<Face> cellFaces;                  // room group 0, laid on every empty cell
    std::vector<Face> roomCollisionFaces;         // the last room group
    std::vector<std::vector<Face>> sceneryGroups; // room groups 1 .. G-2
    float fogFar = 10000.0f;
    float fogNear = 8000.0f;
    uint32_t fogColour = 0;                       // 0x00RRGGBB
    std::vector<VECTOR3> vertices;
    std::vector<std::vector<uint16_t>> polygons;     // 3 or 4 vertex indices
    std::vector<std::vector<uint16_t>> polygonUvs;   // 3 or 4 indices into uvs
    std::vector<std::vector<uint32_t>> colourLists;  // 0..4 vertex colours
    std::vector<std::vector<uint16_t>> meshes;       // low 15 bits: polygon index; bit 15 a carried flag
    std::vector<std::vector<uint16_t>> meshSets;     // 3 mesh indices: visible 0, visible 1, collision
    std::vector<std::pair<float, float>> uvs;
    std::vector<TrackUnit> units;
    std::vector<TrackModule> modules;
};

// The loaded theme; empty (default fog) until the editor opens.
extern EditorAssets gEditorAssets;

// Reads the theme file at `themePath` and "reference-room.bin" beside it.
// Throws std::runtime_error with the first problem's message; the caller
// installs the result, so a failed load leaves its theme as it was.
EditorAssets LoadEditorAssets(const std::filesystem::path& themePath);
// Loads the theme into gEditorAssets; on failure throws and leaves it as it was.
void ReloadEditorAssets(const std::filesystem::path& themePath);

// The two halves of the load on bytes already in memory. The theme is read
// and its indices checked; the room is read into an assets record whose
// theme half is already filled.
void ParseEditorTheme(std::span<const uint8_t> bytes, EditorAssets& assets);
void ParseEditorRoom(std::span<const uint8_t> bytes, EditorAssets& assets);

} // namespace ks_editor
