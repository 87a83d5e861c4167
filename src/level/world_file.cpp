/*
 * Loads a world file into heap arrays and keeps the data derived from them. LoadWorldFile reads
 * the bytes and LoadWorldFromBytes parses them in file order: meshes, big cubes, texture
 * animations, environment colours. Big cubes, animated polygons and mirror vertices hold raw
 * pointers into the loaded arrays, so those must stay in place until FreeWorld releases them.
 * PrepareWorldMirrorValues has to run before loading, because opacity and fog are baked into the
 * meshes. BuildWorldMirrorPolys and SetWorldPolyEnvFlags then work on the loaded world, and
 * UpdateTextureAnimations advances its animations by gFrameDt.
 */
#include "level/world_file.h"

#include "level/mesh_plane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "level/level_file_bytes.h"
#include "level/level_info.h"
#include "objects/world_object.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "scene/scene_services.h"

// The object world box, axis by axis (0 x, 1 y, 2 z).
static float& BoxMin(BOUND_BOX& b, int axis) { return axis == 0 ? b.xmin : axis == 1 ? b.ymin : b.zmin; }
static float& BoxMax(BOUND_BOX& b, int axis) { return axis == 0 ? b.xmax : axis == 1 ? b.ymax : b.zmax; }

WORLD_MESH* gWorldMeshes = nullptr;
int32_t gWorldMeshCount = 0;
WORLD_BIG_CUBE* gWorldBigCubes = nullptr;
int32_t gWorldBigCubeCount = 0;
WORLD_MESH** gWorldDrawList = nullptr;
std::vector<TEXTURE_ANIM> gTextureAnims;
// Owns the frames that TEXTURE_ANIM::frames and current point into, so an inner vector must not be
// resized once its animation is set up.
std::vector<std::vector<WORLD_TEXANIM_FRAME>> gTextureAnimFrames;
WORLD_MIRROR_VALUES gWorldMirror{};

// UVs of the plain-colour spot on texture page 85.
static const float kPlainUv[4][2] = {
    {0.859375f, 0.609375f}, {0.890625f, 0.611328125f}, {0.890625f, 0.642578125f}, {0.859375f, 0.642578125f}};

void PrepareWorldMirrorValues()
{
    const LEVEL_INFO& li = gLevelInfo;
    gWorldMirror.enable = li.mirrorEnable;
    float alpha = li.mirrorOpacity * 255.0f;
    // Converting NaN or an out-of-range float to an integer is undefined, hence the test and the
    // clamp. An opacity of 0.5 gives 127.5, cut to 127, and so 0x7F000000.
    int32_t a = std::isfinite(alpha) ? int32_t(std::clamp(alpha, 0.0f, 255.0f)) : 0;
    gWorldMirror.opacityAlpha = uint32_t(a) << 24;
    gWorldMirror.fadeStart256 = li.mirrorFadeStart * 256.0f;
    gWorldMirror.fadeLength = li.mirrorFadeLength;
    // Chosen so that the fade reaches 256 at the full fade length: with start 0.25 and length 100
    // the factor is 192 / 100 = 1.92, and 64 + 100 * 1.92 = 256.
    gWorldMirror.fadeFactor =
        li.mirrorFadeLength != 0.0f ? (256.0f - 256.0f * li.mirrorFadeStart) / li.mirrorFadeLength : 0.0f;
    gWorldMirror.vertFogStart = li.VERTFOGSTART;
    // An end below the start gives a negative scale, so the fog then grows towards smaller y.
    gWorldMirror.vertFogScale =
        li.VERTFOGEND != li.VERTFOGSTART ? 256.0f / (li.VERTFOGEND - li.VERTFOGSTART) : 0.0f;
}

// At 50 % a byte of 255 becomes 256 * 50 / 100 = 128. At 100 % the + 1 would still raise 100 to
// 101, which is why the mesh loader skips the call for that value.
uint32_t ScaleColourPercent(uint32_t colour, int32_t percent)
{
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        int64_t c = (colour >> shift) & 0xFF;
        // Above 100 % a byte would pass 255; it saturates instead of wrapping.
        int64_t v = std::clamp<int64_t>((c + 1) * percent / 100, 0, 255);
        out |= uint32_t(v) << shift;
    }
    return out;
}

