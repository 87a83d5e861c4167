/*
 * Turns the editor's grid of placed modules into one closed driving route and throws
 * std::runtime_error with a readable message when a track, name or pickup breaks the rules.
 * TraceCircuit moves the sections of each occupied cell into world space, then walks from the
 * start grid, matching each exit to another section's end, until it is back. BuildStarterCircuit
 * lays a ring of plain modules and runs the same trace over it. Module data comes from the shared
 * gEditorAssets, which must be loaded first.
 */
#include "editor/circuit.h"

#include <cmath>
#include <stdexcept>

#include "editor/module_catalogue.h"
#include "editor/module_grid.h"

namespace ks_editor {

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

float Distance(VECTOR3 a, VECTOR3 b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Height has the wider tolerance, 1 unit against 0.25 in x and z. An elevation step is 125 units,
// so flat neighbours one step apart do not join.
bool Joins(VECTOR3 a, VECTOR3 b)
{
    return std::fabs(a.x - b.x) < 0.25f && std::fabs(a.z - b.z) < 0.25f && std::fabs(a.y - b.y) < 1.0f;
}

void AddNode(std::vector<VECTOR3>& nodes, VECTOR3 p)
{
    // Only the last node is compared, so the route may still pass close to an older one.
    if (!nodes.empty() && Distance(nodes.back(), p) <= 10.0f) return;
    nodes.push_back(p);
}

} // namespace

void ValidateTrackName(const std::string& name)
{
    bool blank = true;
    for (char c : name) blank = blank && c == ' ';
    if (name.empty() || name.size() > 24 || blank) Fail("Use a track name of 1-24 characters.");
    for (char c : name) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7e || c == '\'' || c == '"')
            Fail("Use letters, numbers and simple punctuation in the name.");
    }
}

// Cells are 1000 units wide and centred on multiples of 1000, so a track 10 cells wide covers x
// from -500 to 9500. Up is negative y, which makes 0 the lowest allowed height.
bool IsValidPickupPosition(const EditorTrack& track, const VECTOR3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && p.x >= -500.0f &&
           p.x <= 1000.0f * float(track.width) - 500.0f && p.z >= -500.0f &&
           p.z <= 1000.0f * float(track.height) - 500.0f && p.y >= -2200.0f && p.y <= 0.0f;
}

void ValidatePickups(const EditorTrack& track)
{
    if (track.pickups.size() > size_t(kMaxEditorPickups)) Fail("Maximum 192 pickups per track.");
    for (const VECTOR3& p : track.pickups)
        if (!IsValidPickupPosition(track, p)) Fail("Invalid pickup position.");
}

RouteSection WorldSection(const RouteSection& local, const EditorCell& cell, int32_t x, int32_t y)
{
    // Cell (3, 2) at elevation 2 has its origin at (3000, -250, 2000).
    const VECTOR3 origin{1000.0f * float(x), -125.0f * float(cell.elevation), 1000.0f * float(y)};
    RouteSection s;
    s.centre = RotateOffset(cell.rotation, local.centre, origin);
    s.endA = RotateOffset(cell.rotation, local.endA, origin);
    s.endB = RotateOffset(cell.rotation, local.endB, origin);
    s.size = local.size;
    // An odd rotation turns the section sideways, so its x and z extents trade places.
    if (cell.rotation & 1) std::swap(s.size.x, s.size.z);
    s.size.y += 250.0f;
    return s;
}

EditorRoute TraceCircuit(const EditorTrack& track)
{
    EditorRoute route;
    std::vector<RouteSection> all;
    int startGrids = 0;
    size_t start = 0;
    for (int32_t y = 0; y < kEditorGridMax; ++y)
        for (int32_t x = 0; x < kEditorGridMax; ++x) {
            const EditorCell& cell = track.Cell(x, y);
            if (cell.module == 0) continue;
            if (cell.module < 0 || size_t(cell.module) >= gEditorAssets.modules.size()) Fail("Unknown track module.");
            if (cell.module == kStartGridModule) {
                ++startGrids;
                route.startPosition = {1000.0f * float(x), -125.0f * float(cell.elevation), 1000.0f * float(y)};
                route.startRotation = cell.rotation;
                start = all.size();
            }
            for (const RouteSection& s : gEditorAssets.modules[size_t(cell.module)].sections)
                all.push_back(WorldSection(s, cell, x, y));
        }
    if (startGrids != 1) Fail("Place exactly one Start grid (module 1).");
    if (all.size() < 4 || all.size() > 511) Fail("A race needs a closed circuit of at least four sections.");

    std::vector<bool> passed(all.size(), false);
    size_t current = start;
    // This fixes the driving direction: in at end A of the start section, out at end B.
    VECTOR3 entry = all[start].endA, exit = all[start].endB;
    for (;;) {
        if (passed[current]) Fail("The route joins itself before reaching the start.");
        passed[current] = true;
        route.sections.push_back(all[current]);
        const RouteSection& s = all[current];
        AddNode(route.nodes, entry);
        // The exit is not added, since the next section adds it as its entry. The middle node
        // takes the mean height of both ends, not the height of the centre.
        AddNode(route.nodes, VECTOR3{s.centre.x, (entry.y + exit.y) * 0.5f, s.centre.z});

        size_t next = all.size();
        bool enteredAtA = true;
        // The scan goes on after a match, because a second end at the same exit must be reported
        // as ambiguous.
        for (size_t i = 0; i < all.size(); ++i) {
            if (i == current) continue;
            for (int end = 0; end < 2; ++end) {
                if (!Joins(end == 0 ? all[i].endA : all[i].endB, exit)) continue;
                if (next != all.size()) Fail("Ambiguous connection: two sections use the same exit.");
                next = i;
                enteredAtA = end == 0;
            }
        }
        if (next == all.size()) Fail("The circuit is open or adjacent sections have different heights.");
        current = next;
        entry = enteredAtA ? all[next].endA : all[next].endB;
        exit = enteredAtA ? all[next].endB : all[next].endA;
        if (current == start) {
            // Sections left over at this point belong to a stray piece or a second loop elsewhere
            // on the grid.
            if (route.sections.size() < all.size()) Fail("All driving sections must belong to the same circuit.");
            if (route.nodes.size() >= 1024) Fail("Too many route nodes.");
            return route;
        }
    }
}

