// Cars, track instances and pickup boxes of a loaded race, read back on both
// back-ends: a race of two cars on the generated Brickyard Oval (a mirror
// floor around its start line), seen from behind the grid. Frames drawn with
// and without the cars show both cars and the first car's copy in the mirror
// floor; frames drawn with and without the instances show every instance in
// view where its model stands, and nothing anywhere else; a pickup on the
// track, seen from close by, shows the generated box's yellow crate and blue
// frame where it stands, never the magenta of the error model. The car poses
// that the pose code will keep are filled here from the placed bodies. Skips
// without a display, OpenGL or a Vulkan device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "level/level_info.h"
#include "level/level_queries.h"
#include "level/models.h"
#include "level/track_instances.h"
#include "level/visiboxes.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "race/race_frame.h"
#include "race/race_fixture.h"
#include "render/opengl/gl_test_support.h"
#include "render/vulkan/vk_test_support.h"
#include "scene/car_draw.h"
#include "scene/face_preparation.h"
#include "scene/instance_draw.h"
#include "scene/mirror_regions.h"
#include "scene/scene_services.h"
#include "scene/scene_state.h"
#include "scene/view_state.h"
#include "scene/world_callbacks.h"
#include "scene/world_pass_state.h"
#include "world_fixture.h"

namespace {

constexpr uint32_t kClear = 0xFF00FF;

using Pixels = std::vector<uint8_t>;

// A body-axes point of the car in world space.
VECTOR3 OnBody(const WORLD_OBJECT& body, VECTOR3 local)
{
    const MATRIX3& m = body.body.matrix;
    return body.body.pos + MatrixRow(m, 0) * local.x + MatrixRow(m, 1) * local.y + MatrixRow(m, 2) * local.z;
}

// What UpdateCarPose will write: the body model's position and the parts at
// their mounts, turned with the body; the aerial straight up from its mount.
void PoseCar(PLAYER_SLOT& p)
{
    CAR& car = p.car;
    const WORLD_OBJECT& body = *car.body;
    const MATRIX3& m = body.body.matrix;
    car.bodyModelPos = OnBody(body, car.bodyOffset);
    for (int j = 0; j < CAR_WHEEL_COUNT; ++j) {
        WHEEL_PARTS& parts = car.wheelParts[j];
        parts.springPos = OnBody(body, car.springOffset[j]);
        parts.pinPos = OnBody(body, car.pinOffset[j]);
        parts.axlePos = car.wheels[j].centre;
        parts.springMatrix = parts.pinMatrix = parts.axleMatrix = m;
    }
    car.spinnerWorldPos = OnBody(body, car.spinnerOffset);
    car.spinnerWorldMatrix = m;
    for (int k = 0; k < 3; ++k)
        car.aerial.aerialNodes[k].pos = OnBody(body, car.aerialOffset + VECTOR3{0, -30.0f * float(k), 0});
}

class SceneCarsAndInstancesReadBack : public kstest::RaceFixture {
protected:
    void TearDown() override
    {
        gRenderOptions = RENDER_OPTIONS{};
        RaceFixture::TearDown();
        kstest::DestroyHiddenGlWindow(window_);
        window_ = nullptr;
        kstest::SetDefaultView();
    }

    // Replaces the fixture's recording back-end before anything is loaded;
    // false with the reason when the back-end cannot start.
    bool StartVulkan()
    {
        auto vk = std::make_unique<VulkanBackend>();
        try {
            vk->Init(nullptr);
        } catch (const std::runtime_error& e) {
            skipReason_ = std::string("no Vulkan: ") + e.what();
            return false;
        }
        facade_.vulkan->Shutdown();
        facade_.vulkan = std::move(vk);
        recorder_ = nullptr;
        BeginRenderFrame(facade_);
        return true;
    }
    bool StartOpenGl()
    {
        window_ = kstest::CreateHiddenGlWindow();
        if (!window_) {
            skipReason_ = "no SDL video";
            return false;
        }
        auto gl = std::make_unique<OpenGlBackend>();
        testing::internal::CaptureStdout();
        try {
            gl->Init(window_);
        } catch (const std::runtime_error& e) {
            testing::internal::GetCapturedStdout();
            skipReason_ = std::string("no OpenGL 2.0: ") + e.what();
            return false;
        }
        testing::internal::GetCapturedStdout();
        InstallOpenGlBackend(facade_, std::move(gl));
        BeginRenderFrame(facade_);
        return true;
    }

