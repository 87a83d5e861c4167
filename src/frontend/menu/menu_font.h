// The menu font: the one bitmap font of every text on the 640 x 480 canvas
// (menus, HUD, editor, online pages, the frame-rate overlay). Glyph metrics
// come from a ".abc" file, the glyphs from one texture atlas. Text is drawn as
// one textured quad per glyph, gathered in a batch of up to 1024 quads that
// goes to the renderer as one primitive call; runs of text between BeginText
// and EndText share batches.
//
// The text state (scales, slant, pen) is global: callers that change the
// scale or the slant save and restore it. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/draw_list.h"

// Result codes of the font calls.
constexpr int32_t TEXT_OK = 0;
constexpr int32_t TEXT_E_FAIL = int32_t(0x80004005u);
constexpr int32_t TEXT_E_INVALID_ARG = int32_t(0x80070057u);

// DrawText flags.
enum : uint32_t {
    TEXT_RIGHT = 1,      // every line ends at x
    TEXT_CENTRE = 2,     // every line is centred on x (wins over TEXT_RIGHT)
    TEXT_CENTRE_Y = 4,   // the block of lines is centred on y
    TEXT_FIT = 8,        // cut the first line with "..." to stay within maxWidth
};

constexpr uint32_t TEXT_BATCH_QUADS = 1024;

// One glyph: 24 bytes in the file, the same fields here.
struct MENU_GLYPH {
    float uLeft, vTop, uRight, vBottom;   // atlas coordinates, used as they are
    int16_t offset;                       // pen to the quad's left edge, pixels
    int16_t width;                        // the quad's width, pixels
    int16_t advance;                      // the pen moves by offset + advance
    int16_t reserved;
};
constexpr size_t MENU_GLYPH_FILE_SIZE = 24;

struct TextureHandle;

struct MENU_FONT {
    uint32_t nominalHeight = 36;          // glyph quads are this high (times scaleY); lines advance by it
    uint32_t atlasWidth = 64, atlasHeight = 64;   // design size of the atlas
    float scaleX = 1.0f, scaleY = 1.0f;
    float slant = 0.0f;                   // x offset of the top edge of every glyph quad
    float penX = 0.0f, penY = 0.0f;       // where the last drawn text ended
    uint16_t maxCode = 0;                 // highest code with an index entry
    std::vector<int16_t> glyphIndex;      // maxCode + 1 glyph numbers, copied out of the file
    std::vector<MENU_GLYPH> glyphs;       // copied out of the file field by field
    std::vector<DrawVertex> vertices;     // the batch: 4 vertices a quad, 1024 quads
    TextureHandle* texture = nullptr;     // the atlas; null until loaded
    uint32_t batchQuads = 0;              // quads in the open batch
    int32_t batchDepth = 0;               // nesting of open batches
    uint32_t primitiveCalls = 0;          // batches drawn since the font loaded
};

// The font, created at start-up and kept for the whole run.
extern MENU_FONT* gMenuFont;

// Creates gMenuFont with the defaults above and loads it; TEXT_E_FAIL when
// loading failed (start-up then stops with "Font initialization failed").
int32_t CreateMenuFont();
void DestroyMenuFont();
// Releases what gMenuFont held, then loads "gfx/MenuFontHD.png" with
// "gfx/MenuFontHD.abc" when both open, else "gfx/MenuFont.abc" with
// "gfx/MenuFont.bmp" and its mask "gfx/MenuFont_a.bmp". TEXT_E_FAIL (and
// nothing loaded) for a missing or defective file, or an atlas of the wrong
// size: the high-resolution picture must be at least the atlas size with the
// same aspect ratio, the standard one exactly the atlas size.
int32_t LoadMenuFont();
// Drops the atlas and the glyphs and empties the batch.
void ReleaseMenuFont();

// Reads the glyph metrics of a ".abc" file into the font (nominal height,
// atlas size, maxCode, index and glyphs). Defects, which leave the font's
// glyphs empty and return false: fewer than 22 bytes, a version other than 5,
// no room for the index and the glyph count, no glyphs, more glyphs than the
// file holds, an index entry outside 0..glyphs-1, a nominal height of 0.
bool ReadMenuFontMetrics(const uint8_t* data, size_t size, MENU_FONT& font);

// The glyph drawn for a character code: glyph 0 for codes above maxCode or
// mapped to 0.
const MENU_GLYPH& GetGlyph(const MENU_FONT& font, uint32_t code);

// --- Text state ----------------------------------------------------------------
void SetTextScale(float scaleX, float scaleY);
void SetTextSlant(float slant);

// Width of the widest line and height = lines x (nominalHeight + 1), both
// scaled. A line's width is the sum of offset + advance of its characters; a
// line feed's own glyph counts towards the line it starts.
// TEXT_E_INVALID_ARG when an argument is null.
int32_t GetTextExtent(const wchar_t* text, float* width, float* height);

// --- Drawing --------------------------------------------------------------------
// Opens a batch level ("Font used before loading" without an atlas).
void BeginText();
// Closes a batch level; the outermost draws what the batch holds.
// TEXT_E_FAIL, changing nothing, when no batch is open.
int32_t EndText();
// Sets the draw state for text (the atlas, alpha blending, alpha test with
// reference 0, vertex alpha times atlas alpha, no depth test, no fog) and
// draws the batch's quads in one primitive call; the batch is then empty.
void FlushTextBatch();
// Draws a wide text with an ARGB colour and TEXT_* flags. A line feed starts a
// new line nominalHeight lower. Each call opens and closes its own batch level.
void DrawText(float x, float y, uint32_t colour, const wchar_t* text, uint32_t flags, float maxWidth);
// Draws a text `height` pixels high (both scales height / nominalHeight), its
// x scale narrowed so that it is at most (characters x charWidth) wide when
// that limit is positive. An alpha of 0 in the colour draws opaque. The
// scales are restored afterwards; a null or empty text draws nothing.
void DrawTextFitted(uint32_t colour, const wchar_t* text, float x, float y, float charWidth, float height);
// A value row's value: the text fitted into maxWidth; when highlighted also
// " →" after it and "← " ending at x.
void DrawValueWithArrows(bool highlighted, uint32_t colour, float x, float y, const wchar_t* text, float maxWidth);
// Puts the shared draw state back to what text and menus expect: depth test
// and fog off, the overlay blend mode cleared, texture page 80 selected.
void ResetTextDrawState();
