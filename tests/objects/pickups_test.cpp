// Pickups: the slot table and its allocation, the weights and the weighted
// draw, the wake-up, the slot state machine with collection, the animation,
// GivePickup, placement by object type 30 and the replay-event appliers.
#include "objects/pickups.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "devtools/gameplay_scenarios.h"
#include "physics/car_controls.h"
#include "weapon_fixture.h"

namespace {

// Drives the global slot table by hand and reads back what the pickup functions did to it. A
// typical test places a slot, forces its state and timer, adds a car and calls UpdatePickupSlot
// with gFrameDt at zero, so that one transition is seen without time passing; tests of durations
// step through Run or UpdatePickups instead. The weapon draw depends on gRaceSetup.entryCount, so
// BuildPickupWeights has to run after a change of it and before SelectPickupWeapon. Slots and the
// player list are globals, so the loops that reuse them reset them between cases.
class Pickups : public WeaponFixture {};

// Builds event payloads as the appliers read them: four bytes a word, lowest byte first, whatever
// the host's byte order. 256 becomes 00 01 00 00.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(w >> (8 * k)));
    return out;
}

TEST_F(Pickups, DistributionScenarioPrintsItsRowsAndPasses)
{
    testing::internal::CaptureStdout();
    TestPickupDistribution();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PICKUP position 0:"), std::string::npos) << out;
    EXPECT_NE(out.find("PICKUP CPU 6:"), std::string::npos) << out;
    EXPECT_NE(out.find("PASS exhaustive 15-bit pickup selection, 1-6 players, every race position and CPU, "
                       "repeated initialization\n"),
              std::string::npos);
    // The last of six: "global" from 31126 up.
    const size_t last = out.find("PICKUP position 5:");
    ASSERT_NE(last, std::string::npos);
    // Cuts the row at its newline, so that the text after its last space is the "global" count.
    // Draws 31126 to 32767 inclusive make 32767 - 31126 + 1 = 1642.
    const std::string row = out.substr(last, out.find('\n', last) - last);
    EXPECT_EQ(row.substr(row.rfind(' ') + 1), "1642") << row;
    // The scenario varies the entry count from 1 to 6 in the shared race setup, so it has to
    // restore the value it found.
    EXPECT_EQ(gRaceSetup.entryCount, 4);   // put back
}

TEST_F(Pickups, WeightsAreNormalisedOnceAndRowsFollowThePlace)
{
    ASSERT_TRUE(gPickupWeightsReady);
    int16_t copy[4][11];
    std::memcpy(copy, gPickupWeights, sizeof copy);
    // Normalising rewrites the table in place, so a second call must leave it alone: weights
    // scaled twice would shift the thresholds of every later draw. The byte comparison covers all
    // four rows.
    NormalisePickupWeights();
    BuildPickupWeights();
    EXPECT_EQ(std::memcmp(copy, gPickupWeights, sizeof copy), 0);

    // Two entries: the leader gets row 0, the second row 2, both closed.
    gRaceSetup.entryCount = 2;
    BuildPickupWeights();
    for (int k = 0; k < 9; ++k) EXPECT_EQ(gPositionPickupWeights[0][k], copy[0][k]) << k;
    EXPECT_EQ(gPositionPickupWeights[0][9], 32767);   // no "global" share: clone takes the top
    for (int k = 0; k < 10; ++k) EXPECT_EQ(gPositionPickupWeights[1][k], copy[2][k]) << k;
    EXPECT_EQ(gPositionPickupWeights[1][10], 32767);
    // Three entries: the middle place is the mean of rows 1 and 2.
    gRaceSetup.entryCount = 3;
    BuildPickupWeights();
    // Integer halves: an odd sum loses its half, so the expected value has to be computed with the
    // same division.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(gPositionPickupWeights[1][k], (copy[1][k] + copy[2][k]) / 2) << k;

    struct Case { int32_t entries, place; bool other; int32_t r, weapon; };
    // An entry of the built row is an exclusive upper bound. In the last row of six the clone
    // entry ends at 31126, so 31125 still gives the clone and 31126 passes on to "global". The
    // leader's clone entry is 32767, which leaves "global" the single draw 32767.
    const Case cases[] = {
        {6, 0, false, 0, WEAPON_SHOCKWAVE}, {6, 0, false, 32767, WEAPON_GLOBAL}, {6, 0, false, 32766, WEAPON_CLONE},
        {6, 5, false, 31125, WEAPON_CLONE}, {6, 5, false, 31126, WEAPON_GLOBAL},
        {6, 9, false, 31126, WEAPON_GLOBAL},   // places beyond the field read the last row
        {6, -1, false, 32766, WEAPON_CLONE},   // before the first sort: the leader's row
        {6, 5, true, 31126, WEAPON_CLONE},     // other players read row 100 whatever their place
        {1, 0, false, 32766, WEAPON_CLONE},    {1, 0, true, 32767, WEAPON_GLOBAL},
    };
    for (const Case& c : cases) {
        gRaceSetup.entryCount = c.entries;
        // The position rows are derived from the entry count, so without a rebuild each case would
        // draw from the rows of the case before.
        BuildPickupWeights();
        EXPECT_EQ(SelectPickupWeapon(c.place, c.other, c.r), c.weapon)
            << c.entries << " entries, place " << c.place << ", r " << c.r;
    }
}

