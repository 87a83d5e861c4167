// The split-screen race draw on the recording back-end: each player's view
// in its own rectangle with its own aspect, the dividing bars, the frame time
// given to the views and HUDs, the respawn blackout of one view, and the
// whole-screen state put back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "frontend/menu/menu_font.h"
#include "frontend/player_settings_values.h"
#include "frontend/screen_fade.h"
#include "frontend/state_engine.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/race_fixture.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/split_draw.h"
#include "race/split_screen.h"
#include "render/draw_list.h"
#include "scene/view_state.h"
#include "scene/world_callbacks.h"

namespace {

// What a world update callback sees of each view.
struct VIEW_SEEN {
    int32_t view;
    float aspect;
    float frameDt;
    float canvas[4];
};
std::vector<VIEW_SEEN> sSeen;

void RecordView(WORLD_OBJECT*)
{
    VIEW_SEEN v{gSplitViewIndex, gAspectScale, gFrameDt, {}};
    std::copy(std::begin(gCanvasTransform), std::end(gCanvasTransform), v.canvas);
    sSeen.push_back(v);
}

struct RECT4 {
    float left, top, right, bottom;
    bool operator==(const RECT4& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class SplitDrawTest : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        ASSERT_EQ(CreateMenuFont(), TEXT_OK);   // the HUDs and the names are written with it
        InitScreenOverlayQuad();                 // as the start-up makes it
        gCurrentStateEngine = nullptr;
    }
    void TearDown() override
    {
        DestroyMenuFont();
        gCurrentStateEngine = nullptr;
        RaceFixture::TearDown();
        gSplitRaceActive = 0;
        gSplitRaceOver = 0;
        for (PLAYER_SLOT*& car : gSplitPlayerCars) car = nullptr;
        for (CAMERA*& camera : gSplitViewCameras) camera = nullptr;
        ResetSplitSession();
        gSplitViewIndex = 0;
        gAspectScale = 1.0f;
        gPlayerSettings.split_screen_vertical = 0;
        sSeen.clear();
    }

    // A split Single Race of `players` on track_00 without CPU cars, loaded
    // and run for a few frames.
    void LoadSplitRace(int32_t players, bool sideBySide)
    {
        ResetSplitSession();
        gSplitSetupActive = 1;
        gSplitPlayerCount = players;
        gSplitGameMode = GAME_MODE_SINGLE_RACE;
        gSplitBotCount = 0;
        for (int32_t i = 0; i < players; ++i) {
            std::snprintf(SplitPlayerName(i), 16, "Racer%d", i + 1);
            SplitPlayerCar(i) = gSelectedCar;
            gSplitConnected[i] = 1;   // a missing pad would pause the race
        }
        gPlayerSettings.split_screen_vertical = sideBySide ? 1 : 0;
        gMenuRaceOptions.track = Track00();
        gSplitRaceActive = 1;
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        ASSERT_EQ(gPlayerCount, players);
        StepFrames(3);
    }

    // One frame: the race update, then the split draw with the view
    // recorder in the world update list. The batches stay for inspection.
    void DrawFrame(float dt = 0.016f)
    {
        sSeen.clear();
        gFrameMs = uint32_t(dt * 1000.0f);
        gFrameDt = dt;
        gAspectScale = 1.0f;
        BeginRenderFrame(facade_);
        UpdateRaceFrame();
        AddWorldUpdateCallback(RecordView, nullptr);
        DrawSplitScreenFrame();
    }

    void EndFrame() { EndRenderFrame(); }

    // The viewports cleared to the divider colour, in draw order.
    static std::vector<RECT4> DividerClears()
    {
        std::vector<RECT4> out;
        for (const DrawBatch& b : gFrameBatches)
            if ((b.clear & BATCH_CLEAR) && (b.clear & 0x00FFFFFFu) == 0x101018u && !(b.clear & BATCH_CLEAR_DEPTH_ONLY))
                out.push_back({b.viewport[0], b.viewport[1], b.viewport[2], b.viewport[3]});
        return out;
    }

