/*
 * Runs the texture loader on small image files written to a scratch folder and compares the pixels
 * that reach a recording renderer; the mask, shrink and digit functions are also called directly
 * on pictures built in memory. A load resolves its path, through gOverrideIndex when a level
 * supplies a replacement, and enters the handle in gTextureRegistry with its source.
 * RefreshOverriddenTextures later uses those sources to swap pixels behind handles that are still
 * held. Both tables are global, so registered handles must be released before a test ends, and the
 * index is cleared around each fixture test.
 */
#include "render/texture_loader.h"

#include "platform/data_paths.h"
#include "render/draw_list.h"
#include "render/font_sheet_fixture.h"
#include "render/image_fixtures.h"
#include "render/recording_backend.h"
#include "render/texture_scenarios.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using kstest::FontSheet;
using kstest::Pixels;

const std::array<uint32_t, 4> kArgb = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

std::string Bytes(const Pixels& p) { return std::string(p.begin(), p.end()); }

// The caller has to pass exactly w * h * 4 bytes, four per pixel; the size is not checked here.
RgbaImage Image(int32_t w, int32_t h, Pixels pixels, uint8_t hasAlpha = 0) {
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels = std::move(pixels);
    image.hasAlpha = hasAlpha;
    return image;
}

// A picture whose every byte differs: channel c of (x, y) = (x * 7 + y * 13 + c * 61) & 255.
Pixels Pattern(int w, int h, bool opaque) {
    // For example, pixel (1, 1) is 20, 81, 142, 203. With opaque set, the last byte is 255
    // instead, which is what a 24-bit bitmap gives after loading, so the same call serves as file
    // content and as expected result.
    Pixels p(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                p[(size_t(y) * w + x) * 4 + c] = (opaque && c == 3) ? 255 : uint8_t((x * 7 + y * 13 + c * 61) & 255);
    return p;
}

// A data folder (the current directory) and a recording renderer published as
// gRenderer.
class TextureLoaderTest : public testing::Test {
protected:
    // Overrides indexed by an earlier test would redirect the paths of this one, so the index is
    // emptied first. recorder_ is borrowed from facade_ and must not be used after
    // DestroyRenderer.
    void SetUp() override {
        gOverrideIndex.clear();
        BeginRenderFrame(facade_);
        recorder_ = GetRecordingBackend(facade_);
        ASSERT_NE(recorder_, nullptr);
    }
    // A handle left in the registry would carry over into the next test while its renderer is
    // gone, so a leak is reported here, in the test that caused it.
    void TearDown() override {
        EXPECT_TRUE(gTextureRegistry.empty()) << "a test kept a registered texture";
        DestroyRenderer(facade_);
        gOverrideIndex.clear();
    }
    // Looks the texture up by the handle's present id. Ask again after a refresh, since that can
    // give the handle a new id; an id the recorder does not hold throws.
    const RECORDED_TEXTURE& Texture(const TextureHandle* handle) { return recorder_->textures.at(handle->id); }

    // The order of these members matters: cwd_ is initialised from dir_.path(), so dir_ has to be
    // constructed first, and reverse destruction ends cwd_ before the folder object goes.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    RendererFacade facade_ = CreateRendererFacade(CreateRecordingBackend());
    RecordingBackend* recorder_ = nullptr;
};

TEST_F(TextureLoaderTest, MaskRedBecomesAlphaAndBlocksBlackKeying) {
    // 2 x 2 with a black pixel; the mask's red channel differs per pixel.
    const Pixels box = {0, 0, 0, 0, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
    const Pixels mask = {11, 99, 99, 0, 22, 0, 0, 0, 33, 0, 0, 0, 44, 0, 0, 0};
    dir_.write("gfx/Box.bmp", kstest::Bmp24(108, 2, 2, box));
    dir_.write("gfx/Box_a.bmp", kstest::Bmp24(108, 2, 2, mask));
    // Black keying is requested as well, yet the black first pixel ends with alpha 11 from the
    // mask and not 0. The 99s in the mask's other channels must have no effect.
    TextureHandle* handle = LoadTexture("gfx/Box.bmp", "gfx/Box_a.bmp", true, true);
    EXPECT_EQ(handle->texelCoordinates, 1);
    EXPECT_EQ(Bytes(Texture(handle).pixels), Bytes({0, 0, 0, 11, 10, 20, 30, 22, 40, 50, 60, 33, 70, 80, 90, 44}));
    ReleaseTextureHandle(handle);
}

TEST(ApplyAlphaMask, StretchesBilinearlyWithClampedEdges) {
    struct Case {
        const char* name;
        RgbaImage mask;
        int32_t width, height;
        std::vector<uint8_t> alpha;
    } cases[] = {
        {"2x1 onto 4x1", Image(2, 1, {0, 0, 0, 0, 255, 0, 0, 0}), 4, 1, {0, 64, 191, 255}},
        {"1x2 onto 1x4", Image(1, 2, {0, 0, 0, 0, 200, 0, 0, 0}), 1, 4, {0, 50, 150, 200}},
        {"1x1 onto 3x2", Image(1, 1, {77, 1, 2, 3}), 3, 2, {77, 77, 77, 77, 77, 77}},
        {"4x1 onto 2x1", Image(4, 1, {0, 0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0, 255, 0, 0, 0}), 2, 1, {50, 228}},
        {"same size", Image(2, 1, {9, 0, 0, 0, 250, 0, 0, 0}), 2, 1, {9, 250}},
    };
    // Pixel centres are lined up: target i samples the mask at (i + 0.5) * maskWidth / width -
    // 0.5. For 2 onto 4 that gives -0.25, 0.25, 0.75 and 1.25; the outer two clamp to the edge
    // texels and the inner ones give 63.75 and 191.25, rounded to 64 and 191. For 4 onto 2 the
    // positions are 0.5 and 2.5, so 50 and 227.5, rounded up to 228.
    for (Case& c : cases) {
        // Filling every byte with 5 shows both that the alpha is replaced and that the colour is
        // left alone.
        RgbaImage image = Image(c.width, c.height, Pixels(size_t(c.width) * c.height * 4, 5));
        ApplyAlphaMask(image, c.mask);
        std::vector<uint8_t> alpha;
        for (size_t i = 3; i < image.pixels.size(); i += 4) alpha.push_back(image.pixels[i]);
        EXPECT_EQ(alpha, c.alpha) << c.name;
        EXPECT_EQ(image.pixels[0], 5) << c.name; // colour untouched
    }
}

TEST_F(TextureLoaderTest, SmallerMaskIsStretchedOverTheImage) {
    // A constant mask has to stay constant when stretched, whatever the sample position, so
    // weights that do not add up to one would show at once.
    Pixels uniform(64 * 64 * 4, 0);
    for (size_t i = 0; i < uniform.size(); i += 4) uniform[i] = 150;
    dir_.write("gfx/big.bmp", kstest::Bmp24(108, 128, 128, Pattern(128, 128, true)));
    dir_.write("gfx/uniform_a.bmp", kstest::Bmp24(108, 64, 64, uniform));
    Pixels ramp(64 * 64 * 4, 0);
    // Red is 4 * x, so a 128-wide image samples column c at c / 2 - 0.25 and gets 2c - 1: column 3
    // gives 5 and column 64 gives 127. Column 0 clamps to 0, and column 127 clamps to the last
    // texel, 63 * 4 = 252.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ramp[(size_t(y) * 64 + x) * 4] = uint8_t(x * 4);
    dir_.write("gfx/ramp_a.bmp", kstest::Bmp24(108, 64, 64, ramp));

    TextureHandle* handle = LoadTexture("gfx/big.bmp", "gfx/uniform_a.bmp");
    const RECORDED_TEXTURE& texture = Texture(handle);
    ASSERT_EQ(texture.width, 128u);
    for (size_t i = 3; i < texture.pixels.size(); i += 4) ASSERT_EQ(texture.pixels[i], 150) << i;
    ReleaseTextureHandle(handle);

    handle = LoadTexture("gfx/big.bmp", "gfx/ramp_a.bmp");
    const Pixels& p = Texture(handle).pixels;
    // Columns 0 and 127 lie beyond the outer mask texel centres (clamped);
    // column 2x+1 / 2x+2 sit a quarter texel either side of a centre.
    const std::pair<int, int> expected[] = {{0, 0}, {1, 1}, {2, 3}, {3, 5}, {64, 127}, {126, 251}, {127, 252}};
    for (int row : {0, 77, 127})
        for (auto [x, a] : expected) EXPECT_EQ(p[(size_t(row) * 128 + x) * 4 + 3], a) << x << "," << row;
    ReleaseTextureHandle(handle);
}

TEST_F(TextureLoaderTest, BlackKeyingCases) {
    // Two pixels are pure black and two differ from it in one channel, by 1 and by 9. Keying
    // clears exact black alone, so the near-black pixels stay opaque.
    const Pixels picture = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0};
    dir_.write("gfx/keyed.bmp", kstest::Bmp24(108, 2, 2, picture));
    Pixels withAlpha = picture;
    withAlpha[3] = 200;
    withAlpha[7] = 100;
    withAlpha[11] = 50;
    withAlpha[15] = 25;
    dir_.write("gfx/own.tga", kstest::TgaRaw(2, 2, 4, 0x20, withAlpha));

    struct Case {
        const char* name;
        const char* file;
        const char* mask;
        bool black;
        std::vector<uint8_t> alpha;
    } cases[] = {
        {"keyed", "gfx/keyed.bmp", nullptr, true, {0, 255, 0, 255}},
        {"not requested", "gfx/keyed.bmp", nullptr, false, {255, 255, 255, 255}},
        {"own alpha", "gfx/own.tga", nullptr, true, {200, 100, 50, 25}},
        {"named mask missing: no mask, no keying", "gfx/keyed.bmp", "gfx/none_a.bmp", true, {255, 255, 255, 255}},
        {"missing file: placeholder keeps black", "gfx/missing.bmp", nullptr, true, {255, 255, 255, 255}},
        {"missing file with a mask", "gfx/missing.bmp", "gfx/keyed.bmp", true, {255, 255, 255, 255}},
    };
    // Keying needs a file that was found, has no alpha of its own and was loaded without a mask
    // name. Naming a mask is enough to switch it off, even if that mask does not exist. A missing
    // picture takes neither keying nor mask: applying the red channel of keyed.bmp would have
    // given 0 and 1 instead of 255.
    for (const Case& c : cases) {
        TextureHandle* handle = LoadTexture(c.file, c.mask, false, c.black);
        std::vector<uint8_t> alpha;
        for (size_t i = 3; i < Texture(handle).pixels.size(); i += 4) alpha.push_back(Texture(handle).pixels[i]);
        EXPECT_EQ(alpha, c.alpha) << c.name;
        ReleaseTextureHandle(handle);
    }
    // The placeholder itself: magenta and black, unchanged.
    TextureHandle* handle = LoadTexture("gfx/missing.bmp", nullptr, false, true);
    EXPECT_EQ(Bytes(Texture(handle).pixels), Bytes(MakePlaceholderImage().pixels));
    ReleaseTextureHandle(handle);
}

TEST_F(TextureLoaderTest, SizeCapAveragesBlocks) {
    const Pixels source = Pattern(512, 256, false);
    dir_.write("gfx/wide.tga", kstest::TgaRaw(512, 256, 4, 0x20, source));
    // The longer side is brought down to the cap and the other follows in proportion, truncated:
    // 256 * 3 / 512 = 1.5 becomes 1. A cap of 0 means no limit, and a cap at or above the longer
    // side leaves the picture byte for byte as it was.
    struct Case {
        int32_t maxSize;
        uint32_t width, height;
    } cases[] = {{128, 128, 64}, {0, 512, 256}, {512, 512, 256}, {1000, 512, 256}, {3, 3, 1}};
    for (const Case& c : cases) {
        TextureHandle* handle = LoadTexture("gfx/wide.tga", nullptr, false, false, false, c.maxSize);
        const RECORDED_TEXTURE& t = Texture(handle);
        EXPECT_EQ(handle->width, c.width) << c.maxSize;
        EXPECT_EQ(handle->height, c.height) << c.maxSize;
        ASSERT_EQ(t.width, c.width) << c.maxSize;
        ASSERT_EQ(t.height, c.height) << c.maxSize;
        if (c.width == 512) {
            EXPECT_EQ(Bytes(t.pixels), Bytes(source)) << c.maxSize;
        }
        if (c.maxSize == 128) {
            // Every pixel: the truncated mean of its 4 x 4 block.
            for (uint32_t j = 0; j < 64; ++j)
                for (uint32_t i = 0; i < 128; ++i)
                    for (int ch = 0; ch < 4; ++ch) {
                        unsigned sum = 0;
                        for (uint32_t y = j * 4; y < j * 4 + 4; ++y)
                            for (uint32_t x = i * 4; x < i * 4 + 4; ++x) sum += source[(y * 512 + x) * 4 + ch];
                        ASSERT_EQ(t.pixels[(j * 128 + i) * 4 + ch], sum / 16) << i << "," << j << "," << ch;
                    }
        }
        ReleaseTextureHandle(handle);
    }
}

TEST(ShrinkToMaxSize, UnevenBlocks) {
    // 5 x 3 capped at 2: scale 0.4 gives 2 x 1; blocks are columns [0, 2) and
    // [2, 5) over all three rows.
    Pixels p(5 * 3 * 4);
    // The value is 10x + y + c, so the channel means are the red mean plus 0, 1, 2 and 3. The left
    // block sums to 36 over 6 pixels, which gives 6.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 4; ++c) p[(y * 5 + x) * 4 + c] = uint8_t(x * 10 + y + c);
    RgbaImage image = Image(5, 3, p);
    ShrinkToMaxSize(image, 2);
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 1);
    // Left: x 0,1 -> mean of 0,10 (+ y 0..2 -> +1) = 6 (truncated from 6); right: x 2..4 -> 30 + 1 = 31.
    EXPECT_EQ(Bytes(image.pixels), Bytes({6, 7, 8, 9, 31, 32, 33, 34}));
}