TEST_F(Pickups, AllocationKeepsLevelAndTrapRangesAndCountsEveryTaking)
{
    PICKUP_SLOT* level = AllocPickupSlot(false);
    PICKUP_SLOT* trap = AllocPickupSlot(true);
    ASSERT_TRUE(level && trap);
    EXPECT_EQ(level->index, 0);
    EXPECT_EQ(trap->index, PICKUP_LEVEL_SLOTS);
    EXPECT_EQ(gPickupCount, 2);
    // A slot still free is handed out again until the caller fills it.
    trap->state = PICKUP_WAITING;
    // Starts at 1 because trap already holds the first of the 64 trap slots. Setting the state at
    // once is what makes the next call move on to another slot.
    for (int32_t i = 1; i < 64; ++i) AllocPickupSlot(true)->state = PICKUP_WAITING;
    EXPECT_EQ(AllocPickupSlot(true), nullptr);   // range full
    ResetPickupSlot(trap);                       // freed: not subtracted
    // The two first takings and the 63 of the loop make 65. Neither the refused call nor the freed
    // slot changes the count, which records takings and not slots in use.
    EXPECT_EQ(gPickupCount, 65);
    EXPECT_EQ(AllocPickupSlot(true), trap);
    EXPECT_EQ(gPickupCount, 66);
    // The count alone refuses here: level slots are still free, but a total of 256 ends allocation
    // until ResetPickups sets it back to zero.
    gPickupCount = PICKUP_SLOT_COUNT;
    EXPECT_EQ(AllocPickupSlot(false), nullptr);   // 256 taken since the reset

    ResetPickups();
    EXPECT_EQ(gPickupCount, 0);
    for (const PICKUP_SLOT& s : gPickups) {
        EXPECT_EQ(s.state, PICKUP_FREE);
        // The two masks share no bit: those of 0x41c must be clear after a reset and those of
        // 0x361 must all be set.
        EXPECT_EQ(s.renderFlags & 0x41cu, 0u);
        EXPECT_EQ(s.renderFlags & 0x361u, 0x361u);
        EXPECT_EQ(s.colour, PICKUP_REST_COLOUR);
        EXPECT_EQ(s.envScale, 1.0f);
    }
}