uint32_t GreyColour(uint32_t colour)
{
    uint32_t b = colour & 0xFF, g = (colour >> 8) & 0xFF, r = (colour >> 16) & 0xFF;
    // The weights add up to 256, so white stays 255 after the shift.
    uint32_t grey = (29 * b + 150 * g + 77 * r) >> 8;
    return grey * 0x010101u;
}

// Also cleans up after a load that stopped halfway: the arrays start zeroed, so blocks and lists
// not yet allocated are null and freeing them does nothing. Resetting the pointers and counts lets
// it be called again.
void FreeWorld()
{
    if (gWorldMeshes) {
        for (int32_t i = 0; i < gWorldMeshCount; ++i) {
            std::free(gWorldMeshes[i].block);
            std::free(gWorldMeshes[i].mirrorBlock);
        }
        delete[] gWorldMeshes;
    }
    gWorldMeshes = nullptr;
    gWorldMeshCount = 0;
    if (gWorldBigCubes) {
        // A big cube owns its pointer list but not the meshes in it.
        for (int32_t i = 0; i < gWorldBigCubeCount; ++i) delete[] gWorldBigCubes[i].meshes;
        delete[] gWorldBigCubes;
    }
    gWorldBigCubes = nullptr;
    gWorldBigCubeCount = 0;
    delete[] gWorldDrawList;
    gWorldDrawList = nullptr;
    gTextureAnims.clear();
    gTextureAnimFrames.clear();
}


namespace {

// The reader and the failure exits of one load. The three exits free the world before they throw,
// so a failed parse leaves no partial world behind.
struct WorldLoad {
    ks::ByteReader r;
    std::string name;

    [[noreturn]] void Corrupt(const std::string& what) {
        FreeWorld();
        ThrowAssetError("ERROR", ("Corrupt world file '" + MessagePath(name.c_str()) + "': " + what).c_str());
    }
    [[noreturn]] void Fail(const char* message) {
        FreeWorld();
        throw std::runtime_error(message);
    }
    [[noreturn]] void AssetFail(const char* kind, const char* detail) {
        FreeWorld();
        ThrowAssetError(kind, detail);
    }

    void Mesh(int32_t index, WORLD_MESH& m);
};

// Polygons precede vertices in the file. Their corners are therefore linked to vertex slots that
// are still empty, and whatever needs positions, such as the planes, waits until the vertices have
// been read.
void WorldLoad::Mesh(int32_t index, WORLD_MESH& m)
{
    const std::string at = "mesh " + std::to_string(index);
    WORLD_MESH_HEADER h = ReadWorldMeshHeader(r);
    if (!r.ok) Corrupt(at + " header is truncated");
    std::memcpy(m.centre, h.centre, sizeof m.centre);
    m.radius = h.radius;
    m.xmin = h.xmin; m.xmax = h.xmax; m.ymin = h.ymin; m.ymax = h.ymax; m.zmin = h.zmin; m.zmax = h.zmax;
    m.mirrorHeight = -99999.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // Grows the object world box by the mesh's sphere plus a margin of 20000: centre 1000 and
        // radius 500 cover -19500 to 21500 on that axis.
        float& lo = BoxMin(gObjectWorldBox, axis);
        float& hi = BoxMax(gObjectWorldBox, axis);
        lo = std::min(lo, h.centre[axis] - (h.radius + 20000.0f));
        hi = std::max(hi, h.centre[axis] + (h.radius + 20000.0f));
    }
    // Must precede the conversion to size_t, which would turn a negative count into a huge one.
    if (h.polyCount < 0 || h.vertexCount < 0)
        Corrupt(at + " has a negative polygon or vertex count (" + std::to_string(h.polyCount) + ", " +
                std::to_string(h.vertexCount) + ")");
    const size_t P = size_t(h.polyCount), V = size_t(h.vertexCount);
    // 60 and 24 are the stored record sizes, not those of the structs in memory. Testing them
    // first keeps a bad count from causing a large allocation.
    if (P * 60 + V * 24 > r.Remaining())
        Corrupt(at + " is truncated: " + std::to_string(P) + " polygons and " + std::to_string(V) +
                " vertices need more bytes than the file holds");

