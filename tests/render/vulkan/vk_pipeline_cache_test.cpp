// The pipeline cache file: its checks, and the back-end that loads it at
// start-up and replaces it at shutdown.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/vulkan/vk_pipeline_cache.h"
#include "render/vulkan/vk_test_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using kstest::VulkanBackendTest;

// Covers the cache file twice: first as plain bytes against a made-up device, then through a real
// back-end that starts, saves and starts again. DriverData fakes what a driver returns,
// BuildPipelineCacheImage wraps it, and the table tests break one thing at a time and expect one
// exact verdict. The back-end tests set pipelineCacheFile before start-up, because the file is
// loaded there, and look at the folder only after Destroy, which writes it.
const PIPELINE_CACHE_IDENTITY kDevice = {0x10005, 0x0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};

// Driver cache data: Vulkan's header for the device, then some blob bytes.
std::string DriverData(const PIPELINE_CACHE_IDENTITY& device, uint32_t headerSize = 32, uint32_t version = 1) {
    // The 32 zeroed bytes are four 32-bit words at offsets 0 to 12 and the UUID at 16 to 31. With
    // the 19 blob bytes the result is 51 bytes long. headerSize changes only the stored word, not
    // the real layout, so a test can make the header claim 16 or 4096.
    std::string data(32, '\0');
    const uint32_t words[4] = {headerSize, version, device.vendorId, device.deviceId};
    std::memcpy(data.data(), words, sizeof words);
    std::memcpy(data.data() + 16, device.uuid, 16);
    data += "pipeline blob bytes";
    return data;
}

TEST(PipelineCacheFile, AGoodFileGivesTheDriverDataBack) {
    const std::string data = DriverData(kDevice);
    const std::string file = BuildPipelineCacheImage(data);
    ASSERT_EQ(file.size(), kPipelineCachePrefixSize + data.size());
    // A string_view owns nothing, so the file stays in a named variable for as long as the result
    // is compared.
    std::string_view out;
    ASSERT_EQ(ReadPipelineCacheImage(file, kDevice, &out), PIPELINE_CACHE_OK);
    EXPECT_EQ(out, data);
}