TEST_F(Pickups, LevelSpotsPlaceDormantPickupsWhateverTheirParameter)
{
    const VECTOR3 at{100, -20, 300};
    const OBJECT_INIT_RECORD odd = LevelObjectRecord(7, 1, 2, 3);
    // Type 30 uses the object only as a way into the slot table. The creation returns null
    // although it worked, so a caller can't take null for a failure here.
    EXPECT_EQ(CreateObject(&at, &gIdentityMatrix, 30, &odd), nullptr);
    EXPECT_EQ(gObjectCount, 0);   // no object stays
    const PICKUP_SLOT& s = gPickups[0];
    EXPECT_EQ(s.state, PICKUP_DORMANT);
    EXPECT_EQ(s.reserved, 0);
    EXPECT_EQ(s.home.x, 100.0f);
    EXPECT_EQ(s.position.z, 300.0f);
    // The box reaches 30 to each side in x and z, but in y from 25 below the value to 55 above it:
    // -20 - 25 = -45 and -20 + 55 = 35.
    EXPECT_EQ(s.box.xmin, 70.0f);
    EXPECT_EQ(s.box.xmax, 130.0f);
    EXPECT_EQ(s.box.ymin, -45.0f);
    EXPECT_EQ(s.box.ymax, 35.0f);
    EXPECT_EQ(s.box.zmin, 270.0f);
    EXPECT_EQ(s.box.zmax, 330.0f);
    EXPECT_EQ(gPickupCount, 1);
}

TEST_F(Pickups, RaceLoadWakesDistinctPickupsAndWakingSkipsPlayback)
{
    for (int i = 0; i < 20; ++i) PlaceLevelPickup({float(i) * 1000, 0, 0});
    gRaceSetup.entryCount = 4;
    // Thirteen for four entries, fewer than the 20 placed. Finding exactly 13 waiting afterwards
    // proves that no call spent itself on a pickup already woken.
    const int32_t calls = 2 * 4 + 5;
    for (int32_t i = 0; i < calls; ++i) WakeRandomPickup(i);
    int32_t waiting = 0;
    for (const PICKUP_SLOT& s : gPickups) {
        if (s.state != PICKUP_WAITING) continue;
        waiting++;
        EXPECT_EQ(s.timer, 5.0f);
    }
    EXPECT_EQ(waiting, calls);

    // Past the pickups there are: nothing happens.
    ResetPickups();
    for (int i = 0; i < 3; ++i) PlaceLevelPickup({0, 0, float(i) * 1000});
    // The first three calls use up the dormant pickups; the other ten must return without touching
    // a slot or searching forever.
    for (int32_t i = 0; i < 13; ++i) WakeRandomPickup(i);
    waiting = 0;
    for (const PICKUP_SLOT& s : gPickups) waiting += s.state == PICKUP_WAITING;
    EXPECT_EQ(waiting, 3);

    ResetPickups();
    PlaceLevelPickup({0, 0, 0});
    // While a replay is being stepped, a random wake-up would compete with the recorded one, which
    // ApplyGeneratePickupEvent applies to a named slot. The second call, with the flag cleared,
    // shows that the flag was what held it back.
    gPlaybackStepping = 1;
    WakeRandomPickup(-1);
    gPlaybackStepping = 0;
    EXPECT_EQ(gPickups[0].state, PICKUP_DORMANT);
    WakeRandomPickup(-1);
    EXPECT_EQ(gPickups[0].state, PICKUP_WAITING);
}

