/*
 * Turns a car definition and its model files into one flat triangle list in car space.
 * BuildPreviewMesh drives the work: each slot's file is read and checked into its own storage, and
 * a MODEL record is pointed at that storage. The append functions then place the parts and copy
 * their corners out by value, so the finished mesh holds no pointer into the models, which end
 * with the build. Bounds and draw order are worked out last, because they need the complete face
 * list.
 */
#include "frontend/preview/preview_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "level/world_file_format.h"
#include "platform/binary_io.h"
#include "platform/data_paths.h"
#include "platform/file_access.h"

static_assert(sizeof(std::array<uint32_t, 4>) == sizeof(uint32_t[4]), "MODEL colours are read as uint32_t[4]");

namespace {

constexpr uint16_t kQuad = 0x1;
constexpr uint16_t kTranslucent = 0x4;
constexpr uint16_t kAdditive = 0x100;
constexpr uint16_t kEnvironment = 0x800;

// Opens a file as given, else its case-insensitive match on disk. Touches no
// shared state: the preview reads on a worker.
FILE* OpenModelFile(const std::string& path) {
    if (FILE* file = OpenRegularFile(path.c_str())) return file;
    const std::string found = FindFileIgnoringCase(path);
    return found.empty() ? nullptr : OpenRegularFile(found.c_str());
}

// The first level of detail of an open model file: the header and exactly the
// polygon and vertex bytes it announces (fewer when the file is short).
std::vector<uint8_t> ReadFirstLevel(FILE* file) {
    std::vector<uint8_t> bytes(4);
    if (std::fread(bytes.data(), 1, 4, file) != 4) return {};
    ks::ByteReader header(bytes);
    const int16_t polys = header.I16();
    const int16_t vertices = header.I16();
    // Bad counts go back as the bare header for ReadPreviewModelBytes to reject. Going on would
    // turn a negative count into a huge size_t.
    if (polys < 0 || vertices <= 0) return bytes;
    const size_t body = size_t(polys) * PREVIEW_POLY_BYTES + size_t(vertices) * PREVIEW_VERTEX_BYTES;
    bytes.resize(4 + body);
    // Trims the buffer to what was really read, so that the size check in ReadPreviewModelBytes
    // notices a short file. For 2 polygons and 3 vertices the full buffer is 4 + 120 + 72 = 196
    // bytes.
    bytes.resize(4 + std::fread(bytes.data() + 4, 1, body, file));
    return bytes;
}

// Both are cleared together because the MODEL record holds pointers into the vectors of `data`.
void ClearModel(PreviewModelData& data, MODEL& model) {
    data = PreviewModelData{};
    model = MODEL{};
}

PreviewVertex Corner(const MODEL_POLY& poly, const uint32_t colour, int corner, const VECTOR3& position,
                     const MATRIX3& matrix) {
    const MODEL_VERTEX& source = *poly.v[corner];
    const VECTOR3 p{source.pos[0], source.pos[1], source.pos[2]};
    const VECTOR3 n{source.normal[0], source.normal[1], source.normal[2]};
    const VECTOR3 placed = position + LocalToWorld(matrix, p);
    // A normal is a direction, so it takes the matrix but not the position.
    const VECTOR3 turned = LocalToWorld(matrix, n);
    PreviewVertex v{};
    v.position[0] = placed.x;
    v.position[1] = placed.y;
    v.position[2] = placed.z;
    v.normal[0] = turned.x;
    v.normal[1] = turned.y;
    v.normal[2] = turned.z;
    // Lowest byte first: 0x11223344 is stored as 44, 33, 22, 11 (hexadecimal).
    for (int b = 0; b < 4; ++b) v.colour[b] = uint8_t(colour >> (8 * b));
    v.u = poly.uv[corner][0];
    v.v = poly.uv[corner][1];
    return v;
}

// The matrix of a spring (up row along the direction, mirrored look matrix)
// or a pin (look row along it). A part that runs straight up or down has no
// horizontal side of its own: it takes the body's x axis, as the race poses it.
MATRIX3 PartMatrix(const VECTOR3& mount, const VECTOR3& target, bool spring) {
    MATRIX3 m;
    // The direction needs two distinct points; both callers rule out a distance of 0 beforehand.
    const VECTOR3 d = NormalizeVector(target - mount);
    if (d.x * d.x + d.z * d.z > 0.0f) {
        if (spring) BuildLookMatrixMirrored(&mount, &target, &m);
        else BuildLookMatrix(&mount, &target, &m);
        return m;
    }
    const VECTOR3 side = spring ? VECTOR3{1.0f, 0.0f, 0.0f} : VECTOR3{-1.0f, 0.0f, 0.0f};
    SetMatrixRow(m, 0, side);
    if (spring) {
        SetMatrixRow(m, 1, d);
        SetMatrixRow(m, 2, CrossProduct(side, d));
    } else {
        SetMatrixRow(m, 1, CrossProduct(d, side));
        SetMatrixRow(m, 2, d);
    }
    return m;
}

void ScaleRow(MATRIX3& m, int row, float s) { SetMatrixRow(m, row, MatrixRow(m, row) * s); }

} // namespace

