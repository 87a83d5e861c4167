// Retained geometry of the Vulkan back-end: de-duplication, ids and their
// limit, draw records, storage pools, packets and release.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/render_fixture.h"
#include "render/vulkan/vk_test_support.h"

namespace {

using kstest::ErrorText;
using kstest::ScopedEnv;
using kstest::VulkanBackendTest;

// Follows retained geometry through its life: vertices are de-duplicated and queued for upload,
// batches are resolved to draw records, runs of batches become packets, and a release hands ids,
// records, packets and storage back. Most of this is bookkeeping that works on a back-end without
// a device; the storage pools and the release with a frame in flight need a real one. A release is
// only queued at first and takes effect when queued updates are applied, as at the start of a
// frame. The probe gives access to the internal tables and forces switches that the device may
// lack.
DrawVertex V(float x, float y, float z, uint32_t colour = 0xFFFFFFFFu) {
    DrawVertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.colour = colour;
    return v;
}

// x is the running vertex number, so no two vertices are equal and de-duplication removes nothing:
// count triangles give count * 3 vertices and as many indices.
std::vector<DrawVertex> Triangles(uint32_t count) {
    std::vector<DrawVertex> v;
    for (uint32_t i = 0; i < count * 3; i++) v.push_back(V(float(i), float(i % 3), 1.0f));
    return v;
}

// Fills in the fields by hand, with blending, depth and vertex alpha on. The texture is the part
// that tests vary to make the members of a run differ.
DrawBatch RetainedBatch(uint32_t geometry, uint32_t first, uint32_t count, uint32_t texture = 0) {
    DrawBatch b{};
    b.geometry = geometry;
    b.firstVertex = first;
    b.vertexCount = count;
    b.texture = texture;
    b.blendMode = 1;
    b.depthTest = b.depthWrite = 1;
    b.alphaReference = -1.0f;
    b.useVertexAlpha = 1;
    return b;
}

TEST(VulkanRetainedGeometry, DeduplicationAndBounds) {
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    const DrawVertex a = V(0, 0, 0), bv = V(1, 0, 0), c = V(1, 1, 0), d = V(0, 1, 0);
    const uint32_t quad = b.CreateRetainedGeometry({a, bv, c, a, c, d});
    ASSERT_EQ(quad, 1u);
    const VK_GEOMETRY& g = probe.Geometry()[quad];
    EXPECT_EQ(g.vertices.size(), 4u);
    // New vertices are numbered in order of first appearance, so the second triangle reuses 0 and
    // 2 and adds only 3.
    EXPECT_EQ(g.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(g.indexCount, 6u);
    EXPECT_TRUE(g.queued);
    EXPECT_EQ(probe.PendingGeometry(), std::vector<uint32_t>{quad});
    EXPECT_FLOAT_EQ(g.centre[0], 0.5f);
    // Half the height of 1 is 0.5, and the box is widened by 0.01 so that flat or exactly touching
    // geometry still has some thickness.
    EXPECT_FLOAT_EQ(g.extent[1], 0.51f);
    EXPECT_EQ(g.centre[3], 1.0f);  // every w is 0: world geometry

    // +0 and -0 are different vertices; a projected vertex clears the world flag.
    DrawVertex minus = a;
    // The two zeros compare equal as floats but differ in their bits, so this vertex is kept apart
    // only if the comparison looks at the stored bits.
    minus.x = -0.0f;
    DrawVertex projected = bv;
    projected.w = 1.0f;
    const uint32_t signs = b.CreateRetainedGeometry({a, minus, projected});
    EXPECT_EQ(probe.Geometry()[signs].vertices.size(), 3u);
    // One projected vertex among three is enough: the flag holds for the whole geometry, and
    // without it the box is not used for culling.
    EXPECT_EQ(probe.Geometry()[signs].centre[3], 0.0f);

    // Many equal and distinct vertices through the open-addressing table.
    std::vector<DrawVertex> many;
    for (int i = 0; i < 3000; i++) many.push_back(V(float(i % 700), 2, 3));
    b.UpdateRetainedGeometry(signs, many);
    EXPECT_EQ(probe.Geometry()[signs].vertices.size(), 700u);
    // 1400 is twice 700, so this vertex repeats the very first one and must find index 0 again.
    EXPECT_EQ(probe.Geometry()[signs].indices[1400], 0u);
    EXPECT_EQ(probe.PendingGeometry().size(), 2u);  // queued once

    // 0 is the id that means no geometry. An empty list is therefore answered quietly here,
    // whereas an empty update of an existing id is an error.
    EXPECT_EQ(b.CreateRetainedGeometry({}), 0u);
    // 0 is reserved and 3 is one past the last id handed out.
    for (uint32_t id : {0u, 3u})
        EXPECT_EQ(ErrorText([&] { b.UpdateRetainedGeometry(id, {a}); }), "Invalid geometry update") << id;
    EXPECT_EQ(ErrorText([&] { b.UpdateRetainedGeometry(quad, {}); }), "Invalid geometry update");
}

// The limit counts id 0 as well, so a limit of 3 leaves the ids 1 and 2, and a limit of 1 leaves
// none. Once the ids run out, creation returns 0 and does not throw.
TEST(VulkanRetainedGeometry, TheIdLimit) {
    struct Case {
        const char* value;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {{"3", {1, 2, 0}}, {"0", {0}}, {"1", {0}}, {"nonsense", {0}}};
    for (const Case& c : cases) {
        // Declared before the back-end, so the variable is set when the back-end is built and
        // stays set until it is gone.
        ScopedEnv env({{"KESTRUNE_TEST_GEOMETRY_LIMIT", c.value}});
        VulkanBackend b;
        VulkanBackendProbe probe(b);
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < c.ids.size(); i++) ids.push_back(b.CreateRetainedGeometry(Triangles(1)));
        EXPECT_EQ(ids, c.ids) << c.value;
    }
    unsetenv("KESTRUNE_TEST_GEOMETRY_LIMIT");
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    // 8192 usable ids plus the reserved 0.
    EXPECT_EQ(probe.GeometryLimit(), 8193u);
}

// A record stands for one range of one geometry. Asking for a known range returns the record it
// already has, and only a new range adds one.
TEST(VulkanRetainedGeometry, ResolvingBatchesToDrawRecords) {
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    const uint32_t id = b.CreateRetainedGeometry(Triangles(4));  // 12 vertices
    // Vertices 10 to 15 are asked for but only 12 exist. The geometry itself is valid, so the
    // error names the range.
    DrawBatch tooFar = RetainedBatch(id, 10, 6);
    EXPECT_EQ(ErrorText([&] { b.ResolveRetainedBatch(tooFar); }), "Invalid retained batch range");
    DrawBatch unknown = RetainedBatch(id + 1, 0, 3);
    EXPECT_EQ(ErrorText([&] { b.ResolveRetainedBatch(unknown); }), "Invalid retained batch geometry");

    DrawBatch whole = RetainedBatch(id, 0, 12);
    // A leftover value from earlier use must be overwritten, not taken as already resolved.
    whole.retainedDraw = 77;
    b.ResolveRetainedBatch(whole);
    EXPECT_EQ(whole.retainedDraw, 1u);
    DrawBatch again = RetainedBatch(id, 0, 12);
    b.ResolveRetainedBatch(again);
    EXPECT_EQ(again.retainedDraw, 1u);
    DrawBatch tail = RetainedBatch(id, 6, 6);
    b.ResolveRetainedBatch(tail);
    EXPECT_EQ(tail.retainedDraw, 2u);
    // Three batches were resolved but only two ranges were new; finding an existing record is not
    // a change and calls for no upload.
    EXPECT_EQ(probe.RecordChanges(), 2u);
    const VK_RETAINED_RECORD& r = probe.RetainedRecords()[2];
    EXPECT_EQ(r.range[0], 6u);
    EXPECT_EQ(r.range[1], 6u);
    EXPECT_EQ(r.range[3], 6u);
    EXPECT_EQ(r.centre[3], 1.0f);
    EXPECT_EQ(probe.RecordGeometry()[2], id);
    DrawBatch none = RetainedBatch(id, 0, 0);
    none.retainedDraw = 5;
    b.ResolveRetainedBatch(none);
    // An empty batch has nothing to draw, so it gets no record, and its old value is cleared so
    // that it cannot point at another draw.
    EXPECT_EQ(none.retainedDraw, 0u);
}

// Storage is handed out in steps of 240 bytes. A geometry's generation goes up each time it gets a
// new slot, which shows whether data placed earlier is still where it was.
TEST_F(VulkanBackendTest, StoragePoolsSlotsAndMerging) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    VK_GEOMETRY small, next, third, big;
    probe.AllocateGeometryStorage(small, 100);
    EXPECT_EQ(small.slot.pool, 0);
    EXPECT_EQ(small.slot.offset, 0u);
    EXPECT_EQ(small.slot.size, 240u);
    EXPECT_EQ(small.generation, 1u);
    probe.AllocateGeometryStorage(small, 200);  // still fits: kept
    EXPECT_EQ(small.generation, 1u);
    probe.AllocateGeometryStorage(next, 241);
    EXPECT_EQ(next.slot.offset, 240u);
    // 241 bytes need two steps, 480, so the third slot starts at 240 + 480 = 720.
    EXPECT_EQ(next.slot.size, 480u);
    probe.AllocateGeometryStorage(third, 240);
    EXPECT_EQ(third.slot.offset, 720u);
    ASSERT_EQ(probe.StoragePools().size(), 1u);
    EXPECT_EQ(probe.StoragePools()[0].buffer.size, kStoragePoolBytes);

    const uint64_t thirteen = 13ull * 1024 * 1024;
    probe.AllocateGeometryStorage(big, thirteen);
    ASSERT_EQ(probe.StoragePools().size(), 2u);
    EXPECT_EQ(big.slot.pool, 1);
    // A large request gets a pool of just its own size, rounded up to a whole step: 13631488 bytes
    // become 13631520. Nothing is left over, so the free list is empty.
    EXPECT_EQ(probe.StoragePools()[1].buffer.size, (thirteen + 239) / 240 * 240);
    EXPECT_TRUE(probe.StoragePools()[1].free.empty());

    // Freed neighbours merge back into one range.
    probe.FreeStorage(small.slot);
    probe.FreeStorage(third.slot);
    // The third slot touches the unused rest of the pool and merges with it at once; the first is
    // still cut off by the slot between them. Freeing that one joins both sides.
    EXPECT_EQ(probe.StoragePools()[0].free.size(), 2u);
    probe.FreeStorage(next.slot);
    ASSERT_EQ(probe.StoragePools()[0].free.size(), 1u);
    EXPECT_EQ(probe.StoragePools()[0].free[0].offset, 0u);
    EXPECT_EQ(probe.StoragePools()[0].free[0].size, kStoragePoolBytes);
    // Growing a slot moves it and advances the generation.
    probe.AllocateGeometryStorage(small, 100);
    probe.AllocateGeometryStorage(next, 100);
    probe.AllocateGeometryStorage(small, 1000);
    // 1000 bytes round up to 1200, too much for the 240 at offset 0, and the next 240 belong to
    // the neighbour, so the slot moves behind both. The generation is 3 after the first
    // allocation, the one after the free, and this move.
    EXPECT_EQ(small.slot.offset, 480u);
    EXPECT_EQ(small.generation, 3u);
}

TEST_F(VulkanBackendTest, PacketsGroupRunsWhenTheGateIsOpen) {
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    const uint32_t id = b.CreateRetainedGeometry(Triangles(4));
    // The two cameras have equal contents and differ only in address. The split below therefore
    // shows that runs are divided by the camera pointer, not by comparing values.
    const CameraUniforms cameraA{}, cameraB{};
    // Builds the list anew each time, as packet building rewrites the list it is given, and a
    // second frame must start without a packet number.
    auto frame = [&] {
        std::vector<DrawBatch> list = {RetainedBatch(id, 0, 3, 1), RetainedBatch(id, 3, 3, 2),
                                       RetainedBatch(id, 6, 3, 3), RetainedBatch(id, 9, 3, 4)};
        for (int i = 0; i < 3; i++) list[i].camera = &cameraA;
        list[3].camera = &cameraB;
        list[2].repeatUv = 1;
        return list;
    };
    // Gate closed (no bindless textures on this device): the list stays.
    std::vector<DrawBatch> closed = frame();
    b.BuildRetainedDrawPackets(closed);
    EXPECT_EQ(closed.size(), 4u);

    probe.SetBindlessTextures(true);  // forced: lavapipe has no descriptor indexing
    probe.SetGpuDraws(true);
    std::vector<DrawBatch> list = frame();
    b.BuildRetainedDrawPackets(list);
    ASSERT_EQ(list.size(), 2u);
    const uint32_t packet = list[0].drawPacket;
    ASSERT_NE(packet, 0u);
    // The merged batch keeps the fields of its first member.
    EXPECT_EQ(list[0].texture, 1u);
    EXPECT_EQ(list[1].drawPacket, 0u);  // another camera: a run of its own, kept as it is
    EXPECT_EQ(list[1].camera, &cameraB);
    // A packet is a header followed by its members. The header holds the member count and the
    // geometry id; a member holds its draw record and texture * 2 plus the repeat bit, so texture
    // 1 gives 2.
    EXPECT_EQ(probe.Packets()[packet].a, 3u);
    EXPECT_EQ(probe.Packets()[packet].b, id);
    EXPECT_EQ(probe.Packets()[packet + 1].b, 2u);
    EXPECT_EQ(probe.Packets()[packet + 3].b, 7u);  // texture 3, repeating
    EXPECT_NE(probe.Packets()[packet + 1].a, probe.Packets()[packet + 2].a);  // each member its own record
    // PacketBatches runs parallel to the packet entries, so packet + 2 is the second member, which
    // starts at vertex 3.
    EXPECT_EQ(probe.PacketBatches()[packet + 2].firstVertex, 3u);
    ASSERT_EQ(probe.Geometry()[id].packets.size(), 1u);
    const uint64_t changes = probe.PacketChanges();

    // The same members next frame reuse the packet.
    std::vector<DrawBatch> again = frame();
    b.BuildRetainedDrawPackets(again);
    EXPECT_EQ(again[0].drawPacket, packet);
    // The packet is found again by its members. Without this, an unchanged scene would add a
    // packet, and an upload, with every frame.
    EXPECT_EQ(probe.PacketChanges(), changes);
    EXPECT_EQ(probe.Geometry()[id].packets.size(), 1u);
}

// Releases a geometry while another frame slot may still read its storage. Ids, records and
// packets can be reused from the next frame start; the storage must wait for that slot's fence.
TEST_F(VulkanBackendTest, ReleasedGeometryIsReusedAfterTheNextFrameBegins) {
    KS_START_VULKAN_OR_SKIP();
    // The facade takes over the back-end and the fixture's pointer is empty from here on, so the
    // test reaches it through the facade and destroys it itself at the end.
    RendererFacade facade = CreateRendererFacade(std::move(backend));
    VulkanBackend& b = *GetVulkanBackend(facade);
    VulkanBackendProbe probe(b);
    kstest::ResetDrawGlobals();
    BeginRenderFrame(facade);
    const uint32_t first = CreateRetainedGeometry(Triangles(2));
    const uint32_t second = CreateRetainedGeometry(Triangles(2));
    ASSERT_EQ(first, 1u);
    probe.SetBindlessTextures(true);
    probe.SetGpuDraws(true);
    std::vector<DrawBatch> list = {RetainedBatch(first, 0, 3, 1), RetainedBatch(first, 3, 3, 2)};
    BuildRetainedDrawPackets(list);
    const uint32_t packet = list[0].drawPacket;
    ASSERT_NE(packet, 0u);
    // Copied by value, like the storage slot below, because the release wipes the geometry's own
    // entries.
    const std::vector<uint32_t> records = probe.Geometry()[first].records;
    ASSERT_EQ(records.size(), 2u);
    probe.AllocateGeometryStorage(first, 1000);
    const VK_STORAGE_SLOT storage = probe.Geometry()[first].slot;

    // A frame that may read the storage is in flight in the other slot.
    probe.SwapFrameSlots();
    // Sets up the other slot, which has to have a real fence for the submit further down, before
    // swapping back to the slot in use.
    probe.EnsureFrameSlot();
    probe.SwapFrameSlots();
    probe.MarkOtherSlotSubmitted();   // its fence has not signalled

    ReleaseRetainedGeometry(first);
    // Id 1 is only queued for release, so the next id is a new one.
    EXPECT_EQ(CreateRetainedGeometry(Triangles(1)), 3u);  // not released before the frame begins
    BeginRenderFrame(facade);
    EXPECT_EQ(probe.Geometry()[first].indexCount, 0u);
    EXPECT_EQ(probe.Geometry()[first].slot.pool, -1);
    for (uint32_t r : records) {
        EXPECT_NE(std::find(probe.FreeRecords().begin(), probe.FreeRecords().end(), r), probe.FreeRecords().end());
        EXPECT_EQ(probe.RecordGeometry()[r], 0u);
    }
    ASSERT_EQ(probe.FreePackets().size(), 1u);
    EXPECT_EQ(probe.FreePackets()[0].start, packet);
    // The storage waits for the frame in flight.
    ASSERT_EQ(probe.Slot(1).deferredStorage.size(), 1u);
    // Had the storage been freed early, a free range would begin at its offset.
    for (const VK_STORAGE_RANGE& r : probe.StoragePools()[0].free) EXPECT_NE(r.offset, storage.offset);

    // The id comes back with fresh records, and a new packet takes the free range.
    EXPECT_EQ(CreateRetainedGeometry(Triangles(2)), first);
    // Textures 5 and 6 differ from the first packet's, so no old packet can match and a new one is
    // written. It needs the same three entries, one header and two members, and so uses up the
    // freed range exactly.
    std::vector<DrawBatch> reuse = {RetainedBatch(first, 0, 3, 5), RetainedBatch(first, 3, 3, 6)};
    BuildRetainedDrawPackets(reuse);
    EXPECT_EQ(reuse[0].drawPacket, packet);
    EXPECT_TRUE(probe.FreePackets().empty());

    // The frame finishes: its fence signals and the storage is freed.
    VkSubmitInfo none{};
    none.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    // A submit without command buffers does no work but signals the fence, which stands in for the
    // end of the frame in flight.
    ASSERT_EQ(probe.Functions().QueueSubmit(probe.Queue(), 1, &none, probe.Slot(1).fence), VK_SUCCESS);
    ASSERT_EQ(probe.Functions().QueueWaitIdle(probe.Queue()), VK_SUCCESS);
    // No commands are recorded between these two calls. They are made because the back-end checks
    // for finished slots on this path and then frees what was deferred to them.
    probe.BeginOneTimeCommands();
    probe.SubmitOneTimeCommands();
    EXPECT_TRUE(probe.Slot(1).deferredStorage.empty());
    EXPECT_FALSE(probe.Slot(1).submitted);
    ASSERT_EQ(probe.StoragePools()[0].free.size(), 1u);
    EXPECT_EQ(probe.StoragePools()[0].free[0].size, kStoragePoolBytes);
    (void)second;
    DestroyRenderer(facade);
    kstest::ResetDrawGlobals();
}

// A full table recovers through release. There is no device and no frame here, so the queued
// release is applied by a direct call.
TEST(VulkanRetainedGeometry, ReleaseKeepsIdsFromRunningOut) {
    ScopedEnv env({{"KESTRUNE_TEST_GEOMETRY_LIMIT", "3"}});
    VulkanBackend b;
    VulkanBackendProbe probe(b);
    EXPECT_EQ(b.CreateRetainedGeometry(Triangles(1)), 1u);
    EXPECT_EQ(b.CreateRetainedGeometry(Triangles(1)), 2u);
    EXPECT_EQ(b.CreateRetainedGeometry(Triangles(1)), 0u);
    b.ReleaseRetainedGeometry(1);
    // If the id were put back twice, two later creations would both receive it.
    b.ReleaseRetainedGeometry(1);  // twice is harmless
    b.ApplyQueuedGeometryUpdates();
    EXPECT_TRUE(probe.GeometryReleaseQueue().empty());
    EXPECT_EQ(probe.PendingGeometry(), std::vector<uint32_t>{2});  // the released id no longer waits for upload
    EXPECT_EQ(b.CreateRetainedGeometry(Triangles(1)), 1u);
    // The reused id queues again at the end, behind 2, as a fresh geometry does; its place from
    // before the release is not kept.
    EXPECT_EQ(probe.PendingGeometry(), (std::vector<uint32_t>{2, 1}));
}

}  // namespace