TEST_F(Pickups, WaitingBecomesActiveLitAndCollectableAndAnimates)
{
    PICKUP_SLOT* slot = PlaceLevelPickup({0, 0, 0});
    WakeRandomPickup(0);
    // Waking sets a wait of 5 s. The two runs stop on either side of it, at 4.98 s and 5.01 s, far
    // enough away that rounding in the summed steps doesn't decide the result.
    Run(4.98f, 0.01f);
    EXPECT_EQ(slot->state, PICKUP_WAITING);
    Run(0.03f, 0.01f);
    EXPECT_EQ(slot->state, PICKUP_ACTIVE);
    EXPECT_EQ(SoundCount(25), 1);

    // The appearance: nothing below 0.5 s, overshoot, full size from 1.6 s.
    struct Case { float t, k; };
    // At 0.75 s the size is about 1.167, above full size; at 1.2 s it has swung below, to 1 -
    // 0.975 / 6, about 0.8375.
    const Case sizes[] = {{0.25f, 0.0f}, {0.75f, 0.6667f + 0.5f}, {1.2f, 1.0f - std::sin(0.2f * 2.85714f * 3.14159265f) / 6},
                          {2.0f, 1.0f}};
    for (const Case& c : sizes) {
        slot->timer = c.t;
        // Row 1 is the axis of the turn, so its diagonal shows the scale alone, while row 0 shows
        // scale and turn together.
        AnimatePickupSlot(slot, 500);   // a quarter turn: row 0 is (0, 0, 1) × k
        EXPECT_NEAR(slot->spin.m[0][2], c.k, 1e-4f) << c.t;
        EXPECT_NEAR(slot->spin.m[1][1], c.k, 1e-4f) << c.t;
    }
    // The light takes brightness 340 t below 0.75 s.
    slot->timer = 0.5f;
    // With no frame time the update leaves the timer at 0.5, so the brightness is exactly 340 x
    // 0.5 = 170, of which red takes half.
    gFrameDt = 0.0f;
    UpdatePickupSlot(slot);
    ASSERT_NE(slot->light, nullptr);
    EXPECT_EQ(slot->light->red, 85);     // e = 170
    EXPECT_EQ(slot->light->green, 63);
    EXPECT_EQ(slot->light->flags, LIGHT_WORLD | LIGHT_MODELS);
    EXPECT_EQ(slot->light->reach, 512.0f);
}

// The first seed from `from` up whose first draw picks different weapons from
// the place's row and from row 100, the row of players other than local humans.
uint32_t SeedTellingRowsApart(int32_t place, uint32_t from)
{
    // Needs the weights built for the entry count in use, with rows that differ for some draw: the
    // search has no other end.
    for (uint32_t seed = from;; ++seed) {
        ks::RandomStream stream;
        stream.Seed(seed);
        // The same 15-bit mask as the collection's own draw, so r covers 0 to 32767 and the seed
        // found here gives the same r when the pickup is taken.
        const int32_t r = stream.Next() & 0x7fff;
        if (SelectPickupWeapon(place, false, r) != SelectPickupWeapon(place, true, r)) return seed;
    }
}

TEST_F(Pickups, CollectionStartsTheRouletteWithTheRightRow)
{
    gRaceSetup.entryCount = 2;
    BuildPickupWeights();
    // Local humans draw from their place's row, CPU cars from row 100; each
    // seed makes the two rows give different weapons.
    struct Case { int32_t type; int32_t place; bool otherRow; uint32_t seed; };
    // Both player types get the same place and seed, so the row is the one thing that can change
    // the weapon. The seeds are searched after BuildPickupWeights because they depend on its rows.
    const Case cases[] = {{PLAYER_LOCAL, 1, false, SeedTellingRowsApart(1, 5)},
                          {PLAYER_CPU, 1, true, SeedTellingRowsApart(1, 5)},
                          {PLAYER_LOCAL, 0, false, SeedTellingRowsApart(0, 77)},
                          {PLAYER_CPU, 0, true, SeedTellingRowsApart(0, 77)}};
    for (const Case& c : cases) {
        ResetPickups();
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        // The objects behind the previous case's players are gone, and a player still listed could
        // be tested against the new pickup.
        gPlayerList = nullptr;
        PICKUP_SLOT* slot = PlaceLevelPickup({0, 0, 0});
        slot->state = PICKUP_ACTIVE;
        slot->timer = 2.0f;
        PLAYER_SLOT* p = AddPlayer(c.type);
        p->progress.racePlace = c.place;
        p->body->body.vel = {100, 50, -20};
        ks::gGameplayRandom.Seed(c.seed);
        // A copy of the stream gives the coming draw without advancing the real one, which the
        // update must still find at the seed.
        ks::RandomStream copy = ks::gGameplayRandom;
        const int32_t expected = SelectPickupWeapon(c.place, c.otherRow, copy.Next() & 0x7fff);
        gFrameDt = 0.0f;
        UpdatePickupSlot(slot);
        EXPECT_EQ(slot->state, PICKUP_COLLECTED);
        // The weapon is already settled at the touch, but it waits in rouletteTarget for the 4 s
        // of roulette, and heldWeapon stays empty meanwhile.
        EXPECT_EQ(p->rouletteTarget, float(expected)) << "type " << c.type << ", place " << c.place;
        EXPECT_EQ(p->rouletteTime, 4.0f);
        EXPECT_EQ(p->heldWeapon, WEAPON_NONE);
        // The pickup takes half the car's speed in x and z, 100 to 50 and -20 to -10. The y speed
        // is a fixed -64 and ignores the car's 50.
        EXPECT_EQ(slot->flyVelocity.x, 50.0f);
        EXPECT_EQ(slot->flyVelocity.y, -64.0f);
        EXPECT_EQ(slot->flyVelocity.z, -10.0f);
    }
    EXPECT_GT(SoundCount(26), 0);
}

