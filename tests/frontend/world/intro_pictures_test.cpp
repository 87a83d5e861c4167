// The startup pictures: drawn opaque over the canvas, loaded once, and a
// picture that cannot be decoded stops nothing.
#include "frontend/world/intro_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "render/image_fixtures.h"
#include "render/render_fixture.h"
#include "render/texture_loader.h"
#include "scene/texture_pages.h"
#include "test_support.h"

namespace {

// Fixture for drawing the startup pictures from files a test writes itself. A loaded picture is
// kept between draws, so TearDown releases both before the base fixture goes; otherwise the next
// test would draw pictures from a folder that no longer exists.
class IntroPictures : public kstest::RenderFrameTest {
protected:
    void TearDown() override {
        ReleaseIntroPictures();
        RenderFrameTest::TearDown();
    }
    kstest::ScratchDir dir_;
    // Built from dir_, so it must stay declared after it. Members are destroyed in reverse, which
    // leaves the folder before the folder itself goes.
    kstest::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(IntroPictures, EachPictureFillsTheCanvasOpaque) {
    kstest::Pixels blue(16 * 12 * 4, 0);
    for (size_t i = 2; i < blue.size(); i += 4) blue[i] = 200;
    // 16 by 12 and 12 by 16 both take 192 pixels, so one buffer serves both files, and the width
    // of the texture tells which picture was drawn.
    dir_.write("gfx/intro1.bmp", kstest::Bmp24(40, 16, 12, blue));
    dir_.write("gfx/intro2.bmp", kstest::Bmp24(40, 12, 16, blue));
    for (int index = 0; index < INTRO_PICTURE_COUNT; index++) {
        gFrameBatches.clear();
        gFrameVertices.clear();
        // Both states start at the opposite of what is expected, so the checks below prove that
        // the draw set them.
        gDrawState.blendEnable = 1;
        gDrawState.alphaTest = 0;
        DrawIntroPicture(index);
        ASSERT_EQ(gFrameBatches.size(), 1u) << index;
        const DrawBatch& batch = gFrameBatches[0];
        EXPECT_EQ(batch.blendMode, BLEND_MODE_OPAQUE) << index;
        EXPECT_EQ(batch.depthTest, 0) << index;
        EXPECT_EQ(batch.alphaReference, -1.0f) << index;
        const RECORDED_TEXTURE& texture = recorder->textures.at(batch.texture);
        EXPECT_EQ(texture.width, index == 0 ? 16u : 12u) << index;
        for (uint32_t v = 0; v < batch.vertexCount; v++)
            EXPECT_EQ(gFrameVertices[batch.firstVertex + v].colour, 0xFFFFFFFFu);
        const kstest::BATCH_BOUNDS bounds = kstest::BatchBounds(batch);
        EXPECT_EQ(bounds.left, 1.0f);
        EXPECT_EQ(bounds.right, 639.0f);
        EXPECT_EQ(bounds.top, 1.0f);
        EXPECT_EQ(bounds.bottom, 479.0f);
        EXPECT_EQ(gDrawState.alphaTest, 1) << "the alpha test is on again";
        EXPECT_EQ(gCurrentTexturePage, -2);
    }
    // Kept for the run: the next draw loads nothing.
    const size_t textures = recorder->textures.size();
    DrawIntroPicture(0);
    DrawIntroPicture(1);
    EXPECT_EQ(recorder->textures.size(), textures);
}

TEST_F(IntroPictures, ABrokenPictureIsReportedOnceAndDrawnAsThePlaceholder) {
    dir_.write("gfx/intro1.bmp", "BM this is no picture");
    testing::internal::CaptureStderr();
    // Drawn twice on purpose: the failed load must be remembered, or the captured text would hold
    // two lines.
    DrawIntroPicture(0);
    DrawIntroPicture(0);
    const std::string errors = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check.
    EXPECT_EQ(errors.rfind("CONTENT ERROR: Intro picture: ", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_FALSE(gFrameBatches.empty()) << "drawn all the same";
}

} // namespace
