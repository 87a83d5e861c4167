// The Vulkan back-end: the preferred renderer. The system's Vulkan loader is
// opened at run time; the instance is made at min(loader, 1.2), the surface from
// the SDL window's X11 handles (the window is created with SDL_WINDOW_OPENGL so
// that the OpenGL fallback can use the same window). Frames are rendered into
// the back-end's own colour target and blitted to the swapchain.
//
// Source files: vulkan_backend.cpp (start-up, shutdown, settings), vk_loader.cpp
// (loader and entry points), vk_device_choice.cpp (GPU ranking and the technique
// switches), vk_resources.cpp (memory, buffers, images, one-time commands, frame
// slots, the key-to-index map, the transient draw stream), vk_render_pass.cpp
// (render pass, frame target, samplers, applying changed settings),
// vk_textures.cpp (textures), vk_pipelines.cpp (shader modules, the 192
// graphics pipelines, FXAA), vk_pipeline_cache.cpp (the pipeline cache file),
// vk_geometry.cpp (retained geometry, draw records,
// packets and storage pools), vk_frame.cpp (the frame, uploads and transfers),
// vk_scene_tables.cpp (Draw, camera, model, ModelVertex and light tables, CPU
// draw commands), vk_record.cpp (draw recording and regions), vk_present.cpp
// (swapchain, presentation, read-back), vk_cull.cpp (GPU-built draws and the
// cull pass), vk_commands.cpp (command keys, the chunk cache and recording);
// vk_probe.h is the inspection interface that tests and diagnostics use.
//
// With GPU-built draws a compute pass (vk_cull.cpp) expands draw packets, writes
// the Draw records and the indirect commands and culls retained world boxes;
// otherwise the CPU builds the commands. Draws are recorded per chunk of batches
// into secondary command buffers that are kept while their command keys stay
// the same (vk_commands.cpp); dirty chunks are recorded serially, half on the
// recording worker, or with a parallel loop.
//
// Environment switches (read at start-up; presence counts):
//   KESTRUNE_BOUND_TEXTURES     no bindless texture table
//   KESTRUNE_DIRECT_DRAWS       no indirect draws (and so no GPU-built draws)
//   KESTRUNE_GPU_DRAWS          GPU-built draws also on an integrated GPU without bindless textures
//   KESTRUNE_CPU_DRAWS          no GPU-built draws
//   KESTRUNE_SHADER_CULLING     face culling in the shaders (GPU-built draws and bindless only)
//   KESTRUNE_FIXED_CULLING      overrides KESTRUNE_SHADER_CULLING
//   KESTRUNE_ALL_SHADER_CULLING packets never keep a fixed-function cull mode
//   KESTRUNE_PROFILE            GPU timestamp queries when the queue has timestamp bits
//   KESTRUNE_TEST_GEOMETRY_LIMIT lowers the retained geometry id limit (read at construction)
//   KESTRUNE_CPU_PACKETS        no indirect-draw packets (read once)
//   KESTRUNE_UNPACKED_STREAMS   never pack immediate batches into an index stream (read once)
//   KESTRUNE_RECALCULATE_DRAW_REGIONS  recompute viewport and scissor for every batch (read once)
//   KESTRUNE_INLINE_COMMANDS    record every draw into the frame command buffer: no chunks, keys or cache (read once)
//   KESTRUNE_SERIAL_COMMANDS    record dirty chunks on the calling thread only (read once)
//   KESTRUNE_FIXED_COMMANDS     always the chunk cache, never the inline shortcut (read once)
//   KESTRUNE_PROFILE_DETAIL     print "VULKAN_PRESENT mode=.. images=.." when the swapchain is made, and
//                               "COMMAND_CACHE frames=600 .." every 600 frames
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/renderer.h"
#include "render/vulkan/vk_functions.h"

// Throws "<step>: VkResult <result>" for any result but VK_SUCCESS.
void CheckVkResult(VkResult result, const char* step);

// Discrete 3, integrated 2, virtual 1, anything else (CPU, other) 0.
int32_t RankGpuType(VkPhysicalDeviceType type);

struct GPU_CANDIDATE {
    VkPhysicalDevice device;
    VkPhysicalDeviceType type;
};
// Best rank first; equal ranks keep the driver's order.
void SortGpusByRank(std::vector<GPU_CANDIDATE>& gpus);

// The largest of 2, 4 and 8 present in both sample-count masks, else 1.
int32_t MaxSampleCountOf(VkSampleCountFlags colour, VkSampleCountFlags depth);

