// The HUD colour setting and the split-screen views' own colours.
#include <gtest/gtest.h>

#include "frontend/player_settings_values.h"
#include "race/hud_colour.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "scene/view_state.h"

namespace {

class HudColourTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        gPlayerSettings = settings;
        RestoreSplitJoinState(split);
        gSplitRaceActive = splitRace;
        gSplitViewIndex = view;
    }
    PLAYER_SETTINGS_VALUES settings = gPlayerSettings;
    SPLIT_JOIN_STATE split = SaveSplitJoinState();
    uint8_t splitRace = gSplitRaceActive;
    int32_t view = gSplitViewIndex;
};

TEST_F(HudColourTest, StoredValueToIndexAndColour)
{
    gSplitSetupActive = false;
    const struct {
        int32_t stored, index;
        uint32_t colour;
    } cases[] = {
        {0, 0, 0x10EBEB}, {1, 1, 0x408CFF}, {2, 0, 0x10EBEB},   // 2 is never offered: the default
        {3, 3, 0x60FF70}, {4, 4, 0xFFA050}, {5, 5, 0xF070FF}, {6, 6, 0xFFFFFF},
        {-3, 0, 0x10EBEB}, {7, 6, 0xFFFFFF}, {1000, 6, 0xFFFFFF},   // held to 0..6
    };
    for (const auto& c : cases) {
        gPlayerSettings.hud_color = c.stored;
        EXPECT_EQ(GetHudColourIndex(), c.index) << c.stored;
        EXPECT_EQ(GetHudColour(), c.colour) << c.stored;
    }
    // Cyan, the row the never-offered value 2 would name, is the arrows' alone.
    EXPECT_STREQ(kColourNames[1], L"Cyan");
    EXPECT_EQ(kColourValues[1], 0x40FFFFu);
}

TEST_F(HudColourTest, SplitScreenViewsTakeTheirPlayersColour)
{
    gPlayerSettings.hud_color = 5;   // whatever the setting
    gSplitSetupActive = true;
    gSplitRaceActive = 1;
    const uint32_t players[4] = {0xFF4040, 0x408CFF, 0x40FF40, 0xFFFF40};
    for (int32_t view = 0; view < 4; ++view) {
        gSplitViewIndex = view;
        EXPECT_EQ(GetHudColour(), players[view]) << view;
    }
    // Outside a view: the default colour.
    for (int32_t view : {-1, 4}) {
        gSplitViewIndex = view;
        EXPECT_EQ(GetHudColour(), 0x10EBEBu) << view;
    }
    gSplitViewIndex = 1;
    gSplitRaceActive = 0;   // the set-up pages: no view is drawn
    EXPECT_EQ(GetHudColour(), 0x10EBEBu);
    gSplitSetupActive = false;   // a single-view race after the split session
    EXPECT_EQ(GetHudColour(), 0xF070FFu);
}

}  // namespace
