/*
 * Runs the life of the pickup slots and decides which weapon a car gets. A dormant slot is woken,
 * waits at its home, becomes active, and when a car's box touches it flies off and fades; then it
 * is freed, waits again in place, or goes dormant while a random one is woken. A level pickup
 * starts a roulette whose result is drawn from cumulative weight rows, and GivePickup sets the
 * player's weapon and ammunition. ResetPickups must run before slots are allocated, and
 * BuildPickupWeights before a weapon is drawn.
 */
#include "objects/pickups.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/sound_events.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/car_controls.h"   // gCheatWeapons: a bomb given under the weapon cheat is held
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "platform/random.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/replay_services.h"
#include "scene/dynamic_lights.h"

// Zeroed memory reads as PICKUP_WAITING, not PICKUP_FREE, so AllocPickupSlot finds nothing until
// ResetPickups has run.
PICKUP_SLOT gPickups[PICKUP_SLOT_COUNT];
int32_t gPickupCount = 0;
bool gPickupWeightsReady = false;
int16_t gPositionPickupWeights[101][11];
float gPulseFlashTime = 0.0f;

// Weapons: shockwave, firework, fireworks, bomb, waterbomb, electropulse, oil,
// ball, turbo, clone, global.
int16_t gPickupWeights[4][11] = {
    {5, 18, 5, 10, 5, 18, 18, 4, 8, 9, 0},        // race leader
    {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0},  // middle of the field
    {20, 3, 15, 2, 15, 2, 2, 21, 13, 2, 5},       // last place
    {10, 10, 5, 10, 10, 5, 15, 15, 10, 10, 0},    // players other than local humans
};

namespace {

constexpr uint32_t kRenderFlagsCleared = 0x41c;
constexpr uint32_t kRenderFlagsSet = 0x361;
constexpr int32_t kOtherPlayersRow = 100;
constexpr int32_t kSoundAppear = 25;
constexpr int32_t kSoundTaken = 26;
constexpr int32_t kSoundTrap = 27;
constexpr int32_t kBombObjectType = 20;
constexpr float kRouletteSeconds = 4.0f;

// The light of a pickup: r = e / 2, g = 3e / 8 from a brightness 0..255.
void SetPickupLightColour(LIGHT* light, int32_t e)
{
    light->red = e >> 1;
    light->green = 3 * e / 8;
    light->blue = 0;
}

void ReleasePickupLight(PICKUP_SLOT* slot)
{
    // The light is given back by clearing its flags; the pointer is dropped so that the slot
    // cannot write to it afterwards.
    if (slot->light) slot->light->flags = 0;
    slot->light = nullptr;
}

void PlayAt(int32_t sound, const VECTOR3& p) { PlaySound3D(sound, 0, p.x, p.y, p.z, nullptr, 22050, 127); }

bool BoxesTouch(const BOUND_BOX& a, const BOUND_BOX& b)
{
    return a.xmin <= b.xmax && a.xmax >= b.xmin && a.ymin <= b.ymax && a.ymax >= b.ymin && a.zmin <= b.zmax &&
           a.zmax >= b.zmin;
}

bool ComesBackInPlace()
{
    // In these modes a collected level pickup returns to its own home; otherwise it goes dormant
    // and a random one is woken.
    const int32_t mode = gSession.gameMode;
    return mode == GAME_MODE_MULTIPLAYER || mode == GAME_MODE_BATTLE_TAG || IsOnlineStuntArenaRace();
}

// The row closing: "global" gets the top of the range, or, when it has no
// share, clone does.
void CloseRow(int16_t* row)
{
    // Truncation can leave a row's end a little short of 32767, so the rest goes to the last
    // weapon with a share. Equal entries 9 and 10 mean "global" has none, and then clone must rise
    // too.
    if (row[10] == 32767) return;
    if (row[9] == row[10]) row[9] = 32767;
    row[10] = 32767;
}

void SendToHome(PICKUP_SLOT* slot)
{
    // The fly-off has moved the position, so it is set back before the box shows again.
    slot->position = slot->home;
    slot->state = PICKUP_WAITING;
    slot->timer = PICKUP_WAIT_SECONDS;
}

// Built byte by byte, so neither the payload's alignment nor the machine's byte order matters.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The slot takes a pickup from the first qualifying car that touches it.
void CollectIfTouched(PICKUP_SLOT* slot)
{
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        // A trap catches a car even if it holds a weapon; a level pickup needs a car with no
        // ammunition and no running roulette. If two cars touch in the same frame, the earlier one
        // in the player list gets it.
        const bool free = slot->reserved || (p->ammo == 0 && p->rouletteTime == 0.0f);
        if (!free || p->pickupExcluded || !p->body) continue;
        if (!BoxesTouch(p->car.carBox, slot->box)) continue;

        const VECTOR3 velocity = p->body->body.vel;
        slot->state = PICKUP_COLLECTED;
        slot->timer = 0.0f;
        // The box drifts at half the car's horizontal speed and rises at 64 units per second, as
        // negative y is up.
        slot->flyVelocity = VECTOR3{0.5f * velocity.x, -64.0f, 0.5f * velocity.z};
        if (slot->reserved) {
            PlayAt(kSoundTrap, slot->position);
            const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, 1);
            CreateObject(&p->body->body.pos, &p->body->body.matrix, kBombObjectType, &record);
        } else {
            PlayAt(kSoundTaken, slot->position);
            // A remote player's car gets WEAPON_REMOTE without using a gameplay random number. For
            // other cars the weapon is settled now and stored as the roulette's target.
            if (p->type == PLAYER_REMOTE) {
                GivePickup(p, WEAPON_REMOTE, 0);
            } else {
                const int32_t r = ks::gGameplayRandom.Next() & 0x7fff;
                p->rouletteTarget = float(SelectPickupWeapon(p->progress.racePlace, p->type != PLAYER_LOCAL, r));
                p->rouletteTime = kRouletteSeconds;
            }
        }
        return;
    }
}

} // namespace

