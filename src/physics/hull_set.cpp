/*
 * Reads convex hulls and spheres from an open file and keeps a body's world-space copies of them
 * in step with its position and matrix. The model arrays stay in local axes; HullSetBounds derives
 * their box, and CopyHullSet then allocates the current and previous world buffers. PlaceHullSet
 * sets a body down with no motion between the two sphere buffers, while MoveHullSet rewrites only
 * the current one and makes the world box cover the path. Buffers come from malloc or calloc and
 * have to be released through the two free functions here.
 */
#include "physics/hull_set.h"

#include <cstdlib>
#include <cstring>

#include "physics/file_reader.h"

namespace {

// Comes to 42 bytes. ReadHulls reads them in one piece and ignores the last 12.
constexpr long long kHullHeaderBytes = 3 * 2 + 24 + 12;   // counts, box, unused vector
constexpr long long kPlaneBytes = 16;
constexpr long long kSphereBytes = 16;

inline void Grow(BOUND_BOX& b, const VECTOR3& c, float r)
{
    if (c.x - r < b.xmin) b.xmin = c.x - r;
    if (c.x + r > b.xmax) b.xmax = c.x + r;
    if (c.y - r < b.ymin) b.ymin = c.y - r;
    if (c.y + r > b.ymax) b.ymax = c.y + r;
    if (c.z - r < b.zmin) b.zmin = c.z - r;
    if (c.z + r > b.zmax) b.zmax = c.z + r;
}

// The model planes of every hull turned into world axes: n' = n through the
// rows, d' = d - n'.pos.
void PlaceHullPlanes(HULL_SET* shape, const VECTOR3& pos, const MATRIX3& m)
{
    for (int h = 0; h < shape->hullCount; ++h) {
        const CONVEX_HULL& model = shape->modelHulls[h];
        PLANE* out = shape->worldHulls[h].planes;
        for (int i = 0; i < model.planeCount; ++i) {
            const PLANE& p = model.planes[i];
            const VECTOR3 n = LocalToWorld(m, {p.nx, p.ny, p.nz});
            // Keeps n.x + d = 0 true for the moved points. The model plane y = 5 has n = (0, 1, 0)
            // and d = -5; moved up by 10 without turning, it gets d' = -5 - 10 = -15, which is y =
            // 15.
            out[i] = {n.x, n.y, n.z, p.d - DotProduct(n, pos)};
        }
    }
}

inline VECTOR3 SphereCentre(const HULL_SPHERE& s) { return {s.x, s.y, s.z}; }

// Two copies of the model hulls (plane buffers included) for a body.
CONVEX_HULL* CopyHulls(const CONVEX_HULL* model, int16_t count)
{
    // Zeroed memory leaves planes null in hulls not yet filled and in those without planes, so
    // FreeHulls can run at any point.
    auto* hulls = static_cast<CONVEX_HULL*>(std::calloc(size_t(count), sizeof(CONVEX_HULL)));
    if (!hulls) return nullptr;
    for (int h = 0; h < count; ++h) {
        hulls[h].planeCount = model[h].planeCount;
        hulls[h].box = model[h].box;
        if (model[h].planeCount <= 0) continue;
        hulls[h].planes = static_cast<PLANE*>(std::malloc(size_t(model[h].planeCount) * sizeof(PLANE)));
        if (!hulls[h].planes) {
            FreeHulls(hulls, int16_t(h));
            return nullptr;
        }
        std::memcpy(hulls[h].planes, model[h].planes, size_t(model[h].planeCount) * sizeof(PLANE));
    }
    return hulls;
}

} // namespace

void FreeHulls(CONVEX_HULL* hulls, int16_t count)
{
    if (!hulls) return;
    for (int h = 0; h < count; ++h) std::free(hulls[h].planes);
    std::free(hulls);
}