TEST_F(Pickups, WhoTakesWhat)
{
    struct Case {
        const char* what;
        int32_t type;
        int32_t ammo;
        float roulette;
        int32_t excluded;
        bool trap;
        bool taken;
    };
    // A weapon in hand or a running roulette keeps a car from taking a normal pickup. A trap
    // ignores the weapon, but the exclusion flag holds for both.
    const Case cases[] = {
        {"empty-handed human", PLAYER_LOCAL, 0, 0.0f, 0, false, true},
        {"holding a weapon", PLAYER_LOCAL, 1, 0.0f, 0, false, false},
        {"roulette still turning", PLAYER_CPU, 0, 1.5f, 0, false, false},
        {"excluded", PLAYER_LOCAL, 0, 0.0f, 1, false, false},
        {"trap, holding a weapon", PLAYER_LOCAL, 2, 0.0f, 0, true, true},
        {"trap, excluded", PLAYER_LOCAL, 2, 0.0f, 1, true, false},
    };
    for (const Case& c : cases) {
        ResetPickups();
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        created_.clear();
        PICKUP_SLOT* slot = c.trap ? AllocPickupSlot(true) : PlaceLevelPickup({0, 0, 0});
        // Marks the slot as a trap for the update. Coming from the trap range isn't enough, since
        // the allocation leaves this field to the caller.
        slot->reserved = c.trap;
        slot->box = BOUND_BOX{-30, 30, -25, 55, -30, 30};
        slot->state = PICKUP_ACTIVE;
        slot->timer = 2.0f;
        PLAYER_SLOT* p = AddPlayer(c.type);
        p->ammo = c.ammo;
        p->heldWeapon = c.ammo ? WEAPON_OIL : WEAPON_NONE;
        p->rouletteTime = c.roulette;
        p->pickupExcluded = c.excluded;
        gFrameDt = 0.0f;
        UpdatePickupSlot(slot);
        EXPECT_EQ(slot->state == PICKUP_COLLECTED, c.taken) << c.what;
        // A trap sticks a bomb to the car that took it.
        const bool bomb = created_.size() == 1 && created_[0].type == 20 && created_[0].player == p &&
                          created_[0].word == 1;
        EXPECT_EQ(bomb, c.trap && c.taken) << c.what;
    }
    // A box merely touching the car's counts, on every axis and from either
    // side; one a unit away does not. The pickup's box is x -30..30, y -25..55,
    // z -30..30; the car's x +-40, y -30..10, z +-60 about its place.
    ResetPickups();
    gPlayerList = nullptr;
    PICKUP_SLOT* slot = PlaceLevelPickup({0, 0, 0});
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    // The touching distance is the sum of the facing extents: 30 + 40 = 70 in x and 30 + 60 = 90
    // in z. The y extents are uneven, so the sides differ: 55 + 30 = 85 one way and 25 + 10 = 35
    // the other.
    const struct {
        const char* side;
        VECTOR3 touching, apart;
    } sides[] = {
        {"+x", {70, 0, 0}, {71, 0, 0}},   {"-x", {-70, 0, 0}, {-71, 0, 0}}, {"+y", {0, 85, 0}, {0, 86, 0}},
        {"-y", {0, -35, 0}, {0, -36, 0}}, {"+z", {0, 0, 90}, {0, 0, 91}},   {"-z", {0, 0, -90}, {0, 0, -91}},
    };
    for (const auto& side : sides) {
        for (const bool touching : {true, false}) {
            slot->state = PICKUP_ACTIVE;
            // The collection just before started the roulette. Left running, it would refuse the
            // pickup by itself, and the case a unit apart would pass without testing the boxes.
            p->rouletteTime = 0.0f;
            PlaceCarBox(p, touching ? side.touching : side.apart);
            UpdatePickupSlot(slot);
            EXPECT_EQ(slot->state, touching ? PICKUP_COLLECTED : PICKUP_ACTIVE)
                << side.side << (touching ? " touching" : " a unit apart");
        }
    }
}