// --- The table ---------------------------------------------------------------------------

void ResetPickupSlot(PICKUP_SLOT* slot)
{
    slot->state = PICKUP_FREE;
    slot->reserved = 0;
    slot->colour = PICKUP_REST_COLOUR;
    slot->position = slot->home = slot->flyVelocity = VECTOR3{0.0f, 0.0f, 0.0f};
    slot->timer = 0.0f;
    // The light is only forgotten here, so a slot that may hold one goes through
    // ReleasePickupLight first.
    slot->light = nullptr;
}

void ResetPickups()
{
    for (int32_t i = 0; i < PICKUP_SLOT_COUNT; ++i) {
        PICKUP_SLOT* slot = &gPickups[i];
        ResetPickupSlot(slot);
        slot->index = i;
        slot->model = -1;
        slot->envOffsetU = slot->envOffsetV = 0.0f;
        slot->envScale = 1.0f;
        slot->renderFlags = (slot->renderFlags & ~kRenderFlagsCleared) | kRenderFlagsSet;
    }
    gPickupCount = 0;
}

void ClearPlacedPickups()
{
    for (PICKUP_SLOT& slot : gPickups) {
        if (slot.state == PICKUP_FREE) continue;
        ReleasePickupLight(&slot);
        ResetPickupSlot(&slot);
    }
    gPickupCount = 0;
}

PICKUP_SLOT* AllocPickupSlot(bool reserved)
{
    if (gPickupCount >= PICKUP_SLOT_COUNT) return nullptr;
    const int32_t first = reserved ? PICKUP_LEVEL_SLOTS : 0;
    const int32_t end = reserved ? PICKUP_SLOT_COUNT : PICKUP_LEVEL_SLOTS;
    for (int32_t i = first; i < end; ++i) {
        if (gPickups[i].state != PICKUP_FREE) continue;
        // The slot is still marked free when returned. The caller must set its state before the
        // next allocation, or the same slot is handed out and counted twice.
        gPickupCount++;
        return &gPickups[i];
    }
    return nullptr;
}

// --- Weights -------------------------------------------------------------------------------

