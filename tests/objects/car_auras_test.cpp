// The car auras: the electro pulse's reach, sight line and single stun, the
// shells' grey levels, the turbo's cure, boost and restore, the zap's fade,
// and every aura's end when its owner's slot empties.
#include "objects/car_auras.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "aura_fixture.h"
#include "objects/pickup_placement.h"
#include "vehicle/car_info.h"

namespace {

// Fires auras on cars in small hand-built scenes and checks both sides of each: the object's own
// block (age, victims, shell colours) and the car fields it writes, such as stunTime, topSpeed and
// the wheel frictions. Most tests call one handler directly, so nothing else in the scene moves on
// in between. The stun links several auras: the pulse starts it, the zap lives and fades by it,
// and a turbo fired during it is spent on ending it.
class CarAuras : public AuraFixture {
protected:
    // T has to match the object's type, as nothing checks the cast.
    template <typename T> static T& Data(WORLD_OBJECT* o) { return *static_cast<T*>(o->data); }
    // Walks the global object list, so it also shows a second aura wrongly stacked on a car that
    // already has one.
    static int32_t CountOwned(int32_t type, const PLAYER_SLOT* owner) {
        int32_t n = 0;
        for (const WORLD_OBJECT* o = gObjectList; o; o = o->next) n += o->type == type && o->owner == owner;
        return n;
    }
    // The top byte stays 0, so Grey(128) is 0x808080; g must lie in 0 to 255 or it spills into the
    // next channel.
    static uint32_t Grey(int32_t g) { return uint32_t(g) << 16 | uint32_t(g) << 8 | uint32_t(g); }
};

TEST_F(CarAuras, TheElectroPulseZapsCarsWithin384InSight)
{
    struct Case {
        const char* name;
        float distance;
        bool wall;
        bool zapped;
    };
    // The reach includes 384 itself. The wall row stands at 200, well within reach, so only the
    // blocked sight line can spare that car.
    const Case cases[] = {
        {"384 away", 384.0f, false, true},
        {"384.01 away", 384.01f, false, false},
        {"behind a wall", 200.0f, true, false},
        {"200 away in sight", 200.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        // Drops the wall of the row before; the last row uses the same distance and would
        // otherwise be blocked too.
        FreeCollisionGrid();
        FreeWorldPolys();
        // The wall stands at x 100, between the pulse at 0 and the victim at 200, and rises from y
        // 0 to -200, so it cuts the line between the cars at y -100.
        if (c.wall)
            coltest::LoadLevel({coltest::Floor(-1000, 1000, -1000, 1000, 0),
                                coltest::Face({{100, 0, -500}, {100, 0, 500}, {100, -200, 500}, {100, -200, -500}},
                                              {-1, 0, 0})},
                               128);
        gPlayerList = nullptr;
        PLAYER_SLOT* owner = Car(0, PLAYER_LOCAL, {0, -100, 0});
        PLAYER_SLOT* victim = Car(1, PLAYER_CPU, {c.distance, -100, 0});
        // Starts above zero so that the zap clearing it can be seen.
        victim->car.upTimer = 5.0f;
        WORLD_OBJECT* pulse = Make(OBJECT_TYPE_ELECTRO_PULSE, owner);
        ASSERT_NE(pulse, nullptr);
        UpdateElectroPulse(pulse);
        const ELECTRO_PULSE& d = Data<ELECTRO_PULSE>(pulse);
        EXPECT_EQ(d.victimCount, c.zapped ? 1 : 0);
        EXPECT_EQ(victim->car.stunTime, c.zapped ? ELECTRO_STUN : STUN_IDLE);
        EXPECT_EQ(CountOwned(OBJECT_TYPE_ZAP, victim), c.zapped ? 1 : 0);
        EXPECT_EQ(victim->car.upTimer, c.zapped ? 0.0f : 5.0f);
        EXPECT_EQ(d.zapSound != nullptr, c.zapped) << "the zap sound runs while there is a victim";
        EXPECT_EQ(owner->car.stunTime, STUN_IDLE) << "never its own car";
    }
}

TEST_F(CarAuras, ACarZappedTwiceIsStunnedOnceButStaysAVictim)
{
    PLAYER_SLOT* owner = Car(0, PLAYER_LOCAL);
    PLAYER_SLOT* victim = Car(1, PLAYER_CPU, {0, -100, 300});
    WORLD_OBJECT* pulse = Make(OBJECT_TYPE_ELECTRO_PULSE, owner);
    ASSERT_NE(pulse, nullptr);
    UpdateElectroPulse(pulse);
    victim->car.stunTime = 2.5f;   // the player timers ran it down
    // The car is still in reach and still stunned. Stunning it afresh would put the time back to
    // ELECTRO_STUN and add a second zap, and a car near a pulse would never recover.
    UpdateElectroPulse(pulse);
    EXPECT_EQ(victim->car.stunTime, 2.5f);
    EXPECT_EQ(CountOwned(OBJECT_TYPE_ZAP, victim), 1);
    EXPECT_EQ(Data<ELECTRO_PULSE>(pulse).victimCount, 1);
    EXPECT_EQ(Data<ELECTRO_PULSE>(pulse).victims[0], victim);
    // Recovering (between 0 and -3) is not idle either.
    victim->car.stunTime = -1.0f;
    // A new stun needs exactly STUN_IDLE; a test for zero or less would catch a recovering car
    // again.
    UpdateElectroPulse(pulse);
    EXPECT_EQ(victim->car.stunTime, -1.0f);
    EXPECT_EQ(CountOwned(OBJECT_TYPE_ZAP, victim), 1);

    // Out of reach again: no victim, the zap sound stops.
    MoveTo(victim, {0, -100, 1000});
    // The victim list is built anew in each update, so leaving the reach empties it at once,
    // whatever is left of the car's stun.
    UpdateElectroPulse(pulse);
    EXPECT_EQ(Data<ELECTRO_PULSE>(pulse).victimCount, 0);
    EXPECT_EQ(Data<ELECTRO_PULSE>(pulse).zapSound, nullptr);
}

TEST_F(CarAuras, ShellGreyLevelsRiseAndFall)
{
    // Both shells brighten over the first half second and dim over the last. At 0.25 the level is
    // half the peak: 255 / 2 rounds to 128, and 192 / 2 is 96; 9.75 mirrors it.
    const struct {
        float at;
        int32_t electro, turbo;
    } cases[] = {
        {0.0f, 0, 0}, {0.25f, 128, 96}, {0.5f, 255, 192}, {5.0f, 255, 192}, {9.5f, 255, 192}, {9.75f, 128, 96},
        {10.0f, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ElectroPulseGrey(c.at), c.electro) << c.at;
        EXPECT_EQ(TurboGrey(c.at, TURBO_DURATION), c.turbo) << c.at;
    }
    // The zap's level is 80 for each second of stun left, and the negative times of recovery are
    // held at 0.
    EXPECT_EQ(ZapGrey(3.0f), 240);
    EXPECT_EQ(ZapGrey(1.5f), 120);
    EXPECT_EQ(ZapGrey(0.0f), 0);
    EXPECT_EQ(ZapGrey(-2.0f), 0);
    EXPECT_EQ(BombGlowGrey(0.0f), 0);
    EXPECT_EQ(BombGlowGrey(1.0f), 128);

    // The shell takes the grey of its age on every corner.
    PLAYER_SLOT* owner = Car(0, PLAYER_LOCAL);
    WORLD_OBJECT* pulse = Make(OBJECT_TYPE_ELECTRO_PULSE, owner);
    ASSERT_NE(pulse, nullptr);
    // The ages go back and forth because the colour depends on the age alone. It is taken from the
    // age before the update advances it: one frame later, 0.25 would already give a brighter level
    // than 128.
    for (float age : {0.5f, 9.5f, 0.25f}) {
        Data<ELECTRO_PULSE>(pulse).age = age;
        UpdateElectroPulse(pulse);
        const MODEL& shell = Data<ELECTRO_PULSE>(pulse).shell.model;
        // Without polygons the loop below would pass having checked nothing.
        ASSERT_GT(shell.polyCount, 0);
        for (int32_t i = 0; i < shell.polyCount; ++i)
            for (uint32_t colour : shell.colours[i]) EXPECT_EQ(colour, Grey(ElectroPulseGrey(age))) << age;
    }
    // Half a frame short of the end, so a single update carries the age past 10.
    Data<ELECTRO_PULSE>(pulse).age = 10.0f - kDt / 2;
    UpdateElectroPulse(pulse);
    EXPECT_FALSE(IsAlive(pulse)) << "gone once past 10 s";
}

TEST_F(CarAuras, TheShellIsTheBodyTwoUnitsOutOnTheMembersPage)
{
    const struct {
        int32_t type;
        int16_t page;
    } cases[] = {{OBJECT_TYPE_ELECTRO_PULSE, 85}, {OBJECT_TYPE_ZAP, 85}, {OBJECT_TYPE_BOMB_GLOW, 87}};
    PLAYER_SLOT* owner = Car(0, PLAYER_LOCAL);
    const MODEL& body = *owner->modelSet.bodyModel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        WORLD_OBJECT* o = Make(c.type, owner);
        ASSERT_NE(o, nullptr);
        // Every member's block holds its shell after at most one float.
        const CAR_SHELL& shell = c.type == OBJECT_TYPE_ELECTRO_PULSE ? Data<ELECTRO_PULSE>(o).shell
                                 : c.type == OBJECT_TYPE_ZAP       ? Data<ZAP>(o).shell
                                                                   : Data<BOMB_GLOW>(o).shell;
        ASSERT_EQ(shell.model.vertexCount, body.vertexCount);
        // Each vertex is pushed away from the model's origin, so its distance from there grows by
        // CAR_SHELL_GROWTH whatever its direction.
        for (int32_t i = 0; i < body.vertexCount; ++i) {
            const float* a = body.vertices[i].pos;
            const float* b = shell.model.vertices[i].pos;
            const float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
            EXPECT_NEAR(lb - la, CAR_SHELL_GROWTH, 1e-4f);
        }
        for (int32_t i = 0; i < shell.model.polyCount; ++i) {
            EXPECT_EQ(shell.model.polys[i].texture, c.page);
            // Masked, because the shell has to add these flags but may keep others from the body's
            // polygons.
            EXPECT_EQ(shell.model.polys[i].flags & CAR_SHELL_POLY_FLAGS, CAR_SHELL_POLY_FLAGS);
            for (MODEL_VERTEX* v : shell.model.polys[i].v) {
                // A polygon may leave a corner null, which has no vertex to check.
                if (!v) continue;
                // The corners must point into the shell's own vertices. If they still pointed at
                // the body's, the shell would draw at the body's size and the growth would not
                // show.
                EXPECT_TRUE(v >= shell.model.vertices && v < shell.model.vertices + shell.model.vertexCount);
            }
        }
        EXPECT_EQ(o->collisionClass, OBJECT_COLLIDE_NONE);
    }
}

TEST_F(CarAuras, ATurboFiredWhileStunnedOnlyEndsTheStun)
{
    PLAYER_SLOT* p = Car(0, PLAYER_LOCAL);
    p->car.baseTopSpeed = p->car.topSpeed = 1000.0f;
    p->car.stunTime = 2.0f;
    gSoundEventLog.clear();
    // Making the turbo does the cure and then yields no object, so callers must expect null here
    // without treating it as a full pool.
    EXPECT_EQ(Make(OBJECT_TYPE_TURBO, p), nullptr);
    // Zero, not STUN_IDLE: the stun is over but the car still has its recovery to go through.
    EXPECT_EQ(p->car.stunTime, 0.0f);
    EXPECT_EQ(SoundCount(31), 1);
    EXPECT_EQ(p->car.topSpeed, 1000.0f);
    // Idle, it boosts.
    p->car.stunTime = STUN_IDLE;
    WORLD_OBJECT* turbo = Make(OBJECT_TYPE_TURBO, p);
    ASSERT_NE(turbo, nullptr);
    // Still the one from the cure; the boost does not play sound 31.
    EXPECT_EQ(SoundCount(31), 1);
    turbo->onMove(turbo);
    // The factor starts at 2 and one step of 1/64 s takes off very little, leaving about 1998.
    EXPECT_GT(p->car.topSpeed, 1900.0f);
}

// The boost falls from double to the base over 10 s; at its end the car
// gets its CAR_INFO values back (both frictions 1.25 x static in the Rireza mode).
TEST_F(CarAuras, TheTurboEasesTheTopSpeedAndRestoresTheCarAtItsEnd)
{
    std::vector<CAR_INFO> info(1);
    // Each wheel gets its own values, so restoring a wheel from another's entry, or mixing up the
    // two frictions, would show.
    for (int i = 0; i < CAR_PART_COUNT; ++i) {
        info[0].wheel[i].staticFriction = 0.8f + 0.1f * float(i);
        info[0].wheel[i].kineticFriction = 0.5f + 0.1f * float(i);
    }
    info[0].downforceMod = 1.5f;
    CAR_INFO* savedInfo = gCarInfo;
    const int32_t savedCount = gCarCount;
    gCarInfo = info.data();
    gCarCount = 1;
    const struct {
        int32_t physicsMode;
        bool rireza;
    } cases[] = {{PHYSICS_MODE_RIREZA - 2, false}, {PHYSICS_MODE_RIREZA, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.physicsMode);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        gSession.physicsMode = c.physicsMode;
        PLAYER_SLOT* p = Car(0, PLAYER_LOCAL);
        p->car.carInfoIndex = 0;
        p->car.baseTopSpeed = p->car.topSpeed = 1000.0f;
        p->car.downforce = 1.0f;
        WORLD_OBJECT* turbo = Make(OBJECT_TYPE_TURBO, p);
        ASSERT_NE(turbo, nullptr);
        // 1/128 is exact in binary, so the age adds up without error: 640 steps are exactly 5 s
        // and 1280 exactly 10 s, which allows the exact step count below.
        gFrameDt = 1.0f / 128.0f;
        for (int step = 0; step < 640; ++step) turbo->onMove(turbo);
        // The factor falls evenly from 2 to 1 over 10 s, so at 5 s it is 2 - 5 / 10 = 1.5.
        EXPECT_FLOAT_EQ(p->car.topSpeed, 1500.0f) << "1.5 x the base at age 5";
        for (const WHEEL& w : p->car.wheels) {
            // While the boost lasts, all wheels share a grip of 2 for both frictions, whatever the
            // car's own values.
            EXPECT_EQ(w.staticFriction, 2.0f);
            EXPECT_EQ(w.kineticFriction, 2.0f);
        }
        EXPECT_EQ(p->car.downforce, 4.0f);
        int steps = 640;
        while (IsAlive(turbo) && steps < 2000) {
            turbo->onMove(turbo);
            ++steps;
        }
        EXPECT_EQ(steps, 1280) << "ends in the step its age reaches 10";
        EXPECT_EQ(p->car.topSpeed, 1000.0f);
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
            const float s = info[0].wheel[i].staticFriction;
            // Wheel 0 has a static friction of 0.8, so the Rireza mode gives it 1.0. The kinetic
            // value there also comes from the static one: 1.0, not 1.25 * 0.5.
            EXPECT_FLOAT_EQ(p->car.wheels[i].staticFriction, c.rireza ? 1.25f * s : s) << i;
            EXPECT_FLOAT_EQ(p->car.wheels[i].kineticFriction,
                            c.rireza ? 1.25f * s : info[0].wheel[i].kineticFriction)
                << i;
        }
        // The car had 1.0 before the boost. Getting 1.5 shows that the end reads CAR_INFO rather
        // than a value saved at the start.
        EXPECT_EQ(p->car.downforce, 1.5f);
        // The step length is global; the next case and later tests expect kDt.
        gFrameDt = kDt;
    }
    // The entry lives in a local vector, so the global must be put back before the vector is
    // freed.
    gCarInfo = savedInfo;
    gCarCount = savedCount;
}