    // The race of two cars on the mirrored start straight, seen from behind
    // and above the grid.
    void LoadTwoCarRace()
    {
        gMenuRaceOptions.track = FindLevelIndex("track_01");
        gMenuRaceOptions.cars = 2;
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        players_ = Players();
        ASSERT_EQ(players_.size(), 2u);
        gRenderOptions.envMapping = gRenderOptions.mirrors = gRenderOptions.trackInstances = 1;
        for (PLAYER_SLOT* p : players_) {
            ASSERT_NE(p->car.body, nullptr);
            ASSERT_NE(p->car.modelSet, nullptr);
            PoseCar(*p);
        }
        const WORLD_OBJECT& lead = *players_[0]->car.body;
        const VECTOR3 look = MatrixRow(lead.body.matrix, 2);
        const VECTOR3 middle = (players_[0]->car.body->body.pos + players_[1]->car.body->body.pos) * 0.5f;
        const VECTOR3 eye = middle - look * 700.0f + VECTOR3{0, -320, 0};
        kstest::SetTestView(eye, middle + look * 300.0f, gLevelInfo.FARCLIP);
        UpdateCameraVisiboxMask(eye);
        gFogScale = 256.0f / std::max(1.0f, gLevelInfo.FARCLIP - gLevelInfo.FOGSTART);
    }

    // One view read back: the world pass, then what `draw` adds.
    template <typename Draw>
    Pixels View(Draw draw)
    {
        BeginRenderFrame(facade_);
        SetFrameClearColour(facade_, kClear);
        gDrawState.fogColour = gLevelInfo.FOGCOLOR & 0xFFFFFFu;
        RenderWorldPass(*holder_);
        draw();
        PrepareFrameFaces(false);
        EndRenderFrame();
        Pixels pixels;
        ReadFramePixels(facade_, pixels);
        GetRenderFrameSize(facade_, width_, height_);
        return pixels;
    }

    // The world pass with its instance hook, then the cars.
    Pixels Frame(bool cars, bool instances)
    {
        const int32_t instanceCount = gTrackInstanceCount;
        if (!instances) gTrackInstanceCount = 0;
        return View([&] {
            gTrackInstanceCount = instanceCount;
            gMotionBlurQuadCount = 0;
            if (cars)
                for (PLAYER_SLOT* p : players_) DrawCar(p);
        });
    }

    // Canvas position of a world point; false behind the near plane or off
    // the canvas.
    static bool OnCanvas(VECTOR3 world, float* x, float* y, float* depth)
    {
        SCREEN_POINT s;
        ProjectToScreen(&world, &s);
        if (!(s.rhw > 0.0f) || 1.0f / s.rhw < gNearPlane + 1.0f) return false;
        *x = s.x;
        *y = s.y;
        *depth = 1.0f / s.rhw;
        return s.x >= 0.0f && s.x < 640.0f && s.y >= 0.0f && s.y < 480.0f;
    }

    // Pixels that differ between two frames (any channel by more than 8), as
    // canvas positions.
    std::vector<std::pair<float, float>> Changed(const Pixels& a, const Pixels& b) const
    {
        std::vector<std::pair<float, float>> out;
        if (a.size() != b.size()) return out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const size_t i = (size_t(y) * size_t(width_) + size_t(x)) * 4;
                bool differs = false;
                for (int c = 0; c < 3; ++c) differs = differs || std::abs(int(a[i + c]) - int(b[i + c])) > 8;
                if (differs)
                    out.push_back({(float(x) + 0.5f) * 640.0f / float(width_), (float(y) + 0.5f) * 480.0f / float(height_)});
            }
        return out;
    }

    static size_t Near(const std::vector<std::pair<float, float>>& changed, float x, float y, float r)
    {
        size_t n = 0;
        for (const auto& [cx, cy] : changed) n += std::hypot(cx - x, cy - y) <= r;
        return n;
    }

