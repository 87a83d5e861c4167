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
constexpr uint16_t kShellPolyFlags = 0x104;   // translucent, and 0x100
constexpr int16_t kShellTexturePage = 85;
constexpr float kShellGrowth = 2.0f;          // units outward from the model's origin
constexpr float kLightReach = 2048.0f;
constexpr int32_t kBoltSparkType = 7;
constexpr float kBoltSparkSpread = 200.0f;

BATTLE_STAR_DATA* Data(WORLD_OBJECT* o) { return static_cast<BATTLE_STAR_DATA*>(o->data); }

// A slot still in the race (a slot that emptied mid-race has type 0).
bool InPlay(const PLAYER_SLOT* p) { return p && p->type != PLAYER_NONE && p->body; }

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

bool DecidesHandOver(const PLAYER_SLOT* carrier)
{
    if (gOnlineSessionActive) return gOnlineIsHost;
    return gSplitRaceActive || carrier->type != PLAYER_LOCAL;
}

void CountDown(PLAYER_SLOT* carrier)
{
    const bool paused = gSession.paused && !gOnlineSessionActive;
    const bool client = gOnlineSessionActive && !gOnlineIsHost;
    if (!paused && !client) {
        const uint32_t left = carrier->battleTimeLeftMs;
        carrier->battleTimeLeftMs = gFrameMs < left ? left - gFrameMs : 0;
    }
    if (carrier->battleTimeLeftMs == 0 && DecidesFinish(carrier) && carrier->finishTimeMs == 0)
        PlayerFinished(carrier, gRaceTimeMs);
}

void AnimateShell(BATTLE_STAR_DATA* d)
{
    MODEL& shell = d->shell;
    const float dt = gFrameDt;
    for (int32_t i = 0; i < shell.vertexCount; ++i) d->phases[i].phase += d->phases[i].speed * dt;
    for (int32_t i = 0; i < shell.polyCount; ++i) {
        MODEL_POLY& poly = shell.polys[i];
        for (int k = 0; k < 4 && poly.v[k]; ++k) {
            const float phase = d->phases[poly.v[k] - shell.vertices].phase;
            poly.uv[k][0] = 0.625f + 0.09375f * std::sin(phase);
            poly.uv[k][1] = 0.625f + 0.09375f * std::cos(phase);
        }
        for (uint32_t& colour : shell.colours[i]) colour = 0x00ffffffu;
    }
}

void UpdateBolt(BATTLE_STAR_DATA* d, const PLAYER_SLOT* carrier)
{
    d->boltOn = 0;
    const PLAYER_SLOT* v = d->previous;
    if (d->age >= BATTLE_STAR_BOLT_SECONDS || !InPlay(v)) return;
    const VECTOR3 vp = CarPosition(v), hp = CarPosition(carrier);
    if (DistanceSquared(vp, hp) >= BATTLE_STAR_BOLT_RANGE * BATTLE_STAR_BOLT_RANGE) return;
    const MATRIX3& vm = v->body->body.matrix;
    const MATRIX3& hm = carrier->body->body.matrix;
    const VECTOR3 a = NearestVertex(v->modelSet.bodyModel, WorldToLocal(vm, hp - vp));
    const VECTOR3 b = NearestVertex(&d->shell, WorldToLocal(hm, vp - hp));
    d->boltStart = TransformPoint(vm, vp, a);
    d->boltEnd = TransformPoint(hm, hp, b);
    d->boltOn = 1;
    const VECTOR3 still{};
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
        if (gOnlineSessionActive ? !c->body->body.bodyCollide : (!gSplitRaceActive && c->type != PLAYER_LOCAL))
            continue;
        if (c->finishTimeMs != 0 || c->car.starTimer > 0.0f) continue;
        const VECTOR3 cp = CarPosition(c);
        const float d = DistanceSquared(hp, cp);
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
    const size_t polys = size_t(polyCount > 0 ? polyCount : 0);
    const size_t vertices = size_t(vertexCount > 0 ? vertexCount : 0);
    return sizeof(BATTLE_STAR_DATA) + polys * (sizeof(MODEL_POLY) + 4 * sizeof(uint32_t)) +
           vertices * (sizeof(MODEL_VERTEX) + sizeof(BATTLE_STAR_PHASE));
}