void NormalisePickupWeights()
{
    // The rows are converted in place, so a second pass would take cumulative values for weights.
    if (gPickupWeightsReady) return;
    gPickupWeightsReady = true;
    for (int16_t* row : gPickupWeights) {
        int32_t total = 0;
        for (int32_t k = 0; k < 11; ++k) total += row[k];
        if (total <= 0) continue;
        int32_t cumulative = 0;
        for (int32_t k = 0; k < 11; ++k) {
            // The leader row's shares 5 and 18 of 100 become 1638 and 7536, and its last entry
            // 32764, since each share is truncated. The limit is needed because 32768 does not fit
            // an int16_t.
            cumulative += int32_t(row[k]) * 32768 / total;
            row[k] = int16_t(std::min(cumulative, 32767));
        }
    }
}

void BuildPickupWeights()
{
    NormalisePickupWeights();
    const int16_t* n0 = gPickupWeights[0];
    const int16_t* n1 = gPickupWeights[1];
    const int16_t* n2 = gPickupWeights[2];
    int16_t* other = gPositionPickupWeights[kOtherPlayersRow];
    std::memcpy(other, gPickupWeights[3], sizeof gPickupWeights[3]);
    const int32_t entries = gRaceSetup.entryCount;
    if (entries <= 1) {
        std::memcpy(gPositionPickupWeights[0], n0, sizeof gPickupWeights[0]);
        // With a single entry there is no field to blend across, so both rows end with clone and
        // "global" at the same top value.
        for (int16_t* row : {gPositionPickupWeights[0], other}) row[9] = row[10] = 32767;
        return;
    }
    // Capped at 100 so that the place rows cannot overwrite row 100.
    const int32_t places = std::min(entries, kOtherPlayersRow);
    const int32_t half = entries / 2;
    for (int32_t i = 0; i < places; ++i) {
        // The place as a fraction of the whole field, 0 for the leader and 32768 for the last.
        // With 5 entries, place 1 has c = 8192 and mixes three quarters of the leader row with a
        // quarter of the middle row. Blending rising rows gives a rising row again, which the draw
        // relies on.
        const int64_t c = int64_t(i) * 32768 / (entries - 1);
        const int16_t* from = i < half ? n0 : n1;
        const int16_t* to = i < half ? n1 : n2;
        int16_t* row = gPositionPickupWeights[i];
        for (int32_t k = 0; k < 11; ++k) row[k] = int16_t((from[k] * (32768 - c) + to[k] * c) >> 15);
        CloseRow(row);
    }
    CloseRow(other);
}

int32_t SelectPickupWeapon(int32_t place, bool other, int32_t r)
{
    const int32_t entries = std::min(gRaceSetup.entryCount, kOtherPlayersRow);
    // A place outside the field is clamped, so only rows filled by BuildPickupWeights are read.
    const int32_t row = other ? kOtherPlayersRow : entries < 1 ? 0 : std::clamp(place, 0, entries - 1);
    const int16_t* weights = gPositionPickupWeights[row];
    int32_t previous = 0;
    for (int32_t k = 0; k < 10; ++k) {
        // Each weapon owns the values from the previous bound up to just below its own. In the
        // leader's row r = 5000 passes 1638 and stops at 7536, weapon 1. Values beyond entry 9
        // fall to "global".
        if (weights[k] != previous && weights[k] > r) return k;
        previous = weights[k];
    }
    return WEAPON_GLOBAL;
}

// --- Waking and the state machine ---------------------------------------------------------

