/*
 * Exercises the player slot pool and race finishing, with session, race and replay state set by
 * hand through globals. A fixture gives each test a fresh object pool, empty slots and a table of
 * forty cars. Its helpers create players and turn the linked lists and the finish table into
 * vectors of slot indices, so a whole order is compared at once. The first tests follow slots
 * between the free list and the player list, including creations that fail part way. Later ones
 * check the handlers a player type installs, then feed times to PlayerFinished and look at places,
 * the posted message and the cars it finishes as a consequence.
 */
#include "physics/player_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/physics_services.h"
#include "race/race_message.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "vehicle/car_info.h"

namespace {

class PlayerSlots : public ::testing::Test {
protected:
    // These globals outlive a test, so they are set to known values here: mode 2, no split screen,
    // offline, race time 0 and no message.
    void SetUp() override
    {
        // Forty entries make 0 to 39 the valid car numbers. Create uses 3, and the failed set-up
        // test passes 40, one past the end.
        cars_.resize(40);
        gCarInfo = cars_.data();
        gCarCount = int32_t(cars_.size());
        InitObjectPool();
        InitPlayerSlots();
        std::memset(gFinishTable, 0, sizeof gFinishTable);
        gSession = SESSION_STATE{};
        gSession.gameMode = 2;
        gSplitRaceActive = false;
        gOnlineSessionActive = false;
        gOnlineIsHost = false;
        gReplayViewing = false;
        gRaceTimeMs = 0;
        gRaceMessage = RACE_MESSAGE{};
        gViewPlayer = nullptr;
    }
    // The car table must be put back here, before cars_ is destroyed, or gCarInfo would be left
    // pointing into freed memory.
    void TearDown() override
    {
        InitPlayerSlots();
        DestroyAllObjects();
        std::memset(gFinishTable, 0, sizeof gFinishTable);
        gCarInfo = savedInfo_;
        gCarCount = savedCount_;
        gSession = savedSession_;
        gSplitRaceActive = false;
        gRaceTimeMs = 0;
        gRaceMessage = RACE_MESSAGE{};
    }

    // Returns null when creation fails, which the pool tests rely on, so the name is copied only
    // into a slot that exists. A CPU player passes 2 as the second argument, the value the
    // creation test expects in controlSourceKind.
    static PLAYER_SLOT* Create(int32_t type = PLAYER_LOCAL, const char* name = "Ann")
    {
        const VECTOR3 p{0, 0, 0};
        PLAYER_SLOT* s = CreatePlayer(type, type == PLAYER_CPU ? 2 : 1, 3, &p, &gIdentityMatrix);
        if (s) std::strncpy(s->playerName, name, 15);
        return s;
    }
    // Slot indices along a list, checking that every back link matches.
    static std::vector<int> Walk(PLAYER_SLOT* head, PLAYER_SLOT* tail = nullptr)
    {
        std::vector<int> order;
        PLAYER_SLOT* prev = nullptr;
        // The size limit ends a walk over a looped list after 31 entries, so a bad link shows as a
        // wrong count and not as a hang.
        for (PLAYER_SLOT* p = head; p && order.size() <= PLAYER_SLOT_COUNT; p = p->next) {
            EXPECT_EQ(p->prev, prev) << "slot " << p->index;
            order.push_back(p->index);
            prev = p;
        }
        // Walks of the free list pass no tail, so the last element is compared only when a tail
        // was given or the list is empty.
        if (tail || !head) {
            EXPECT_EQ(prev, tail);
        }
        return order;
    }
    // Gives slot indices in finish order. A time of 0 marks an empty entry and is skipped; a time
    // without a player shows as -1.
    static std::vector<int> Places()
    {
        std::vector<int> order;
        for (const FINISH_ENTRY& e : gFinishTable)
            if (e.timeMs) order.push_back(e.player ? e.player->index : -1);
        return order;
    }