    // One zeroed block holds the polygons and then the vertices. Zeroing matters for fields the
    // file does not supply, such as visMask, mirrorSource and the light sums.
    size_t bytes = P * sizeof(WORLD_POLY) + V * sizeof(WORLD_VERTEX);
    m.block = bytes ? std::calloc(1, bytes) : nullptr;
    if (bytes && !m.block) AssetFail("ERROR", "Can't alloc memory for world mesh!");
    m.polys = static_cast<WORLD_POLY*>(m.block);
    m.vertices = reinterpret_cast<WORLD_VERTEX*>(static_cast<char*>(m.block) + P * sizeof(WORLD_POLY));
    if (!m.block) { m.polys = nullptr; m.vertices = nullptr; }
    m.polyCount = h.polyCount;
    m.vertexCount = h.vertexCount;

    const bool mirrored = gSession.mirror != 0;
    const int32_t percent = gLevelInfo.WORLDRGBPER;
    for (size_t i = 0; i < P; ++i) {
        WORLD_POLY_RECORD rec = ReadWorldPoly(r);
        WORLD_POLY& p = m.polys[i];
        const bool quad = rec.flags & WORLD_POLY_QUAD;
        const int n = quad ? 4 : 3;
        // Tested before the index becomes a pointer into m.vertices; a triangle's fourth index is
        // not used and so not checked.
        for (int k = 0; k < n; ++k)
            if (rec.vertex[k] >= V)
                Corrupt(at + " polygon " + std::to_string(i) + " uses vertex " + std::to_string(rec.vertex[k]) +
                        " of " + std::to_string(V));
        p.flags = rec.flags;
        p.texture = rec.texture;
        for (int k = 0; k < 4; ++k) {
            // On a mirrored track the corners are taken in reverse, 2, 1, 0 for a triangle and 3,
            // 2, 1, 0 for a quad. Colour, UV and vertex share src, so they stay together.
            int src = (mirrored && k < n) ? n - 1 - k : k;
            p.colour[k] = rec.colour[src];
            p.uv[k][0] = rec.uv[src][0];
            p.uv[k][1] = rec.uv[src][1];
            p.v[k] = k < n ? &m.vertices[rec.vertex[src]] : nullptr;
        }
        // The order matters: GreyColour clears the alpha byte, so the mirror opacity has to be
        // added after it.
        for (uint32_t& c : p.colour) {
            if (percent != 100) c = ScaleColourPercent(c, percent);
            if (gRenderOptions.greyScale) c = GreyColour(c);
            if (p.flags & WORLD_POLY_MIRROR) c |= gWorldMirror.opacityAlpha;
        }
        if (p.texture == -1) {
            p.texture = WORLD_PLAIN_PAGE;
            std::memcpy(p.uv, kPlainUv, sizeof p.uv);
        }
        if (quad) m.quadCount++; else m.triCount++;
    }
    // Puts quads before triangles and keeps file order within a group. Sorting moves the polygons,
    // so pointers to them may be taken only after this step.
    std::stable_sort(m.polys, m.polys + P, [](const WORLD_POLY& a, const WORLD_POLY& b) {
        return WorldPolySortKey(a.flags, a.texture) > WorldPolySortKey(b.flags, b.texture);
    });

    for (size_t i = 0; i < V; ++i) {
        WORLD_VERTEX_RECORD rec = ReadWorldVertex(r);
        WORLD_VERTEX& v = m.vertices[i];
        std::memcpy(v.pos, rec.pos, sizeof v.pos);
        std::memcpy(v.normal, rec.normal, sizeof v.normal);
        v.envColour = 0;
        // A value below 32 is subtracted at random per vertex: 100 units above the start at scale
        // 0.5 gives 50 minus 0 to 31. The next line holds the result to 0..255 and turns NaN into
        // 0.
        float fog = (v.pos[1] - gWorldMirror.vertFogStart) * gWorldMirror.vertFogScale - float(ks::gPresentationRandom.Next() % 32);
        v.vertFog = fog > 0.0f ? std::min(fog, 255.0f) : 0.0f;
    }