TEST_F(TextureLoaderTest, RegistryEntryLivesAsLongAsTheHandle) {
    dir_.write("gfx/a.bmp", kstest::Bmp24(108, 1, 1, {1, 2, 3, 0}));
    // The registry keeps the name as it was passed, while the resolved name has lost the drive and
    // the backslashes. The mask file does not exist here, and its resolved name is then simply the
    // requested path.
    TextureHandle* handle = LoadTexture("D:\\gfx\\a.bmp", "gfx/a_a.bmp", true, true, true, 64);
    ASSERT_EQ(gTextureRegistry.count(handle), 1u);
    const TextureSource& source = gTextureRegistry.at(handle);
    EXPECT_EQ(source.file, "D:\\gfx\\a.bmp");
    EXPECT_EQ(source.maskFile, "gfx/a_a.bmp");
    EXPECT_EQ(source.resolvedFile, "gfx/a.bmp");
    EXPECT_EQ(source.resolvedMaskFile, "gfx/a_a.bmp");
    EXPECT_TRUE(source.texelUvs && source.blackTransparent && source.alphaMipmaps);
    EXPECT_EQ(source.maxSize, 64);
    EXPECT_TRUE(Texture(handle).alphaMipmaps);
    EXPECT_EQ(handle->references, 1);

    // The entry goes away with the last reference and not before. The reference named source
    // points into that entry, so it must not be read after the final release.
    ++handle->references; // a second holder
    EXPECT_EQ(ReleaseTextureHandle(handle), 1);
    EXPECT_EQ(gTextureRegistry.count(handle), 1u);
    EXPECT_EQ(ReleaseTextureHandle(handle), 0);
    EXPECT_TRUE(gTextureRegistry.empty());

    // Without a mask the resolved mask is empty.
    handle = LoadTexture("gfx/a.bmp", nullptr);
    EXPECT_EQ(gTextureRegistry.at(handle).resolvedMaskFile, "");
    ReleaseTextureHandle(handle);
}

