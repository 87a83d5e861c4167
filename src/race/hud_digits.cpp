// The big finishing-place digits, their ordinal suffix and the test frame
// that shows them for visual checks.
#include "race/hud_widgets.h"

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"

std::vector<TextureHandle*> gDigitTextures;
uint32_t gDigitTexturesFontId = 0;

namespace {

constexpr int kFontPage = 80;
constexpr int32_t kDigitCount = 10;

// Gives the digit textures back when the program ends (declared after the
// vector, so it goes first).
struct DIGIT_TEXTURE_RELEASE {
    ~DIGIT_TEXTURE_RELEASE()
    {
        for (TextureHandle* handle : gDigitTextures) ReleaseTextureHandle(handle);
        gDigitTextures.clear();
    }
} sDigitTextureRelease;

// Cuts the digits anew when the font page's texture is another one than the
// digits were cut from.
void RefreshDigitTextures(const TextureHandle& font)
{
    if (font.id == gDigitTexturesFontId) return;
    for (TextureHandle* handle : gDigitTextures) ReleaseTextureHandle(handle);
    gDigitTextures.clear();   // no released handle stays behind should the cut fail
    gDigitTextures = LoadFinishDigitTextures();
    gDigitTexturesFontId = font.id;
}

}  // namespace

void DrawBigDigit(int32_t digit, uint32_t colour, float x, float y, float w, float h)
{
    if (digit < 0 || digit > 9) return;
    const TextureHandle* font = gTexturePages[kFontPage].texture;
    if (font && font->width == uint32_t(kFontSheetSize) && font->height == uint32_t(kFontSheetSize)) {
        RefreshDigitTextures(*font);
        if (gDigitTextures.size() == size_t(kDigitCount)) {
            TextureHandle* const callers = gDrawState.texture;
            TextureHandle* texture = gDigitTextures[size_t(digit)];
            gDrawState.texture = texture;
            const float tw = float(texture->width), th = float(texture->height);
            DrawScreenQuad(colour, x, y, w, h, 4.0f / tw, 4.0f / th, (tw - 8.0f) / tw, (th - 8.0f) / th);
            gDrawState.texture = callers;
            return;
        }
    }
    // The digits' 32 x 64 cells, eight to a row, from texel row 128 of a 256 page.
    DrawScreenQuad(colour, x, y, w, h, float((digit % 8) * 32 + 1) / 256.0f, float((digit / 8) * 64 + 129) / 256.0f,
                   30.0f / 256.0f, 62.0f / 256.0f);
}

const wchar_t* OrdinalSuffix(int32_t n)
{
    const int32_t hundreds = n % 100;
    if (hundreds == 11 || hundreds == 12 || hundreds == 13) return L"th";
    switch (n % 10) {
    case 1: return L"st";
    case 2: return L"nd";
    case 3: return L"rd";
    default: return L"th";
    }
}

void DrawFinishDigitsTestFrame(bool places)
{
    const DrawState savedState = gDrawState;
    const int16_t savedPreset = gBlendPreset;
    const int32_t savedPage = gCurrentTexturePage;
    const float savedScaleX = gMenuFont ? gMenuFont->scaleX : 1.0f;
    const float savedScaleY = gMenuFont ? gMenuFont->scaleY : 1.0f;

    DrawBox(0, 10.0f, 55.0f, 620.0f, 370.0f, 34.0f, 0.0f);
    ResetTextDrawState();
    // The digits' transparent padding shows what lies behind them; a 256
    // font page's cells are read from page 80, which the text replaces.
    SwitchBlendPreset(2);
    gDrawState.blendFunction = 2;
    const DrawState digitState = gDrawState;
    if (places) {
        static const int32_t kSamplePlaces[] = {4, 10, 12, 24, 30};
        for (int32_t b = 0; b < 5; ++b) {
            const int32_t p = kSamplePlaces[b];
            float x = float(122 * b + 25);
            gDrawState = digitState;
            gCurrentTexturePage = kFontPage;
            if (p > 9) {
                DrawBigDigit(p / 10, 0xffffffffu, x, 155.0f, 42.0f, 84.0f);
                x += 42.0f;
            }
            DrawBigDigit(p % 10, 0xffffffffu, x, 155.0f, 42.0f, 84.0f);
            if (gMenuFont && gMenuFont->texture) {
                SetTextScale(1.0f, 1.0f);
                DrawText(x + 40.0f, 155.0f, 0xffe4d590u, OrdinalSuffix(p), 0, 0.0f);
            }
        }
    } else {
        for (int32_t d = 0; d < 10; ++d) {
            const float x = float(125 * (d % 5) + 20), y = float(180 * (d / 5) + 65);
            DrawBigDigit(d, 0xffffffffu, x, y, 78.0f, 156.0f);
            DrawBigDigit(d, 0xffffffffu, x + 82.0f, y + 100.0f, 24.0f, 48.0f);
        }
    }

    SetTextScale(savedScaleX, savedScaleY);
    gDrawState = savedState;
    gBlendPreset = savedPreset;
    gCurrentTexturePage = savedPage;
}