    for (size_t i = 0; i < P; ++i) {
        WORLD_POLY& p = m.polys[i];
        PlaneFromPoints(p.v[0]->pos, p.v[1]->pos, p.v[2]->pos, mirrored, p.plane);
        // The animation pointer stays null until LoadWorldFromBytes has read the animations, which
        // come later in the file.
        if (p.flags & WORLD_POLY_TEXANIM) m.texAnimPolys.push_back({&p, nullptr});
        if (p.flags & WORLD_POLY_ENVMAP)
            for (int k = 0; k < ((p.flags & WORLD_POLY_QUAD) ? 4 : 3); ++k)
                if (std::find(m.envVertices.begin(), m.envVertices.end(), p.v[k]) == m.envVertices.end())
                    m.envVertices.push_back(p.v[k]);
    }
    m.envVertexCount = int16_t(m.envVertices.size());
}

} // namespace

int LoadWorldFromBytes(const uint8_t* data, size_t size, const char* name)
{
    FreeWorld();
    WorldLoad load{ks::ByteReader(data, size), name ? name : ""};
    ks::ByteReader& r = load.r;

    uint32_t n = r.U32();
    if (!r.ok) load.Corrupt("no mesh count");
    // Dividing the remaining bytes avoids the overflow a product could have: 440 bytes left admit
    // at most 10 meshes.
    if (n > r.Remaining() / 44)
        load.Corrupt("mesh count " + std::to_string(n) + " is more than the file holds");
    gWorldMeshes = new (std::nothrow) WORLD_MESH[n]();
    if (!gWorldMeshes) load.AssetFail("ERROR", "Can't alloc memory for world cubes!");
    // Set before the meshes are read, so that FreeWorld also releases the blocks of the meshes
    // finished before a failure.
    gWorldMeshCount = int32_t(n);
    for (int axis = 0; axis < 3; ++axis) {
        // Starts inverted so that the first mesh sets the limits; a world without meshes leaves
        // the box inverted.
        BoxMin(gObjectWorldBox, axis) = 3.4028235e38f;
        BoxMax(gObjectWorldBox, axis) = -3.4028235e38f;
    }
    for (uint32_t i = 0; i < n; ++i) load.Mesh(int32_t(i), gWorldMeshes[i]);

    uint32_t b = r.U32();
    if (!r.ok) load.AssetFail("ERROR", "World file has no big cube info!");
    // A big cube takes at least 20 bytes: four floats and its mesh count.
    if (b > r.Remaining() / 20)
        load.Corrupt("big cube count " + std::to_string(b) + " is more than the file holds");
    gWorldBigCubes = new (std::nothrow) WORLD_BIG_CUBE[b]();
    if (!gWorldBigCubes) load.AssetFail("ERROR", "Can't alloc memory for world big cubes!");
    // Set before the lists are allocated, for the same cleanup as with the meshes.
    gWorldBigCubeCount = int32_t(b);
    for (uint32_t i = 0; i < b; ++i) {
        WORLD_BIG_CUBE& c = gWorldBigCubes[i];
        for (float& f : c.centre) f = r.F32();
        c.radius = r.F32();
        int32_t count = r.I32();
        const std::string at = "big cube " + std::to_string(i);
        if (!r.ok) load.Corrupt(at + " is truncated");
        if (count < 0 || size_t(count) > r.Remaining() / 4)
            load.Corrupt(at + " mesh count " + std::to_string(count) + " does not fit the file");
        c.meshes = new (std::nothrow) WORLD_MESH*[size_t(count)]();
        if (!c.meshes) load.AssetFail("ERROR", "Can't alloc memory for a cube list!");
        c.meshCount = count;
        for (int32_t k = 0; k < count; ++k) {
            uint32_t index = r.U32();
            // The index is checked because the stored pointer is later used without a test.
            if (index >= n)
                load.Corrupt(at + " names mesh " + std::to_string(index) + " of " + std::to_string(n));
            c.meshes[k] = &gWorldMeshes[index];
        }
    }
    gWorldDrawList = new (std::nothrow) WORLD_MESH*[n]();
    if (!gWorldDrawList) load.AssetFail(nullptr, "Can't alloc memory for world cube list!");

    // Texture animations; a file that ends here has none.
    int32_t t = 0;
    if (!r.AtEnd()) {
        t = r.I32();
        if (!r.ok || t < 0 || size_t(t) > r.Remaining() / 4) load.Fail("Invalid texture animation count");
    }
    // Sized once before the loop, because the polygons linked below keep pointers to the elements.
    gTextureAnims.assign(size_t(t), TEXTURE_ANIM{});
    gTextureAnimFrames.assign(size_t(t), {});
    const bool mirrored = gSession.mirror != 0;
    for (int32_t i = 0; i < t; ++i) {
        int32_t frames = r.I32();
        // At least one frame is required: UpdateTextureAnimations takes the index modulo
        // frameCount and reads through current.
        if (!r.ok || frames <= 0 || size_t(frames) > r.Remaining() / 40)
            load.Fail("Invalid texture animation frame count");
        auto& list = gTextureAnimFrames[size_t(i)];
        list.resize(size_t(frames));
        for (auto& f : list) f = ReadTexAnimFrame(r);
        if (!r.ok) load.Fail("Truncated texture animation");
        for (auto& f : list) {
            if (!std::isfinite(f.duration) || f.duration < 0.0f || f.texture < 0 || f.texture > 63)
                load.Fail("Invalid texture animation frame");
            if (mirrored) {
                // Reverses the four UVs to match the reversed corners of mirrored quads.
                std::swap(f.uv[0], f.uv[3]);
                std::swap(f.uv[1], f.uv[2]);
            }
        }
        TEXTURE_ANIM& a = gTextureAnims[size_t(i)];
        a.frames = list.data();
        a.current = list.data();
        a.frameCount = frames;
        a.frameIndex = 0;
        a.time = 0.0f;
    }
    // For these polygons texture is an animation index, so it can be checked only now that t is
    // known. In a file without animations, one such polygon makes the load fail.
    for (int32_t i = 0; i < gWorldMeshCount; ++i)
        for (WORLD_TEXANIM_POLY& tp : gWorldMeshes[i].texAnimPolys) {
            if (tp.poly->texture < 0 || tp.poly->texture >= t) load.Fail("Invalid polygon texture animation index");
            tp.anim = &gTextureAnims[size_t(tp.poly->texture)];
        }

    // Environment colours, one per 0x800 polygon in load order. A file that
    // ends inside this section leaves the remaining colours at 0.
    for (int32_t i = 0; i < gWorldMeshCount && !r.AtEnd(); ++i) {
        WORLD_MESH& m = gWorldMeshes[i];
        // Walks the polygons in their sorted order, so a change to the sort above would hand the
        // colours to different polygons.
        for (int32_t k = 0; k < m.polyCount; ++k) {
            WORLD_POLY& p = m.polys[k];
            if (!(p.flags & WORLD_POLY_ENVMAP)) continue;
            if (r.Remaining() < 4) break;
            uint32_t c = r.U32();
            // A vertex shared by several such polygons keeps the colour of the last one.
            for (int j = 0; j < ((p.flags & WORLD_POLY_QUAD) ? 4 : 3); ++j) p.v[j]->envColour = c;
        }
    }
    return 1;
}

