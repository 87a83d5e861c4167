/*
 * Runs the star that one car carries in Battle Tag. GiveBattleStar destroys the old object and
 * creates a new one, InitCarriedStar builds its block, shell and light, and UpdateCarriedStar and
 * DrawCarriedStar then serve it frame by frame. The update counts down the carrier's time, places
 * the bolt and last of all looks for a taker, which leads back to GiveBattleStar. The state is
 * shared through the object's data block, the slots' starHolder and starTimer, and
 * gBattleStarObject. In an online session the finish and the hand-over are decided here by the
 * host alone.
 */
#include "objects/battle_star.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "objects/object_frame.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/star_pickup.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "physics/segment_queries.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "race/race_load.h"
#include "race/session_state.h"
#include "scene/dynamic_lights.h"
#include "scene/lightning_bolts.h"
#include "scene/scene_services.h"

WORLD_OBJECT* gBattleStarObject = nullptr;

namespace {

constexpr uint32_t kRenderFlagsOff = 0x1 | 0x8 | 0x20 | 0x200;
constexpr CAR_SHELL_STYLE kShellStyle{85, 5.0f, 0.09375f, 0.625f};
constexpr float kShellCentreV = 0.625f;
constexpr float kLightReach = 2048.0f;
constexpr int32_t kBoltSparkType = 7;
constexpr float kBoltSparkSpread = 200.0f;

BATTLE_STAR_DATA* Data(WORLD_OBJECT* o) { return static_cast<BATTLE_STAR_DATA*>(o->data); }

// A slot still in the race (a slot that emptied mid-race has type 0).
bool InPlay(const PLAYER_SLOT* p) { return p && p->type != PLAYER_NONE && p->body; }

// Follows the body pointer unchecked, so UpdateCarriedStar, UpdateBolt and FindTaker test InPlay
// before a slot gets here.
VECTOR3 CarPosition(const PLAYER_SLOT* p) { return p->body->body.pos; }

float DistanceSquared(VECTOR3 a, VECTOR3 b)
{
    const VECTOR3 d = a - b;
    return DotProduct(d, d);
}

// The model vertex nearest to a point in the model's frame; the origin when
// no vertex is within 1000 units.
VECTOR3 NearestVertex(const MODEL* m, VECTOR3 target)
{
    VECTOR3 best{};
    // Squared like the distances it is compared with: 1e6 stands for 1000 units. The strict
    // comparison below keeps the earlier of two equally near vertices, and a null model skips the
    // loop.
    float bestSq = 1e6f;
    for (int32_t i = 0; m && i < m->vertexCount; ++i) {
        const VECTOR3 v{m->vertices[i].pos[0], m->vertices[i].pos[1], m->vertices[i].pos[2]};
        const float d = DistanceSquared(v, target);
        if (d < bestSq) {
            bestSq = d;
            best = v;
        }
    }
    return best;
}

// Whether this machine decides the match's outcomes: online the host;
// offline a split-screen race, or the single view's own player.
bool DecidesFinish(const PLAYER_SLOT* carrier)
{
    if (gOnlineSessionActive) return gOnlineIsHost;
    return gSplitRaceActive || carrier == gViewPlayer;
}

// Offline with a single view the carrier must not be a local player, and FindTaker then accepts
// only a local one as the taker.
bool DecidesHandOver(const PLAYER_SLOT* carrier)
{
    if (gOnlineSessionActive) return gOnlineIsHost;
    return gSplitRaceActive || carrier->type != PLAYER_LOCAL;
}

void CountDown(PLAYER_SLOT* carrier)
{
    // A pause holds the clock offline only; an online race keeps counting. An online client leaves
    // the count alone.
    const bool paused = gSession.paused && !gOnlineSessionActive;
    const bool client = gOnlineSessionActive && !gOnlineIsHost;
    if (!paused && !client) {
        // Comparing before subtracting keeps the unsigned count from wrapping: with 10 ms left, a
        // 16 ms frame gives 0 and not a huge number.
        const uint32_t left = carrier->battleTimeLeftMs;
        // Real milliseconds: a slow frame's clamped time step would lose time.
        carrier->battleTimeLeftMs = gRealFrameMs < left ? left - gRealFrameMs : 0;
    }
    // The count stays at zero on later frames, so the finishTimeMs test keeps a carrier that
    // already has a finish time from being finished again.
    if (carrier->battleTimeLeftMs == 0 && DecidesFinish(carrier) && carrier->finishTimeMs == 0)
        PlayerFinished(carrier, gRaceTimeMs);
}

void UpdateBolt(BATTLE_STAR_DATA* d, const PLAYER_SLOT* carrier)
{
    // Cleared first, so that each early return below leaves the bolt undrawn for this frame.
    d->boltOn = 0;
    const PLAYER_SLOT* v = d->previous;
    if (d->age >= BATTLE_STAR_BOLT_SECONDS || !InPlay(v)) return;
    const VECTOR3 vp = CarPosition(v), hp = CarPosition(carrier);
    if (DistanceSquared(vp, hp) >= BATTLE_STAR_BOLT_RANGE * BATTLE_STAR_BOLT_RANGE) return;
    const MATRIX3& vm = v->body->body.matrix;
    const MATRIX3& hm = carrier->body->body.matrix;
    // Each end is the vertex nearest to the other car's centre, searched in the model's own frame
    // and then carried back to world space. The far end uses the shell's model, so the bolt meets
    // the glow and not the bodywork under it.
    const VECTOR3 a = NearestVertex(v->modelSet.bodyModel, WorldToLocal(vm, hp - vp));
    const VECTOR3 b = NearestVertex(&d->shell.model, WorldToLocal(hm, vp - hp));
    d->boltStart = TransformPoint(vm, vp, a);
    d->boltEnd = TransformPoint(hm, hp, b);
    d->boltOn = 1;
    const VECTOR3 still{};
    // The spark count follows the frame time, with one added so that a very short frame still
    // makes some: a 0.02 s frame gives 50 * 0.02 + 1 = 2 sparks at each end.
    const int32_t n = RoundHalfEven(50.0f * gFrameDt + 1.0f);
    for (int32_t i = 0; i < n; ++i) {
        CreateSpark(kBoltSparkType, &d->boltStart, kBoltSparkSpread, &still, 0);
        CreateSpark(kBoltSparkType, &d->boltEnd, kBoltSparkSpread, &still, 0);
    }
}

// The nearest car that may take the star from the carrier; on equal
// distances the one nearer the head of gPlayerList. Null for none.
PLAYER_SLOT* FindTaker(const PLAYER_SLOT* carrier)
{
    const VECTOR3 hp = CarPosition(carrier);
    PLAYER_SLOT* winner = nullptr;
    float best = BATTLE_STAR_REACH * BATTLE_STAR_REACH;
    for (PLAYER_SLOT* c = gPlayerList; c; c = c->next) {
        if (c == carrier || !InPlay(c)) continue;
        // Online a candidate needs its body collisions switched on; offline with a single view it
        // must be a local player; in split screen neither condition applies.
        if (gOnlineSessionActive ? !c->body->body.bodyCollide : (!gSplitRaceActive && c->type != PLAYER_LOCAL))
            continue;
        if (c->finishTimeMs != 0 || c->car.starTimer > 0.0f) continue;
        const VECTOR3 cp = CarPosition(c);
        const float d = DistanceSquared(hp, cp);
        // A car at exactly 384 units still qualifies while there is no winner. The line of sight
        // is tested last, so it is queried only for a car that would otherwise win.
        if (d > best || (winner && d == best)) continue;
        if (!LineOfSight(&hp, &cp)) continue;
        winner = c;
        best = d;
    }
    return winner;
}

} // namespace