    std::vector<CAR_INFO> cars_;
    // Member initialisers run when the fixture is constructed, before SetUp overwrites the
    // globals, so these hold the values from before the test.
    CAR_INFO* savedInfo_ = gCarInfo;
    int32_t savedCount_ = gCarCount;
    SESSION_STATE savedSession_ = gSession;
};

TEST_F(PlayerSlots, ThePoolHoldsThirty)
{
    EXPECT_EQ(Walk(gFreePlayerSlots).size(), 30u);
    for (int i = 0; i < PLAYER_SLOT_COUNT; ++i) {
        PLAYER_SLOT* s = Create();
        ASSERT_NE(s, nullptr);
        // A fresh pool hands out slots in index order. Other tests depend on this when they name
        // players by number.
        EXPECT_EQ(s->index, i);
        EXPECT_EQ(gObjectList, s->body) << "the body heads the object list";
        EXPECT_EQ(s->body->owner, s);
        EXPECT_EQ(s->car.body, s->body);
    }
    // Counted with the pool full: the 31st creation must return null without leaving an extra
    // object behind.
    const int objects = gObjectCount;
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(gPlayerCount, 30);
    EXPECT_EQ(gObjectCount, objects);
    EXPECT_EQ(gFreePlayerSlots, nullptr);
    EXPECT_EQ(Walk(gPlayerList, gPlayerListTail).size(), 30u);
}

TEST_F(PlayerSlots, NoFreeObjectLeavesTheSlotFree)
{
    // Uses up the objects, so creation has slots to choose from but cannot get a body.
    while (AllocObject()) {
    }
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(gPlayerCount, 0);
    EXPECT_EQ(gFreePlayerSlots, &gPlayerSlots[0]);
    EXPECT_EQ(gPlayerList, nullptr);
}

TEST_F(PlayerSlots, CreationSetsUpTheCarBody)
{
    PLAYER_SLOT* s = Create(PLAYER_CPU);
    ASSERT_NE(s, nullptr);
    WORLD_OBJECT* b = s->body;
    EXPECT_EQ(b->type, -1);
    // The mask picks out two bits: moving must be on and drawing off. Other pass bits are not
    // checked.
    EXPECT_EQ(b->passFlags & (OBJECT_PASS_MOVE | OBJECT_PASS_DRAW), OBJECT_PASS_MOVE);
    EXPECT_EQ(s->heldWeapon, -1);
    EXPECT_EQ(s->cameraNode, -1);
    EXPECT_EQ(s->previousCameraNode, -1);
    EXPECT_EQ(s->battleTimeLeftMs, 120000u);
    EXPECT_EQ(s->progress.timingPending, 1);
    EXPECT_EQ(s->progress.backwardCrossing, 1);
    EXPECT_EQ(s->controlSourceKind, 2);
    EXPECT_EQ(b->onMove, MoveCar);
    EXPECT_EQ(b->savedMove, MoveCar);
    EXPECT_EQ(b->onFrame, UpdateAIPlayerFrame);
    EXPECT_EQ(b->collisionClass, 2);
}

TEST_F(PlayerSlots, RemovalKeepsBothListsWhole)
{
    PLAYER_SLOT* s[5];
    for (auto& p : s) p = Create();
    // Taking the head, a middle element and the tail covers the three ways of unlinking from a
    // doubly linked list.
    RemovePlayer(s[0]);   // first
    RemovePlayer(s[2]);   // middle
    RemovePlayer(s[4]);   // last
    EXPECT_EQ(gPlayerCount, 2);
    EXPECT_EQ(Walk(gPlayerList, gPlayerListTail), (std::vector<int>{1, 3}));
    const std::vector<int> free = Walk(gFreePlayerSlots);
    ASSERT_GE(free.size(), 4u);
    // Each removed slot goes to the front of the free list, so removing 0, 2, 4 leaves 4, 2, 0
    // ahead of the untouched slot 5.
    EXPECT_EQ(std::vector<int>(free.begin(), free.begin() + 4), (std::vector<int>{4, 2, 0, 5}));
    EXPECT_EQ(free.size(), 28u);
    EXPECT_EQ(s[2]->type, PLAYER_NONE);
    EXPECT_EQ(s[2]->body, nullptr);
    EXPECT_EQ(gObjectCount, 2);
    // Last in, first out.
    EXPECT_EQ(Create()->index, 4);
    EXPECT_EQ(Create()->index, 2);
    // Reused slots join the end of the player list whatever their index, so the list follows
    // creation order.
    EXPECT_EQ(Walk(gPlayerList, gPlayerListTail), (std::vector<int>{1, 3, 4, 2}));
    // The pointers in s stay valid because slots live in a fixed array; s[4] and s[2] now name the
    // reused slots. Each call removes the current head, and the last one empties the list, so both
    // ends must become null.
    RemovePlayer(s[1]);
    RemovePlayer(s[3]);
    RemovePlayer(s[4]);
    RemovePlayer(s[2]);
    EXPECT_EQ(gPlayerList, nullptr);
    EXPECT_EQ(gPlayerListTail, nullptr);
    EXPECT_EQ(Walk(gFreePlayerSlots).size(), 30u);
}

TEST_F(PlayerSlots, AFailedCarSetUpFreesSlotAndObject)
{
    Create();
    PLAYER_SLOT* nextSlot = gFreePlayerSlots;
    WORLD_OBJECT* nextObject = gFreeObjects;
    const VECTOR3 p{0, 0, 0};
    // By the time the car number is rejected a slot and an object may be in use. Both must be back
    // at the front of their free lists, in the state noted above.
    EXPECT_THROW(CreatePlayer(PLAYER_LOCAL, 1, 40, &p, &gIdentityMatrix), std::runtime_error);
    EXPECT_EQ(gPlayerCount, 1);
    EXPECT_EQ(gObjectCount, 1);
    EXPECT_EQ(gFreePlayerSlots, nextSlot);
    EXPECT_EQ(gFreeObjects, nextObject);
    EXPECT_EQ(nextSlot->type, PLAYER_NONE);
    EXPECT_EQ(Walk(gPlayerList, gPlayerListTail), (std::vector<int>{0}));
    EXPECT_EQ(Walk(gFreePlayerSlots).size(), 29u);
}

TEST_F(PlayerSlots, TypeTable)
{
    // One slot goes through the rows in turn, so a handler left over from the previous type is
    // noticed. That is why LOCAL appears again after GHOST, which has no post-collision handler
    // and collision class 0.
    PLAYER_SLOT* s = Create();
    WORLD_OBJECT* b = s->body;
    struct Row {
        int32_t type;
        OBJECT_HANDLER move, post, frame, record;
        ApplyControlsFn apply;
        int32_t collision, controlState;
    };
    const Row rows[] = {
        {PLAYER_LOCAL, MoveCar, UpdateCarBody, UpdateLocalPlayerFrame, RecordCarControlEvent, ApplyCarControls, 2, 1},
        {PLAYER_GHOST, MoveGhostCar, nullptr, UpdateGhostPlayerFrame, RecordCarControlEvent, ApplyCarControls, 0, 2},
        {PLAYER_LOCAL, MoveCar, UpdateCarBody, UpdateLocalPlayerFrame, RecordCarControlEvent, ApplyCarControls, 2, 1},
        {PLAYER_SAMPLED, MoveCar, UpdateCarBody, UpdateSampledPlayerFrame, nullptr, ApplyCarControls, 2, 1},
        {PLAYER_CPU, MoveCar, UpdateCarBody, UpdateAIPlayerFrame, RecordCarControlEvent, ApplyCarControls, 2, 1},
        {PLAYER_HELD, MoveCarHeld, UpdateCarBody, nullptr, RecordCarControlEvent, ApplyCarControls, 2, 1},
        {PLAYER_DEMO, MoveCar, UpdateCarBody, UpdateLocalPlayerFrame, RecordCarControlEvent, ApplyCarControls, 2, 1},
        // The online session installs a remote car's handlers: the type keeps the others.
        {PLAYER_REMOTE, MoveCar, UpdateCarBody, UpdateLocalPlayerFrame, RecordCarControlEvent, ApplyCarControls, 2, 1},
    };
    for (const Row& r : rows) {
        // Values other than 0 tell a reset from a field left alone: DEMO and HELD clear the timer,
        // and SAMPLED clears the controls.
        s->demoDriverTimer = 5;
        s->controls.steer = 9;
        SetPlayerType(s, r.type);
        EXPECT_EQ(s->type, r.type);
        EXPECT_EQ(b->onMove, r.move) << r.type;
        EXPECT_EQ(b->onPostCollision, r.post) << r.type;
        EXPECT_EQ(b->onFrame, r.frame) << r.type;
        EXPECT_EQ(b->onRecord, r.record) << r.type;
        EXPECT_EQ(s->applyControls, r.apply) << r.type;
        EXPECT_EQ(b->collisionClass, r.collision) << r.type;
        EXPECT_EQ(s->car.controlState, r.controlState) << r.type;
        EXPECT_EQ(b->savedMove, r.move) << r.type;
        EXPECT_EQ(b->savedPostCollision, r.post) << r.type;
        EXPECT_EQ(s->demoDriverTimer, r.type == PLAYER_DEMO || r.type == PLAYER_HELD ? 0.0f : 5.0f) << r.type;
        EXPECT_EQ(s->controls.steer, r.type == PLAYER_SAMPLED ? 0 : 9) << r.type;
        if (r.type == PLAYER_SAMPLED) {
            EXPECT_EQ(s->readControls, ReadSampleControls);
        }
    }
    // Other values set only the type.
    s->car.controlState = 2;
    // State 2 differs from the 1 that the last row left, so a type that wrongly ran the usual
    // set-up would show here.
    SetPlayerType(s, 9);
    EXPECT_EQ(s->type, 9);
    EXPECT_EQ(s->car.controlState, 2);
    EXPECT_EQ(b->onMove, MoveCar);
}

TEST_F(PlayerSlots, HoldAndRelease)
{
    PLAYER_SLOT* car = Create();
    PLAYER_SLOT* ghost = Create();
    SetPlayerType(ghost, PLAYER_GHOST);
    HoldAllCars();
    EXPECT_EQ(car->body->onMove, MoveCarHeld);
    // Holding swaps the active handler but leaves the saved one, so the normal handler is still
    // known while the car is held.
    EXPECT_EQ(car->body->savedMove, MoveCar);
    EXPECT_EQ(ghost->body->onMove, MoveGhostCar) << "ghosts are not held";
    // Cleared by hand to show that restoring covers the post-collision handler as well as the move
    // handler.
    car->body->onPostCollision = nullptr;
    RestorePlayerHandlers();
    EXPECT_EQ(car->body->onMove, MoveCar);
    EXPECT_EQ(car->body->onPostCollision, UpdateCarBody);
    EXPECT_EQ(ghost->body->onMove, MoveGhostCar);
}

TEST_F(PlayerSlots, FinishTable)
{
    PLAYER_SLOT* a = Create();
    PLAYER_SLOT* b = Create();
    PLAYER_SLOT* c = Create();
    PLAYER_SLOT* d = Create();
    // Finishes are reported out of time order: b takes place 0, a with 40000 pushes it to 1, and d
    // ties with b and goes behind it. Places count from 0.
    PlayerFinished(b, 50000);
    PlayerFinished(a, 40000);
    PlayerFinished(d, 50000);   // equal to b: reported later, placed later
    EXPECT_EQ(Places(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(a->finishPlace, 0);
    EXPECT_EQ(b->finishPlace, 1) << "moved down when a finished before it";
    EXPECT_EQ(d->finishPlace, 2);
    EXPECT_EQ(d->finishTimeMs, 50000u);

    // A finish at time 0 is taken as 1 ms: it must not look like an empty
    // entry that a later finisher overwrites.
    std::memset(gFinishTable, 0, sizeof gFinishTable);
    PlayerFinished(c, 0);
    PlayerFinished(a, 30000);
    EXPECT_EQ(c->finishTimeMs, 1u);
    EXPECT_EQ(Places(), (std::vector<int>{2, 0}));
    EXPECT_EQ(c->finishPlace, 0);
    EXPECT_EQ(a->finishPlace, 1);

    // A full table of earlier times takes no more: the place is 30.
    for (FINISH_ENTRY& e : gFinishTable) e = {1000, a};
    // Thirty entries of 1000 ms all beat 2000, so b gets index 30, one past the table, and the
    // last entry keeps its player.
    PlayerFinished(b, 2000);
    EXPECT_EQ(b->finishPlace, 30);
    EXPECT_EQ(gFinishTable[29].player, a);
}

TEST_F(PlayerSlots, FinishMessage)
{
    // Five players fill slots 0 to 4, so Ann gets slot 5, whose colour is checked below.
    for (int i = 0; i < 5; ++i) Create();
    PLAYER_SLOT* p = Create(PLAYER_LOCAL, "Ann");
    // 62345 ms is 1 minute, 2 seconds and 345 ms, hence 01:02:345.
    PlayerFinished(p, 62345);
    EXPECT_EQ(std::wstring(gRaceMessage.line1), L"1st place: Ann");
    EXPECT_EQ(std::wstring(gRaceMessage.line2), L"Time: 01:02:345");
    EXPECT_EQ(gRaceMessage.colour1, 0xEBEB10u) << "the colour of slot 5";
    EXPECT_EQ(gRaceMessage.colour2, 0xEBEBEBu);
    EXPECT_EQ(gRaceMessage.priority, 1);
    EXPECT_EQ(gRaceMessage.timeLeft, 2.0f);

    // Places beyond the sixteenth are numbers.
    std::memset(gFinishTable, 0, sizeof gFinishTable);
    // Times 1000 to 1015 fill indices 0 to 15, so a finish at 600000 lands at index 16, shown as
    // 17.
    for (int i = 0; i < 16; ++i) gFinishTable[i] = {uint32_t(1000 + i), p};
    // The name is stored as UTF-8: the two bytes c3 b6 must become one wide character in the
    // message.
    PLAYER_SLOT* q = Create(PLAYER_LOCAL, "Bj\xc3\xb6rn");
    PlayerFinished(q, 600000);
    EXPECT_EQ(q->finishPlace, 16);
    EXPECT_EQ(std::wstring(gRaceMessage.line1), L"17. place: Bj\u00f6rn");
    EXPECT_EQ(std::wstring(gRaceMessage.line2), L"Time: 10:00:000");

    // A message of higher priority stays; none in a split-screen Stunt Arena.
    PostRaceMessage(L"Press START to continue", L"", 0xEB7D20, 0xEBEBEB, 10, 3600);
    PlayerFinished(Create(), 700000);
    EXPECT_EQ(std::wstring(gRaceMessage.line1), L"Press START to continue");
    // Without this reset the priority 10 message would itself keep the next one out, and the check
    // would prove nothing about the mode.
    gRaceMessage = RACE_MESSAGE{};
    gSession.gameMode = 9;
    gSplitRaceActive = true;
    PlayerFinished(Create(), 800000);
    EXPECT_EQ(gRaceMessage.timeLeft, 0.0f);
}

TEST_F(PlayerSlots, SplitScreenBattleTagSweeps)
{
    gSession.gameMode = 6;
    gSplitRaceActive = true;
    gRaceTimeMs = 70000;
    PLAYER_SLOT* human1 = Create(PLAYER_LOCAL);
    PLAYER_SLOT* human2 = Create(PLAYER_LOCAL);
    PLAYER_SLOT* cpu1 = Create(PLAYER_CPU);
    PLAYER_SLOT* cpu2 = Create(PLAYER_CPU);
    PLAYER_SLOT* cpu3 = Create(PLAYER_CPU);
    // The players take slots 0 to 4 in order of creation. Slot 3 has the least time left, while
    // slots 2 and 4 tie and so test the order by slot.
    cpu1->battleTimeLeftMs = 5000;
    cpu2->battleTimeLeftMs = 3000;
    cpu3->battleTimeLeftMs = 5000;

    PlayerFinished(human1, 60000);
    EXPECT_EQ(cpu1->finishTimeMs, 0u) << "a human still plays";
    EXPECT_EQ(human1->car.controlState, 2) << "a finished car leaves play";
    EXPECT_EQ(human1->body->body.bodyCollide, 0);
    PlayerFinished(human2, 65000);
    // Only CPU cars are left: they finish at once, less star time left first
    // (then by slot), at the later of the finish and the race time.
    EXPECT_EQ(Places(), (std::vector<int>{0, 1, 3, 2, 4}));
    // The last human finished at 65000 but the race clock already stands at 70000, and the later
    // value is used.
    EXPECT_EQ(cpu2->finishTimeMs, 70000u);
    EXPECT_EQ(cpu1->finishTimeMs, 70000u);
    EXPECT_EQ(cpu3->finishTimeMs, 70000u);

    // Two humans and one CPU car: the second of the three to finish makes the
    // third finish.
    InitPlayerSlots();
    DestroyAllObjects();
    InitObjectPool();
    std::memset(gFinishTable, 0, sizeof gFinishTable);
    // The race clock is now behind the finishes, so the other side of that choice is tested: 25000
    // beats 10000.
    gRaceTimeMs = 10000;
    human1 = Create(PLAYER_LOCAL);
    human2 = Create(PLAYER_LOCAL);
    cpu1 = Create(PLAYER_CPU);
    // One finish of three leaves two humans in play, so nobody else is finished yet.
    PlayerFinished(cpu1, 20000);
    EXPECT_EQ(human1->finishTimeMs, 0u);
    PlayerFinished(human2, 25000);
    EXPECT_EQ(human1->finishTimeMs, 25000u);
    EXPECT_EQ(Places(), (std::vector<int>{2, 1, 0}));

    // Not in other modes, and not offline without split-screen.
    InitPlayerSlots();
    DestroyAllObjects();
    InitObjectPool();
    std::memset(gFinishTable, 0, sizeof gFinishTable);
    // The mode is still 6, so the missing split screen alone must keep the remaining CPU car
    // unfinished.
    gSplitRaceActive = false;
    human1 = Create(PLAYER_LOCAL);
    cpu1 = Create(PLAYER_CPU);
    PlayerFinished(human1, 20000);
    EXPECT_EQ(cpu1->finishTimeMs, 0u);
}

} // namespace
