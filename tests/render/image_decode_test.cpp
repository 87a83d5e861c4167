/*
 * Checks how LoadImageRgba turns TGA, BMP and PNG files into RGBA pixels, and how
 * LoadPreviewSkinPixels shrinks and keys skins. The tests build file contents in memory with the
 * kstest encoders, write them to a scratch directory, load them by path and compare size, pixels
 * and alpha flag. Good and broken files go through two tables, so a new case is one more row. The
 * fixture tests use relative paths inside a scratch current directory and the global override
 * index, which is cleared around each of them.
 */
#include "render/image_decode.h"

#include "platform/data_paths.h"
#include "render/image_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace {

using kstest::Pixels;

// 3 x 2 picture (odd width, so 24-bit BMP rows carry padding).
const Pixels kPicture = {
    255, 0,   0,   10,  0,   255, 0,   20,  0,  0,   255, 30,  //
    10,  20,  30,  40,  200, 150, 100, 50,  0,  0,   0,   60,
};

// Expected result for files that store no alpha. The picture is taken by value, so kPicture keeps
// its varied alpha for the 32-bit cases.
Pixels Opaque(Pixels p) {
    for (size_t i = 3; i < p.size(); i += 4) p[i] = 255;
    return p;
}

// The picture mirrored left to right, and upside down.
Pixels Mirrored(const Pixels& p, int w, int h) {
    Pixels out(p.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) out[(y * w + x) * 4 + c] = p[(y * w + (w - 1 - x)) * 4 + c];
    return out;
}
Pixels Flipped(const Pixels& p, int w, int h) {
    Pixels out(p.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) out[y * w * 4 + x] = p[(h - 1 - y) * w * 4 + x];
    return out;
}

std::string Bytes(const Pixels& p) { return std::string(p.begin(), p.end()); }

// A run-length TGA of kPicture (32 bits, top-left origin): a run of two red
// pixels, then a raw packet of four.
std::string RleTga(uint8_t firstHeader = 0x81) {
    // Bit 7 of a packet header marks a run and the low seven bits hold the count minus one: 0x81
    // is a run of 2 and 0x03 a raw packet of 4, together the 6 pixels of the picture. With 0x82
    // the total is 7, which the error table uses for "Invalid TGA packet".
    Pixels p = kPicture;
    std::string s = kstest::TgaHeader(10, 3, 2, 32, 0x20);
    s += char(firstHeader);
    s += kstest::TgaPixel(p.data(), 4);
    s += char(0x03);
    for (int i = 2; i < 6; ++i) s += kstest::TgaPixel(p.data() + i * 4, 4);
    return s;
}
Pixels RleExpected() {
    Pixels p = kPicture;
    // The run repeats pixel 0 over pixel 1, so bytes 4 to 7 lose their own values; RleTga goes on
    // from pixel 2.
    for (int c = 0; c < 4; ++c) p[4 + c] = p[c];
    return p;
}

struct DecodeCase {
    const char* name;
    const char* file;
    std::string bytes;
    int width, height;
    Pixels pixels;
    int hasAlpha;
};

