// The replay bar as drawn: nothing while hidden; the title in its colour, the
// selected button's label in orange and the others in white.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/menu_font_fixture.h"
#include "replay/replay_services.h"
#include "replay/replay_viewer.h"

namespace {

using namespace kstest;

class ReplayHudTest : public MenuFontTest {
protected:
    void TearDown() override
    {
        ResetReplayViewer(0);
        MenuFontTest::TearDown();
    }
    static size_t CountColour(uint32_t colour)
    {
        return size_t(std::count_if(gFrameVertices.begin(), gFrameVertices.end(),
                                    [colour](const DrawVertex& v) { return v.colour == colour; }));
    }
};

TEST_F(ReplayHudTest, HiddenBarDrawsNothingAndTheSelectedLabelIsOrange)
{
    LoadTestFont();
    ResetReplayViewer(0);
    gReplayOverlayHidden = true;
    gFrameVertices.clear();
    DrawReplayHud();
    EXPECT_TRUE(gFrameVertices.empty());

    gReplayOverlayHidden = false;
    for (int32_t selected : {0, 6}) {
        gReplaySelectedButton = selected;
        gFrameVertices.clear();
        gFrameBatches.clear();
        DrawReplayHud();
        EXPECT_GT(CountColour(0xFF10EBEB), 0u);   // the title
        const size_t orange = CountColour(0xFFEB7D20);
        EXPECT_GT(orange, 0u);
        // Only the selected label is orange: its glyphs lie within its button.
        for (const DrawVertex& v : gFrameVertices) {
            if (v.colour != 0xFFEB7D20) continue;
            EXPECT_GE(v.x, 18.0f + selected * REPLAY_BUTTON_WIDTH - 1.0f);
            EXPECT_LE(v.x, 18.0f + (selected + 1) * REPLAY_BUTTON_WIDTH + 1.0f);
        }
    }
}

} // namespace
