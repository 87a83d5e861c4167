/*
 * Finds image files and decodes them to RGBA pixels, top row first. LoadImageRgba locates the
 * file, falling back to an error bitmap and then to a built-in pattern; DecodeFile then chooses
 * the TGA reader by extension, a BMP reader by header, or stb_image for the rest. The fallbacks
 * cover only files that cannot be located: one that is found but cannot be decoded throws
 * std::runtime_error. The decoders check dimensions against shared limits before allocating
 * pixels. LoadPreviewSkinPixels builds on the same path to make reduced previews.
 */
#include "render/image_decode.h"

#include "platform/data_paths.h"

#include <stb_image.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before shifting, since a top byte of 128 or more shifted by 24 would not
// fit a signed int. Reading by bytes also removes any alignment need.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

// With an error code passed in, a failed query counts as "not a file" instead of throwing.
bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Reads a whole file; false when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes) {
    // The path is already resolved and located on disk: it is opened as is,
    // without another pass through the override index (which only the main
    // thread may read, while this runs on workers too).
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes->clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
    // A read of 0 bytes ends the loop both at end of file and on an error; only ferror tells them
    // apart. After an error the vector still holds the part that was read.
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool EndsWithTga(const std::string& path) {
    if (path.size() < 4) return false;
    return LowerAscii(path.substr(path.size() - 4)) == ".tga";
}

// Both sides are bounded before they are multiplied, so huge or negative header values never reach
// the product.
bool WithinLimits(int64_t width, int64_t height) {
    return width >= 1 && width <= kImageMaxSide && height >= 1 && height <= kImageMaxSide &&
           width * height <= kImageMaxPixels;
}

// The pixels start zeroed. The callers check WithinLimits first, as nothing here bounds the
// allocation.
RgbaImage AllocateImage(int32_t width, int32_t height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * size_t(height) * 4);
    return image;
}

// ---- TGA ------------------------------------------------------------------

RgbaImage DecodeTga(const std::vector<uint8_t>& file, const std::string& path) {
    // The fixed header takes 18 bytes, so the field reads below stay inside the buffer. An empty
    // file ends here too.
    if (file.size() < 18) Fail("Missing TGA: " + path);
    const uint8_t* h = file.data();
    const uint32_t idLength = h[0];
    const uint32_t colorMapType = h[1];
    const uint32_t imageType = h[2];
    const int32_t width = Le16(h + 12);
    const int32_t height = Le16(h + 14);
    const uint32_t bytesPerPixel = h[16] / 8u;
    const uint8_t descriptor = h[17];
    if (colorMapType != 0 || (imageType != 2 && imageType != 10) || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        width == 0 || height == 0)
        Fail("Unsupported TGA: " + path);
    // The 16-bit size fields allow 65535 x 65535 (16 GiB of pixels): hold TGA
    // to the same limits as every other format before allocating.
    if (!WithinLimits(width, height)) Fail("Invalid TGA dimensions: " + path);

    const size_t count = size_t(width) * size_t(height);
    size_t pos = 18 + size_t(idLength);
    // The least the pixel data can take: raw pixels, or one packet (header
    // and one pixel) per 128 pixels. A shorter file would fail while reading.
    const size_t least = imageType == 2 ? count * bytesPerPixel : (count + 127) / 128 * (1 + bytesPerPixel);
    // The position is tested first so that the subtraction cannot wrap. For 300 packed pixels of 3
    // bytes the least is 3 packets of 4 bytes, 12 in all. Testing before AllocateImage keeps a
    // tiny file from claiming a large picture's memory.
    if (pos > file.size() || file.size() - pos < least) Fail("Truncated TGA");

    RgbaImage image = AllocateImage(width, height);
    image.hasAlpha = bytesPerPixel == 4;
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    size_t stored = 0;
    // The position never passes the end of the file, so the remaining size cannot wrap. The
    // returned pointer is into the file buffer.
    auto readPixel = [&]() -> const uint8_t* {
        if (file.size() - pos < bytesPerPixel) Fail("Truncated TGA");
        const uint8_t* p = file.data() + pos;
        pos += bytesPerPixel;
        return p;
    };
    // Pixels arrive in file order and the origin flags decide where each one lands. In a 4 x 3
    // bottom-up picture the second pixel has column 1 and row 0, which flips to row 2 and byte
    // offset (2 * 4 + 1) * 4 = 36. The count check stops a packet that runs past the last pixel
    // before it writes outside the image.
    auto store = [&](const uint8_t* src) {
        if (stored >= count) Fail("Invalid TGA packet");
        size_t column = stored % size_t(width);
        size_t row = stored / size_t(width);
        if (!topDown) row = size_t(height) - 1 - row;
        if (rightToLeft) column = size_t(width) - 1 - column;
        uint8_t* dst = image.pixels.data() + (row * size_t(width) + column) * 4;
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = bytesPerPixel == 4 ? src[3] : 255;
        ++stored;
    };
    if (imageType == 2) {
        while (stored < count) store(readPixel());
    } else {
        while (stored < count) {
            if (pos >= file.size()) Fail("Truncated TGA");
            const uint8_t header = file[pos++];
            // The low seven bits hold the length less one: 0x82 repeats one pixel three times,
            // 0x02 is followed by three separate pixels. Packets may cross row ends, because store
            // works out the row for each pixel.
            const uint32_t n = (header & 0x7Fu) + 1;
            if (header & 0x80) {
                const uint8_t* p = readPixel();
                for (uint32_t i = 0; i < n; ++i) store(p);
            } else {
                for (uint32_t i = 0; i < n; ++i) store(readPixel());
            }
        }
    }
    return image;
}

