/*
 * Writes RGBA pixels as 24 or 32 bit BMP files and reads both kinds back into top-down RGBA. The
 * writers share one header routine and then emit rows from the bottom up, with blue first in each
 * pixel. The reader checks the header fields before it sizes the image, then turns rows and
 * channels back, using the file's own masks for 32 bit pixels.
 */
#include "render/bmp_file_format.h"

#include <cstdlib>

static void WriteHeaders(ks::ByteWriter& w, int width, int height, int bits, uint32_t pixelBytes)
{
    uint32_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
    w.U8('B'); w.U8('M');
    w.U32(offset + pixelBytes);
    w.U32(0);
    w.U32(offset);
    w.U32(kBmpInfoHeaderSize);
    w.I32(width);
    w.I32(height);                          // positive: bottom row first
    w.U16(1);
    w.U16(uint16_t(bits));
    // 3 announces the channel masks written below, 0 plain uncompressed pixels.
    w.U32(bits == 32 ? 3 : 0);
    w.U32(pixelBytes);
    w.I32(2835); w.I32(2835);               // 72 dpi
    w.U32(0); w.U32(0);
    if (bits == 32) { w.U32(0x00FF0000); w.U32(0x0000FF00); w.U32(0x000000FF); w.U32(0xFF000000); }
    else { w.U32(0); w.U32(0); w.U32(0); w.U32(0); }
    w.U32(0x73524742);                      // "sRGB"
    w.Zeros(36 + 12);                       // end points and gamma
}

void WriteBmp24(ks::ByteWriter& w, int width, int height, const std::vector<uint8_t>& rgba)
{
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, so the stride is 16
    // with one zero byte.
    uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    WriteHeaders(w, width, height, 24, stride * uint32_t(height));
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = rgba.data() + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) { w.U8(row[x * 4 + 2]); w.U8(row[x * 4 + 1]); w.U8(row[x * 4]); }
        w.Zeros(stride - uint32_t(width) * 3);
    }
}

void WriteBmp32(ks::ByteWriter& w, int width, int height, const std::vector<uint8_t>& rgba)
{
    WriteHeaders(w, width, height, 32, uint32_t(width) * uint32_t(height) * 4);
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = rgba.data() + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            w.U8(row[x * 4 + 2]); w.U8(row[x * 4 + 1]); w.U8(row[x * 4]); w.U8(row[x * 4 + 3]);
        }
    }
}

// Scales a masked channel to 0..255. With mask 0xF800 the shift is 11 and the maximum 31, so a
// field of 16 gives 131. A missing mask gives 255, which makes pixels without alpha opaque.
static uint8_t Channel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0) return 255;
    int s = 0;
    while (!((mask >> s) & 1)) ++s;
    uint32_t m = mask >> s;
    return uint8_t(((pixel >> s) & m) * 255 / m);
}

bool ReadBmp(ks::ByteReader& r, BMP_IMAGE& out)
{
    out = {};
    if (r.U8() != 'B' || r.U8() != 'M') return false;
    r.Skip(8);
    uint32_t offset = r.U32();
    uint32_t infoSize = r.U32();
    // At least 56 bytes, so that the four masks read below lie inside the header.
    if (!r.ok || infoSize < 56 || infoSize > 124) return false;
    int32_t width = r.I32();
    int32_t height = r.I32();
    r.U16();
    uint16_t bits = r.U16();
    uint32_t compression = r.U32();
    r.Skip(20);
    uint32_t masks[4] = {r.U32(), r.U32(), r.U32(), r.U32()};
    if (!r.ok || width < 1 || width > 16384 || height == 0 || std::abs(height) > 16384) return false;
    bool b24 = bits == 24 && compression == 0;
    bool b32 = bits == 32 && compression == 3;
    if (!b24 && !b32) return false;
    int rows = std::abs(height);
    size_t pos = r.Position();
    // The reader only moves forward here, so pixel data cannot start before the end of the fields
    // already read.
    if (offset < pos) return false;
    r.Skip(offset - pos);
    out.width = width;
    out.height = rows;
    out.hasAlpha = b32 && masks[3] != 0;
    out.rgba.assign(size_t(width) * rows * 4, 0);
    uint32_t stride = b24 ? ((uint32_t(width) * 3 + 3) & ~3u) : uint32_t(width) * 4;
    for (int fileRow = 0; fileRow < rows; ++fileRow) {
        // A positive height stores the bottom row first: with 3 rows, file row 0 goes to y = 2. A
        // negative height is already top-down.
        int y = height > 0 ? rows - 1 - fileRow : fileRow;
        uint8_t* dst = out.rgba.data() + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            if (b24) {
                uint8_t b = r.U8(), g = r.U8(), rr = r.U8();
                dst[x * 4] = rr; dst[x * 4 + 1] = g; dst[x * 4 + 2] = b; dst[x * 4 + 3] = 255;
            } else {
                uint32_t p = r.U32();
                for (int c = 0; c < 4; ++c) dst[x * 4 + c] = Channel(p, masks[c]);
            }
        }
        if (b24) r.Skip(stride - uint32_t(width) * 3);
    }
    // Pixel reads are not checked one by one; on false, out may hold a partly read image.
    return r.ok;
}
