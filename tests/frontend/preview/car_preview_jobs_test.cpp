// The preview's jobs on their own threads, reading files the test wrote:
// while the choice hops between two cars the results that come back late are
// dropped, and once it rests the car's mesh and skin arrive. Run under
// ThreadSanitizer too (scripts/build tsan): the main thread and the tasks
// share nothing but what the futures hand over.
#include <stb_image_write.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "frontend/preview/car_preview_fixture.h"
#include "level/world_file_format.h"
#include "platform/binary_io.h"
#include "test_support.h"

namespace {

// A model of one quad, `size` across.
std::string QuadModel(float size) {
    ks::ByteWriter w;
    w.I16(1);
    w.I16(4);
    WORLD_POLY_RECORD p{};
    p.flags = WORLD_POLY_QUAD;
    for (uint16_t k = 0; k < 4; ++k) {
        p.vertex[k] = k;
        p.colour[k] = 0xFFFFFFFFu;
    }
    WriteWorldPoly(w, p);
    const float corners[4][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
    for (const auto& c : corners) WriteWorldVertex(w, {{c[0], c[1], 0.0f}, {0.0f, -1.0f, 0.0f}});
    return std::string(w.bytes.begin(), w.bytes.end());
}

class CarPreviewJobsTest : public previewtest::CarPreviewTest {
protected:
    void SetUp() override {
        CarPreviewTest::SetUp();
        gCarPreviewJobs = kAsyncCarPreviewJobs;
        for (int car = 0; car < 2; ++car) {
            const std::string folder = "cars/car" + std::to_string(car) + "/";
            dir.write(folder + "body.m", QuadModel(10.0f + float(car)));
            const std::filesystem::path skin = dir.path() / folder / "car.bmp";
            std::vector<uint8_t> pixels(size_t(8 * (4 + car)) * 3, uint8_t(60 + car));
            ASSERT_NE(stbi_write_bmp(skin.c_str(), 8, 4 + car, 3, pixels.data()), 0);
            cars[size_t(car)].body.modelNum = 0;
            for (CAR_WHEEL_INFO& wheel : cars[size_t(car)].wheel) wheel.modelNum = -1;
            for (int w = 0; w < CAR_PART_COUNT; ++w)
                cars[size_t(car)].spring[w].modelNum = cars[size_t(car)].pin[w].modelNum =
                    cars[size_t(car)].axle[w].modelNum = -1;
            cars[size_t(car)].spinner.modelNum = -1;
            cars[size_t(car)].aerial.secModelNum = cars[size_t(car)].aerial.topModelNum = -1;
        }
        cwd.emplace(dir.path());
    }
    void TearDown() override {
        // Whatever is still in flight ends before the files go.
        if (gCarPreview.meshFuture.valid()) gCarPreview.meshFuture.wait();
        if (gCarPreview.pixelsFuture.valid()) gCarPreview.pixelsFuture.wait();
        cwd.reset();
        CarPreviewTest::TearDown();
    }

    kstest::ScratchDir dir;
    std::optional<kstest::ScopedCurrentDir> cwd;
};

TEST_F(CarPreviewJobsTest, LateResultsAreDroppedAndTheRestingCarArrives) {
    // Each frame long enough to start a job at once: the choice hops while
    // jobs run, so most of them finish for a car no longer chosen.
    for (int i = 0; i < 40; ++i) {
        Frame(i % 2, 0.2f);
        if (!FaceBatches().empty()) {
            EXPECT_EQ(gCarPreview.meshCar, i % 2) << "only the chosen car is drawn";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((gCarPreview.meshCar != 1 || gCarPreview.textureSkin != 0) && std::chrono::steady_clock::now() < deadline) {
        Frame(1, 0.05f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(gCarPreview.meshCar, 1);
    ASSERT_EQ(gCarPreview.textureSkin, 0);
    ASSERT_EQ(gCarPreview.mesh.size(), 2u);
    EXPECT_FLOAT_EQ(gCarPreview.mesh[0].vertices[1].position[0], 11.0f) << "car 1's own model";
    ASSERT_NE(gCarPreview.skinTexture, nullptr);
    EXPECT_EQ(gCarPreview.skinTexture->height, 5u) << "car 1's own skin";
    Frame(1, 0.05f);
    EXPECT_TRUE(Line().empty());
    EXPECT_FALSE(FaceBatches().empty());
}

} // namespace