// ---- BMP (our readers: 56..124-byte information headers) -------------------

constexpr size_t kBmpFileHeader = 14;

// Rows of a BMP whose pixels start at the file header's offset; `rowBytes`
// per file row, bottom row first unless the height is negative.
template <typename ConvertRow>
RgbaImage DecodeBmpRows(const std::vector<uint8_t>& file, const std::string& path, size_t rowBytesPerPixel,
                        bool padRows, ConvertRow convert) {
    // The caller must already have checked that the information header is present; only the
    // dimensions and pixel range are checked here.
    const uint8_t* info = file.data() + kBmpFileHeader;
    const int64_t width = int32_t(Le32(info + 4));
    const int64_t signedHeight = int32_t(Le32(info + 8));
    // Held in 64 bits because the lowest 32-bit height has no positive 32-bit counterpart.
    const int64_t rows = signedHeight < 0 ? -signedHeight : signedHeight;
    if (!WithinLimits(width, rows)) Fail("Invalid BMP dimensions: " + path);

    const size_t offset = Le32(file.data() + 10);
    size_t rowBytes = size_t(width) * rowBytesPerPixel;
    // Rounds up to a multiple of four: 5 pixels of 3 bytes take 15 bytes, stored as 16.
    if (padRows) rowBytes = (rowBytes + 3) & ~size_t(3);
    // Dividing the remaining bytes avoids a product that could overflow. The divisor is not zero,
    // as the width is at least 1. The last row must be complete, padding included.
    if (offset > file.size() || (file.size() - offset) / rowBytes < size_t(rows))
        Fail("Truncated BMP pixels: " + path);

    RgbaImage image = AllocateImage(int32_t(width), int32_t(rows));
    for (int64_t i = 0; i < rows; ++i) {
        const uint8_t* src = file.data() + offset + size_t(i) * rowBytes;
        // With a positive height the first file row is the picture's bottom one: of 10 rows, row 0
        // goes to 9.
        const int64_t row = signedHeight > 0 ? rows - 1 - i : i;
        convert(src, image.pixels.data() + size_t(row) * size_t(width) * 4, size_t(width));
    }
    return image;
}