size_t BattleStarBlockSize(int32_t polyCount, int32_t vertexCount)
{
    // A blank model carrying just the two counts is enough to size the arrays; the sum matches
    // what InitCarriedStar allocates.
    MODEL counts{};
    counts.polyCount = int16_t(std::max<int32_t>(polyCount, 0));
    counts.vertexCount = int16_t(std::max<int32_t>(vertexCount, 0));
    return sizeof(BATTLE_STAR_DATA) + CarShellArrayBytes(&counts);
}

void GiveBattleStar(WORLD_OBJECT* star, PLAYER_SLOT* previous, PLAYER_SLOT* next)
{
    if (!next) return;
    // Without a previous carrier this is a fresh claim, which may meet a star already in play. The
    // lower slot index wins: a holder in slot 2 keeps it against slot 5, while a holder in slot 5
    // loses it to slot 2.
    if (!previous) {
        WORLD_OBJECT* held = gObjectList;
        while (held && held->type != OBJECT_TYPE_BATTLE_STAR) held = held->next;
        if (held) {
            PLAYER_SLOT* holder = held->owner;
            if (holder && holder->index < next->index) return;
            if (holder) {
                holder->starHolder = 0;
                holder->car.starTimer = 0.0f;
            }
            // The held star may be the very object passed in; clearing the pointer prevents a
            // second destroy below.
            if (held == star) star = nullptr;
            DestroyObject(held);
        }
    }
    if (star) DestroyObject(star);
    if (previous) {
        previous->starHolder = 0;
        previous->car.starTimer = BATTLE_STAR_PROTECTION;
    }
    next->starHolder = 1;
    next->car.starTimer = BATTLE_STAR_PROTECTION;
    // Cleared before the early return, so that the global does not keep pointing at a destroyed
    // star when the new carrier has no body.
    gBattleStarObject = nullptr;
    if (!next->body) return;
    const OBJECT_INIT_RECORD record = PlayerObjectRecord(next, previous ? previous->index : -1);
    gBattleStarObject = CreateObject(&next->body->body.pos, &next->body->body.matrix, OBJECT_TYPE_BATTLE_STAR, &record);
}

