// Debug bots: CPU drivers added to a running race and taken out of it again,
// and the reset that links every taken-out slot back.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "ai/ai_driver.h"
#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "audio/sound_events.h"
#include "devtools/race_debug_tools.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/car_setup.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "vehicle/car_info.h"

// True while a slot's car is out of the player list but its record and body are kept, so that
// AddDebugBot can use them again.
bool gDetachedCarSlots[DEBUG_SLOT_COUNT] = {};
std::vector<VECTOR3> gBotTrails[DEBUG_SLOT_COUNT];
std::vector<VECTOR3> gOnlineBotPaths[DEBUG_SLOT_COUNT];

namespace {

constexpr float kBotRise = 60.0f;        // above the local car (+y is down)
constexpr float kBotRowSpacing = 160.0f; // rows ahead along the local car's look
constexpr float kBotSideOffset = 100.0f; // either side along its right
constexpr int32_t kBotRows = 4;
constexpr uint32_t kBattleTimeMs = 120000;
constexpr int32_t kSilencedVolume = -10000;

bool InSlotRange(int32_t slot) { return slot >= 0 && slot < DEBUG_SLOT_COUNT; }

// Where placement index c stands: beside and ahead of the local car, in
// pairs, four rows deep, a little above it.
VECTOR3 BotPosition(const RIGID_BODY& local, int32_t c)
{
    const VECTOR3 right = MatrixRow(local.matrix, 0);
    const VECTOR3 look = MatrixRow(local.matrix, 2);
    // Index 5 gives 5 / 2 = 2, so row 3 at 480 units ahead, and being odd it stands 100 to the
    // right. The rows repeat after four pairs, so index 8 lands on the place of index 0.
    const float row = float((c / 2) % kBotRows + 1) * kBotRowSpacing;
    const float side = c % 2 != 0 ? kBotSideOffset : -kBotSideOffset;
    VECTOR3 p = local.pos;
    p.y -= kBotRise;
    // The offsets go into x and z alone, so the pitch of the local car does not lift or sink the
    // bot.
    p.x += look.x * row + right.x * side;
    p.z += look.z * row + right.z * side;
    return p;
}

int32_t LowestDetachedSlot()
{
    for (int32_t i = 0; i < DEBUG_SLOT_COUNT; ++i)
        if (gDetachedCarSlots[i]) return i;
    return -1;
}

// The race state of a bot that joins now.
void PrepareBot(PLAYER_SLOT* bot)
{
    bot->readControls = ControlAiCar;
    bot->controls = CONTROL_INPUT{};
    bot->finishTimeMs = 0;
    bot->heldWeapon = -1;
    bot->ammo = 0;
    bot->rouletteTime = 0.0f;
    bot->rouletteItem = 0.0f;
    bot->rouletteTarget = 0.0f;
    WORLD_OBJECT* body = bot->body;
    body->passFlags |= OBJECT_PASS_DRAW | OBJECT_PASS_MOVE;
    body->body.worldCollide = 1;
    body->body.bodyCollide = 1;
    std::memset(bot->playerName, 0, sizeof bot->playerName);
    std::snprintf(bot->playerName, sizeof bot->playerName, "[BOT] Debug %d", int(bot->index));

    CAR& car = bot->car;
    car.lapsDone = 0;
    car.splitIndex = car.hintIndex = 0;
    car.lapTimeMs = car.lastLapMs = car.raceTimeMs = car.lapStartMs = 0;
    car.bombCarried = 0;
    bot->starHolder = 0;
    gViewFinishTimeMs = 0;
    // The online limit comes in seconds and is kept in milliseconds. Offline a bot gets two
    // minutes.
    bot->battleTimeLeftMs = gInOnlineRace ? uint32_t(GetRoomTimeLimitSeconds()) * 1000u : kBattleTimeMs;
    ResetBotState(gBotStates[bot->index]);

    ResetRaceProgress(&bot->progress);
    FindCarZone(bot);
    bot->progress.positionNode = gPositionStartNode;
    UpdateCarZone(bot);
    ComputeRaceProgress(bot, nullptr);
    gBotTrails[bot->index].clear();
    gOnlineBotPaths[bot->index].clear();
    if (gPlayerList) gPlayerList->progress.racePlace = -1;
    UpdateCarPose(&car);
}

// The engine stays with the detached car but is heard no more.
void SilenceEngine(CAR& car)
{
    SOUND_SLOT* engine = car.soundHandles[0];
    if (!engine) return;
    // The volume is stored in the slot even when no instance is playing. A live instance is also
    // set to zero and mixed again.
    engine->volume = kSilencedVolume;
    if (SoundInstance* instance = GetSoundInstance(engine)) {
        instance->volume = 0.0f;
        UpdateSoundInstanceMix(engine);
    }
}

// The finish table without the slot: the other finishers keep their order
// and take their new index as their place.
void RebuildFinishTable(const PLAYER_SLOT* removed)
{
    // The survivors are collected in a copy first, since the table is read and rewritten. With
    // finishers A, B and C, removing B leaves A at place 0 and C at place 1, and the zeroed rest
    // of the copy clears the old last entry.
    FINISH_ENTRY kept[PLAYER_SLOT_COUNT] = {};
    int32_t count = 0;
    for (const FINISH_ENTRY& e : gFinishTable)
        if (e.timeMs != 0 && e.player && e.player != removed) kept[count++] = e;
    for (int32_t i = 0; i < PLAYER_SLOT_COUNT; ++i) {
        gFinishTable[i] = kept[i];
        if (i < count) kept[i].player->finishPlace = i;
    }
}

} // namespace

