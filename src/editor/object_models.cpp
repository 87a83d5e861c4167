/*
 * Turns a placed object into world-space faces and prepares the models of live objects for export.
 * BuildDecorationFaces is the centre: an effect becomes a marker, a plain model is read from disk
 * and transformed, and a live object goes to BuildLiveObjectFaces, which sends each part back
 * through a callback as a plain model. Texture files met on the way collect in the caller's
 * extraTextures. Faces and exported models refer to that list by index, so its entries must keep
 * their positions once handed out.
 */
#include "editor/object_models.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <set>
#include <stdexcept>

#include "editor/placed_objects.h"
#include "platform/binary_io.h"

namespace ks_editor {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// A model part of a live object's pose: its file, offset, axis and turns per
// second (or a morph target).
struct PosePart {
    const char* file;
    VECTOR3 offset;
    int axis;
    float turnsPerSecond;
};

// An empty file still counts as read; it is ReadObjectModel that then refuses it as incomplete.
bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Compares whole path components rather than characters, so with root /a/data the path /a/data/x
// is inside but /a/database is not. The root itself counts as inside.
bool StartsWithin(const fs::path& inner, const fs::path& root)
{
    auto r = root.begin(), i = inner.begin();
    for (; r != root.end(); ++r, ++i)
        if (i == inner.end() || *r != *i) return false;
    return true;
}

} // namespace

fs::path ResolveInsideDataRoot(const fs::path& dataRoot, const std::string& relative)
{
    return RequireInsideDataRoot(dataRoot, dataRoot / relative);
}

// weakly_canonical resolves links and dot-dot parts but accepts a tail that does not exist, so a
// missing file passes here and is reported by the code that opens it. The path comes back as it
// was given, not in canonical form.
fs::path RequireInsideDataRoot(const fs::path& dataRoot, const fs::path& path)
{
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(dataRoot, ec);
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec || !StartsWithin(real, root)) Fail("Invalid object asset path.");
    return path;
}

// The layout is a header of two 16-bit counts, then all polygons, then all vertices. Vertex
// indices and texture pages are not checked here; BuildDecorationFaces does that when it uses
// them. Bytes after the last vertex are ignored.
ObjectModel ReadObjectModel(std::span<const uint8_t> bytes, const char* tooLarge)
{
    ks::ByteReader r(bytes.data(), bytes.size());
    const uint16_t polygons = r.U16(), vertices = r.U16();
    if (!r.ok) Fail("Incomplete object model.");
    if (polygons > kMaxObjectModelPolygons || vertices > kMaxObjectModelVertices) Fail(tooLarge);
    // A polygon takes 2 + 2 + 8 + 16 + 32 = 60 bytes and a vertex six floats, 24 bytes. Checking
    // the total first means a short file with large counts fails before anything is allocated for
    // it. One polygon with three vertices needs 132 bytes after the header.
    if (r.Remaining() < size_t(polygons) * 60 + size_t(vertices) * 24) Fail("Incomplete object model.");
    ObjectModel m;
    m.polygons.resize(polygons);
    for (ObjectModelPolygon& p : m.polygons) {
        p.flags = r.U16();
        p.texturePage = r.I16();
        for (uint16_t& v : p.vertex) v = r.U16();
        for (uint32_t& c : p.colour) c = r.U32();
        for (auto& uv : p.uv) {
            uv[0] = r.F32();
            uv[1] = r.F32();
        }
    }
    m.vertices.resize(vertices);
    for (ObjectModelVertex& v : m.vertices) {
        v.position = {r.F32(), r.F32(), r.F32()};
        v.normal = {r.F32(), r.F32(), r.F32()};
    }
    if (!r.ok) Fail("Incomplete object model.");
    return m;
}

// Must mirror the field order of ReadObjectModel exactly. The counts are narrowed to 16 bits,
// which holds for models that came through the reader because its limits are below 65536.
std::vector<uint8_t> WriteObjectModel(const ObjectModel& m)
{
    ks::ByteWriter w;
    w.U16(uint16_t(m.polygons.size()));
    w.U16(uint16_t(m.vertices.size()));
    for (const ObjectModelPolygon& p : m.polygons) {
        w.U16(p.flags);
        w.I16(p.texturePage);
        for (uint16_t v : p.vertex) w.U16(v);
        for (uint32_t c : p.colour) w.U32(c);
        for (const auto& uv : p.uv) {
            w.F32(uv[0]);
            w.F32(uv[1]);
        }
    }
    for (const ObjectModelVertex& v : m.vertices)
        for (float f : {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z}) w.F32(f);
    // A member of a local is not moved implicitly on return, so without the move the whole buffer
    // would be copied.
    return std::move(w.bytes);
}

