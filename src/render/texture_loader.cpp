/*
 * Turns image files into texture handles and can reload the registered ones in place. LoadTexture
 * fills a TextureSource, LoadTextureWithMask sends it through PrepareTextureImage and uploads the
 * pixels, and the registry keeps the source so that RefreshOverriddenTextures can run the same
 * path again. The intro logo and the finish digits go straight to CreateTextureHandle without an
 * entry, so a refresh passes them by.
 */
#include "render/texture_loader.h"

#include "platform/data_paths.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

std::map<TextureHandle*, TextureSource> gTextureRegistry;

// Cells are absolute sheet pixels, and neighbours may overlap: [174, 310) and [305, 467) share
// five columns. A cell can therefore hold a sliver of the next digit, which the component search
// in CutFinishDigits drops.
const FINISH_DIGIT_CELL kFinishDigitCells[10] = {
    {0, 649, 156, 907},    {174, 651, 310, 906}, {305, 649, 467, 906}, {464, 649, 625, 907},
    {618, 651, 784, 906},  {778, 652, 940, 907}, {935, 649, 1089, 907}, {1092, 651, 1250, 906},
    {0, 963, 153, 1223},   {153, 962, 309, 1223},
};

// ---- Pixel work -------------------------------------------------------------

void ApplyAlphaMask(RgbaImage& image, const RgbaImage& mask) {
    const int32_t w = image.width, h = image.height;
    const int32_t mw = mask.width, mh = mask.height;
    // An empty image or mask leaves the alpha as it was, and the clamps below need an upper bound
    // of at least 0.
    if (w <= 0 || h <= 0 || mw <= 0 || mh <= 0) return;
    auto m = [&](int32_t x, int32_t y) -> float {
        x = std::clamp(x, 0, mw - 1);
        y = std::clamp(y, 0, mh - 1);
        return float(mask.pixels[(size_t(y) * size_t(mw) + size_t(x)) * 4]);
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t& alpha = image.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3];
            // Equal sizes take the mask value exactly, without going through floats.
            if (mw == w && mh == h) {
                alpha = mask.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                continue;
            }
            // Maps pixel centre to pixel centre. With a mask 2 wide and an image 4 wide, x = 1
            // gives 1.5 * 2 / 4 - 0.5 = 0.25, so three quarters of mask column 0 and one quarter
            // of column 1.
            const float sx = (float(x) + 0.5f) * float(mw) / float(w) - 0.5f;
            const float sy = (float(y) + 0.5f) * float(mh) / float(h) - 0.5f;
            // Floor, not a plain cast, because sx can be negative at the left edge: -0.25 must
            // give column -1 with weight 0.75, and m() then clamps that column to 0.
            const float fx0 = std::floor(sx), fy0 = std::floor(sy);
            const int32_t x0 = int32_t(fx0), y0 = int32_t(fy0);
            const float fx = sx - fx0, fy = sy - fy0;
            const float top = m(x0, y0) * (1.0f - fx) + m(x0 + 1, y0) * fx;
            const float bottom = m(x0, y0 + 1) * (1.0f - fx) + m(x0 + 1, y0 + 1) * fx;
            // Adding 0.5 makes the truncating cast round to nearest; the cap keeps a full 255 from
            // going over.
            alpha = uint8_t(std::min(255.0f, bottom * fy + top * (1.0f - fy) + 0.5f));
        }
}

void KeyBlackTransparent(RgbaImage& image) {
    // Testing i + 3 skips an incomplete last pixel and copes with an empty buffer, where size() -
    // 3 would wrap.
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4)
        if (image.pixels[i] == 0 && image.pixels[i + 1] == 0 && image.pixels[i + 2] == 0) image.pixels[i + 3] = 0;
}

void ShrinkToMaxSize(RgbaImage& image, int32_t maxSize) {
    const int32_t w = image.width, h = image.height;
    const int32_t larger = std::max(w, h);
    if (maxSize == 0 || maxSize >= larger) return;
    const double scale = double(maxSize) / double(larger);
    // 1024 x 300 with a cap of 256 has scale 0.25 and becomes 256 x 75. The lower bound of 1
    // matters for thin pictures: 1024 x 2 would otherwise get height 0.
    const int32_t nw = std::max(1, int32_t(double(w) * scale));
    const int32_t nh = std::max(1, int32_t(scale * double(h)));
    std::vector<uint8_t> out(size_t(nw) * size_t(nh) * 4);
    for (int64_t j = 0; j < nh; ++j) {
        // Spans meet without gap or overlap: 5 rows shrunk to 2 give [0, 2) and [2, 5). As a
        // non-empty picture never grows here, each span holds at least one source row, which keeps
        // the divisor n above 0.
        const int64_t y0 = j * h / nh, y1 = (j + 1) * h / nh;
        for (int64_t i = 0; i < nw; ++i) {
            const int64_t x0 = i * w / nw, x1 = (i + 1) * w / nw;
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    const uint8_t* p = image.pixels.data() + size_t(y * w + x) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            const uint64_t n = uint64_t((x1 - x0) * (y1 - y0));
            uint8_t* d = out.data() + size_t(j * nw + i) * 4;
            // Each channel is averaged by itself, so the colour of transparent pixels counts as
            // much as that of opaque ones.
            for (int c = 0; c < 4; ++c) d[c] = uint8_t(sum[c] / n);
        }
    }
    image.width = nw;
    image.height = nh;
    image.pixels = std::move(out);
}