// Appends at the tail, and an empty list gets the slot as its head too. The slot must not be
// linked already: its links are overwritten and the count goes up regardless.
void LinkPlayerSlot(PLAYER_SLOT* slot)
{
    slot->next = nullptr;
    slot->prev = gPlayerListTail;
    if (gPlayerListTail) gPlayerListTail->next = slot;
    else gPlayerList = slot;
    gPlayerListTail = slot;
    gPlayerCount++;
}

bool IsCarSlotDetached(int32_t slot) { return InSlotRange(slot) && gDetachedCarSlots[slot]; }

// A slot without a body was never filled. Online the room's roster decides what counts as a bot,
// offline the player type does.
bool IsActiveBotSlot(int32_t slot)
{
    if (!InSlotRange(slot) || gDetachedCarSlots[slot] || !gPlayerSlots[slot].body) return false;
    if (gInOnlineRace) return IsRosterBotEntry(slot);
    return gPlayerSlots[slot].type == PLAYER_CPU;
}

// A slot of -1 means any: the lowest detached slot is used again, or a new player is created when
// there is none. Bad arguments, a full race or a missing local car give a null result before
// anything is changed.
PLAYER_SLOT* AddDebugBot(int32_t carIndex, int32_t slot)
{
    PLAYER_SLOT* local = gViewPlayer;
    if (carIndex < 0 || carIndex >= gCarCount || gPlayerCount >= PLAYER_SLOT_COUNT || !local || !local->body ||
        slot < -1 || slot >= DEBUG_SLOT_COUNT)
        return nullptr;
    gEventReplay.active = 0;

    const bool requested = slot >= 0;
    if (!requested) slot = LowestDetachedSlot();
    // Without a slot to reuse, the player count stands in as the placement index, so bots added in
    // a row spread over the grid.
    const int32_t placement = slot >= 0 ? slot : gPlayerCount;
    const RIGID_BODY& localBody = local->body->body;
    const VECTOR3 position = BotPosition(localBody, placement);
    const MATRIX3 orientation = localBody.matrix;

    PLAYER_SLOT* bot = nullptr;
    if (slot < 0 || !gDetachedCarSlots[slot]) {
        bot = CreatePlayer(PLAYER_CPU, 2, carIndex, &position, &orientation);
        if (!bot) return nullptr;
        // CreatePlayer isn't told which slot is wanted, so the result has to be compared. A bot
        // that landed elsewhere is removed again before the throw.
        if (requested && bot->index != slot) {
            RemovePlayer(bot);
            throw std::runtime_error("Debug bot slot mismatch");
        }
    } else {
        bot = &gPlayerSlots[slot];
        gDetachedCarSlots[slot] = false;
        LinkPlayerSlot(bot);
        SetPlayerType(bot, PLAYER_CPU);
        // The car is set up afresh because carIndex may name another car than the one that left
        // this slot.
        SetupCarFromInfo(bot, carIndex);
        PlaceCar(&bot->car, &position, &orientation);
        InitAiDriver(bot);
    }
    PrepareBot(bot);
    return bot;
}

