// Image decoding: every picture the game shows becomes plain 8-bit RGBA here
// before it turns into a texture.
//
// LoadImageRgba picks a decoder by file name and header:
//   - ".tga" (any case): our TGA reader, uncompressed (type 2) and run-length
//     encoded (type 10) true-colour, 24 or 32 bits; its errors are final.
//   - "BM" with an information header of 56..124 bytes, 24-bit uncompressed or
//     32-bit bit fields: our BMP readers.
//   - any other BMP: stb_image, alpha forced to 255 (flag 0).
//   - everything else (PNG, JPEG, ...): stb_image.
// A missing file is never an error: "gfx/error.bmp" takes its place, and when
// that is missing too, a built-in 2x2 magenta/black picture.
//
// Headers that declare more than kImageMaxSide per side or kImageMaxPixels in
// all are refused before any pixel memory is allocated, and a file too short
// for the pixels its header declares is refused before allocation as well.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Pixels per side and pixels in all that any decoded picture may have.
constexpr int32_t kImageMaxSide = 0x4000;      // 16,384
constexpr int64_t kImageMaxPixels = 0x2000000; // 33,554,432

struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // width * height * 4: R, G, B, A, top row first
    // 1 when the alpha bytes are the picture's own (32-bit TGA, BMP with an
    // alpha mask, a format with transparency, the placeholder); 0 when the
    // decoder set every alpha to 255. Black keying skips images with it set.
    uint8_t hasAlpha = 0;
};

// The car preview's copy of a skin (no alpha flag).
struct KsPreviewPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // RGBA, top row first
};

// Decodes a picture. With `resolve` the path first goes through
// ResolveDataPath (normalisation and the level's overrides); without it the
// path is used as given. Either way a name that misses on disk is retried
// ignoring letter case. Throws runtime_error with the decoders' messages:
//   "Missing TGA: <path>", "Unsupported TGA: <path>", "Truncated TGA",
//   "Invalid TGA packet", "Invalid TGA dimensions: <path>",
//   "Invalid BMP dimensions: <path>", "Truncated BMP pixels: <path>",
//   "Cannot decode texture: <path>", "Cannot read texture pixels: <path>"
// where <path> is the file actually opened. Safe on any thread when `resolve`
// is clear (no shared state is read).
RgbaImage LoadImageRgba(const std::string& path, bool resolve);

// The file that LoadImageRgba opens for an already resolved path: the path
// itself when it is a regular file, else a regular file matching it when
// letter case is ignored, else "".
std::string LocateImageFile(const std::string& path);

// The 2x2 placeholder: magenta, black / black, magenta, alpha flag 1.
RgbaImage MakePlaceholderImage();

// Pixels of a car skin for the preview (worker thread): the file as given,
// black keyed unless it has its own alpha, shrunk by nearest neighbour so that
// its larger side is at most 1024.
KsPreviewPixels LoadPreviewSkinPixels(const std::string& path);