    void CheckCars()
    {
        const Pixels both = Frame(true, true);
        const Pixels none = Frame(false, true);
        const auto changed = Changed(both, none);
        ASSERT_FALSE(changed.empty()) << "no car drawn";
        // Each car where its body stands.
        for (size_t k = 0; k < players_.size(); ++k) {
            const CAR& car = players_[k]->car;
            EXPECT_EQ(car.inView, 1) << "car " << k;
            float x, y, depth;
            ASSERT_TRUE(OnCanvas(car.bodyModelPos, &x, &y, &depth)) << "car " << k;
            EXPECT_GT(Near(changed, x, y, 12.0f), 100u) << "car " << k << " at " << x << ", " << y;
        }
        // The lead car's copy below the mirror floor: its roof reflected
        // shows below the car on the canvas.
        const WORLD_OBJECT& lead = *players_[0]->car.body;
        ASSERT_TRUE(FindMirrorHeight(&lead.body.pos)) << "the grid is not on the mirror floor";
        const float h = gMirrorHeight;
        ASSERT_GT(h, gViewEye.y);
        const VECTOR3 roof = OnBody(lead, {0, -25, 0});
        const VECTOR3 reflected{roof.x, 2.0f * h - roof.y, roof.z};
        float rx, ry, rd, cx, cy, cd;
        ASSERT_TRUE(OnCanvas(reflected, &rx, &ry, &rd));
        ASSERT_TRUE(OnCanvas(OnBody(lead, {0, 30, 0}), &cx, &cy, &cd));   // the car's underside
        EXPECT_GT(ry, cy) << "the reflected roof lies below the car";
        EXPECT_GT(Near(changed, rx, ry, 6.0f), 20u) << "no mirror copy at " << rx << ", " << ry;

        // Without mirrors the copy is gone and the car stays.
        gRenderOptions.mirrors = 0;
        const auto plain = Changed(Frame(true, true), Frame(false, true));
        gRenderOptions.mirrors = 1;
        EXPECT_EQ(Near(plain, rx, ry, 3.0f), 0u);
        float x0, y0, d0;
        ASSERT_TRUE(OnCanvas(players_[0]->car.bodyModelPos, &x0, &y0, &d0));
        EXPECT_GT(Near(plain, x0, y0, 12.0f), 100u);
    }

    void CheckInstances()
    {
        const Pixels with = Frame(false, true);
        const Pixels without = Frame(false, false);
        const auto changed = Changed(with, without);
        // Where each instance in view and, over the mirror floor, its copy
        // project, with the canvas radius of its model's sphere.
        struct SPOT {
            float x, y, r;
        };
        std::vector<SPOT> spots;
        int inView = 0, shown = 0;
        for (int32_t i = 0; i < gTrackInstanceCount; ++i) {
            const TRACK_INSTANCE& inst = gTrackInstances[i];
            const float radius = gInstanceModels[inst.model].models[0].radius;
            float x, y, depth;
            if (OnCanvas(inst.position, &x, &y, &depth) && depth < gFarPlane) {
                spots.push_back({x, y, radius * 512.0f / depth + 4.0f});
                ++inView;
                shown += Near(changed, x, y, std::max(2.0f, 0.5f * radius * 512.0f / depth)) > 0;
            }
            if (inst.inMirrorRegion) {
                const VECTOR3 copy{inst.position.x, 2.0f * inst.mirrorHeight - inst.position.y, inst.position.z};
                if (OnCanvas(copy, &x, &y, &depth)) spots.push_back({x, y, radius * 512.0f / depth + 4.0f});
            }
        }
        ASSERT_GE(inView, 3) << "too few instances in view";
        // Every one shows but those a wall may hide.
        EXPECT_GE(shown * 10, inView * 8) << shown << " of " << inView << " instances in view show";
        size_t stray = 0;
        for (const auto& [cx, cy] : changed) {
            bool expected = false;
            for (const SPOT& s : spots) expected = expected || std::hypot(cx - s.x, cy - s.y) <= s.r;
            stray += !expected;
        }
        EXPECT_LE(stray, changed.size() / 50) << stray << " of " << changed.size() << " changed pixels lie away "
                                                 "from every instance";
    }