TEST_F(Pickups, RemoteCarsGetThePlaceholderAndNoRoulette)
{
    PICKUP_SLOT* slot = PlaceLevelPickup({0, 0, 0});
    slot->state = PICKUP_ACTIVE;
    PLAYER_SLOT* p = AddPlayer(PLAYER_REMOTE);
    // An extra draw for a remote car would shift every later draw from the shared gameplay stream,
    // so its state must come out unchanged.
    const uint32_t before = ks::gGameplayRandom.state;
    UpdatePickupSlot(slot);
    EXPECT_EQ(p->heldWeapon, WEAPON_REMOTE);
    EXPECT_EQ(p->ammo, 1);
    EXPECT_EQ(p->rouletteTime, 0.0f);
    EXPECT_EQ(ks::gGameplayRandom.state, before);   // nothing drawn for it here
}

TEST_F(Pickups, CollectedPickupsFlyFadeAndComeBackByTheMode)
{
    PICKUP_SLOT* slot = PlaceLevelPickup({0, 0, 0});
    slot->state = PICKUP_COLLECTED;
    slot->timer = 0.5f;
    AnimatePickupSlot(slot, 0);
    EXPECT_EQ(slot->colour, 0x808040u);   // 255 - 127.5 to the even 128, blue half of it
    EXPECT_EQ(slot->spin.m[0][0], 2.0f);  // 2t + 1 on the diagonal
    slot->timer = 0.0f;
    // Half a second at this velocity gives 60 x 0.5 = 30 and -64 x 0.5 = -32.
    slot->flyVelocity = {60, -64, 0};
    Run(0.5f, 0.05f);
    EXPECT_NEAR(slot->position.x, 30.0f, 1e-3f);
    EXPECT_NEAR(slot->position.y, -32.0f, 1e-3f);

    // Touched at 0: 1 s of flight and 5 s of waiting. In the battle modes the
    // same pickup comes back in place; in a Single Race one dormant pickup is
    // woken (here the only one there is, or one of eight).
    struct Case { int32_t mode; int32_t pickups; };
    const Case cases[] = {{GAME_MODE_BATTLE_TAG, 1}, {GAME_MODE_MULTIPLAYER, 1}, {GAME_MODE_SINGLE_RACE, 1},
                          {GAME_MODE_SINGLE_RACE, 8}};
    for (const Case& c : cases) {
        ResetPickups();
        gSession.gameMode = c.mode;
        gRaceSetup.entryCount = 1;
        PICKUP_SLOT* taken = PlaceLevelPickup({0, 0, 0});
        for (int i = 1; i < c.pickups; ++i) PlaceLevelPickup({float(i) * 500, 0, 0});
        taken->state = PICKUP_COLLECTED;
        taken->timer = 0.0f;
        taken->flyVelocity = {60, -64, 0};
        gFrameDt = 0.01f;
        int32_t frames = 0;
        PICKUP_SLOT* back = nullptr;
        // A thousand frames of 0.01 s are 10 s, well past the 6 s expected, so a pickup that fails
        // to return ends in the assertion below and not in an endless loop.
        while (!back && frames < 1000) {
            UpdatePickups();
            frames++;
            for (PICKUP_SLOT& s : gPickups)
                if (s.state == PICKUP_ACTIVE) back = &s;
        }
        ASSERT_NE(back, nullptr) << "mode " << c.mode;
        EXPECT_NEAR(frames * 0.01f, 6.0f, 0.025f) << "mode " << c.mode;
        // The flight moved the taken pickup away, so a return in place also has to put the
        // position back to home.
        EXPECT_EQ(back->position.x, back->home.x);
        if (c.mode != GAME_MODE_SINGLE_RACE) {
            EXPECT_EQ(back, taken);
        }
        int32_t onTrack = 0;
        for (const PICKUP_SLOT& s : gPickups) onTrack += s.state == PICKUP_ACTIVE || s.state == PICKUP_WAITING;
        // One taken brings one back: a second pickup active or waiting would mean that the wake-up
        // ran twice.
        EXPECT_EQ(onTrack, 1);
    }
}