// All or nothing: a bad count, a short read or a failed allocation in any hull frees them all and
// returns null with the count at 0. On success the caller owns the array.
CONVEX_HULL* ReadHulls(FILE* file, int16_t* count)
{
    *count = 0;
    int16_t n = 0;
    if (!file || !ks::ReadI16(file, n)) return nullptr;
    long long left = ks::BytesLeft(file);
    // Each hull takes at least its header, so a count of 1000 needs 42000 bytes left in the file
    // before anything is allocated for it.
    if (n <= 0 || !ks::FitsInFile(left, n, kHullHeaderBytes)) return nullptr;
    auto* hulls = static_cast<CONVEX_HULL*>(std::calloc(size_t(n), sizeof(CONVEX_HULL)));
    if (!hulls) return nullptr;
    for (int h = 0; h < n; ++h) {
        uint8_t head[kHullHeaderBytes];
        bool ok = ks::ReadExact(file, head, sizeof head);
        const int16_t vertices = int16_t(uint16_t(head[0] | (head[1] << 8)));
        const int16_t edges = int16_t(uint16_t(head[2] | (head[3] << 8)));
        const int16_t planes = int16_t(uint16_t(head[4] | (head[5] << 8)));
        if (ok) {
            left = left < 0 ? -1 : left - kHullHeaderBytes;
            // Vertices and edges are stepped over, not kept. With 8 vertices, 12 edges and 6
            // planes, skip is 96 + 48 = 144, and 144 + 96 = 240 bytes must remain.
            const long long skip = 12LL * vertices + 4LL * edges;
            ok = vertices >= 0 && edges >= 0 && planes >= 0 &&
                 (left < 0 || skip + kPlaneBytes * planes <= left);
            if (ok && planes > 0) {
                hulls[h].planes = static_cast<PLANE*>(std::malloc(size_t(planes) * sizeof(PLANE)));
                ok = hulls[h].planes != nullptr;
            }
            if (ok) {
                hulls[h].planeCount = planes;
                const uint8_t* b = head + 6;
                hulls[h].box = {ks::F32At(b), ks::F32At(b + 4), ks::F32At(b + 8),
                                ks::F32At(b + 12), ks::F32At(b + 16), ks::F32At(b + 20)};
                ok = std::fseek(file, long(skip), SEEK_CUR) == 0;
                for (int i = 0; ok && i < planes; ++i) {
                    float f[4] = {};
                    ok = ks::ReadF32s(file, f, 4);
                    hulls[h].planes[i] = {f[0], f[1], f[2], f[3]};
                }
                if (left >= 0) left -= skip + kPlaneBytes * planes;
            }
        }
        if (!ok) {
            // Passes the full n although later hulls were never reached; their planes are still
            // null from calloc.
            FreeHulls(hulls, n);
            return nullptr;
        }
    }
    *count = n;
    return hulls;
}

// Unlike ReadHulls, keeps what it got: if the data ends early, the count is the number of whole
// spheres read. That can be 0 with a non-null array, which the caller still has to free.
HULL_SPHERE* ReadSpheres(FILE* file, int16_t* count)
{
    *count = 0;
    int16_t n = 0;
    if (!file || !ks::ReadI16(file, n)) return nullptr;
    if (n <= 0 || !ks::FitsInFile(ks::BytesLeft(file), n, kSphereBytes)) return nullptr;
    auto* spheres = static_cast<HULL_SPHERE*>(std::malloc(size_t(n) * sizeof(HULL_SPHERE)));
    if (!spheres) return nullptr;
    int16_t read = 0;
    for (float f[4]; read < n && ks::ReadF32s(file, f, 4); ++read) spheres[read] = {f[0], f[1], f[2], f[3]};
    *count = read;
    return spheres;
}

// The model box comes from the spheres alone, and the boxes that ReadHulls took from the file are
// replaced by the empty box. Run it before CopyHullSet, since the copies take over the hull boxes
// as they stand.
void HullSetBounds(HULL_SET* shape)
{
    shape->modelBox = kEmptyBox;
    for (int i = 0; i < shape->sphereCount; ++i) {
        const HULL_SPHERE& s = shape->modelSpheres[i];
        Grow(shape->modelBox, SphereCentre(s), s.radius);
    }
    for (int h = 0; h < shape->hullCount; ++h) shape->modelHulls[h].box = kEmptyBox;
}