TEST_F(CarAuras, AZapFadesWithTheStunAndEndsWithIt)
{
    PLAYER_SLOT* p = Car(0, PLAYER_CPU);
    p->car.stunTime = 3.0f;
    WORLD_OBJECT* zap = Make(OBJECT_TYPE_ZAP, p);
    ASSERT_NE(zap, nullptr);
    zap->onFrame(zap);
    EXPECT_EQ(Data<ZAP>(zap).shell.model.colours[0][0], Grey(240));
    // The zap keeps no time of its own: it reads the car's stun each frame, so 1 s left gives 80.
    p->car.stunTime = 1.0f;
    zap->onFrame(zap);
    EXPECT_EQ(Data<ZAP>(zap).shell.model.colours[0][0], Grey(80));
    p->car.stunTime = 0.0f;
    zap->onFrame(zap);
    EXPECT_FALSE(IsAlive(zap));
}

TEST_F(CarAuras, TheGlobalPulseLeavesAZapOnEveryOtherCar)
{
    PLAYER_SLOT* firer = Car(0, PLAYER_LOCAL);
    PLAYER_SLOT* a = Car(1, PLAYER_CPU, {500, -100, 0});
    PLAYER_SLOT* b = Car(2, PLAYER_CPU, {-5000, -100, 0});
    // Takes the slot's index, not a pointer. The others stand 500 and 5000 away, both beyond the
    // electro pulse's 384, so distance plays no part here.
    TriggerGlobalPulse(firer->index);
    EXPECT_EQ(CountOwned(OBJECT_TYPE_ZAP, firer), 0);
    for (PLAYER_SLOT* p : {a, b}) {
        EXPECT_EQ(CountOwned(OBJECT_TYPE_ZAP, p), 1);
        EXPECT_EQ(p->car.stunTime, 3.0f);
    }
    FramePass();
    EXPECT_EQ(CountOwned(OBJECT_TYPE_ZAP, a), 1) << "the zap lasts while the stun does";
}

