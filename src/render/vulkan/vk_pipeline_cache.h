// The pipeline cache file: what the Vulkan driver made of the back-end's
// pipelines, kept between runs so that a later start creates them from the
// cache instead of compiling them again.
//
// The file ("cache/vulkan-pipelines.bin" in the data folder for the game) is
// the 24-byte prefix below followed by the driver's cache data, which starts
// with Vulkan's own header (header size, header version 1, vendor id, device
// id, pipelineCacheUUID). A file that is short, damaged, too large or made for
// another device or driver is ignored with a warning; start-up never fails
// for it. The file is replaced whole through a temporary file of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr char kPipelineCacheMagic[4] = {'K', 'P', 'C', '1'};
constexpr size_t kPipelineCachePrefixSize = 24;   // magic, 0, payload size (u64), payload FNV-1a (u64)
constexpr size_t kVulkanCacheHeaderSize = 32;     // VK_PIPELINE_CACHE_HEADER_VERSION_ONE
constexpr size_t kPipelineCacheFileLimit = 64u << 20;

// The device a cache was made for.
struct PIPELINE_CACHE_IDENTITY {
    uint32_t vendorId;
    uint32_t deviceId;
    uint8_t uuid[16];   // VkPhysicalDeviceProperties::pipelineCacheUUID
};

// Why a cache file was not used.
enum PIPELINE_CACHE_CHECK : int32_t {
    PIPELINE_CACHE_OK = 0,
    PIPELINE_CACHE_TRUNCATED,      // shorter than its prefix, its payload size or Vulkan's header
    PIPELINE_CACHE_NOT_A_CACHE,    // wrong magic
    PIPELINE_CACHE_TOO_LARGE,      // above kPipelineCacheFileLimit
    PIPELINE_CACHE_DAMAGED,        // payload hash differs
    PIPELINE_CACHE_BAD_HEADER,     // Vulkan header size or version not understood
    PIPELINE_CACHE_FOREIGN,        // another vendor, device or driver build
};
// The warning's wording of a check ("truncated", "made for another device" ...).
const char* PipelineCacheCheckText(PIPELINE_CACHE_CHECK check);

// The file image of the driver's cache data.
std::string BuildPipelineCacheImage(std::string_view data);
// Checks a file image against the device; on success *data is the driver's
// cache data inside it (a view into `file`). Takes any bytes.
PIPELINE_CACHE_CHECK ReadPipelineCacheImage(std::string_view file, const PIPELINE_CACHE_IDENTITY& device,
                                            std::string_view* data);
