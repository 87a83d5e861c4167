/*
 * Checks how textures are shrunk, mip-mapped, shared, updated and refused. The fixture tests
 * compare the back-end's own record with the level sizes OpenGL reports, so a mismatch between
 * bookkeeping and upload shows up. The mip chain tests need no context: they pass tiny RGBA images
 * to ShrinkMipLevel, whose results can be worked out by hand.
 */
#include <stdexcept>
#include <vector>

#include "render/opengl/gl_test_support.h"
#include "render/opengl/gl_textures.h"

namespace {

using kstest::GlBackendTest;
using kstest::ScopedEnv;

// Makes RGBA bytes whose colours vary with the byte offset and wrap at 256. A different seed gives
// a different image, which matters because static textures with equal content share one id.
std::vector<uint8_t> Pixels(int w, int h, uint8_t alpha = 255, uint8_t seed = 0) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = uint8_t(i + seed);
        p[i + 1] = uint8_t(i / 7);
        p[i + 2] = uint8_t(i / 13 + seed);
        p[i + 3] = alpha;
    }
    return p;
}

// Needs a current context and leaves the texture bound, which later queries on GL_TEXTURE_2D rely
// on. The result stays -1 if OpenGL rejects the query.
GLint LevelSize(GLuint name, int level, GLenum which) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint v = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &v);
    return v;
}