TEST_F(TextureLoaderTest, FailedLoadsRegisterNothing) {
    dir_.write("gfx/bad.tga", "short");
    EXPECT_THROW(LoadTexture("gfx/bad.tga", nullptr), std::runtime_error);
    EXPECT_TRUE(gTextureRegistry.empty());
    const size_t textures = recorder_->textures.size();

    dir_.write("gfx/good.bmp", kstest::Bmp24(108, 1, 1, {1, 2, 3, 0}));
    // The file itself is valid, so this load gets as far as creating the texture and fails there.
    // The global is put back before the checks, and TearDown still finds an empty registry because
    // the entry is made only for a texture that exists.
    RendererFacade* saved = gRenderer;
    gRenderer = nullptr;
    try {
        LoadTexture("gfx/good.bmp", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No renderer");
    }
    gRenderer = saved;
    EXPECT_TRUE(gTextureRegistry.empty());
    EXPECT_EQ(recorder_->textures.size(), textures);
}

TEST_F(TextureLoaderTest, RefreshSwapsOverriddenPixelsInPlace) {
    dir_.write("gfx/pic.bmp", kstest::Bmp24(108, 2, 2, Pattern(2, 2, true)));
    dir_.write("gfx/other.bmp", kstest::Bmp24(108, 1, 1, {5, 6, 7, 0}));
    dir_.write("gfx/plain.bmp", kstest::Bmp24(108, 1, 1, {8, 8, 8, 0}));
    dir_.write("gfx/plain_a.bmp", kstest::Bmp24(108, 1, 1, {100, 0, 0, 0}));
    dir_.write("gfx/gone.bmp", kstest::Bmp24(108, 1, 1, {1, 1, 1, 0}));
    // The upper-case name still overrides gfx/pic.bmp, so the match ignores case. The new size, 4
    // x 3 instead of 2 x 2, also shows whether the handle's dimensions follow the pixels.
    dir_.write("levels/L/custom/PIC.bmp", kstest::Bmp24(108, 4, 3, Pattern(4, 3, true)));
    // Only the mask of plain.bmp is overridden; a change in either resolved file has to trigger
    // the reload.
    dir_.write("levels/L/custom/plain_a.bmp", kstest::Bmp24(108, 1, 1, {20, 0, 0, 0}));
    dir_.write("levels/L/custom/gone.bmp", kstest::Bmp24(108, 2, 1, Pattern(2, 1, true)));

    TextureHandle* pic = LoadTexture("gfx/pic.bmp", nullptr, true, false, true);
    TextureHandle* other = LoadTexture("gfx/other.bmp", nullptr);
    TextureHandle* plain = LoadTexture("gfx/plain.bmp", "gfx/plain_a.bmp");
    TextureHandle* gone = LoadTexture("gfx/gone.bmp", nullptr);
    ReleaseTextureHandle(gone); // released before the override appears: not refreshed
    // An extra reference and a changed repeat flag are set so that the checks below can tell
    // whether the refresh keeps the holder's state.
    ++pic->references;
    pic->repeat = 1;
    const uint32_t picId = pic->id, otherId = other->id;
    const size_t texturesBefore = recorder_->textures.size();

    RefreshOverriddenTextures(); // nothing changed yet
    EXPECT_EQ(recorder_->textures.size(), texturesBefore);
    EXPECT_EQ(pic->id, picId);

    IndexLevelOverrides("levels/L", false);
    RefreshOverriddenTextures();
    EXPECT_EQ(recorder_->textures.size(), texturesBefore + 2); // pic and plain's mask
    // The handle's address stays the same while the id behind it changes, so code holding the
    // pointer sees the new pixels without being told.
    EXPECT_NE(pic->id, picId);
    EXPECT_EQ(pic->width, 4u);
    EXPECT_EQ(pic->height, 3u);
    EXPECT_EQ(pic->references, 2);
    EXPECT_EQ(pic->texelCoordinates, 1);
    EXPECT_EQ(pic->repeat, 1);
    EXPECT_EQ(Bytes(Texture(pic).pixels), Bytes(Pattern(4, 3, true)));
    EXPECT_TRUE(Texture(pic).alphaMipmaps);
    EXPECT_EQ(gTextureRegistry.at(pic).resolvedFile, "levels/L/custom/PIC.bmp");
    EXPECT_EQ(other->id, otherId);
    EXPECT_EQ(gTextureRegistry.at(other).resolvedFile, "gfx/other.bmp");
    EXPECT_EQ(Texture(plain).pixels[3], 20);
    EXPECT_EQ(gTextureRegistry.at(plain).resolvedFile, "gfx/plain.bmp");
    EXPECT_EQ(gTextureRegistry.at(plain).resolvedMaskFile, "levels/L/custom/plain_a.bmp");
    // Three entries remain: the released gone.bmp does not come back although an override for it
    // is now indexed.
    EXPECT_EQ(gTextureRegistry.size(), 3u);

    // Leaving the level brings the stock pixels back.
    gOverrideIndex.clear();
    RefreshOverriddenTextures();
    EXPECT_EQ(pic->width, 2u);
    EXPECT_EQ(Bytes(Texture(pic).pixels), Bytes(Pattern(2, 2, true)));
    EXPECT_EQ(Texture(plain).pixels[3], 100);

    // pic was held twice, so this drops the first reference and the loop below drops the second.
    EXPECT_EQ(ReleaseTextureHandle(pic), 1);
    for (TextureHandle* h : {pic, other, plain}) ReleaseTextureHandle(h);
}

// Three level changes in a row: the override level's pixels while it is
// indexed, the stock ones as soon as a level without overrides is.
TEST_F(TextureLoaderTest, EveryLevelChangeRestoresTheStockPixels) {
    dir_.write("gfx/pic.bmp", kstest::Bmp24(108, 2, 2, Pattern(2, 2, true)));
    dir_.write("levels/L/custom/pic.bmp", kstest::Bmp24(108, 4, 3, Pattern(4, 3, true)));
    dir_.write("levels/L/custom/reversed/pic.bmp", kstest::Bmp24(108, 1, 1, {9, 9, 9, 255}));
    dir_.write("levels/M/custom/unrelated.bmp", kstest::Bmp24(108, 1, 1, {1, 2, 3, 255}));
    TextureHandle* pic = LoadTexture("gfx/pic.bmp", nullptr);
    // Each pass goes from the custom picture (4 wide) to the reversed one (1 wide) and back to
    // stock (2 wide). Indexing a level replaces the previous index, so levels/M, whose folder
    // holds just an unrelated picture, removes the override of levels/L. Repeating the round shows
    // that a refresh starts from the requested name and not from the file used last.
    for (int pass = 0; pass < 3; ++pass) {
        IndexLevelOverrides("levels/L", false);
        RefreshOverriddenTextures();
        EXPECT_EQ(Bytes(Texture(pic).pixels), Bytes(Pattern(4, 3, true))) << pass;
        IndexLevelOverrides("levels/L", true);
        RefreshOverriddenTextures();
        EXPECT_EQ(pic->width, 1u) << pass;
        IndexLevelOverrides("levels/M", false);
        RefreshOverriddenTextures();
        EXPECT_EQ(pic->width, 2u) << pass;
        EXPECT_EQ(Bytes(Texture(pic).pixels), Bytes(Pattern(2, 2, true))) << pass;
    }
    ReleaseTextureHandle(pic);
}

TEST_F(TextureLoaderTest, IntroLogoJoinsThreeTiles) {
    const Pixels a = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 4, 4, 4, 0};
    const Pixels b = {5, 5, 5, 0, 6, 6, 6, 0, 7, 7, 7, 0, 8, 8, 8, 0};
    const Pixels c = {9, 9, 9, 0, 10, 10, 10, 0, 11, 11, 11, 0, 12, 12, 12, 0};
    dir_.write("gfx/devlogo2a.bmp", kstest::Bmp24(108, 2, 2, a));
    dir_.write("gfx/devlogo2b.bmp", kstest::Bmp24(108, 2, 2, b));
    // Written in a different case from the other two tiles; the load must find it all the same.
    dir_.write("gfx/DevLogo2C.bmp", kstest::Bmp24(108, 2, 2, c));
    TextureHandle* logo = LoadIntroLogoTexture();
    EXPECT_EQ(logo->width, 6u);
    EXPECT_EQ(logo->height, 2u);
    EXPECT_EQ(logo->texelCoordinates, 0);
    EXPECT_FALSE(Texture(logo).alphaMipmaps);
    // The tiles are grey, so one channel identifies each pixel. Joining side by side interleaves
    // the rows: the top row is 1, 2 from the first tile, 5, 6 from the second and 9, 10 from the
    // third, then the lower rows follow.
    std::vector<uint8_t> red;
    for (size_t i = 0; i < Texture(logo).pixels.size(); i += 4) red.push_back(Texture(logo).pixels[i]);
    EXPECT_EQ(red, std::vector<uint8_t>({1, 2, 5, 6, 9, 10, 3, 4, 7, 8, 11, 12}));
    EXPECT_EQ(Texture(logo).pixels[3], 255);
    EXPECT_TRUE(gTextureRegistry.empty()); // not registered
    ReleaseTextureHandle(logo);

    // The middle tile is now one row high instead of two, and tiles of unequal size cannot be
    // joined.
    dir_.write("gfx/devlogo2b.bmp", kstest::Bmp24(108, 2, 1, Pattern(2, 1, true)));
    try {
        LoadIntroLogoTexture();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Logo tile dimensions differ");
    }
}

