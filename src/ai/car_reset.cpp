// Car reset: when a car is lost, stuck or lying overturned it asks for help
// through its control buttons (0x40 put back on the track, 0x20 right it),
// and the respawn countdown asks RepositionCarOnTrack where it goes back.
#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "level/level_queries.h"
#include "objects/world_object.h"
#include "physics/car_grid.h"
#include "physics/car_setup.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "race/race_clock.h"
#include "race/session_state.h"
#include "replay/ghost_cars.h"

namespace {

constexpr float kOffZoneSeconds = 1.0f;
constexpr float kNoNodeSeconds = 10.0f;
constexpr float kLeftWorldSeconds = 0.1f;     // a body this short off the world still counts as lying on it
constexpr int32_t kNeverRightedCar = 22;      // the car that drives on either side
constexpr int32_t kTimeTrialGridSlot = 5;
constexpr float kPutBackAhead = 100.0f;       // along the racing line from the node's line point
constexpr float kPutBackLift = 100.0f;        // above the line (+y is down)

// Humans and sample-driven cars are looked after only on custom race tracks;
// a level index without an entry counts as another kind.
bool ChecksHumans()
{
    const LEVEL_ENTRY* level = GetLevelEntry(gSession.levelIndex);
    return level && level->kind == LEVEL_KIND_CUSTOM_RACE;
}

// Lying on its roof or side: no wheel carries the car the right way up while
// the body rests on the world (or left it a moment ago) or a wheel touches
// something. A car in the air is not overturned.
bool IsOverturned(const PLAYER_SLOT* player)
{
    const CAR& car = player->car;
    const RIGID_BODY& body = player->body->body;
    if (car.groundContacts != 0) return false;
    return body.worldContacts != 0 || body.timeOffGround < kLeftWorldSeconds || AnyWheelTouches(&car);
}

// Upright, looking along the horizontal unit `look`, the right axis level.
MATRIX3 FacingLevel(VECTOR3 look)
{
    MATRIX3 m{};
    SetMatrixRow(m, 0, {look.z, 0.0f, -look.x});
    SetMatrixRow(m, 1, {0.0f, 1.0f, 0.0f});
    SetMatrixRow(m, 2, look);
    return m;
}

void PutBackForTimeTrial(PLAYER_SLOT* player)
{
    CAR& car = player->car;
    car.splitIndex = car.hintIndex = 0;
    VECTOR3 pos;
    MATRIX3 m;
    GetGridPosition(kTimeTrialGridSlot, &pos, &m);
    PlaceCar(&car, &pos, &m);
    RACE_PROGRESS& progress = player->progress;
    progress.progressZone = 0;
    player->ai.aiPrevZoneFileIndex = 0;
    FindCarZone(player);
    ResetRaceProgress(&progress);
    UpdateCarZone(player);
    ComputeRaceProgress(player, nullptr);
    // The attempt is aborted: the ghost car waits at the start with the player
    // (it is not moved) and the recording starts over.
    if (gGhostCar) {
        gGhostCar->progress.backwardCrossing = 1;
        gGhostCar->progress.timingPending = 1;
    }
    if (gGhostsEnabled) SetRecordingGhostOwner(car.carInfoIndex, player->playerName);
}

void PutBackInStuntArena(PLAYER_SLOT* player)
{
    // The arena's start point and start yaw are the level's start values,
    // which the race load keeps for the grid.
    const VECTOR3 pos = gStartPos;
    MATRIX3 m;
    RotationMatrixY(&m, -gStartAngle);
    PlaceCar(&player->car, &pos, &m);
}

// From the car's node, past every node whose next node is of type 6 (a
// stretch where no car is put down), onto the racing line 100 ahead of that
// node and 100 up, facing along the road.
void PutBackOnRacingLine(PLAYER_SLOT* player)
{
    AI_DRIVER& ai = player->ai;
    AI_NODE* node = ai.aiNode ? ai.aiNode : ai.aiLastNode;
    if (!node) return;
    // A cycle of such nodes would never end: at most one lap of nodes.
    for (int32_t steps = 0; steps < gAiNodeCount && node->next[0] && node->next[0]->type == 6; ++steps)
        node = node->next[0];
    ai.aiNode = ai.aiLastNode = node;

    VECTOR3 pos = node->linePoint;
    // A node of length 0 has no way ahead: its own line point.
    if (node->next[0] && node->length > 0.0f)
        pos = pos + (node->next[0]->linePoint - node->linePoint) * (kPutBackAhead / node->length);
    pos.y -= kPutBackLift;
    VECTOR3 look = node->forward;
    if (!(DotProduct(look, look) > 0.0f)) look = MatrixRow(player->body->body.matrix, 2);
    look.y = 0.0f;
    const float length = VectorLength(look);
    look = length > 1e-5f ? look * (1.0f / length) : VECTOR3{0.0f, 0.0f, 1.0f};
    const MATRIX3 m = FacingLevel(look);
    PlaceCar(&player->car, &pos, &m);
}

} // namespace

