/*
 * Edits the modules on the track grid. A module is stored only in its anchor cell; the other cells
 * it covers are worked out from its placements and rotation whenever they are needed, so finding
 * what covers a cell means scanning every anchor. Placing, resizing and moving change a copy and
 * assign it to the track at the end, so an exception leaves the track as it was.
 */
#include "editor/module_grid.h"

#include <stdexcept>

#include "editor/circuit.h"
#include "editor/editor_state.h"
#include "editor/placed_objects.h"

namespace ks_editor {

// Turns an offset by quarter turns: rotation 1 takes (1, 0) to (0, -1). Masking with 3 accepts any
// integer, so -1 acts as 3.
void TurnOffset(int32_t rotation, float& u, float& v)
{
    const float a = u, b = v;
    switch (rotation & 3) {
    case 0: u = a; v = b; break;
    case 1: u = b; v = -a; break;
    case 2: u = -a; v = -b; break;
    default: u = -b; v = a; break;
    }
}

// Only x and z turn; the height offset is added unchanged.
VECTOR3 RotateOffset(int32_t rotation, VECTOR3 offset, VECTOR3 origin)
{
    TurnOffset(rotation, offset.x, offset.z);
    return {origin.x + offset.x, origin.y + offset.y, origin.z + offset.z};
}

// Turns each placement the way TurnOffset does, but in whole cells: placement (0, 2) at anchor (5,
// 5) with rotation 1 covers (7, 5). Elevation has no influence. Cells are checked against the
// largest grid only, so callers must compare them with the track's own size.
std::vector<GridCell> GetModuleFootprint(const EditorAssets& assets, int32_t module, int32_t rotation, int32_t,
                                         int32_t x, int32_t y)
{
    if (module < 0 || size_t(module) >= assets.modules.size()) throw std::runtime_error("Unknown track module.");
    std::vector<GridCell> cells;
    cells.reserve(assets.modules[size_t(module)].placements.size());
    for (const UnitPlacement& p : assets.modules[size_t(module)].placements) {
        int32_t u = p.dx, v = p.dz;
        switch (rotation & 3) {
        case 1: u = p.dz; v = -p.dx; break;
        case 2: u = -p.dx; v = -p.dz; break;
        case 3: u = -p.dz; v = p.dx; break;
        default: break;
        }
        const GridCell c{x + u, y + v};
        if (c.x < 0 || c.y < 0 || c.x >= kEditorGridMax || c.y >= kEditorGridMax)
            throw std::runtime_error("This module extends outside the grid.");
        cells.push_back(c);
    }
    return cells;
}

namespace {

bool Covers(const EditorAssets& assets, const EditorCell& cell, int32_t ax, int32_t ay, int32_t x, int32_t y)
{
    for (const GridCell& c : GetModuleFootprint(assets, cell.module, cell.rotation, cell.elevation, ax, ay))
        if (c.x == x && c.y == y) return true;
    return false;
}

} // namespace

// Clearing the anchor removes the whole module, even if it covers (x, y) with just one cell. Index
// i is row * kEditorGridMax + column, whatever the track's current width.
void RemoveModulesCovering(EditorTrack& track, const EditorAssets& assets, int32_t x, int32_t y)
{
    for (int32_t i = 0; i < kEditorCellCount; ++i) {
        EditorCell& cell = track.cells[size_t(i)];
        if (cell.module == 0) continue;
        if (Covers(assets, cell, i % kEditorGridMax, i / kEditorGridMax, x, y)) cell = EditorCell{};
    }
}

// Returns a copy of the first match in scan order, or a default cell when nothing covers the
// cursor.
EditorCell FindModuleAtCursor()
{
    for (int32_t i = 0; i < kEditorCellCount; ++i) {
        const EditorCell& cell = gEditorTrack.cells[size_t(i)];
        if (cell.module == 0) continue;
        if (Covers(gEditorAssets, cell, i % kEditorGridMax, i / kEditorGridMax, gEditorCursorColumn, gEditorCursorRow))
            return cell;
    }
    return EditorCell{};
}

void PlaceModule(EditorTrack& track, const EditorAssets& assets, int32_t module, int32_t rotation, int32_t elevation,
                 int32_t x, int32_t y)
{
    // The unsigned casts turn negative values into huge ones, so one comparison rejects both ends
    // of the range.
    if (uint32_t(rotation) > 3 || uint32_t(elevation) > uint32_t(kMaxElevation))
        throw std::runtime_error("Invalid module transform.");
    const std::vector<GridCell> cells = GetModuleFootprint(assets, module, rotation, elevation, x, y);
    for (const GridCell& c : cells)
        if (c.x >= track.width || c.y >= track.height) throw std::runtime_error("Module extends outside the grid.");
    EditorTrack copy = track;
    // Every module that overlaps the new footprint goes completely, including its cells outside
    // that footprint.
    for (const GridCell& c : cells) RemoveModulesCovering(copy, assets, c.x, c.y);
    copy.Cell(x, y) = EditorCell{module, rotation, elevation};
    track = std::move(copy);
}

void ResizeEditorGrid(EditorTrack& track, int32_t width, int32_t height)
{
    if (width < 1 || width > kEditorGridMax || height < 1 || height > kEditorGridMax)
        throw std::runtime_error("Grid dimensions must be 1-64.");
    // All cells are scanned, and each module's full footprint is tested, because an anchor inside
    // the new size can still have cells beyond it.
    for (int32_t i = 0; i < kEditorCellCount; ++i) {
        const EditorCell& cell = track.cells[size_t(i)];
        if (cell.module == 0) continue;
        for (const GridCell& c : GetModuleFootprint(gEditorAssets, cell.module, cell.rotation, cell.elevation,
                                                    i % kEditorGridMax, i / kEditorGridMax))
            if (c.x >= width || c.y >= height)
                throw std::runtime_error("Move the track inward before shrinking the grid.");
    }
    for (const VECTOR3& p : track.pickups)
        if (!(p.x <= 1000.0f * float(width) - 500.0f && p.z <= 1000.0f * float(height) - 500.0f))
            throw std::runtime_error("A pickup is outside the smaller grid.");
    EditorTrack copy = track;
    copy.width = width;
    copy.height = height;
    // Needs the copy with its new size already set, so that the objects are checked against the
    // smaller grid.
    ValidatePlacedObjects(copy);
    track = std::move(copy);
}

void MoveEditorTrack(EditorTrack& track, int32_t dx, int32_t dy)
{
    EditorTrack copy = track;
    // Starts from empty cells and reads from the untouched original, so old anchors do not remain
    // and a moved module is not picked up twice.
    copy.cells.fill(EditorCell{});
    for (int32_t i = 0; i < kEditorCellCount; ++i) {
        const EditorCell& cell = track.cells[size_t(i)];
        if (cell.module == 0) continue;
        const int32_t nx = i % kEditorGridMax + dx, ny = i / kEditorGridMax + dy;
        if (nx < 0 || ny < 0 || nx >= track.width || ny >= track.height)
            throw std::runtime_error("Track would leave the grid.");
        // The footprint call itself throws for negative cells; this test covers the right and
        // bottom edges of the current size.
        for (const GridCell& c : GetModuleFootprint(gEditorAssets, cell.module, cell.rotation, cell.elevation, nx, ny))
            if (c.x >= track.width || c.y >= track.height) throw std::runtime_error("Track would leave the grid.");
        copy.Cell(nx, ny) = cell;
    }
    // Pickups and objects use world units, 1000 to a cell, so a move by 2 columns adds 2000 to x.
    // They are validated after the shift, before the track is replaced.
    for (VECTOR3& p : copy.pickups) {
        p.x += 1000.0f * float(dx);
        p.z += 1000.0f * float(dy);
    }
    for (Decoration& o : copy.objects) {
        o.position.x += 1000.0f * float(dx);
        o.position.z += 1000.0f * float(dy);
    }
    ValidatePickups(copy);
    ValidatePlacedObjects(copy);
    track = std::move(copy);
}

} // namespace ks_editor
