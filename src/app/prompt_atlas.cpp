/*
 * Loads the button icons of four prompt families, each from a picture and a text list, and draws
 * single icons on the canvas. LoadPromptAtlases fills gPromptAtlases: the list text passes through
 * MatchPromptAtlasList and ReadPromptAtlasList into a map keyed by icon name, and a family stays
 * loaded only if the map holds the name of each glyph. DrawAtlasIcon turns a stored rectangle back
 * into top-down texels and hands it to DrawPromptIcon, which works through the shared gDrawState.
 * A non-null texture marks a slot as loaded, until ReleasePromptAtlases empties it.
 */
#include "app/prompt_atlas.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "render/draw_list.h"
#include "render/image_decode.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "render/texture_loader.h"

PromptAtlas gPromptAtlases[4];

const char* const kPromptIconPrefixes[4] = {"keyboard_", "xbox_", "playstation_", "steamdeck_"};
const char* const kPromptAtlasNames[4] = {"keyboard-mouse", "xbox-series", "playstation-series", "steam-deck"};

namespace {

// Base names of glyphs 0..9 by family; glyph 6 of the keyboard is the whole
// name "keyboard".
const char* const kGlyphBaseNames[4][PROMPT_GLYPH_COUNT] = {
    {"enter", "escape", "arrows_vertical", "arrows_horizontal", "arrow_up", "arrow_down", nullptr, "backspace", "y",
     "x"},
    {"button_color_a", "button_color_b", "dpad_vertical", "dpad_horizontal", "dpad_up", "dpad_down", "button_color_y",
     "button_color_x", "button_color_y", "button_color_x"},
    {"button_cross", "button_circle", "dpad_vertical", "dpad_horizontal", "dpad_up", "dpad_down", "button_triangle",
     "button_square", "button_triangle", "button_square"},
    {"button_a", "button_b", "dpad_vertical", "dpad_horizontal", "dpad_up", "dpad_down", "button_y", "button_x",
     "button_y", "button_x"},
};

// ---- the icon list matcher --------------------------------------------------------
// The pattern has one way to match at a given start: each repeated class is
// followed by a character it cannot take, so a greedy scan without
// backtracking finds exactly what the regular expression finds.

bool IsRegexSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Walks forward through the text and never rewinds: a Run or Attribute that fails can leave at_
// past characters it took. After a failure the cursor is therefore dropped, and the next attempt
// starts with a new one.
class ListCursor {
public:
    ListCursor(std::string_view text, size_t at) : text_(text), at_(at) {}
    size_t at() const { return at_; }