bool ReadPreviewModelBytes(PreviewModelData& data, const uint8_t* bytes, size_t size, MODEL& model) {
    ClearModel(data, model);
    ks::ByteReader r(bytes, size);
    const int16_t polyCount = r.I16();
    const int16_t vertexCount = r.I16();
    if (!r.ok || polyCount < 0 || vertexCount <= 0) return false;
    const size_t P = size_t(polyCount), V = size_t(vertexCount);
    // The announced body is measured against the remaining bytes before anything is allocated for
    // it. Extra bytes after it are accepted.
    if (r.Remaining() < P * PREVIEW_POLY_BYTES + V * PREVIEW_VERTEX_BYTES) return false;

    // Polygons precede the vertices they refer to in the data, so they wait here until the vertex
    // array has its final size and its addresses can be taken.
    std::vector<WORLD_POLY_RECORD> records(P);
    for (WORLD_POLY_RECORD& record : records) record = ReadWorldPoly(r);
    data.vertices.assign(V, MODEL_VERTEX{});
    for (MODEL_VERTEX& vertex : data.vertices) {
        const WORLD_VERTEX_RECORD record = ReadWorldVertex(r);
        for (int k = 0; k < 3; ++k) {
            // An infinite coordinate would otherwise carry through to the bounds of the whole
            // mesh.
            if (!std::isfinite(record.pos[k]) || !std::isfinite(record.normal[k])) {
                ClearModel(data, model);
                return false;
            }
            vertex.pos[k] = record.pos[k];
            vertex.normal[k] = record.normal[k];
        }
    }
    data.polys.assign(P, MODEL_POLY{});
    data.colours.assign(P, {});
    for (size_t i = 0; i < P; ++i) {
        const WORLD_POLY_RECORD& record = records[i];
        MODEL_POLY& poly = data.polys[i];
        const int used = (record.flags & kQuad) ? 4 : 3;
        for (int k = 0; k < used; ++k) {
            // An index read as i16 below 0 is 32768 or more here.
            if (record.vertex[k] >= V) {
                ClearModel(data, model);
                return false;
            }
        }
        poly.flags = record.flags;
        poly.texture = record.texture;
        std::memcpy(poly.uv, record.uv, sizeof poly.uv);
        // A triangle's fourth reference repeats its third corner, so the fourth index in the file
        // is neither checked nor used: 5, 6, 7 and a stray value become 5, 6, 7, 7.
        for (int k = 0; k < 4; ++k) poly.v[k] = &data.vertices[record.vertex[k < used ? k : 2]];
        for (int k = 0; k < 4; ++k) data.colours[i][size_t(k)] = record.colour[k];
    }
    model.polyCount = polyCount;
    model.vertexCount = vertexCount;
    // The record borrows these arrays: `data` must outlive it and its vectors must not grow. A
    // model without polygons is still accepted, with null polygon and colour pointers that a
    // polyCount of 0 keeps from being read.
    model.polys = P ? data.polys.data() : nullptr;
    model.vertices = data.vertices.data();
    model.colours = P ? reinterpret_cast<uint32_t(*)[4]>(data.colours.data()) : nullptr;
    return true;
}