RgbaImage DecodeBmp24(const std::vector<uint8_t>& file, const std::string& path) {
    RgbaImage image = DecodeBmpRows(file, path, 3, true, [](const uint8_t* src, uint8_t* dst, size_t width) {
        for (size_t x = 0; x < width; ++x, src += 3, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = 255;
        }
    });
    image.hasAlpha = 0;
    return image;
}

// One channel of a bit-field pixel scaled to 0..255. The product can exceed
// 32 bits (a mask of 25 bits or more), so it is formed in 64.
struct BitField {
    uint32_t mask;
    uint32_t shift = 0;
    uint32_t max = 0;
    // A mask of 0x00FF0000 gives shift 16 and max 255. A zero mask is left alone, since it has no
    // lowest set bit to shift to.
    explicit BitField(uint32_t m) : mask(m) {
        if (mask) {
            shift = uint32_t(std::countr_zero(mask));
            max = mask >> shift;
        }
    }
    // A 5-bit channel with value 16 gives 16 * 255 / 31 = 131, rounded down. A channel without a
    // mask reads as 255, so a missing alpha mask means opaque.
    uint8_t operator()(uint32_t pixel) const {
        if (!mask) return 255;
        return uint8_t(uint64_t((pixel >> shift) & max) * 255u / max);
    }
};

RgbaImage DecodeBmpBitFields(const std::vector<uint8_t>& file, const std::string& path) {
    const uint8_t* info = file.data() + kBmpFileHeader;
    // The four masks end 56 bytes into the information header, which is why DecodeFile requires at
    // least that size. Rows need no padding, as 4-byte pixels already fill multiples of four.
    const BitField red(Le32(info + 40)), green(Le32(info + 44)), blue(Le32(info + 48)), alpha(Le32(info + 52));
    RgbaImage image = DecodeBmpRows(file, path, 4, false, [&](const uint8_t* src, uint8_t* dst, size_t width) {
        for (size_t x = 0; x < width; ++x, src += 4, dst += 4) {
            const uint32_t pixel = Le32(src);
            dst[0] = red(pixel);
            dst[1] = green(pixel);
            dst[2] = blue(pixel);
            dst[3] = alpha(pixel);
        }
    });
    image.hasAlpha = alpha.mask != 0;
    return image;
}

// ---- Everything else: stb_image ------------------------------------------

RgbaImage DecodeWithStb(const std::vector<uint8_t>& file, const std::string& path) {
    // stb_image takes the length as an int, so a larger file has to be refused before the
    // conversion.
    if (file.size() > size_t(INT_MAX)) Fail("Cannot decode texture: " + path);
    const stbi_uc* data = file.data();
    const int length = int(file.size());
    int width = 0, height = 0, channels = 0;
    // The header alone first, so that oversized pictures are refused before
    // the decoder allocates their pixels.
    // (The header query reports a top-down bitmap's height as negative.)
    if (!stbi_info_from_memory(data, length, &width, &height, &channels) ||
        !WithinLimits(std::abs(int64_t(width)), std::abs(int64_t(height))))
        Fail("Cannot decode texture: " + path);
    // The final 4 forces RGBA output, while channels still reports the file's own count, which the
    // alpha test below relies on.
    stbi_uc* decoded = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!decoded) Fail("Cannot read texture pixels: " + path);
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(decoded, decoded + size_t(width) * size_t(height) * 4);
    stbi_image_free(decoded);

    const bool bitmap = file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
    if (bitmap) {
        // Bitmaps of the common layouts come out opaque, like the system
        // bitmap loader gives them.
        for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
        image.hasAlpha = 0;
    } else {
        // Formats that carry transparency (grey + alpha, RGBA, palettes with
        // alpha) keep their alpha bytes.
        image.hasAlpha = channels == 2 || channels == 4;
    }
    return image;
}