void WakeRandomPickup(int32_t n)
{
    // In playback the recorded events wake the pickups through ApplyGeneratePickupEvent, so no
    // random number is drawn here.
    if (gPlaybackStepping) return;
    int32_t range;
    if (n >= 0) {
        // Each earlier call at the race load has woken one pickup, so call n has n fewer to choose
        // from.
        range = gPickupCount - n;
        if (range < 1) return;
    } else {
        // With 40 level pickups and 8 entries, 21 are awake after the load. One collection leaves
        // 20 awake and 20 dormant, which is 40 - (2 * 8 + 4). The minimum of 1 keeps the modulus
        // valid.
        range = std::max(1, gPickupCount - (2 * gRaceSetup.entryCount + 4));
    }
    int32_t m = ks::gGameplayRandom.Next() % range;
    for (PICKUP_SLOT& slot : gPickups) {
        if (slot.state != PICKUP_DORMANT || slot.reserved) continue;
        // m counts down over the dormant level slots in table order, so m = 0 takes the first.
        if (m-- > 0) continue;
        SendToHome(&slot);
        const uint32_t index = uint32_t(slot.index);
        RecordReplayEvent(REPLAY_EVENT_GENERATE_PICKUP, &index, 1);
        return;
    }
}

void AnimatePickupSlot(PICKUP_SLOT* slot, uint32_t wallMs)
{
    // One turn every 2000 ms; the remainder keeps the angle exact on long runs.
    const float a = float(wallMs % 2000u) * 0.0005f * kTwoPi;
    const float c = std::cos(a), s = std::sin(a);
    slot->spin = MATRIX3{{{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}}};
    const float t = slot->timer;
    if (slot->state == PICKUP_COLLECTED) {
        const float k = 2.0f * t + 1.0f;
        for (int32_t i = 0; i < 3; ++i) slot->spin.m[i][i] *= k;
        // The clamp is needed because the timer can pass 1 s before UpdatePickupSlot ends the
        // fade. Half way, v is 128 and the colour 0x808040.
        const uint32_t v = uint32_t(std::clamp(RoundHalfEven(255.0f - 255.0f * t), 0, 255));
        slot->colour = v << 16 | v << 8 | v >> 1;
    } else if (slot->state == PICKUP_ACTIVE) {
        slot->colour = PICKUP_REST_COLOUR;
        // The box pops in: hidden until 0.5 s, up to about 1.17 at 0.75 s, down to 0.83 at 1.175
        // s, up to 1.08 at 1.475 s, then steady at 1. The pieces meet at scale 1 at 1.0, 1.35 and
        // 1.6 s, so changing one time or factor alone makes the size jump.
        float k = 1.0f;
        if (t >= 1.6f) k = 1.0f;
        else if (t < 0.5f) k = 0.0f;
        else if (t < 1.0f) k = 0.6667f * std::sin(kTwoPi * (t - 0.5f)) + 2.0f * (t - 0.5f);
        else if (t < 1.35f) k = 1.0f - std::sin((t - 1.0f) * 2.85714f * kPi) / 6.0f;
        else k = 1.0f + std::sin((t - 1.35f) * 4.0f * kPi) / 12.0f;
        for (auto& row : slot->spin.m)
            for (float& e : row) e *= k;
    }
}

void UpdatePickupSlot(PICKUP_SLOT* slot)
{
    const float dt = gFrameDt;
    switch (slot->state) {
    case PICKUP_WAITING:
        slot->timer -= dt;
        // A trap is placed with its timer at 0, so it becomes active at its first update.
        if (slot->timer <= 0.0f) {
            slot->state = PICKUP_ACTIVE;
            slot->colour = PICKUP_REST_COLOUR;
            slot->timer = 0.0f;
            PlayAt(kSoundAppear, slot->position);
        }
        break;
    case PICKUP_ACTIVE: {
        slot->timer += dt;
        AnimatePickupSlot(slot, gWallTimeMs);
        // If no light could be had, the slot is still collectable and asks again next frame.
        if (!slot->light) {
            if (LIGHT* light = AllocLightSlot()) {
                light->position = slot->position;
                light->reach = 512.0f;
                light->kind = LIGHT_OMNI;
                ComputeLightDerivedFields(light);
                light->flags = LIGHT_WORLD | LIGHT_MODELS;
                slot->light = light;
            }
        }
        // The light reaches full brightness at 0.75 s, where 340 * 0.75 = 255 meets the constant.
        if (slot->light) SetPickupLightColour(slot->light, slot->timer < 0.75f ? RoundHalfEven(340.0f * slot->timer) : 255);
        CollectIfTouched(slot);
        break;
    }
    case PICKUP_COLLECTED:
        slot->timer += dt;
        AnimatePickupSlot(slot, gWallTimeMs);
        if (slot->light) SetPickupLightColour(slot->light, std::clamp(RoundHalfEven(255.0f - 255.0f * slot->timer), 0, 255));
        // Worked out from home and the total time, not added up per frame, so the path does not
        // depend on the frame rate.
        slot->position = slot->home + slot->flyVelocity * slot->timer;
        if (slot->timer > 1.0f) {
            // Must come before ResetPickupSlot, which would lose the pointer and leave the light
            // on.
            ReleasePickupLight(slot);
            if (slot->reserved) {
                ResetPickupSlot(slot);
            } else if (ComesBackInPlace()) {
                SendToHome(slot);
            } else {
                // Set before the wake-up so that this pickup is itself among the candidates.
                slot->state = PICKUP_DORMANT;
                WakeRandomPickup(-1);
            }
        }
        break;
    default:
        break;
    }
}