int LoadWorldFile(const char* path)
{
    FILE* file = OpenGameFile(path, "rb");
    std::string p = path ? path : "";
    if (!file) ThrowAssetError("ERROR", ("Can't load world file: '" + MessagePath(path) + "'").c_str());
    std::vector<uint8_t> bytes;
    bool ok = ReadRestOfFile(file, bytes);
    // Closed before the result is tested, so the throw below does not leak the handle.
    std::fclose(file);
    if (!ok) ThrowAssetError("ERROR", ("Can't load world file: '" + MessagePath(path) + "'").c_str());
    return LoadWorldFromBytes(bytes.data(), bytes.size(), p.c_str());
}

// Builds reflected copies of the polygons near a mirror region, one block per mesh. It first
// discards earlier copies, so it can be run again after the regions or mirror values change;
// without regions the meshes end with no copies.
void BuildWorldMirrorPolys()
{
    const bool mirrored = gSession.mirror != 0;
    const float fadeLength = gWorldMirror.fadeLength;
    for (int32_t i = 0; i < gWorldMeshCount; ++i) {
        WORLD_MESH& m = gWorldMeshes[i];
        std::free(m.mirrorBlock);
        m.mirrorBlock = nullptr;
        m.mirrorPolys = nullptr;
        m.mirrorVertices = nullptr;
        m.mirrorHeight = -99999.0f;
        m.mirrorPolyCount = m.mirrorVertexCount = 0;
        m.mirrorTexturedQuads = m.mirrorTexturedTris = m.mirrorPlainQuads = m.mirrorPlainTris = 0;
    }
    if (gMirrorRegions.empty()) return;

    for (int32_t i = 0; i < gWorldMeshCount; ++i) {
        WORLD_MESH& m = gWorldMeshes[i];
        std::vector<std::pair<int32_t, float>> taken;   // polygon, plane height
        for (int32_t k = 0; k < m.polyCount; ++k) {
            const WORLD_POLY& p = m.polys[k];
            // The mirror surfaces themselves are not reflected.
            if (p.flags & WORLD_POLY_MIRROR) continue;
            const int n = (p.flags & WORLD_POLY_QUAD) ? 4 : 3;
            // The first region with a corner in range decides, so a polygon is copied at most
            // once. One corner in range is enough, but the copy also needs each corner to have y
            // below height + 2. With height 0 and fade length 50, corners at y -80, -10 and 1
            // qualify; moving the last to y 3 rejects the polygon, and later regions are not
            // tried.
            for (const MIRROR_REGION& reg : gMirrorRegions) {
                bool inRange = false, above = true;
                for (int j = 0; j < n; ++j) {
                    const float* v = p.v[j]->pos;
                    if (v[1] < reg.height + 2.0f && v[1] > reg.height - fadeLength && v[0] >= reg.xmin &&
                        v[0] <= reg.xmax && v[2] >= reg.zmin && v[2] <= reg.zmax)
                        inRange = true;
                    if (!(v[1] < reg.height + 2.0f)) above = false;
                }
                if (!inRange) continue;
                if (above) taken.push_back({k, reg.height});
                break;
            }
        }
        if (taken.empty()) continue;

        // One mirror vertex per source vertex used by the copies.
        std::unordered_map<const WORLD_VERTEX*, int32_t> mirrorIndex;
        std::vector<std::pair<const WORLD_VERTEX*, float>> sources;
        for (const auto& [k, h] : taken) {
            const WORLD_POLY& p = m.polys[k];
            // emplace succeeds on the first sight of a vertex, so a vertex shared by polygons of
            // two regions is reflected at the height of the first one.
            for (int j = 0; j < ((p.flags & WORLD_POLY_QUAD) ? 4 : 3); ++j)
                if (mirrorIndex.emplace(p.v[j], int32_t(sources.size())).second) sources.push_back({p.v[j], h});
        }
        size_t bytes = taken.size() * sizeof(WORLD_POLY) + sources.size() * sizeof(WORLD_VERTEX);
        m.mirrorBlock = std::calloc(1, bytes);
        if (!m.mirrorBlock) ThrowAssetError("ERROR", "Can't alloc memory for world mesh!");
        m.mirrorPolys = static_cast<WORLD_POLY*>(m.mirrorBlock);
        m.mirrorVertices =
            reinterpret_cast<WORLD_VERTEX*>(static_cast<char*>(m.mirrorBlock) + taken.size() * sizeof(WORLD_POLY));
        for (size_t j = 0; j < sources.size(); ++j) {
            const WORLD_VERTEX& s = *sources[j].first;
            const float h = sources[j].second;
            WORLD_VERTEX& v = m.mirrorVertices[j];
            v = s;
            // Reflects the height in the plane: with h = 10, y = 4 becomes 16.
            v.pos[1] = 2.0f * h - s.pos[1];
            v.normal[1] = -s.normal[1];
            // The fade grows with distance from the plane: with fade start 0.25 and length 100, a
            // vertex 50 from it gets 50 * 1.92 + 64 = 160.
            v.mirrorFade = (h - s.pos[1]) * gWorldMirror.fadeFactor + gWorldMirror.fadeStart256;
            v.mirrorSource = &s;
        }
        for (size_t c = 0; c < taken.size(); ++c) {
            const WORLD_POLY& src = m.polys[taken[c].first];
            WORLD_POLY& p = m.mirrorPolys[c];
            // The copy takes the visMask of this moment. TagWorldMeshes does not update mirror
            // polygons, so tags made later do not reach them.
            p = src;
            const bool quad = src.flags & WORLD_POLY_QUAD;
            // Redirects the corners to the mirror vertices; a triangle keeps the null v[3] it
            // copied.
            for (int j = 0; j < (quad ? 4 : 3); ++j) p.v[j] = &m.mirrorVertices[mirrorIndex[src.v[j]]];
            // The plane copied from the source does not fit the reflected corners, so it is
            // computed anew.
            PlaneFromPoints(p.v[0]->pos, p.v[1]->pos, p.v[2]->pos, mirrored, p.plane);
            m.mirrorHeight = std::max(m.mirrorHeight, taken[c].second);
            bool textured = src.texture != -1;
            if (textured && quad) m.mirrorTexturedQuads++;
            else if (textured) m.mirrorTexturedTris++;
            else if (quad) m.mirrorPlainQuads++;
            else m.mirrorPlainTris++;
        }
        m.mirrorPolyCount = int16_t(taken.size());
        m.mirrorVertexCount = int16_t(sources.size());
    }
}

