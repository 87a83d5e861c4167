// Text drawn with the generated menu font on the real back-ends and read back:
// the glyphs stand upright where the quads put them, in the text's colour.
//
// With KESTRUNE_TEXT_SPECIMEN=<folder> each back-end also writes a specimen
// page of the font (every glyph, the menu colours, value arrows and button
// pictures) as <folder>/text-specimen-<back-end>.png, to be looked at.
#include <algorithm>
#include <iterator>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/text_read_back_fixture.h"

namespace {

using kstest::Backend;

class TextRenderTest : public kstest::TextReadBackTest {
protected:
    bool Lit(int x, int y) const { return At(x, y)[0] + At(x, y)[1] + At(x, y)[2] > 96; }
    // Lit pixels of row y between x0 and x1.
    int LitInRow(int y, int x0, int x1) const {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += Lit(x, y);
        return n;
    }
    // From the first to the last lit pixel of row y between x0 and x1.
    int InkSpan(int y, int x0, int x1) const {
        int first = -1, last = -1;
        for (int x = x0; x < x1; ++x)
            if (Lit(x, y)) {
                if (first < 0) first = x;
                last = x;
            }
        return first < 0 ? 0 : last - first + 1;
    }
};

TEST_P(TextRenderTest, GlyphsStandUprightInTheirBoxes)
{
    KS_START_TEXT_OR_SKIP();
    // "A" and "V" three times their size, in the current-row colour.
    ResetTextDrawState();
    SetTextScale(3.0f, 3.0f);
    DrawText(100.0f, 100.0f, 0xFFEB7D20u, L"A", 0, 0.0f);
    DrawText(300.0f, 100.0f, 0xFFEB7D20u, L"V", 0, 0.0f);
    float w = 0.0f, h = 0.0f;
    ASSERT_EQ(GetTextExtent(L"A", &w, &h), TEXT_OK);
    SetTextScale(1.0f, 1.0f);
    Frame();

    const int bottom = 100 + int(h);
    for (int left : {100, 300}) {
        // Rows with ink, top and bottom, inside the line box.
        int top = -1, last = -1;
        for (int y = 80; y < bottom + 20; ++y)
            if (LitInRow(y, left - 10, left + int(w) + 10) > 0) {
                if (top < 0) top = y;
                last = y;
            }
        ASSERT_GE(top, 100) << Name() << ": ink above the line box at x " << left;
        ASSERT_LE(last, bottom) << Name() << ": ink below the line box at x " << left;
        // A capital stands about half the line high.
        ASSERT_GT(float(last - top), 0.4f * h) << Name() << ": the glyph at x " << left << " is too small";
        const int nearTop = InkSpan(top + 4, left - 10, left + int(w) + 10);
        const int nearBottom = InkSpan(last - 4, left - 10, left + int(w) + 10);
        if (left == 100)
            EXPECT_LT(nearTop * 2, nearBottom) << Name() << ": 'A' is narrow at its top";
        else
            EXPECT_GT(nearTop, nearBottom * 2) << Name() << ": 'V' is narrow at its foot";
    }
    // A solid part of the "A" in the colour it was drawn with.
    bool found = false;
    for (int y = 100; y < bottom && !found; ++y)
        for (int x = 100; x < 100 + int(w) && !found; ++x) {
            const auto c = At(x, y);
            if (c[0] > 225) {
                found = true;
                EXPECT_NEAR(c[1], 0x7D, 12) << Name();
                EXPECT_NEAR(c[2], 0x20, 12) << Name();
            }
        }
    EXPECT_TRUE(found) << Name() << ": no solid pixel in the 'A'";
    // Nothing is drawn beside the text.
    int stray = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (Lit(x, y) && !((x >= 95 && x < 100 + int(w) + 5) || (x >= 295 && x < 300 + int(w) + 5))) ++stray;
    EXPECT_EQ(stray, 0) << Name();
}

// The players' default filtering is anisotropic. Text lies flat on the screen,
// so it must look as it does with plain filtering: lower-case letters without
// ascenders or descenders leave the rows of their line above the x-height and
// below the baseline dark, at every pen position a row of text reaches.
// The software rasterisers offer anisotropy only when asked to: their filter
// can walk a pixel's texel footprint for minutes.
TEST_P(TextRenderTest, SoftwareRasterisersOfferNoAnisotropy)
{
    KS_START_TEXT_OR_SKIP();
    if (std::string(GetRendererDeviceName(facade)).find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "not a software rasteriser";
    EXPECT_EQ(GetMaxAnisotropy(facade), 1.0f) << Name();
}

TEST_P(TextRenderTest, AnisotropicFilteringKeepsGlyphsInsideTheirCells)
{
    struct AllowSoftwareAnisotropy {
        AllowSoftwareAnisotropy() { setenv("KESTRUNE_SOFTWARE_ANISOTROPY", "1", 1); }
        ~AllowSoftwareAnisotropy() { unsetenv("KESTRUNE_SOFTWARE_ANISOTROPY"); }
    } allow;
    KS_START_TEXT_OR_SKIP();
    ASSERT_GE(GetMaxAnisotropy(facade), 8.0f) << Name();
    EndRenderFrame();
    SetTextureFiltering(facade, true, 8.0f);
    BeginRenderFrame(facade);
    ResetTextDrawState();
    const int tops[] = {40, 100, 160, 220, 280, 340};
    for (size_t k = 0; k < std::size(tops); ++k)
        DrawText(20.0f + float(k), float(tops[k]), 0xFFEBEBEBu, L"nun mum unum nnmm uuum wax ovo", 0, 0.0f);
    Frame();
    for (int top : tops) {
        EXPECT_GT(Count(0, top + 8, 640, top + 16, [&](int r, int g, int b) { return r + g + b > 96; }), 100)
            << Name() << ": no letters in the line at " << top;
        int stray = 0;
        for (int y = top - 2; y < top + 20; ++y) {
            if (y >= top + 7 && y < top + 17) continue;   // from the x-height to the baseline
            stray += LitInRow(y, 0, 640);
        }
        EXPECT_EQ(stray, 0) << Name() << ": ink above the x-height or below the baseline in the line at " << top;
    }
    WriteForViewing("KESTRUNE_TEXT_SPECIMEN", "text-anisotropic");
}

TEST_P(TextRenderTest, SpecimenPage)
{
    KS_START_TEXT_OR_SKIP();
    ResetTextDrawState();
    BeginText();
    std::wstring line;
    float y = 8.0f;
    auto flush = [&] {
        DrawText(12.0f, y, 0xFFEBEBEBu, line.c_str(), 0, 0.0f);
        line.clear();
        y += 37.0f;
    };
    for (uint32_t c = 32; c < 256; ++c) {
        if (c >= 127 && c < 160) continue;
        line += wchar_t(c);
        if (line.size() == 28) flush();
    }
    if (!line.empty()) flush();
    DrawText(12.0f, y, 0xFFEB7D20u, gTextTable[2] ? gTextTable[2] : L"Language", 0, 0.0f);
    DrawValueWithArrows(true, 0xFFEBEB10u, 420.0f, y, L"Fran\u00e7ais", 160.0f);
    y += 37.0f;
    DrawText(12.0f, y, 0xFFEBEBEBu, L"\u0080 Select  \u0081 Back  \u0082 Friends  \u0083 Players", 0, 0.0f);
    y += 37.0f;
    DrawText(320.0f, y, 0xFF464646u, L"Disabled row, centred", TEXT_CENTRE, 0.0f);
    y += 37.0f;
    DrawText(12.0f, y, 0xFFEBEBEBu, L"A row much too long for the room it has been given", TEXT_FIT, 300.0f);
    EXPECT_EQ(EndText(), TEXT_OK);
    DrawOverlayText(8.0f, 458.0f, 0xFFFFFFFFu, L"Kestrune 0.9.4", 0.65f, true);
    Frame();
    int lit = 0;
    for (int yy = 0; yy < 480; ++yy)
        for (int x = 0; x < 640; ++x) lit += Lit(x, yy);
    EXPECT_GT(lit, 10000) << Name();

    WriteForViewing("KESTRUNE_TEXT_SPECIMEN", "text-specimen");
}

INSTANTIATE_TEST_SUITE_P(OpenGl, TextRenderTest, ::testing::Values(Backend::OpenGl));
INSTANTIATE_TEST_SUITE_P(Vulkan, TextRenderTest, ::testing::Values(Backend::Vulkan));

}  // namespace
