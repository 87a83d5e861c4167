// The two BMP layouts that the game's own BMP reader decodes: 24-bit pixels
// and 32-bit bit-field pixels with an alpha mask, both with a 108-byte
// information header. Pixels are RGBA, top row first.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/binary_io.h"

constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpInfoHeaderSize = 108;

// 24-bit, compression 0; the alpha bytes of `rgba` are ignored.
void WriteBmp24(ks::ByteWriter& w, int width, int height, const std::vector<uint8_t>& rgba);
// 32-bit, compression 3 with masks R 0x00FF0000, G 0x0000FF00, B 0x000000FF, A 0xFF000000.
void WriteBmp32(ks::ByteWriter& w, int width, int height, const std::vector<uint8_t>& rgba);

// Decodes the two layouts above (any height sign); false for anything else.
struct BMP_IMAGE {
    int width = 0, height = 0;
    bool hasAlpha = false;
    std::vector<uint8_t> rgba;
};
bool ReadBmp(ks::ByteReader& r, BMP_IMAGE& out);
