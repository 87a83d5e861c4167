// The rocket view: its window for the window's shape, when a rocket opens it,
// when it stays live, its release, and its picture-in-picture draw in a race.
#include "race/rocket_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "frontend/player_settings_values.h"
#include "objects/firework.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "scene/scene_services.h"
#include "scene/view_state.h"

namespace {

// A rocket on the active list, homing on `target`: its private data begins
// with the target's pointer, as the rocket's own does.
struct TEST_ROCKET {
    WORLD_OBJECT object{};
    FIREWORK record{};                          // the firework's own private record
    WORLD_OBJECT*& homing = record.target;

    TEST_ROCKET(PLAYER_SLOT* owner, WORLD_OBJECT* target)
    {
        object.type = ROCKET_OBJECT_TYPE;
        object.owner = owner;
        object.body.matrix = gIdentityMatrix;
        object.cameraFactor = 1.0f;
        object.cell = -1;
        object.model = -1;
        homing = target;
        object.data = &record;
        object.next = gObjectList;
        if (gObjectList) gObjectList->prev = &object;
        gObjectList = &object;
    }
    ~TEST_ROCKET() { Remove(); }
    void Remove()
    {
        if (gObjectList == &object) gObjectList = object.next;
        else if (object.prev) object.prev->next = object.next;
        if (object.next) object.next->prev = object.prev;
        object.next = object.prev = nullptr;
    }
};

class RocketView : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSettings_ = gPlayerSettings;
        savedList_ = gObjectList;
        savedView_ = gViewPlayer;
        savedSplit_ = gSplitRaceActive;
        savedBackground_ = gBackgroundRaceActive;
        savedDt_ = gFrameDt;
        gObjectList = nullptr;
        ResetCameras();
        gPlayerSettings.rocket_camera = 1;
        gSplitRaceActive = 0;
        gBackgroundRaceActive = 0;
        gFrameDt = 1.0f / 60.0f;
        for (int i = 0; i < 3; ++i) {
            slots_[i].body = &bodies_[i];
            bodies_[i].owner = &slots_[i];
            bodies_[i].type = OBJECT_TYPE_CAR_BODY;
            bodies_[i].body.matrix = gIdentityMatrix;
            bodies_[i].body.pos = {float(i) * 1000.0f, 0.0f, 0.0f};
        }
        gViewPlayer = &slots_[0];
    }
    void TearDown() override
    {
        ResetCameras();
        gPlayerSettings = savedSettings_;
        gObjectList = savedList_;
        gViewPlayer = savedView_;
        gSplitRaceActive = savedSplit_;
        gBackgroundRaceActive = savedBackground_;
        gFrameDt = savedDt_;
    }

public:
    PLAYER_SLOT slots_[3]{};
    WORLD_OBJECT bodies_[3]{};

private:
    PLAYER_SETTINGS_VALUES savedSettings_;
    WORLD_OBJECT* savedList_ = nullptr;
    PLAYER_SLOT* savedView_ = nullptr;
    uint8_t savedSplit_ = 0;
    int32_t savedBackground_ = 0;
    float savedDt_ = 0.0f;
};

TEST_F(RocketView, TheWindowFollowsTheWindowsShape)
{
    const struct {
        float aspectScale;
        float xr, left, top, width, height;
    } cases[] = {
        {1.0f, 504.0f, 504.0f, 192.0f, 120.0f, 90.0f},      // 4:3: x 504..623, y 192..281
        {0.75f, 610.0f, 537.5f, 192.0f, 90.0f, 90.0f},      // 16:9
        {1.5f, 504.0f, 504.0f, 208.0f, 120.0f, 60.0f},      // a tall window
        {0.0f, 504.0f, 504.0f, 192.0f, 120.0f, 90.0f},      // no shape: as 4:3
    };
    for (const auto& c : cases) {
        const ROCKET_VIEW_LAYOUT l = GetRocketViewLayout(c.aspectScale);
        EXPECT_EQ(l.xr, c.xr) << c.aspectScale;
        EXPECT_FLOAT_EQ(l.left, c.left) << c.aspectScale;
        EXPECT_FLOAT_EQ(l.top, c.top) << c.aspectScale;
        EXPECT_FLOAT_EQ(l.width, c.width) << c.aspectScale;
        EXPECT_FLOAT_EQ(l.height, c.height) << c.aspectScale;
    }
    const ROCKET_VIEW_LAYOUT l = GetRocketViewLayout(1.0f);
    EXPECT_EQ(l.left + l.width - 1.0f, 623.0f);
    EXPECT_EQ(l.top + l.height - 1.0f, 281.0f);
}

