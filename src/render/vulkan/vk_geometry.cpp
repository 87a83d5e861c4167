// Retained geometry of the Vulkan back-end: de-duplicated vertices with u32
// indices in shared storage pools, the retained draw records the culling
// program reads, and the indirect-draw packets that group runs of batches.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "render/vulkan/vulkan_backend.h"

// Turns plain vertex lists into indexed geometry and reduces the draws made from it. Creating or
// updating an id stores unique vertices plus one index per input vertex and queues the id in
// pendingGeometry. Batches are then resolved to retained records by vertex range, and neighbouring
// batches of equal state are folded into one packet. Records and packets belong to their geometry
// and are recycled through free lists when it is released. Releases are queued and applied later,
// and storage that the other frame slot may still read is parked there until its fence signals.
void DeduplicateVertices(const std::vector<DrawVertex>& vertices, std::vector<DrawVertex>& unique,
                         std::vector<uint32_t>& indices) {
    unique.clear();
    indices.clear();
    indices.reserve(vertices.size());
    // The table is a power of two, so that the mask can replace a modulo, and at least twice the
    // vertex count. It is thus never more than half full, and the probe loop below must meet an
    // empty slot. 9 vertices give 32 slots.
    size_t size = 16;
    while (size < 2 * vertices.size()) size *= 2;
    std::vector<int32_t> table(size, -1);
    for (const DrawVertex& v : vertices) {
        uint32_t words[12];
        // Hashing and comparing work on the raw bits, not on float equality: 0.0 and -0.0 stay two
        // vertices, and equal NaN bit patterns merge.
        std::memcpy(words, &v, sizeof words);
        uint32_t h = 2166136261u;
        for (uint32_t w : words) h = (h ^ w) * 16777619u;
        // The low bits choose the slot, so the high bits are mixed down into them first.
        h = (h ^ (h >> 16)) * 0x7FEB352Du;
        h ^= h >> 15;
        h *= 0x846CA68Bu;
        size_t slot = (h ^ (h >> 16)) & (size - 1);
        for (;;) {
            if (table[slot] < 0) {
                table[slot] = int32_t(unique.size());
                unique.push_back(v);
                break;
            }
            // A full slot may hold another vertex with the same hash bits, so the bytes decide. On
            // a mismatch the probe moves on one slot and wraps at the end.
            if (std::memcmp(&unique[size_t(table[slot])], &v, sizeof v) == 0) break;
            slot = (slot + 1) & (size - 1);
        }
        // One index is written per input vertex, in input order: A B C A C D gives the unique list
        // A B C D and the indices 0 1 2 0 2 3. A batch's vertex range is therefore valid unchanged
        // as an index range.
        indices.push_back(uint32_t(table[slot]));
    }
}

// Returns the lowest free id, where free means an indexCount of 0. Id 0 stands for no geometry, so
// the search starts at 1 and entry 0 has to exist already. An empty list also returns 0.
uint32_t VulkanBackend::CreateRetainedGeometry(const std::vector<DrawVertex>& vertices) {
    if (vertices.empty()) return 0;
    uint32_t id = 1;
    while (id < geometry.size() && geometry[id].indexCount != 0) id++;
    if (id >= geometryLimit) return 0;  // no geometry: the caller draws nothing retained
    if (id == geometry.size()) geometry.emplace_back();
    UpdateRetainedGeometry(id, vertices);
    return id;
}

// Replaces the CPU copy and bounds of a live id. An empty list is refused, because an indexCount
// of 0 would mark the id as free.
void VulkanBackend::UpdateRetainedGeometry(uint32_t id, const std::vector<DrawVertex>& vertices) {
    if (id == 0 || id >= geometry.size() || vertices.empty()) throw std::runtime_error("Invalid geometry update");
    VK_GEOMETRY& g = geometry[id];
    // The flag keeps an id in the pending list once, however often it is updated before the
    // upload.
    if (!g.queued) {
        g.queued = true;
        pendingGeometry.push_back(id);
    }
    g.indexCount = uint32_t(vertices.size());
    float lo[3], hi[3];
    bool world = true;
    for (int k = 0; k < 3; k++) lo[k] = hi[k] = (&vertices[0].x)[k];
    for (const DrawVertex& v : vertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        if (v.w != 0.0f) world = false;
    }
    // Bounds are kept as centre and half size, with a margin of 0.01 so that flat geometry still
    // has some thickness. x from 2 to 6 gives centre 4 and extent 2.01.
    for (int k = 0; k < 3; k++) {
        g.centre[k] = (lo[k] + hi[k]) / 2.0f;
        g.extent[k] = (hi[k] - lo[k]) / 2.0f + 0.01f;
    }
    // The fourth centre component is a flag: 1 only when every vertex has w equal to 0.
    g.centre[3] = world ? 1.0f : 0.0f;
    g.extent[3] = 0.0f;
    DeduplicateVertices(vertices, g.vertices, g.indices);
}