// What decides the optional techniques of a device.
struct VK_TECHNIQUE_INPUTS {
    uint32_t instanceApi, deviceApi;
    bool hasFeatures2;
    bool descriptorIndexing;      // the three descriptor-indexing features are all supported
    uint32_t samplerLimits[4];    // per-stage sampled images, per-stage samplers, set sampled images, set samplers
    bool multiDrawIndirect, drawIndirectFirstInstance;
    bool computeQueue;
    VkPhysicalDeviceType type;
    // Environment switches.
    bool boundTextures, directDraws, gpuDrawsAllowed, cpuDraws, shaderCulling, fixedCulling, allShaderCulling;
};
struct VK_TECHNIQUES {
    bool bindlessTextures;
    uint32_t bindlessCapacity;
    bool indirectDraws, gpuDraws, shaderCulling, packetCullMode;
};
VK_TECHNIQUES DecideVulkanTechniques(const VK_TECHNIQUE_INPUTS& in);

// A buffer with its memory; host-visible buffers stay mapped.
struct VK_BUFFER {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    VkBufferUsageFlags usage = 0;
    void* mapped = nullptr;
    bool deviceLocal = false;
    std::vector<uint8_t> shadow;   // the bytes last uploaded by UploadChangedBlocks
};

struct VK_IMAGE {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// The images the render pass draws into (one per frame slot).
struct VK_FRAME_TARGET {
    VK_IMAGE colour;        // 1 sample; what presentation and read-back copy without FXAA
    VK_IMAGE depth;         // MSAA samples
    VK_IMAGE msaaColour;    // only with MSAA > 1
    VK_IMAGE fxaa;          // only with FXAA
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
};

// The growable buffers of a frame slot.
enum VkStream : int32_t {
    VK_STREAM_VERTICES = 0,   // transient vertex stream
    VK_STREAM_INDICES,        // packed index stream
    VK_STREAM_READBACK,
    VK_STREAM_STAGING,        // retained geometry staging
    VK_STREAM_CAMERAS,
    VK_STREAM_MODELS,
    VK_STREAM_MODEL_VERTICES,
    VK_STREAM_LIGHTS,
    VK_STREAM_DRAWS,
    VK_STREAM_INDIRECT,
    VK_STREAM_CULL_RECORDS,   // the cull pass's copy of the retained draw table
    VK_STREAM_CULL_PACKETS,   // its copy of the packet table
    VK_STREAM_CULL_INPUTS,    // the frame's Draw records, one per batch, as the cull pass reads them
    kFrameStreamBuffers
};

// The GPU records of the frame's scene tables.
struct VK_DRAW_RECORD {
    uint32_t indices[4];   // camera, model, flags, retained record
    float alpha[4];        // reference, use vertex alpha, first slot bits, packet bits
};
static_assert(sizeof(VK_DRAW_RECORD) == 32, "the shaders read 32-byte Draw records");
struct VK_MODEL_RECORD {
    float data[48];
};
struct VK_MODEL_VERTEX {
    float normal[4], light[4];
};
struct VK_LIGHT_RECORD {
    float data[24];   // position, direction, colour, axisX, axisY, axisZ
};
// An indexed indirect command (VkDrawIndexedIndirectCommand).
struct VK_COMMAND {
    uint32_t count, instances, first;
    int32_t vertex;
    uint32_t instance;
};
static_assert(sizeof(VK_COMMAND) == 20, "indirect commands are 20 bytes");
constexpr uint32_t kDrawCanvasFlag = 0x4000000u;
constexpr uint32_t kPersistentModelVertices = 524288;   // 16 MiB of ModelVertex records

// A byte range of a retained-geometry storage pool.
struct VK_STORAGE_SLOT {
    int32_t pool = -1;        // -1: none
    uint64_t offset = 0, size = 0;
    uint32_t stride = 48;     // the DrawVertex size; selects the pool kind
};
struct VK_STORAGE_RANGE {
    uint64_t offset, size;
};
// A shared device-local buffer for vertices and indices of many geometries.
struct VK_STORAGE_POOL {
    VK_BUFFER buffer;
    uint32_t stride;
    std::vector<VK_STORAGE_RANGE> free;   // sorted by offset, neighbours merged
};
constexpr uint64_t kStorageGranularity = 240;
constexpr uint64_t kStoragePoolBytes = 12ull * 1024 * 1024;

// A retained draw record (the shaders' Record, 48 bytes).
struct VK_RETAINED_RECORD {
    uint32_t range[4];   // index count, first index in the pool, vertex offset, first index inside the geometry
    float centre[4];     // w: 1 for world-space geometry
    float extent[4];
};
static_assert(sizeof(VK_RETAINED_RECORD) == 48, "the culling program reads 48-byte records");

// An entry of the packet table: a header {member count, geometry id} or a
// member {retained draw record, key}.
struct VK_PACKET_ENTRY {
    uint32_t a, b;
};
struct VK_PACKET_RANGE {
    uint32_t start, size;
};

struct VK_GEOMETRY {
    VK_STORAGE_SLOT slot;
    uint64_t indexPosition = 0;        // byte position of the indices in the pool (set by the upload)
    std::vector<DrawVertex> vertices;  // unique vertices
    std::vector<uint32_t> indices;     // one per submitted vertex
    uint32_t indexCount = 0;           // 0: free
    bool queued = false;               // waiting for upload
    uint64_t generation = 0;           // advances whenever the storage slot changes
    float centre[4] = {};              // x, y, z, world flag
    float extent[4] = {};              // half sizes + 0.01, 0
    std::vector<uint32_t> records;
    std::vector<VK_PACKET_RANGE> packets;
};

// What a run of recorded commands drew (summed over a frame's chunks).
struct VK_DRAW_STATS {
    uint32_t draws, indexedDraws, indirectDraws, clears;
};

// The identity of one recorded draw run (84 bytes, compared byte for byte; every
// byte is written). A chunk whose keys are unchanged replays its commands.
struct VK_COMMAND_KEY {
    uint32_t first;          // firstVertex; a GPU-built run's first draw slot
    uint32_t count;          // vertexCount; a GPU-built run's slot count
    uint32_t texture;        // 0 with bindless textures
    uint32_t geometry;       // a GPU-built run's storage pool + 1, else the geometry id
    uint32_t state;          // blend 0-1, depth test 2, depth write 3, cull 4-5, 256 repeat, 512 no parameters,
                             // 1024 packed stream, vertex path 11-12
    uint32_t zero[2];
    uint32_t slot;           // the batch's first draw slot (0 for a GPU-built run)
    uint32_t generation[2];  // the geometry's generation counter, low and high words
    float viewport[4];
    uint32_t clear;
    float bevel[2];
    float canvas[4];
};
static_assert(sizeof(VK_COMMAND_KEY) == 84, "command keys are 84 bytes");

// A chunk's secondary command buffer in one frame slot, with what it was made from.
struct VK_CHUNK_CACHE {
    VkCommandPool pool = VK_NULL_HANDLE;   // the chunk's own: recorders never share a pool
    VkCommandBuffer commands = VK_NULL_HANDLE;
    std::vector<VK_COMMAND_KEY> keys;      // snapshot at recording
    uint64_t changeCounter = ~0ull;        // the slot's counter at recording; ~0: nothing valid
    uint32_t renderWidth = 0, renderHeight = 0;
    float canvasWidth = 0.0f, canvasHeight = 0.0f;
    VK_DRAW_STATS stats{};                 // what the commands draw
    std::thread::id recorder;              // the thread that recorded them last
};

struct VK_FRAME_SLOT {
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    bool submitted = false;              // the fence will signal
    VkQueryPool timing = VK_NULL_HANDLE; // 2 timestamps, profile only
    bool timingWritten = false;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSet frameSet = VK_NULL_HANDLE;   // camera layout
    VkDescriptorSet fxaaSet = VK_NULL_HANDLE;
    VK_FRAME_TARGET target;
    VK_BUFFER streams[kFrameStreamBuffers];
    uint64_t changeCounter = 0;
    std::vector<VK_STORAGE_SLOT> deferredStorage;   // freed once this slot's fence has signalled
    VkSemaphore acquire = VK_NULL_HANDLE;            // the swapchain image of this slot's frame
    bool frameSetStale = true;                       // a buffer of the frame set was replaced
    bool bindlessRewrite = false;                    // the bindless table must be rewritten
    uint32_t bindlessCount = 0;                      // textures written into the bindless table
    VkDescriptorPool bindlessPool = VK_NULL_HANDLE;
    VkDescriptorSet bindlessSet = VK_NULL_HANDLE;
    std::vector<VK_CHUNK_CACHE> chunkCaches;         // one per chunk; grows, never shrinks
    // The cull pass: its set, the table versions its copies hold and the buffers
    // and change counter its bindings were written for.
    VkDescriptorPool cullPool = VK_NULL_HANDLE;
    VkDescriptorSet cullSet = VK_NULL_HANDLE;
    uint64_t cullRecordChanges = ~0ull, cullPacketChanges = ~0ull;
    VkBuffer cullBindings[6] = {};
    uint64_t cullWrittenCounter = ~0ull;
};

struct VK_TEXTURE {
    VK_IMAGE image;
    VkDescriptorSet sets[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};  // [0] clamp sampler, [1] repeat sampler
    uint32_t width = 0, height = 0;            // as given
    uint32_t imageWidth = 0, imageHeight = 0;  // level 0 of the image (halved when over the device limit)
    uint32_t levels = 0;
    uint64_t hash = 0;
    std::vector<uint8_t> pixels;               // RGBA as given
    uint8_t dynamic = 0, dirty = 0, alphaMipmaps = 0;
    VK_BUFFER staging[2];                      // dynamic uploads, one per frame slot
};

// An RGBA image with its mip levels packed one after the other, level 0 first.
struct MIP_CHAIN {
    std::vector<uint8_t> bytes;
    struct LEVEL {
        uint32_t width, height;
        uint64_t offset;
    };
    std::vector<LEVEL> levels;
};

// 64-bit FNV-1a of the bytes.
uint64_t HashTexturePixels(const uint8_t* bytes, size_t count);
// The pixels as the image will hold them: halved until both sides are at most
// maxDimension, then the mip levels (opaque textures down to 1 x 1; non-opaque
// ones with alphaMipmaps at most four levels; all others, and dynamic ones, one).
MIP_CHAIN BuildTextureMipChain(uint32_t width, uint32_t height, const uint8_t* rgba, bool dynamic, bool alphaMipmaps,
                               uint32_t maxDimension);

// Unique vertices and one u32 index per submitted vertex (48-byte identity).
void DeduplicateVertices(const std::vector<DrawVertex>& vertices, std::vector<DrawVertex>& unique,
                         std::vector<uint32_t>& indices);

// The vertex paths a graphics pipeline's vertex program holds (its
// specialisation constant 0): every path, or only those one kind of batch
// can take.
enum VkVertexPath : int32_t {
    VK_VERTEX_PATH_ALL = 0,           // model draws of any kind
    VK_VERTEX_PATH_WORLD = 1,         // batches without parameters
    VK_VERTEX_PATH_CANVAS = 2,        // canvas parameters
    VK_VERTEX_PATH_PLAIN_MODEL = 3,   // model draws without lights, deformation, mirror, fade or environment
};
constexpr uint32_t VK_VERTEX_PATH_COUNT = 4;
constexpr uint32_t VK_PIPELINE_COUNT = 48 * VK_VERTEX_PATH_COUNT;

// The narrowest path of a batch, from its parameter record.
VkVertexPath VertexPathOf(const DrawBatch& batch);
// The path a batch binds: its narrowest, or with fullVertexPaths the whole
// program (model draws) or the world path.
VkVertexPath BatchVertexPath(const DrawBatch& batch, bool fullVertexPaths);

// Pipeline index i: blend mode i % 4, depth test bit 2, depth write bit 3, cull
// (i % 48) / 16, vertex path i / 48.
uint32_t GraphicsPipelineIndex(int32_t blendMode, bool depthTest, bool depthWrite, int32_t cull, VkVertexPath path);
// Marks in wanted[VK_PIPELINE_COUNT] the pipelines a frame of these batches
// can bind, and pipeline 0. A batch binds its own cull mode; the unculled
// pipeline of its states only when culling is done in the shader (then a
// batch, or a run that joins batches of different cull modes, draws without
// the pipeline's culling). Unmarked entries are left as they are.
void MarkWantedGraphicsPipelines(const std::vector<DrawBatch>& batches, bool shaderCulling, bool fullVertexPaths,
                                 bool* wanted);

// Generation-stamped open-addressing map from keys to dense u32 values. Keys are
// 64-bit: the frame keys records by their address.
struct KEY_INDEX_MAP {
    struct ENTRY {
        uint64_t key;
        uint32_t value, stamp;
    };
    std::vector<ENTRY> entries;
    uint32_t generation = 1;
    uint32_t live = 0;
};
void ResetIndexMap(KEY_INDEX_MAP& map);
struct INDEX_INSERT {
    uint32_t value;
    bool inserted;
};
INDEX_INSERT InsertIndex(KEY_INDEX_MAP& map, uint64_t key, uint32_t value);

// Packs immediate batches into a u32 index stream when two consecutive ones
// could merge if they were adjacent: out gets the batches with immediate ones
// renumbered into the stream and equal-state neighbours merged. False (indices
// and out untouched) when no pair can.
bool BuildTransientDrawStream(const std::vector<DrawBatch>& batches, std::vector<uint32_t>& indices,
                              std::vector<DrawBatch>& out);

struct VK_RECORDING;

struct VK_REGION {
    int32_t x, y, width, height;
};

class VulkanBackend : public RenderBackend {
public:
    VulkanBackend();   // ConstructVulkanBackend: uninitialised, the documented defaults
    ~VulkanBackend() override;

