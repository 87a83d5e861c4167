// The small drawing routines the race HUD is built from: a textured quad in
// HUD units, the big finishing-place digits and their ordinal suffix, the
// seven-bar speed meter and the weapon-slot icon.
//
// HUD units are the 640 x 480 canvas of one view: a quad at (x, y) lands at
// x * view x scale + view x origin (likewise y), with the view's scale and
// top-left corner as the last SetProjectionViewport set them (gViewScale and
// gViewRect). Everything is drawn at once through DrawPrimitives, with
// whatever gDrawState and gUiTransform the caller has set, except where said.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "race/hud_tables.h"

struct TextureHandle;

// The ten digit textures cut out of the font page (LoadFinishDigitTextures),
// and the back-end id of the font page texture they were cut from (0: none
// yet). Both live for the whole run; the handles are released at exit.
extern std::vector<TextureHandle*> gDigitTextures;
extern uint32_t gDigitTexturesFontId;

// The speed-bar levels of the view being drawn, 0 (unlit) to 1024 (lit); the
// race HUD moves them toward the car's speed.
extern int32_t gHudBarLevels[HUD_SPEED_BAR_COUNT];

// A quad of w x h HUD units at (x, y) through gQuadBuffer, shifted half a
// pixel up and left, in one colour, with texture coordinates (u, v) to
// (u + du, v + dv); one 4-vertex fan: top-left, top-right, bottom-right,
// bottom-left.
void DrawScreenQuad(uint32_t colour, float x, float y, float w, float h, float u, float v, float du, float dv);

// A big digit 0..9 in a w x h box; nothing for any other digit. With a
// 1254 x 1254 font page (texture page 80) it draws the digit's own texture
// (without its 4-texel transparent border), cutting the ten anew whenever the
// font page's texture changes; otherwise, or when the cut did not give ten,
// the digit's 32 x 64 cell of a 256 x 256 font page from the current texture.
void DrawBigDigit(int32_t digit, uint32_t colour, float x, float y, float w, float h);

// "st", "nd", "rd" or "th" for a place (11, 12 and 13 take "th").
const wchar_t* OrdinalSuffix(int32_t n);

// The seven speed bars from `texture` (a 1024 x 1024 atlas, else a 256 x 256
// page), each cross-fading from its unlit to its lit image with its level;
// all unlit in a preview. a and b are added to every x, c to every y. The
// caller's texture is put back afterwards.
void DrawSpeedBars(TextureHandle* texture, bool preview, float a, float b, float c);

// The icon of weapon `item` (0..10; nothing otherwise) in the 32 x 32 weapon
// slot at (x, y): from the HUD atlas of page 86 (white, or grey at the
// colour's roulette fade while the view player's roulette turns), else the
// weapon's cell of the current 256 x 256 page in the caller's colour.
void DrawWeaponHudIcon(int32_t item, uint32_t colour, float x, float y);