TEST(LoadImageRgba, DecodesEachFormat) {
    // Masks in the order red, green, blue, alpha. kAbgr puts red in the lowest byte, so assuming
    // one fixed byte order would swap red and blue.
    const std::array<uint32_t, 4> kArgb = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const std::array<uint32_t, 4> kXrgb = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    const std::array<uint32_t, 4> kAbgr = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    Pixels grey = {0, 128, 255, 7, 9, 11};
    Pixels greyRgba;
    for (uint8_t g : grey) greyRgba.insert(greyRgba.end(), {g, g, g, 255});
    // The image id row declares 3 id bytes, so "xyz" must be stepped over before the pixel 01 02
    // 03, which is B, G, R and gives red 3, green 2, blue 1. The 40-byte bit-field row expects
    // opaque pixels although kArgb has an alpha mask, because that layout writes just three masks.
    const DecodeCase cases[] = {
        {"tga 24 bottom-left", "a.tga", kstest::TgaRaw(3, 2, 3, 0x00, kPicture), 3, 2, Opaque(kPicture), 0},
        {"tga 32 top-left", "a.tga", kstest::TgaRaw(3, 2, 4, 0x20, kPicture), 3, 2, kPicture, 1},
        {"tga right-to-left", "a.tga", kstest::TgaRaw(3, 2, 4, 0x30, kPicture), 3, 2, kPicture, 1},
        {"tga bottom-left right-to-left", "a.tga", kstest::TgaRaw(3, 2, 4, 0x10, kPicture), 3, 2, kPicture, 1},
        {"tga capital extension", "A.TGA", kstest::TgaRaw(3, 2, 3, 0x20, kPicture), 3, 2, Opaque(kPicture), 0},
        {"tga image id skipped", "a.tga",
         kstest::TgaHeader(2, 1, 1, 24, 0x20, 3) + "xyz" + std::string("\x01\x02\x03", 3), 1, 1,
         {3, 2, 1, 255}, 0},
        {"tga rle", "a.tga", RleTga(), 3, 2, RleExpected(), 1},
        {"bmp 24 108-byte header", "a.bmp", kstest::Bmp24(108, 3, 2, kPicture), 3, 2, Opaque(kPicture), 0},
        {"bmp 24 56-byte top-down", "a.bmp", kstest::Bmp24(56, 3, 2, kPicture, true), 3, 2, Opaque(kPicture), 0},
        {"bmp 24 124-byte header", "a.bmp", kstest::Bmp24(124, 3, 2, kPicture), 3, 2, Opaque(kPicture), 0},
        {"bmp 32 fields with alpha", "a.bmp", kstest::Bmp32Fields(108, 3, 2, kPicture, kArgb), 3, 2, kPicture, 1},
        {"bmp 32 fields other order", "a.bmp", kstest::Bmp32Fields(56, 3, 2, kPicture, kAbgr), 3, 2, kPicture, 1},
        {"bmp 32 fields no alpha mask", "a.bmp", kstest::Bmp32Fields(108, 3, 2, kPicture, kXrgb), 3, 2,
         Opaque(kPicture), 0},
        {"bmp 24 40-byte header (library)", "a.bmp", kstest::Bmp24(40, 3, 2, kPicture), 3, 2, Opaque(kPicture), 0},
        {"bmp 32 fields 40-byte header (library)", "a.bmp", kstest::Bmp32Fields(40, 3, 2, kPicture, kArgb), 3, 2,
         Opaque(kPicture), 0},
        {"png rgba", "a.png", kstest::Png(3, 2, 4, kPicture), 3, 2, kPicture, 1},
        {"png rgb", "a.png", kstest::Png(3, 2, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 150, 100, 0, 0, 0}),
         3, 2, Opaque(kPicture), 0},
        {"png grey", "a.png", kstest::Png(3, 2, 1, grey), 3, 2, greyRgba, 0},
        {"png content in a .bmp name", "a.bmp", kstest::Png(3, 2, 4, kPicture), 3, 2, kPicture, 1},
    };
    for (const DecodeCase& c : cases) {
        kstest::ScratchDir dir;
        const std::string path = dir.write(c.file, c.bytes).string();
        RgbaImage image = LoadImageRgba(path, false);
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_EQ(image.height, c.height) << c.name;
        EXPECT_EQ(Bytes(image.pixels), Bytes(c.pixels)) << c.name;
        EXPECT_EQ(image.hasAlpha, c.hasAlpha) << c.name;
    }
}