    // InitVulkanBackend: brings the back-end up on an SDL window (SDL_Window*,
    // created with SDL_WINDOW_OPENGL) or headless when null. Throws the start-up
    // messages; a failed start must still be shut down.
    void Init(void* window);
    // ShutdownVulkanBackend: releases everything from any state; never throws.
    void Destroy();

    // RenderBackend
    void Shutdown() override { Destroy(); }
    const char* DeviceName() override { return deviceName.c_str(); }
    int32_t MaxMsaaSamples() override { return msaaMax; }
    float MaxAnisotropy() override { return anisotropyMax; }
    bool FxaaSupported() override { return fxaaSupported; }
    void SetVsync(bool on) override;
    void SetVirtualCanvasSize(float width, float height) override;
    void Resize(int32_t width, int32_t height) override;
    void SetAntiAliasing(uint32_t samples, bool fxaa) override;
    void SetTextureFiltering(bool trilinear, float anisotropy) override;
    void SetFrameClearColour(uint32_t rgb) override { clearColour = rgb; }
    uint32_t CreateTexture(uint32_t width, uint32_t height, const uint8_t* rgba, bool dynamic,
                           bool alphaMipmaps) override;
    void UpdateDynamicTexture(uint32_t id, uint32_t width, uint32_t height, const uint8_t* rgba) override;
    uint32_t CreateRetainedGeometry(const std::vector<DrawVertex>& vertices) override;
    void UpdateRetainedGeometry(uint32_t id, const std::vector<DrawVertex>& vertices) override;
    void ReleaseRetainedGeometry(uint32_t id) override;
    void ResolveRetainedBatch(DrawBatch& batch) override;
    void BuildRetainedDrawPackets(std::vector<DrawBatch>& batches) override;
    void ApplyQueuedGeometryUpdates() override;
    void RenderFrame(const std::vector<DrawVertex>& vertices, const std::vector<DrawBatch>& batches) override;
    bool PresentFrame() override;
    void ReadFramePixels(std::vector<uint8_t>& out) override;
    void GetFrameSize(int32_t& width, int32_t& height) override {
        width = int32_t(renderWidth);
        height = int32_t(renderHeight);
    }