// ---- Loading ------------------------------------------------------------------

RgbaImage PrepareTextureImage(const TextureSource& source) {
    RgbaImage image = LoadImageRgba(source.file, true);
    bool useMask = false;
    // Existence is asked of the resolved paths, so the caller must have filled them in; the load
    // itself is given the unresolved name.
    if (LocateImageFile(source.resolvedFile).empty()) {
        image.hasAlpha = 1; // the placeholder stays as it is
    } else if (!source.maskFile.empty()) {
        useMask = !LocateImageFile(source.resolvedMaskFile).empty();
    }
    if (useMask) ApplyAlphaMask(image, LoadImageRgba(source.maskFile, true));
    if (source.blackTransparent && source.maskFile.empty() && !image.hasAlpha) KeyBlackTransparent(image);
    ShrinkToMaxSize(image, source.maxSize);
    return image;
}

TextureHandle* LoadTextureWithMask(const TextureSource& source) {
    RgbaImage image = PrepareTextureImage(source);
    // The pixels belong to the local image and are gone after the return, so the upload must be
    // finished with them by then.
    return CreateTextureHandle(uint32_t(image.width), uint32_t(image.height), image.pixels.data(), source.texelUvs,
                               source.alphaMipmaps);
}

// Drops only the map entry; it does not free the handle.
static void EraseRegistryEntry(TextureHandle* handle) { gTextureRegistry.erase(handle); }

TextureHandle* LoadTexture(const char* path, const char* maskPath, bool texelUvs, bool blackTransparent,
                           bool alphaMipmaps, int32_t maxSize) {
    TextureSource source;
    source.file = path ? path : "";
    source.maskFile = maskPath ? maskPath : "";
    source.resolvedFile = ResolveDataPath(source.file.c_str());
    source.resolvedMaskFile = source.maskFile.empty() ? std::string() : ResolveDataPath(source.maskFile.c_str());
    source.texelUvs = texelUvs;
    source.blackTransparent = blackTransparent;
    source.alphaMipmaps = alphaMipmaps;
    source.maxSize = maxSize;
    TextureHandle* handle = LoadTextureWithMask(source);
    gTextureRegistry[handle] = std::move(source);
    // Set here and not in LoadTextureWithMask, so the temporary handle of a refresh does not get
    // this callback and its release does not alter the map being iterated.
    handle->release = EraseRegistryEntry;
    return handle;
}

void RefreshOverriddenTextures() {
    for (auto& [handle, entry] : gTextureRegistry) {
        std::string file = ResolveDataPath(entry.file.c_str());
        std::string mask = entry.maskFile.empty() ? std::string() : ResolveDataPath(entry.maskFile.c_str());
        // Only the resolved paths are compared, so a file rewritten under the same path is not
        // loaded again.
        if (file == entry.resolvedFile && mask == entry.resolvedMaskFile) continue;
        // The new paths go into the load, so that "is the file there" is asked
        // of the file that is actually read.
        TextureSource updated = entry;
        updated.resolvedFile = std::move(file);
        updated.resolvedMaskFile = std::move(mask);
        TextureHandle* fresh = LoadTextureWithMask(updated);
        handle->id = fresh->id;
        handle->width = fresh->width;
        handle->height = fresh->height;
        ReleaseTextureHandle(fresh);
        // Stored last: if the load throws, the entry keeps its old paths and the next refresh
        // tries it again.
        entry = std::move(updated);
    }
}

TextureHandle* LoadIntroLogoTexture() {
    RgbaImage tiles[3];
    const char* names[3] = {"gfx/devlogo2a.bmp", "gfx/devlogo2b.bmp", "gfx/devlogo2c.bmp"};
    for (int t = 0; t < 3; ++t) {
        tiles[t] = LoadImageRgba(names[t], true);
        // Tile 0 sets the size that the other two must match.
        if (tiles[t].width != tiles[0].width || tiles[t].height != tiles[0].height)
            throw std::runtime_error("Logo tile dimensions differ");
    }
    const size_t w = size_t(tiles[0].width), h = size_t(tiles[0].height);
    std::vector<uint8_t> joined(w * 3 * h * 4);
    // Copies row by row because a joined row is three tiles long. With w = 100, row 2 of tile 1
    // starts at pixel 2 * 300 + 100 = 700, byte 2800.
    for (size_t t = 0; t < 3; ++t)
        for (size_t r = 0; r < h; ++r)
            std::copy_n(tiles[t].pixels.data() + r * w * 4, w * 4, joined.data() + (r * w * 3 + t * w) * 4);
    return CreateTextureHandle(uint32_t(w * 3), uint32_t(h), joined.data(), false, false);
}