// ---- Finish digits ----------------------------------------------------------

void SetAlpha(Pixels& sheet, int x, int y, uint8_t alpha) {
    // The position must lie inside the sheet, whose rows are kFontSheetSize pixels wide; there is
    // no bounds check.
    uint8_t* p = sheet.data() + (size_t(y) * kFontSheetSize + x) * 4;
    p[0] = p[1] = p[2] = 200;
    p[3] = alpha;
}

// A pixel is solid from alpha 128 upwards. Positions outside the picture count as not solid, so
// callers can probe the neighbours of a border pixel without checking the range.
bool SolidAt(const RgbaImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width && y < image.height &&
           image.pixels[(size_t(y) * image.width + x) * 4 + 3] >= 128;
}

TEST(CutFinishDigits, KeepsEachDigitsOwnSilhouette) {
    Pixels sheet = FontSheet();
    // Digit 0's cell: a 3 x 3 solid fragment in its corner and a lone soft pixel.
    for (int y = 650; y < 653; ++y)
        for (int x = 1; x < 4; ++x) SetAlpha(sheet, x, y, 255);
    SetAlpha(sheet, 150, 652, 60);
    std::vector<RgbaImage> digits = CutFinishDigits(Image(kFontSheetSize, kFontSheetSize, sheet, 1));
    ASSERT_EQ(digits.size(), 10u);
    for (int d = 0; d < 10; ++d) {
        const FINISH_DIGIT_CELL& cell = kFinishDigitCells[d];
        const RgbaImage& digit = digits[d];
        // The extra 8 is a transparent border of 4 pixels on each side of the cell.
        EXPECT_EQ(digit.width, cell.x1 - cell.x0 + 8) << d;
        EXPECT_EQ(digit.height, cell.y1 - cell.y0 + 8) << d;
        EXPECT_EQ(digit.hasAlpha, 1);
        int soft = 0;
        for (int y = 0; y < digit.height; ++y)
            for (int x = 0; x < digit.width; ++x) {
                const uint8_t* p = digit.pixels.data() + (size_t(y) * digit.width + x) * 4;
                const bool inCell = x >= 4 && y >= 4 && x < digit.width - 4 && y < digit.height - 4;
                if (!inCell) {
                    ASSERT_EQ(p[3], 0) << d;
                    continue;
                }
                // Undoes the crop: take off the 4-pixel border, then add the cell's corner. For
                // digit 0, whose cell begins at row 649, picture row 7 is sheet row 652.
                const uint8_t* s =
                    sheet.data() + (size_t(cell.y0 + y - 4) * kFontSheetSize + size_t(cell.x0 + x - 4)) * 4;
                if (p[3] == 0) continue;
                // Whatever is kept is copied whole from the sheet.
                ASSERT_EQ(std::string(p, p + 4), std::string(s, s + 4)) << d;
                // A soft edge pixel is kept only next to the digit's solid shape, so one of the 3
                // x 3 pixels around it has to be solid.
                if (p[3] < 128) {
                    ++soft;
                    bool touches = false;
                    for (int ny = y - 1; ny <= y + 1; ++ny)
                        for (int nx = x - 1; nx <= x + 1; ++nx) touches |= SolidAt(digit, nx, ny);
                    ASSERT_TRUE(touches) << d << ": soft pixel away from the digit at " << x << "," << y;
                }
            }
        EXPECT_GT(soft, 100) << d; // the soft edge survives
    }
    // The fragment and the lone soft pixel are gone; the sliver of digit 4 in
    // digit 3's cell too (CheckFinishDigits sees one shape per digit).
    for (int y = 650 - 649; y < 653 - 649; ++y)
        for (int x = 1; x < 4; ++x) EXPECT_EQ(digits[0].pixels[(size_t(y + 4) * digits[0].width + x + 4) * 4 + 3], 0);
    EXPECT_EQ(digits[0].pixels[(size_t(652 - 649 + 4) * digits[0].width + 150 + 4) * 4 + 3], 0);
    EXPECT_NO_THROW(CheckFinishDigits(digits));
}

