// The Battle Tag round check of the race regressions: at the end of a scripted
// split-screen round every bot has finished on its own star time.
#include <cstdio>
#include <stdexcept>

#include "ai/ai_services.h"
#include "ai/battle_bot_controller.h"
#include "physics/player_slots.h"

void TestBattleRound()
{
    uint32_t bots = 0;
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (!IsBattleBot(*p)) continue;
        ++bots;
        if (p->finishTimeMs == 0 || p->battleTimeLeftMs != 0)
            throw std::runtime_error("Battle Tag bots did not finish the round");
    }
    if (bots == 0) throw std::runtime_error("Battle Tag bots did not finish the round");
    std::printf("PASS Battle Tag round: %u bots finished on star time, %u transfers\n", unsigned(bots),
                unsigned(gBotStats.transfers));
    std::fflush(stdout);
}
