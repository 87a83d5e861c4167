// The Battle Tag bots' records and their per-race reset, which also builds
// the navigation graph for a race with bots.
#include <cstdio>

#include "ai/ai_services.h"
#include "ai/battle_bot_controller.h"
#include "ai/battle_paths.h"
#include "ai/bot_debug.h"
#include "level/track_instances.h"
#include "objects/objects_services.h"
#include "online/online_services.h"
#include "physics/collision_polys.h"
#include "race/session_state.h"

BOT_STATE gBotStates[BOT_SLOT_COUNT];
BOT_STATS gBotStats{};
int32_t gLastStarHolder = -1;
BOT_PLAN_QUEUE gBotPlanQueue;
int32_t gLastPlanFrame = -1;
int32_t gPlanTimingFrame = -1;
float gPlanFrameMs = 0.0f;
uint32_t gPlanFrameCount = 0;

void ResetBotState(BOT_STATE& bot) { bot = BOT_STATE{}; }   // the old path's storage goes with it

namespace {

void FreeNavGraph()
{
    gNavNodes.clear();
    gNavNodes.shrink_to_fit();
    gNavCells.clear();
}

// The bots are simulated here: every split-screen race, or an online race this
// peer hosts with at least one bot on the roster.
bool BotsRunHere()
{
    if (gSplitRaceActive) return true;
    return gOnlineSessionActive && gOnlineIsHost && RoomRosterHasBot();
}

void PrintActiveStar()
{
    const WORLD_OBJECT* star = FindActiveStar();
    if (!star) return;
    const VECTOR3 at = star->body.pos;
    const int32_t node = FindNearestNavNode(at, -1);
    const int32_t component = node >= 0 ? gNavNodes[size_t(node)].component : -1;
    std::fprintf(stderr, "Battle active star: %.0f %.0f %.0f, node %d component %d\n", double(at.x), double(at.y),
                 double(at.z), int(node), int(component));
}

} // namespace

void ResetBattleBots()
{
    FreeNavGraph();
    gBotStats = BOT_STATS{};
    gLastStarHolder = -1;
    gBotPlanQueue.clear();
    gPlanTimingFrame = -1;
    gPlanFrameMs = 0.0f;
    gPlanFrameCount = 0;
    gLastPlanFrame = -1;
    for (BOT_STATE& bot : gBotStates) ResetBotState(bot);

    if (gSession.gameMode != GAME_MODE_BATTLE_TAG || !BotsRunHere()) return;

    const bool testRun = !gOnlineTestRole.empty();
    // The self-checks, in this order: the escape continuation, the sampling
    // rules, the throttle and the escape circuits.
    if (testRun) {
        TestEscapeContinuation();
        TestNavSampling();
        TestBotThrottle();
        TestEscapeCircuits();
    }

    for (int32_t p = 0; p < gWorldPolyCount; ++p) SampleNavPolygon(gWorldPolys[p]);
    for (const COLL_POLY& poly : gInstanceCollPolys) SampleNavPolygon(poly);
    LinkNavNodes();
    ComputeNavClearance();
    const int32_t components = LabelNavComponents();

    if (testRun) {
        RunTestBotDebugCommands();
        PrintActiveStar();
    }
    gBotStats.nodes = uint32_t(gNavNodes.size());
    std::fprintf(stderr, "Battle navigation: %u surface samples, %u links, %d components (no authored nodes)\n",
                 unsigned(gBotStats.nodes), unsigned(gBotStats.edges), int(components));
}