void UpdatePickups()
{
    for (PICKUP_SLOT& slot : gPickups) UpdatePickupSlot(&slot);
    if (gPulseFlashTime != 0.0f) gPulseFlashTime = std::max(0.0f, gPulseFlashTime - gFrameDt);
}

// --- Handing over ---------------------------------------------------------------------------

void GivePickup(PLAYER_SLOT* player, int32_t weapon, int32_t count)
{
    if (!player) return;
    player->heldWeapon = weapon;
    player->rouletteTime = 0.0f;
    player->ammo = weapon == WEAPON_FIREWORKS || weapon == WEAPON_WATERBOMB ? 3 : 1;
    if (count != 0) player->ammo = std::min(count, 99);
    player->needsLock = weapon == WEAPON_FIREWORK || weapon == WEAPON_FIREWORKS;
    player->lockTarget = nullptr;
    player->lockTime = 0.0f;
    if (player->body) {
        // The count goes above the low 8 bits that hold the weapon: weapon 6 with count 2 is
        // 0x206. The count is recorded as passed in, so a 0 still means the weapon's own
        // ammunition on playback.
        const uint32_t words[2] = {uint32_t(player->body->id), uint32_t(count) << 8 | (uint32_t(weapon) & 0xff)};
        RecordReplayEvent(REPLAY_EVENT_GOT_PICKUP, words, 2);
    }
    if (weapon == WEAPON_BOMB && count == 0 && !gCheatWeapons && player->body) UseWeapon(player->body);
}

bool ApplyGeneratePickupEvent(const uint8_t* payload, size_t size)
{
    if (!payload || size != 4) return false;
    const uint32_t index = ReadU32(payload);
    // The range test comes first, since it guards the table access after it.
    if (index >= uint32_t(PICKUP_SLOT_COUNT) || gPickups[index].state == PICKUP_FREE) return false;
    SendToHome(&gPickups[index]);
    return true;
}

bool ApplyGotPickupEvent(const uint8_t* payload, size_t size)
{
    if (!payload || size != 8) return false;
    const int32_t id = int32_t(ReadU32(payload));
    const uint32_t word = ReadU32(payload + 4);
    const int32_t weapon = int32_t(word & 0xff);
    if (!IsHoldableWeapon(weapon)) return false;
    WORLD_OBJECT* body = FindObjectById(id);
    // The body must also be the one its owner currently points to, not merely a car body with an
    // owner.
    if (!body || body->type != OBJECT_TYPE_CAR_BODY || !body->owner || body->owner->body != body) return false;
    // Capped while still unsigned, as the upper 24 bits can hold far more than 99. A 0 stays 0.
    GivePickup(body->owner, weapon, int32_t(std::min<uint32_t>(word >> 8, 99)));
    return true;
}

bool GetFirstActivePickupPosition(VECTOR3* out)
{
    // The lowest active slot index wins; with none active, the output is left untouched.
    for (const PICKUP_SLOT& slot : gPickups) {
        if (slot.state != PICKUP_ACTIVE) continue;
        *out = slot.position;
        return true;
    }
    return false;
}