RgbaImage DecodeFile(const std::string& path) {
    std::vector<uint8_t> file;
    const bool read = ReadFileBytes(path, &file);
    // The name decides for TGA, because the format has no signature at its start to test.
    if (EndsWithTga(path)) {
        if (!read) Fail("Missing TGA: " + path);
        return DecodeTga(file, path);
    }
    if (!read) Fail("Cannot decode texture: " + path);
    // The size test comes first so that the signature and header size can be read. Bitmaps that
    // match neither layout, such as those with a 40-byte header, go on to stb_image.
    if (file.size() >= kBmpFileHeader + 4 && file[0] == 'B' && file[1] == 'M') {
        const uint32_t infoSize = Le32(file.data() + kBmpFileHeader);
        if (infoSize >= 56 && infoSize <= 124 && file.size() >= kBmpFileHeader + infoSize) {
            const uint8_t* info = file.data() + kBmpFileHeader;
            const uint16_t bitCount = Le16(info + 14);
            const uint32_t compression = Le32(info + 16);
            if (bitCount == 24 && compression == 0) return DecodeBmp24(file, path);
            if (bitCount == 32 && compression == 3) return DecodeBmpBitFields(file, path);
        }
    }
    return DecodeWithStb(file, path);
}

} // namespace

// An exact path wins; the case-insensitive search runs only when that fails. An empty result means
// no regular file was found.
std::string LocateImageFile(const std::string& path) {
    if (path.empty()) return std::string();
    if (IsRegularFile(path)) return path;
    std::string found = FindFileIgnoringCase(path);
    return IsRegularFile(found) ? found : std::string();
}

RgbaImage MakePlaceholderImage() {
    RgbaImage image;
    image.width = 2;
    image.height = 2;
    // A 2 x 2 checker of magenta and black, all opaque.
    image.pixels = {255, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 255, 255};
    image.hasAlpha = 1;
    return image;
}

RgbaImage LoadImageRgba(const std::string& path, bool resolve) {
    std::string file = LocateImageFile(resolve ? ResolveDataPath(path.c_str()) : path);
    if (file.empty()) file = LocateImageFile("gfx/error.bmp");
    if (file.empty()) return MakePlaceholderImage();
    return DecodeFile(file);
}

// In a picture without alpha, pure black becomes transparent. Pictures that carry alpha keep
// theirs, black or not.
KsPreviewPixels LoadPreviewSkinPixels(const std::string& path) {
    RgbaImage image = LoadImageRgba(path, false);
    if (!image.hasAlpha)
        for (size_t i = 0; i < image.pixels.size(); i += 4)
            if (image.pixels[i] == 0 && image.pixels[i + 1] == 0 && image.pixels[i + 2] == 0) image.pixels[i + 3] = 0;

    // The longer side is brought down to 1024 and nothing is enlarged: 2048 x 512 becomes 1024 x
    // 256. The lower bound of 1 matters for thin pictures, as 4096 x 2 would otherwise get height
    // 0.
    const float factor = std::min(1.0f, 1024.0f / float(std::max(image.width, image.height)));
    const int32_t width = std::max(1, int32_t(float(image.width) * factor));
    const int32_t height = std::max(1, int32_t(float(image.height) * factor));
    KsPreviewPixels preview;
    preview.width = uint32_t(width);
    preview.height = uint32_t(height);
    if (width == image.width && height == image.height) {
        preview.pixels = std::move(image.pixels);
        return preview;
    }
    preview.pixels.resize(size_t(width) * size_t(height) * 4);
    for (int64_t y = 0; y < height; ++y) {
        // Takes one source pixel without blending: going from 1536 rows to 1024, row 3 reads 3 *
        // 1536 / 1024 = 4. Since y stays below height, the result stays below the source height.
        const int64_t sy = y * image.height / height;
        for (int64_t x = 0; x < width; ++x) {
            const int64_t sx = x * image.width / width;
            const uint8_t* src = image.pixels.data() + size_t(sy * image.width + sx) * 4;
            std::copy(src, src + 4, preview.pixels.data() + size_t(y * width + x) * 4);
        }
    }
    return preview;
}
