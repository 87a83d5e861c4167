/*
 * Turns an editor track into the files of a level folder. ExportTrack validates the track, traces
 * the route and builds all faces before it touches the disk; the Write functions then each fill
 * one file in the work folder. World faces stay grouped as meshes, while collision faces become
 * one flat list. The list extraTextures ties the files together: an entry's index decides its page
 * number, its file name and its line in the level information, so the list must be complete and
 * keep its order before the object file is written.
 */
#include "editor/level_export.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "editor/circuit.h"
#include "editor/editor_assets.h"
#include "editor/object_models.h"
#include "editor/placed_objects.h"
#include "editor/track_draft.h"
#include "editor/track_file_writer.h"
#include "editor/track_geometry.h"
#include "platform/maths.h"

namespace ks_editor {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// An axis-aligned box grown point by point. While any is false the corners hold no real point, and
// Box() gives zeros.
struct Bounds {
    VECTOR3 lo{}, hi{};
    bool any = false;
    void Add(const VECTOR3& p)
    {
        // The first point sets both corners; growing from the zero corners would stretch the box
        // to the origin, so x values 500 and 700 would give 0..700.
        if (!any) { lo = hi = p; any = true; return; }
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    BOUND_BOX Box() const { return {lo.x, hi.x, lo.y, hi.y, lo.z, hi.z}; }
};

Bounds FaceBounds(const Face& f)
{
    Bounds b;
    for (int n = 0; n < f.count; ++n) b.Add(f.positions[n]);
    return b;
}

// Writes a plane as its normal and the offset that makes dot(normal, p) + offset zero on it:
// normal (0, 1, 0) through height 50 stores -50.
void Plane(TrackFileWriter& w, const VECTOR3& through, const VECTOR3& normal)
{
    w.Vector(normal);
    w.F32(-DotProduct(normal, through));
}

// Writes the meshes one after another, each with its sphere, box, counts, polygons and vertices,
// then a second list that repeats each sphere with its mesh index. The spheres are kept from the
// first pass for that.
void WriteWorldFile(const fs::path& path, const std::vector<std::vector<Face>>& meshes, const ExportProgress& report)
{
    struct Sphere { VECTOR3 centre; float radius; };
    std::vector<Sphere> spheres;
    TrackFileWriter w(path);
    report(3);
    w.U32(uint32_t(meshes.size()));
    for (const std::vector<Face>& mesh : meshes) {
        Bounds b;
        size_t vertices = 0;
        for (const Face& f : mesh) {
            vertices += size_t(f.count);
            for (int n = 0; n < f.count; ++n) b.Add(f.positions[n]);
        }
        // Counts and vertex indices are stored in 16 bits, and an empty mesh has no bounds. Object
        // meshes of up to 4096 faces stay below the limit, with at most 16384 vertices if no face
        // has more than four corners.
        if (mesh.empty() || mesh.size() >= 32767 || vertices >= 32767) Fail("Module exceeds world format limits.");
        const VECTOR3 centre = (b.lo + b.hi) * 0.5f;
        // Half the box diagonal, so the sphere reaches the corners and encloses every vertex.
        const float radius = VectorLength(b.hi - centre);
        spheres.push_back({centre, radius});
        w.Vector(centre);
        w.F32(radius);
        w.Box(b.Box());
        w.U16(uint16_t(mesh.size()));
        w.U16(uint16_t(vertices));
        uint16_t base = 0;
        for (const Face& f : mesh) {
            // Bit 0 is reserved for "four corners", so the face's own bit 0 is masked out: a
            // triangle with flags 3 is written as 2.
            w.U16(uint16_t((f.count == 4 ? 1 : 0) | (f.flags & 0xfffe)));
            w.U16(uint16_t(f.texturePage < 0 ? 65535 : f.texturePage));
            // Indices count through the vertices written below, which faces do not share. A
            // triangle repeats its first corner as the fourth: base 8 gives 8, 9, 10, 8.
            for (int i = 0; i < 4; ++i) w.U16(uint16_t(base + (i < f.count ? i : 0)));
            for (uint32_t c : f.colours) w.U32(c);
            for (const auto& uv : f.uvs) w.Pair(uv[0], uv[1]);
            base = uint16_t(base + f.count);
        }
        for (const Face& f : mesh) {
            // One flat normal per face, taken from its first three corners. This loop must visit
            // faces and corners in the same order as the polygon loop, or the indices point at the
            // wrong vertices.
            const VECTOR3 normal = PlaneNormal(f.positions[0], f.positions[1], f.positions[2]);
            for (int n = 0; n < f.count; ++n) {
                w.Vector(f.positions[n]);
                w.Vector(normal);
            }
        }
    }
    w.U32(uint32_t(meshes.size()));
    for (size_t k = 0; k < spheres.size(); ++k) {
        w.Vector(spheres[k].centre);
        w.F32(spheres[k].radius);
        w.U32(1);
        w.U32(uint32_t(k));
    }
    w.Finish();
}

// Writes each face as its plane, four edge planes and a box, then a grid whose cells list the
// faces near them. The face count takes 16 bits; ExportTrack caps it beforehand.
void WriteCollisionFile(const fs::path& path, const EditorTrack& track, const std::vector<Face>& faces,
                        const ExportProgress& report)
{
    TrackFileWriter w(path);
    report(4);
    w.U16(uint16_t(faces.size()));
    std::vector<BOUND_BOX> boxes;
    boxes.reserve(faces.size());
    for (const Face& f : faces) {
        w.U32(f.count == 4 ? 1 : 0);
        w.U32(uint32_t(f.material));
        const VECTOR3 normal = PlaneNormal(f.positions[0], f.positions[1], f.positions[2]);
        Plane(w, f.positions[0], normal);
        for (int e = 0; e < 4; ++e) {
            // A triangle has no fourth edge; a zero plane fills the slot so that every face record
            // has the same length.
            if (e >= f.count) {
                for (int i = 0; i < 4; ++i) w.F32(0.0f);
                continue;
            }
            // Raising the corner along the normal gives a third point, so the plane through it and
            // the edge stands upright on the face. The modulo closes the last edge back to corner
            // 0.
            const VECTOR3 lifted = f.positions[e] + normal;
            Plane(w, lifted, PlaneNormal(lifted, f.positions[e], f.positions[(e + 1) % f.count]));
        }
        boxes.push_back(FaceBounds(f).Box());
        w.Box(boxes.back());
    }
    // The grid's origin, columns, rows and cell size. Cells are centred on multiples of 1000 and
    // start at index -3, hence -3000 - 500 = -3500. The loops below run to width + 6 and height +
    // 6 inclusive, so a width of 20 gives columns -3..26, which is 30; both places must change
    // together.
    for (float v : {-3500.0f, -3500.0f, float(track.width + 10), float(track.height + 10), 1000.0f}) w.F32(v);
    std::vector<uint32_t> listed;
    for (int32_t r = -3; r <= track.height + 6; ++r)
        for (int32_t c = -3; c <= track.width + 6; ++c) {
            const float x = 1000.0f * float(c), z = 1000.0f * float(r);
            listed.clear();
            for (size_t i = 0; i < boxes.size(); ++i) {
                const BOUND_BOX& b = boxes[i];
                // A cell reaches 500 from its centre, but boxes within 700 are taken, so
                // neighbours overlap: a face spanning x 650 to 690 is listed in columns 0 and 1.
                // Height plays no part.
                if (b.xmax >= x - 700.0f && b.xmin <= x + 700.0f && b.zmax >= z - 700.0f && b.zmin <= z + 700.0f)
                    listed.push_back(uint32_t(i));
            }
            w.U32(uint32_t(listed.size()));
            for (uint32_t i : listed) w.U32(i);
        }
    w.Finish();
}

void WriteZoneFile(const fs::path& path, const EditorRoute& route, const ExportProgress& report)
{
    TrackFileWriter w(path);
    report(5);
    w.U32(uint32_t(route.sections.size()));
    for (size_t i = 0; i < route.sections.size(); ++i) {
        w.I32(int32_t(i));
        w.Vector(route.sections[i].centre);
        // An identity matrix: zones are never turned, only placed and sized.
        for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) w.F32(v);
        w.Vector(route.sections[i].size);
    }
    w.Finish();
}

// Writes the route's nodes to two files as a closed ring. Each node stores the distance still to
// go to node 0, so four nodes on a square of side 1000 give a lap of 4000 and distances 0, 3000,
// 2000 and 1000.
void WriteNodeFiles(const std::string& basePath, const EditorRoute& route)
{
    const std::vector<VECTOR3>& p = route.nodes;
    const size_t n = p.size();
    std::vector<float> cumulative(n, 0.0f);
    for (size_t i = 1; i < n; ++i) cumulative[i] = cumulative[i - 1] + VectorLength(p[i] - p[i - 1]);
    // The lap includes the closing stretch from the last node to the first; an empty route gives
    // 0.
    const float lap = n ? cumulative[n - 1] + VectorLength(p[0] - p[n - 1]) : 0.0f;
    TrackFileWriter pan(basePath + ".pan");
    TrackFileWriter fan(basePath + ".fan");
    pan.U32(uint32_t(n));
    pan.U32(0);
    pan.F32(lap);
    fan.U16(uint16_t(n));
    fan.U16(0);
    for (size_t i = 0; i < n; ++i) {
        // Adding n before subtracting keeps the unsigned index from wrapping below zero: node 0 of
        // 4 gets 3 as its previous one.
        const int32_t prev = int32_t((i + n - 1) % n), next = int32_t((i + 1) % n);
        const float distance = i == 0 ? 0.0f : lap - cumulative[i];
        pan.Vector(p[i]);
        pan.F32(distance);
        for (int32_t link : {prev, -1, -1, -1}) pan.I32(link);
        for (int32_t link : {next, -1, -1, -1}) pan.I32(link);

        const float dx = p[size_t(next)].x - p[i].x, dz = p[size_t(next)].z - p[i].z;
        const float h = std::sqrt(dx * dx + dz * dz);
        // Rejects neighbours that nearly coincide when seen from above, before h is used as a
        // divisor. A lone node is its own successor and fails here; the negated test also catches
        // NaN.
        if (!(h > 1.0f)) Fail("Invalid navigation direction.");
        // A horizontal vector of length 280 at right angles to the direction of travel. Heading
        // along +z it is (280, 0, 0), so the two points written below lie 560 apart across the
        // route.
        const VECTOR3 side{280.0f * dz / h, 0.0f, -280.0f * dx / h};
        fan.U8(1);
        fan.U8(i == 0 ? 1 : 0);
        fan.U16(3);
        fan.F32(0.5f);
        fan.F32(distance);
        fan.F32(0.5f);
        fan.F32(0.0f);
        fan.I32(25);
        fan.I32(25);
        fan.I32(prev);
        fan.I32(-1);
        fan.I32(next);
        fan.I32(-1);
        fan.I32(25);
        fan.Vector(p[i] + side);
        fan.I32(25);
        fan.Vector(p[i] - side);
    }
    fan.I32(0);
    fan.F32(lap);
    pan.Finish();
    fan.Finish();
}

// Finds how far the ray from (x, z) runs until it leaves the grid, whose edges lie half a cell
// outside the outer cell centres, at -500 and 1000 * size - 500. The nearer of the two axis
// crossings wins; 4000 is the answer when neither axis yields one.
float Reach(const EditorTrack& track, float x, float z, float dx, float dz)
{
    float reach = 4000.0f;
    bool tookX = false;
    if (std::fabs(dx) >= 0.00001f) {
        const float bx = dx > 0.0f ? 1000.0f * float(track.width) - 500.0f : -500.0f;
        const float t = (bx - x) / dx;
        if (t >= 0.0f) { reach = t; tookX = true; }
    }
    if (std::fabs(dz) >= 0.00001f) {
        const float bz = dz > 0.0f ? 1000.0f * float(track.height) - 500.0f : -500.0f;
        const float t = (bz - z) / dz;
        // Without tookX the default 4000 would act as a cap: a ray along z with its edge 8500 away
        // would return 4000.
        if (t >= 0.0f && (!tookX || t < reach)) reach = t;
    }
    return reach;
}

// Zeroing the position on a copy leaves out the object's offset, so an axis comes back as a
// direction.
VECTOR3 TurnAxis(const Decoration& d, VECTOR3 v)
{
    Decoration turned = d;
    turned.position = {};
    return TransformObjectPoint(turned, v.x, v.y, v.z);
}

void WriteObjectFile(const fs::path& path, const EditorTrack& track, const fs::path& dataRoot,
                     const std::vector<fs::path>& extraTextures, const ExportProgress& report)
{
    TrackFileWriter w(path);
    report(6);
    size_t live = 0;
    // The count precedes the records, so this condition must match the one that skips objects in
    // the loop below.
    for (const Decoration& d : track.objects) live += d.liveType >= 0 ? 1 : 0;
    w.U32(uint32_t(track.pickups.size() + live));
    for (const VECTOR3& p : track.pickups) {
        w.I32(30);
        for (int i = 0; i < 4; ++i) w.I32(0);
        w.Vector(p);
        w.Vector({0, 1, 0});
        w.Vector({0, 0, 1});
    }
    // Both sides of the comparison below are normalised, so different spellings of the same path
    // still match.
    const fs::path cloth = (dataRoot / "levels/track_05/track_05g.bmp").lexically_normal();
    for (const Decoration& d : track.objects) {
        if (d.liveType < 0) continue;
        // Works on a copy because some types get computed flags; the track itself keeps what was
        // placed.
        std::array<int32_t, 4> flags = d.flags;
        if (d.liveType == 13) {
            TrainReaches(track, d, flags[0], flags[1]);
            flags[3] = 21587;
        } else if (d.liveType == 70) {
            size_t k = 0;
            while (k < extraTextures.size() && extraTextures[k].lexically_normal() != cloth) ++k;
            // The flag follows the texture's index in extraTextures: third in the list, k = 2,
            // gives 16394.
            flags[3] = int32_t(16392 + k);
        }
        w.I32(d.liveType);
        for (int32_t f : flags) w.I32(f);
        w.Vector(d.position);
        w.Vector(TurnAxis(d, {0, 1, 0}));
        w.Vector(TurnAxis(d, {0, 0, 1}));
    }
    w.Finish();
}

void WriteLevelInfo(const fs::path& path, const std::string& text)
{
    std::ofstream out(path);
    if (!out) Fail("Cannot write track information.");
    out << text;
    // Buffered text may reach the disk only on closing, so the stream is tested again afterwards
    // to catch a late write failure.
    out.close();
    if (!out) Fail("Cannot write track information.");
}

// Renames the finished work folder; a destination made meanwhile is never replaced.
void RenameWorkFolder(const fs::path& from, const fs::path& to)
{
    // An ordinary rename can replace an empty directory; with this flag the call fails instead if
    // the destination exists.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    throw fs::filesystem_error("rename", from, to, std::error_code(errno, std::generic_category()));
}

} // namespace

