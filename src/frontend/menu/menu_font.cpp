// The menu font's files: the ".abc" glyph metrics and the atlas picture.
#include "frontend/menu/menu_font.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/binary_io.h"
#include "platform/file_access.h"
#include "render/renderer.h"
#include "render/texture_loader.h"

MENU_FONT* gMenuFont = nullptr;

namespace {

// The font's files are named after the resource the font once came from.
constexpr const char* kLegacyFontName = "d:\\gfx\\MenuFont.xpr";
constexpr uint32_t kAbcVersion = 5;
constexpr size_t kAbcHeaderSize = 22;   // up to and including maxCode
constexpr size_t kBatchVertices = TEXT_BATCH_QUADS * 4;

// "MenuFont": the legacy name after its last '/' or '\', without extension.
std::string FontStem()
{
    std::string name = kLegacyFontName;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

bool CanOpen(const std::string& path)
{
    FILE* f = OpenGameFile(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* f = OpenGameFile(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    uint8_t chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void ClearGlyphs(MENU_FONT& font)
{
    font.glyphIndex.clear();
    font.glyphs.clear();
    font.maxCode = 0;
}

}  // namespace

bool ReadMenuFontMetrics(const uint8_t* data, size_t size, MENU_FONT& font)
{
    ClearGlyphs(font);
    if (!data || size < kAbcHeaderSize) return false;
    ks::ByteReader r(data, size);
    const uint32_t version = r.U32();
    const uint32_t nominalHeight = r.U32();
    const uint32_t atlasWidth = r.U32();
    const uint32_t atlasHeight = r.U32();
    r.Skip(4);   // reserved
    const uint16_t maxCode = r.U16();
    if (version != kAbcVersion) return false;
    const size_t indexEnd = 2 * size_t(maxCode) + 28;   // index and glyph count
    if (size < indexEnd) return false;
    // A font of no height would draw nothing and divide by zero when fitting.
    if (nominalHeight == 0) return false;

    std::vector<int16_t> index(size_t(maxCode) + 1);
    for (int16_t& entry : index) entry = r.I16();
    const uint32_t count = r.U32();
    if (count == 0 || count > (size - indexEnd) / MENU_GLYPH_FILE_SIZE) return false;
    for (int16_t entry : index)
        if (entry < 0 || uint32_t(entry) >= count) return false;

    // The records sit wherever the index leaves them (misaligned when maxCode
    // is odd): copy them out field by field.
    std::vector<MENU_GLYPH> glyphs(count);
    for (MENU_GLYPH& g : glyphs) {
        g.uLeft = r.F32();
        g.vTop = r.F32();
        g.uRight = r.F32();
        g.vBottom = r.F32();
        g.offset = r.I16();
        g.width = r.I16();
        g.advance = r.I16();
        g.reserved = r.I16();
    }
    if (!r.ok) return false;

    font.nominalHeight = nominalHeight;
    font.atlasWidth = atlasWidth;
    font.atlasHeight = atlasHeight;
    font.maxCode = maxCode;
    font.glyphIndex = std::move(index);
    font.glyphs = std::move(glyphs);
    return true;
}

const MENU_GLYPH& GetGlyph(const MENU_FONT& font, uint32_t code)
{
    if (code <= font.maxCode && code < font.glyphIndex.size()) {
        const int16_t g = font.glyphIndex[code];
        if (g > 0 && size_t(g) < font.glyphs.size()) return font.glyphs[size_t(g)];
    }
    return font.glyphs[0];
}

void ReleaseMenuFont()
{
    MENU_FONT* font = gMenuFont;
    if (!font) return;
    if (font->texture) ReleaseTextureHandle(font->texture);
    font->texture = nullptr;
    ClearGlyphs(*font);
    font->batchQuads = 0;
    font->batchDepth = 0;
    font->vertices.clear();
    font->vertices.shrink_to_fit();
}

int32_t LoadMenuFont()
{
    MENU_FONT* font = gMenuFont;
    if (!font) return TEXT_E_FAIL;
    ReleaseMenuFont();

    const std::string stem = "gfx/" + FontStem();
    const std::string hdPicture = stem + "HD.png", hdMetrics = stem + "HD.abc";
    const bool hd = CanOpen(hdPicture) && CanOpen(hdMetrics);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(hd ? hdMetrics : stem + ".abc", bytes)) return TEXT_E_FAIL;
    if (!ReadMenuFontMetrics(bytes.data(), bytes.size(), *font)) return TEXT_E_FAIL;

    TextureHandle* texture = nullptr;
    try {
        if (hd)
            texture = LoadTexture(hdPicture.c_str(), nullptr, false, false, true, 0);
        else
            texture = LoadTexture((stem + ".bmp").c_str(), (stem + "_a.bmp").c_str(), false, false, false, 0);
    } catch (const std::exception&) {
        texture = nullptr;
    }
    bool sizeOk = false;
    if (texture) {
        const uint64_t w = texture->width, h = texture->height;
        if (hd)
            sizeOk = w >= font->atlasWidth && h >= font->atlasHeight &&
                     w * uint64_t(font->atlasHeight) == h * uint64_t(font->atlasWidth);
        else
            sizeOk = w == font->atlasWidth && h == font->atlasHeight;
    }
    if (!sizeOk) {
        if (texture) ReleaseTextureHandle(texture);
        ReleaseMenuFont();
        return TEXT_E_FAIL;
    }
    font->texture = texture;
    font->vertices.assign(kBatchVertices, DrawVertex{});
    font->primitiveCalls = 0;
    return TEXT_OK;
}

int32_t CreateMenuFont()
{
    DestroyMenuFont();
    gMenuFont = new MENU_FONT();
    return LoadMenuFont() == TEXT_OK ? TEXT_OK : TEXT_E_FAIL;
}

void DestroyMenuFont()
{
    if (!gMenuFont) return;
    ReleaseMenuFont();
    delete gMenuFont;
    gMenuFont = nullptr;
}
