// Retained geometry of the OpenGL back-end: vertices in large shared static
// buffers carved into ranges, and the baked and cached-attribute model copies.
#include "render/opengl/gl_geometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "render/opengl/opengl_backend.h"

// Each entry is written before its own vertex is counted, so a range [a, b) holds lit[b] - lit[a]
// lit vertices without a scan. With w values 1, -1, -2, lit becomes 0, 0, 1, 2, and the range [1,
// 3) gives 2 - 0 = 2. An empty list yields a single 0 in both arrays.
void ComputeVertexPrefixCounts(const std::vector<DrawVertex>& vertices, std::vector<uint32_t>& lit,
                               std::vector<uint32_t>& atlas) {
    lit.resize(vertices.size() + 1);
    atlas.resize(vertices.size() + 1);
    uint32_t l = 0, a = 0;
    for (size_t i = 0; i < vertices.size(); i++) {
        lit[i] = l;
        atlas[i] = a;
        if (vertices[i].w < 0.0f) l++;
        if (HasAtlasRectangle(vertices[i].atlas)) a++;
    }
    lit[vertices.size()] = l;
    atlas[vertices.size()] = a;
}

// Baked vertices keep their stored positions, so a parameter that would move, scale or recolour
// them per draw rules baking out. The comparisons are exact. Brightness is not tested here because
// GetBakedCopy adds it to the colours and rebuilds the copy when it changes.
bool ParametersBakeable(const ks::VulkanModelParams& p) {
    static const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    if (!p.staticLighting) return false;
    if (p.data[glparams::kEnvironmentMode] != 0.0f || p.data[glparams::kPositionScale] != 1.0f ||
        p.data[glparams::kFadeOn] != 0.0f || p.data[glparams::kDeformation] != 0.0f)
        return false;
    for (int i = 0; i < 12; i++)
        if (p.data[i] != kIdentity[i]) return false;
    return true;
}

// Released ids are reused, the latest first, before the list grows. Update and release treat id 0
// as "no geometry", so the list must already hold an entry at index 0 before the first call.
uint32_t OpenGlBackend::CreateRetainedGeometry(const std::vector<DrawVertex>& vertices) {
    ActivateContext();
    uint32_t id;
    if (!freeGeometryIds.empty()) {
        id = freeGeometryIds.back();
        freeGeometryIds.pop_back();
    } else {
        geometry.emplace_back();
        id = uint32_t(geometry.size() - 1);
    }
    UploadOpenGlGeometry(id, vertices);
    return id;
}

void OpenGlBackend::UpdateRetainedGeometry(uint32_t id, const std::vector<DrawVertex>& vertices) {
    if (id == 0 || id >= geometry.size()) throw std::runtime_error("Invalid geometry update");
    UploadOpenGlGeometry(id, vertices);
}

// The release is only queued: the id and its buffer range stay valid until
// ApplyQueuedGeometryUpdates runs.
void OpenGlBackend::ReleaseRetainedGeometry(uint32_t id) {
    if (id != 0) releaseQueue.push_back(id);
}

void OpenGlBackend::ApplyQueuedGeometryUpdates() {
    for (uint32_t id : releaseQueue) ReleaseOpenGlGeometry(id);
    releaseQueue.clear();
}

void OpenGlBackend::ResolveRetainedBatch(DrawBatch& batch) {
    ActivateContext();
    batch.retainedDraw = 0;
    batch.drawPacket = 0;
}

// Replaces the whole vertex list. The version goes up even for an empty list, which makes the
// baked and cached copies of this id stale, since both compare it before reuse.
void OpenGlBackend::UploadOpenGlGeometry(uint32_t id, const std::vector<DrawVertex>& vertices) {
    ActivateContext();
    GL_GEOMETRY_RECORD& record = geometry.at(id);
    record.vertices = vertices;
    record.version++;
    ComputeVertexPrefixCounts(record.vertices, record.litPrefix, record.atlasPrefix);
    if (vertices.empty()) return;  // nothing to place; the record keeps its range
    AllocateRetainedRange(record.range, uint32_t(vertices.size()));
    gl.BindBuffer(GL_ARRAY_BUFFER, record.range.buffer);
    // 48 bytes is the vertex stride, so a range that starts at vertex 100 begins at byte 4800.
    gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(record.range.first) * 48, GLsizeiptr(vertices.size() * 48),
                     vertices.data());
}

