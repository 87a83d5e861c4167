// Weapons fired in a race on the generated content: the local player is
// given a weapon, presses fire and the weapon's object does its work among
// the real cars, drawn through the recording back-end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frontend/menu/menu_font.h"
#include "level/render_world.h"
#include "objects/firework.h"
#include "objects/pickups.h"
#include "objects/shockwave.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/car_setup.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/race_fixture.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "race/race_session_setup.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "scene/world_pass.h"

namespace {

class WeaponsInARace : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        ASSERT_EQ(CreateMenuFont(), TEXT_OK);   // the race draws its HUD with it
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        StepFrames(320);   // the countdown
        player_ = gViewPlayer;
        ASSERT_NE(player_, nullptr);
        for (PLAYER_SLOT* p : Players())
            if (p != player_ && !other_) other_ = p;
        ASSERT_NE(other_, nullptr);
    }
    void TearDown() override
    {
        gLocalInputs[0] = LocalInputState{};
        DestroyMenuFont();
        RaceFixture::TearDown();
    }

    // The fire button down for one frame.
    void PressFire()
    {
        gLocalInputs[0].actions[0] = 255;
        StepFrame();
        gLocalInputs[0].actions[0] = 0;
    }
    // The other car `ahead` units in front of the player's car, at rest.
    void PlaceOtherAhead(float ahead)
    {
        const RIGID_BODY& b = player_->body->body;
        const VECTOR3 at = b.pos + MatrixRow(b.matrix, 2) * ahead;
        PlaceCar(&other_->car, &at, &b.matrix);
    }
    static WORLD_OBJECT* FindObject(int32_t type)
    {
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->type == type) return o;
        return nullptr;
    }
    // Vertices the frame drew with the effect page inside the shockwave's
    // ring cell of the atlas (u 0..0.25, v 0.25..0.5).
    size_t RingVertices() const
    {
        const TextureHandle* page = gTexturePages[85].texture;
        if (!page) return 0;
        size_t n = 0;
        for (const DrawBatch& batch : recorder_->batches) {
            if (batch.texture != page->id || batch.geometry != 0) continue;
            for (uint32_t i = 0; i < batch.vertexCount; ++i) {
                const DrawVertex& v = recorder_->vertices[batch.firstVertex + i];
                if (v.u >= -1e-4f && v.u <= 0.2501f && v.v >= 0.2499f && v.v <= 0.5001f) ++n;
            }
        }
        return n;
    }

    PLAYER_SLOT* player_ = nullptr;
    PLAYER_SLOT* other_ = nullptr;
};

TEST_F(WeaponsInARace, TheShockwaveLiftsACarAheadAndItsRingIsDrawn)
{
    PlaceOtherAhead(300.0f);
    StepFrame();
    DrawnWorldFrame();
    const size_t ringBefore = RingVertices();

    GivePickup(player_, WEAPON_SHOCKWAVE, 0);
    ASSERT_EQ(player_->heldWeapon, WEAPON_SHOCKWAVE);
    PressFire();
    WORLD_OBJECT* wave = FindObject(OBJECT_TYPE_SHOCKWAVE);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->owner, player_);
    EXPECT_EQ(player_->heldWeapon, WEAPON_NONE);
    DrawnWorldFrame();
    EXPECT_GT(RingVertices(), ringBefore);   // the two turning sprites

    float lowest = 0.0f;   // the most upward speed (+Y is down)
    for (int frame = 0; frame < 20; ++frame) {
        StepFrame();
        lowest = std::min(lowest, other_->body->body.vel.y);
    }
    EXPECT_LT(lowest, -200.0f);
}

TEST_F(WeaponsInARace, TheFireworkBurstsAtTheLockedCar)
{
    PlaceOtherAhead(1500.0f);
    GivePickup(player_, WEAPON_FIREWORK, 0);
    for (int frame = 0; frame < 120 && !player_->lockTarget; ++frame) {
        PlaceOtherAhead(1500.0f);
        StepFrame();
    }
    WORLD_OBJECT* locked = player_->lockTarget;
    ASSERT_NE(locked, nullptr);
    PressFire();
    WORLD_OBJECT* rocket = FindObject(OBJECT_TYPE_FIREWORK);
    ASSERT_NE(rocket, nullptr);
    FIREWORK* f = static_cast<FIREWORK*>(rocket->data);
    EXPECT_EQ(f->target, locked);
    for (int frame = 0; frame < 120 && !f->exploded; ++frame) StepFrame();
    ASSERT_EQ(f->exploded, 1);
    EXPECT_LT(VectorLength(rocket->body.pos - locked->body.pos), 150.0f);   // within 100 at its last step
}

} // namespace
