// The track-instance drawer on the recording back-end with instances placed
// by hand: the skip rules (a zone-masked instance above all), the tree and
// flat visibility, the per-instance light caches and their keys, the light
// gathering rules, environment and mirror flags, and the instance's colour
// buffer swapped in and back, also when a draw throws. Every model handed to
// DrawModelInstance is seen through the world render callback.
#include "scene/instance_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "level/models.h"
#include "level/track_instances.h"
#include "level/visiboxes.h"
#include "model_fixture.h"
#include "scene/dynamic_lights.h"
#include "scene/env_mapping.h"
#include "scene/light_snapshots.h"
#include "scene/mirror_regions.h"
#include "scene_fixture.h"
#include "world_fixture.h"

namespace {

// Both the model bytes and the boxes written by Move are built from this value, so the drawn cube
// and its instance box agree. The box cases in LightGatheringRules also count on it: they assume
// instance 2 reaches from -20 to 20 in y.
constexpr float kHalf = 20.0f;   // the instance model: a cube of half size 20

struct DRAWN {
    VECTOR3 position;
    uint16_t flags;
    // Kept for pointer comparison only. It points into the model's or the instance's own storage,
    // so it says which buffer was in place and is not a copy of the colours.
    uint32_t (*colours)[4];   // the model's colour buffer while it was drawn
};
// The render callback is a plain function without a context argument, so it reaches the running
// fixture's vector through this pointer. SetUp aims it at the fixture and TearDown clears it.
std::vector<DRAWN>* sDrawn = nullptr;
bool sThrow = false;

// Copies position and flags by value, so a record still holds what was passed in after the draw
// call has returned. With sThrow set it throws before recording, which leaves no entry for the
// failed draw.
void RecordDraw(MODEL* model, MATRIX3*, VECTOR3* position, uint16_t* flags)
{
    if (sThrow) throw std::runtime_error("draw failed");
    sDrawn->push_back({*position, *flags, model->colours});
}

class SceneInstanceDraw : public kstest::SceneFrameTest {
protected:
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        guard_ = std::make_unique<kstest::ModelDrawGuard>();
        kstest::SetDefaultView();
        sDrawn = &drawn;
        sThrow = false;
        gWorldPassHooks.runWorldRenderCallbacks = RecordDraw;
        gRenderOptions.trackInstances = 1;
        gCameraVisiboxMask = 0;
        ResetInstanceState();

        gInstanceModels.clear();
        gInstanceModels.emplace_back();
        const std::vector<uint8_t> bytes = kstest::CubeModelBytes(kHalf, 0xFF808080u);
        // The model has to be loaded before the first Place, because Place sizes each instance's
        // colour buffer from the model's polygon count.
        LoadModelFromBytes(bytes.data(), bytes.size(), "levels/test/cube.prm", gInstanceModels[0].models, 0, 1, 0, 100);
        gInstanceModels[0].lodCount = 1;
        // Five in a row at depth 500, one behind the eye.
        for (int i = 0; i < 5; ++i) Place(i, {-200.0f + 100.0f * float(i), 0, 500});
        // Instance 5 lies behind the default view. It is part of the count but is not expected
        // among the drawn ones, so tests that expect five draws also check that it is culled.
        Place(5, {0, 0, -500});
        gTrackInstanceCount = 6;
    }
    void TearDown() override
    {
        // Clears every slot and not just the counted ones, since tests place instances beyond the
        // usual six, up to index 40.
        for (int i = 0; i < MAX_TRACK_INSTANCES; ++i) gTrackInstances[i] = TRACK_INSTANCE{};
        gTrackInstanceCount = 0;
        // The models are freed before the vector is cleared, while their entries can still be
        // reached.
        for (INSTANCE_MODEL& m : gInstanceModels) FreeModels(m.models, INSTANCE_MODEL_LODS);
        gInstanceModels.clear();
        ResetInstanceState();
        for (LIGHT& l : gLights) l = LIGHT{};
        gWorldLightCount = gModelLightCount = gGatheredLightCount = 0;
        ClearLightSnapshots();
        gCameraVisiboxMask = 0;
        gRenderTestMode = 0;
        guard_.reset();
        sDrawn = nullptr;
        kstest::SetDefaultView();
        SceneFrameTest::TearDown();
    }