TEST(LoadImageRgba, TgaOriginBitsFlipAndMirror) {
    // The same file bytes read with each origin: bit 5 clear stores the first
    // file row at the bottom, bit 4 mirrors every row.
    const std::string body = kstest::TgaRaw(3, 2, 4, 0x20, kPicture).substr(18);
    // The body was encoded for descriptor 0x20, so that value gives back kPicture. With 0x00 the
    // first stored row lands at the bottom, and 0x10 reverses both directions, which turns the
    // picture by 180 degrees.
    struct Case {
        uint8_t descriptor;
        Pixels expected;
    } cases[] = {
        {0x20, kPicture},
        {0x00, Flipped(kPicture, 3, 2)},
        {0x30, Mirrored(kPicture, 3, 2)},
        {0x10, Flipped(Mirrored(kPicture, 3, 2), 3, 2)},
    };
    for (const Case& c : cases) {
        kstest::ScratchDir dir;
        const std::string path = dir.write("o.tga", kstest::TgaHeader(2, 3, 2, 32, c.descriptor) + body).string();
        EXPECT_EQ(Bytes(LoadImageRgba(path, false).pixels), Bytes(c.expected)) << int(c.descriptor);
    }
}

struct ErrorCase {
    const char* name;
    const char* file;
    std::string bytes;
    std::string message; // "<path>" is replaced by the file's path
};