    // Test seams, set before Init: another loader file; a hook that sees every
    // entry point looked up and may replace or drop it; the window's client size
    // (default: the SDL window's drawable size); a call before each chunk is
    // recorded, on the recording thread.
    void SetLoaderFile(const char* file) { loaderFile = file; }
    void SetLookupHook(PFN_vkVoidFunction (*hook)(const char* name, PFN_vkVoidFunction found)) { lookupHook = hook; }
    void SetClientSizeSource(void (*source)(void* window, int32_t* width, int32_t* height)) { clientSize = source; }
    void SetChunkRecordHook(void (*hook)(uint32_t chunk)) { chunkRecordHook = hook; }
    // The pipeline cache file (vk_pipeline_cache.h), set before Init; empty
    // (the default) keeps no cache.
    void SetPipelineCacheFile(const std::string& path) { pipelineCacheFile = path; }

    // How the dirty chunks of the last frame were recorded (ChooseChunkRecording).
    enum CHUNK_RECORDING : int32_t { RECORD_INLINE, RECORD_SERIAL, RECORD_WORKER, RECORD_PARALLEL };

private:
    // Everything below is the back-end's own. Tests and diagnostics look at it
    // through its inspection interface, VulkanBackendProbe (vk_probe.h); the
    // start-up pieces in their own files are friends.
    friend class VulkanBackendProbe;
    friend void LoadVulkanLoader(VulkanBackend& backend);
    friend void FetchVulkanFunctions(VulkanBackend& backend);
    friend void UnloadVulkanLoader(VulkanBackend& backend);
    friend VkResult CreateXlibSurface(VulkanBackend& backend);
    friend VK_REGION ComputeDrawRegion(const VulkanBackend& backend, const DrawBatch& batch);