int CopyHullSet(HULL_SET* shape)
{
    // Cleared without freeing, so copies the shape already owns must be released first. The nulls
    // also let the failure path below free whatever had been allocated by then.
    shape->worldHulls = shape->prevWorldHulls = nullptr;
    shape->worldSpheres = shape->prevWorldSpheres = nullptr;
    shape->worldPolys = nullptr;
    const size_t sphereBytes = size_t(shape->sphereCount > 0 ? shape->sphereCount : 0) * sizeof(HULL_SPHERE);
    bool ok = true;
    if (shape->hullCount > 0) {
        shape->worldHulls = CopyHulls(shape->modelHulls, shape->hullCount);
        shape->prevWorldHulls = shape->worldHulls ? CopyHulls(shape->modelHulls, shape->hullCount) : nullptr;
        ok = shape->prevWorldHulls != nullptr;
    }
    if (ok && sphereBytes) {
        shape->worldSpheres = static_cast<HULL_SPHERE*>(std::malloc(sphereBytes));
        shape->prevWorldSpheres = static_cast<HULL_SPHERE*>(std::malloc(sphereBytes));
        ok = shape->worldSpheres && shape->prevWorldSpheres;
        if (ok) {
            std::memcpy(shape->worldSpheres, shape->modelSpheres, sphereBytes);
            std::memcpy(shape->prevWorldSpheres, shape->modelSpheres, sphereBytes);
        }
    }
    if (!ok) {
        FreeHullSetCopies(shape);
        return 0;
    }
    if (shape->polyCount > 0) {
        const size_t bytes = size_t(shape->polyCount) * sizeof(COLL_POLY);
        shape->worldPolys = static_cast<COLL_POLY*>(std::malloc(bytes));
        if (shape->worldPolys) std::memcpy(shape->worldPolys, shape->modelPolys, bytes);
        else shape->polyCount = 0;
    }
    return 1;
}

// Needs the hullCount the copies were made with, as it decides how many plane buffers are freed.
// The model arrays stay, and the nulls make a second call harmless.
void FreeHullSetCopies(HULL_SET* shape)
{
    FreeHulls(shape->worldHulls, shape->hullCount);
    FreeHulls(shape->prevWorldHulls, shape->hullCount);
    std::free(shape->worldSpheres);
    std::free(shape->prevWorldSpheres);
    std::free(shape->worldPolys);
    shape->worldHulls = shape->prevWorldHulls = nullptr;
    shape->worldSpheres = shape->prevWorldSpheres = nullptr;
    shape->worldPolys = nullptr;
}

void PlaceHullSet(HULL_SET* shape, const VECTOR3* position, const MATRIX3* matrix)
{
    shape->worldBox = kEmptyBox;
    if (shape->worldHulls) PlaceHullPlanes(shape, *position, *matrix);
    if (shape->worldSpheres && shape->prevWorldSpheres)
        for (int i = 0; i < shape->sphereCount; ++i) {
            const HULL_SPHERE& s = shape->modelSpheres[i];
            const VECTOR3 c = TransformPoint(*matrix, *position, SphereCentre(s));
            // Writing both buffers gives the spheres no apparent motion, so a body set down
            // elsewhere does not seem to have swept across the level.
            shape->worldSpheres[i] = shape->prevWorldSpheres[i] = {c.x, c.y, c.z, s.radius};
            Grow(shape->worldBox, c, s.radius);
        }
    // With hulls present this is skipped and the box holds the spheres only; a set with hulls but
    // no spheres keeps the empty box.
    if (shape->hullCount == 0) ModelBounds(&shape->modelBox, matrix, position, &shape->worldBox);
}

void MoveHullSet(HULL_SET* shape, const VECTOR3* position, const MATRIX3* matrix)
{
    shape->worldBox = kEmptyBox;
    if (shape->worldHulls) PlaceHullPlanes(shape, *position, *matrix);
    if (shape->worldSpheres)
        for (int i = 0; i < shape->sphereCount; ++i) {
            HULL_SPHERE& w = shape->worldSpheres[i];
            const HULL_SPHERE& s = shape->modelSpheres[i];
            // Has to come before w is overwritten. A sphere of radius 10 going from x = 0 to x =
            // 50 then gives a box from -10 to 60, which covers the path and not just the end.
            Grow(shape->worldBox, SphereCentre(w), w.radius);   // where it was two steps back
            const VECTOR3 c = TransformPoint(*matrix, *position, SphereCentre(s));
            w = {c.x, c.y, c.z, s.radius};
            Grow(shape->worldBox, c, s.radius);
        }
    if (shape->hullCount == 0) ModelBounds(&shape->modelBox, matrix, position, &shape->worldBox);
}