TEST(PipelineCacheFile, BadFilesAreRefusedWithTheirReason) {
    const std::string good = BuildPipelineCacheImage(DriverData(kDevice));
    // Works on a copy, so good stays intact for the cases after it. The length does not change,
    // which keeps these cases apart from the truncated ones.
    auto with = [&](size_t at, char byte) {
        std::string file = good;
        file[at] = byte;
        return file;
    };
    // Each copy differs from kDevice in one field, so no field can drop out of the comparison
    // unnoticed. The driver case changes only the last UUID byte, from 16 to 17, which a
    // comparison of fewer than 16 bytes would miss.
    PIPELINE_CACHE_IDENTITY otherVendor = kDevice, otherDevice = kDevice, otherDriver = kDevice;
    otherVendor.vendorId = 0x10DE;
    otherDevice.deviceId = 7;
    otherDriver.uuid[15] ^= 1;
    // Cases that pass altered data to BuildPipelineCacheImage are well wrapped and fail on their
    // contents; those that cut or patch good fail on the wrapping. A missing last byte counts as
    // truncated, while one byte too many counts as damaged.
    const struct {
        const char* name;
        std::string file;
        PIPELINE_CACHE_CHECK want;
    } cases[] = {
        {"empty", "", PIPELINE_CACHE_TRUNCATED},
        {"prefix cut", good.substr(0, kPipelineCachePrefixSize - 1), PIPELINE_CACHE_TRUNCATED},
        {"prefix only", good.substr(0, kPipelineCachePrefixSize), PIPELINE_CACHE_TRUNCATED},
        {"Vulkan header cut", good.substr(0, kPipelineCachePrefixSize + 20), PIPELINE_CACHE_TRUNCATED},
        {"last byte missing", good.substr(0, good.size() - 1), PIPELINE_CACHE_TRUNCATED},
        {"sealed around a short header", BuildPipelineCacheImage(DriverData(kDevice).substr(0, 31)),
         PIPELINE_CACHE_TRUNCATED},
        {"bytes past the end", good + "x", PIPELINE_CACHE_DAMAGED},
        {"payload byte changed", with(good.size() - 1, '!'), PIPELINE_CACHE_DAMAGED},
        {"magic", with(0, 'X'), PIPELINE_CACHE_NOT_A_CACHE},
        {"reserved word", with(4, 1), PIPELINE_CACHE_NOT_A_CACHE},
        {"header size 16", BuildPipelineCacheImage(DriverData(kDevice, 16)), PIPELINE_CACHE_BAD_HEADER},
        {"header past the data", BuildPipelineCacheImage(DriverData(kDevice, 4096)), PIPELINE_CACHE_BAD_HEADER},
        {"header version 2", BuildPipelineCacheImage(DriverData(kDevice, 32, 2)), PIPELINE_CACHE_BAD_HEADER},
        {"other vendor", BuildPipelineCacheImage(DriverData(otherVendor)), PIPELINE_CACHE_FOREIGN},
        {"other device", BuildPipelineCacheImage(DriverData(otherDevice)), PIPELINE_CACHE_FOREIGN},
        {"other driver build", BuildPipelineCacheImage(DriverData(otherDriver)), PIPELINE_CACHE_FOREIGN},
        {"too large", std::string(kPipelineCacheFileLimit + 1, 'K'), PIPELINE_CACHE_TOO_LARGE},
    };
    for (const auto& c : cases) {
        // The marker text shows that a refused file leaves the output parameter as it was.
        std::string_view out = "untouched";
        EXPECT_EQ(ReadPipelineCacheImage(c.file, kDevice, &out), c.want) << c.name;
        EXPECT_EQ(out, "untouched") << c.name;
    }
    EXPECT_STREQ(PipelineCacheCheckText(PIPELINE_CACHE_FOREIGN), "made for another device or driver");
}

// Lists one level, folders included, as bare names. The iteration order is unspecified, so
// comparing with a fixed list works here only because one entry is expected; a missing folder
// throws.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// Takes the same three values that the driver writes into its cache header, so a file saved by the
// running device can be checked against it.
PIPELINE_CACHE_IDENTITY IdentityOf(const VkPhysicalDeviceProperties& p) {
    PIPELINE_CACHE_IDENTITY id{p.vendorID, p.deviceID, {}};
    std::memcpy(id.uuid, p.pipelineCacheUUID, sizeof id.uuid);
    return id;
}

// Cold start: no file, an empty cache; shutdown writes the file through a
// temporary one and leaves nothing else. Warm start: the file is loaded.
TEST_F(VulkanBackendTest, PipelineCacheIsSavedAtShutdownAndLoadedAtStart) {
    const kstest::ScratchDir dir;
    // Nothing in this test makes the cache folder, so the save has to create it as well as the
    // file.
    pipelineCacheFile = (dir / "cache/vulkan-pipelines.bin").string();
    KS_START_VULKAN_OR_SKIP(false);
    ASSERT_NE(Probe().PipelineCache(), VK_NULL_HANDLE);
    EXPECT_FALSE(Probe().PipelineCacheLoaded());
    Probe().BuildGraphicsPipelines();
    // Copied out before Destroy, since the properties are read through the live back-end.
    const PIPELINE_CACHE_IDENTITY identity = IdentityOf(Probe().Properties());
    backend->Destroy();

    EXPECT_EQ(FilesIn(dir / "cache"), std::vector<std::string>{"vulkan-pipelines.bin"});
    const std::string file = kstest::ReadWholeFile(pipelineCacheFile);
    std::string_view data;
    ASSERT_EQ(ReadPipelineCacheImage(file, identity, &data), PIPELINE_CACHE_OK);

    // Capturing starts before the back-end does, so a warning printed while the file loads would
    // be caught.
    testing::internal::CaptureStderr();
    KS_START_VULKAN_OR_SKIP(false);
    EXPECT_TRUE(Probe().PipelineCacheLoaded());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Probe().BuildGraphicsPipelines();
    backend->Destroy();
    // The second save had an existing file to replace, and again only that one name may remain.
    EXPECT_EQ(FilesIn(dir / "cache"), std::vector<std::string>{"vulkan-pipelines.bin"});
}

