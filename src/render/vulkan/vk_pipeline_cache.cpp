// The pipeline cache file and the back-end's pipeline cache.
#include "render/vulkan/vk_pipeline_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/save_file.h"
#include "render/vulkan/vulkan_backend.h"

namespace {

uint32_t ReadU32(std::string_view bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

uint64_t ReadU64(std::string_view bytes, size_t at) {
    uint64_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

void AppendU64(std::string& out, uint64_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

uint64_t HashOf(std::string_view data) {
    return HashTexturePixels(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// The whole file, up to one byte past the limit; false when it cannot be opened.
// The buffer is sized for the file found (and one byte more, so that a file
// that grew while it was read shows as damaged): filling a buffer of the
// limit's size first cost a start tens of milliseconds.
bool ReadCacheFile(const std::string& path, std::string* out) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    out->resize(size_t(std::min<uintmax_t>(size, kPipelineCacheFileLimit)) + 1);
    file.read(out->data(), std::streamsize(out->size()));
    out->resize(size_t(file.gcount()));
    return true;
}

}  // namespace

const char* PipelineCacheCheckText(PIPELINE_CACHE_CHECK check) {
    switch (check) {
    case PIPELINE_CACHE_OK: return "valid";
    case PIPELINE_CACHE_TRUNCATED: return "truncated";
    case PIPELINE_CACHE_NOT_A_CACHE: return "not a pipeline cache file";
    case PIPELINE_CACHE_TOO_LARGE: return "larger than 64 MiB";
    case PIPELINE_CACHE_DAMAGED: return "damaged";
    case PIPELINE_CACHE_BAD_HEADER: return "unknown Vulkan cache header";
    case PIPELINE_CACHE_FOREIGN: return "made for another device or driver";
    }
    return "invalid";
}

std::string BuildPipelineCacheImage(std::string_view data) {
    std::string image(kPipelineCacheMagic, sizeof kPipelineCacheMagic);
    image.append(4, '\0');
    AppendU64(image, data.size());
    AppendU64(image, HashOf(data));
    image.append(data);
    return image;
}

PIPELINE_CACHE_CHECK ReadPipelineCacheImage(std::string_view file, const PIPELINE_CACHE_IDENTITY& device,
                                            std::string_view* data) {
    if (file.size() > kPipelineCacheFileLimit) return PIPELINE_CACHE_TOO_LARGE;
    if (file.size() < kPipelineCachePrefixSize) return PIPELINE_CACHE_TRUNCATED;
    if (std::memcmp(file.data(), kPipelineCacheMagic, sizeof kPipelineCacheMagic) != 0 || ReadU32(file, 4) != 0)
        return PIPELINE_CACHE_NOT_A_CACHE;
    const std::string_view payload = file.substr(kPipelineCachePrefixSize);
    const uint64_t size = ReadU64(file, 8);
    if (size > payload.size() || size < kVulkanCacheHeaderSize) return PIPELINE_CACHE_TRUNCATED;
    if (size != payload.size()) return PIPELINE_CACHE_DAMAGED;   // bytes past the recorded end
    if (HashOf(payload) != ReadU64(file, 16)) return PIPELINE_CACHE_DAMAGED;
    const uint32_t headerSize = ReadU32(payload, 0);
    if (headerSize < kVulkanCacheHeaderSize || headerSize > payload.size() ||
        ReadU32(payload, 4) != VK_PIPELINE_CACHE_HEADER_VERSION_ONE)
        return PIPELINE_CACHE_BAD_HEADER;
    if (ReadU32(payload, 8) != device.vendorId || ReadU32(payload, 12) != device.deviceId ||
        std::memcmp(payload.data() + 16, device.uuid, sizeof device.uuid) != 0)
        return PIPELINE_CACHE_FOREIGN;
    *data = payload;
    return PIPELINE_CACHE_OK;
}

// Made with the device: from the cache file when it is valid, else empty. A
// driver without pipeline caches, or one that refuses both, leaves none.
void VulkanBackend::CreatePipelineCache() {
    if (pipelineCacheFile.empty() || !vk.CreatePipelineCache || !vk.GetPipelineCacheData ||
        !vk.DestroyPipelineCache)
        return;
    const char* path = pipelineCacheFile.c_str();
    std::string file;
    std::string_view data;
    if (ReadCacheFile(pipelineCacheFile, &file)) {
        PIPELINE_CACHE_IDENTITY identity{properties.vendorID, properties.deviceID, {}};
        std::memcpy(identity.uuid, properties.pipelineCacheUUID, sizeof identity.uuid);
        const PIPELINE_CACHE_CHECK check = ReadPipelineCacheImage(file, identity, &data);
        if (check != PIPELINE_CACHE_OK)
            std::fprintf(stderr, "Vulkan pipeline cache %s ignored: %s\n", path, PipelineCacheCheckText(check));
    }
    VkPipelineCacheCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    info.initialDataSize = data.size();
    info.pInitialData = data.data();
    VkResult result = vk.CreatePipelineCache(device, &info, nullptr, &pipelineCache);
    if (result != VK_SUCCESS && !data.empty()) {
        std::fprintf(stderr, "Vulkan pipeline cache %s ignored: the driver refused it (VkResult %d)\n", path,
                     int(result));
        data = {};
        info.initialDataSize = 0;
        info.pInitialData = nullptr;
        result = vk.CreatePipelineCache(device, &info, nullptr, &pipelineCache);
    }
    if (result != VK_SUCCESS) {
        pipelineCache = VK_NULL_HANDLE;
        return;
    }
    pipelineCacheLoaded = !data.empty();
    pipelineCacheSavedHash = data.empty() ? 0 : HashOf(data);
    pipelineCacheSavedSize = data.size();
}

// At shutdown, before the device goes: the cache's data replaces the file when
// it differs from what was loaded. Never throws; a failure is a warning.
void VulkanBackend::SavePipelineCache() {
    if (!pipelineCache) return;
    size_t size = 0;
    std::string data;
    VkResult result = vk.GetPipelineCacheData(device, pipelineCache, &size, nullptr);
    if (result == VK_SUCCESS && size > 0 && size <= kPipelineCacheFileLimit - kPipelineCachePrefixSize) {
        data.resize(size);
        result = vk.GetPipelineCacheData(device, pipelineCache, &size, data.data());
        data.resize(size);
    }
    vk.DestroyPipelineCache(device, pipelineCache, nullptr);
    pipelineCache = VK_NULL_HANDLE;
    if (result != VK_SUCCESS || data.size() < kVulkanCacheHeaderSize) return;
    if (data.size() == pipelineCacheSavedSize && HashOf(data) == pipelineCacheSavedHash) return;
    SAVE_FILE_OPTIONS options;
    options.uniqueTemporary = true;   // other instances may save the same file at the same time
    std::string reason;
    try {
        if (!WriteSaveFile(pipelineCacheFile, BuildPipelineCacheImage(data), options, &reason))
            std::fprintf(stderr, "Vulkan pipeline cache %s not saved: %s\n", pipelineCacheFile.c_str(),
                         reason.c_str());
    } catch (...) {
        // Out of memory while building the image: the cache is only lost.
    }
}
