// libFuzzer target for the Vulkan pipeline cache file check. The first byte
// picks the input: 0 the bytes as a file; 1 the bytes sealed as a file's
// payload (right size and hash, so the Vulkan header checks are reached); 2
// sealed behind a Vulkan header for the fuzz device, so that only the rest of
// the header's words come from the input. A file that passes must give back
// exactly its payload, and rebuilding it must give the same file.
//
//   build/fuzz/fuzz/pipeline_cache_fuzz -max_len=4096 corpus/
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "render/vulkan/vk_pipeline_cache.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const PIPELINE_CACHE_IDENTITY device = {0x10005, 0, {'f', 'u', 'z', 'z'}};
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string file;
    switch (data[0] % 3) {
    case 0: file = bytes; break;
    case 1: file = BuildPipelineCacheImage(bytes); break;
    default: {
        std::string payload(bytes);
        if (payload.size() < kVulkanCacheHeaderSize) payload.resize(kVulkanCacheHeaderSize);
        const uint32_t words[2] = {device.vendorId, device.deviceId};
        std::memcpy(payload.data() + 8, words, sizeof words);
        std::memcpy(payload.data() + 16, device.uuid, sizeof device.uuid);
        file = BuildPipelineCacheImage(payload);
    }
    }
    std::string_view payload = "untouched";
    const PIPELINE_CACHE_CHECK check = ReadPipelineCacheImage(file, device, &payload);
    Check(PipelineCacheCheckText(check) != nullptr);
    if (check == PIPELINE_CACHE_OK) {
        Check(payload.size() >= kVulkanCacheHeaderSize && payload == std::string_view(file).substr(kPipelineCachePrefixSize));
        Check(BuildPipelineCacheImage(payload) == file);
    } else {
        Check(payload == "untouched");
    }
    return 0;
}