TEST_F(Pickups, TrapsAreFreedAfterTheirFlight)
{
    PICKUP_SLOT* trap = AllocPickupSlot(true);
    trap->reserved = 1;
    trap->state = PICKUP_COLLECTED;
    // One step of 0.05 s takes the timer to 1.03, past the 1 s of flight. A level pickup would go
    // on to wait there; a trap gives its slot back, while gPickupCount keeps the taking.
    trap->timer = 0.98f;
    Run(0.05f, 0.05f);
    EXPECT_EQ(trap->state, PICKUP_FREE);
    EXPECT_EQ(gPickupCount, 1);
}

TEST_F(Pickups, GivePickupAmmunitionAndTheBomb)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    struct Case { int32_t weapon, count, ammo, lock; };
    // A count of 0 asks for the weapon's own load, three for the fireworks and the water bomb and
    // one for the others here. A larger count is used as given up to 99, so 150 becomes 99.
    const Case cases[] = {{WEAPON_FIREWORKS, 0, 3, 1}, {WEAPON_WATERBOMB, 0, 3, 0}, {WEAPON_FIREWORK, 0, 1, 1},
                          {WEAPON_OIL, 0, 1, 0},       {WEAPON_OIL, 150, 99, 0},   {WEAPON_WATERBOMB, 5, 5, 0},
                          {WEAPON_REMOTE, 0, 1, 0}};
    for (const Case& c : cases) {
        // Set to stale values first, so that the checks below show GivePickup clearing them and
        // not merely finding them clear.
        p->rouletteTime = 2.0f;
        p->lockTarget = p->body;
        p->lockTime = 1.0f;
        GivePickup(p, c.weapon, c.count);
        EXPECT_EQ(p->heldWeapon, c.weapon);
        EXPECT_EQ(p->ammo, c.ammo) << c.weapon << " x " << c.count;
        EXPECT_EQ(p->needsLock, c.lock) << c.weapon;
        EXPECT_EQ(p->lockTarget, nullptr);
        EXPECT_EQ(p->lockTime, 0.0f);
        EXPECT_EQ(p->rouletteTime, 0.0f);
    }
    // A bomb from a pickup goes off at once; one given with a count is held,
    // and so is one while the weapon cheat is on.
    RegisterObjectType(20, CountCreation, 0);
    created_.clear();
    GivePickup(p, WEAPON_BOMB, 1);
    EXPECT_EQ(p->heldWeapon, WEAPON_BOMB);
    EXPECT_TRUE(created_.empty());
    GivePickup(p, WEAPON_BOMB, 0);
    // The single creation comes from the call with count 0; its word is 0, where a trap's bomb
    // carries 1. The bomb is spent at once, so nothing stays in hand.
    ASSERT_EQ(created_.size(), 1u);
    EXPECT_EQ(created_[0].type, 20);
    EXPECT_EQ(created_[0].word, 0);
    EXPECT_EQ(p->heldWeapon, WEAPON_NONE);
    gCheatWeapons = 1;
    GivePickup(p, WEAPON_BOMB, 0);
    gCheatWeapons = 0;
    EXPECT_EQ(p->heldWeapon, WEAPON_BOMB);
    EXPECT_EQ(created_.size(), 1u);
}