    bool Literal(std::string_view word) {
        // A word cut off by the end of the text compares unequal, because substr shortens the
        // piece. at_ moves only over characters that exist, so it cannot pass the size, where
        // substr would throw.
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    // At least `least` characters of the class; false with fewer.
    template <class Class>
    bool Run(Class inClass, size_t least, std::string_view* taken = nullptr) {
        const size_t start = at_;
        while (at_ < text_.size() && inClass(text_[at_])) ++at_;
        if (taken) *taken = text_.substr(start, at_ - start);
        return at_ - start >= least;
    }
    // \s+ attr="<class>+"
    template <class Class>
    bool Attribute(std::string_view nameAndQuote, Class inClass, std::string_view& value) {
        // The order of the calls is the order in the text, and the first failure stops the rest.
        // For x="12" after a space, value becomes 12 without its quotes; it may already be set
        // when the closing quote is missing.
        return Run(IsRegexSpace, 1) && Literal(nameAndQuote) && Run(inClass, 1, &value) && Literal("\"");
    }

private:
    std::string_view text_;
    size_t at_;
};

// On failure the match may be half filled, so its fields count only when the result is true.
bool MatchAt(std::string_view text, size_t start, PROMPT_ATLAS_MATCH& match, size_t& end) {
    ListCursor c(text, start);
    const auto notQuote = [](char ch) { return ch != '"'; };
    const bool ok = c.Literal("<SubTexture") && c.Attribute("name=\"", notQuote, match.name) &&
                    c.Attribute("x=\"", IsDigit, match.x) && c.Attribute("y=\"", IsDigit, match.y) &&
                    c.Attribute("width=\"", IsDigit, match.width) && c.Attribute("height=\"", IsDigit, match.height) &&
                    c.Run(IsRegexSpace, 0) && c.Literal("/>");
    end = c.at();
    return ok;
}

// The standard string-to-float conversion of a run of digits.
float ToFloat(std::string_view digits) {
    // strtof needs a terminating zero, which a view into the middle of the list does not have,
    // hence the copy.
    const std::string text(digits);
    // strtof sets errno on a range error but does not clear it on success, so an older ERANGE
    // would otherwise be taken for this number's.
    errno = 0;
    const float value = std::strtof(text.c_str(), nullptr);
    if (errno == ERANGE) throw std::out_of_range("stof argument out of range");
    return value;
}

std::string ReadWholeFile(FILE* file) {
    std::string text;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

// Both resets matter for a later load: the null texture makes LoadPromptAtlases take the slot
// again, and leftover icons would win over new ones, since emplace keeps an existing name.
void ClearAtlas(PromptAtlas& atlas) {
    ReleaseTextureHandle(atlas.texture);
    atlas.texture = nullptr;
    atlas.icons.clear();
}

void LoadPromptAtlas(int32_t family) {
    PromptAtlas& atlas = gPromptAtlases[family];
    const std::string base = std::string("gfx/") + kPromptAtlasNames[family] + "_sheet_double";
    const std::string picture = base + ".png", list = base + ".xml";
    // A missing picture would load as the error picture and fail later with a
    // misleading message; it is missing just as a missing list is.
    if (LocateImageFile(ResolveDataPath(picture.c_str())).empty())
        throw std::runtime_error("Missing prompt atlas: " + base);
    // The picture comes before the list because the rectangles are checked against its size.
    atlas.texture = LoadTexture(picture.c_str(), nullptr, true);
    try {
        // The file is closed on each way out, also when the list is rejected below; unique_ptr
        // does not call fclose for a null file.
        std::unique_ptr<FILE, int (*)(FILE*)> file(OpenGameFile(list.c_str(), "rb"), std::fclose);
        if (!file) throw std::runtime_error("Missing prompt atlas: " + base);
        const std::string text = ReadWholeFile(file.get());
        ReadPromptAtlasList(text, float(atlas.texture->width), float(atlas.texture->height), atlas.icons);
        // Checking each glyph here lets the prompt bar look icons up with at() while drawing.
        for (int32_t glyph = 0; glyph < PROMPT_GLYPH_COUNT; ++glyph) {
            const std::string name = GetPromptIconName(family, glyph);
            if (!atlas.icons.count(name)) throw std::runtime_error("Missing prompt icon: " + name);
        }
    } catch (...) {
        // The texture is already set at this point, so without this a later LoadPromptAtlases
        // would skip a half-filled atlas.
        ClearAtlas(atlas);
        throw;
    }
}

} // namespace

std::vector<PROMPT_ATLAS_MATCH> MatchPromptAtlasList(std::string_view text) {
    std::vector<PROMPT_ATLAS_MATCH> matches;
    size_t from = 0;
    while ((from = text.find("<SubTexture", from)) != std::string_view::npos) {
        PROMPT_ATLAS_MATCH match;
        size_t end = 0;
        if (MatchAt(text, from, match, end)) {
            matches.push_back(match);
            from = end;
        } else {
            // One character on is enough to leave the failed start; find then jumps to the next
            // "<SubTexture", even one inside the stretch that failed.
            ++from;
        }
    }
    return matches;
}

void ReadPromptAtlasList(std::string_view text, float textureWidth, float textureHeight,
                         std::map<std::string, PROMPT_ICON_RECT>& icons) {
    for (const PROMPT_ATLAS_MATCH& match : MatchPromptAtlasList(text)) {
        const float x = ToFloat(match.x), y = ToFloat(match.y);
        const float w = ToFloat(match.width), h = ToFloat(match.height);
        // Touching the edge is allowed: x 384 with width 128 fits a texture 512 wide. x and y need
        // no lower check, as the matcher takes digits only.
        if (w <= 0.0f || h <= 0.0f || x + w > textureWidth || y + h > textureHeight)
            throw std::runtime_error("Invalid prompt atlas rectangle");
        // In a texture 512 high, y 64 with height 128 gives v = 512 - 64 - 128 = 320;
        // DrawAtlasIcon gets 64 back by the same subtraction.
        icons.emplace(std::string(match.name), PROMPT_ICON_RECT{x, textureHeight - y - h, w, h});
    }
}

// The pointer leads into the map and holds until the atlas is cleared.
const PROMPT_ICON_RECT* FindPromptIcon(const PromptAtlas& atlas, const std::string& name) {
    const auto it = atlas.icons.find(name);
    return it == atlas.icons.end() ? nullptr : &it->second;
}

void DrawAtlasIcon(const PromptAtlas& atlas, const PROMPT_ICON_RECT& icon, float x, float y, float w, float h) {
    const float textureHeight = atlas.texture ? float(atlas.texture->height) : 0.0f;
    // DrawPromptIcon leaves its settings in gDrawState, so the caller's state is copied first.
    const DrawState saved = gDrawState;
    DrawPromptIcon(atlas.texture, x, y, w, h, icon.x, textureHeight - icon.v - icon.height, icon.width, icon.height);
    gDrawState = saved;
}

// ---- the services the other screens reach ---------------------------------------------

void LoadPromptAtlases() {
    // Loaded families are skipped, so a repeated call loads only what is absent.
    for (int32_t family = 0; family < 4; ++family)
        if (!gPromptAtlases[family].texture) LoadPromptAtlas(family);
}

void ReleasePromptAtlases() {
    for (PromptAtlas& atlas : gPromptAtlases) ClearAtlas(atlas);
}

std::string GetPromptIconName(int32_t family, int32_t glyph) {
    // Out-of-range numbers give an empty name instead of an exception. Family 1 with glyph 0 gives
    // "xbox_button_color_a".
    if (family < 0 || family > 3 || glyph < 0 || glyph >= PROMPT_GLYPH_COUNT) return std::string();
    const char* base = kGlyphBaseNames[family][glyph];
    if (!base) return "keyboard";
    return std::string(kPromptIconPrefixes[family]) + base;
}

// u, v, uw and vh are texels counted from the top left of the picture. The changed draw state
// stays behind, so a caller that needs the old one must save it.
void DrawPromptIcon(TextureHandle* texture, float x, float y, float w, float h, float u, float v, float uw, float vh) {
    gDrawState.texture = texture;
    gDrawState.blendEnable = 1;
    gDrawState.depthTest = 0;
    gDrawState.depthWrite = 0;
    gDrawState.fogEnable = 0;
    gDrawState.alphaTest = 0;
    gDrawState.blendFunction = 2;
    DrawVertex quad[4];
    // Canvas corner and texel corner stand side by side, going round from the top left, the order
    // the quad is drawn in.
    const float corners[4][4] = {{x, y, u, v}, {x + w, y, u + uw, v}, {x + w, y + h, u + uw, v + vh}, {x, y + h, u, v + vh}};
    for (int i = 0; i < 4; ++i) {
        quad[i] = CanvasVertex(corners[i][0], corners[i][1], 0xFFFFFFFFu);
        quad[i].u = corners[i][2];
        quad[i].v = corners[i][3];
    }
    DrawPrimitives(quad, PRIM_QUADS, 4, nullptr);
}