// ---- Finish digits --------------------------------------------------------------

std::vector<RgbaImage> CutFinishDigits(const RgbaImage& sheet) {
    std::vector<RgbaImage> digits;
    // The cell table fits only this sheet size, and without alpha there is nothing to tell a digit
    // from its background.
    if (sheet.width != kFontSheetSize || sheet.height != kFontSheetSize || !sheet.hasAlpha) return digits;
    for (const FINISH_DIGIT_CELL& cell : kFinishDigitCells) {
        const int32_t w = cell.x1 - cell.x0, h = cell.y1 - cell.y0;
        auto sheetPixel = [&](int32_t x, int32_t y) {
            return sheet.pixels.data() + (size_t(cell.y0 + y) * size_t(sheet.width) + size_t(cell.x0 + x)) * 4;
        };
        auto solid = [&](int32_t x, int32_t y) { return sheetPixel(x, y)[3] >= 128; };

        // Largest 8-connected solid component; of equal ones the first found.
        std::vector<uint8_t> reached(size_t(w) * size_t(h), 0);
        std::vector<int32_t> best, component;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (!solid(x, y) || reached[size_t(y) * w + x]) continue;
                component.assign(1, y * w + x);
                reached[size_t(y) * w + x] = 1;
                // The component list doubles as the flood-fill queue: next walks it while
                // neighbours are appended. It must stay an index, since push_back can move the
                // storage.
                for (size_t next = 0; next < component.size(); ++next) {
                    const int32_t cx = component[next] % w, cy = component[next] / w;
                    for (int32_t ny = std::max(0, cy - 1); ny <= std::min(h - 1, cy + 1); ++ny)
                        for (int32_t nx = std::max(0, cx - 1); nx <= std::min(w - 1, cx + 1); ++nx) {
                            if (reached[size_t(ny) * w + nx] || !solid(nx, ny)) continue;
                            // Marked when queued rather than when visited, so that no pixel enters
                            // the list twice.
                            reached[size_t(ny) * w + nx] = 1;
                            component.push_back(ny * w + nx);
                        }
                }
                // The strict comparison keeps the first of equal components; the list swapped out
                // is overwritten by the next assign.
                if (component.size() > best.size()) best.swap(component);
            }
        if (best.empty()) throw std::runtime_error("Missing finish digit silhouette");

        std::vector<uint8_t> kept(size_t(w) * size_t(h), 0);
        for (int32_t index : best) kept[size_t(index)] = 1;
        RgbaImage digit;
        // Four pixels on each side: the first cell, 156 x 258, becomes 164 x 266.
        digit.width = w + 8;
        digit.height = h + 8;
        digit.pixels.assign(size_t(digit.width) * size_t(digit.height) * 4, 0);
        digit.hasAlpha = 1;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                bool copy = kept[size_t(y) * w + x] != 0;
                // A non-solid pixel is kept when one of its eight neighbours belongs to the shape,
                // which saves one pixel of soft edge. Solid pixels of other components are left
                // out, as is everything farther away.
                if (!copy && !solid(x, y))
                    for (int32_t ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1) && !copy; ++ny)
                        for (int32_t nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1) && !copy; ++nx)
                            copy = kept[size_t(ny) * w + nx] != 0;
                if (copy)
                    std::copy_n(sheetPixel(x, y), 4,
                                digit.pixels.data() + (size_t(y + 4) * size_t(digit.width) + size_t(x + 4)) * 4);
            }
        digits.push_back(std::move(digit));
    }
    return digits;
}

std::vector<TextureHandle*> LoadFinishDigitTextures() {
    std::vector<TextureHandle*> handles;
    for (const RgbaImage& digit : CutFinishDigits(LoadImageRgba("gfx/ks_font.bmp", true))) {
        try {
            handles.push_back(CreateTextureHandle(uint32_t(digit.width), uint32_t(digit.height),
                                                  digit.pixels.data(), false, true));
        } catch (...) {
            // The caller never receives the vector when an upload throws, so the handles made so
            // far are released here.
            for (TextureHandle* handle : handles) ReleaseTextureHandle(handle);
            throw;
        }
    }
    return handles;
}
