// The CPU field check of the race regressions: at the end of a scripted race
// every CPU car has finished, none of them put back more than once a lap.
#include <cstdio>
#include <stdexcept>

#include "ai/ai_services.h"
#include "physics/player_slots.h"
#include "race/session_state.h"

void TestCpuField()
{
    const int32_t laps = gSession.laps > 0 ? gSession.laps : 0;
    int32_t cars = 0, putBacks = 0;
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p->type != PLAYER_CPU) continue;
        ++cars;
        if (p->finishTimeMs == 0) throw std::runtime_error("A CPU car did not finish the race");
        const int32_t n = p->index >= 0 && p->index < PLAYER_SLOT_COUNT ? gCarPutBacks[p->index] : 0;
        if (n > laps) throw std::runtime_error("A CPU car was put back more than once a lap");
        putBacks += n;
    }
    if (cars == 0) throw std::runtime_error("The race has no CPU cars");
    std::printf("PASS CPU field: %d CPU cars finished %d laps, %d put-backs\n", int(cars), int(laps), int(putBacks));
    std::fflush(stdout);
}
