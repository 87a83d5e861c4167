// Small picture files written by the tests themselves: BMP and TGA encoders
// for RGBA pictures (top row first) and a PNG writer through stb.
#pragma once
#include <stb_image_write.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

using Pixels = std::vector<uint8_t>; // RGBA, top row first

inline void PutLe16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void PutLe32(std::string& s, uint32_t v) {
    PutLe16(s, v & 0xFFFF);
    PutLe16(s, v >> 16);
}

// BMP file and information headers. The information header is `infoSize`
// bytes: the 40-byte core, then (when it is at least 56 bytes) the four channel
// masks, then zeros.
inline std::string BmpHeaders(uint32_t infoSize, int32_t width, int32_t height, uint16_t bits,
                              uint32_t compression, uint32_t pixelBytes,
                              std::array<uint32_t, 4> masks = {0, 0, 0, 0}) {
    // The common 40-byte layout keeps bit-field masks (three) after the header.
    const uint32_t extra = (infoSize == 40 && compression == 3) ? 12 : 0;
    std::string s = "BM";
    PutLe32(s, 14 + infoSize + extra + pixelBytes);
    PutLe32(s, 0);
    PutLe32(s, 14 + infoSize + extra);
    PutLe32(s, infoSize);
    PutLe32(s, uint32_t(width));
    PutLe32(s, uint32_t(height));
    PutLe16(s, 1);
    PutLe16(s, bits);
    PutLe32(s, compression);
    PutLe32(s, pixelBytes);
    PutLe32(s, 2835);
    PutLe32(s, 2835);
    PutLe32(s, 0);
    PutLe32(s, 0);
    if (infoSize >= 56)
        for (uint32_t m : masks) PutLe32(s, m);
    s.resize(14 + infoSize, '\0');
    if (extra)
        for (int i = 0; i < 3; ++i) PutLe32(s, masks[i]);
    return s;
}

// A 24-bit uncompressed BMP; bottom row first unless `topDown` (negative height).
inline std::string Bmp24(uint32_t infoSize, int32_t width, int32_t height, const Pixels& rgba,
                         bool topDown = false) {
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    std::string data;
    for (int32_t i = 0; i < height; ++i) {
        const int32_t row = topDown ? i : height - 1 - i;
        std::string line;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = rgba.data() + (size_t(row) * width + x) * 4;
            line += char(p[2]);
            line += char(p[1]);
            line += char(p[0]);
        }
        line.resize(rowBytes, '\0');
        data += line;
    }
    return BmpHeaders(infoSize, width, topDown ? -height : height, 24, 0, uint32_t(data.size())) + data;
}

// A 32-bit bit-field BMP (compression 3) with 8-bit channels at the places
// the masks give (each mask 0 or 8 contiguous bits), bottom row first.
inline std::string Bmp32Fields(uint32_t infoSize, int32_t width, int32_t height, const Pixels& rgba,
                               std::array<uint32_t, 4> masks) {
    std::string data;
    for (int32_t i = 0; i < height; ++i) {
        const int32_t row = height - 1 - i;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = rgba.data() + (size_t(row) * width + x) * 4;
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
                if (masks[c]) v |= uint32_t(p[c]) << __builtin_ctz(masks[c]);
            PutLe32(data, v);
        }
    }
    return BmpHeaders(infoSize, width, height, 32, 3, uint32_t(data.size()), masks) + data;
}

// The 18-byte TGA header.
inline std::string TgaHeader(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth,
                             uint8_t descriptor, uint8_t idLength = 0, uint8_t colorMapType = 0) {
    std::string s;
    s += char(idLength);
    s += char(colorMapType);
    s += char(imageType);
    s.append(9, '\0');
    PutLe16(s, width);
    PutLe16(s, height);
    s += char(depth);
    s += char(descriptor);
    return s;
}

// One pixel in TGA order (B, G, R[, A]).
inline std::string TgaPixel(const uint8_t* rgba, int bytesPerPixel) {
    std::string s;
    s += char(rgba[2]);
    s += char(rgba[1]);
    s += char(rgba[0]);
    if (bytesPerPixel == 4) s += char(rgba[3]);
    return s;
}

// An uncompressed TGA whose file order follows the descriptor (bit 5 top
// row first, bit 4 right to left).
inline std::string TgaRaw(uint16_t width, uint16_t height, int bytesPerPixel, uint8_t descriptor,
                          const Pixels& rgba) {
    std::string s = TgaHeader(2, width, height, uint8_t(bytesPerPixel * 8), descriptor);
    for (int i = 0; i < height; ++i) {
        const int row = (descriptor & 0x20) ? i : height - 1 - i;
        for (int j = 0; j < width; ++j) {
            const int column = (descriptor & 0x10) ? width - 1 - j : j;
            s += TgaPixel(rgba.data() + (size_t(row) * width + column) * 4, bytesPerPixel);
        }
    }
    return s;
}

// A PNG of the given channel count (1..4) written by stb.
inline std::string Png(int width, int height, int channels, const std::vector<uint8_t>& data) {
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* bytes, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), size_t(size));
        },
        &out, width, height, channels, data.data(), width * channels);
    return out;
}

} // namespace kstest