TEST_F(RocketView, ARocketOfOrAtTheViewPlayerOpensOneView)
{
    TEST_ROCKET fired(&slots_[0], &bodies_[1]);
    CAMERA* camera = StartRocketView(&fired.object, fired.homing);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(gRocketCamera, camera);
    EXPECT_EQ(camera->inUse, 2);
    EXPECT_EQ(camera->viewX, 504.0f);
    EXPECT_EQ(camera->viewY, 192.0f);
    EXPECT_EQ(camera->viewWidth, 120.0f);
    EXPECT_EQ(camera->viewHeight, 90.0f);
    EXPECT_EQ(camera->mode, CAMERA_MODE_FOLLOW);
    EXPECT_EQ(camera->subType, FOLLOW_ROW_ROCKET);
    EXPECT_EQ(camera->target, &fired.object);
    EXPECT_EQ(camera->orient, LookAtRocketTarget);
    EXPECT_EQ(camera->zoom, 256.0f);
    EXPECT_TRUE(IsRocketViewLive());
    // A second rocket meanwhile gets none; the first keeps its view.
    TEST_ROCKET second(&slots_[1], &bodies_[0]);
    EXPECT_EQ(StartRocketView(&second.object, second.homing), nullptr);
    EXPECT_EQ(gRocketCamera, camera);
    ReleaseRocketView();
    // Fired at the view player's car by another car: a view too.
    EXPECT_NE(StartRocketView(&second.object, second.homing), nullptr);
}

TEST_F(RocketView, NoViewOpensWhereItMustNot)
{
    TEST_ROCKET between(&slots_[1], &bodies_[2]);   // between two other cars
    EXPECT_EQ(StartRocketView(&between.object, between.homing), nullptr);
    TEST_ROCKET mine(&slots_[0], &bodies_[1]);
    EXPECT_EQ(StartRocketView(&mine.object, nullptr), nullptr);   // not homing
    const struct {
        const char* what;
        void (*set)(RocketView&, bool on);
    } rules[] = {
        {"option off", [](RocketView&, bool on) { gPlayerSettings.rocket_camera = on ? 0 : 1; }},
        {"split-screen", [](RocketView&, bool on) { gSplitRaceActive = on ? 1 : 0; }},
        {"behind the menus", [](RocketView&, bool on) { gBackgroundRaceActive = on ? 1 : 0; }},
        {"no view player", [](RocketView& t, bool on) { gViewPlayer = on ? nullptr : &t.slots_[0]; }},
    };
    for (const auto& rule : rules) {
        rule.set(*this, true);
        EXPECT_FALSE(IsRocketCameraAvailable()) << rule.what;
        EXPECT_EQ(StartRocketView(&mine.object, mine.homing), nullptr) << rule.what;
        rule.set(*this, false);
    }
    EXPECT_EQ(gRocketCamera, nullptr);
    // All eight records in use: no view, and no record changes.
    for (int i = 0; i < CAMERA_COUNT; ++i) ASSERT_NE(AllocCamera(1), nullptr);
    CAMERA before[CAMERA_COUNT];
    std::memcpy(before, gCameras, sizeof before);
    EXPECT_EQ(StartRocketView(&mine.object, mine.homing), nullptr);
    EXPECT_EQ(gRocketCamera, nullptr);
    EXPECT_EQ(std::memcmp(before, gCameras, sizeof before), 0);
}