// Finds or makes the record for the batch's vertex range within its geometry. Batches that draw
// the same range share one record, whatever their other state.
void VulkanBackend::ResolveRetainedBatch(DrawBatch& batch) {
    batch.retainedDraw = 0;
    if (batch.geometry == 0 || batch.vertexCount == 0) return;
    if (batch.geometry >= geometry.size()) throw std::runtime_error("Invalid retained batch geometry");
    VK_GEOMETRY& g = geometry[batch.geometry];
    // The sum is made in 64 bits, so a large firstVertex cannot wrap around and pass the check.
    if (uint64_t(batch.firstVertex) + batch.vertexCount > g.indexCount)
        throw std::runtime_error("Invalid retained batch range");
    for (uint32_t r : g.records) {
        if (retainedRecords[r].range[0] == batch.vertexCount && retainedRecords[r].range[3] == batch.firstVertex) {
            batch.retainedDraw = r;
            return;
        }
    }
    uint32_t r;
    if (!freeRecords.empty()) {
        r = freeRecords.back();
        freeRecords.pop_back();
    } else {
        r = uint32_t(retainedRecords.size());
        retainedRecords.emplace_back();
        recordGeometry.push_back(0);
    }
    VK_RETAINED_RECORD& record = retainedRecords[r];
    // The range holds the index count, the first index in the pool, the vertex offset in whole
    // vertices, and the batch's own firstVertex, which the search above compares. An indexPosition
    // of 4096 bytes with firstVertex 30 gives first index 1024 + 30 = 1054.
    record.range[0] = batch.vertexCount;
    record.range[1] = uint32_t(g.indexPosition / 4) + batch.firstVertex;
    record.range[2] = uint32_t(g.slot.offset / sizeof(DrawVertex));
    record.range[3] = batch.firstVertex;
    std::memcpy(record.centre, g.centre, sizeof record.centre);
    std::memcpy(record.extent, g.extent, sizeof record.extent);
    g.records.push_back(r);
    recordGeometry[r] = batch.geometry;
    recordChanges++;
    batch.retainedDraw = r;
}

// The environment is read once per process, on the first call. Setting the variable is enough to
// turn packets off, whatever its value.
bool VulkanBackend::PacketsEnabled() const {
    static const bool cpuPackets = std::getenv("KESTRUNE_CPU_PACKETS") != nullptr;
    return gpuDraws && bindlessTextures && !cpuPackets;
}

namespace {

// b may join the run that a started: everything but texture and repeat (which
// travel in the member key) and, with shader culling, the cull mode.
bool JoinsRun(const DrawBatch& a, const DrawBatch& b, bool shaderCulling) {
    // Vertex ranges may differ, since each member has its own record. A batch that already carries
    // a packet is never taken into another one.
    return b.drawPacket == 0 && b.geometry == a.geometry && b.blendMode == a.blendMode &&
           b.depthTest == a.depthTest && b.depthWrite == a.depthWrite && b.alphaReference == a.alphaReference &&
           b.useVertexAlpha == a.useVertexAlpha && b.camera == a.camera && b.parameters == a.parameters &&
           (shaderCulling || b.cullMode == a.cullMode);
}

}  // namespace

