// File output of the content generator: every file goes through here so the
// generator writes exactly the same bytes on every run.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binary_io.h"

namespace content {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}
    uint8_t* At(int x, int y) { return rgba.data() + (size_t(y) * width + x) * 4; }
    void Set(int x, int y, uint32_t argb) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = At(x, y);
        p[0] = uint8_t(argb >> 16); p[1] = uint8_t(argb >> 8); p[2] = uint8_t(argb); p[3] = uint8_t(argb >> 24);
    }
    void Fill(int x0, int y0, int x1, int y1, uint32_t argb) {
        for (int y = y0; y < y1; ++y) for (int x = x0; x < x1; ++x) Set(x, y, argb);
    }
};

class Output {
public:
    explicit Output(std::filesystem::path root) : root_(std::move(root)) {}
    const std::filesystem::path& Root() const { return root_; }

    void Bytes(std::string_view rel, const std::vector<uint8_t>& bytes);
    void Bytes(std::string_view rel, const ks::ByteWriter& w) { Bytes(rel, w.bytes); }
    void Text(std::string_view rel, std::string_view text);
    void Bmp24(std::string_view rel, const Image& img);
    void Bmp32(std::string_view rel, const Image& img);
    void Png(std::string_view rel, const Image& img);
    // A paletted PNG (8-bit indices, row by row) whose palette entries carry
    // their own alpha (0xAARRGGBB).
    void PalettedPng(std::string_view rel, int width, int height, const std::vector<uint8_t>& indices,
                     const std::vector<uint32_t>& paletteArgb);
    // 16-bit PCM, mono or stereo interleaved.
    void Wav(std::string_view rel, const std::vector<int16_t>& samples, int rate, int channels);

    int FilesWritten() const { return files_; }

private:
    std::filesystem::path root_;
    int files_ = 0;
};

// Small deterministic hash-noise helpers (no global state).
uint32_t Hash(uint32_t a, uint32_t b = 0, uint32_t c = 0);
float HashUnit(uint32_t a, uint32_t b = 0, uint32_t c = 0);   // 0..1
float ValueNoise(float x, float y, uint32_t seed);             // smooth 0..1
uint32_t Argb(int r, int g, int b, int a = 255);
uint32_t Shade(uint32_t argb, float f);                         // scales r, g, b

} // namespace content