    // The black overlays over a whole view: the canvas they were drawn into
    // and their opacity.
    struct BLACKOUT {
        float canvas[4];
        uint32_t alpha;
    };
    static std::vector<BLACKOUT> Blackouts()
    {
        std::vector<BLACKOUT> out;
        for (const DrawBatch& b : gFrameBatches) {
            if (b.texture != 0 || b.vertexCount < 3 || b.camera) continue;
            const DrawVertex* v = &gFrameVertices[b.firstVertex];
            float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
            bool black = true;
            for (uint32_t k = 0; k < b.vertexCount; ++k) {
                left = std::min(left, v[k].x);
                right = std::max(right, v[k].x);
                top = std::min(top, v[k].y);
                bottom = std::max(bottom, v[k].y);
                black = black && (v[k].colour & 0x00FFFFFFu) == 0 && (v[k].colour >> 24) == (v[0].colour >> 24);
            }
            if (!black || (v[0].colour >> 24) == 0 || left > 0.0f || top > 0.0f || right < 639.0f || bottom < 479.0f)
                continue;
            BLACKOUT o{{}, v[0].colour >> 24};
            std::copy(std::begin(b.canvas), std::end(b.canvas), o.canvas);
            out.push_back(o);
        }
        return out;
    }
};

TEST_F(SplitDrawTest, EachLayoutGivesEveryViewItsRectangleAspectAndTheBarsBetweenThem)
{
    struct CASE {
        int32_t players;
        bool sideBySide;
        float aspect;                  // every view's aspect scale on a 4:3 window
        std::vector<RECT4> views;      // canvas transform of view i as (x, y, w, h)
        std::vector<RECT4> dividers;   // in draw order
    };
    const RECT4 fourth{320.0f, 240.0f, 640.0f, 480.0f};
    const RECT4 across{0.0f, 239.0f, 640.0f, 241.0f};
    const RECT4 down{319.0f, 0.0f, 321.0f, 480.0f};
    const CASE cases[] = {
        {2, false, 0.5f, {{0.0f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 1.0f, 0.5f}}, {across}},
        {2, true, 2.0f, {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}}, {down}},
        {3, false, 1.0f, {{0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f, 0.5f}},
         {fourth, across, down}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, side by side " << c.sideBySide);
        LoadSplitRace(c.players, c.sideBySide);
        DrawFrame();
        ASSERT_EQ(sSeen.size(), c.views.size());
        for (size_t i = 0; i < sSeen.size(); ++i) {
            EXPECT_EQ(sSeen[i].view, int32_t(i));
            EXPECT_FLOAT_EQ(sSeen[i].aspect, c.aspect);
            const RECT4 canvas{sSeen[i].canvas[0], sSeen[i].canvas[1], sSeen[i].canvas[2], sSeen[i].canvas[3]};
            EXPECT_TRUE(canvas == c.views[i]) << "view " << i;
        }
        EXPECT_EQ(DividerClears(), c.dividers);

        // The whole screen is put back.
        EXPECT_EQ(gSplitViewIndex, -1);
        for (float v : gViewportRect) EXPECT_EQ(v, 0.0f);
        for (float v : gCanvasTransform) EXPECT_EQ(v, 0.0f);
        EXPECT_FLOAT_EQ(gAspectScale, 1.0f);
        EXPECT_EQ(gViewPlayer, gSplitPlayerCars[0]);
        EXPECT_EQ(gCurrentCamera, gSplitViewCameras[0]);
        EndFrame();
        FreeRace();
    }
}

TEST_F(SplitDrawTest, OnlyTheFirstViewAdvancesTheSceneAndNothingDoesWhilePaused)
{
    LoadSplitRace(2, false);
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        for (PLAYER_SLOT* car : gSplitPlayerCars)
            if (car) car->signTime = 1000.0f;
        gSession.paused = paused ? 1 : 0;
        DrawFrame(0.02f);
        ASSERT_EQ(sSeen.size(), 2u);
        EXPECT_FLOAT_EQ(sSeen[0].frameDt, paused ? 0.0f : 0.02f);
        EXPECT_FLOAT_EQ(sSeen[1].frameDt, 0.0f);
        // Every view's HUD runs its sign fade on the frame's time, none while paused.
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_FLOAT_EQ(gSplitPlayerCars[i]->signTime, paused ? 1000.0f : 1000.0f - 720.0f * 0.02f) << i;
        EXPECT_FLOAT_EQ(gFrameDt, 0.02f);
        EndFrame();
    }
    gSession.paused = 0;
}

TEST_F(SplitDrawTest, ARespawningPlayersViewAloneBlacksOutAsTheCountdownRunsDown)
{
    EXPECT_FLOAT_EQ(SplitRespawnBlackout(1.5f), 0.0f);
    LoadSplitRace(2, false);
    struct CASE {
        float respawnTime;
        uint32_t alpha;   // 0: no blackout
    };
    const CASE cases[] = {
        {1.6f, 0}, {1.375f, 127}, {1.25f, 255}, {1.125f, 255}, {1.0f, 255}, {0.875f, 127}, {0.75f, 0}, {0.5f, 0},
        {0.0f, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "respawn time " << c.respawnTime);
        // The draw alone: no update runs the countdown on.
        gSplitPlayerCars[1]->car.respawnTime = c.respawnTime;
        BeginRenderFrame(facade_);
        gFrameDt = 0.0f;
        DrawSplitScreenFrame();
        const std::vector<BLACKOUT> seen = Blackouts();
        if (c.alpha == 0) {
            EXPECT_TRUE(seen.empty());
        } else {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].alpha, c.alpha);
            // The second player's view: the bottom half.
            EXPECT_FLOAT_EQ(seen[0].canvas[1], 0.5f);
            EXPECT_FLOAT_EQ(seen[0].canvas[3], 0.5f);
        }
        EndFrame();
    }
}

TEST(SplitDrawLayout, ResultsTableStandsCentredForOneAndTwoColumns)
{
    const SPLIT_RESULTS_PLACEMENT one = GetSplitResultsPlacement(4, 4);
    EXPECT_FLOAT_EQ(one.height, 128.0f);
    EXPECT_FLOAT_EQ(one.top, 176.0f);
    EXPECT_FLOAT_EQ(one.tableOffset, 26.0f);
    const SPLIT_RESULTS_PLACEMENT two = GetSplitResultsPlacement(16, 16);
    EXPECT_FLOAT_EQ(two.height, 165.0f);
    EXPECT_FLOAT_EQ(two.top, 157.5f);
    EXPECT_FLOAT_EQ(two.tableOffset, 41.5f);
}

} // namespace
