// The bomb: its fuse, glow and explosion times, passing on contact and who
// may take it, the camera shake by distance, the scorch of the world's
// corner colours, the kick from the polygons under the carrier, the flames'
// last frame, the draw handler that tells the state, and a carrier whose
// slot empties.
#include "objects/bomb.h"

#include <gtest/gtest.h>

#include <cmath>

#include "aura_fixture.h"

namespace {

// Puts bombs on cars in small hand-built scenes and follows them through fuse, glow, explosion and
// removal. A test either steps the bomb by hand, through onFrame or MoveBombWithCarrier, or
// advances the scene with FramePass until the state it waits for appears. State is read from two
// places: the bomb's own block and handlers, and the carrier's car fields (bombCarried, bombPhase,
// bombPassCooldown), which must stay in step. Tests that loop over scenes first empty the object
// pool and the player list, so no bomb or car of one case reaches the next.
class Bomb : public AuraFixture {
protected:
    // The cast is unchecked, so the object must be a live bomb; another type's block would be read
    // with the wrong layout.
    static BOMB& Data(WORLD_OBJECT* o) { return *static_cast<BOMB*>(o->data); }
    static bool Exploding(const WORLD_OBJECT* o) { return o->onDraw == DrawBombBlast; }
};

// The fuse burns 10 s and the glow 1 s; the fuse waits while the car is put back.
TEST_F(Bomb, ExplodesElevenSecondsAfterItIsGivenLaterByTheRespawnTime)
{
    const struct {
        float respawning;
        float explodesAt;
    } cases[] = {{0.0f, 11.0f}, {2.0f, 13.0f}, {0.5f, 11.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.respawning);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        PLAYER_SLOT* p = Car(0, PLAYER_LOCAL);
        WORLD_OBJECT* bomb = Make(OBJECT_TYPE_BOMB, p);
        ASSERT_NE(bomb, nullptr);
        EXPECT_EQ(p->car.bombCarried, 1);
        EXPECT_EQ(p->car.bombPhase, 0);
        // kDt is 1/64 s here, so the cap of 2000 frames is about 31 s, well past the latest
        // explosion at 13 s; a bomb that never explodes fails the time check instead of hanging
        // the loop.
        int frames = 0;
        while (!Exploding(bomb) && frames < 2000) {
            // Set before each pass, because the fuse looks at it during the pass. With 2 s of
            // respawning, frames 0 to 127 see a non-zero time and the fuse stands still for 128
            // frames, which moves the explosion from 11 s to 13 s.
            p->car.respawnTime = float(frames) * kDt < c.respawning ? 1.0f : 0.0f;
            FramePass();
            ++frames;
        }
        const float t = float(frames) * kDt;
        // Time moves in whole frames, so 11 s is 704 frames and the two bounds accept 704, 705 or
        // 706: never early, at most two frames late.
        EXPECT_GE(t, c.explodesAt);
        EXPECT_LE(t, c.explodesAt + 2.5f * kDt);
        EXPECT_EQ(p->car.bombPhase, 1);
    }
}

TEST_F(Bomb, OnDrawIsTheBlastDrawerExactlyWhileExploding)
{
    PLAYER_SLOT* p = Car(0, PLAYER_LOCAL);
    WORLD_OBJECT* bomb = Make(OBJECT_TYPE_BOMB, p);
    ASSERT_NE(bomb, nullptr);
    int glowFrames = 0, blastFrames = 0, frames = 0;
    bool gone = false;
    while (!gone && frames < 1000) {
        // Sampled before the pass, since the pass itself can change the phase. The frame that
        // lights the glow and the frame that ends it are therefore not counted, which the
        // two-frame tolerance below covers.
        const bool wasPhase = p->car.bombPhase == 1;
        FramePass();
        ++frames;
        // Checked before the handlers are read, because a removed bomb's fields no longer mean
        // anything.
        gone = !IsAlive(bomb);
        if (gone) break;
        const bool exploding = Exploding(bomb);
        EXPECT_EQ(exploding, bomb->onFrame == UpdateBombBlast) << frames;
        if (!exploding) {
            EXPECT_EQ(bomb->onDraw, nullptr) << frames;
            EXPECT_EQ(bomb->onFrame, UpdateBombFuse) << frames;
            glowFrames += wasPhase;
            // The glow object has to exist by the end of the same pass that sets the phase to 1,
            // so there is no frame in phase 1 without it.
            if (p->car.bombPhase == 1) {
                EXPECT_NE(FindOwned(OBJECT_TYPE_BOMB_GLOW, p), nullptr) << frames;
            }
        } else {
            ++blastFrames;
            EXPECT_EQ(p->car.bombCarried, 1) << "cleared only when the explosion ends";
        }
    }
    EXPECT_TRUE(gone);
    EXPECT_NEAR(float(glowFrames) * kDt, 1.0f, 2 * kDt);
    // 2.5 s is 160 frames of blast, give or take two.
    EXPECT_NEAR(float(blastFrames) * kDt, 2.5f, 2 * kDt);
    EXPECT_EQ(p->car.bombCarried, 0);
    // Sound 27 belongs to the start of the explosion: one entry for the whole run, not one per
    // blast frame.
    EXPECT_EQ(SoundCount(27), 1);
    EXPECT_EQ(FindOwned(OBJECT_TYPE_BOMB_GLOW, p), nullptr) << "the glow ends as the bomb explodes";
}

TEST_F(Bomb, ACarCannotTakeASecondLitBombButAnInstantOneBlowsAtOnce)
{
    PLAYER_SLOT* p = Car(0, PLAYER_LOCAL);
    WORLD_OBJECT* lit = Make(OBJECT_TYPE_BOMB, p);
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(Make(OBJECT_TYPE_BOMB, p), nullptr);
    // The last argument of 1 makes the bomb instant. It is accepted although the car already
    // carries a lit one, and it puts the car straight into phase 1 with no fuse.
    WORLD_OBJECT* trap = Make(OBJECT_TYPE_BOMB, p, 1);
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(p->car.bombPhase, 1);
    // Only this bomb's handler is called, so the lit one gets no frame and must still be on its
    // fuse afterwards.
    trap->onFrame(trap);
    EXPECT_TRUE(Exploding(trap)) << "an instant bomb explodes in its first frame";
    EXPECT_FALSE(Exploding(lit));
}

// Passing: who may take the bomb from the carrier in each mode.
TEST_F(Bomb, PassesToTouchingCarsAsTheModeAllows)
{
    struct Case {
        const char* name;
        int32_t mode;
        int32_t takerType;
        bool onlineHost;
        bool touching;
        float cooldown;
        bool takerHasBomb;
        bool passes;
    };
    // The first two rows pass; the next three each spoil one condition of the first row, so a
    // failure points at that condition. The remaining rows vary the mode and the kind of taker:
    // offline multiplayer and battle tag refuse computer cars but accept local humans.
    const Case cases[] = {
        {"single race, a computer car", GAME_MODE_SINGLE_RACE, PLAYER_CPU, false, true, 0.0f, false, true},
        {"single race, a local human", GAME_MODE_SINGLE_RACE, PLAYER_LOCAL, false, true, 0.0f, false, true},
        {"not touching", GAME_MODE_SINGLE_RACE, PLAYER_CPU, false, false, 0.0f, false, false},
        {"taker still cooling down", GAME_MODE_SINGLE_RACE, PLAYER_CPU, false, true, 0.5f, false, false},
        {"taker already has one", GAME_MODE_SINGLE_RACE, PLAYER_CPU, false, true, 0.0f, true, false},
        {"multiplayer offline, a computer car", GAME_MODE_MULTIPLAYER, PLAYER_CPU, false, true, 0.0f, false, false},
        {"multiplayer offline, a local human", GAME_MODE_MULTIPLAYER, PLAYER_LOCAL, false, true, 0.0f, false, true},
        {"battle tag offline, a computer car", GAME_MODE_BATTLE_TAG, PLAYER_CPU, false, true, 0.0f, false, false},
        {"battle tag offline, a local human", GAME_MODE_BATTLE_TAG, PLAYER_LOCAL, false, true, 0.0f, false, true},
        {"multiplayer host, a remote car", GAME_MODE_MULTIPLAYER, PLAYER_REMOTE, true, true, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        // Contacts stay in this table until cleared. Without this the "not touching" row would
        // still see the touch of the row before, as both use slots 0 and 1.
        std::memset(gCarPairHits, 0, sizeof gCarPairHits);
        gPlayerList = nullptr;
        gSession.gameMode = c.mode;
        gOnlineSessionActive = c.onlineHost;
        gOnlineIsHost = c.onlineHost;
        PLAYER_SLOT* carrier = Car(0, PLAYER_LOCAL);
        PLAYER_SLOT* taker = Car(1, c.takerType, {0, -100, 150});
        // Differs from the carrier's 10 so that, after a pass, it is clear whose length the bomb
        // has saved.
        taker->car.aerial.aerialSectionLength = 7.0f;
        WORLD_OBJECT* bomb = Make(OBJECT_TYPE_BOMB, carrier);
        ASSERT_NE(bomb, nullptr);
        // Written after the bomb is made and before the move, so these values are what the passing
        // check reads.
        taker->car.bombPassCooldown = c.cooldown;
        taker->car.bombCarried = c.takerHasBomb;
        if (c.touching) Touch(carrier, taker);
        carrier->car.aerial.aerialSectionLength = 4.0f;   // burnt down
        MoveBombWithCarrier(bomb);
        EXPECT_EQ(bomb->owner, c.passes ? taker : carrier);
        if (!c.passes) continue;
        EXPECT_EQ(carrier->car.bombCarried, 0);
        // The cooldown goes to the car that gave the bomb away; without it two cars still in
        // contact would swap the bomb back in the next step.
        EXPECT_EQ(carrier->car.bombPassCooldown, BOMB_PASS_COOLDOWN);
        EXPECT_EQ(carrier->car.aerial.aerialSectionLength, 10.0f) << "the old carrier's aerial is whole again";
        EXPECT_EQ(taker->car.bombCarried, 1);
        EXPECT_EQ(taker->car.bombPhase, 0);
        // The bomb now keeps the new carrier's own length. Had it kept the first carrier's, the
        // taker would later be given 10 instead of its 7.
        EXPECT_EQ(Data(bomb).blast.savedAerial, 7.0f);
    }
    // The last row leaves both flags set, and they are globals that outlive this test.
    gOnlineSessionActive = false;
    gOnlineIsHost = false;
}

TEST_F(Bomb, OfTwoCarsTouchingInOnePassTheFirstInListOrderTakesIt)
{
    PLAYER_SLOT* carrier = Car(0, PLAYER_CPU);
    PLAYER_SLOT* first = Car(1, PLAYER_CPU, {100, -100, 0});
    PLAYER_SLOT* second = Car(2, PLAYER_CPU, {-100, -100, 0});
    WORLD_OBJECT* bomb = Make(OBJECT_TYPE_BOMB, carrier);
    ASSERT_NE(bomb, nullptr);
    // Read before the pass, to show that changing hands does not restart the fuse.
    const float fuse = Data(bomb).blast.timer;
    Touch(carrier, first);
    Touch(carrier, second);
    MoveBombWithCarrier(bomb);
    EXPECT_EQ(bomb->owner, first);
    EXPECT_EQ(second->car.bombCarried, 0) << "the second touched only the old carrier";
    EXPECT_EQ(Data(bomb).blast.timer, fuse) << "the new carrier gets what is left of the fuse";

    // Next step: the first carrier still touches the new one but waits 3 s.
    std::memset(gCarPairHits, 0, sizeof gCarPairHits);
    Touch(carrier, first);
    MoveBombWithCarrier(bomb);
    EXPECT_EQ(bomb->owner, first);
    // The contact set above is still in the table, so the cooldown is the only difference from the
    // step before, and running it out is enough to send the bomb back.
    carrier->car.bombPassCooldown = 0.0f;   // the player timers ran it out
    MoveBombWithCarrier(bomb);
    EXPECT_EQ(bomb->owner, carrier);

    // A car after the new carrier in the list that touched it in the same pass takes it on.
    std::memset(gCarPairHits, 0, sizeof gCarPairHits);
    // The passes above left cooldowns behind; clearing them lets contact and list order alone
    // decide.
    for (PLAYER_SLOT* p : {carrier, first, second}) p->car.bombPassCooldown = 0.0f;
    Touch(carrier, first);
    Touch(first, second);
    // One call passes the bomb twice: the walk over the cars gives it to first, then reaches
    // second, which touched first, and gives it on. A car earlier in the list than the new carrier
    // would have been passed over already.
    MoveBombWithCarrier(bomb);
    EXPECT_EQ(bomb->owner, second);
    // Zero is the starting carrier's x; first stands at 100 and second at -100, so a second move
    // would show.
    EXPECT_EQ(bomb->body.pos.x, 0.0f) << "moved with the carrier of the step's start, not again";
}

TEST_F(Bomb, CameraShakeFallsWithDistanceToNothingAt2048)
{
    // The shake is 1 - distance / 2048, held at zero beyond: 1536 gives 1 - 0.75 = 0.25, and 3000
    // gives 0 rather than a negative shake.
    const struct {
        float distance;
        float shake;
    } cases[] = {{0.0f, 1.0f}, {1024.0f, 0.5f}, {1536.0f, 0.25f}, {2048.0f, 0.0f}, {3000.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_FLOAT_EQ(BombCameraShake(c.distance), c.shake);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        PLAYER_SLOT* p = Car(0, PLAYER_LOCAL);
        CAMERA camera{};
        // Offset along one axis only, so the distance from car to camera is exactly the case's
        // value.
        camera.pos = p->body->body.pos + VECTOR3{0, 0, c.distance};
        gCurrentCamera = &camera;
        WORLD_OBJECT* bomb = Make(OBJECT_TYPE_BOMB, p, 1);
        ASSERT_NE(bomb, nullptr);
        bomb->onFrame(bomb);
        EXPECT_FLOAT_EQ(camera.shake, c.shake);
        // The camera lives on this loop's stack, so the global must let go of it before the
        // iteration ends.
        gCurrentCamera = nullptr;
    }
}

TEST_F(Bomb, ScorchDarkensCornersWholeWithin128AndHalfWayAt192)
{
    const uint32_t white = 0xFFFFFFFFu;
    const uint32_t dark = 0xFF301800u;   // alpha FF, red 30, green 18, blue 00
    // Between 128 and 256 the weight of the old colour rises from 0 to 256, so 192 gives 128. Red
    // is then 48 + (207 * 128 >> 8) = 48 + 103 = 151, or 97 in hex; green is 24 + 115 = 139 (8B)
    // and blue 0 + 127 (7F).
    const struct {
        float distance;
        uint32_t colour;
    } cases[] = {
        {0.0f, dark},
        {128.0f, dark},
        {192.0f, 0xFF978B7Fu},   // each byte c + ((t - c) * 128 >> 8)
        {256.0f, white},
        {300.0f, white},
    };
    for (const auto& c : cases) EXPECT_EQ(ScorchColour(white, c.distance), c.colour) << c.distance;

    // Through the world: one mesh round the blast, one out of reach.
    WORLD_VERTEX v[8]{};
    // With the blast at the origin and the corners on the x axis, each x is also the corner's
    // distance, so one quad covers the dark, blended and untouched ranges of the table.
    const float xs[4] = {0.0f, 128.0f, 192.0f, 300.0f};
    for (int i = 0; i < 4; ++i) v[i].pos[0] = xs[i];
    for (int i = 4; i < 8; ++i) v[i].pos[0] = 5000.0f + float(i);
    WORLD_POLY polys[2]{};
    for (int k = 0; k < 4; ++k) {
        polys[0].v[k] = &v[k];
        polys[1].v[k] = &v[4 + k];
        polys[0].colour[k] = polys[1].colour[k] = white;
    }
    polys[0].flags = polys[1].flags = 1;   // quads
    WORLD_MESH meshes[2]{};
    // The bounds are filled in by hand and must agree with the vertices: 0 to 300 has centre 150
    // and radius 150, while the second mesh starts at 5004, far outside the 256 reach.
    meshes[0].xmin = 0, meshes[0].xmax = 300, meshes[0].centre[0] = 150, meshes[0].radius = 150;
    meshes[1].xmin = 5004, meshes[1].xmax = 5007, meshes[1].centre[0] = 5005, meshes[1].radius = 5;
    for (int m = 0; m < 2; ++m) {
        meshes[m].polys = &polys[m];
        meshes[m].polyCount = 1;
    }
    gWorldMeshes = meshes;
    gWorldMeshCount = 2;
    // Only a change is required, not a particular step, so ScorchWorld may raise the revision once
    // or several times.
    const uint32_t revision = gWorldRevision;
    ScorchWorld({0, 0, 0});
    EXPECT_EQ(polys[0].colour[0], dark);
    EXPECT_EQ(polys[0].colour[1], dark);
    EXPECT_EQ(polys[0].colour[2], 0xFF978B7Fu);
    EXPECT_EQ(polys[0].colour[3], white);
    for (uint32_t colour : polys[1].colour) EXPECT_EQ(colour, white);
    EXPECT_NE(gWorldRevision, revision) << "the world's retained batches take the new colours";
    // A triangle's fourth corner is never touched.
    polys[0].flags = 0;
    polys[0].colour[3] = white;
    // The unused corner now sits at the blast's centre, where a quad's corner would turn fully
    // dark; it can stay white only through the triangle rule.
    v[3].pos[0] = 0.0f;
    ScorchWorld({0, 0, 0});
    EXPECT_EQ(polys[0].colour[3], white);
    // The meshes are local arrays, so the globals must not keep pointing at them after the test.
    gWorldMeshes = nullptr;
    gWorldMeshCount = 0;
}

// The kick: away from the collision polygons under the carrier, with a
// gameplay-random lever; in the air a gameplay-random tumble.
TEST_F(Bomb, TheKickThrowsTheCarrierOffTheGroundOrTumblesItInTheAir)
{
    // The floor lies at y 0 and +Y is down, so a car at height h has y -h.
    coltest::LoadLevel({coltest::Floor(-1000, 1000, -1000, 1000, 0)}, 256);
    // The ground is felt within 128 units. At 50 the upward impulse is 78 * 10 * 0.8 = 624, at 127
    // only 1 * 10 * 0.8 = 8, and at 200 the carrier counts as airborne.
    const struct {
        float height;
        bool onGround;
    } cases[] = {{50.0f, true}, {127.0f, true}, {200.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        PLAYER_SLOT* p = Car(0, PLAYER_LOCAL, {10, -c.height, 20});
        // Put to rest on purpose: a sleeping body would ignore the kick, so the blast has to clear
        // both fields, as checked at the end.
        p->body->body.asleep = 1;
        p->body->body.restTime = 4.0f;
        WORLD_OBJECT* bomb = Make(OBJECT_TYPE_BOMB, p, 1);
        ASSERT_NE(bomb, nullptr);
        // Seeded after the bomb is made, so that making it cannot shift the sequence. The copy on
        // the next line then predicts the kick's draws, provided it draws in the same order.
        ks::gGameplayRandom.Seed(99);
        ks::RandomStream expected = ks::gGameplayRandom;
        bomb->onFrame(bomb);
        const RIGID_BODY& b = p->body->body;
        // The angle is drawn first, then the lever's length, and both are drawn in the air too,
        // where they go unused. Leaving them out there would shift the three tumble draws.
        const float psi = expected.Unit() * kTwoPi, m = expected.Unit() * 90.0f;
        if (c.onGround) {
            const float up = (128.0f - c.height) * 10.0f * (0.2f * 2.0f + 0.4f);
            EXPECT_NEAR(b.impulse.y, -up, 1e-2f);   // +Y is down
            EXPECT_EQ(b.impulse.x, 0.0f);
            // The lever is horizontal and the impulse vertical, so their cross product has no y
            // part and x and z say it all.
            const VECTOR3 turn = CrossProduct({m * std::sin(psi), 0, m * std::cos(psi)}, {0, -up, 0});
            EXPECT_NEAR(b.angImpulse.x, turn.x, 1e-1f);
            EXPECT_NEAR(b.angImpulse.z, turn.z, 1e-1f);
        } else {
            EXPECT_EQ(b.impulse.y, 0.0f);
            // One draw per axis in the order x, y, z, each spread from -50000 to 50000.
            const float x = -50000.0f + 100000.0f * expected.Unit();
            const float y = -50000.0f + 100000.0f * expected.Unit();
            const float z = -50000.0f + 100000.0f * expected.Unit();
            EXPECT_NEAR(b.angImpulse.x, x, 1.0f);
            EXPECT_NEAR(b.angImpulse.y, y, 1.0f);
            EXPECT_NEAR(b.angImpulse.z, z, 1.0f);
        }
        // Equal states mean an equal number of draws, two on the ground and five in the air; one
        // extra draw would change what later users of the stream get.
        EXPECT_EQ(ks::gGameplayRandom.state, expected.state) << "the kick's draws are the gameplay stream's";
        EXPECT_EQ(b.asleep, 0);
        EXPECT_EQ(b.restTime, 0.0f);
    }
}

TEST_F(Bomb, AFlameShowsFrame16InTheLastThirtySecondOfItsLife)
{
    const float life = 1.5f;
    // The rows fit sixteen steps rounded to the nearest: 30.9 / 32 * 16 is 15.45 and gives 15,
    // while 31.01 / 32 * 16 is 15.505 and gives 16.
    const struct {
        float share;
        int32_t frame;
    } cases[] = {{0.0f, 0}, {0.5f, 8}, {30.9f / 32.0f, 15}, {31.01f / 32.0f, 16}, {0.999f, 16}};
    for (const auto& c : cases) EXPECT_EQ(BombFlameFrame(c.share * life, life), c.frame) << c.share;
    // Frame 16 is the first cell of the third row: u 1/256, v 97/256.
    EXPECT_EQ((16 & 7) * 32 + 1, 1);
    EXPECT_EQ((16 >> 3) * 32 + 33, 97);
}

TEST_F(Bomb, TheFlamesStartStaggeredAndThoseWaitingRideWithTheCar)
{
    PLAYER_SLOT* p = Car(0, PLAYER_LOCAL);
    // 640 units a second is 10 units in a 1/64 s frame, the shift expected below.
    p->body->body.vel = {640, 0, 0};
    WORLD_OBJECT* bomb = Make(OBJECT_TYPE_BOMB, p, 1);
    ASSERT_NE(bomb, nullptr);
    bomb->onFrame(bomb);
    ASSERT_TRUE(Exploding(bomb));
    BOMB& b = Data(bomb);
    BOMB_FLAME before[BOMB_FLAME_COUNT];
    // The next frame moves the flames in place, so the starting state has to be copied out first.
    std::memcpy(before, b.flames, sizeof before);
    for (const BOMB_FLAME& f : before) {
        EXPECT_LE(f.age, 0.0f);
        // A negative age is the time a flame still waits, here up to half a second.
        EXPECT_GE(f.age, -0.5f);
        // +Y is down, so the upper half has the smaller y.
        EXPECT_LE(f.position.y, b.blast.centre.y + 1e-3f) << "on the upper half of the sphere";
    }
    bomb->onFrame(bomb);
    for (int i = 0; i < BOMB_FLAME_COUNT; ++i) {
        // Only flames that were waiting before the step are checked for riding along; one already
        // alight moves by its own velocity.
        if (before[i].age < 0.0f) {
            EXPECT_NEAR(b.flames[i].position.x, before[i].position.x + 10.0f, 1e-3f) << i;
            EXPECT_EQ(b.flames[i].velocity.x, 640.0f) << i;
        }
        EXPECT_FLOAT_EQ(b.flames[i].age, before[i].age + kDt) << i;
    }
}

// The carrier's slot empties mid-race (player type 0).
TEST_F(Bomb, AnEmptiedCarrierSlotEndsTheBombWithoutTouchingTheSlot)
{
    enum Phase { FUSE, GLOW, EXPLODING };
    const struct {
        const char* name;
        Phase phase;
    } cases[] = {{"fuse", FUSE}, {"glow", GLOW}, {"exploding", EXPLODING}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        // The log adds up across cases, so without this the counts at the end would include the
        // explosions of earlier ones.
        gSoundEventLog.clear();
        PLAYER_SLOT* p = Car(0, PLAYER_LOCAL);
        PLAYER_SLOT* other = Car(1, PLAYER_CPU, {0, -100, 100});
        WORLD_OBJECT* bomb = Make(OBJECT_TYPE_BOMB, p, c.phase == EXPLODING ? 1 : 0);
        ASSERT_NE(bomb, nullptr);
        // Running the fuse out by hand lets a single pass start the glow, without 10 s of frames.
        if (c.phase == GLOW) Data(bomb).blast.timer = 0.0f;
        if (c.phase != FUSE) FramePass();   // the glow starts, or the explosion
        ASSERT_EQ(Exploding(bomb), c.phase == EXPLODING);
        p->type = PLAYER_NONE;
        const int32_t colour = p->car.flashLevel;
        // The other car is a taker that would be accepted if the slot were still in use, so a
        // refusal can only come from the empty slot.
        Touch(p, other);
        MoveBombWithCarrier(bomb);
        EXPECT_EQ(bomb->owner, p) << "an emptied slot passes nothing on";
        int frames = 0;
        // 400 frames are 6.25 s, more than twice the blast's length.
        while (IsAlive(bomb) && frames < 400) {
            FramePass();
            ++frames;
        }
        EXPECT_FALSE(IsAlive(bomb));
        if (c.phase == EXPLODING) {
            EXPECT_NEAR(float(frames) * kDt, BOMB_BLAST_TIME, 2 * kDt) << "the explosion runs to its end";
            EXPECT_EQ(SoundCount(27), 1);
        } else {
            EXPECT_EQ(frames, 1) << "the bomb ends at once";
            EXPECT_EQ(SoundCount(27), 0) << "without exploding";
        }
        EXPECT_EQ(p->car.flashLevel, colour);
        // A normal end clears this flag; here the slot may already be due for another player, so
        // it keeps its old value.
        EXPECT_EQ(p->car.bombCarried, 1) << "the emptied slot is not touched";
        EXPECT_EQ(other->car.bombCarried, 0);
    }
}

} // namespace
