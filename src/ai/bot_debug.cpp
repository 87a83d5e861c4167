// The bots' debug lines and the counters' print of test runs.
#include "ai/bot_debug.h"

#include <cstdio>
#include <cstdlib>

#include "ai/ai_services.h"
#include "ai/battle_bot_controller.h"
#include "devtools/devtools_services.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/player_slots.h"

// Turns a battle bot's position, nearest node, aim and path cursor into a line of text, which
// PrintBotDebug writes for each bot on the player list when a test role is set. The two switches
// here are only stored; the test commands go through the console like typed ones.
int32_t gBotDebugMode = BOT_DEBUG_OFF;
int32_t gBotDebugSlot = -1;

std::string FormatBotDebugLine(int32_t slot)
{
    if (slot < 0 || slot >= BOT_SLOT_COUNT) return "";
    const PLAYER_SLOT& player = gPlayerSlots[slot];
    // The body is tested first because the position is read through it; an empty string makes
    // PrintBotDebug write nothing.
    if (!player.body || !IsBattleBot(player)) return "";
    const VECTOR3 pos = player.body->body.pos;
    const int32_t node = FindNearestNavNode(pos, -1);
    const int32_t component = node >= 0 ? gNavNodes[size_t(node)].component : -1;
    const BOT_STATE& state = gBotStates[slot];
    // snprintf cuts the text at 255 characters, which would also lose the newline.
    char line[256];
    // The slot is a 32-bit value: %d, not the 64-bit %ld of this platform.
    std::snprintf(line, sizeof line, "Bot %d pos %.0f %.0f %.0f node %d component %d aim %.0f %.0f %.0f path %zu/%zu\n",
                  int(slot), double(pos.x), double(pos.y), double(pos.z), int(node), int(component),
                  double(state.aim.x), double(state.aim.y), double(state.aim.z), size_t(state.pathCursor),
                  state.path.size());
    return line;
}

BOT_STATS PrintBotDebug()
{
    if (!gOnlineTestRole.empty()) {
        for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
            if (!IsBattleBot(*p)) continue;
            const std::string line = FormatBotDebugLine(p->index);
            std::fputs(line.c_str(), stderr);
        }
    }
    return gBotStats;
}

void RunTestBotDebugCommands()
{
    // Both the test role and the environment variable are needed.
    if (gOnlineTestRole.empty() || !std::getenv("KESTRUNE_TEST_BOT_DEBUG")) return;
    for (const char* line : {"/botdebug paths 2", "/botdebug off", "/botdebug on"}) ExecuteConsoleCommand(line, true);
}