TEST_F(CarAuras, EveryAuraEndsWhenItsOwnersSlotEmpties)
{
    const struct {
        const char* name;
        int32_t type;
        bool step;   // ends in its physics step, not its frame
    } cases[] = {{"electro pulse", OBJECT_TYPE_ELECTRO_PULSE, false},
                 {"turbo", OBJECT_TYPE_TURBO, true},
                 {"zap", OBJECT_TYPE_ZAP, false},
                 {"bomb glow", OBJECT_TYPE_BOMB_GLOW, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        PLAYER_SLOT* p = Car(0, PLAYER_LOCAL);
        p->car.stunTime = 2.0f;   // the zap's stun
        // A turbo made during a stun only cures it and returns null, so this case needs an idle
        // car.
        if (c.type == OBJECT_TYPE_TURBO) p->car.stunTime = STUN_IDLE;
        WORLD_OBJECT* o = Make(c.type, p);
        ASSERT_NE(o, nullptr);
        // Set again after the zap is made, so it has stun left to live on and only the emptied
        // slot can end it.
        if (c.type == OBJECT_TYPE_ZAP) p->car.stunTime = 2.0f;
        p->type = PLAYER_NONE;
        // Only the handler that should notice the empty slot is called, and one call has to be
        // enough.
        if (c.step) o->onMove(o);
        else o->onFrame(o);
        EXPECT_FALSE(IsAlive(o));
    }
}

} // namespace