// Gives the rest pose: live objects are built at time 0. Any failure throws, but textures added to
// extraTextures before it stay in the list.
std::vector<Face> BuildDecorationFaces(const Decoration& d, const fs::path& dataRoot,
                                       std::vector<fs::path>& extraTextures)
{
    if (!IsSafeRelativePath(d.modelPath) || !IsSafeRelativePath(d.texturePath)) Fail("Invalid object asset path.");
    if (d.category == 3 && d.liveType >= 0) {
        uint32_t colour = 0xFF50C8FF;
        switch (d.liveType) {
        case 33: colour = 0xFFFF5050; break;
        case 64: colour = 0xFFFFDC30; break;
        case 38: colour = 0xFFEEEEFF; break;
        case 16: colour = 0xFFFFA040; break;
        default: break;
        }
        // Two apexes and four corners around the middle form an octahedron: each of the four edges
        // joins both apexes, giving eight triangles. No file is read for a marker, so missing
        // assets of an effect do not show up here.
        const VECTOR3 apex[2] = {{0, -120, 0}, {0, 120, 0}};
        const VECTOR3 corner[4] = {{100, 0, 0}, {0, 0, 100}, {-100, 0, 0}, {0, 0, -100}};
        std::vector<Face> faces;
        for (int k = 0; k < 4; ++k)
            for (const VECTOR3& a : apex) {
                Face f;
                f.count = 3;
                f.texturePage = -1;
                f.flags = 2;
                const VECTOR3 pts[3] = {a, corner[k], corner[(k + 1) % 4]};
                for (int i = 0; i < 3; ++i) f.positions[i] = TransformObjectPoint(d, pts[i].x, pts[i].y, pts[i].z);
                for (uint32_t& c : f.colours) c = colour;
                faces.push_back(f);
            }
        return faces;
    }
    if (d.category == 1 && d.liveType >= 0) {
        // The recursion is one level deep, because AppendModelPartFaces sets liveType to -1 and
        // the parts therefore take the model path below. Capturing extraTextures by reference puts
        // the textures of all parts into the one list.
        const FaceCallback callback = [&](const Decoration& part) {
            return BuildDecorationFaces(part, dataRoot, extraTextures);
        };
        return BuildLiveObjectFaces(d, 0.0f, callback);
    }
    std::vector<uint8_t> bytes;
    if (!ReadFile(ResolveInsideDataRoot(dataRoot, d.modelPath), bytes)) Fail("Object model is missing.");
    const ObjectModel m = ReadObjectModel(bytes, "Object model is too large.");
    std::vector<Face> faces;
    faces.reserve(m.polygons.size());
    for (const ObjectModelPolygon& p : m.polygons) {
        Face f;
        f.count = (p.flags & 1) ? 4 : 3;
        // Only bits 0 to 2, 8 and 10 of the file's flags reach the face; the others are dropped.
        f.flags = p.flags & 0x507;
        for (int i = 0; i < f.count; ++i) {
            // Only the indices in use are checked, so a triangle may carry any value in its fourth
            // slot.
            if (p.vertex[i] >= m.vertices.size()) Fail("Invalid model vertex.");
            const VECTOR3& v = m.vertices[p.vertex[i]].position;
            const VECTOR3 w = TransformObjectPoint(d, v.x, v.y, v.z);
            if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) Fail("Invalid model position.");
            f.positions[i] = w;
            // Without bit 2 the alpha is forced to opaque, so 0x00112233 becomes 0xFF112233.
            f.colours[i] = (p.flags & 4) ? p.colour[i] : (p.colour[i] | 0xff000000u);
            f.uvs[i][0] = p.uv[i][0];
            f.uvs[i][1] = p.uv[i][1];
        }
        if (p.texturePage < 0) {
            f.texturePage = -1;
        } else {
            // The page number in the file is relative to the object's own texture path, so a
            // textured polygon cannot be resolved when that path is empty.
            if (p.texturePage >= 64 || d.texturePath.empty()) Fail("Unknown model texture domain.");
            const fs::path file = ResolveObjectTexturePage(d.texturePath, p.texturePage, dataRoot);
            f.texturePage = AddObjectTexture(RequireInsideDataRoot(dataRoot, file), extraTextures);
        }
        faces.push_back(f);
    }
    return faces;
}

// An eight-second cycle: opening for two seconds, open for two, closing for two, shut for two. For
// t = 13, p is 5 and the morph is (6 - 5) / 2 = 0.5. Expects t of zero or more, since fmod keeps
// the sign.
float DragonMorph(float t)
{
    const float p = std::fmod(t, 8.0f);
    float m = 0;
    if (p <= 2) m = p / 2;
    else if (p <= 4) m = 1;
    else if (p <= 6) m = (6 - p) / 2;
    // A short overshoot after each movement. 2.5 cycles per second over 0.2 seconds is half a sine
    // wave, so it peaks at 1.03 halfway and is back at 1 when the hold takes over. The closing one
    // dips to -0.03 the same way.
    if (p > 2 && p < 2.2f) m = 1 + 0.03f * std::sin(kTwoPi * 2.5f * (p - 2));
    if (p > 6 && p < 6.2f) m = -0.03f * std::sin(kTwoPi * 2.5f * (p - 6));
    return m;
}