    // Start-up pieces (vulkan_backend.cpp).
    // The first graphics family (that can present, with a surface) on the GPUs in rank order.
    bool ChooseQueue(const std::vector<GPU_CANDIDATE>& gpus);
    VkDescriptorSetLayout CreateLayout(const VkDescriptorSetLayoutBinding* bindings, uint32_t count, const void* next,
                                       const char* step);
    void CreateFrameDescriptors(VK_FRAME_SLOT& slot, const char* poolStep, const char* setStep);
    void CreatePipelineLayout(const char* step);

    // Device resources (vk_resources.cpp).
    uint32_t FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags wanted) const;
    VK_BUFFER CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, bool deviceLocal);
    void DestroyBuffer(VK_BUFFER& buffer);
    VK_IMAGE CreateImage(uint32_t width, uint32_t height, VkFormat format, VkImageUsageFlags usage,
                         VkImageAspectFlags aspect, uint32_t mipLevels, VkSampleCountFlagBits samples);
    void DestroyImage(VK_IMAGE& image);
    void MapBuffer(VK_BUFFER& buffer, const char* step);
    void WriteBuffer(VK_BUFFER& buffer, const void* bytes, VkDeviceSize size, VkDeviceSize offset);
    // Returns the number of bytes copied into the buffer.
    uint64_t UploadChangedBlocks(VK_BUFFER& buffer, const void* bytes, VkDeviceSize size);
    void BeginOneTimeCommands();
    void SubmitOneTimeCommands();
    // Submits an open command buffer (a recorded frame waiting for presentation,
    // or one-time work) and waits for it.
    void FinishWaitingFrame();
    // A CPU driver (Mesa's lavapipe) builds shaders and image views on the
    // context its queue thread draws with, which is not safe between threads:
    // before such a call the queue stands idle, so no frame still executing
    // uses the context meanwhile. Other drivers return at once.
    void IdleQueueBeforeDriverObjects();
    void SwapFrameSlots();
    void EnsureFrameSlot();
    void DestroyFrameTarget(VK_FRAME_SLOT& slot);
    void DestroyFrameSlot(VK_FRAME_SLOT& slot);

    // Fixed rendering objects (vk_render_pass.cpp).
    void CreateRenderPass();
    void CreateFrameTarget(VK_FRAME_SLOT& slot);
    void CreateSamplers();
    void DestroySamplers();
    void DestroyGraphicsPipelines();
    // Applies requested MSAA, FXAA and sampler settings between frames.
    void ApplyGraphicsSettings();

    // Shader modules, pipelines and FXAA (vk_pipelines.cpp).
    VkShaderModule CreateShaderModule(int32_t shader, const char* step);
    void SetUpFxaa();
    void WriteFxaaDescriptors(VK_FRAME_SLOT& slot);
    // All VK_PIPELINE_COUNT graphics pipelines that do not exist yet.
    void BuildGraphicsPipelines();
    // The pipelines the batches can bind (each with its own cull mode and with
    // none, as the recorder may pick either) and pipeline 0, when one of them
    // does not exist yet: pipelines are made on first use, not all at once.
    // The vertex path a batch's pipeline holds (VertexPathOf unless
    // fullVertexPaths).
    VkVertexPath BatchVertexPath(const DrawBatch& batch) const;
    void EnsureGraphicsPipelines(const std::vector<DrawBatch>& batches);
    void CreateGraphicsPipelines(const bool* wanted);
    // The pipeline cache (vk_pipeline_cache.cpp): made from the file with the
    // device, saved to it before the device goes.
    void CreatePipelineCache();
    void SavePipelineCache();
    // The FXAA pass after the render pass: colour image to the FXAA image.
    void RecordFxaaPass(VkCommandBuffer commands);

    // Retained geometry (vk_geometry.cpp).
    void AllocateGeometryStorage(VK_GEOMETRY& geometry, uint64_t bytes);
    void FreeStorage(VK_STORAGE_SLOT& slot);
    // Frees a slot now, or after the other frame slot's fence when that frame may read it.
    void ReleaseStorage(VK_STORAGE_SLOT& slot);
    // Waits for the current slot's fence when a frame was submitted, then frees
    // the storage deferred to finished frames.
    void WaitFrameFence();
    void ReclaimDeferredStorage();
    void ReleaseGeometry(uint32_t id);
    bool PacketsEnabled() const;

    // The frame (vk_frame.cpp, vk_scene_tables.cpp, vk_record.cpp, vk_present.cpp).
    void ExpandPackets(const std::vector<DrawBatch>& batches, std::vector<DrawBatch>& out);
    void ValidateBatches(const std::vector<DrawBatch>& batches, size_t vertexCount);
    void BuildSceneTables(const std::vector<DrawBatch>& batches, bool gpu);
    void UploadSceneTables(bool gpu);
    void WriteFrameSet();
    void BuildCpuCommands(const std::vector<DrawBatch>& batches);
    // Packets are expanded by the cull pass rather than on the CPU.
    bool PacketsOnGpu() const;
    // GPU-built draws (vk_cull.cpp): the CPU-written commands, then the cull pass.
    void BuildGpuCommands(const std::vector<DrawBatch>& batches, VkCommandBuffer commands);
    // Grows one of the cull pass's own buffers; true when it was replaced.
    bool GrowCullBuffer(VkStream stream, VkDeviceSize needed, VkDeviceSize extra);
    void CreateCullObjects();
    void DestroyCullObjects();
    // Command keys and the chunk cache (vk_commands.cpp).
    void SplitChunks(size_t batchCount, bool gpu);
    void BuildCommandKeys(const VK_RECORDING& context);
    void FindDirtyChunks();
    void RecordChunkCommands(const VK_RECORDING& context, uint32_t chunk);
    // Records the draws inside the render pass (begun here), step 20 of the frame.
    void RecordFrameDraws(const VK_RECORDING& context, VkCommandBuffer commands, const VkRenderPassBeginInfo& begin);
    void PrintCommandStatistics(size_t inputDraws, size_t streamIndexCount);
    void MaintainBindlessTable();
    void StageRetainedGeometry();
    void RecordTransfers(VkCommandBuffer commands);
    // Any number of calls may run at once on different command buffers.
    VK_DRAW_STATS RecordDrawRange(const VK_RECORDING& context, VkCommandBuffer commands, size_t first, size_t end);
    // Grows one of the current slot's buffers; true when it was replaced.
    bool GrowStream(VkStream stream, VkDeviceSize needed, VkDeviceSize extra, VkBufferUsageFlags usage,
                    bool deviceLocal = false);
    void RecreateSwapchain(const VkSurfaceCapabilitiesKHR& capabilities, uint32_t clientWidth,
                           uint32_t clientHeight);
    void DestroySwapchain();
    void ReadGpuTiming();

    // Textures (vk_textures.cpp).
    void CreateTextureDescriptorPool();
    void WriteTextureDescriptors(VK_TEXTURE& texture);
    void DestroyTexture(VK_TEXTURE& texture);

    // Loader -------------------------------------------------------------------
    const char* loaderFile = "libvulkan.so.1";   // test seam: another file name
    // Test seam: sees every entry point looked up and may replace or drop it.
    PFN_vkVoidFunction (*lookupHook)(const char* name, PFN_vkVoidFunction found) = nullptr;
    void* loader = nullptr;
    VK_FUNCTIONS vk;

    // Window and device ----------------------------------------------------------
    void* window = nullptr;                      // SDL_Window*, null = headless
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    bool vsync = true;
    bool swapchainDirty = false;
    VkInstance instance = VK_NULL_HANDLE;
    uint32_t apiVersion = 0;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    bool cpuDevice = false;           // the device renders on the CPU
    uint32_t queueFamily = 0;
    uint32_t timestampValidBits = 0;
    bool computeQueue = false;
    std::vector<const char*> deviceExtensions;   // enabled at device creation
    std::string deviceName;

    // Technique switches (fixed at start-up).
    bool bindlessTextures = false;
    bool indirectDraws = false;
    bool gpuDraws = false;
    bool shaderCulling = false;
    bool packetCullMode = false;
    uint32_t bindlessCapacity = 0;
    bool fullVertexPaths = false;     // every batch with parameters binds the all-paths program (tests)

    // Quality settings: requested through the facade, applied between frames.
    int32_t msaaMax = 1, msaaRequested = 1, msaaApplied = 1;
    bool fxaaSupported = false, fxaaRequested = false, fxaaApplied = false;
    bool trilinearRequested = true, trilinearApplied = true;
    float anisotropyRequested = 1.0f, anisotropyApplied = 1.0f, anisotropyMax = 1.0f;

    // Sizes.
    uint32_t renderWidth = 640, renderHeight = 480;
    float canvasWidth = 0.0f, canvasHeight = 0.0f;
    uint32_t clearColour = 0;

    // Frame slots: [0] is the current one; the first slot's pool, buffer and
    // fence also serve one-time submissions.
    VK_FRAME_SLOT slots[2];
    uint32_t slotParity = 0;
    bool oneTimeOpen = false;   // a one-time command buffer is being recorded

    // Long-lived layouts and objects.
    VkDescriptorSetLayout textureLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout bindlessLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout cameraLayout = VK_NULL_HANDLE;   // the first slot's pool and set are made with it
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    uint32_t renderPassAttachments = 0;
    VkSampler clampSampler = VK_NULL_HANDLE;
    VkSampler repeatSampler = VK_NULL_HANDLE;
    VkPipeline pipelines[VK_PIPELINE_COUNT] = {};
    std::string pipelineCacheFile;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    bool pipelineCacheLoaded = false;     // made from the file's data
    size_t pipelineCacheSavedSize = 0;    // the data the file holds (when loaded)
    uint64_t pipelineCacheSavedHash = 0;
    VkSampler fxaaSampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout fxaaLayout = VK_NULL_HANDLE;
    VkPipelineLayout fxaaPipelineLayout = VK_NULL_HANDLE;
    VkPipeline fxaaPipeline = VK_NULL_HANDLE;
    VkDescriptorPool fxaaPool = VK_NULL_HANDLE;
    uint64_t settingsChanges = 0;   // ApplyGraphicsSettings calls that changed something

    // Retained geometry, draw records and packets.
    std::vector<VK_GEOMETRY> geometry;              // [0] never used
    std::vector<uint32_t> pendingGeometry;          // queued for upload
    std::vector<uint32_t> geometryReleaseQueue;     // released by ApplyQueuedGeometryUpdates
    uint32_t geometryLimit = 8193;                  // ids at or above it are refused
    std::vector<VK_STORAGE_POOL> storagePools;
    std::vector<VK_RETAINED_RECORD> retainedRecords;   // [0] reserved
    std::vector<uint32_t> recordGeometry;              // record -> geometry id
    std::vector<uint32_t> freeRecords;
    uint64_t recordChanges = 0;
    std::vector<VK_PACKET_ENTRY> packets;              // [0] reserved: packet id 0 is none
    std::vector<DrawBatch> packetBatches;              // parallel to packets: the members' batches
    std::vector<VK_PACKET_RANGE> freePackets;
    uint64_t packetChanges = 0;

    // The frame's scene tables (rebuilt every frame).
    std::vector<DrawBatch> expandedBatches, packedBatches;
    std::vector<uint32_t> streamIndices;
    std::vector<VK_DRAW_RECORD> drawRecords;
    std::vector<CameraUniforms> cameraRecords;
    std::vector<const CameraUniforms*> cameraPointers;
    std::vector<uint32_t> cameraUses;
    std::vector<uint32_t> batchCameras;
    std::vector<VK_MODEL_RECORD> modelRecords;
    std::vector<VK_MODEL_VERTEX> frameModelVertices;
    std::vector<VK_LIGHT_RECORD> lightRecords;
    KEY_INDEX_MAP modelMap, vertexListMap, lightMap;
    std::vector<uint32_t> batchFirstSlot, batchSlotCount;
    uint32_t totalSlots = 0;
    // Persistent ModelVertex lists (uploaded once for the life of the back-end).
    std::vector<VK_MODEL_VERTEX> persistentModelVertices;
    std::unordered_map<const void*, uint32_t> persistentLists;        // list address -> first index
    std::vector<std::shared_ptr<std::vector<float>>> persistentRefs;
    size_t persistentUploaded[2] = {0, 0};   // per slot parity
    // Draw-slot regions of 512-batch chunks (GPU-built draws).
    struct CHUNK_REGION {
        uint32_t base, capacity;
    };
    std::vector<CHUNK_REGION> chunkRegions;
    uint32_t slotCursor = 0;
    std::vector<VK_COMMAND> cpuCommands;
    VK_DRAW_STATS stats{};   // what the last frame's executed commands draw
    // Chunks of the batch list in use (512 batches with GPU-built draws, else 128).
    struct CHUNK {
        uint32_t first, end;
    };
    std::vector<CHUNK> chunks;
    std::vector<uint32_t> batchChunk;
    // Command keys of the frame, each chunk's key range, the dirty chunks (in
    // ascending order) and the command buffers to execute (one per chunk).
    std::vector<VK_COMMAND_KEY> commandKeys;
    std::vector<CHUNK> chunkKeys;
    std::vector<uint32_t> dirtyChunks;
    std::vector<VkCommandBuffer> executeList;
    uint64_t recordingFrames = 0;   // frames that reached the choice of recording
    CHUNK_RECORDING lastRecording = RECORD_INLINE;
    uint32_t recordedChunks = 0;    // secondary command buffers recorded by the last frame
    struct CACHE_SUMS {
        size_t frames, chunks, dirty, keys;
    } cacheSums{};
    // Test seam: called before a chunk is recorded, on the recording thread.
    void (*chunkRecordHook)(uint32_t chunk) = nullptr;
    // The cull pass (created on first use).
    VkDescriptorSetLayout cullLayout = VK_NULL_HANDLE;
    VkPipelineLayout cullPipelineLayout = VK_NULL_HANDLE;
    VkPipeline cullPipeline = VK_NULL_HANDLE;
    std::vector<uint32_t> copyPending;   // geometry ids staged this frame
    // Frame state shared with presentation.
    bool frameWaiting = false;     // a frame is recorded and waits for PresentFrame
    bool frameSubmitted = false;   // PresentFrame submitted a frame since the last RenderFrame
    bool fxaaFrame = false;        // the recorded frame went through FXAA
    double gpuTimeSum = 0.0;
    uint32_t gpuTimeCount = 0;
    // Presentation.
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkExtent2D swapchainExtent{0, 0};
    std::vector<VkImage> swapchainImages;
    std::vector<VkSemaphore> presentSemaphores;
    VkSurfaceCapabilitiesKHR surfaceCapabilities{};
    bool capabilitiesValid = false;
    uint32_t capabilitiesWidth = 0, capabilitiesHeight = 0;
    // Test seam: the window's client size (default: the SDL window's drawable size).
    void (*clientSize)(void* window, int32_t* width, int32_t* height) = nullptr;

    // Textures.
    std::vector<VK_TEXTURE> textures;
    std::vector<VkDescriptorPool> textureDescriptorPools;   // the last one is current
    uint32_t textureDescriptorSetsFree = 0;
};