void ReadPreviewModel(PreviewModelData& data, const std::string& path, MODEL& model) {
    ClearModel(data, model);
    if (path.empty()) return;
    FILE* file = OpenModelFile(path);
    // The error model replaces only a file that cannot be opened. A file that opens but holds bad
    // data leaves the slot empty, as does a missing error model.
    if (!file) file = OpenModelFile(PREVIEW_ERROR_MODEL);
    if (!file) return;
    const std::vector<uint8_t> bytes = ReadFirstLevel(file);
    std::fclose(file);
    ReadPreviewModelBytes(data, bytes.data(), bytes.size(), model);
}

void AppendPreviewModelFaces(std::vector<PreviewFace>& faces, const MODEL* models, int32_t slot,
                             const VECTOR3& position, const MATRIX3& matrix) {
    if (slot < 0 || slot >= CAR_MODEL_SLOTS) return;
    const MODEL& model = models[slot];
    const bool effect = slot >= PREVIEW_EFFECT_SLOT_FIRST && slot <= PREVIEW_EFFECT_SLOT_LAST;
    for (int32_t i = 0; i < model.polyCount; ++i) {
        const MODEL_POLY& poly = model.polys[i];
        const uint32_t* colours = model.colours[i];
        PreviewFace face{};
        face.textured = poly.texture >= 0;
        face.effectPage = effect;
        face.translucent = (poly.flags & kTranslucent) != 0;
        // The additive flag has no effect on an opaque polygon.
        face.additive = face.translucent && (poly.flags & kAdditive) != 0;
        face.environment = (poly.flags & kEnvironment) != 0;
        // Both triangles of a quadrilateral fan out from corner 0 and share the diagonal 0-2. They
        // also share the face flags set above; only the vertices are rewritten between them.
        const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        const int count = (poly.flags & kQuad) ? 2 : 1;
        for (int t = 0; t < count; ++t) {
            for (int c = 0; c < 3; ++c) {
                const int corner = triangles[t][c];
                face.vertices[c] = Corner(poly, colours[corner], corner, position, matrix);
            }
            faces.push_back(face);
        }
    }
}

void AppendStretchedPart(const PREVIEW_PART& part, const PREVIEW_PART_CONTEXT& context, float length) {
    if (part.slot < 0 || length == 0.0f) return;
    const VECTOR3 target = context.info.wheel[context.wheel].offset1;
    const float distance = VectorLength(target - part.mount);
    if (distance == 0.0f) return;
    MATRIX3 m = PartMatrix(part.mount, target, part.spring);
    // Only the axis that runs to the wheel is stretched: up (row 1) for a spring, look (row 2) for
    // a pin. A part 4 units long with the wheel 6 units away gets a factor of 1.5 and keeps its
    // thickness.
    ScaleRow(m, part.spring ? 1 : 2, distance / length);
    AppendPreviewModelFaces(context.faces, context.models, part.slot, part.mount, m);
}