// Applies the mirror option to the mirror surfaces in place, so it has to run again after the
// option changes or a world is loaded.
void SetWorldPolyEnvFlags()
{
    for (int32_t i = 0; i < gWorldMeshCount; ++i) {
        WORLD_MESH& m = gWorldMeshes[i];
        for (int32_t k = 0; k < m.polyCount; ++k) {
            WORLD_POLY& p = m.polys[k];
            if (!(p.flags & WORLD_POLY_MIRROR)) continue;
            if (gRenderOptions.mirrors) {
                p.flags |= WORLD_POLY_TRANSLUCENT;
                // With mirrorEnable at 0 the bit is left as it was, not cleared.
                if (gLevelInfo.mirrorEnable) p.flags |= WORLD_POLY_ENV_ON;
            } else {
                p.flags &= uint16_t(~(WORLD_POLY_TRANSLUCENT | WORLD_POLY_ENV_ON));
            }
        }
    }
}

void UpdateTextureAnimations()
{
    for (TEXTURE_ANIM& a : gTextureAnims) {
        a.time += gFrameDt;
        // Advances at most one frame per call and carries the rest over: with duration 0.1, a time
        // of 0.09 plus a step of 0.03 leaves 0.02 in the next frame. After a long step the surplus
        // is worked off over the following calls.
        if (a.time >= a.current->duration) {
            a.time -= a.current->duration;
            a.frameIndex = (a.frameIndex + 1) % a.frameCount;
            a.current = &a.frames[a.frameIndex];
        }
    }
}

// Call it with null first to learn the size: 3 animations need a buffer of 6 words.
int32_t GetTextureAnimationState(uint32_t* buffer)
{
    if (buffer)
        for (size_t i = 0; i < gTextureAnims.size(); ++i) {
            buffer[i * 2] = uint32_t(gTextureAnims[i].frameIndex);
            // Copies the bits of the float; an assignment would convert the time to a whole
            // number.
            std::memcpy(&buffer[i * 2 + 1], &gTextureAnims[i].time, 4);
        }
    return int32_t(gTextureAnims.size() * 2);
}
