// The frame's first pass over the players: the race order, the water
// splashes, then every object's per-frame handler through the object pass.
#include <cstddef>

#include "ai/race_progress.h"
#include "audio/sound_events.h"
#include "objects/object_types.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "physics/player_frame.h"
#include "physics/water_volumes.h"

PLAYER_SLOT* gRaceOrder[PLAYER_SLOT_COUNT] = {};

// `a` goes ahead of `b`: a higher score, or the same score and a better place
// last frame.
static bool RanksAhead(const PLAYER_SLOT* a, const PLAYER_SLOT* b)
{
    if (a->progress.raceScore != b->progress.raceScore) return a->progress.raceScore > b->progress.raceScore;
    return a->progress.racePlace < b->progress.racePlace;
}

void RankRaceOrder()
{
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p->type != PLAYER_NONE) p->progress.raceScore = ComputeRaceScore(p->progress, p->car.lapsDone);

    // Insertion sort in list order: the order is nearly that of the last
    // frame, and a car only passes entries it now beats.
    int count = 0;
    for (PLAYER_SLOT* p = gPlayerList; p && count < PLAYER_SLOT_COUNT; p = p->next) {
        if (p->type == PLAYER_NONE) continue;
        int i = count++;
        for (; i > 0 && RanksAhead(p, gRaceOrder[i - 1]); --i) gRaceOrder[i] = gRaceOrder[i - 1];
        gRaceOrder[i] = p;
    }
    for (int i = 0; i < count; ++i) gRaceOrder[i]->progress.racePlace = i;
    for (int i = count; i < PLAYER_SLOT_COUNT; ++i) gRaceOrder[i] = nullptr;
}

void StartWaterSplashes()
{
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p->type == PLAYER_NONE || !p->body) continue;
        if (!UpdateCarWaterState(&p->car, gObjectList)) continue;
        const VECTOR3 pos = p->body->body.pos;
        CreateObject(&pos, &gIdentityMatrix, OBJECT_TYPE_SPLASH, nullptr);
        PlaySound3D(SOUND_SPLASH, 0, pos.x, pos.y, pos.z, nullptr, 22050, 127);
    }
}

void UpdateRaceOrderAndObjects()
{
    RankRaceOrder();
    StartWaterSplashes();
    RunObjectFramePass();
}