int32_t gCarPutBacks[PLAYER_SLOT_COUNT];
static_assert(sizeof gCarPutBacks / sizeof gCarPutBacks[0] == PLAYER_SLOT_COUNT);

void CheckCarNeedsReset(PLAYER_SLOT* player)
{
    if (!player->body) return;
    const int32_t type = player->type;
    // The Battle Tag bots look after themselves.
    if (type == PLAYER_CPU && gSession.gameMode == GAME_MODE_BATTLE_TAG &&
        (gSplitRaceActive || gSession.networkRole == 1))
        return;
    RACE_PROGRESS& progress = player->progress;
    progress.resetChecked = 1;
    if ((type == PLAYER_LOCAL || type == PLAYER_SAMPLED) && !ChecksHumans()) return;

    const float dt = gFrameDt;
    CONTROL_INPUT& controls = player->controls;
    if (type != PLAYER_DEMO) {
        if (player->ai.aiInZone == 0) {
            progress.offZoneTimer += dt;
            if (progress.offZoneTimer > kOffZoneSeconds) {
                controls.buttons |= CONTROL_REPOSITION;
                progress.offZoneTimer = 0.0f;
            }
        } else {
            progress.offZoneTimer = 0.0f;
        }
        if (!player->ai.aiNode) {
            progress.noNodeTimer += dt;
            if (progress.noNodeTimer > kNoNodeSeconds) {
                controls.buttons |= CONTROL_REPOSITION;
                progress.noNodeTimer = 0.0f;
            }
        } else {
            progress.noNodeTimer = 0.0f;
        }
    }

    // An overturned car waits for its righting; it is not also checked for
    // being stuck, which it plainly is.
    if (player->car.righting == 0 && IsOverturned(player)) {
        progress.overturnTimer += dt;
        if (progress.overturnTimer > gAiProfile->overturnTime) {
            if (player->car.carInfoIndex != kNeverRightedCar) {
                controls.buttons |= CONTROL_FLIP;
                player->ai.aiState = AI_STATE_RACE;
            }
            progress.overturnTimer = 0.0f;
        }
        return;
    }

    if (type != PLAYER_LOCAL && type != PLAYER_DEMO) {
        if (gCountdownMs != 0 || player->finishTimeMs != 0) {
            progress.stuckCheckTimer = gAiProfile->stuckInterval;
        } else {
            progress.stuckCheckTimer -= dt;
            if (progress.stuckCheckTimer <= 0.0f) {
                progress.stuckCheckTimer = gAiProfile->stuckInterval;
                const VECTOR3 pos = player->body->body.pos;
                const VECTOR3 d = pos - progress.stuckCheckPos;
                progress.stuckCheckPos = pos;
                if (DotProduct(d, d) <= gAiProfile->stuckDistanceSquared) controls.buttons |= CONTROL_REPOSITION;
            }
        }
    }
    progress.overturnTimer = 0.0f;
}

void RepositionCarOnTrack(PLAYER_SLOT* player)
{
    if (!player->body) return;
    if (player->index >= 0 && player->index < PLAYER_SLOT_COUNT) ++gCarPutBacks[player->index];
    player->ai.aiState = AI_STATE_RACE;
    player->progress.stuckCheckTimer = gAiProfile->stuckInterval;
    switch (gSession.gameMode) {
    case GAME_MODE_TIME_TRIAL:
        PutBackForTimeTrial(player);
        break;
    case GAME_MODE_STUNT_ARENA:
        PutBackInStuntArena(player);
        break;
    default:
        PutBackOnRacingLine(player);
        break;
    }
}