// Builds the part unrotated at the origin, morphs it, spins it about its own origin, shifts it by
// the offset and only then applies the placed object's transform. Spinning after the shift would
// make a wheel circle the object instead of turning in place.
void AppendModelPartFaces(std::vector<Face>& pose, const Decoration& object, const std::string& file, VECTOR3 offset,
                          int axis, float turns, const std::string& morphFile, float morph,
                          const FaceCallback& callback)
{
    Decoration part = object;
    // These two values steer BuildDecorationFaces to the plain model path; keeping the object's
    // own would build the whole live object again for each part.
    part.liveType = -1;
    part.category = 2;
    part.yawSteps = 0;
    part.pitchSteps = 0;
    part.position = {0, 0, 0};
    part.modelPath = file;
    part.texturePath = GuessModelTexture(file);
    std::vector<Face> faces = callback(part);
    if (!morphFile.empty()) {
        part.modelPath = morphFile;
        part.texturePath = GuessModelTexture(morphFile);
        const std::vector<Face> target = callback(part);
        // The morph pairs faces and corners by position in the file, so both models need the same
        // polygon order. A different face count leaves the part unmorphed, and a differing single
        // face keeps its base shape. Only positions blend; colours and texture coordinates stay
        // those of the base model.
        if (target.size() == faces.size())
            for (size_t i = 0; i < faces.size(); ++i)
                if (faces[i].count == target[i].count)
                    for (int k = 0; k < faces[i].count; ++k) {
                        VECTOR3& v = faces[i].positions[k];
                        const VECTOR3& w = target[i].positions[k];
                        v = {v.x + (w.x - v.x) * morph, v.y + (w.y - v.y) * morph, v.z + (w.z - v.z) * morph};
                    }
    }
    const float c = std::cos(kTwoPi * turns), s = std::sin(kTwoPi * turns);
    for (Face& f : faces) {
        for (int k = 0; k < f.count; ++k) {
            VECTOR3 v = f.positions[k];
            // Each rotated coordinate needs both old values, so the second assignment must not
            // read the first one's result. A quarter turn about axis 3 takes (1, 0, 0) to (0, -1,
            // 0).
            const VECTOR3 o = v;
            switch (axis) {
            case 1: v.y = o.y * c + o.z * s; v.z = o.z * c - o.y * s; break;
            case 2: v.x = o.x * c - o.z * s; v.z = o.z * c + o.x * s; break;
            case 3: v.x = o.x * c + o.y * s; v.y = o.y * c - o.x * s; break;
            default: break;
            }
            f.positions[k] = TransformObjectPoint(object, v.x + offset.x, v.y + offset.y, v.z + offset.z);
        }
        pose.push_back(f);
    }
}

// Every motion is a function of t alone, so any moment can be built without the previous ones, and
// at t = 0 the spins and swings are all zero. File names used here must also be listed in
// GetBuiltinModelPaths, or the export will not copy them.
std::vector<Face> BuildLiveObjectFaces(const Decoration& d, float t, const FaceCallback& callback)
{
    std::vector<Face> pose;
    auto part = [&](const std::string& file, VECTOR3 offset, int axis, float turns) {
        AppendModelPartFaces(pose, d, file, offset, axis, turns, "", 0, callback);
    };
    switch (d.liveType) {
    case 13:
        part("models/train.m", {}, 0, 0);
        part("models/trainwheel1.m", {98, -136, 330}, 1, -0.3f * t);
        part("models/trainwheel1.m", {-98, -136, 330}, 1, -0.3f * t);
        part("models/trainwheel2.m", {98, -92, -204}, 1, -0.5f * t);
        part("models/trainwheel2.m", {-98, -92, -204}, 1, -0.5f * t);
        break;
    case 3:
        part("models/plane.m", {}, 0, 0);
        part("models/propeller.m", {0, -120, 110}, 3, 2 * t);
        break;
    case 4:
        part("models/helicopter.m", {}, 0, 0);
        part("models/rotor.m", {0, -340, 66}, 2, 2 * t);
        part("models/tailrotor.m", {28, -252, -200}, 1, 2.5f * t);
        break;
    case 40:
        part("models/sprinkler1.m", {}, 0, 0);
        part("models/sprinklerhead1.m", {0, -38, 0}, 2, 0.04f * std::sin(14.285f * t) - 0.2f * t);
        break;
    case 5:
        part("models/dragon.m", {}, 0, 0);
        AppendModelPartFaces(pose, d, "models/dragonhead.m", {}, 0, 0, "models/dragonhead_open.m", DragonMorph(t),
                             callback);
        break;
    case 10: part(d.modelPath, {}, 2, 0.75f * t); break;
    case 12: part(d.modelPath, {}, 1, std::sin(4 * t) / 50); break;
    // flags[3] sets the speed: the palette's planets carry 15, which gives 15 * 72 / 4096, about
    // 0.26 turns per second or one turn in 3.8 seconds.
    case 2: part(d.modelPath, {}, 2, float(d.flags[3]) * t * 72 / 4096); break;
    case 11: part(d.modelPath, {0, 16 * std::sin(t), 0}, 0, 0); break;
    case 8: part(d.modelPath, {0, 15 * std::sin(t), 0}, 1, std::sin(0.7f * t) / 90); break;
    default: part(d.modelPath, {}, 0, 0); break;
    }
    return pose;
}