    void CheckPickup()
    {
        // The first level pickup stands at its home, well past its appearance
        // and turned an eighth; the others stay off the track.
        PICKUP_SLOT* shown = nullptr;
        for (PICKUP_SLOT& slot : gPickups) {
            if (slot.state == PICKUP_FREE || slot.reserved) continue;
            if (!shown) shown = &slot;
            else slot.state = PICKUP_DORMANT;
        }
        ASSERT_NE(shown, nullptr) << "the track has no pickup";
        shown->position = shown->home;
        shown->state = PICKUP_ACTIVE;
        shown->timer = 2.0f;
        AnimatePickupSlot(shown, 250);
        const VECTOR3 at = shown->position;
        const VECTOR3 eye = at + VECTOR3{-150, -80, -150};
        kstest::SetTestView(eye, at, gLevelInfo.FARCLIP);
        UpdateCameraVisiboxMask(eye);

        const Pixels with = View(DrawPickups);
        const auto changed = Changed(with, View([] {}));
        float x, y, depth;
        ASSERT_TRUE(OnCanvas(at, &x, &y, &depth));
        const float r = 30.0f * 512.0f / depth;   // the box's half diagonal on the canvas, generously
        // The crate's yellow (lit, it pales toward white but keeps less blue
        // than red and green), the frame's blue and the error model's magenta.
        auto isYellow = [](const uint8_t* c) { return c[0] > 120 && c[1] > 80 && c[2] + 50 < std::min(c[0], c[1]); };
        size_t near = 0, yellow = 0, blue = 0, magenta = 0;
        for (const auto& [cx, cy] : changed) {
            if (std::hypot(cx - x, cy - y) > r) continue;
            ++near;
            const int px = std::min(width_ - 1, int(cx * float(width_) / 640.0f));
            const int py = std::min(height_ - 1, int(cy * float(height_) / 480.0f));
            const uint8_t* c = &with[(size_t(py) * size_t(width_) + size_t(px)) * 4];
            const int red = c[0], green = c[1], blueness = c[2];
            yellow += isYellow(c);
            blue += blueness > red + 40 && blueness > green;
            magenta += red > 160 && blueness > 160 && green * 2 < red;
        }
        EXPECT_GT(near, 200u) << "no box at " << x << ", " << y;
        EXPECT_GT(yellow, near / 4) << "the crate's yellow: " << yellow << " of " << near;
        EXPECT_GT(blue, near / 20) << "the frame's blue: " << blue << " of " << near;
        EXPECT_EQ(magenta, 0u) << "the error model's magenta";

        // Seen from above, the crate is closed: its lid shows where it stands.
        float lx, ly, ld;
        ASSERT_TRUE(OnCanvas(at + VECTOR3{0, -20, 0}, &lx, &ly, &ld));
        const int px = int(lx * float(width_) / 640.0f), py = int(ly * float(height_) / 480.0f);
        const uint8_t* lid = &with[(size_t(py) * size_t(width_) + size_t(px)) * 4];
        EXPECT_TRUE(isYellow(lid))
            << "the lid at " << lx << ", " << ly << " is " << int(lid[0]) << " " << int(lid[1]) << " " << int(lid[2]);
    }