// Compacts the list in place. The write position never passes the read position, so no batch is
// overwritten before it is read, and draw order is kept because only neighbours are joined.
void VulkanBackend::BuildRetainedDrawPackets(std::vector<DrawBatch>& batches) {
    if (!PacketsEnabled()) return;
    const size_t maxRun = std::min<size_t>(properties.limits.maxDrawIndirectCount, 512);
    size_t kept = 0;
    for (size_t i = 0; i < batches.size();) {
        const DrawBatch first = batches[i];
        size_t end = i + 1;
        if (first.geometry != 0 && first.drawPacket == 0) {
            while (end < batches.size() && end - i < maxRun && JoinsRun(first, batches[end], shaderCulling)) end++;
        }
        const uint32_t m = uint32_t(end - i);
        // A run of one stays an ordinary batch and is not resolved here. Batches without geometry
        // or with a packet also leave this way.
        if (m == 1) {
            batches[kept++] = first;
            i = end;
            continue;
        }
        // The members' {record, key} pairs.
        std::vector<VK_PACKET_ENTRY> members(m);
        bool sameCull = true;
        for (uint32_t n = 0; n < m; n++) {
            DrawBatch& b = batches[i + n];
            ResolveRetainedBatch(b);
            // The key holds the repeat flag in bit 0, the texture above it and the cull mode from
            // bit 24: texture 5, repeating, cull mode 2 gives 0x0200000B. With shader culling the
            // texture number must stay below 2^23 to keep out of the cull bits.
            uint32_t key = b.texture * 2 + (b.repeatUv ? 1u : 0u);
            if (shaderCulling) key |= uint32_t(b.cullMode) << 24;
            members[n] = {b.retainedDraw, key};
            if (b.cullMode != first.cullMode) sameCull = false;
        }
        VK_GEOMETRY& g = geometry[first.geometry];
        // 0 means no packet, here and in drawPacket, so a real packet has to start above entry 0.
        uint32_t packet = 0;
        // An identical packet from an earlier build is reused, so an unchanged scene adds no
        // entries and leaves packetChanges alone. Member order counts in the comparison.
        for (const VK_PACKET_RANGE& range : g.packets) {
            if (packets[range.start].a != m) continue;
            bool same = true;
            for (uint32_t n = 0; n < m && same; n++)
                same = packets[range.start + 1 + n].a == members[n].a && packets[range.start + 1 + n].b == members[n].b;
            if (same) {
                packet = range.start;
                break;
            }
        }
        if (packet == 0) {
            VK_PACKET_RANGE range{0, m + 1};
            auto freeRange = std::find_if(freePackets.begin(), freePackets.end(),
                                          [&](const VK_PACKET_RANGE& f) { return f.size >= m + 1; });
            if (freeRange != freePackets.end()) {
                range = *freeRange;   // taken whole: the packet keeps the range's size
                freePackets.erase(freeRange);
            } else {
                range.start = uint32_t(packets.size());
                packets.resize(packets.size() + m + 1, VK_PACKET_ENTRY{0, 0});
                packetBatches.resize(packets.size(), DrawBatch{});
            }
            // A packet is a header with the member count and geometry, then one entry per member:
            // a run of 3 takes 4 entries. packetBatches runs parallel, so a member's batch has the
            // same index as its entry.
            packets[range.start] = {m, first.geometry};
            for (uint32_t n = 0; n < m; n++) {
                packets[range.start + 1 + n] = members[n];
                packetBatches[range.start + 1 + n] = batches[i + n];
            }
            g.packets.push_back(range);
            packetChanges++;
            packet = range.start;
        }
        DrawBatch head = batches[i];
        head.drawPacket = packet;
        // Cull modes can differ only with shader culling, since JoinsRun demands equal ones
        // otherwise. One fixed mode would then drop faces that another member needs.
        if (packetCullMode && !sameCull) head.cullMode = 0;  // the shaders cull per member
        batches[kept++] = head;
        i = end;
    }
    batches.resize(kept);
}

// Release ----------------------------------------------------------------------

void VulkanBackend::ReleaseRetainedGeometry(uint32_t id) {
    if (id != 0) geometryReleaseQueue.push_back(id);
}

void VulkanBackend::ApplyQueuedGeometryUpdates() {
    for (uint32_t id : geometryReleaseQueue) ReleaseGeometry(id);
    geometryReleaseQueue.clear();
}

// Frees everything the id owns. An id queued twice does no harm: the second pass finds no indices
// and no storage and returns before its records could enter the free list again.
void VulkanBackend::ReleaseGeometry(uint32_t id) {
    if (id == 0 || id >= geometry.size()) return;
    VK_GEOMETRY& g = geometry[id];
    if (g.indexCount == 0 && g.slot.pool < 0) return;   // already free
    // Earlier frames may still read these records and packets, so waiting comes before any of them
    // is cleared.
    if (device) {
        FinishWaitingFrame();
        WaitFrameFence();
    }
    g.generation++;
    ReleaseStorage(g.slot);
    g.vertices = {};
    g.indices = {};
    g.indexCount = 0;
    g.indexPosition = 0;
    // A release that waits for upload would otherwise keep the queued flag and
    // block the next upload of the reused id.
    if (g.queued) {
        pendingGeometry.erase(std::remove(pendingGeometry.begin(), pendingGeometry.end(), id), pendingGeometry.end());
        g.queued = false;
    }
    for (uint32_t r : g.records) {
        retainedRecords[r] = VK_RETAINED_RECORD{};
        recordGeometry[r] = 0;
        freeRecords.push_back(r);
    }
    g.records.clear();
    // Ranges go back at their full size, which may exceed what the last packet used, so reuse does
    // not lose entries.
    for (const VK_PACKET_RANGE& range : g.packets) {
        for (uint32_t e = range.start; e < range.start + range.size; e++) {
            packets[e] = VK_PACKET_ENTRY{0, 0};
            packetBatches[e] = DrawBatch{};
        }
        freePackets.push_back(range);
    }
    g.packets.clear();
    recordChanges++;
    packetChanges++;
}