TEST_F(RocketView, TheViewLivesWhileItsRocketFliesAndTheOptionIsOn)
{
    TEST_ROCKET rocket(&slots_[0], &bodies_[1]);
    ASSERT_NE(StartRocketView(&rocket.object, rocket.homing), nullptr);
    CAMERA* camera = gRocketCamera;
    UpdateRocketView();
    EXPECT_EQ(gRocketCamera, camera);
    EXPECT_NEAR(camera->clock, 1.0f / 60.0f, 1e-6f);   // stepped
    // Gone from the active list, no longer a rocket, or its record freed: not live.
    rocket.Remove();
    EXPECT_FALSE(IsRocketViewLive());
    rocket.object.next = gObjectList;
    gObjectList = &rocket.object;
    EXPECT_TRUE(IsRocketViewLive());
    rocket.object.type = 18;
    EXPECT_FALSE(IsRocketViewLive());
    rocket.object.type = ROCKET_OBJECT_TYPE;
    camera->inUse = 0;
    EXPECT_FALSE(IsRocketViewLive());
    camera->inUse = 2;
    // The option turned off releases the view at the next update, and the
    // record is free for the next one.
    gPlayerSettings.rocket_camera = 0;
    UpdateRocketView();
    EXPECT_EQ(gRocketCamera, nullptr);
    EXPECT_EQ(camera->inUse, 0);
    EXPECT_EQ(camera->target, nullptr);
    EXPECT_EQ(AllocCamera(2), camera);
}

// --- In a race ------------------------------------------------------------------------

class RocketViewRace : public kstest::RaceFixture {
protected:
    void TearDown() override
    {
        rocket_.reset();
        RaceFixture::TearDown();
    }
    // The main view's world, then the rocket view as the race draw calls it
    // after the effects, inside a render frame.
    void DrawFrame()
    {
        BeginRenderFrame(facade_);
        UpdateFogColour();
        RenderWorldPass(*holder_);
        PrepareFrameFacesPlain();
        DrawRocketView();
    }
    std::unique_ptr<TEST_ROCKET> rocket_;
};

TEST_F(RocketViewRace, ThePictureIsDrawnInItsWindowWithItsFrame)
{
    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(LoadRace(), "");
    StepFrames(400);   // past the countdown
    PLAYER_SLOT* view = gViewPlayer;
    PLAYER_SLOT* other = view->next ? view->next : gPlayerList;
    ASSERT_NE(other, view);
    rocket_ = std::make_unique<TEST_ROCKET>(view, other->body);
    rocket_->object.body.pos = other->body->body.pos + VECTOR3{0.0f, -200.0f, -900.0f};
    ASSERT_NE(StartRocketView(&rocket_->object, rocket_->homing), nullptr);
    StepFrame();

    DrawFrame();
    const ROCKET_VIEW_LAYOUT l = GetRocketViewLayout(gAspectScale);
    int cleared = 0, inWindow = 0;
    for (const DrawBatch& b : gFrameBatches) {
        const bool window = b.viewport[0] == l.left + 3.0f * l.fx && b.viewport[1] == l.top + 3.0f * l.fy &&
                            b.viewport[2] == l.left + l.width - 3.0f * l.fx &&
                            b.viewport[3] == l.top + l.height - 3.0f * l.fy;
        if (!window) continue;
        inWindow++;
        if (b.clear & BATCH_CLEAR) cleared++;
        EXPECT_EQ(b.viewportBevel[0], 7.0f * l.fx);
    }
    EXPECT_EQ(cleared, 1);
    EXPECT_GT(inWindow, 10);   // the world, cars and effects seen from the rocket
    // The main view's projection comes back, and the frame time.
    EXPECT_EQ(gScreenCentre.x, 320.0f);
    EXPECT_EQ(gScreenCentre.y, 240.0f);
    EXPECT_EQ(gViewCameraSlot, 0);
    EXPECT_EQ(gViewportRect[2], 0.0f);
    EndRenderFrame();

    // Nothing while the race is paused, or once the rocket is gone.
    const auto windowBatches = [&] {
        int n = 0;
        for (const DrawBatch& b : gFrameBatches) n += b.viewport[0] == l.left + 3.0f * l.fx;
        return n;
    };
    gSession.paused = 1;
    DrawFrame();
    EXPECT_EQ(windowBatches(), 0);
    EndRenderFrame();
    gSession.paused = 0;
    rocket_->Remove();
    DrawFrame();
    EXPECT_EQ(windowBatches(), 0);
    EndRenderFrame();
    StepFrame();
    EXPECT_EQ(gRocketCamera, nullptr);   // the race update released it
}

} // namespace