TEST(CutFinishDigits, OtherSheetsGiveNothing) {
    // A sheet of another size, one without alpha and the placeholder all give an empty list and no
    // exception, so a caller has to cope with having no digits.
    EXPECT_TRUE(CutFinishDigits(Image(1254, 1253, Pixels(size_t(1254) * 1253 * 4, 255), 1)).empty());
    EXPECT_TRUE(CutFinishDigits(Image(kFontSheetSize, kFontSheetSize, FontSheet(), 0)).empty());
    EXPECT_TRUE(CutFinishDigits(MakePlaceholderImage()).empty());

    Pixels sheet = FontSheet();
    const FINISH_DIGIT_CELL& seven = kFinishDigitCells[7];
    // Alpha 127 is one below the solid threshold, so the cell is filled but contains no shape to
    // keep. On a sheet of the right kind that is an error and not an empty result.
    for (int y = seven.y0; y < seven.y1; ++y)
        for (int x = seven.x0; x < seven.x1; ++x) SetAlpha(sheet, x, y, 127);
    try {
        CutFinishDigits(Image(kFontSheetSize, kFontSheetSize, sheet, 1));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Missing finish digit silhouette");
    }
}

TEST(CutFinishDigits, EqualComponentsKeepTheFirstFound) {
    // Digit 9's cell: two separate 2 x 2 squares; the upper-left one is found first.
    Pixels sheet = FontSheet();
    // Empties the cell of digit 9 by clearing alpha alone, so that the two squares drawn next are
    // its only shapes.
    for (int y = 962; y < 1223; ++y)
        for (int x = 153; x < 309; ++x) sheet[(size_t(y) * kFontSheetSize + x) * 4 + 3] = 0;
    for (auto [x0, y0] : {std::pair{200, 1000}, std::pair{160, 1100}})
        for (int y = y0; y < y0 + 2; ++y)
            for (int x = x0; x < x0 + 2; ++x) SetAlpha(sheet, x, y, 255);
    std::vector<RgbaImage> digits = CutFinishDigits(Image(kFontSheetSize, kFontSheetSize, sheet, 1));
    ASSERT_EQ(digits.size(), 10u);
    // Both squares have 4 pixels. The search goes row by row, so the one at row 1000 comes before
    // the one at row 1100 although it lies further right, and a later shape of equal size does not
    // replace it.
    EXPECT_TRUE(SolidAt(digits[9], 200 - 153 + 4, 1000 - 962 + 4));
    EXPECT_FALSE(SolidAt(digits[9], 160 - 153 + 4, 1100 - 962 + 4));
}