std::vector<std::string> GetBuiltinModelPaths(const Decoration& d)
{
    switch (d.liveType) {
    case 3: return {"models/plane.m", "models/propeller.m"};
    case 4: return {"models/helicopter.m", "models/rotor.m", "models/tailrotor.m"};
    case 5: return {"models/dragon.m", "models/dragonhead.m", "models/dragonhead_open.m"};
    case 13: return {"models/train.m", "models/trainwheel1.m", "models/trainwheel2.m"};
    case 40: return {"models/sprinkler1.m", "models/sprinklerhead1.m"};
    case 42: return {"models/basketball.m"};
    default: break;
    }
    // Effects normally have no model to export; type 42 is the exception and is answered in the
    // switch above, before the category is looked at.
    if (d.category != 3 && !d.modelPath.empty()) return {d.modelPath};
    return {};
}

void WriteBuiltinObjectModels(const EditorTrack& track, const fs::path& dataRoot, const fs::path& customFolder,
                              std::vector<fs::path>& extraTextures)
{
    std::set<std::string> done;
    for (const Decoration& o : track.objects) {
        if (o.liveType < 0) continue;
        if (o.liveType == 70)
            AddObjectTexture(ResolveInsideDataRoot(dataRoot, "levels/track_05/track_05g.bmp"), extraTextures);
        for (const std::string& file : GetBuiltinModelPaths(o)) {
            // Several objects can share a model, and it must be renumbered from the source file
            // just once.
            if (!done.insert(file).second) continue;
            if (file.rfind("models/", 0) != 0 || !IsSafeRelativePath(file)) Fail("Invalid built-in model.");
            std::vector<uint8_t> bytes;
            if (!ReadFile(ResolveInsideDataRoot(dataRoot, file), bytes)) Fail("Missing built-in object model.");
            ObjectModel m = ReadObjectModel(bytes, "Invalid built-in object model.");
            const std::string texture = GuessModelTexture(file);
            // Models of these three types are written with the page numbers they came with.
            if (o.liveType != 1 && o.liveType != 5 && o.liveType != 9)
                for (ObjectModelPolygon& p : m.polygons) {
                    if (p.texturePage < 0) continue;
                    if (texture.empty()) Fail("Unknown built-in texture domain.");
                    const fs::path page =
                        RequireInsideDataRoot(dataRoot, ResolveObjectTexturePage(texture, p.texturePage, dataRoot));
                    // Extra pages start at number 8, so list index 0 becomes page 8. With at most
                    // 56 entries the last one is 55 + 8 = 63, still under the limit of 64 that
                    // BuildDecorationFaces accepts.
                    p.texturePage = int16_t(AddObjectTexture(page, extraTextures) + 8);
                }
            if (extraTextures.size() > kMaxExtraTexturePages)
                Fail("Objects use more than 56 additional texture pages.");
            fs::create_directories(customFolder);
            std::ofstream out(customFolder / fs::path(file).filename(), std::ios::binary | std::ios::trunc);
            const std::vector<uint8_t> written = WriteObjectModel(m);
            out.write(reinterpret_cast<const char*>(written.data()), std::streamsize(written.size()));
            // Closing first flushes the buffered bytes, so a full disk shows up in the stream
            // state tested next.
            out.close();
            if (!out) Fail("Cannot write built-in object model.");
        }
        if (o.liveType == 5) {
            std::error_code ec;
            fs::copy_file(ResolveInsideDataRoot(dataRoot, "levels/track_06/dragon.bmp"), customFolder / "dragon.bmp",
                          fs::copy_options::overwrite_existing, ec);
            if (ec) throw fs::filesystem_error("copy_file", ec);
        }
    }
}

} // namespace ks_editor
