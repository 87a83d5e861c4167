// The busy frame reads back the same bytes whatever recording and draw switches
// the process runs with. The switches are read once per process, so each
// configuration renders in a process of its own (this test program, run again
// with one test selected) and writes its pixels to a file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/busy_frame.h"
#include "render/render_fixture.h"
#include "render/vulkan/vk_test_support.h"

namespace {

using kstest::VulkanBackendTest;

constexpr const char* kDumpVariable = "KESTRUNE_TEST_PIXEL_DUMP";

// Eighteen chunks of stream batches (more than the parallel loop needs).
void AddManyBatches(std::vector<DrawVertex>& vertices, std::vector<DrawBatch>& batches, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const float x = float(i * 13 % 630), y = float(i * 7 % 470);
        const uint32_t first = uint32_t(vertices.size());
        for (int k = 0; k < 3; k++) {
            DrawVertex v{};
            v.x = x + (k == 1 ? 9.0f : 0.0f), v.y = y + (k == 2 ? 9.0f : 0.0f), v.z = 0.5f, v.w = 1.0f;
            v.colour = 0xFF000000u | uint32_t(i * 2654435761u & 0xFFFFFFu);
            vertices.push_back(v);
        }
        DrawBatch b{};
        InitBatchDescription(b);
        b.firstVertex = first, b.vertexCount = 3, b.depthTest = b.depthWrite = 0;
        b.blendMode = int32_t(i % 3);
        batches.push_back(b);
    }
}

// Run by SwitchesReadBackIdentical in a child process: the busy frame twice
// (the second from the command cache), then a frame of many chunks, each image
// appended to the file the variable names.
TEST_F(VulkanBackendTest, BusyFrameDumpsItsPixels) {
    const char* path = std::getenv(kDumpVariable);
    if (!path) GTEST_SKIP() << "runs inside SwitchesReadBackIdentical";
    KS_START_VULKAN_OR_SKIP();
    VulkanBackend& b = *backend;
    VulkanBackendProbe probe(b);
    b.SetVirtualCanvasSize(640.0f, 480.0f);
    kstest::BUSY_FRAME frame;
    kstest::BuildBusyFrame(frame, b);
    std::ofstream out(path, std::ios::binary);
    std::vector<uint8_t> pixels;
    for (int k = 0; k < 2; k++) {
        b.RenderFrame(frame.vertices, frame.batches);
        b.ReadFramePixels(pixels);
        out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
    }
    std::vector<DrawVertex> vertices;
    std::vector<DrawBatch> batches;
    AddManyBatches(vertices, batches, 18 * 512);
    b.RenderFrame(vertices, batches);
    b.ReadFramePixels(pixels);
    out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
    std::printf("switch run: recording %d, gpu draws %d, indirect %d\n", int(probe.LastRecording()), int(probe.Techniques().gpuDraws),
                int(probe.Techniques().indirectDraws));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(VulkanBusyFrame, SwitchesReadBackIdentical) {
    if (std::getenv(kDumpVariable)) GTEST_SKIP() << "a child run";
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    char dir[] = "/tmp/kestrune-switches-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const char* switches[] = {"",
                              "KESTRUNE_SERIAL_COMMANDS",
                              "KESTRUNE_INLINE_COMMANDS",
                              "KESTRUNE_FIXED_COMMANDS",
                              "KESTRUNE_CPU_DRAWS",
                              "KESTRUNE_DIRECT_DRAWS",
                              "KESTRUNE_UNPACKED_STREAMS",
                              "KESTRUNE_RECALCULATE_DRAW_REGIONS"};
    std::vector<uint8_t> reference;
    for (const char* name : switches) {
        const std::string file = std::string(dir) + "/" + (*name ? name : "default");
        std::string command = std::string("env ") + kDumpVariable + "=" + file;
        if (*name) command += std::string(" ") + name + "=1";
        command += std::string(" '") + self + "' --gtest_filter=VulkanBackendTest.BusyFrameDumpsItsPixels";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<uint8_t> image = ReadFile(file);
        std::remove(file.c_str());
        if (image.empty()) {
            rmdir(dir);
            GTEST_SKIP() << "no Vulkan device in the child run";
        }
        ASSERT_EQ(image.size(), 3u * 640u * 480u * 4u) << (*name ? name : "default");
        if (reference.empty()) {
            reference = image;
            // The frame replayed from the command cache is the frame recorded.
            EXPECT_TRUE(std::equal(image.begin(), image.begin() + 640 * 480 * 4, image.begin() + 640 * 480 * 4));
            continue;
        }
        size_t differing = 0;
        for (size_t i = 0; i < image.size(); i++) differing += image[i] != reference[i];
        EXPECT_EQ(differing, 0u) << name;
    }
    rmdir(dir);
}

}  // namespace