// Storage pools -------------------------------------------------------------------

void VulkanBackend::AllocateGeometryStorage(VK_GEOMETRY& g, uint64_t bytes) {
    const uint64_t needed = (bytes + kStorageGranularity - 1) / kStorageGranularity * kStorageGranularity;
    if (g.slot.pool >= 0 && g.slot.size >= needed) return;
    FreeStorage(g.slot);
    g.generation++;
    const uint32_t stride = g.slot.stride;
    for (size_t p = 0;; p++) {
        // The loop needs no end condition: a new pool has the right stride and at least the needed
        // size, so the search ends there at the latest.
        if (p == storagePools.size()) {
            VK_STORAGE_POOL pool;
            pool.stride = stride;
            const uint64_t size = std::max(needed, kStoragePoolBytes);
            pool.buffer = CreateBuffer(size,
                                       VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                                           VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                       true);
            pool.free.push_back({0, size});
            storagePools.push_back(std::move(pool));
        }
        VK_STORAGE_POOL& pool = storagePools[p];
        if (pool.stride != stride) continue;
        for (size_t r = 0; r < pool.free.size(); r++) {
            VK_STORAGE_RANGE& range = pool.free[r];
            if (range.size < needed) continue;
            g.slot.pool = int32_t(p);
            g.slot.offset = range.offset;
            g.slot.size = needed;
            range.offset += needed;
            range.size -= needed;
            if (range.size == 0) pool.free.erase(pool.free.begin() + ptrdiff_t(r));
            return;
        }
    }
}

// Returns the range to its pool and joins it with free neighbours. With 0-256 and 512-768 free,
// releasing 256-512 leaves the single range 0-768. The slot keeps its stride for the next
// allocation.
void VulkanBackend::FreeStorage(VK_STORAGE_SLOT& slot) {
    if (slot.pool < 0 || size_t(slot.pool) >= storagePools.size()) {
        slot.pool = -1;
        return;
    }
    std::vector<VK_STORAGE_RANGE>& free = storagePools[size_t(slot.pool)].free;
    free.push_back({slot.offset, slot.size});
    std::sort(free.begin(), free.end(),
              [](const VK_STORAGE_RANGE& a, const VK_STORAGE_RANGE& b) { return a.offset < b.offset; });
    size_t out = 0;
    for (size_t i = 1; i < free.size(); i++) {
        if (free[out].offset + free[out].size == free[i].offset) free[out].size += free[i].size;
        else free[++out] = free[i];
    }
    free.resize(out + 1);
    slot.pool = -1;
    slot.offset = slot.size = 0;
}

void VulkanBackend::ReleaseStorage(VK_STORAGE_SLOT& slot) {
    if (slot.pool < 0) return;
    VK_FRAME_SLOT& other = slots[1];
    // Anything but a signalled fence, errors included, defers the range. The slot is emptied
    // either way, so the caller can treat it as free.
    if (device && other.submitted && other.fence && vk.GetFenceStatus(device, other.fence) != VK_SUCCESS) {
        other.deferredStorage.push_back(slot);
        slot.pool = -1;
        slot.offset = slot.size = 0;
        return;
    }
    FreeStorage(slot);
}

// Waits for slot 0 only. Clearing the submitted flag first lets the reclaim below return that
// slot's parked ranges without asking the fence again.
void VulkanBackend::WaitFrameFence() {
    VK_FRAME_SLOT& slot = slots[0];
    if (slot.submitted) {
        CheckVkResult(vk.WaitForFences(device, 1, &slot.fence, VK_TRUE, UINT64_MAX), "frame fence");
        slot.submitted = false;
    }
    ReclaimDeferredStorage();
}

// Polls and never blocks: a slot whose fence has not signalled keeps its ranges for a later call.
void VulkanBackend::ReclaimDeferredStorage() {
    for (VK_FRAME_SLOT& slot : slots) {
        if (slot.deferredStorage.empty()) continue;
        if (slot.submitted) {
            if (vk.GetFenceStatus(device, slot.fence) != VK_SUCCESS) continue;
            slot.submitted = false;
        }
        for (VK_STORAGE_SLOT& s : slot.deferredStorage) FreeStorage(s);
        slot.deferredStorage.clear();
    }
}