// Finds room in three steps: keep the present range if it is large enough, take the first free
// range that fits, then take the unused tail of a block. Only if all fail is a new block created.
// Old contents are not moved, so the caller must upload again afterwards, and the context must be
// current because a block may be generated.
void OpenGlBackend::AllocateRetainedRange(GL_RANGE& range, uint32_t count) {
    if (range.buffer && range.capacity >= count) return;
    if (range.buffer) freeRanges.push_back({range.buffer, range.first, range.capacity});
    range = GL_RANGE{};
    for (size_t i = 0; i < freeRanges.size(); i++) {
        GL_FREE_RANGE& f = freeRanges[i];
        if (f.count < count) continue;
        // The front of the free range is handed out and the rest stays listed: taking 30 from 100
        // free vertices at 500 leaves 70 at 530. A used-up entry is overwritten by the last one,
        // so the list order is not kept.
        range = {f.buffer, f.first, count};
        f.first += count;
        f.count -= count;
        if (f.count == 0) {
            f = freeRanges.back();
            freeRanges.pop_back();
        }
        return;
    }
    for (GL_RETAINED_BLOCK& block : retainedBlocks) {
        if (block.capacity - block.used < count) continue;
        range = {block.buffer, block.used, count};
        block.used += count;
        return;
    }
    // A request above the standard block size gets a block of exactly its own size, which then
    // starts out full; a smaller one leaves its tail for later calls.
    GL_RETAINED_BLOCK block{0, count, std::max(count, kRetainedBlockVertices)};
    gl.GenBuffers(1, &block.buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, block.buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(block.capacity) * 48, nullptr, GL_STATIC_DRAW);
    retainedBlocks.push_back(block);
    range = {block.buffer, 0, count};
}

void OpenGlBackend::ReleaseOpenGlGeometry(uint32_t id) {
    // A second release of the same id stops here, because the first one reset the record and with
    // it the buffer name. Without this the id would enter the free list twice.
    if (id == 0 || id >= geometry.size() || geometry[id].range.buffer == 0) return;
    ActivateContext();
    // The copies must go before the id is recycled. Resetting the record also restarts its
    // version, so a copy left behind could match the next geometry that gets this id.
    for (auto it = bakedCopies.begin(); it != bakedCopies.end();) {
        if (it->first.first == id) {
            const GL_RANGE& r = it->second.range;
            if (r.buffer) freeRanges.push_back({r.buffer, r.first, r.capacity});
            it = bakedCopies.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = cachedCopies.begin(); it != cachedCopies.end();) {
        if (it->first.first == id) {
            // Cached copies own a whole buffer each, so it is deleted, while baked copies only
            // give their range back to the shared blocks.
            DeleteBufferWithVertexArrays(it->second.buffer);
            it = cachedCopies.erase(it);
        } else {
            ++it;
        }
    }
    GL_GEOMETRY_RECORD& record = geometry[id];
    freeRanges.push_back({record.range.buffer, record.range.first, record.range.capacity});
    record = GL_GEOMETRY_RECORD{};
    freeGeometryIds.push_back(id);
}

namespace {

[[noreturn]] void ThrowAttribute(const char* what, int64_t index, uint64_t size, uint32_t id) {
    throw std::runtime_error(std::string(what) + std::to_string(index) + "/" + std::to_string(size) + " geometry " +
                             std::to_string(id));
}

}  // namespace

// Returns the geometry with lighting and brightness added to its vertex colours, rebuilding it
// only when the geometry version, light list or brightness differs from the last bake. The vertex
// light table is part of the key, so each table has its own copy.
const GL_BAKED_COPY& OpenGlBackend::GetBakedCopy(uint32_t id, const ks::VulkanModelParams& p) {
    const GL_GEOMETRY_RECORD& g = geometry.at(id);
    GL_BAKED_COPY& copy = bakedCopies[CopyKey(id, p.vertexLights.get())];
    const float brightness = p.data[glparams::kBrightness];
    if (copy.version == g.version && copy.lights == p.lights && copy.brightness == brightness) return copy;

    copy.vertices = g.vertices;
    const bool lightList = LightCount(&p) > 0;
    const uint64_t tableSize = p.vertexLights ? p.vertexLights->size() / glparams::kVertexLightFloats : 0;
    for (DrawVertex& v : copy.vertices) {
        if (!(v.w < 0.0f)) continue;
        // A negative w carries a one-based table index: -1 reads entry 0 and -3 reads entry 2. A
        // value such as -0.5 gives -1 and is rejected.
        const int64_t index = int64_t(-double(v.w)) - 1;
        if (index < 0 || uint64_t(index) >= tableSize) ThrowAttribute("OpenGL baked attribute ", index, tableSize, id);
        const float* e = p.vertexLights->data() + size_t(index) * glparams::kVertexLightFloats;
        float light[3] = {e[4], e[5], e[6]};
        // A light list replaces the table's stored light; the entry then only supplies the normal
        // in its first three floats.
        if (lightList) {
            const float position[3] = {v.x, v.y, v.z};
            const LIGHT_SUM s = LightVertexOnCpu(p, position, e);
            light[0] = float(s.r);
            light[1] = float(s.g);
            light[2] = float(s.b);
        }
        uint32_t colour = v.colour & 0xFF000000u;
        for (int k = 0; k < 3; k++) {
            const float byte = float((v.colour >> (8 * k)) & 0xFFu);
            // Clamping comes before packing so that a channel cannot spill into its neighbour: 200
            // + 40 + 20 = 260 is stored as 255. Fractions are cut off and the top byte is kept.
            const float value = std::clamp(byte + light[k] + brightness, 0.0f, 255.0f);
            colour |= uint32_t(value) << (8 * k);
        }
        v.colour = colour;
        // With w at 0 the vertex no longer counts as lit, so the light is not applied a second
        // time when it is drawn.
        v.w = 0.0f;
    }
    ActivateContext();
    AllocateRetainedRange(copy.range, uint32_t(copy.vertices.size()));
    if (!copy.vertices.empty()) {
        gl.BindBuffer(GL_ARRAY_BUFFER, copy.range.buffer);
        gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(copy.range.first) * 48, GLsizeiptr(copy.vertices.size() * 48),
                         copy.vertices.data());
    }
    copy.version = g.version;
    copy.lights = p.lights;
    copy.table = p.vertexLights;
    copy.brightness = brightness;
    return copy;
}