TEST(LoadImageRgba, ReportsEachError) {
    // 16385 is one more than the width that the large TGA row below gets past the size check. 8192
    // x 8192 has shorter sides but 67,108,864 pixels. Both files are bare headers, so the size has
    // to be refused before pixel bytes are looked for.
    std::string huge24 = kstest::BmpHeaders(108, 16385, 1, 24, 0, 0);
    std::string tooMany = kstest::BmpHeaders(108, 8192, 8192, 24, 0, 0);
    // A negative height means top row first, and INT_MIN has no positive counterpart in an int, so
    // it cannot simply be negated.
    std::string minHeight = kstest::BmpHeaders(108, 1, INT_MIN, 24, 0, 0);
    std::string zeroHeight = kstest::BmpHeaders(56, 4, 0, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF, 0});
    // A row is 3 * 3 = 9 bytes padded to 12. With 23 of 24 bytes left every colour is still there,
    // yet the file must be refused.
    std::string shortBmp = kstest::Bmp24(108, 3, 2, kPicture);
    shortBmp.pop_back(); // the last row's padding is missing
    std::string shortFields = kstest::Bmp32Fields(108, 3, 2, kPicture, {0xFF0000, 0xFF00, 0xFF, 0});
    shortFields.resize(shortFields.size() - 4);
    std::string farOffset = kstest::Bmp24(108, 3, 2, kPicture);
    // Bytes 10 to 13 hold the pixel offset, low byte first. It was 14 + 108 = 122 and now reads
    // 65535, past the end of the 146-byte file.
    farOffset[10] = char(0xFF);
    farOffset[11] = char(0xFF);
    // Cut to 41 bytes in the table, this file keeps its signature (8), the IHDR chunk (25) and the
    // next chunk's length and type (8), but no pixel data. The size can be read and decoding then
    // fails, which has its own message.
    std::string png = kstest::Png(3, 2, 4, kPicture);
    // The width follows the 8-byte signature and the IHDR length and type, so it sits at bytes 16
    // to 19, high byte first: 00 00 40 01 is 16385.
    std::string wideHeaderPng = png;
    // Only the IHDR width changes (the checksum no longer matches, which the
    // header query ignores): the size limit must refuse it before decoding.
    wideHeaderPng[16] = 0;
    wideHeaderPng[17] = 0;
    wideHeaderPng[18] = char(0x40);
    wideHeaderPng[19] = 1;
    std::string rawShort = kstest::TgaRaw(3, 2, 3, 0x20, kPicture);
    rawShort.pop_back();
    std::string rleShort = RleTga();
    rleShort.resize(rleShort.size() - 5);
    // The 65535 x 65535 rows expect a dimension error although their pixels are missing, while
    // 16384 x 2048 fails as truncated. A zero side counts as unsupported in a TGA but as invalid
    // dimensions in a BMP.
    const ErrorCase cases[] = {
        {"tga header short", "a.tga", "0123456789", "Missing TGA: <path>"},
        {"tga empty", "b.Tga", "", "Missing TGA: <path>"},
        {"tga colour map", "a.tga", kstest::TgaHeader(2, 1, 1, 24, 0, 0, 1) + "abc", "Unsupported TGA: <path>"},
        {"tga colour-mapped type", "a.tga", kstest::TgaHeader(1, 1, 1, 8, 0) + "a", "Unsupported TGA: <path>"},
        {"tga grey type", "a.tga", kstest::TgaHeader(3, 1, 1, 24, 0) + "abc", "Unsupported TGA: <path>"},
        {"tga 16-bit", "a.tga", kstest::TgaHeader(2, 1, 1, 16, 0) + "ab", "Unsupported TGA: <path>"},
        {"tga 40-bit", "a.tga", kstest::TgaHeader(2, 1, 1, 40, 0) + "abcde", "Unsupported TGA: <path>"},
        {"tga zero width", "a.tga", kstest::TgaHeader(2, 0, 1, 24, 0), "Unsupported TGA: <path>"},
        {"tga zero height", "a.tga", kstest::TgaHeader(10, 1, 0, 32, 0), "Unsupported TGA: <path>"},
        {"tga raw short", "a.tga", rawShort, "Truncated TGA"},
        {"tga rle short", "a.tga", rleShort, "Truncated TGA"},
        {"tga id past the end", "a.tga", kstest::TgaHeader(2, 1, 1, 24, 0, 200) + "abc", "Truncated TGA"},
        {"tga header only, large", "a.tga", kstest::TgaHeader(2, 16384, 2048, 32, 0), "Truncated TGA"},
        {"tga rle overrun", "a.tga", RleTga(0x82), "Invalid TGA packet"},
        {"tga header claims 65535 squared", "a.tga", kstest::TgaHeader(2, 65535, 65535, 32, 0),
         "Invalid TGA dimensions: <path>"},
        {"tga rle header claims 65535 squared", "a.tga", kstest::TgaHeader(10, 65535, 65535, 24, 0),
         "Invalid TGA dimensions: <path>"},
        {"bmp 16385 wide", "a.bmp", huge24, "Invalid BMP dimensions: <path>"},
        {"bmp too many pixels", "a.bmp", tooMany, "Invalid BMP dimensions: <path>"},
        {"bmp most negative height", "a.bmp", minHeight, "Invalid BMP dimensions: <path>"},
        {"bmp fields zero height", "a.bmp", zeroHeight, "Invalid BMP dimensions: <path>"},
        {"bmp short row", "a.bmp", shortBmp, "Truncated BMP pixels: <path>"},
        {"bmp fields short row", "a.bmp", shortFields, "Truncated BMP pixels: <path>"},
        {"bmp pixel offset past the end", "a.bmp", farOffset, "Truncated BMP pixels: <path>"},
        {"not a picture", "a.png", "this is not a picture", "Cannot decode texture: <path>"},
        {"png wider than the limit", "a.png", wideHeaderPng, "Cannot decode texture: <path>"},
        {"png cut short", "a.png", png.substr(0, 41), "Cannot read texture pixels: <path>"},
    };
    for (const ErrorCase& c : cases) {
        kstest::ScratchDir dir;
        const std::string path = dir.write(c.file, c.bytes).string();
        std::string expected = c.message;
        if (auto at = expected.find("<path>"); at != std::string::npos) expected.replace(at, 6, path);
        try {
            LoadImageRgba(path, false);
            // Reached when the load returns normally. ADD_FAILURE records it and lets the loop go
            // on to the remaining cases.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), expected) << c.name;
        }
    }
}

