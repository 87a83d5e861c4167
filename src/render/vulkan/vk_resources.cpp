// The resource layer under the Vulkan back-end: memory types, buffers, images,
// one-time command submission, the two frame slots, the key-to-index map and the
// transient draw stream.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "render/vulkan/vulkan_backend.h"

// Returns the lowest index whose bit is set in typeBits and whose flags include all those wanted.
// Vulkan lists better types first among comparable ones, so the first match is the one to take.
// With typeBits 0b1010 only types 1 and 3 are considered. Throws when none fits.
uint32_t VulkanBackend::FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags wanted) const {
    for (uint32_t i = 0; i < memoryProperties.memoryTypeCount && i < 32; i++) {
        if ((typeBits & (1u << i)) && (memoryProperties.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
    }
    throw std::runtime_error("No compatible Vulkan memory type");
}

// Gives the buffer its own memory allocation. Memory that is not device-local is host-visible and
// coherent, so writes through the mapping need no flush. On failure, whatever was already created
// is released before the error goes on.
VK_BUFFER VulkanBackend::CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, bool deviceLocal) {
    VK_BUFFER b;
    b.size = size;
    b.usage = usage;
    b.deviceLocal = deviceLocal;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    CheckVkResult(vk.CreateBuffer(device, &info, nullptr, &b.buffer), "create buffer");
    try {
        VkMemoryRequirements needs;
        vk.GetBufferMemoryRequirements(device, b.buffer, &needs);
        VkMemoryAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        // The driver may ask for more than the requested size, so its figure is used.
        alloc.allocationSize = needs.size;
        alloc.memoryTypeIndex = FindMemoryType(
            needs.memoryTypeBits, deviceLocal ? VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT
                                              : VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        CheckVkResult(vk.AllocateMemory(device, &alloc, nullptr, &b.memory), "allocate buffer");
        CheckVkResult(vk.BindBufferMemory(device, b.buffer, b.memory, 0), "bind buffer");
    } catch (...) {
        DestroyBuffer(b);
        throw;
    }
    return b;
}

// The GPU must be done with the buffer. Assigning an empty value also clears the mapping and the
// shadow copy, so a repeated call does nothing and the object can be filled again.
void VulkanBackend::DestroyBuffer(VK_BUFFER& b) {
    if (b.mapped && b.memory) vk.UnmapMemory(device, b.memory);
    if (b.buffer) vk.DestroyBuffer(device, b.buffer, nullptr);
    if (b.memory) vk.FreeMemory(device, b.memory, nullptr);
    b = VK_BUFFER{};
}

// Creates an image of one layer in device-local memory, with a view over all its mip levels. The
// contents start undefined, so a layout transition must come before or with the first use.
VK_IMAGE VulkanBackend::CreateImage(uint32_t width, uint32_t height, VkFormat format, VkImageUsageFlags usage,
                                    VkImageAspectFlags aspect, uint32_t mipLevels, VkSampleCountFlagBits samples) {
    VK_IMAGE image;
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = mipLevels;
    info.arrayLayers = 1;
    info.samples = samples;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    CheckVkResult(vk.CreateImage(device, &info, nullptr, &image.image), "create image");
    try {
        VkMemoryRequirements needs;
        vk.GetImageMemoryRequirements(device, image.image, &needs);
        VkMemoryAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        alloc.allocationSize = needs.size;
        alloc.memoryTypeIndex = FindMemoryType(needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        CheckVkResult(vk.AllocateMemory(device, &alloc, nullptr, &image.memory), "allocate image");
        CheckVkResult(vk.BindImageMemory(device, image.image, image.memory, 0), "bind image");
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format;
        view.subresourceRange = {aspect, 0, mipLevels, 0, 1};
        IdleQueueBeforeDriverObjects();
        CheckVkResult(vk.CreateImageView(device, &view, nullptr, &image.view), "create image view");
    } catch (...) {
        DestroyImage(image);
        throw;
    }
    return image;
}

// Goes from dependent to owner: view, image, memory. Null handles are skipped, which lets
// CreateImage call it after a partial failure.
void VulkanBackend::DestroyImage(VK_IMAGE& image) {
    if (image.view) {
        IdleQueueBeforeDriverObjects();
        vk.DestroyImageView(device, image.view, nullptr);
    }
    if (image.image) vk.DestroyImage(device, image.image, nullptr);
    if (image.memory) vk.FreeMemory(device, image.memory, nullptr);
    image = VK_IMAGE{};
}

// The mapping is made once and kept until DestroyBuffer, so later writes cost no map call. The
// buffer must have been created without deviceLocal; step names the action for the error check.
void VulkanBackend::MapBuffer(VK_BUFFER& b, const char* step) {
    if (b.mapped) return;
    CheckVkResult(vk.MapMemory(device, b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped), step);
}

// The caller keeps offset plus size within the buffer. The shadow copy is not updated here, so
// mixing this with UploadChangedBlocks on one buffer would make that method compare against old
// bytes.
void VulkanBackend::WriteBuffer(VK_BUFFER& b, const void* bytes, VkDeviceSize size, VkDeviceSize offset) {
    MapBuffer(b, "map buffer");
    if (size) std::memcpy(static_cast<uint8_t*>(b.mapped) + offset, bytes, size_t(size));
}

// Compares the new bytes with a copy in ordinary memory, since reading back mapped memory can be
// slow. Returns the number of bytes written. A change of size, which includes the first non-empty
// upload, copies everything.
uint64_t VulkanBackend::UploadChangedBlocks(VK_BUFFER& b, const void* bytes, VkDeviceSize size) {
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    MapBuffer(b, "map buffer");
    uint8_t* target = static_cast<uint8_t*>(b.mapped);
    if (b.shadow.size() != size) {
        if (size) std::memcpy(target, source, size_t(size));
        b.shadow.assign(source, source + size);
        return size;
    }
    constexpr size_t kBlock = 4096;
    uint64_t copied = 0;
    for (size_t at = 0; at < size; at += kBlock) {
        // The last block may be shorter: 10000 bytes split into 4096, 4096 and 1808, so a change
        // at byte 9000 alone copies 1808.
        const size_t n = std::min<size_t>(kBlock, size_t(size) - at);
        if (std::memcmp(b.shadow.data() + at, source + at, n) == 0) continue;
        std::memcpy(target + at, source + at, n);
        // The shadow must follow each write to the buffer, or the next call would skip or repeat
        // the wrong blocks.
        std::memcpy(b.shadow.data() + at, source + at, n);
        copied += n;
    }
    return copied;
}

void VulkanBackend::BeginOneTimeCommands() {
    VK_FRAME_SLOT& slot = slots[0];
    // The frame command buffer also records one-time work: a rendered frame that
    // waits for presentation is submitted first (PresentFrame still shows it).
    FinishWaitingFrame();
    // A command buffer must not be reset while the GPU may still run it, so this wait has to come
    // before the reset.
    WaitFrameFence();
    CheckVkResult(vk.ResetCommandBuffer(slot.commands, 0), "reset command buffer");
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVkResult(vk.BeginCommandBuffer(slot.commands, &begin), "begin commands");
    // Set only once recording has really begun, so FinishWaitingFrame never submits a buffer that
    // failed to open.
    oneTimeOpen = true;
}

// Does work only on a CPU device with a queue; elsewhere it returns at once. CreateImage and
// DestroyImage call it just before they create or destroy a view.
void VulkanBackend::IdleQueueBeforeDriverObjects() {
    if (cpuDevice && queue) CheckVkResult(vk.QueueWaitIdle(queue), "wait for GPU");
}

void VulkanBackend::FinishWaitingFrame() {
    if (!oneTimeOpen) return;
    frameWaiting = false;
    SubmitOneTimeCommands();
}

// Ends and submits the commands, then blocks until the queue is empty. No fence is passed, so
// slot.fence is left untouched. The open flag is cleared first, so after an error the same buffer
// is not submitted again.
void VulkanBackend::SubmitOneTimeCommands() {
    VK_FRAME_SLOT& slot = slots[0];
    oneTimeOpen = false;
    CheckVkResult(vk.EndCommandBuffer(slot.commands), "end commands");
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &slot.commands;
    CheckVkResult(vk.QueueSubmit(queue, 1, &submit, VK_NULL_HANDLE), "submit");
    CheckVkResult(vk.QueueWaitIdle(queue), "wait for GPU");
}

// The current frame is reached as slots[0], so swapping contents changes frames without an index.
// A reference taken to slots[0] before the call shows the other slot afterwards. slotParity flips
// between 0 and 1 to tell which one is in front.
void VulkanBackend::SwapFrameSlots() {
    std::swap(slots[0], slots[1]);
    slotParity ^= 1u;
}

// Creates what the current slot lacks, so each slot is built on its first turn in front. The
// command pool stands as the sign that the lasting objects exist.
void VulkanBackend::EnsureFrameSlot() {
    VK_FRAME_SLOT& slot = slots[0];
    if (!slot.commandPool) {
        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // Needed because BeginOneTimeCommands resets the buffer by itself rather than the whole
        // pool.
        poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        poolInfo.queueFamilyIndex = queueFamily;
        CheckVkResult(vk.CreateCommandPool(device, &poolInfo, nullptr, &slot.commandPool), "frame command pool");
        VkCommandBufferAllocateInfo commandInfo{};
        commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        commandInfo.commandPool = slot.commandPool;
        commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        commandInfo.commandBufferCount = 1;
        CheckVkResult(vk.AllocateCommandBuffers(device, &commandInfo, &slot.commands), "frame commands");
        VkFenceCreateInfo fenceInfo{};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        CheckVkResult(vk.CreateFence(device, &fenceInfo, nullptr, &slot.fence), "frame fence");
        CreateFrameDescriptors(slot, "frame descriptor pool", "frame descriptor");
        // Timing needs both the environment variable and a queue that supports timestamps; zero
        // valid bits means it has none.
        if (std::getenv("KESTRUNE_PROFILE") && timestampValidBits) {
            VkQueryPoolCreateInfo queryInfo{};
            queryInfo.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
            queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
            queryInfo.queryCount = 2;
            CheckVkResult(vk.CreateQueryPool(device, &queryInfo, nullptr, &slot.timing), "frame timing");
        }
    }
    // Checked apart from the pool, because ApplyGraphicsSettings can drop the target while the
    // slot's other objects stay.
    if (!slot.target.framebuffer) CreateFrameTarget(slot);
}

void VulkanBackend::DestroyFrameTarget(VK_FRAME_SLOT& slot) {
    VK_FRAME_TARGET& t = slot.target;
    if (t.framebuffer) vk.DestroyFramebuffer(device, t.framebuffer, nullptr);
    // The null handle is also what makes EnsureFrameSlot build a new target.
    t.framebuffer = VK_NULL_HANDLE;
    DestroyImage(t.colour);
    DestroyImage(t.depth);
    DestroyImage(t.msaaColour);
    DestroyImage(t.fxaa);
}

// Command buffers and descriptor sets are not freed one by one; they go with their pools. The GPU
// must have finished with the slot. Resetting it to empty lets EnsureFrameSlot start over.
void VulkanBackend::DestroyFrameSlot(VK_FRAME_SLOT& slot) {
    DestroyFrameTarget(slot);
    for (VK_BUFFER& b : slot.streams) DestroyBuffer(b);
    if (slot.timing) vk.DestroyQueryPool(device, slot.timing, nullptr);
    if (slot.descriptorPool) vk.DestroyDescriptorPool(device, slot.descriptorPool, nullptr);
    if (slot.bindlessPool) vk.DestroyDescriptorPool(device, slot.bindlessPool, nullptr);
    if (slot.cullPool) vk.DestroyDescriptorPool(device, slot.cullPool, nullptr);
    for (VK_CHUNK_CACHE& cache : slot.chunkCaches)
        if (cache.pool) vk.DestroyCommandPool(device, cache.pool, nullptr);
    if (slot.acquire) vk.DestroySemaphore(device, slot.acquire, nullptr);
    if (slot.fence) vk.DestroyFence(device, slot.fence, nullptr);
    if (slot.commandPool) vk.DestroyCommandPool(device, slot.commandPool, nullptr);
    slot = VK_FRAME_SLOT{};
}

// Key-to-index map -------------------------------------------------------------

void ResetIndexMap(KEY_INDEX_MAP& map) {
    // Empties the map without touching its entries: one counts only while its stamp equals the
    // generation. When the counter wraps to 0, old stamps could match again, so all are zeroed and
    // counting restarts at 1. Stamp 0 marks an unused entry, so the generation must not be 0 when
    // InsertIndex runs.
    if (++map.generation == 0) {
        for (KEY_INDEX_MAP::ENTRY& e : map.entries) e.stamp = 0;
        map.generation = 1;
    }
    map.live = 0;
}

namespace {

// Folds the 64-bit key to 32 bits, mixes it and keeps the low bits. The mask works only for a
// power-of-two capacity, which InsertIndex ensures by starting at 1024 and doubling.
uint32_t IndexSlot(uint64_t wide, size_t capacity) {
    const uint32_t key = uint32_t(wide) ^ uint32_t(wide >> 32);
    uint32_t h = ((key >> 19) ^ (key >> 3)) * 0x7FEB352Du;
    h ^= h >> 15;
    return h & uint32_t(capacity - 1);
}

}  // namespace

// Finds or adds a key by linear probing. A key already present keeps its old value, which is
// returned with false; a new one returns the given value with true.
INDEX_INSERT InsertIndex(KEY_INDEX_MAP& map, uint64_t key, uint32_t value) {
    // Keeps the table less than half full, so a probe always meets a free entry and ends. With
    // 1024 entries and 511 live, 2 * 512 reaches 1024 and the table grows to 2048. The test runs
    // before the lookup, so a duplicate key can also trigger it.
    if (map.entries.empty() || 2 * (size_t(map.live) + 1) >= map.entries.size()) {
        std::vector<KEY_INDEX_MAP::ENTRY> old;
        old.swap(map.entries);
        map.entries.assign(old.empty() ? 1024 : old.size() * 2, KEY_INDEX_MAP::ENTRY{0, 0, 0});
        const uint32_t generation = map.generation;
        for (const KEY_INDEX_MAP::ENTRY& e : old) {
            // Entries from earlier generations are left behind; live stays right because only
            // counted entries move.
            if (e.stamp != generation) continue;
            uint32_t s = IndexSlot(e.key, map.entries.size());
            while (map.entries[s].stamp == generation) s = (s + 1) & uint32_t(map.entries.size() - 1);
            map.entries[s] = e;
        }
    }
    uint32_t s = IndexSlot(key, map.entries.size());
    // A stale stamp ends the probe just as an unused entry does. That works because keys are never
    // removed singly, so no gap can open inside a live chain.
    while (map.entries[s].stamp == map.generation) {
        if (map.entries[s].key == key) return {map.entries[s].value, false};
        s = (s + 1) & uint32_t(map.entries.size() - 1);
    }
    map.entries[s] = {key, value, map.generation};
    map.live++;
    return {value, true};
}

// Transient draw stream ---------------------------------------------------------

namespace {

bool SameFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; i++)
        if (!(a[i] == b[i])) return false;
    return true;
}

bool Immediate(const DrawBatch& b) { return b.geometry == 0 && b.drawPacket == 0; }

// p and c would merge if their vertices were adjacent.
bool StreamMergeable(const DrawBatch& p, const DrawBatch& c) {
    // Only c must be free of a clear. A clear on p happens before the merged draw anyway, while
    // one on c would have to fall between the two.
    return Immediate(p) && Immediate(c) && c.clear == 0 && p.vertexCount != 0 && c.vertexCount != 0 &&
           p.texture == c.texture && p.blendMode == c.blendMode && p.depthTest == c.depthTest &&
           p.depthWrite == c.depthWrite && p.alphaReference == c.alphaReference &&
           p.useVertexAlpha == c.useVertexAlpha && p.cullMode == c.cullMode && p.repeatUv == c.repeatUv &&
           p.camera == c.camera && p.parameters == c.parameters && SameFloats(p.canvas, c.canvas, 4) &&
           SameFloats(p.viewport, c.viewport, 4) && SameFloats(p.viewportBevel, c.viewportBevel, 2);
}

}  // namespace

// Joins neighbouring immediate batches by giving them one index list, even when their vertices lie
// apart. Returns false, with both outputs untouched, when no neighbours could merge; the input
// batches then remain the ones to draw.
bool BuildTransientDrawStream(const std::vector<DrawBatch>& batches, std::vector<uint32_t>& indices,
                              std::vector<DrawBatch>& out) {
    bool any = false;
    for (size_t i = 1; i < batches.size() && !any; i++) any = StreamMergeable(batches[i - 1], batches[i]);
    if (!any) return false;
    // Summed in 64 bits so that a total beyond 32 bits is noticed before the 32-bit positions
    // below could wrap.
    uint64_t total = 0;
    for (const DrawBatch& b : batches)
        if (Immediate(b)) total += b.vertexCount;
    if (total > UINT32_MAX) throw std::runtime_error("Transient draw stream exceeds 32-bit vertex range");
    indices.resize(size_t(total));
    out.clear();
    uint32_t at = 0;
    // Taken by value, because firstVertex is rewritten while the input must stay as it is.
    for (DrawBatch b : batches) {
        if (!Immediate(b)) {
            out.push_back(b);
            continue;
        }
        for (uint32_t k = 0; k < b.vertexCount; k++) indices[at + k] = b.firstVertex + k;
        // From here firstVertex means a position in indices. Batches starting at vertices 100 and
        // 40 with 3 and 6 vertices give the indices 100 to 102, then 40 to 45. They become first 0
        // and first 3, and merge into one batch of 9.
        b.firstVertex = at;
        at += b.vertexCount;
        // Compares with the last output batch, so a chain of matching batches keeps growing. A
        // retained batch in between stops the merge and keeps its place in the draw order.
        if (!out.empty() && Immediate(out.back()) && StreamMergeable(out.back(), b) &&
            out.back().firstVertex + out.back().vertexCount == b.firstVertex) {
            out.back().vertexCount += b.vertexCount;
        } else {
            out.push_back(b);
        }
    }
    return true;
}
