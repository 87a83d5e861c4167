// Button-prompt atlases: one texture and one icon list per prompt family
// (keyboard and mouse, Xbox, PlayStation, Steam Deck), loaded at start-up
// from "gfx/<atlas name>_sheet_double.png" and ".xml" and kept until shutdown.
// The menu prompt bar and the control hints draw their glyphs from them.
//
// The icon list is not read as XML: every match of
//   <SubTexture\s+name="([^"]+)"\s+x="([0-9]+)"\s+y="([0-9]+)"\s+width="([0-9]+)"\s+height="([0-9]+)"\s*/>
// (ECMAScript grammar) anywhere in the text is one icon; attributes in another
// order, or other attributes inside the element, do not match. The matcher
// scans the text once, without recursion, so no input can exhaust the stack.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/input.h"
#include "frontend/frontend_services.h"   // LoadPromptAtlases, ReleasePromptAtlases, GetPromptIconName, DrawPromptIcon

struct TextureHandle;

// An icon's rectangle in texels; v is measured from the bottom edge of the
// texture (texture height - y - height).
struct PROMPT_ICON_RECT {
    float x, v, width, height;
};

struct PromptAtlas {
    TextureHandle* texture = nullptr;               // null until loaded
    std::map<std::string, PROMPT_ICON_RECT> icons;  // by icon name
};

// Indexed by PromptFamily.
extern PromptAtlas gPromptAtlases[4];

// "keyboard_", "xbox_", "playstation_", "steamdeck_".
extern const char* const kPromptIconPrefixes[4];
// "keyboard-mouse", "xbox-series", "playstation-series", "steam-deck".
extern const char* const kPromptAtlasNames[4];

// One match of the icon list: the five captured texts.
struct PROMPT_ATLAS_MATCH {
    std::string_view name, x, y, width, height;
};

// Every match in the text, leftmost first; the search goes on after the end
// of each match. Views point into `text`.
std::vector<PROMPT_ATLAS_MATCH> MatchPromptAtlasList(std::string_view text);

// Adds the icons of a list for a texture of the given size. A name already
// present keeps its first rectangle. Throws "Invalid prompt atlas rectangle"
// when a width or height is 0 or a rectangle reaches past the texture, and
// std::out_of_range("stof argument out of range") for a number beyond a float.
void ReadPromptAtlasList(std::string_view text, float textureWidth, float textureHeight,
                         std::map<std::string, PROMPT_ICON_RECT>& icons);

// The icon of an atlas, or null.
const PROMPT_ICON_RECT* FindPromptIcon(const PromptAtlas& atlas, const std::string& name);

// Draws an atlas icon: its rectangle fills (x, y, w, h) on the 640 x 480
// canvas. The textures hold their top row first, so the icon's top texel row
// is texture height - v - height. gDrawState is saved and restored.
void DrawAtlasIcon(const PromptAtlas& atlas, const PROMPT_ICON_RECT& icon, float x, float y, float w, float h);