TEST_F(Pickups, EventAppliersRefuseBadPayloads)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    PICKUP_SLOT* slot = PlaceLevelPickup({10, 0, 0});
    const int32_t id = p->body->id;
    // An id that does exist but belongs to no car, to tell this refusal from that of an unknown
    // id.
    const int32_t notACar = CreateObject(&slot->home, &gIdentityMatrix, 26, nullptr)->id;

    struct GotCase { const char* what; std::vector<uint8_t> payload; bool applied; };
    // A valid payload is exactly two words, the car's body id and the weapon. The number 11 is
    // refused although the placeholder 12 above it is accepted, so a plain upper limit won't do.
    const GotCase got[] = {
        {"oil", Words({uint32_t(id), 6}), true},
        {"placeholder", Words({uint32_t(id), 12}), true},
        {"weapon 11", Words({uint32_t(id), 11}), false},
        {"weapon 255", Words({uint32_t(id), 0xff}), false},
        {"unknown id", Words({uint32_t(id + 1000), 6}), false},
        {"not a car body", Words({uint32_t(notACar), 6}), false},
        {"short", Words({uint32_t(id)}), false},
        {"long", Words({uint32_t(id), 6, 0}), false},
    };
    for (const GotCase& c : got) {
        p->heldWeapon = WEAPON_NONE;
        EXPECT_EQ(ApplyGotPickupEvent(c.payload.data(), c.payload.size()), c.applied) << c.what;
        EXPECT_EQ(p->heldWeapon != WEAPON_NONE, c.applied) << c.what;
    }
    // The weapon sits in the low byte and the count in the 24 bits above it. Here that is weapon 4
    // with the largest count the field can hold.
    const std::vector<uint8_t> huge = Words({uint32_t(id), 0xffffff00u | 4u});
    EXPECT_TRUE(ApplyGotPickupEvent(huge.data(), huge.size()));
    EXPECT_EQ(p->ammo, 99);   // capped as GivePickup caps
    EXPECT_FALSE(ApplyGotPickupEvent(nullptr, 8));

    // Slot 0 is the one placed above, 256 is the first index past the table, and 5 is in range but
    // holds no pickup.
    const std::vector<uint8_t> good = Words({0}), outside = Words({256}), freeSlot = Words({5});
    EXPECT_FALSE(ApplyGeneratePickupEvent(outside.data(), outside.size()));
    EXPECT_FALSE(ApplyGeneratePickupEvent(freeSlot.data(), freeSlot.size()));
    EXPECT_FALSE(ApplyGeneratePickupEvent(good.data(), 3));
    EXPECT_EQ(slot->state, PICKUP_DORMANT);
    // Moved off its home, so that the x of 10 below proves that the event puts the position back.
    slot->position = {0, 0, 0};
    EXPECT_TRUE(ApplyGeneratePickupEvent(good.data(), good.size()));
    EXPECT_EQ(slot->state, PICKUP_WAITING);
    EXPECT_EQ(slot->timer, 5.0f);
    EXPECT_EQ(slot->position.x, 10.0f);
}

TEST_F(Pickups, TeardownFreesLightsAndSlots)
{
    PICKUP_SLOT* slot = PlaceLevelPickup({0, 0, 0});
    slot->state = PICKUP_ACTIVE;
    slot->timer = 1.0f;
    gFrameDt = 0.0f;
    UpdatePickupSlot(slot);
    // Kept apart because the teardown clears slot->light; the light's own flags must be read
    // afterwards to see that it was released.
    LIGHT* light = slot->light;
    ASSERT_NE(light, nullptr);
    ClearPlacedPickups();
    EXPECT_EQ(light->flags, 0);
    EXPECT_EQ(slot->state, PICKUP_FREE);
    EXPECT_EQ(slot->light, nullptr);
    EXPECT_EQ(gPickupCount, 0);
    EXPECT_EQ(slot->index, 0);
}

} // namespace