    // The lead car as the Time Trial's ghost (the ghost player type, not
    // colliding), drawn by the see-through drawer the scene-object pass
    // hands such a car to, over the road.
    void CheckGhostCar()
    {
        PLAYER_SLOT& lead = *players_[0];
        gRenderOptions.mirrors = 0;
        const Pixels road = View([] {});
        const Pixels solid = View([&] { DrawCar(&lead); });
        const int32_t type = lead.type;
        const int32_t control = lead.car.controlState;
        lead.type = PLAYER_GHOST;
        lead.car.controlState = 2;
        lead.car.respawnTime = 0.0f;
        gHudPulse = 0.0f;
        const Pixels ghost = View([&] { DrawRespawningCar(&lead); });
        lead.type = type;
        lead.car.controlState = control;
        gRenderOptions.mirrors = 1;

        // Over the pixels where the solid car stands clearly apart from the
        // road: the ghost shows there, is not the solid car, and is nearer
        // the road than the solid car is (the road shows through; so do the
        // car's inner parts, so a pixel need not lie between the two).
        size_t car = 0, fromRoad = 0, fromSolid = 0;
        double solidDistance = 0.0, ghostDistance = 0.0;
        for (size_t i = 0; i + 3 < road.size() && i + 3 < solid.size() && i + 3 < ghost.size(); i += 4) {
            int spread = 0, toRoad = 0, toSolid = 0;
            for (int c = 0; c < 3; ++c) {
                spread = std::max(spread, std::abs(int(solid[i + c]) - int(road[i + c])));
                toRoad = std::max(toRoad, std::abs(int(ghost[i + c]) - int(road[i + c])));
                toSolid = std::max(toSolid, std::abs(int(ghost[i + c]) - int(solid[i + c])));
            }
            if (spread < 48) continue;
            ++car;
            fromRoad += toRoad > 8;
            fromSolid += toSolid > 8;
            for (int c = 0; c < 3; ++c) {
                solidDistance += std::abs(int(solid[i + c]) - int(road[i + c]));
                ghostDistance += std::abs(int(ghost[i + c]) - int(road[i + c]));
            }
        }
        ASSERT_GT(car, 500u) << "the lead car does not show over the road";
        EXPECT_GE(fromRoad * 10, car * 9) << "the ghost shows in " << fromRoad << " of " << car << " car pixels";
        EXPECT_GE(fromSolid * 10, car * 9) << "the ghost is solid in " << car - fromSolid << " of " << car;
        EXPECT_LE(ghostDistance * 4.0, solidDistance * 3.0)
            << "the road does not show through the ghost: " << ghostDistance / double(car) << " against "
            << solidDistance / double(car);
    }

    std::vector<PLAYER_SLOT*> players_;
    SDL_Window* window_ = nullptr;
    std::string skipReason_;
    int32_t width_ = 640, height_ = 480;
};

TEST_F(SceneCarsAndInstancesReadBack, VulkanShowsCarsTheirMirrorCopyAndTheInstances)
{
    if (!StartVulkan()) GTEST_SKIP() << skipReason_;
    LoadTwoCarRace();
    if (HasFatalFailure()) return;
    ASSERT_EQ(gWorldPassHooks.drawWorldInstances, DrawWorldInstances);
    CheckCars();
    CheckInstances();
}

TEST_F(SceneCarsAndInstancesReadBack, VulkanShowsThePickupBoxWhereAPickupStands)
{
    if (!StartVulkan()) GTEST_SKIP() << skipReason_;
    LoadTwoCarRace();
    if (HasFatalFailure()) return;
    CheckPickup();
}

TEST_F(SceneCarsAndInstancesReadBack, OpenGlShowsThePickupBoxWhereAPickupStands)
{
    if (!StartOpenGl()) KS_SKIP_WITHOUT_DISPLAY(skipReason_);
    LoadTwoCarRace();
    if (HasFatalFailure()) return;
    CheckPickup();
}

TEST_F(SceneCarsAndInstancesReadBack, VulkanDrawsTheGhostCarSeeThroughOverTheRoad)
{
    if (!StartVulkan()) GTEST_SKIP() << skipReason_;
    LoadTwoCarRace();
    if (HasFatalFailure()) return;
    CheckGhostCar();
}

TEST_F(SceneCarsAndInstancesReadBack, OpenGlDrawsTheGhostCarSeeThroughOverTheRoad)
{
    if (!StartOpenGl()) KS_SKIP_WITHOUT_DISPLAY(skipReason_);
    LoadTwoCarRace();
    if (HasFatalFailure()) return;
    CheckGhostCar();
}

TEST_F(SceneCarsAndInstancesReadBack, OpenGlShowsCarsTheirMirrorCopyAndTheInstances)
{
    if (!StartOpenGl()) KS_SKIP_WITHOUT_DISPLAY(skipReason_);
    LoadTwoCarRace();
    if (HasFatalFailure()) return;
    CheckCars();
    CheckInstances();
}

} // namespace
