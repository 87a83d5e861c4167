// The replay bar as drawn: nothing while hidden; the title in its colour, the
// selected button's label in orange and the others in white.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontend/menu_font_fixture.h"
#include "replay/file/replay_header.h"
#include "replay/replay_load.h"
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

// The followed car's lap markers stand over the timeline at the time of each
// lap, and the fill reaches the position.
TEST_F(ReplayHudTest, LapMarkersStandAtTheirTimesAndTheFillAtThePosition)
{
    LoadTestFont();
    ResetReplayViewer(1);
    const uint32_t savedDuration = gReplayHeader.durationMs;
    gReplayHeader.durationMs = 60000;
    gReplayLapMarkers = {{5000}, {15000, 45000}};
    gReplayPositionMs = 30000.0;
    gFrameVertices.clear();
    DrawReplayHud();
    std::vector<float> markerX;
    float fillEnd = 0.0f;
    for (const DrawVertex& v : gFrameVertices) {
        if (v.colour == 0xFFEBEBEB && v.y > 368.0f && v.y < 396.0f) markerX.push_back(v.x);
        if ((v.colour >> 24) == 0xBB && v.y >= 387.0f && v.y <= 399.0f) fillEnd = std::max(fillEnd, v.x);
    }
    ASSERT_FALSE(markerX.empty());
    // Every marker glyph lies within a few pixels of x 179 (15 s) or 461 (45 s).
    bool early = false, late = false;
    for (float x : markerX) {
        const bool nearEarly = std::fabs(x - 179.0f) < 8.0f, nearLate = std::fabs(x - 461.0f) < 8.0f;
        EXPECT_TRUE(nearEarly || nearLate) << x;
        early = early || nearEarly;
        late = late || nearLate;
    }
    EXPECT_TRUE(early && late);
    EXPECT_FLOAT_EQ(fillEnd, 38.0f + 282.0f);
    gReplayLapMarkers.clear();
    gReplayHeader.durationMs = savedDuration;
}

} // namespace