    // Drops what the drawer carries from one frame to the next: light caches, the tree with the
    // revision and count it was built for, and the visible list. Without this a test could be
    // answered from keys left by the test before it.
    static void ResetInstanceState()
    {
        gInstanceLightCaches.clear();
        gInstanceTree = SphereTree{};
        gInstanceTreeRevision = 0;
        gInstanceTreeCount = 0;
        gVisibleInstances.clear();
    }

    MODEL& Model() { return gInstanceModels[0].models[0]; }

    // An instance of the cube at p with its own colour buffer.
    void Place(int i, VECTOR3 p)
    {
        TRACK_INSTANCE& inst = gTrackInstances[i];
        // Starts from a default instance, so flags, mask, priority and mirror settings from an
        // earlier use of the slot are gone.
        inst = TRACK_INSTANCE{};
        inst.model = 0;
        inst.matrix = gIdentityMatrix;
        Move(i, p);
        // One entry per polygon, because the drawer ignores a buffer that is too short. The first
        // colour differs by instance number, and each instance owns separate storage, which lets
        // the swap test tell the buffers apart.
        inst.colours[0].assign(size_t(Model().polyCount), std::array<uint32_t, 4>{0xFF102030u + uint32_t(i), 0, 0, 0});
    }
    // Changes position and box together, since light gathering tests the box as well as the
    // distance. Flags and colours stay as they are. The box is stored as min and max per axis: x =
    // 150 gives 130 and 170 in its first two entries. Neither the world revision nor the instance
    // count changes, so a move alone does not ask for a new tree.
    void Move(int i, VECTOR3 p)
    {
        TRACK_INSTANCE& inst = gTrackInstances[i];
        inst.position = p;
        const float box[6] = {p.x - kHalf, p.x + kHalf, p.y - kHalf, p.y + kHalf, p.z - kHalf, p.z + kHalf};
        std::copy(box, box + 6, inst.box);
    }

    // Draws the instances; the numbers of those drawn, in drawing order.
    std::vector<int> Draw()
    {
        drawn.clear();
        DrawWorldInstances();
        std::vector<int> out;
        // The callback gets no instance number, so each record is matched back by exact x and z.
        // Two counted instances sharing both values would each be listed for every draw of either,
        // so tests must keep these pairs distinct; y is not compared.
        for (const DRAWN& d : drawn)
            for (int i = 0; i < gTrackInstanceCount; ++i)
                if (d.position.x == gTrackInstances[i].position.x && d.position.z == gTrackInstances[i].position.z)
                    out.push_back(i);
        return out;
    }

    // Takes a slot and fills it as a world light. Position, reach, axes and cone are set before
    // the derived fields are computed from them. Tests call UpdateLights afterwards, before they
    // gather or draw.
    LIGHT* AddLight(VECTOR3 at, float reach, uint8_t kind = LIGHT_OMNI)
    {
        LIGHT* light = AllocLightSlot();
        *light = LIGHT{};
        light->position = at;
        light->reach = reach;
        light->axes = gIdentityMatrix;
        light->coneWidth = 30.0f;
        light->red = light->green = light->blue = 80;
        light->kind = kind;
        ComputeLightDerivedFields(light);
        light->flags = LIGHT_WORLD;
        return light;
    }

    std::unique_ptr<kstest::ModelDrawGuard> guard_;
    std::vector<DRAWN> drawn;
};

TEST_F(SceneInstanceDraw, DrawsTheInstancesInViewInAscendingOrder)
{
    EXPECT_EQ(Draw(), (std::vector<int>{0, 1, 2, 3, 4}));
    // The cache list has an entry for each counted instance, including the one behind the eye that
    // is not drawn.
    EXPECT_EQ(gInstanceLightCaches.size(), 6u);
    for (const DRAWN& d : drawn) EXPECT_EQ(d.flags, 0x0008) << "wholly inside, nothing else";
}