TEST(LoadImageRgba, BmpWith40And108ByteHeadersGiveIdenticalPixels) {
    // 5 x 3: odd width (row padding), distinct colours everywhere.
    Pixels picture;
    // The values stay within a byte: i = 14 gives 238, 73 and 196. Bmp24 does not store the alpha
    // of 0, so 255 is expected back.
    for (int i = 0; i < 15; ++i) picture.insert(picture.end(), {uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t(i * i), 0});
    for (bool topDown : {false, true}) {
        kstest::ScratchDir dir;
        RgbaImage common = LoadImageRgba(dir.write("c.bmp", kstest::Bmp24(40, 5, 3, picture, topDown)).string(), false);
        RgbaImage own = LoadImageRgba(dir.write("o.bmp", kstest::Bmp24(108, 5, 3, picture, topDown)).string(), false);
        EXPECT_EQ(common.width, 5);
        EXPECT_EQ(common.height, 3);
        EXPECT_EQ(Bytes(common.pixels), Bytes(own.pixels));
        EXPECT_EQ(Bytes(own.pixels), Bytes(Opaque(picture)));
        EXPECT_EQ(common.hasAlpha, 0);
        EXPECT_EQ(own.hasAlpha, 0);
    }
}

TEST(LoadImageRgba, BitFieldChannelsScaleWideMasks) {
    // A 32-bit wide red mask: (value * 255) needs more than 32 bits.
    struct Case {
        // The expected red is the masked value moved down to bit 0, times 255, divided by the
        // mask's largest value and rounded down. 0x80000000 * 255 / 0xFFFFFFFF is about 127.5 and
        // gives 127; 0x01000000 gives about 0.996 and so 0.
        uint32_t redMask, pixel;
        uint8_t red;
    } cases[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, 255},
        {0xFFFFFFFF, 0x80000000, 127},
        {0xFFFFFFFF, 0x01000000, 0},
        {0xFFFFFF00, 0xFFFFFF00, 255},
        {0x0000F800, 0x0000F800, 255},   // 5 bits: 31 -> 255
        {0x0000F800, 0x00008000, 131},   // 16 * 255 / 31
        {0x00000001, 0x00000001, 255},
    };
    for (const Case& c : cases) {
        kstest::ScratchDir dir;
        std::string file = kstest::BmpHeaders(56, 1, 1, 32, 3, 4, {c.redMask, 0, 0, 0});
        kstest::PutLe32(file, c.pixel);
        RgbaImage image = LoadImageRgba(dir.write("f.bmp", file).string(), false);
        EXPECT_EQ(image.pixels[0], c.red) << std::hex << c.redMask << " " << c.pixel;
        EXPECT_EQ(image.pixels[1], 255); // zero masks give 255
        EXPECT_EQ(image.pixels[3], 255);
        EXPECT_EQ(image.hasAlpha, 0);
    }
}

class ImageFallbackTest : public testing::Test {
protected:
    // The index is a global, so entries left by one test could redirect the lookups of another.
    void SetUp() override { gOverrideIndex.clear(); }
    void TearDown() override { gOverrideIndex.clear(); }
    // cwd_ is built from dir_.path(), so dir_ must be declared first. Destruction runs the other
    // way, and cwd_ ends before the directory object.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(ImageFallbackTest, MissingFileGivesErrorBmpThenPlaceholder) {
    RgbaImage placeholder = LoadImageRgba("gfx/nothing.png", true);
    EXPECT_EQ(placeholder.width, 2);
    EXPECT_EQ(placeholder.height, 2);
    EXPECT_EQ(Bytes(placeholder.pixels),
              Bytes({255, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 255, 255}));
    EXPECT_EQ(placeholder.hasAlpha, 1);
    EXPECT_EQ(Bytes(LoadImageRgba("", false).pixels), Bytes(placeholder.pixels));

