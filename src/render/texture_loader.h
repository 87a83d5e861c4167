// Texture loading: image files become TextureHandles with an optional alpha
// mask file, optional black-as-transparent keying and an optional size cap.
// Textures made by LoadTexture are registered with their source, so that when
// a level's override folders change (IndexLevelOverrides) the pixels of live
// textures can be swapped in place without their holders noticing.
//
// Also here: the joined intro logo and the ten finish digits cut out of the
// font sheet "gfx/ks_font.bmp".
//
// Main thread only: gTextureRegistry has no lock.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "render/image_decode.h"
#include "render/renderer.h"

struct TextureSource {
    std::string file;             // data path given by the caller
    std::string maskFile;         // data path of the alpha mask, "" for none
    std::string resolvedFile;     // ResolveDataPath(file) when last loaded
    std::string resolvedMaskFile; // ResolveDataPath(maskFile) when last loaded, "" without a mask
    bool texelUvs = false;        // handed to CreateTextureHandle
    bool blackTransparent = false;// pure black becomes transparent (see PrepareTextureImage)
    bool alphaMipmaps = false;    // handed to CreateTextureHandle
    int32_t maxSize = 0;          // 0: no cap; else the larger side is shrunk to this
};

// Every texture made by LoadTexture that is still referenced, with its source.
extern std::map<TextureHandle*, TextureSource> gTextureRegistry;

// A registered texture with one reference. A null mask path means no mask. The
// handle's release callback removes the registry entry. Decoder errors and "No
// renderer" pass through; nothing is registered then.
TextureHandle* LoadTexture(const char* path, const char* maskPath, bool texelUvs = false,
                           bool blackTransparent = false, bool alphaMipmaps = false, int32_t maxSize = 0);

// A new, unregistered texture for a source whose resolved paths are filled in.
TextureHandle* LoadTextureWithMask(const TextureSource& source);

// The pixels LoadTextureWithMask uploads:
//   1. LoadImageRgba(file, resolved). A missing resolved file gives the
//      placeholder with its alpha flag set and no mask.
//   2. A mask whose resolved file exists: its red channel becomes the alpha
//      (bilinearly stretched when the sizes differ, ApplyAlphaMask).
//   3. Black keying: only with blackTransparent, no mask named (a named but
//      missing mask blocks it too) and the image's alpha flag clear.
//   4. The size cap (ShrinkToMaxSize).
RgbaImage PrepareTextureImage(const TextureSource& source);

// Mask red -> image alpha; bilinear with clamped edges when the sizes differ.
void ApplyAlphaMask(RgbaImage& image, const RgbaImage& mask);
// Every pixel with red, green and blue all 0 gets alpha 0.
void KeyBlackTransparent(RgbaImage& image);
// When maxSize is non-zero and below the larger side, shrinks the picture so
// that side becomes maxSize (box filter, truncating means).
void ShrinkToMaxSize(RgbaImage& image, int32_t maxSize);

// Re-resolves every registered texture; where the file or mask now resolves
// elsewhere, loads the new pixels and moves them into the registered handle
// (same pointer, references and flags; new back-end id and size).
void RefreshOverriddenTextures();

// "gfx/devlogo2a.bmp", "...b.bmp", "...c.bmp" joined side by side (the caller
// owns the handle). "Logo tile dimensions differ" when the tiles disagree.
TextureHandle* LoadIntroLogoTexture();

// Finish-digit cells of the font sheet: [x0, x1) x [y0, y1) per digit.
struct FINISH_DIGIT_CELL {
    int32_t x0, y0, x1, y1;
};
extern const FINISH_DIGIT_CELL kFinishDigitCells[10];
constexpr int32_t kFontSheetSize = 1254;

// The ten digit pictures of a 1254 x 1254 sheet with its alpha flag set, or an
// empty vector for any other sheet. Each keeps only the largest 8-connected
// solid (alpha >= 128) component of its cell and that component's soft edge,
// padded by 4 transparent pixels on every side. "Missing finish digit
// silhouette" when a cell holds no solid pixel.
std::vector<RgbaImage> CutFinishDigits(const RgbaImage& sheet);

// The ten digit textures (no texel UVs, alphaMipmaps set), in digit order, or
// an empty vector when the sheet has another size or no alpha.
std::vector<TextureHandle*> LoadFinishDigitTextures();