PreviewMesh BuildPreviewMesh(CAR_INFO info, std::array<std::string, CAR_MODEL_SLOTS> paths) {
    PreviewMesh mesh;
    MODEL models[CAR_MODEL_SLOTS] = {};
    // Sized once, before any slot is read, and kept until the last append, since the records in
    // `models` point into it.
    std::vector<PreviewModelData> data(CAR_MODEL_SLOTS);
    for (int i = 0; i < CAR_MODEL_SLOTS; ++i) ReadPreviewModel(data[size_t(i)], paths[size_t(i)], models[i]);

    std::vector<PreviewFace>& faces = mesh.faces;
    AppendPreviewModelFaces(faces, models, info.body.modelNum, info.body.offset, gIdentityMatrix);
    for (int32_t w = 0; w < CAR_PART_COUNT; ++w) {
        const CAR_WHEEL_INFO& wheel = info.wheel[w];
        AppendPreviewModelFaces(faces, models, wheel.modelNum, wheel.offset1, gIdentityMatrix);
        const PREVIEW_PART_CONTEXT context{info, w, faces, models};
        AppendStretchedPart({info.spring[w].modelNum, info.spring[w].offset, true}, context, info.spring[w].length);
        AppendStretchedPart({info.pin[w].modelNum, info.pin[w].offset, false}, context, info.pin[w].length);
        if (info.axle[w].modelNum >= 0 && VectorLength(wheel.offset1 - info.spring[w].offset) > 0.0f) {
            // From the wheel back toward the spring's mount, never stretched.
            MATRIX3 m = PartMatrix(info.spring[w].offset, wheel.offset1, true);
            // The factor is the length itself, not a ratio as for springs and pins: with a length
            // of 8, one model unit along the axis covers 8 units. The minus sign turns the axis,
            // built from mount to wheel, back toward the mount.
            ScaleRow(m, 1, -info.axle[w].length);
            AppendPreviewModelFaces(faces, models, info.axle[w].modelNum, wheel.offset1, m);
        }
    }
    AppendPreviewModelFaces(faces, models, info.spinner.modelNum, info.spinner.offset, gIdentityMatrix);

    const CAR_AERIAL_INFO& aerial = info.aerial;
    if (aerial.secModelNum >= 0 && aerial.topModelNum >= 0 && VectorLength(aerial.direction) > 0.0f) {
        const VECTOR3 d = NormalizeVector(aerial.direction);
        // Four pieces stand one segment apart, the first already one segment out. With a length of
        // 20 the segment is 4, three sections sit at 4, 8 and 12 along the direction and the top
        // at 16.
        const float segment = aerial.length / 5.0f;
        MATRIX3 m{};
        SetMatrixRow(m, 1, d);
        CompleteMatrixFromUp(&m);
        // Scaled only after the other two axes have been completed from the unit direction, so the
        // segment length stretches the up axis alone.
        ScaleRow(m, 1, segment);
        for (int k = 1; k <= 4; ++k)
            AppendPreviewModelFaces(faces, models, k < 4 ? aerial.secModelNum : aerial.topModelNum,
                                    aerial.offset + d * (float(k) * segment), m);
    }

    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const PreviewFace& face : faces)
        for (const PreviewVertex& v : face.vertices)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v.position[k]);
                hi[k] = std::max(hi[k], v.position[k]);
            }
    // Without faces the limits still hold their starting values, so the mesh keeps its default
    // centre and radius.
    if (!faces.empty()) {
        mesh.centre = {(lo[0] + hi[0]) / 2.0f, (lo[1] + hi[1]) / 2.0f, (lo[2] + hi[2]) / 2.0f};
        float radius = 1.0f;
        // Needs a second pass, because distances are measured from a centre known only once every
        // vertex has been seen.
        for (const PreviewFace& face : faces)
            for (const PreviewVertex& v : face.vertices) {
                const VECTOR3 p{v.position[0], v.position[1], v.position[2]};
                radius = std::max(radius, VectorLength(p - mesh.centre));
            }
        mesh.radius = radius;
    }
    // A stable partition keeps the assembly order within each group: opaque A, translucent B,
    // opaque C becomes A, C, B.
    std::stable_partition(faces.begin(), faces.end(), [](const PreviewFace& f) { return !f.translucent; });
    return mesh;
}
