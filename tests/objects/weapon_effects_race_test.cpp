// The bomb, the electro pulse, the turbo and the global pulse in a loaded
// Single Race on the generated content: each pickup makes its object, the
// global pulse leaves a zap on every other car, and a drawn frame of a blast
// holds its flame quads on the flame page.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/menu/menu_font.h"
#include "objects/bomb.h"
#include "objects/car_auras.h"
#include "objects/pickup_placement.h"
#include "objects/pickups.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "scene/texture_pages.h"

namespace {

// The fire button held: pressed in the first step it is read.
void HoldFire(PLAYER_SLOT* slot) { slot->controls.buttons |= CONTROL_FIRE; }

class WeaponEffectsRace : public kstest::RaceFixture {
protected:
    void SetUp() override {
        kstest::RaceFixture::SetUp();
        ASSERT_EQ(CreateMenuFont(), TEXT_OK);   // the race draws its HUD with it
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        for (int i = 0; i < 400 && gCountdownMs != 0; ++i) StepFrame();
        ASSERT_EQ(gCountdownMs, 0);
        player_ = gViewPlayer;
        ASSERT_NE(player_, nullptr);
    }
    void TearDown() override {
        DestroyMenuFont();
        kstest::RaceFixture::TearDown();
    }
    static WORLD_OBJECT* FindOwned(int32_t type, const PLAYER_SLOT* owner) {
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->type == type && o->owner == owner) return o;
        return nullptr;
    }
    PLAYER_SLOT* player_ = nullptr;
};

TEST_F(WeaponEffectsRace, EachPickupGivesThePlayerItsObject)
{
    const struct {
        const char* name;
        int32_t weapon;
        int32_t type;
        bool fired;   // the player presses fire; the bomb is lit as it is given
    } cases[] = {{"bomb", WEAPON_BOMB, OBJECT_TYPE_BOMB, false},
                 {"electro pulse", WEAPON_ELECTROPULSE, OBJECT_TYPE_ELECTRO_PULSE, true},
                 {"turbo", WEAPON_TURBO, OBJECT_TYPE_TURBO, true}};
    const ReadControlsFn own = player_->readControls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GivePickup(player_, c.weapon, 0);
        if (c.fired) {
            EXPECT_EQ(FindOwned(c.type, player_), nullptr);
            player_->readControls = HoldFire;
            StepFrame();
            player_->readControls = own;
            StepFrame();
        }
        EXPECT_NE(FindOwned(c.type, player_), nullptr);
        EXPECT_EQ(player_->heldWeapon, WEAPON_NONE) << "the shot is spent";
    }
    EXPECT_EQ(player_->car.bombCarried, 1);
    EXPECT_GT(player_->car.topSpeed, player_->car.baseTopSpeed) << "the turbo boosts";
}

TEST_F(WeaponEffectsRace, TheGlobalPulseLeavesAZapOnEveryOtherCar)
{
    TriggerGlobalPulse(player_->index);
    int others = 0;
    for (PLAYER_SLOT* p : Players()) {
        if (p == player_) {
            EXPECT_EQ(FindOwned(OBJECT_TYPE_ZAP, p), nullptr);
            continue;
        }
        ++others;
        EXPECT_NE(FindOwned(OBJECT_TYPE_ZAP, p), nullptr) << p->index;
    }
    EXPECT_EQ(others, 7);
    StepFrames(30);
    for (PLAYER_SLOT* p : Players()) {
        if (p == player_) continue;
        EXPECT_NE(FindOwned(OBJECT_TYPE_ZAP, p), nullptr) << "while the stun lasts";
    }
}

TEST_F(WeaponEffectsRace, ADrawnBlastHoldsItsFlameQuadsOnPage87)
{
    const OBJECT_INIT_RECORD record = PlayerObjectRecord(player_, 1);   // a trap's instant bomb
    WORLD_OBJECT* bomb = CreateObject(&player_->body->body.pos, &player_->body->body.matrix, OBJECT_TYPE_BOMB, &record);
    ASSERT_NE(bomb, nullptr);
    for (int i = 0; i < 10; ++i) DrawnFrame();
    ASSERT_EQ(bomb->onDraw, DrawBombBlast);
    ASSERT_NE(gTexturePages[BOMB_FLAME_PAGE].texture, nullptr);
    const uint32_t page = gTexturePages[BOMB_FLAME_PAGE].texture->id;
    // A flame cell is inset by one texel: its corners lie 1 and 31 texels into a 32-texel cell.
    auto inset = [](float t) {
        const float r = std::fmod(t * 256.0f + 0.5f, 32.0f) - 0.5f;
        return std::fabs(r - 1.0f) < 0.05f || std::fabs(r - 31.0f) < 0.05f;
    };
    int flameVertices = 0;
    for (const DrawBatch& b : recorder_->batches) {
        if (b.texture != page || b.geometry != 0) continue;
        for (uint32_t i = 0; i < b.vertexCount; ++i) {
            const DrawVertex& v = recorder_->vertices[b.firstVertex + i];
            if (inset(v.u) && inset(v.v) && v.v * 256.0f > 32.0f && v.v * 256.0f < 128.0f) ++flameVertices;
        }
    }
    EXPECT_GE(flameVertices, 3 * 8) << "several flame quads (two triangles each)";
}

} // namespace