int InitCarriedStar(WORLD_OBJECT* star, const OBJECT_INIT_RECORD* record)
{
    PLAYER_SLOT* carrier = record ? record->player : nullptr;
    if (!carrier) return 0;
    star->renderFlags &= ~kRenderFlagsOff;
    star->onFrame = UpdateCarriedStar;
    star->onDraw = DrawCarriedStar;
    star->owner = carrier;
    const MODEL* body = carrier->modelSet.bodyModel;
    // One zeroed block holds the header and, from d + 1 on, the shell's arrays, so they are
    // released together.
    void* block = std::calloc(1, sizeof(BATTLE_STAR_DATA) + CarShellArrayBytes(body));
    if (!block) return 0;
    star->data = block;
    auto* d = static_cast<BATTLE_STAR_DATA*>(block);
    d->age = 0.0f;
    d->boltOn = 0;
    const int32_t previous = record->word;
    // The record's -1 fails the range test and becomes null, which UpdateBolt reads as no bolt.
    d->previous = previous >= 0 && previous < PLAYER_SLOT_COUNT ? &gPlayerSlots[previous] : nullptr;
    BuildCarShell(&d->shell, body, d + 1, kShellStyle);

    // The light is optional: with no free slot the star works unlit, and the update tests
    // lights[0] before moving it.
    if (LIGHT* light = AllocLightSlot()) {
        light->position = CarPosition(carrier);
        light->reach = kLightReach;
        light->kind = LIGHT_OMNI;
        light->red = 0;
        light->green = 128;
        light->blue = 0;
        ComputeLightDerivedFields(light);
        light->flags = LIGHT_WORLD | LIGHT_MODELS;
        star->lights[0] = light;
    }
    SetObjectNoCollision(star);
    return 1;
}

void UpdateCarriedStar(WORLD_OBJECT* star)
{
    PLAYER_SLOT* carrier = star->owner;
    // The carrier's slot emptied mid-race (a peer left): the star goes with it.
    if (!InPlay(carrier)) {
        DestroyObject(star);
        return;
    }
    BATTLE_STAR_DATA* d = Data(star);
    d->age += gFrameDt;
    AnimateCarShell(&d->shell, gFrameDt, kShellCentreV, 255);
    if (LIGHT* light = star->lights[0]) {
        light->position = CarPosition(carrier);
        ComputeLightDerivedFields(light);
    }
    CountDown(carrier);
    UpdateBolt(d, carrier);

    // A carrier still inside its 3 s of protection keeps the star, whoever is near.
    if (!DecidesHandOver(carrier) || carrier->car.starTimer > 0.0f) return;
    // Must stay the last step: GiveBattleStar destroys this object, so neither star nor d may be
    // used after it.
    if (PLAYER_SLOT* taker = FindTaker(carrier)) GiveBattleStar(star, carrier, taker);
}

void DrawCarriedStar(WORLD_OBJECT* star)
{
    const PLAYER_SLOT* carrier = star->owner;
    if (!InPlay(carrier)) return;
    BATTLE_STAR_DATA* d = Data(star);
    const int32_t drawn = DrawModelCulled(&carrier->body->body.matrix, &carrier->body->body.pos, &d->shell.model,
                                          star->envColour, star->envOffsetU, star->envOffsetV, star->envScale,
                                          star->renderFlags, false);
    if (drawn) star->renderFlags |= OBJECT_RENDER_DRAWN;
    else star->renderFlags &= ~OBJECT_RENDER_DRAWN;
    // The ends are world positions stored by the last update, and the bolt is added even when the
    // shell was culled.
    if (d->boltOn) {
        const VECTOR3 bend{0.0f, -50.0f, 0.0f};
        AddLightningBolt(&d->boltStart, &d->boltEnd, &bend, &bend, 1);
    }
}

int32_t GetBattleStarCarrierSlot()
{
    const WORLD_OBJECT* star = gBattleStarObject;
    // Gives -1 both when there is no star and when its carrier has dropped out of the race.
    return star && InPlay(star->owner) ? star->owner->index : -1;
}

WORLD_OBJECT* FindActiveStar()
{
    // Searches for a star object in the waiting state, first in list order; gBattleStarObject is
    // not consulted.
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (const STAR_DATA* d = GetStarData(o); d && d->state == STAR_WAITING) return o;
    return nullptr;
}