// p1 and p2 are relative to the cell's centre and may match the ends in either order. A straight
// therefore fits two rotations, and the lower one is used.
void OrientStarterModule(EditorTrack& track, int32_t x, int32_t y, int32_t module, VECTOR3 p1, VECTOR3 p2)
{
    if (module < 0 || size_t(module) >= gEditorAssets.modules.size() ||
        gEditorAssets.modules[size_t(module)].sections.empty())
        Fail("Cannot orient starter module.");
    const RouteSection& s = gEditorAssets.modules[size_t(module)].sections[0];
    auto near = [](VECTOR3 a, VECTOR3 b) { return Distance(a, b) <= 1.0f; };
    for (int32_t r = 0; r < 4; ++r) {
        const VECTOR3 a = RotateOffset(r, s.endA, {}), b = RotateOffset(r, s.endB, {});
        if ((near(a, p1) && near(b, p2)) || (near(b, p1) && near(a, p2))) {
            PlaceModule(track, gEditorAssets, module, r, 0, x, y);
            return;
        }
    }
    Fail("Cannot orient starter module.");
}

EditorTrack BuildStarterCircuit()
{
    const auto& modules = gEditorAssets.modules;
    int32_t straight = -1, corner = -1;
    for (size_t id = 3; id < modules.size(); ++id) {
        const TrackModule& m = modules[id];
        if (m.placements.size() != 1 || m.sections.size() != 1) continue;
        const RouteSection& s = m.sections[0];
        if (std::fabs(s.endA.y) > 0.1f || std::fabs(s.endB.y) > 0.1f) continue;
        const float dx = std::fabs(s.endA.x - s.endB.x), dz = std::fabs(s.endA.z - s.endB.z);
        // A straight runs along z through the cell's middle, as from (0, 0, -500) to (0, 0, 500).
        // A corner from (0, 0, 500) to (500, 0, 0) has dx = dz = 500. The first id of each kind is
        // kept.
        if (straight < 0 && std::fabs(s.endA.x) < 0.1f && std::fabs(s.endB.x) < 0.1f && dz > 999.0f)
            straight = int32_t(id);
        if (corner < 0 && dx > 499.0f && dz > 499.0f) corner = int32_t(id);
    }
    if (modules.size() <= 3 || straight < 0 || corner < 0) Fail("Theme has no basic circuit modules.");

    EditorTrack track;
    ResetEditorTrack(track);
    track.name = "First circuit";
    // The ring spans cells 5 to 9 on both axes. Each corner opens towards its two neighbours, (5,
    // 5) towards +x and +z, and three modules fill each side, 16 in all.
    OrientStarterModule(track, 5, 5, corner, {0, 0, 500}, {500, 0, 0});
    OrientStarterModule(track, 9, 5, corner, {-500, 0, 0}, {0, 0, 500});
    OrientStarterModule(track, 5, 9, corner, {0, 0, -500}, {500, 0, 0});
    OrientStarterModule(track, 9, 9, corner, {-500, 0, 0}, {0, 0, -500});
    for (int32_t i = 6; i <= 8; ++i) {
        OrientStarterModule(track, i, 5, straight, {-500, 0, 0}, {500, 0, 0});
        OrientStarterModule(track, i, 9, straight, {-500, 0, 0}, {500, 0, 0});
        OrientStarterModule(track, 5, i, i == 7 ? kStartGridModule : straight, {0, 0, -500}, {0, 0, 500});
        OrientStarterModule(track, 9, i, straight, {0, 0, -500}, {0, 0, 500});
    }
    // The returned route is dropped; the call makes a ring that does not close throw here.
    TraceCircuit(track);
    return track;
}

} // namespace ks_editor