// What RecordDrawRange reads (built once per frame, read-only while recording).
struct VK_RECORDING {
    bool hasVertices;
    bool packed;
    const std::vector<DrawBatch>* batches;
    const std::vector<uint32_t>* firstSlot;
    const std::vector<uint32_t>* slotCount;
    float canvasWidth, canvasHeight;
    bool gpu;                                // GPU-built draws
    const std::vector<uint32_t>* chunkOf;    // per batch, its chunk
};

// How the dirty chunks of a frame are recorded:
// inline (no chunk buffers) only when fixed is off, the frame counter is not a
// multiple of 16, bindless textures are on, there are 2..15 chunks and all are
// dirty; else a parallel loop from 64 dirty chunks with bindless (16 without),
// the calling thread below 8 or when serial, and the worker otherwise.
VulkanBackend::CHUNK_RECORDING ChooseChunkRecording(uint64_t frame, bool bindless, size_t chunkCount,
                                                    size_t dirtyCount, bool fixed, bool serial);

// A batch's scissor region in render-target pixels.
VK_REGION ComputeDrawRegion(const VulkanBackend& backend, const DrawBatch& batch);

// Pieces of start-up in their own files.
void LoadVulkanLoader(VulkanBackend& backend);       // "Vulkan runtime missing", "Invalid Vulkan loader"
void FetchVulkanFunctions(VulkanBackend& backend);   // "Missing vk..."
void UnloadVulkanLoader(VulkanBackend& backend);
// From the SDL window's X11 handles; a window without them throws its reason.
VkResult CreateXlibSurface(VulkanBackend& backend);

// The facade's Vulkan slot as a Vulkan back-end, or null.
VulkanBackend* GetVulkanBackend(RendererFacade& facade);