    // Has to come after the placeholder checks: once this file exists, a missing picture gives its
    // 3 x 2 pixels instead.
    dir_.write("gfx/error.bmp", kstest::Bmp24(40, 3, 2, kPicture));
    for (bool resolve : {true, false}) {
        RgbaImage error = LoadImageRgba("gfx/nothing.tga", resolve);
        EXPECT_EQ(error.width, 3);
        EXPECT_EQ(Bytes(error.pixels), Bytes(Opaque(kPicture)));
        EXPECT_EQ(error.hasAlpha, 0);
    }
    // A folder is not a file either.
    std::filesystem::create_directories("gfx/folder.bmp");
    EXPECT_EQ(LoadImageRgba("gfx/folder.bmp", true).width, 3);
}

TEST_F(ImageFallbackTest, ResolvesOverridesAndLetterCase) {
    // The two files differ in size, so the width alone tells which was read. The override is
    // already on disk but has no effect until IndexLevelOverrides has run.
    dir_.write("gfx/Pic.TGA", kstest::TgaRaw(3, 2, 4, 0x20, kPicture));
    dir_.write("levels/L/custom/pic.tga", kstest::TgaRaw(1, 1, 3, 0x20, {1, 2, 3, 4}));
    // The name differs in case from the file on disk.
    EXPECT_EQ(LoadImageRgba("D:\\gfx\\pic.tga", true).width, 3);

    IndexLevelOverrides("levels/L", false);
    RgbaImage overridden = LoadImageRgba("gfx/pic.tga", true);
    EXPECT_EQ(overridden.width, 1);
    EXPECT_EQ(Bytes(overridden.pixels), Bytes({1, 2, 3, 255}));
    // Without resolving, the stock file is read.
    EXPECT_EQ(LoadImageRgba("gfx/Pic.TGA", false).width, 3);
}

TEST(LoadPreviewSkinPixels, ShrinksLargeSkinsAndKeysBlack) {
    kstest::ScratchDir dir;
    // 2048 x 1024: column x has red 1 + x / 9, row y green y / 4; only the
    // first column is black.
    Pixels big(size_t(2048) * 1024 * 4);
    // Red is at least 1 from column 1 on, so those columns are not black even in the top rows
    // where green is 0. The largest values, 228 and 255, fit a byte.
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 2048; ++x) {
            uint8_t* p = big.data() + (size_t(y) * 2048 + x) * 4;
            p[0] = x == 0 ? 0 : uint8_t(1 + x / 9);
            p[1] = x == 0 ? 0 : uint8_t(y / 4);
            p[2] = 0;
            p[3] = 255;
        }
    KsPreviewPixels preview = LoadPreviewSkinPixels(dir.write("big.bmp", kstest::Bmp24(108, 2048, 1024, big)).string());
    ASSERT_EQ(preview.width, 1024u);
    ASSERT_EQ(preview.height, 512u);
    for (uint32_t y : {0u, 1u, 300u, 511u})
        for (uint32_t x : {0u, 1u, 77u, 1023u}) {
            const uint8_t* p = preview.pixels.data() + (size_t(y) * 1024 + x) * 4;
            // Preview pixel (x, y) must equal source pixel (2x, 2y) exactly: x = 77 reads column
            // 154, whose red is 1 + 154 / 9 = 18.
            const uint8_t* s = big.data() + (size_t(y * 2) * 2048 + x * 2) * 4;
            EXPECT_EQ(p[0], s[0]);
            EXPECT_EQ(p[1], s[1]);
            EXPECT_EQ(p[3], x == 0 ? 0 : 255) << x << "," << y; // black keyed
        }

    Pixels small(size_t(300) * 200 * 4, 0);
    // The colours are all black while alpha varies, so keying would set alpha to 0 and break the
    // comparison below.
    for (size_t i = 0; i < small.size(); i += 4) small[i + 3] = uint8_t(i % 251);
    KsPreviewPixels same = LoadPreviewSkinPixels(dir.write("small.png", kstest::Png(300, 200, 4, small)).string());
    EXPECT_EQ(same.width, 300u);
    EXPECT_EQ(same.height, 200u);
    EXPECT_EQ(Bytes(same.pixels), Bytes(small)); // own alpha: no keying
}

} // namespace