TEST_F(GlBackendTest, OversizedTextureIsHalvedUntilItFitsAndMipMappedToOnePixel) {
    ScopedEnv env({{"KESTRUNE_TEST_GL_MAX_TEXTURE_SIZE", "64"}});
    KS_START_GL_OR_SKIP();
    const std::vector<uint8_t> pixels = Pixels(256, 128);
    const uint32_t id = backend->CreateTexture(256, 128, pixels.data(), false, false);
    const GL_TEXTURE_RECORD& t = backend->textures.at(id);
    // The record keeps the size the caller gave. Only the upload shrinks, with both sides halved
    // together: 256 x 128, 128 x 64, then 64 x 32, which fits the limit of 64.
    EXPECT_EQ(t.width, 256);
    EXPECT_EQ(t.height, 128);
    EXPECT_EQ(t.uploadedWidth, 64);
    EXPECT_EQ(t.uploadedHeight, 32);
    EXPECT_EQ(t.levels, 7);  // 64x32, 32x16, 16x8, 8x4, 4x2, 2x1, 1x1
    EXPECT_EQ(LevelSize(t.name, 0, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(LevelSize(t.name, 0, GL_TEXTURE_HEIGHT), 32);
    EXPECT_EQ(LevelSize(t.name, 6, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(LevelSize(t.name, 6, GL_TEXTURE_HEIGHT), 1);
    // Reads the texture LevelSize left bound. Levels count from 0, so seven of them end at 6.
    GLint maxLevel = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, 6);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlBackendTest, MipLevelCountFollowsOpacityAndAlphaMipmaps) {
    KS_START_GL_OR_SKIP();
    struct Case {
        const char* what;
        bool transparentPixel;
        bool alphaMipmaps;
        bool dynamic;
        int levels;
    };
    // An opaque 256 x 256 image goes down to one pixel in 9 levels. Alpha mipmaps stop after 4, at
    // 32 pixels wide, with or without transparency. A transparent pixel without that flag, or a
    // dynamic texture, leaves just the base level.
    const Case cases[] = {
        {"opaque", false, false, false, 9},
        {"alpha mipmaps", false, true, false, 4},
        {"alpha mipmaps, transparent", true, true, false, 4},
        {"one transparent pixel", true, false, false, 1},
        {"dynamic", false, false, true, 1},
    };
    uint8_t seed = 1;
    for (const Case& c : cases) {
        // A new seed per case keeps static sharing from returning a texture made for an earlier
        // case.
        std::vector<uint8_t> pixels = Pixels(256, 256, 255, seed++);
        // Byte 3 is the alpha of the first pixel; one such pixel is enough to make the image count
        // as not opaque.
        if (c.transparentPixel) pixels[3] = 0;
        const uint32_t id = backend->CreateTexture(256, 256, pixels.data(), c.dynamic, c.alphaMipmaps);
        EXPECT_EQ(backend->textures.at(id).levels, c.levels) << c.what;
        EXPECT_EQ(LevelSize(backend->textures.at(id).name, c.levels - 1, GL_TEXTURE_WIDTH), 256 >> (c.levels - 1))
            << c.what;
    }
}

TEST_F(GlBackendTest, StaticTexturesAreSharedDynamicOnesAreNot) {
    KS_START_GL_OR_SKIP();
    const std::vector<uint8_t> a = Pixels(64, 64);
    std::vector<uint8_t> b = a;
    // Just the last alpha byte differs, so a comparison that stopped short of the end would
    // wrongly share the two.
    b.back() = 7;
    const uint32_t first = backend->CreateTexture(64, 64, a.data(), false, false);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(backend->CreateTexture(64, 64, a.data(), false, false), first);
    EXPECT_NE(backend->CreateTexture(64, 64, a.data(), false, true), first);   // other flag
    EXPECT_NE(backend->CreateTexture(64, 64, b.data(), false, false), first);  // other pixels
    const uint32_t d1 = backend->CreateTexture(64, 64, a.data(), true, false);
    const uint32_t d2 = backend->CreateTexture(64, 64, a.data(), true, false);
    EXPECT_NE(d1, d2);
    EXPECT_NE(d1, first);
    // A static texture never shares a dynamic one's id.
    EXPECT_EQ(backend->CreateTexture(64, 64, a.data(), false, false), first);
    // The white texture, the first image, its alpha-mipmap variant, the changed image and two
    // dynamic ones make six; the repeated requests added none.
    EXPECT_EQ(backend->textures.size(), 6u);

    // Dynamic updates replace the pixel copy; static textures and bad ids are refused.
    backend->UpdateDynamicTexture(d1, 64, 64, b.data());
    EXPECT_EQ(backend->textures[d1].pixels, b);
    EXPECT_EQ(backend->textures[d2].pixels, a);
    EXPECT_EQ(kstest::ErrorText([&] { backend->UpdateDynamicTexture(first, 64, 64, b.data()); }),
              "Invalid dynamic texture");
    EXPECT_EQ(kstest::ErrorText([&] { backend->UpdateDynamicTexture(d1, 64, 64, nullptr); }),
              "Invalid dynamic texture");
    // An unknown id throws out_of_range, while a known id that is static gets the message above.
    EXPECT_THROW(backend->UpdateDynamicTexture(999, 64, 64, b.data()), std::out_of_range);
    // A static texture may have several users under one id, so a refused update must not touch its
    // pixels.
    EXPECT_EQ(backend->textures[first].pixels, a);
}

TEST_F(GlBackendTest, InvalidTexturesAreRefused) {
    KS_START_GL_OR_SKIP();
    const uint8_t px[4] = {1, 2, 3, 4};
    EXPECT_EQ(kstest::ErrorText([&] { backend->CreateTexture(0, 4, px, false, false); }), "Invalid OpenGL texture");
    EXPECT_EQ(kstest::ErrorText([&] { backend->CreateTexture(4, 0, px, false, false); }), "Invalid OpenGL texture");
    EXPECT_EQ(kstest::ErrorText([&] { backend->CreateTexture(1, 1, nullptr, false, false); }),
              "Invalid OpenGL texture");
    // The refused calls added no record, so the white texture from start-up is still alone.
    EXPECT_EQ(backend->textures.size(), 1u);
}

TEST(GlMipChain, AlphaWeightedShrinkKeepsTheColourOfOpaquePixels) {
    // One opaque red pixel and three transparent white ones.
    const std::vector<uint8_t> block = {255, 0, 0, 255, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0};
    // The weights are the alphas, 255 and three times 0, so the colour stays pure red. Alpha
    // itself is a plain average, 255 / 4 = 63.75, rounded to 64.
    EXPECT_EQ(ShrinkMipLevel(block, 2, 2, true), (std::vector<uint8_t>{255, 0, 0, 64}));
    // Unweighted, the hidden white leaks in: green and blue become 765 / 4 = 191.25, stored as
    // 191.
    EXPECT_EQ(ShrinkMipLevel(block, 2, 2, false), (std::vector<uint8_t>{255, 191, 191, 64}));
    // All transparent: colour 0 when weighted.
    const std::vector<uint8_t> clear(16, 0);
    // The alphas sum to 0 here, so they can't serve as a divisor and the colour needs a fixed
    // result.
    EXPECT_EQ(ShrinkMipLevel(clear, 2, 2, true), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(GlMipChain, OddSizesDropTheLastColumnAndRow) {
    // 3 x 1: the third pixel is dropped; 1 x 3 likewise for the third row.
    const std::vector<uint8_t> row = {10, 10, 10, 255, 20, 20, 20, 255, 200, 200, 200, 255};
    // Half of 3 rounds down to 1, so one pixel averages 10 and 20 to 15. Including the 200 would
    // have given about 77.
    EXPECT_EQ(ShrinkMipLevel(row, 3, 1, false), (std::vector<uint8_t>{15, 15, 15, 255}));
    // The same bytes read as a column; a side of length 1 stays 1 instead of becoming 0.
    EXPECT_EQ(ShrinkMipLevel(row, 1, 3, false), (std::vector<uint8_t>{15, 15, 15, 255}));
    // 1 x 1 stays one pixel.
    const std::vector<uint8_t> one = {1, 2, 3, 4};
    EXPECT_EQ(ShrinkMipLevel(one, 1, 1, true), one);
}

}  // namespace