void GiveBattleStar(WORLD_OBJECT* star, PLAYER_SLOT* previous, PLAYER_SLOT* next)
{
    if (!next) return;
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
    const int32_t polyCount = body ? std::max<int32_t>(body->polyCount, 0) : 0;
    const int32_t vertexCount = body ? std::max<int32_t>(body->vertexCount, 0) : 0;

    void* block = std::calloc(1, BattleStarBlockSize(polyCount, vertexCount));
    if (!block) return 0;
    star->data = block;
    auto* d = static_cast<BATTLE_STAR_DATA*>(block);
    auto* polys = reinterpret_cast<MODEL_POLY*>(d + 1);
    auto* colours = reinterpret_cast<uint32_t(*)[4]>(polys + polyCount);
    auto* vertices = reinterpret_cast<MODEL_VERTEX*>(colours + polyCount);
    auto* phases = reinterpret_cast<BATTLE_STAR_PHASE*>(vertices + vertexCount);

    d->age = 0.0f;
    d->boltOn = 0;
    const int32_t previous = record->word;
    d->previous = previous >= 0 && previous < PLAYER_SLOT_COUNT ? &gPlayerSlots[previous] : nullptr;
    if (body) d->shell = *body;
    d->shell.polyCount = int16_t(polyCount);
    d->shell.vertexCount = int16_t(vertexCount);
    d->shell.block = nullptr;
    d->shell.renderData = nullptr;
    d->shell.morphFrames = nullptr;
    d->shell.polys = polys;
    d->shell.colours = colours;
    d->shell.vertices = vertices;
    d->phases = phases;

    for (int32_t i = 0; i < vertexCount; ++i) {
        MODEL_VERTEX& v = vertices[i];
        v = body->vertices[i];
        const float length = std::sqrt(v.pos[0] * v.pos[0] + v.pos[1] * v.pos[1] + v.pos[2] * v.pos[2]);
        if (length > 0.0f)
            for (float& c : v.pos) c *= kShellGrowth / length + 1.0f;
    }
    for (int32_t i = 0; i < polyCount; ++i) {
        MODEL_POLY& p = polys[i];
        p = body->polys[i];
        p.flags |= kShellPolyFlags;
        p.texture = kShellTexturePage;
        for (MODEL_VERTEX*& v : p.v)
            if (v) v = vertices + (v - body->vertices);
        for (uint32_t& c : colours[i]) c = 0;
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        phases[i].phase = ks::gPresentationRandom.Unit() * kTwoPi;
        phases[i].speed = ks::gPresentationRandom.Unit() * 5.0f + 1.0f;
        if (ks::gPresentationRandom.Next() & 1) phases[i].speed = -phases[i].speed;
    }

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
    AnimateShell(d);
    if (LIGHT* light = star->lights[0]) {
        light->position = CarPosition(carrier);
        ComputeLightDerivedFields(light);
    }
    CountDown(carrier);
    UpdateBolt(d, carrier);

    if (!DecidesHandOver(carrier) || carrier->car.starTimer > 0.0f) return;
    if (PLAYER_SLOT* taker = FindTaker(carrier)) GiveBattleStar(star, carrier, taker);
}

void DrawCarriedStar(WORLD_OBJECT* star)
{
    const PLAYER_SLOT* carrier = star->owner;
    if (!InPlay(carrier)) return;
    BATTLE_STAR_DATA* d = Data(star);
    const int32_t drawn = DrawModelCulled(&carrier->body->body.matrix, &carrier->body->body.pos, &d->shell,
                                          star->envColour, star->envOffsetU, star->envOffsetV, star->envScale,
                                          star->renderFlags, false);
    if (drawn) star->renderFlags |= OBJECT_RENDER_DRAWN;
    else star->renderFlags &= ~OBJECT_RENDER_DRAWN;
    if (d->boltOn) {
        const VECTOR3 bend{0.0f, -50.0f, 0.0f};
        AddLightningBolt(&d->boltStart, &d->boltEnd, &bend, &bend, 1);
    }
}

int32_t GetBattleStarCarrierSlot()
{
    const WORLD_OBJECT* star = gBattleStarObject;
    return star && InPlay(star->owner) ? star->owner->index : -1;
}

WORLD_OBJECT* FindActiveStar()
{
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (const STAR_DATA* d = GetStarData(o); d && d->state == STAR_WAITING) return o;
    return nullptr;
}
