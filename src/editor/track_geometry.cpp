/*
 * Builds the drawable or collision faces of a track as groups of polygons. BuildTrackFaces drives
 * the work: it collects each module's faces, lays tiles on the cells no module covers, then fits
 * the room around the grid and repeats its ceiling. The room is modelled for 16 x 16 cells, and
 * the fitting helpers choose per face whether to stretch, shift or re-tile it. Source data is read
 * from gEditorAssets, which must be filled beforehand; faces are copied before they are moved, so
 * the assets stay unchanged.
 */
#include "editor/track_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

#include "editor/module_grid.h"
#include "platform/maths.h"

namespace ks_editor {

namespace {

// Output vertex n takes polygon vertex kVertexOrder[n], which reverses the winding. Index 3 comes
// last so that a triangle, using only the first three entries, does not read a fourth vertex.
constexpr int kVertexOrder[4] = {2, 1, 0, 3};
constexpr uint32_t kUnitGrey = 0xffc0c0c0u;

// Closes the sides of a raised placement with four quads from height h (negative is up) down to y
// = 0. The corners run around the cell, so edge e joins corner e to the next one, and the last
// edge returns to corner 0.
void AddSkirts(std::vector<Face>& out, VECTOR3 origin, int32_t rotation, float h)
{
    const float corners[4][2] = {{-500, 500}, {500, 500}, {500, -500}, {-500, -500}};
    VECTOR3 c[4];
    for (int e = 0; e < 4; ++e) {
        float u = corners[e][0], v = corners[e][1];
        TurnOffset(rotation, u, v);
        c[e] = {origin.x + u, 0.0f, origin.z + v};
    }
    // The upper edge gets lighter with height: h = -1000 gives 128 and h = -2000 gives 192, the
    // limit. The lower edge stays at 64.
    const float g = std::clamp(64.0f - 128.0f * h / 2000.0f, 64.0f, 192.0f);
    // The multiplication copies the grey into red, green and blue: 128 becomes 0x808080.
    const uint32_t upper = uint32_t(g) * 0x010101u | 0xff000000u;
    for (int e = 0; e < 4; ++e) {
        const VECTOR3 a = c[e], b = c[(e + 1) % 4];
        Face f;
        f.count = 4;
        f.positions[0] = {b.x, h, b.z};
        f.positions[1] = {a.x, h, a.z};
        f.positions[2] = {a.x, 0.0f, a.z};
        f.positions[3] = {b.x, 0.0f, b.z};
        f.colours[0] = f.colours[1] = upper;
        f.colours[2] = f.colours[3] = 0xff404040u;
        out.push_back(f);
    }
}

// The zone rule: the reference room's inside stretches, beyond it shifts.
float Zone(float c, int32_t length)
{
    // The pieces meet at both borders, so neighbouring faces do not come apart. With length 8, c =
    // 7500 becomes 3500, c = 15500 becomes 7500 by either formula, and c = 16000 becomes 8000.
    if (c < -500.0f) return c;
    if (c > 15500.0f) return c + float(length - 16) * 1000.0f;
    return (c + 500.0f) * float(length) / 16.0f - 500.0f;
}

// How FitRoomFaces classified a face, which decides the fitting rule. A window is not also marked
// as a wall, and leftWall matters only together with wall.
struct FaceKind {
    bool window = false;
    bool wall = false;
    bool leftWall = false;
};

float FitX(const EditorTrack& t, const FaceKind& k, float x)
{
    // A window gets the same shift at each vertex and so keeps its shape. Width 20 moves it by
    // 3500, width 12 by -4000.
    if (k.window) return x + (t.width >= 16 ? float(t.width - 16) * 875.0f : float(t.width - 16) * 1000.0f);
    // On narrow grids walls slide instead of shrinking. At width 12 the left wall keeps its x and
    // the others move by -4000.
    if (k.wall && t.width < 16) return k.leftWall ? x : x + float(t.width - 16) * 1000.0f;
    return Zone(x, t.width);
}

float FitZ(const EditorTrack& t, const FaceKind& k, float z)
{
    if (k.window) return z + float(t.height - 16) * 1000.0f;
    // The left wall moves half as far as the others, which keeps it centred on the grid: at height
    // 12 it moves by -2000, taking the reference middle z = 7500 to 5500, the middle of 12 cells.
    if (k.wall && t.height < 16) return z + float(t.height - 16) * (k.leftWall ? 500.0f : 1000.0f);
    return Zone(z, t.height);
}

void FitVertex(const EditorTrack& t, const FaceKind& k, VECTOR3& p)
{
    p.x = FitX(t, k, p.x);
    p.z = FitZ(t, k, p.z);
}

// Brightness at distance d beyond the grid's edge: full up to 750, about 0.63 at 1500 and 0 from
// 3000 on. Points inside the grid have a negative d and keep full brightness.
float Fade(float d)
{
    if (d <= 750.0f) return 1.0f;
    if (d <= 1500.0f) return 1.0f - (d - 750.0f) / 750.0f * 0.37254903f;
    return std::max(0.0f, (3000.0f - d) / 1500.0f) * 0.627451f;
}

// Scales the three colour channels, rounding down, and keeps alpha: 0xffc0c0c0 at 0.5 gives
// 0xff606060. A factor within 0..1 is required, or a channel could spill into its neighbour.
uint32_t Dim(uint32_t colour, float f)
{
    const uint32_t r = uint32_t(float((colour >> 16) & 0xff) * f);
    const uint32_t g = uint32_t(float((colour >> 8) & 0xff) * f);
    const uint32_t b = uint32_t(float(colour & 0xff) * f);
    return (colour & 0xff000000u) | (r << 16) | (g << 8) | b;
}

float Axis(const VECTOR3& p, int axis) { return axis == 0 ? p.x : p.z; }
// Returns a reference so that Retile can write the coordinate it works along.
float& Axis(VECTOR3& p, int axis) { return axis == 0 ? p.x : p.z; }

// Re-tiles a textured quad along `axis` (0 x, 2 z); false when the axis needs nothing.
bool Retile(const EditorTrack& t, const FaceKind& k, const Face& face, int axis, std::vector<Face>& out)
{
    // Each return of false comes before anything is added to `out`; FitRoomFaces relies on this
    // when it tries x, then z, then a plain fit.
    const int other = axis == 0 ? 2 : 0;
    float lo = Axis(face.positions[0], axis), hi = lo;
    for (int i = 1; i < 4; ++i) {
        lo = std::min(lo, Axis(face.positions[i], axis));
        hi = std::max(hi, Axis(face.positions[i], axis));
    }
    const float q = hi - lo;
    if (q < 0.01f) return false;
    // Only an upright quad running along the axis gets past this test. A floor quad varies in both
    // x and z and is left to the plain fit.
    for (int i = 1; i < 4; ++i)
        if (Axis(face.positions[i], other) != Axis(face.positions[0], other)) return false;
    // partner[i] is the vertex at the same height on the opposite end. Its texture coordinates are
    // needed to cut a tile short, so a quad without such pairs is refused.
    int partner[4];
    for (int i = 0; i < 4; ++i) {
        partner[i] = -1;
        for (int j = 0; j < 4; ++j)
            if (face.positions[j].y == face.positions[i].y &&
                std::fabs(Axis(face.positions[j], axis) - Axis(face.positions[i], axis)) == q)
                partner[i] = j;
        if (partner[i] < 0) return false;
    }
    const auto fit = [&](float c) { return axis == 0 ? FitX(t, k, c) : FitZ(t, k, c); };
    const float u = fit(lo);
    const float v = fit(hi) - u;
    if (std::fabs(v - q) < 0.01f) return false;
    // Lays copies of the original length q over the fitted length v, cutting the last one to the
    // rest. A wall 4000 long that fits to 5000 becomes pieces of 4000 and 1000. The tolerance
    // prevents a sliver caused by rounding.
    for (float x = 0.0f; x < v - 0.01f; x += q) {
        const float z = std::min(v - x, q);
        Face piece = face;
        for (int i = 0; i < 4; ++i) {
            VECTOR3& p = piece.positions[i];
            // Tested on the source face, because the piece's own coordinates are being
            // overwritten.
            const bool far = Axis(face.positions[i], axis) == hi;
            if (axis == 0) p.z = FitZ(t, k, p.z);
            else p.x = FitX(t, k, p.x);
            if (far) {
                Axis(p, axis) = u + x + z;
                for (int c = 0; c < 2; ++c) {
                    const float pu = face.uvs[partner[i]][c];
                    // Moves from the near end's texture coordinate towards the far end's by z / q.
                    // In the 1000 of 4000 piece, a range of 0..1 ends at 0.25, so the picture is
                    // cropped, not squeezed.
                    piece.uvs[i][c] = pu + (face.uvs[i][c] - pu) * z / q;
                }
            } else {
                Axis(p, axis) = u + x;
            }
        }
        out.push_back(piece);
    }
    return true;
}

} // namespace

VECTOR3 PlaneNormal(const VECTOR3& a, const VECTOR3& b, const VECTOR3& c)
{
    const VECTOR3 n = CrossProduct(a - b, c - b);
    const float length = VectorLength(n);
    // A degenerate face gets a zero normal, whose dot product with any other is 0, so
    // RemoveBackToBackFaces does not pair it.
    if (length <= 0.0001f) return {0.0f, 0.0f, 0.0f};
    return n * (1.0f / length);
}

// Walks the module's unit placements and converts the chosen meshes of each unit into world-space
// faces. An empty or unknown module gives an empty list, while a bad index in the mesh, polygon,
// vertex or texture tables throws from at().
std::vector<Face> BuildModuleFaces(const EditorAssets& assets, const EditorCell& cell, int32_t x, int32_t y,
                                   bool collision, bool skirts)
{
    std::vector<Face> out;
    if (cell.module <= 0 || size_t(cell.module) >= assets.modules.size()) return out;
    for (const UnitPlacement& pl : assets.modules[size_t(cell.module)].placements) {
        const VECTOR3 origin = RotateOffset(cell.rotation, {float(pl.dx) * 1000.0f, 0.0f, float(pl.dz) * 1000.0f},
                                            {1000.0f * float(x), 0.0f, 1000.0f * float(y)});
        // Levels add up and y points down: a cell at level 2 with a placement at level 1 lies at y
        // = -375.
        const float h = -125.0f * float(pl.elevation + cell.elevation);
        // Rotations add and wrap at four: 3 + 2 gives 1.
        const int32_t r = (cell.rotation + pl.rotation) & 3;
        if (pl.unit < assets.units.size()) {
            const TrackUnit& unit = assets.units[pl.unit];
            const std::vector<uint16_t>& set = assets.meshSets.at(unit.meshSet);
            // j numbers the polygons through all the meshes of the set, since polygonMaterials is
            // indexed that way; it must advance for skipped meshes too. i restarts with each mesh
            // and indexes the skins and colours.
            size_t j = 0;
            for (size_t k = 0; k < 3 && k < set.size(); ++k) {
                const std::vector<uint16_t>& mesh = assets.meshes.at(set[k]);
                const bool wanted = collision ? k == 2 : k < 2;
                for (size_t i = 0; i < mesh.size(); ++i, ++j) {
                    if (!wanted) continue;
                    // The top bit of the entry is not part of the polygon index.
                    const std::vector<uint16_t>& poly = assets.polygons.at(mesh[i] & 0x7fff);
                    Face f;
                    f.count = int32_t(std::min<size_t>(poly.size(), 4));
                    f.material = j < unit.polygonMaterials.size() ? unit.polygonMaterials[j] : 0;
                    for (int n = 0; n < 4; ++n) f.colours[n] = kUnitGrey;
                    const bool skinned = k == 1 && i < unit.skins.size();
                    const bool coloured = k == 1 && i < unit.colourIndices.size();
                    for (int n = 0; n < f.count; ++n) {
                        const int p = kVertexOrder[n];
                        VECTOR3 v = assets.vertices.at(poly[size_t(p)]);
                        TurnOffset(r, v.x, v.z);
                        f.positions[n] = {v.x + origin.x, v.y + h, v.z + origin.z};
                        if (skinned) {
                            const UnitSkin& skin = unit.skins[i];
                            const std::vector<uint16_t>& list = assets.polygonUvs.at(skin.uvList);
                            const size_t m = list.size();
                            if (m > 0) {
                                // With bit 0x80 set the list is walked backwards, because adding m
                                // - 1 modulo m is a step back. For m = 4, rotation 1 and p = 1,
                                // the entry is 2 forwards and 0 backwards. Using p rather than n
                                // keeps the coordinates on their source vertex.
                                const size_t s = (skin.page & 0x80) ? m - 1 : 1;
                                const auto& uv = assets.uvs.at(list[((skin.uvRotation & 3) + s * size_t(p)) % m]);
                                f.uvs[n][0] = uv.first;
                                f.uvs[n][1] = uv.second;
                            }
                        }
                        if (coloured) {
                            const std::vector<uint32_t>& colours = assets.colourLists.at(unit.colourIndices[i]);
                            // Vertices beyond the end of the colour list keep the default grey;
                            // alpha is forced to opaque.
                            if (size_t(p) < colours.size()) f.colours[n] = colours[size_t(p)] | 0xff000000u;
                        }
                    }
                    // Pages are stored one higher than used, so 0 becomes -1, a face without a
                    // texture page.
                    if (skinned) f.texturePage = int32_t(unit.skins[i].page & 0x7f) - 1;
                    out.push_back(f);
                }
            }
        }
        if (skirts && h < 0.0f) AddSkirts(out, origin, r, h);
    }
    return out;
}

bool IsWindowGroup(const std::vector<Face>& faces)
{
    // Stays false for an empty group and for one lying flat on the floor inside the box, so
    // neither counts as a window.
    bool raised = false;
    for (const Face& f : faces)
        for (int n = 0; n < f.count; ++n) {
            const VECTOR3& p = f.positions[n];
            if (p.x < 5549.0f || p.x > 10501.0f || p.z < 15874.0f || p.z > 17001.0f) return false;
            raised = raised || p.y < 0.0f;
        }
    return raised;
}

std::vector<Face> FitRoomFaces(const EditorTrack& track, const std::vector<Face>& faces, bool window, bool collision)
{
    std::vector<Face> out;
    out.reserve(faces.size());
    for (const Face& face : faces) {
        FaceKind k;
        k.window = window;
        float ylo = face.positions[0].y, yhi = ylo, xhi = face.positions[0].x;
        for (int n = 1; n < face.count; ++n) {
            ylo = std::min(ylo, face.positions[n].y);
            yhi = std::max(yhi, face.positions[n].y);
            xhi = std::max(xhi, face.positions[n].x);
        }
        // Any difference in height makes a face a wall, so sloping faces count as well.
        k.wall = !window && ylo < yhi;
        k.leftWall = xhi <= -499.0f;
        // Marks where this face's output begins, so that the dimming below reaches each piece
        // Retile made.
        const size_t first = out.size();
        const bool tiles = !collision && !window && face.count == 4 && face.texturePage >= 0;
        // At most one axis is re-tiled, as the first success stops the chain. If neither applies,
        // the face is fitted whole.
        if (!(tiles && (Retile(track, k, face, 0, out) || Retile(track, k, face, 2, out)))) {
            Face fitted = face;
            for (int n = 0; n < 4; ++n) FitVertex(track, k, fitted.positions[n]);
            out.push_back(fitted);
        }
        if (collision || !(k.wall || k.window) || (track.width >= 16 && track.height >= 16)) continue;
        for (size_t i = first; i < out.size(); ++i) {
            Face& f = out[i];
            for (int n = 0; n < 4; ++n) {
                const VECTOR3& p = f.positions[n];
                float fade = 1.0f;
                // The larger distance past either edge counts. At width 12 the edges are -500 and
                // 11500, so x = 12500 is 1000 outside and fades to about 0.88. If the grid is
                // small both ways, the darker result wins.
                if (track.width < 16)
                    fade = std::min(fade, Fade(std::max(p.x - (1000.0f * float(track.width) - 500.0f), -500.0f - p.x)));
                if (track.height < 16)
                    fade = std::min(fade, Fade(std::max(p.z - (1000.0f * float(track.height) - 500.0f), -500.0f - p.z)));
                f.colours[n] = Dim(f.colours[n], fade);
            }
        }
    }
    return out;
}

FaceGroups BuildTrackFaces(const EditorTrack& track, bool collision)
{
    const EditorAssets& assets = gEditorAssets;
    FaceGroups groups;
    // Indexed with a fixed row length of kEditorGridMax, not the track's width; both passes must
    // use the same formula.
    std::vector<bool> occupied(size_t(kEditorCellCount), false);
    for (int32_t y = 0; y < track.height; ++y)
        for (int32_t x = 0; x < track.width; ++x) {
            const EditorCell& cell = track.Cell(x, y);
            if (cell.module == 0) continue;
            for (const GridCell& c : GetModuleFootprint(assets, cell.module, cell.rotation, cell.elevation, x, y)) {
                // Must come before the index is formed, since a position outside the grid would
                // mark a wrong element or lie outside the vector.
                if (c.x < 0 || c.y < 0 || c.x >= track.width || c.y >= track.height)
                    throw std::runtime_error("Module extends outside the track.");
                occupied[size_t(c.x) + size_t(kEditorGridMax) * size_t(c.y)] = true;
            }
            groups.push_back(BuildModuleFaces(assets, cell, x, y, collision, true));
        }
    // Needs a second pass: a module can cover cells that come before or after its own in the scan,
    // so the marks are complete only now.
    for (int32_t y = 0; y < track.height; ++y)
        for (int32_t x = 0; x < track.width; ++x) {
            if (occupied[size_t(x) + size_t(kEditorGridMax) * size_t(y)]) continue;
            std::vector<Face> group = assets.cellFaces;
            // Collision gets a flat 1000 x 1000 square at y = 0 on top of the cell's own faces.
            if (collision) {
                Face square;
                square.count = 4;
                square.positions[0] = {-500, 0, -500};
                square.positions[1] = {-500, 0, 500};
                square.positions[2] = {500, 0, 500};
                square.positions[3] = {500, 0, -500};
                group.push_back(square);
            }
            const VECTOR3 move{1000.0f * float(x), 0.0f, 1000.0f * float(y)};
            for (Face& f : group)
                for (VECTOR3& p : f.positions) p = p + move;
            groups.push_back(std::move(group));
        }
    if (collision) {
        std::vector<Face> room;
        // Collision faces come as one flat list, so each is tested for the window box on its own.
        for (const Face& f : assets.roomCollisionFaces) {
            const std::vector<Face> one{f};
            for (const Face& fitted : FitRoomFaces(track, one, IsWindowGroup(one), true)) room.push_back(fitted);
        }
        groups.push_back(std::move(room));
        return groups;
    }
    const std::vector<Face>* ceiling = nullptr;
    for (const std::vector<Face>& group : assets.sceneryGroups) {
        // A ceiling group has no textured face and has all its vertices at exactly y = -3000. The
        // first one is kept as the pattern to repeat, and no such group goes through the room
        // fitting.
        bool isCeiling = !group.empty();
        for (const Face& f : group) {
            if (f.texturePage >= 0) isCeiling = false;
            for (int n = 0; n < f.count && isCeiling; ++n)
                if (f.positions[n].y != -3000.0f) isCeiling = false;
            if (!isCeiling) break;
        }
        if (isCeiling) {
            if (!ceiling) ceiling = &group;
            continue;
        }
        groups.push_back(FitRoomFaces(track, group, IsWindowGroup(group), false));
    }
    if (ceiling) {
        float xlo = 0, xhi = 0, zlo = 0, zhi = 0;
        bool any = false;
        for (const Face& f : *ceiling)
            for (int n = 0; n < f.count; ++n) {
                const VECTOR3& p = f.positions[n];
                if (!any) { xlo = xhi = p.x; zlo = zhi = p.z; any = true; }
                xlo = std::min(xlo, p.x); xhi = std::max(xhi, p.x);
                zlo = std::min(zlo, p.z); zhi = std::max(zhi, p.z);
            }
        const float cx = (xlo + xhi) * 0.5f, cz = (zlo + zhi) * 0.5f;
        // One ceiling copy per four whole cells, at least one: 18 cells give 4 copies, 3 cells
        // give 1.
        const int32_t nx = std::max(1, track.width / 4), nz = std::max(1, track.height / 4);
        for (int32_t i = 0; i < nz; ++i)
            for (int32_t c = 0; c < nx; ++c) {
                // Centres each copy in an equal share of the grid without scaling it. At width 16
                // there are four shares, with centres at x = 1500, 5500, 9500 and 13500.
                const VECTOR3 move{(float(c) + 0.5f) * 1000.0f * float(track.width) / float(nx) - 500.0f - cx, 0.0f,
                                   (float(i) + 0.5f) * 1000.0f * float(track.height) / float(nz) - 500.0f - cz};
                std::vector<Face> tile = *ceiling;
                for (Face& f : tile)
                    for (VECTOR3& p : f.positions) p = p + move;
                groups.push_back(std::move(tile));
            }
    }
    return groups;
}

void RemoveBackToBackFaces(std::vector<Face>& faces)
{
    using Key = std::vector<std::array<long, 3>>;
    std::map<Key, std::vector<size_t>> byKey;
    std::vector<bool> removed(faces.size(), false);
    std::vector<VECTOR3> normals(faces.size());
    for (size_t p = 0; p < faces.size(); ++p) {
        const Face& f = faces[p];
        // Coordinates rounded to tenths and then sorted, so two faces match whatever their
        // starting vertex or winding, and despite small rounding differences.
        Key key;
        for (int n = 0; n < f.count; ++n)
            key.push_back({std::lround(10.0 * double(f.positions[n].x)), std::lround(10.0 * double(f.positions[n].y)),
                           std::lround(10.0 * double(f.positions[n].z))});
        std::sort(key.begin(), key.end());
        normals[p] = PlaneNormal(f.positions[0], f.positions[1], f.positions[2]);
        std::vector<size_t>& same = byKey[key];
        // A removed face cannot be paired again. With one face up and two down on the same
        // vertices, the first opposite pair goes and the third face stays.
        for (size_t q : same)
            if (!removed[q] && DotProduct(normals[q], normals[p]) < -0.99f) {
                removed[q] = removed[p] = true;
                break;
            }
        same.push_back(p);
    }
    // Compacts in place; kept never passes p, so no face is overwritten before it has been read.
    size_t kept = 0;
    for (size_t p = 0; p < faces.size(); ++p)
        if (!removed[p]) faces[kept++] = faces[p];
    faces.resize(kept);
}

} // namespace ks_editor