TEST(CheckFinishDigits, ReportsEachFailure) {
    // A 150 x 150 picture: solid square [4, 146) unless changed.
    auto digit = [](auto change) {
        RgbaImage image = Image(150, 150, Pixels(150 * 150 * 4, 0), 1);
        for (int y = 4; y < 146; ++y)
            for (int x = 4; x < 146; ++x) image.pixels[(size_t(y) * 150 + x) * 4 + 3] = 255;
        change(image);
        return image;
    };
    // Returns a reference, so the cases below can both read and write a pixel's alpha through it.
    auto alpha = [](RgbaImage& image, int x, int y) -> uint8_t& { return image.pixels[(size_t(y) * 150 + x) * 4 + 3]; };
    const RgbaImage good = digit([](RgbaImage&) {});
    // Ten digits of which the first is `first`.
    auto ten = [&](RgbaImage first) {
        // Just the first digit is altered, so any error has to come from that one change.
        std::vector<RgbaImage> digits(10, good);
        digits[0] = std::move(first);
        return digits;
    };
    const struct Case {
        const char* name;
        std::vector<RgbaImage> digits;
        const char* message;
    } cases[] = {
        {"nine digits", std::vector<RgbaImage>(9, good), "Expected ten isolated finish digits"},
        {"eleven digits", std::vector<RgbaImage>(11, good), "Expected ten isolated finish digits"},
        {"padding", ten(digit([&](RgbaImage& i) { alpha(i, 146, 70) = 1; })),
         "Finish digit padding is not transparent"},
        {"small", ten(digit([&](RgbaImage& i) {
             // Leaves solid only columns 144 and 145. That is still one connected shape inside the
             // padding, so it is its small size that gets reported.
             for (int y = 4; y < 146; ++y)
                 for (int x = 4; x < 146; ++x) alpha(i, x, y) = x < 144 ? 127 : 255;
         })),
         "Finish digit silhouette was clipped"},
        {"fragment", ten(digit([&](RgbaImage& i) {
             // Clearing column 100 splits the square into columns 4 to 99 and 101 to 145. The
             // larger part passes the size check, and the second part counts as foreign.
             for (int y = 4; y < 146; ++y) alpha(i, 100, y) = 0;
         })),
         "Foreign pixel fragment remains in a finish digit"},
    };
    for (const Case& c : cases) {
        try {
            CheckFinishDigits(c.digits);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    EXPECT_NO_THROW(CheckFinishDigits(std::vector<RgbaImage>(10, good)));
}

TEST_F(TextureLoaderTest, FinishDigitScenarioAndTextures) {
    dir_.write("gfx/ks_font.bmp", kstest::Bmp32Fields(108, kFontSheetSize, kFontSheetSize, FontSheet(), kArgb));
    testing::internal::CaptureStdout();
    // The scenario reads the sheet from the data folder and signals success by its printed line,
    // so the output is captured and compared whole.
    TestFinishDigits();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS all ten finish digits: full silhouettes and transparent padding\n");

    std::vector<TextureHandle*> handles = LoadFinishDigitTextures();
    ASSERT_EQ(handles.size(), 10u);
    for (int d = 0; d < 10; ++d) {
        EXPECT_EQ(handles[d]->width, uint32_t(kFinishDigitCells[d].x1 - kFinishDigitCells[d].x0 + 8));
        EXPECT_EQ(handles[d]->texelCoordinates, 0);
        EXPECT_TRUE(Texture(handles[d]).alphaMipmaps);
        ReleaseTextureHandle(handles[d]);
    }
    // Like the intro logo, the digit textures are not entered in the registry; the caller just
    // releases the ten handles.
    EXPECT_TRUE(gTextureRegistry.empty());

    // A sheet of another size: no digits, and the scenario fails.
    dir_.write("gfx/ks_font.bmp", kstest::Bmp32Fields(108, 4, 4, Pixels(64, 255), kArgb));
    // The same unsuitable sheet is treated in two ways: loading quietly returns no textures, while
    // the scenario insists on ten digits and throws.
    EXPECT_TRUE(LoadFinishDigitTextures().empty());
    try {
        TestFinishDigits();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Expected ten isolated finish digits");
    }
}

} // namespace