// A damaged or foreign file is ignored with one warning; start-up goes on and
// shutdown replaces the file with a good one.
TEST_F(VulkanBackendTest, BadPipelineCacheFilesAreIgnoredWithAWarning) {
    const kstest::ScratchDir dir;
    // The remaining 15 UUID bytes are zero. The extra "x" case is built from this same foreign
    // data and still reports damage, so the wrapping is judged before the identity.
    const PIPELINE_CACHE_IDENTITY foreign = {0x1234, 0x5678, {9}};
    const struct {
        std::string file;
        const char* warning;
    } cases[] = {
        {BuildPipelineCacheImage(DriverData(foreign)), "made for another device or driver"},
        {BuildPipelineCacheImage(DriverData(foreign)).substr(0, 40), "truncated"},
        {"a settings file, say, and not a pipeline cache", "not a pipeline cache file"},
        {BuildPipelineCacheImage(DriverData(foreign)) + "x", "damaged"},
        {std::string(kPipelineCacheFileLimit + 1, 'K'), "larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        // Every turn writes the same name again, over the good file that the previous turn's
        // Destroy left there.
        pipelineCacheFile = dir.write("vulkan-pipelines.bin", c.file).string();
        testing::internal::CaptureStderr();
        KS_START_VULKAN_OR_SKIP(false);
        const std::string warnings = testing::internal::GetCapturedStderr();
        // Compares the whole of stderr, so a second warning or any other output at start-up fails
        // the case.
        EXPECT_EQ(warnings, "Vulkan pipeline cache " + pipelineCacheFile + " ignored: " + c.warning + "\n");
        ASSERT_NE(Probe().PipelineCache(), VK_NULL_HANDLE) << c.warning;
        EXPECT_FALSE(Probe().PipelineCacheLoaded()) << c.warning;
        const PIPELINE_CACHE_IDENTITY identity = IdentityOf(Probe().Properties());
        backend->Destroy();
        std::string_view data;
        // The string read here is a temporary that dies with this statement, so only the verdict
        // is used and data is not looked at afterwards.
        EXPECT_EQ(ReadPipelineCacheImage(kstest::ReadWholeFile(pipelineCacheFile), identity, &data),
                  PIPELINE_CACHE_OK)
            << c.warning;
    }
}

// A save that cannot replace the file warns and leaves no temporary file.
TEST_F(VulkanBackendTest, AFailedPipelineCacheSaveLeavesNoTemporaryFile) {
    const kstest::ScratchDir dir;
    fs::create_directories(dir / "vulkan-pipelines.bin");   // a folder where the file should go
    pipelineCacheFile = (dir / "vulkan-pipelines.bin").string();
    testing::internal::CaptureStderr();
    KS_START_VULKAN_OR_SKIP(false);
    backend->Destroy();
    const std::string warnings = testing::internal::GetCapturedStderr();
    // Searches instead of comparing the whole text, because start-up also meets the folder and may
    // print its own line, and the reason after the colon is left open.
    EXPECT_NE(warnings.find("Vulkan pipeline cache " + pipelineCacheFile + " not saved: "), std::string::npos)
        << warnings;
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"vulkan-pipelines.bin"});
    EXPECT_TRUE(fs::is_directory(dir / "vulkan-pipelines.bin"));
}

}  // namespace