// The first letter changes fastest and the second counts the completed rounds of 26: page 30 gives
// "e" from 30 % 26 = 4, then "a" from 30 / 26 = 1. The page must not be negative.
std::string TexturePageSuffix(int page)
{
    std::string s(1, char('a' + page % 26));
    if (page >= 26) s += char('a' + page / 26 - 1);
    return s;
}

void TrainReaches(const EditorTrack& track, const Decoration& d, int32_t& ahead, int32_t& behind)
{
    // Local -z is the forward direction; the reach behind uses the same line reversed. Both
    // results lose their fraction.
    const VECTOR3 dir = TurnAxis(d, {0, 0, -1});
    ahead = int32_t(Reach(track, d.position.x, d.position.z, dir.x, dir.z));
    behind = int32_t(Reach(track, d.position.x, d.position.z, -dir.x, -dir.z));
}

std::string LevelInfoText(const std::string& name, const VECTOR3& start, int32_t startRotation, uint32_t fogColour,
                          size_t extraTextures)
{
    std::ostringstream s;
    s << "NAME '" << name << "'\nSTARTPOS " << start.x << " " << start.y << " " << start.z;
    s << "\nSTARTPOSREV " << start.x << " " << start.y << " " << start.z;
    // Rotation counts quarter turns and is written as a fraction of a full turn. The reversed
    // start adds half a turn: rotation 1 gives 0.25 and, through (1 + 2) % 4 = 3, 0.75.
    s << "\nSTARTROT " << float(startRotation) * 0.25f;
    s << "\nSTARTROTREV " << float((startRotation + 2) % 4) * 0.25f;
    s << "\nSTARTGRID 3\nSTARTGRIDREV 3\nFARCLIP " << 150000;
    s << "\nFOGSTART " << 150000;
    // Unpacks red, green and blue from the high byte down: 0x102030 is written as 16 32 48.
    s << "\nFOGCOLOR " << ((fogColour >> 16) & 0xff) << " " << ((fogColour >> 8) & 0xff) << " " << (fogColour & 0xff);
    s << "\nVERTFOGSTART 0\nVERTFOGEND 0\nWORLDRGBPER 100\nMODELRGBPER 100\nINSTANCERGBPER 100\n";
    for (size_t k = 0; k < extraTextures; ++k) s << "TEXTUREPROPS " << 8 + k << " 1 1 0\n";
    return s.str();
}