// Detaches the bot instead of destroying it: the slot record and the body stay for AddDebugBot,
// while references to them from the race are cut. Returns false and changes nothing when the slot
// holds no active bot.
bool RemoveDebugBot(int32_t slot)
{
    if (!IsActiveBotSlot(slot)) return false;
    PLAYER_SLOT* bot = &gPlayerSlots[slot];
    WORLD_OBJECT* body = bot->body;
    gEventReplay.active = 0;
    gBotTrails[slot].clear();
    gOnlineBotPaths[slot].clear();

    if (gBattleStarObject && gBattleStarObject->owner == bot) {
        if (gViewPlayer) {
            GiveBattleStar(gBattleStarObject, bot, gViewPlayer);
        } else {   // nobody to hand it to: the star leaves with the bot
            DestroyObject(gBattleStarObject);
            gBattleStarObject = nullptr;
            bot->starHolder = 0;
        }
    }

    // The list still contains the bot here, so its own lock is visited along with those of the
    // other players.
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (p->lockTarget != body) continue;
        p->lockTarget = nullptr;
        p->lockTime = 0.0f;
    }
    WORLD_OBJECT* next = nullptr;
    for (WORLD_OBJECT* o = gObjectList; o; o = next) {
        // The successor is read first because o may be destroyed in this pass. The bot's body is
        // spared, as the slot keeps using it.
        next = o->next;
        if (o != body && o->owner == bot) DestroyObject(o);
    }

    bot->needsLock = 0;
    bot->lockTarget = nullptr;
    bot->lockTime = 0.0f;
    bot->ammo = 0;
    bot->heldWeapon = -1;
    bot->controls = CONTROL_INPUT{};
    bot->readControls = nullptr;
    bot->applyControls = nullptr;
    body->passFlags &= ~(OBJECT_PASS_DRAW | OBJECT_PASS_MOVE);
    body->onFrame = nullptr;
    body->onMove = nullptr;
    body->onPostCollision = nullptr;
    body->body.contactCount = 0;
    body->collisionClass = OBJECT_COLLIDE_NONE;
    body->body.worldCollide = 0;
    body->body.bodyCollide = 0;
    body->body.vel = {0.0f, 0.0f, 0.0f};
    body->body.angVel = {0.0f, 0.0f, 0.0f};
    SilenceEngine(bot->car);

    UnlinkPlayerSlot(bot);
    gPlayerCount--;
    // The links are cleared after the unlink, leaving the slot ready for LinkPlayerSlot.
    bot->prev = bot->next = nullptr;
    gDetachedCarSlots[slot] = true;
    if (gPlayerList) gPlayerList->progress.racePlace = -1;
    // Runs last, so that the bot's finish entry goes and the finishers behind it move up one
    // place.
    RebuildFinishTable(bot);
    return true;
}

void ResetDebugToolState()
{
    EndNoclip();
    gFreecamEnabled = false;
    gShowBotPaths = false;
    gShowBotPickups = false;
    for (int32_t i = 0; i < DEBUG_SLOT_COUNT; ++i) {
        gBotTrails[i].clear();
        gOnlineBotPaths[i].clear();
    }
    for (int32_t i = 0; i < DEBUG_SLOT_COUNT; ++i) {
        if (!gDetachedCarSlots[i]) continue;
        // Slots rejoin at the tail in index order, and each link raises the player count that
        // RemoveDebugBot lowered. The handlers and pass flags cleared at removal are not set here.
        LinkPlayerSlot(&gPlayerSlots[i]);
        gDetachedCarSlots[i] = false;
    }
}
