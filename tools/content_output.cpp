/*
 * Encodes pictures, sounds and text in memory and stores them under one root folder. The encoders
 * end in Output::Bytes, which alone makes folders, opens files and counts them, so a failed
 * encoding leaves the disk untouched. The colour and noise functions at the end depend only on
 * their arguments, so equal seeds repeat the same picture.
 */
#include "content_output.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "render/bmp_file_format.h"

namespace content {

// Replaces an existing file. The count rises only after a write that reported no error, and
// writing one path twice counts two.
void Output::Bytes(std::string_view rel, const std::vector<uint8_t>& bytes)
{
    std::filesystem::path p = root_ / std::filesystem::path(std::string(rel));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("Cannot write " + p.string());
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("Cannot write " + p.string());
    ++files_;
}

// The stream is binary, so a newline stays the single byte it is in the text on every platform.
void Output::Text(std::string_view rel, std::string_view text)
{
    Bytes(rel, std::vector<uint8_t>(text.begin(), text.end()));
}

void Output::Bmp24(std::string_view rel, const Image& img)
{
    ks::ByteWriter w;
    WriteBmp24(w, img.width, img.height, img.rgba);
    Bytes(rel, w);
}

void Output::Bmp32(std::string_view rel, const Image& img)
{
    ks::ByteWriter w;
    WriteBmp32(w, img.width, img.height, img.rgba);
    Bytes(rel, w);
}

static void AppendBytes(void* ctx, void* data, int size)
{
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    auto* p = static_cast<uint8_t*>(data);
    v->insert(v->end(), p, p + size);
}

void Output::Png(std::string_view rel, const Image& img)
{
    std::vector<uint8_t> out;
    if (!stbi_write_png_to_func(AppendBytes, &out, img.width, img.height, 4, img.rgba.data(), img.width * 4))
        throw std::runtime_error("PNG encoding failed");
    Bytes(rel, out);
}

// Colour type 3: one palette index a pixel, the palette's alpha in tRNS.
void Output::PalettedPng(std::string_view rel, int width, int height, const std::vector<uint8_t>& indices,
                         const std::vector<uint32_t>& paletteArgb)
{
    // An index is one byte, hence at most 256 colours, and the row slices below need exactly width
    // x height indices.
    if (paletteArgb.empty() || paletteArgb.size() > 256 || indices.size() != size_t(width) * size_t(height))
        throw std::runtime_error("Invalid paletted picture");
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&out](const char* type, const std::vector<uint8_t>& data) {
        const uint32_t length = uint32_t(data.size());
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(length >> shift));
        // Taken after the length field, because the checksum covers the type and the data but not
        // the length.
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        const uint32_t crc = stbiw__crc32(out.data() + start, int(out.size() - start));
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(crc >> shift));
    };
    std::vector<uint8_t> header;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(v >> shift));
    header.insert(header.end(), {8, 3, 0, 0, 0});   // 8-bit indices, colour type 3, no interlace
    std::vector<uint8_t> palette, alpha;
    for (uint32_t c : paletteArgb) {
        // 0x80FF4000 becomes FF 40 00 here and 80 in the alpha list; entries of the two are
        // matched by position.
        palette.insert(palette.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        alpha.push_back(uint8_t(c >> 24));
    }
    std::vector<uint8_t> rows;
    for (int y = 0; y < height; ++y) {
        // Every row starts with its filter byte, so a 4 x 2 picture packs 10 bytes.
        rows.push_back(0);   // no filter
        rows.insert(rows.end(), indices.begin() + ptrdiff_t(y) * width, indices.begin() + ptrdiff_t(y + 1) * width);
    }
    int packedLength = 0;
    unsigned char* packed = stbi_zlib_compress(rows.data(), int(rows.size()), &packedLength, 8);
    if (!packed) throw std::runtime_error("PNG encoding failed");
    std::vector<uint8_t> data(packed, packed + packedLength);
    STBIW_FREE(packed);
    chunk("IHDR", header);
    chunk("PLTE", palette);
    chunk("tRNS", alpha);
    chunk("IDAT", data);
    chunk("IEND", {});
    Bytes(rel, out);
}

void Output::Wav(std::string_view rel, const std::vector<int16_t>& samples, int rate, int channels)
{
    ks::ByteWriter w;
    // The 36 added below is 4 for WAVE, 8 + 16 for the fmt chunk and 8 for the data header. At
    // 22050 Hz stereo the byte rate is 88200 and a frame takes 4 bytes.
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    w.Text("RIFF"); w.U32(36 + dataBytes); w.Text("WAVE");
    w.Text("fmt "); w.U32(16); w.U16(1); w.U16(uint16_t(channels)); w.U32(uint32_t(rate));
    w.U32(uint32_t(rate * channels * 2)); w.U16(uint16_t(channels * 2)); w.U16(16);
    w.Text("data"); w.U32(dataBytes);
    for (int16_t s : samples) w.I16(s);
    Bytes(rel, w);
}

// Products wrap modulo 2^32, and the added constants give b and c a share even when they are 0.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15; h *= 0x2C1B3C6Du; h ^= h >> 12; h *= 0x297A2D39u; h ^= h >> 15;
    return h;
}

// 24 bits fit a float exactly, so both 0 and 1 can be returned.
float HashUnit(uint32_t a, uint32_t b, uint32_t c) { return float(Hash(a, b, c) & 0xFFFFFF) / float(0xFFFFFF); }

float ValueNoise(float x, float y, uint32_t seed)
{
    // Floor rather than truncation keeps cells even below zero: x = -0.25 gives cell -1 and tx
    // 0.75.
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    // Smoothstep flattens the slope at cell borders, which softens the grid: 0.25 becomes 0.0625 *
    // 2.5 = 0.15625.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float a = HashUnit(uint32_t(ix), uint32_t(iy), seed), b = HashUnit(uint32_t(ix + 1), uint32_t(iy), seed);
    float c = HashUnit(uint32_t(ix), uint32_t(iy + 1), seed), d = HashUnit(uint32_t(ix + 1), uint32_t(iy + 1), seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

uint32_t Argb(int r, int g, int b, int a)
{
    auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// Alpha passes unchanged. Argb clamps the rest, so 200 at f = 1.5 gives 300 and is stored as 255.
uint32_t Shade(uint32_t argb, float f)
{
    return Argb(int(float((argb >> 16) & 255) * f), int(float((argb >> 8) & 255) * f), int(float(argb & 255) * f),
                int(argb >> 24));
}

} // namespace content