// Everything up to the creation of the work folder only checks or builds in memory, so a failure
// there leaves no work folder to clean up.
void ExportTrack(const EditorTrack& track, const fs::path& destination, const fs::path& assetFolder,
                 const ExportProgress& progress)
{
    const auto report = [&](int stage) {
        // The callback may be empty, and calling an empty std::function throws.
        if (progress) progress(stage);
    };
    report(0);
    ValidateTrackName(track.name);
    ValidatePickups(track);
    ValidatePlacedObjects(track);
    const EditorRoute route = TraceCircuit(track);
    report(1);
    if (fs::exists(destination)) Fail("Track directory already exists. Export a new version.");

    // A bare relative folder name has no parent path, so the current directory stands in for it.
    const fs::path dataRoot = assetFolder.has_parent_path() ? assetFolder.parent_path() : fs::path(".");
    FaceGroups worldMeshes = BuildTrackFaces(track, false);
    std::vector<Face> collisionFaces;
    for (std::vector<Face>& group : BuildTrackFaces(track, true))
        collisionFaces.insert(collisionFaces.end(), group.begin(), group.end());
    std::vector<fs::path> extraTextures;
    for (const Decoration& d : track.objects) {
        // Live objects go into the object file instead and add no world or collision faces.
        if (d.liveType >= 0) continue;
        std::vector<Face> faces = BuildDecorationFaces(d, dataRoot, extraTextures);
        // Pages from the object builder count from 0 within extraTextures; the eight theme pages
        // come first, so 0 becomes 8. Negative pages mean no texture and stay as they are.
        for (Face& f : faces)
            if (f.texturePage >= 0) f.texturePage += 8;
        if (extraTextures.size() > kMaxExtraTexturePages) Fail("Objects use more than 56 additional texture pages.");
        collisionFaces.insert(collisionFaces.end(), faces.begin(), faces.end());
        // Splits a large object into meshes of at most 4096 faces: 9000 faces become 4096, 4096
        // and 808.
        for (size_t i = 0; i < faces.size(); i += kMaxWorldMeshFaces)
            worldMeshes.emplace_back(faces.begin() + ptrdiff_t(i),
                                     faces.begin() + ptrdiff_t(std::min(faces.size(), i + kMaxWorldMeshFaces)));
    }
    report(2);
    // Runs before the limit is tested, so only the remaining faces count. The world meshes are not
    // affected.
    RemoveBackToBackFaces(collisionFaces);
    if (collisionFaces.size() > kMaxCollisionFaces) Fail("Track has too many collision polygons.");

    fs::path workFolder = destination;
    // Appending to the name puts the work folder beside the destination, so the final step can be
    // a plain rename within one parent folder.
    workFolder += ".building";
    if (workFolder.has_parent_path()) fs::create_directories(workFolder.parent_path());
    // The folder's own creation is the test: one another export made stays its own.
    if (!fs::create_directory(workFolder)) Fail("An unfinished export exists. Choose another export slot.");
    // The try block starts only once the folder is ours, so the cleanup cannot delete one that
    // belongs to another export.
    try {
        const std::string basePath = (workFolder / destination.filename()).string();
        // Receives extraTextures as well, so it must run before the object file, the level
        // information and the texture copies, which rely on the final list; the page limit is
        // tested again after it.
        WriteBuiltinObjectModels(track, dataRoot, workFolder / "custom", extraTextures);
        if (extraTextures.size() > kMaxExtraTexturePages) Fail("Objects use more than 56 additional texture pages.");
        WriteWorldFile(basePath + ".w", worldMeshes, report);
        WriteCollisionFile(basePath + ".ncp", track, collisionFaces, report);
        WriteZoneFile(basePath + ".taz", route, report);
        WriteNodeFiles(basePath, route);
        WriteObjectFile(basePath + ".fob", track, dataRoot, extraTextures, report);
        WriteLevelInfo(basePath + ".inf", LevelInfoText(track.name, route.startPosition, route.startRotation,
                                                        gEditorAssets.fogColour, extraTextures.size()));
        for (int n = 1; n <= 8; ++n) {
            report(7);
            char name[16];
            std::snprintf(name, sizeof name, "tpage_%02d.bmp", n);
            fs::copy_file(assetFolder / name, basePath + TexturePageSuffix(n - 1) + ".bmp");
        }
        // Entry k takes page 8 + k, matching the shift applied to the faces above; the first one
        // gets the suffix "i".
        for (size_t k = 0; k < extraTextures.size(); ++k)
            fs::copy_file(extraTextures[k], basePath + TexturePageSuffix(int(8 + k)) + ".bmp");
        SaveTrackDraft(track, workFolder / "source.kttrack");
        report(8);
        // Must stay the last step: the folder appears under its final name only when complete, and
        // nothing after it can fail.
        RenameWorkFolder(workFolder, destination);
    } catch (...) {
        // The overload taking an error code does not throw for file-system errors, so a failed
        // cleanup does not hide the original exception.
        std::error_code ignored;
        fs::remove_all(workFolder, ignored);
        throw;
    }
}

} // namespace ks_editor