TEST_F(SceneInstanceDraw, ZoneMaskedInstanceIsNeverDrawnWhateverElseHolds)
{
    // An instance is hidden when its mask shares a bit with the camera's: 0x4 & 0x6 is 0x4, so it
    // is dropped, while 0x4 & 0x8 is 0 and it shows. Priority and the environment flag are set to
    // prove that neither overrides the mask.
    gTrackInstances[1].visMask = 0x4;
    gTrackInstances[1].priority = 1;
    gTrackInstances[1].flags = INSTANCE_DRAW_ENV_MAPPED;
    gCameraVisiboxMask = 0x6;
    EXPECT_EQ(Draw(), (std::vector<int>{0, 2, 3, 4}));
    // Flat visibility and the self-test both pass over the tree, so these two draws prove that the
    // mask is checked apart from the tree walk.
    WorldPassSwitches().flatVisibility = true;
    EXPECT_EQ(Draw(), (std::vector<int>{0, 2, 3, 4}));
    WorldPassSwitches().flatVisibility = false;
    gRenderTestMode = 1;
    EXPECT_EQ(Draw(), (std::vector<int>{0, 2, 3, 4}));
    gRenderTestMode = 0;
    gCameraVisiboxMask = 0x8;   // another zone: it shows
    EXPECT_EQ(Draw(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(SceneInstanceDraw, SkipRules)
{
    struct CASE {
        const char* name;
        uint8_t flags;
        uint8_t priority;
        int32_t mirrors, trackInstances, testMode;
        bool drawn;
    };
    // Priority overrides only the track-instances option. A mirror-dependent instance follows the
    // mirrors option instead, in both directions: priority does not save it with mirrors off, and
    // track instances off does not hide it with mirrors on. A test-only instance needs the
    // self-test, whatever its priority.
    const CASE cases[] = {
        {"plain", 0, 0, 0, 1, 0, true},
        {"track instances off", 0, 0, 0, 0, 0, false},
        {"track instances off, a priority instance", 0, 1, 0, 0, 0, true},
        {"mirror-dependent with mirrors off", INSTANCE_DRAW_MIRROR_DEPENDENT, 1, 0, 1, 0, false},
        {"mirror-dependent with mirrors on, track instances off", INSTANCE_DRAW_MIRROR_DEPENDENT, 0, 1, 0, 0, true},
        {"test-only in play", INSTANCE_DRAW_TEST_ONLY, 1, 0, 1, 0, false},
        {"test-only in the self-test", INSTANCE_DRAW_TEST_ONLY, 0, 0, 1, 1, true},
    };
    for (const CASE& c : cases) {
        gTrackInstances[2].flags = c.flags;
        gTrackInstances[2].priority = c.priority;
        gRenderOptions.mirrors = c.mirrors;
        gRenderOptions.trackInstances = c.trackInstances;
        gRenderTestMode = c.testMode;
        const std::vector<int> shown = Draw();
        // Counting, rather than just looking for the instance, also catches one that is drawn
        // twice.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), 2), c.drawn ? 1 : 0) << c.name;
    }
}

TEST_F(SceneInstanceDraw, FlatVisibilityOnAndOffRebuildsTheTree)
{
    // Twenty instances in front of the eye and twenty behind it: the tree
    // splits them into leaves of ten, and the walk drops the leaves behind.
    std::vector<int> front, all;
    for (int i = 0; i < 40; ++i) {
        // x runs from -285 to 285 in steps of 30 and repeats for the second twenty. Instance 25
        // therefore starts at -285 + 30 * 5 = -135, the place it is moved back to below.
        Place(i, {-285.0f + 30.0f * float(i % 20), 0, i < 20 ? 500.0f : -3000.0f});
        if (i < 20) front.push_back(i);
        all.push_back(i);
    }
    gTrackInstanceCount = 40;
    const std::vector<uint32_t> frontItems(front.begin(), front.end());
    const std::vector<uint32_t> allItems(all.begin(), all.end());
    EXPECT_EQ(Draw(), front);
    EXPECT_EQ(gInstanceTreeRevision, gWorldRevision);
    EXPECT_EQ(gInstanceTreeCount, 40);
    EXPECT_EQ(gVisibleInstances, frontItems);

    std::vector<int> moved = front;
    moved.push_back(25);
    for (const char* mode : {"flat switch", "self-test"}) {
        auto flat = [&](bool on) {
            if (mode[0] == 'f') WorldPassSwitches().flatVisibility = on;
            else gRenderTestMode = on ? 1 : 0;
        };
        flat(true);
        EXPECT_EQ(Draw(), front) << mode;
        // In flat mode the visible list holds all forty instances, yet only the front ones are
        // drawn, so the view test on each instance still works without the tree.
        EXPECT_EQ(gVisibleInstances, allItems) << mode;
        EXPECT_EQ(gInstanceTreeRevision, 0u) << mode;
        // A count of -1 matches no real instance count, so the next ordinary frame cannot take the
        // old tree as current.
        EXPECT_EQ(gInstanceTreeCount, -1) << mode;
        // Instance 25 comes into view while the tree is not used; the next
        // ordinary frame finds it in the rebuilt tree.
        Move(25, {150, 0, 300});
        flat(false);
        // The move itself touched neither key of the tree. Instance 25 is found only because the
        // flat frame before it invalidated the tree.
        EXPECT_EQ(Draw(), moved) << mode;
        EXPECT_EQ(gInstanceTreeRevision, gWorldRevision) << mode;
        // Back behind the eye for the next round.
        Move(25, {-135, 0, -3000});
        // A flat frame is needed here too: without it the tree would still hold instance 25 at its
        // place in front of the eye.
        flat(true);
        Draw();
        flat(false);
        EXPECT_EQ(Draw(), front) << mode;
    }
    // A new instance count rebuilds it as well.
    Place(40, {0, 0, 800});
    gTrackInstanceCount = 41;
    std::vector<int> more = front;
    more.push_back(40);
    EXPECT_EQ(Draw(), more);
    EXPECT_EQ(gInstanceTreeCount, 41);
}

TEST_F(SceneInstanceDraw, LightGatheringRules)
{
    gRenderOptions.dynamicLights = 1;
    const TRACK_INSTANCE& inst = gTrackInstances[2];   // at (0, 0, 500)
    // The radius is passed in by the test and is not the cube's own, which gives round limits for
    // the cases below.
    const float r = 50.0f;
    struct CASE {
        const char* name;
        VECTOR3 at;
        float reach;
        uint8_t kind;
        VECTOR3 look;   // the spot's axis
        bool gathered;
    };
    // The second omni is 155.6 away, past reach plus radius (100 + 50), though its box from -210
    // to -10 overlaps the instance's. A spot within the radius counts whichever way it faces, with
    // 50 included and 50.5 not. For the last two, the light box ends at y = -130 + 110 = -20,
    // touching the instance's edge, or at -21, leaving a gap of 1.
    const CASE cases[] = {
        {"omni in reach", {0, -60, 500}, 100, LIGHT_OMNI, {0, 0, 1}, true},
        {"omni whose box meets but whose reach ends short", {-110, -110, 500}, 100, LIGHT_OMNI, {0, 0, 1}, false},
        {"spot exactly at the radius, facing away", {50, 0, 500}, 100, LIGHT_SPOT, {1, 0, 0}, true},
        {"spot just beyond the radius, facing away", {50.5f, 0, 500}, 100, LIGHT_SPOT, {1, 0, 0}, false},
        {"spot beyond the radius, facing the instance", {90, 0, 500}, 100, LIGHT_SPOT_FACING, {-1, 0, 0}, true},
        {"box touching the instance's box", {0, -130, 500}, 110, LIGHT_OMNI, {0, 0, 1}, true},
        {"box apart from the instance's box", {0, -131, 500}, 110, LIGHT_OMNI, {0, 0, 1}, false},
    };
    for (const CASE& c : cases) {
        // Empties all slots so that the expected count of 0 or 1 concerns this case's light alone.
        for (LIGHT& l : gLights) l = LIGHT{};
        LIGHT* light = AddLight(c.at, c.reach, c.kind);
        // Picks a helper axis that is not parallel to the look direction, since their cross
        // product would otherwise be zero and could not be normalized. For a look of (1, 0, 0) the
        // helper is y, which gives row 0 as (0, 0, -1) and row 1 as (0, 1, 0).
        const VECTOR3 side = std::fabs(c.look.y) < 0.5f ? VECTOR3{0, 1, 0} : VECTOR3{1, 0, 0};
        SetMatrixRow(light->axes, 2, c.look);
        SetMatrixRow(light->axes, 0, NormalizeVector(CrossProduct(side, c.look)));
        SetMatrixRow(light->axes, 1, CrossProduct(c.look, MatrixRow(light->axes, 0)));
        UpdateLights();
        EXPECT_EQ(CollectLightsForInstance(&inst, r), c.gathered ? 1 : 0) << c.name;
        EXPECT_EQ(gGatheredLightCount, c.gathered ? 1 : 0) << c.name;
    }
    gRenderOptions.dynamicLights = 0;
    // A made-up leftover count, to prove that the early way out resets the global and does not
    // merely return 0.
    gGatheredLightCount = 3;
    EXPECT_EQ(CollectLightsForInstance(&inst, r), 0);
    EXPECT_EQ(gGatheredLightCount, 0) << "nothing stale is left to light with";
}

TEST_F(SceneInstanceDraw, WithDynamicLightsOffNoInstanceIsLitAndTheCachesHoldEmptyLists)
{
    AddLight({0, -60, 500}, 400);
    // The option is on while the lights are updated, so a light in reach is really listed. The
    // unlit result then comes from switching the option off before the draw.
    gRenderOptions.dynamicLights = 1;
    UpdateLights();
    gRenderOptions.dynamicLights = 0;
    Draw();
    ASSERT_EQ(drawn.size(), 5u);
    for (const DRAWN& d : drawn) EXPECT_FALSE(d.flags & MODEL_DRAW_LIT);
    for (int i = 0; i < 5; ++i) {
        const InstanceLightCache& c = gInstanceLightCaches[size_t(i)];
        EXPECT_TRUE(c.lights.empty()) << i;
        EXPECT_EQ(c.worldRevision, gWorldRevision) << i << ": the key is recorded";
        EXPECT_EQ(c.position.x, gTrackInstances[i].position.x);
        EXPECT_EQ(c.radius, Model().radius);
    }
    // The option is not part of the cache key. Turning it on alone therefore leaves the empty
    // lists in use until a revision, the position or the like changes.
    gRenderOptions.dynamicLights = 1;   // on again: the same keys keep their empty lists
    Draw();
    for (const DRAWN& d : drawn) EXPECT_FALSE(d.flags & MODEL_DRAW_LIT);
    ++gLightListRevision;               // a new light list: gathered anew
    Draw();
    EXPECT_TRUE(drawn[2].flags & MODEL_DRAW_LIT);
}

TEST_F(SceneInstanceDraw, CachedLightsServeUntilTheirKeyChanges)
{
    gRenderOptions.dynamicLights = 1;
    // Reach 120 covers x from -120 to 120. Instance 2 at x = 0 is lit, while instance 0, whose box
    // spans -220 to -180, is not.
    LIGHT* light = AddLight({0, -60, 500}, 120);
    UpdateLights();
    Draw();
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_TRUE(drawn[2].flags & MODEL_DRAW_LIT);
    EXPECT_FALSE(drawn[0].flags & MODEL_DRAW_LIT);
    ASSERT_EQ(gInstanceLightCaches[2].lights.size(), 1u);
    EXPECT_EQ(gInstanceLightCaches[2].lights[0], light);

    // The light goes far away without a new light-list revision: the cache
    // still answers for the instances whose key holds.
    light->position = {0, -6000, 500};
    // Only the derived fields are recomputed. UpdateLights is left out on purpose, so the light
    // moves while the light-list revision in the key stays the same.
    ComputeLightDerivedFields(light);
    Draw();
    EXPECT_TRUE(drawn[2].flags & MODEL_DRAW_LIT);
    // A moved instance gathers anew.
    Move(2, {0, 0, 510});
    Draw();
    EXPECT_FALSE(drawn[2].flags & MODEL_DRAW_LIT);
    // So does every instance under a new world revision or in the self-test.
    Move(2, {0, 0, 500});
    light->position = {0, -60, 500};
    ComputeLightDerivedFields(light);
    Draw();
    EXPECT_TRUE(drawn[2].flags & MODEL_DRAW_LIT);
    light->position = {0, -6000, 500};
    ComputeLightDerivedFields(light);
    // The self-test gathers anew even though the key still matches, and stores what it finds. That
    // is why the empty list outlives the switch back to ordinary play.
    gRenderTestMode = 1;
    Draw();
    EXPECT_FALSE(drawn[2].flags & MODEL_DRAW_LIT);
    gRenderTestMode = 0;
    light->position = {0, -60, 500};   // back in reach: the cache still holds the empty list
    ComputeLightDerivedFields(light);
    Draw();
    EXPECT_FALSE(drawn[2].flags & MODEL_DRAW_LIT);
    ++gWorldRevision;
    Draw();
    EXPECT_TRUE(drawn[2].flags & MODEL_DRAW_LIT);
}

TEST_F(SceneInstanceDraw, MirrorDependentInstanceIsNeverLit)
{
    gRenderOptions.dynamicLights = 1;
    // Mirrors must be on or the instance would be skipped altogether, and its missing lit flag
    // would prove nothing.
    gRenderOptions.mirrors = 1;
    AddLight({0, -60, 500}, 400);
    UpdateLights();
    gTrackInstances[2].flags = INSTANCE_DRAW_MIRROR_DEPENDENT;
    Draw();
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_FALSE(drawn[2].flags & MODEL_DRAW_LIT);
    // The neighbour is lit by the same light, which shows that instance 2 is unlit because of its
    // flag and not for want of a light.
    EXPECT_TRUE(drawn[1].flags & MODEL_DRAW_LIT);
}

TEST_F(SceneInstanceDraw, EnvironmentAndMirrorCopy)
{
    gRenderOptions.mirrors = 1;
    gRenderOptions.envMapping = 1;
    // Smaller y is higher here: an eye at y = -300 is above the mirror at 60, so the copy is
    // drawn. The last case puts the eye at 100, below it.
    kstest::SetTestView({0, -300, 0}, {0, 0, 500}, 10000.0f);
    TRACK_INSTANCE& inst = gTrackInstances[2];
    inst.flags = INSTANCE_DRAW_ENV_MAPPED;
    inst.envColour = 0x336699;
    inst.inMirrorRegion = 1;
    inst.mirrorHeight = 60.0f;
    Draw();
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[2].flags & (MODEL_DRAW_ENV_CAMERA | MODEL_DRAW_MIRRORED),
              MODEL_DRAW_ENV_CAMERA | MODEL_DRAW_MIRRORED);
    // The globals can be read after the whole pass because instance 2 is the only one with an
    // environment colour or a mirror height set.
    EXPECT_EQ(gEnvColour, 0x336699u);
    EXPECT_EQ(gMirrorHeight, 60.0f);
    EXPECT_FALSE(drawn[1].flags & (MODEL_DRAW_ENV_CAMERA | MODEL_DRAW_MIRRORED));

    struct CASE {
        const char* name;
        uint8_t flags;
        int32_t mirrors;
        float eyeY;
    };
    // Each row breaks just one condition for the copy. The region mark and height set on the
    // instance above stay in force, so the broken condition alone must remove the flag.
    const CASE none[] = {{"no mirror copy flag", INSTANCE_DRAW_NO_MIRROR_COPY, 1, -300},
                         {"mirrors off", 0, 0, -300},
                         {"eye below the mirror", 0, 1, 100}};
    for (const CASE& c : none) {
        inst.flags = c.flags;
        gRenderOptions.mirrors = c.mirrors;
        kstest::SetTestView({0, c.eyeY, 0}, {0, 0, 500}, 10000.0f);
        Draw();
        ASSERT_EQ(drawn.size(), 5u) << c.name;
        EXPECT_FALSE(drawn[2].flags & MODEL_DRAW_MIRRORED) << c.name;
    }
}

TEST_F(SceneInstanceDraw, OwnColourBufferIsSwappedInAndBackAlsoWhenADrawThrows)
{
    // The model's own buffer, noted before any draw, is what must be back in place after each
    // pass.
    uint32_t (*const own)[4] = Model().colours;
    Draw();
    ASSERT_EQ(drawn.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<const void*>(drawn[size_t(i)].colours),
                  static_cast<const void*>(gTrackInstances[i].colours[0].data()))
            << i;
    EXPECT_EQ(Model().colours, own);

    // A buffer that does not cover the polygons is not used.
    gTrackInstances[3].colours[0].resize(2);
    Draw();
    // With a buffer of two entries the drawer falls back to the model's own colours, and the
    // instance is still drawn.
    EXPECT_EQ(drawn[3].colours, own);

    // The first draw throws while an instance's buffer is swapped in. The model is shared and is
    // freed in TearDown, so its own pointer has to be restored during unwinding too. SetUp clears
    // the switch for the next test.
    sThrow = true;
    EXPECT_THROW(DrawWorldInstances(), std::runtime_error);
    EXPECT_EQ(Model().colours, own);
}

} // namespace