// Returns a buffer of vertices with their normal and light beside them. Normals held in the
// texture coordinates need no table, so such copies share one null key per geometry.
GLuint OpenGlBackend::GetCachedAttributeCopy(uint32_t id, const ks::VulkanModelParams& p) {
    const GL_GEOMETRY_RECORD& g = geometry.at(id);
    const bool normalInUv = IsNormalInUvParameters(&p);
    GL_CACHED_COPY& copy = cachedCopies[CopyKey(id, normalInUv ? nullptr : p.vertexLights.get())];
    if (!copy.buffer) {
        ActivateContext();
        // Without static lighting the table's contents may change between frames, so the copy is
        // rebuilt on its first use in each frame and reused for the rest of that frame.
        gl.GenBuffers(1, &copy.buffer);
    } else if (copy.version == g.version && (p.staticLighting || normalInUv || copy.lastUse == frameNumber)) {
        copy.lastUse = frameNumber;
        return copy.buffer;
    }
    std::vector<GL_MODEL_VERTEX> vertices(g.vertices.size());
    for (size_t i = 0; i < g.vertices.size(); i++) {
        GL_MODEL_VERTEX& m = vertices[i];
        m.vertex = g.vertices[i];
        if (!(m.vertex.w < 0.0f)) continue;
        int64_t index = 0;
        uint64_t size = 0;
        if (!FetchVertexLight(p, m.vertex, m.normal, m.light, &index, &size))
            ThrowAttribute("OpenGL cached attribute ", index, size, id);
    }
    ActivateContext();
    gl.BindBuffer(GL_ARRAY_BUFFER, copy.buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GL_MODEL_VERTEX)), vertices.data(),
                  p.staticLighting ? GL_STATIC_DRAW : GL_STREAM_DRAW);
    copy.version = g.version;
    copy.table = normalInUv ? nullptr : p.vertexLights;
    copy.lastUse = frameNumber;
    return copy.buffer;
}

void OpenGlBackend::EvictCachedCopies() {
    for (auto it = cachedCopies.begin(); it != cachedCopies.end();) {
        // A copy last used in frame 100 survives frame 220 (age 120) and is deleted in frame 221.
        if (frameNumber - it->second.lastUse > kCachedCopyMaxAge) {
            DeleteBufferWithVertexArrays(it->second.buffer);
            it = cachedCopies.erase(it);
        } else {
            ++it;
        }
    }
}
