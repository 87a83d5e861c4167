// The effect states of live objects: each type writes the length the list
// format gives it, the receiving checks take what it writes, and a list
// written back into a fresh record writes the same list again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "objects/bomb.h"
#include "objects/car_auras.h"
#include "objects/firework.h"
#include "objects/oil.h"
#include "objects/shockwave.h"
#include "objects/thrown_weapons.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "replay/file/object_effect_state.h"
#include "replay/object_effect_values.h"
#include "replay/replay_capture.h"

namespace {

// An object of the type whose private record is a zeroed T, filled by fill.
struct TestObject {
    // The object's data pointer aims into the buffer of the data vector, so the two must travel
    // together. Returning or moving a TestObject keeps both heap addresses, and the unique_ptr
    // rules out a copy that would share the record.
    std::unique_ptr<WORLD_OBJECT> object = std::make_unique<WORLD_OBJECT>();
    std::vector<uint8_t> data;
    // Builds the record by placement new in a byte vector of exactly sizeof(T) and hangs it on the
    // object. No destructor of T is run; the bytes just go with the vector.
    template <class T> static TestObject Make(int32_t type, const std::function<void(T&)>& fill)
    {
        TestObject t;
        *t.object = WORLD_OBJECT{};
        t.object->type = type;
        // The three coordinates are non-zero and all different, so a list that copies the
        // position, as a burning bomb's does, can't be mistaken for zeroes or for swapped axes.
        t.object->body.pos = {10.0f, -20.0f, 30.5f};
        t.data.assign(sizeof(T), 0);
        T* record = new (t.data.data()) T{};
        if (fill) fill(*record);
        t.object->data = t.data.data();
        return t;
    }
};

struct Case {
    const char* what;
    std::function<TestObject()> make;   // the filled object
    std::function<TestObject()> blank;  // the same type with a fresh record
    // Length of the written list in floats, not in bytes.
    uint32_t count;
};

std::vector<Case> Cases()
{
    auto shock = [](bool fill) {
        return TestObject::Make<SHOCKWAVE>(18, [fill](SHOCKWAVE& s) {
            if (fill) s = {1, 0.75f, 96.0f, 0, 0.5, {1, 2, 3}, {}};
        });
    };
    auto firework = [](bool fill) {
        return TestObject::Make<FIREWORK>(19, [fill](FIREWORK& f) {
            if (fill) {
                f.exploded = 1;
                f.timer = 1.1f;
            }
        });
    };
    auto water = [](bool fill) {
        return TestObject::Make<WATER_BOMB>(21, [fill](WATER_BOMB& b) {
            if (fill) b = {0.5f, 3.0f, 1.25f, 0.75f};
        });
    };
    // The list is two values plus seven for each victim: one for the slot and three for each of
    // its two points. No victim gives 2, three victims give 2 + 3 * 7 = 23.
    auto electro = [](int victims) {
        return TestObject::Make<ELECTRO_PULSE>(22, [victims](ELECTRO_PULSE& e) {
            e.age = 2.5f;
            e.victimCount = victims;
            for (int i = 0; i < victims; i++) {
                // Victims 0, 1 and 2 take slots 1, 3 and 5, so a reader that confuses the victim's
                // number with its slot is caught.
                e.victims[i] = &gPlayerSlots[i * 2 + 1];
                e.victimPoints[i] = {float(i), 1, 2};
                e.carrierPoints[i] = {3, float(i), 4};
            }
        });
    };
    // The two variants differ in the landed flag alone. Both write 19 values, so the length
    // doesn't depend on whether the slick has landed.
    auto oil = [](bool landed) {
        return TestObject::Make<OIL_SLICK>(23, [landed](OIL_SLICK& o) {
            o.landed = landed;
            o.timer = 0.25f;
            o.ground = -4.0f;
            o.size = 12.0f;
            o.targetSize = 40.0f;
            o.yLow = -5.0f;
            o.yHigh = -3.0f;
            for (int i = 0; i < 4; i++) o.corners[i] = {float(i), -4.0f, float(-i)};
        });
    };
    auto ball = [](bool fill) {
        return TestObject::Make<BALL>(25, [fill](BALL& b) {
            if (fill) {
                b.age = 4.0f;
                b.radius = 22.0f;
            }
        });
    };
    auto turbo = [](bool fill) {
        return TestObject::Make<TURBO>(27, [fill](TURBO& t) {
            if (fill) {
                t.age = 3.0f;
                t.duration = 10.0f;
            }
        });
    };
    auto glow = [](bool fill) {
        return TestObject::Make<BOMB_GLOW>(35, [fill](BOMB_GLOW& g) {
            if (fill) g.timer = 0.4f;
        });
    };
    // A bomb writes six leading values and nine for each flame, burning or exploding alike: 6 + 64
    // * 9 = 582. The blank for the exploding case is a burning bomb, so putting the list back has
    // to change its state too.
    auto bomb = [](bool exploding) {
        TestObject t = TestObject::Make<BOMB>(20, [exploding](BOMB& b) {
            b.spinCount = 0;
            if (!exploding) return;
            b.blast.radius = 200.0f;
            b.blast.centre = {5, 6, 7};
            for (int i = 0; i < BOMB_FLAME_COUNT; i++) b.flames[i] = {{float(i), 1, 2}, {0, float(i), 0}, 0.1f * i, 8, 2};
        });
        // The drawer belongs to the object and not to the BOMB record, so it can't be set in the
        // fill function. It is what makes the bomb count as exploding here.
        if (exploding) t.object->onDraw = DrawBombBlast;
        return t;
    };
    // The tests below pick cases by position: 3 and 4 are the pulses without and with victims, 10
    // and 11 the burning and the exploding bomb. New cases belong at the end. The lambdas capture
    // by value because they outlive this function's locals.
    return {
        {"shockwave", [=] { return shock(true); }, [=] { return shock(false); }, 5},
        {"firework", [=] { return firework(true); }, [=] { return firework(false); }, 2},
        {"water bomb", [=] { return water(true); }, [=] { return water(false); }, 4},
        {"electro pulse, no victim", [=] { return electro(0); }, [=] { return electro(0); }, 2},
        {"electro pulse, 3 victims", [=] { return electro(3); }, [=] { return electro(0); }, 23},
        {"oil slick, falling", [=] { return oil(false); }, [=] { return oil(false); }, 19},
        {"oil slick, landed", [=] { return oil(true); }, [=] { return oil(false); }, 19},
        {"ball", [=] { return ball(true); }, [=] { return ball(false); }, 2},
        {"turbo", [=] { return turbo(true); }, [=] { return turbo(false); }, 2},
        {"bomb glow", [=] { return glow(true); }, [=] { return glow(false); }, 1},
        {"bomb, burning", [=] { return bomb(false); }, [=] { return bomb(false); }, 582},
        {"bomb, exploding", [=] { return bomb(true); }, [=] { return bomb(false); }, 582},
    };
}

TEST(EffectStateValues, WrittenListsAreReadAndPutBack)
{
    for (const Case& c : Cases()) {
        TestObject filled = c.make();
        const std::vector<float> values = WriteEffectState(filled.object.get());
        // The length is asserted first: a list of the wrong length would make the remaining checks
        // of the case meaningless.
        ASSERT_EQ(values.size(), c.count) << c.what;
        EXPECT_EQ(ReadEffectState(filled.object->type, values, 8), c.count) << c.what;
        TestObject blank = c.blank();
        ApplyEffectState(blank.object.get(), values);
        // Lists are compared, not records, since a record may hold fields that the list leaves
        // out. The floats must match exactly, and the capture path must give the same list as the
        // direct writer.
        EXPECT_EQ(WriteEffectState(blank.object.get()), values) << c.what;
        EXPECT_EQ(CaptureObjectEffectState(blank.object.get()), values) << c.what;
    }
}

TEST(EffectStateValues, ABurningBombWritesItsPositionForEveryFlame)
{
    TestObject bomb = Cases()[10].make();
    const std::vector<float> v = WriteEffectState(bomb.object.get());
    ASSERT_EQ(v.size(), 582u);
    EXPECT_EQ(v[1], 0.0f);   // no blast
    EXPECT_EQ(v[5], 0.0f);   // not exploding
    const VECTOR3 p = bomb.object->body.pos;
    for (int f = 0; f < BOMB_FLAME_COUNT; f++) {
        // Flame f starts at value 6 + 9 * f, so flame 2 occupies values 24 to 32.
        const float* flame = &v[6 + 9 * f];
        const float expected[9] = {p.x, p.y, p.z, kBombIdleReference[0], kBombIdleReference[1], kBombIdleReference[2],
                                   -1.0f, 0.0f, 1.0f};
        for (int i = 0; i < 9; i++) ASSERT_EQ(flame[i], expected[i]) << "flame " << f << " value " << i;
    }
}

TEST(EffectStateValues, PuttingBackSetsTheBombsDrawerAndTheVictimSlots)
{
    TestObject exploding = Cases()[11].make();
    TestObject bomb = Cases()[10].make();
    // Both directions are tried on one object: the exploding state must install the blast drawer,
    // and the burning state below must take it away again.
    ApplyEffectState(bomb.object.get(), WriteEffectState(exploding.object.get()));
    EXPECT_EQ(bomb.object->onDraw, DrawBombBlast);
    // The temporary bomb lives until the end of the full statement, so its object and record are
    // still there while the list is written.
    ApplyEffectState(bomb.object.get(), WriteEffectState(Cases()[10].make().object.get()));
    EXPECT_EQ(bomb.object->onDraw, nullptr);

    TestObject pulse = Cases()[4].make();
    // Starts from a pulse with no victims, so the count and the slot pointers checked below can
    // have come from the list alone.
    TestObject blank = Cases()[3].make();
    ApplyEffectState(blank.object.get(), WriteEffectState(pulse.object.get()));
    const ELECTRO_PULSE& e = *static_cast<ELECTRO_PULSE*>(blank.object->data);
    ASSERT_EQ(e.victimCount, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(e.victims[i], &gPlayerSlots[i * 2 + 1]);
}

} // namespace

// An exploding bomb's blast value is its explosion's age: put back, the age
// is the recorded one and the fireball has the size that age gives it.
TEST(EffectStateValues, AnExplodingBombCarriesItsAgeAsTheBlastValue)
{
    TestObject exploding = Cases()[11].make();
    // The case itself leaves the timer alone. 0.75 is exact in binary, which lets the checks below
    // use plain equality.
    static_cast<BOMB*>(exploding.object->data)->blast.timer = 0.75f;
    const std::vector<float> v = WriteEffectState(exploding.object.get());
    ASSERT_EQ(v.size(), 582u);
    EXPECT_EQ(v[1], 0.75f);
    EXPECT_EQ(v[5], 1.0f);
    TestObject bomb = Cases()[10].make();
    ApplyEffectState(bomb.object.get(), v);
    const BOMB& b = *static_cast<BOMB*>(bomb.object->data);
    EXPECT_EQ(b.blast.timer, 0.75f);
    // The case filled in a radius of 200, yet the radius after putting back follows from the age.
    // Whoever changes the growth curve therefore changes what existing lists show.
    EXPECT_EQ(b.blast.radius, BombBlastRadiusAt(0.75f));
    // The fireball starts at 80 and swells toward 512 without reaching it.
    EXPECT_EQ(BombBlastRadiusAt(0.0f), 80.0f);
    // Each age must give a strictly larger radius than the one before, beginning from the 80 at
    // age zero. The upper check admits 512 itself, which leaves room for float rounding near the
    // limit.
    float last = 80.0f;
    for (const float age : {0.1f, 0.5f, 1.0f, 2.5f}) {
        const float r = BombBlastRadiusAt(age);
        EXPECT_GT(r, last) << age;
        EXPECT_LE(r, 512.0f) << age;
        last = r;
    }
}
