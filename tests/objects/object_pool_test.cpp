// The object pool: allocation and creation defaults, the ordered destruction,
// ids, the type table and its record rules, the per-frame and draw passes, and
// the star count of a level's object file.
#include "objects/world_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/race_progress.h"
#include "audio/audio_services.h"
#include "audio/game_sound_system.h"
#include "audio/sound_events.h"
#include "level/level_table.h"
#include "level/models.h"
#include "level/object_file_format.h"
#include "objects/effect_types.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "online/online_services.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "scene/dynamic_lights.h"
#include "scene/scene_services.h"
#include "generated_content.h"
#include "test_support.h"

namespace {

const VECTOR3 kOrigin{0, 0, 0};

// Whatever the tests register in the type table is put back afterwards.
class ObjectPool : public testing::Test {
protected:
    void SetUp() override {
        // The whole table is copied as raw bytes, because the tests overwrite rows that may
        // already hold built-in entries.
        std::memcpy(savedTypes_, gObjectTypes, sizeof savedTypes_);
        savedSession_ = gSession;
        savedBox_ = gObjectWorldBox;
        ASSERT_EQ(InitObjectPool(), 1);
        // The counters are static, since object handlers are plain function pointers without a
        // fixture behind them. They therefore outlive a test and have to be cleared for each one.
        calls_ = 0;
        frees_ = 0;
    }
    void TearDown() override {
        DestroyAllObjects();
        std::memcpy(gObjectTypes, savedTypes_, sizeof savedTypes_);
        gSession = savedSession_;
        gObjectWorldBox = savedBox_;
        // This pointer may name a record of the pool that was just released, so it must not be
        // left for the next test.
        gBattleStarObject = nullptr;
        gRaceClockMs = 0;
        gInOnlineRace = false;
        gOnlineMode = 0;
    }

    // Creates an object with the identity orientation and, by default, no init record. The result
    // is null when the creation is refused, which several tests expect.
    static WORLD_OBJECT* Create(int32_t type, const OBJECT_INIT_RECORD* record = nullptr,
                                VECTOR3 at = {0, 0, 0}) {
        return CreateObject(&at, &gIdentityMatrix, type, record);
    }
    // Follows the forward links from the head, so comparing the result checks membership and order
    // together. It does not look at the backward links or the tail, which the tests check
    // separately where they matter.
    static std::vector<WORLD_OBJECT*> ActiveList() {
        std::vector<WORLD_OBJECT*> out;
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next) out.push_back(o);
        return out;
    }

    static inline int calls_ = 0;
    static inline int frees_ = 0;
    static int Accept(WORLD_OBJECT*, const OBJECT_INIT_RECORD*) { calls_++; return 1; }
    // Clearing bodyCollide inside the init affects the object's place in the list: CreateObject
    // looks at the flag after the init and moves only colliding bodies to the head.
    static int AcceptPassingThrough(WORLD_OBJECT* o, const OBJECT_INIT_RECORD*) {
        calls_++;
        o->body.bodyCollide = 0;
        return 1;
    }
    static void CountFree(WORLD_OBJECT*) { frees_++; }
    // Sets the free handler before refusing, so a test can see that a half-made object goes
    // through the normal release and not just back to the free list.
    static int RefuseAfterFree(WORLD_OBJECT* o, const OBJECT_INIT_RECORD*) {
        calls_++;
        o->onFree = CountFree;
        return 0;
    }

    OBJECT_TYPE savedTypes_[OBJECT_TYPE_COUNT];
    SESSION_STATE savedSession_;
    BOUND_BOX savedBox_;
};

TEST_F(ObjectPool, ThreadsRecordsInPoolOrderUpToTheLimitAndReusesTheLastDestroyed)
{
    WORLD_OBJECT* first = AllocObject();
    // A fresh pool hands out its records in index order, and ids start at 0, so index and id agree
    // until the first record is reused.
    ASSERT_EQ(first, &gObjectPool[0]);
    EXPECT_EQ(first->id, 0);
    WORLD_OBJECT* last = nullptr;
    for (int i = 1; i < OBJECT_POOL_SIZE; ++i) {
        last = AllocObject();
        ASSERT_EQ(last, &gObjectPool[i]);
        EXPECT_EQ(last->poolIndex, i);
        EXPECT_EQ(last->id, i);
    }
    EXPECT_EQ(AllocObject(), nullptr);   // the 1025th
    EXPECT_EQ(gObjectCount, OBJECT_POOL_SIZE);
    // The failed allocation above used up no id, so the counter still equals the number of objects
    // made.
    EXPECT_EQ(gNextObjectId, OBJECT_POOL_SIZE);

    WORLD_OBJECT* middle = &gObjectPool[500];
    DestroyObject(middle);
    EXPECT_EQ(gObjectCount, OBJECT_POOL_SIZE - 1);
    // The free list works last in, first out: record 500 was the only one returned and comes
    // straight back. It gets the id 1024, not its old 500, and joins the active list at the tail
    // instead of its former place.
    EXPECT_EQ(AllocObject(), middle);
    EXPECT_EQ(middle->id, OBJECT_POOL_SIZE);   // ids only count up
    EXPECT_EQ(gObjectTail, middle);

    // Each record comes back once: the lists stay whole.
    std::vector<WORLD_OBJECT*> list = ActiveList();
    EXPECT_EQ(list.size(), size_t(OBJECT_POOL_SIZE));
    EXPECT_EQ(list.front(), first);
}

TEST_F(ObjectPool, AllocationResetsTheRecord)
{
    WORLD_OBJECT* o = AllocObject();
    DestroyObject(o);
    // Whatever the record held before is gone once it is taken again.
    std::memset(reinterpret_cast<char*>(o) + offsetof(WORLD_OBJECT, passFlags), 0x5A,
                offsetof(WORLD_OBJECT, prev) - offsetof(WORLD_OBJECT, passFlags));
    // The cell fields are dirtied one by one. The object's own address serves as a non-null cell
    // pointer, as the test only checks that it is gone afterwards.
    o->nearCells[0] = reinterpret_cast<COLL_GRID_CELL*>(o);
    o->cell = 3;
    o->cellPrev = o->cellNext = o;
    // The clock and the next id get unusual values so that the checks below show where createdMs
    // and id come from: 4321 and 77, after which the counter moves on to 78.
    gRaceClockMs = 4321;
    gNextObjectId = 77;
    WORLD_OBJECT* again = AllocObject();
    ASSERT_EQ(again, o);
    EXPECT_EQ(o->owner, nullptr);
    EXPECT_EQ(o->data, nullptr);
    EXPECT_EQ(o->forceField, nullptr);
    EXPECT_EQ(o->linkedObject, nullptr);
    EXPECT_EQ(o->lights[0], nullptr);
    EXPECT_EQ(o->lights[1], nullptr);
    EXPECT_EQ(o->loopSound, nullptr);
    // All seven handlers must be null after allocation. One left from the record's former owner
    // would be called for an object it knows nothing about.
    for (OBJECT_HANDLER h : {o->onMove, o->onPostCollision, o->onFrame, o->onDraw, o->onFree, o->onRecord, o->onSpare})
        EXPECT_EQ(h, nullptr);
    EXPECT_EQ(o->followsHost, 0u);
    EXPECT_EQ(o->cameraFactor, 1.0f);
    EXPECT_EQ(o->recordTimer, 0.0f);
    EXPECT_EQ(o->lastRecordedPos.x, 1e6f);
    EXPECT_EQ(o->lastRecordedPos.z, 1e6f);
    EXPECT_EQ(o->createdMs, 4321u);
    EXPECT_EQ(o->id, 77);
    EXPECT_EQ(gNextObjectId, 78);
    EXPECT_EQ(o->keyAnimation, nullptr);
    EXPECT_EQ(o->keyPosIndex, 0);
    EXPECT_EQ(o->keyRotIndex, 0);
    // Allocation also detaches the record from the collision grid: no near cells, cell index -1
    // and no neighbours in a cell list.
    for (COLL_GRID_CELL* c : o->nearCells) EXPECT_EQ(c, nullptr);
    EXPECT_EQ(o->cell, -1);
    EXPECT_EQ(o->cellPrev, nullptr);
    EXPECT_EQ(o->cellNext, nullptr);
    EXPECT_EQ(o->next, nullptr);
}

TEST_F(ObjectPool, CreationDefaultsPrivateDataAndListPlace)
{
    // Type 3 keeps its colliding body and has 24 bytes of private data. Type 4 passes through
    // other bodies and has none, which covers both list places and both data cases.
    RegisterObjectType(3, Accept, 24);
    RegisterObjectType(4, AcceptPassingThrough, 0);

    // A stale record: renderFlags keeps the bits outside 0x516 and 0x269.
    WORLD_OBJECT* stale = AllocObject();
    // Creation clears the 0x516 bits, sets the 0x269 bits and leaves the others alone, so
    // 0xFFFF0516 becomes 0xFFFF0269. The two masks share no bit.
    stale->renderFlags = 0xFFFF0000u | 0x516u;
    DestroyObject(stale);

    const VECTOR3 at{10, -20, 30};
    const MATRIX3 turned{{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
    // This must be the first creation after the destruction above, because only the next
    // allocation gets the stale record back.
    WORLD_OBJECT* passing = CreateObject(&at, &gIdentityMatrix, 4, nullptr);
    WORLD_OBJECT* solid = CreateObject(&at, &turned, 3, nullptr);
    WORLD_OBJECT* passing2 = CreateObject(&at, &gIdentityMatrix, 4, nullptr);
    ASSERT_TRUE(passing && solid && passing2);
    EXPECT_EQ(calls_, 3);

    EXPECT_EQ(passing, stale);
    EXPECT_EQ(passing->renderFlags, 0xFFFF0000u | 0x269u);
    EXPECT_EQ(solid->passFlags, OBJECT_PASS_DRAW | OBJECT_PASS_MOVE);
    // This record had never been used, so no older bits survive and the flags are exactly the
    // creation defaults.
    EXPECT_EQ(solid->renderFlags, 0x269u);
    EXPECT_EQ(solid->type, 3);
    EXPECT_EQ(solid->envOffsetU, 0.0f);
    EXPECT_EQ(solid->envOffsetV, 0.0f);
    EXPECT_EQ(solid->envScale, 1.0f);
    EXPECT_EQ(solid->envColour, 0x808080u);
    EXPECT_EQ(solid->model, -1);
    EXPECT_EQ(solid->collisionClass, OBJECT_COLLIDE_NONE);
    // A new object draws its model unless its init chooses another handler, while the move handler
    // starts out null.
    EXPECT_EQ(solid->onDraw, &DrawObjectModel);
    EXPECT_EQ(solid->onMove, nullptr);
    EXPECT_EQ(solid->followsHost, 0u);
    EXPECT_EQ(solid->body.pos.y, -20.0f);
    // The previous position starts equal to the current one, so the object does not appear to have
    // moved before its first step.
    EXPECT_EQ(solid->body.prevPos.z, 30.0f);
    // This element is 1 in the turned matrix and 0 in the identity, so it proves that the caller's
    // orientation was copied.
    EXPECT_EQ(solid->body.matrix.m[0][2], 1.0f);
    EXPECT_EQ(solid->body.bodyCollide, 1);
    ASSERT_NE(solid->data, nullptr);
    std::memset(solid->data, 0, 24);   // the block is the row's size (ASan checks it)
    EXPECT_EQ(passing->data, nullptr);

    // A body that collides with others goes to the head; the rest keep creation order.
    EXPECT_EQ(ActiveList(), (std::vector<WORLD_OBJECT*>{solid, passing, passing2}));
}

TEST_F(ObjectPool, RefusedCreationsTakeNothing)
{
    RegisterObjectType(5, RefuseAfterFree, 16);
    struct Case { int32_t type; const char* why; };
    for (const Case& c : {Case{-1, "below the table"}, Case{OBJECT_TYPE_COUNT, "above the table"},
                          Case{76, "the level load's own type"}, Case{6, "a row without init"},
                          Case{5, "an init that refuses"}}) {
        SCOPED_TRACE(c.why);
        frees_ = calls_ = 0;
        // The head of the free list is remembered to show that a refusal gives its record back, or
        // never takes it. A leak here would slowly empty the pool as refused objects pile up.
        WORLD_OBJECT* head = gFreeObjects;
        EXPECT_EQ(Create(c.type), nullptr);
        EXPECT_EQ(gObjectCount, 0);
        EXPECT_EQ(gFreeObjects, head);   // the same record is first again
        // Only type 5 gets as far as its init. The other four are turned away earlier, so no
        // handler of theirs can run. The refusing init is called once and so is the free handler
        // it had set.
        EXPECT_EQ(frees_, c.type == 5 ? 1 : 0);
        EXPECT_EQ(calls_, c.type == 5 ? 1 : 0);
    }
}

TEST_F(ObjectPool, AnInitThatThrowsLeavesNothingHalfMade)
{
    // As the parked car's car set-up throws for a car the catalogue lacks.
    RegisterObjectType(5, [](WORLD_OBJECT* o, const OBJECT_INIT_RECORD*) -> int {
        o->onFree = [](WORLD_OBJECT*) { ++frees_; };
        throw std::runtime_error("Unknown car 28");
    }, 16);
    frees_ = 0;
    WORLD_OBJECT* head = gFreeObjects;
    // The exception still reaches the caller, but the object must be released on the way out.
    // Otherwise the active list would keep a record whose init never finished.
    EXPECT_THROW(Create(5), std::runtime_error);
    EXPECT_EQ(gObjectCount, 0);
    EXPECT_EQ(gObjectList, nullptr);
    EXPECT_EQ(gFreeObjects, head);
    EXPECT_EQ(frees_, 1) << "its free handler ran";
}

TEST_F(ObjectPool, PlayerAndModelTypesRefuseLevelAndEmptyRecords)
{
    // Each of these types gets the same accepting init below, so only the rule about record kinds
    // can make a creation fail.
    const int32_t playerTypes[] = {18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 35, 51, 62};
    const OBJECT_INIT_RECORD level = LevelObjectRecord(0x1000, 0x2000, 3, 4);
    const OBJECT_INIT_RECORD empty{};
    PLAYER_SLOT player{};
    const OBJECT_INIT_RECORD fired = PlayerObjectRecord(&player, 0);
    // The kind of the record is what counts for player types: one without a player is still a
    // player record and is accepted. A model record is stricter, as the null model below is
    // refused for type 31.
    const OBJECT_INIT_RECORD noPlayer = PlayerObjectRecord(nullptr, 0);   // fireworks of the podium
    MODEL model{};
    const OBJECT_INIT_RECORD shatter = ModelObjectRecord(&model);
    const OBJECT_INIT_RECORD noModel = ModelObjectRecord(nullptr);

    for (int32_t type : playerTypes) {
        SCOPED_TRACE(type);
        RegisterObjectType(type, Accept, 0);
        calls_ = 0;
        EXPECT_EQ(Create(type, &level), nullptr);
        EXPECT_EQ(Create(type, &empty), nullptr);
        EXPECT_EQ(Create(type, nullptr), nullptr);
        EXPECT_EQ(Create(type, &shatter), nullptr);
        // The count stays at 0, so the four refusals happen before the init runs. An init for
        // these types can therefore rely on getting a player record, though the player in it may
        // be null.
        EXPECT_EQ(calls_, 0);
        EXPECT_NE(Create(type, &fired), nullptr);
        EXPECT_NE(Create(type, &noPlayer), nullptr);
        EXPECT_EQ(calls_, 2);
    }
    RegisterObjectType(31, Accept, 0);
    calls_ = 0;
    // Type 31 takes a model record only, and only with a model in it. Level, empty and player
    // records are turned away before the init.
    for (const OBJECT_INIT_RECORD* r : {&level, &empty, &fired, &noModel}) EXPECT_EQ(Create(31, r), nullptr);
    EXPECT_EQ(Create(31, nullptr), nullptr);
    EXPECT_EQ(calls_, 0);
    EXPECT_NE(Create(31, &shatter), nullptr);

    // Level types read their parameters from a level record and zeros otherwise.
    EXPECT_EQ(ObjectRecordParam(&level, 1), 0x2000);
    EXPECT_EQ(ObjectRecordParam(&fired, 0), 0);
    EXPECT_EQ(ObjectRecordParam(nullptr, 0), 0);
    EXPECT_EQ(ObjectRecordParam(&level, 4), 0);
    RegisterObjectType(0, Accept, 0);
    EXPECT_NE(Create(0, &fired), nullptr);
}

// What onFree saw of the object while it ran, to pin the order of destruction.
struct FREE_SNAPSHOT {
    bool battleStarCleared;
    bool loopSoundHeld;
    bool lightLit;
    bool dataHeld;
    bool fieldHeld;
};
// Filled in by the free handler below, which is a plain function and has nowhere else to leave its
// result.
FREE_SNAPSHOT gSnapshot;
void SnapshotFree(WORLD_OBJECT* o)
{
    // The handler records the state as it finds it. The light pointer is tested before its flags
    // are read, since an object need not own a light.
    gSnapshot = {gBattleStarObject == nullptr, o->loopSound != nullptr, o->lights[0] && o->lights[0]->flags != 0,
                 o->data != nullptr, o->forceField != nullptr};
}
int InitWithEverything(WORLD_OBJECT* o, const OBJECT_INIT_RECORD*)
{
    o->onFree = SnapshotFree;
    return 1;
}
void Nothing(WORLD_OBJECT*) {}

TEST_F(ObjectPool, DestructionReleasesEverythingInOrder)
{
    RegisterObjectType(7, InitWithEverything, 8);
    // The test needs a working sound system for the loop and puts the earlier one back at the end.
    AudioSystem* savedAudio = gAudio;
    gAudio = kstest::CreateGameSoundSystem();
    // Starting without force fields makes the later checks on the active count and the empty
    // active list meaningful.
    ResetForceFields();
    WORLD_OBJECT* o = Create(7);
    ASSERT_NE(o, nullptr);

    gBattleStarObject = o;
    ASSERT_EQ(PlaySound3D(440, 1, 0, 0, 0, &o->loopSound, 22050, 127), SOUND_PLAYED);
    SOUND_SLOT* slot = o->loopSound;
    // Two lights with different flags are used so that the release has to clear both entries and
    // all flags, not just one bit.
    gLights[10].flags = LIGHT_WORLD | LIGHT_MODELS;
    gLights[11].flags = LIGHT_MODELS;
    o->lights[0] = &gLights[10];
    o->lights[1] = &gLights[11];
    const float box[6] = {-10, 10, -10, 10, -10, 10};
    const float half[3] = {10, 10, 10};
    o->forceField = AddForceField(0, &o->body.pos, &o->body.matrix, box, half, {0, 1, 0}, 1, 0, 0);
    ASSERT_NE(o->forceField, nullptr);
    const int32_t fields = gForceFields.activeCount;
    // These handlers are made non-null so that the checks below can see them cleared. The draw
    // handler is already set by creation.
    o->savedMove = o->savedPostCollision = o->onMove = o->onFrame = o->onPostCollision = Nothing;

    DestroyObject(o);
    // The snapshot was taken inside onFree, so it fixes what a free handler may count on: its loop
    // sound, lights, private data and force field are still there, but the battle star pointer no
    // longer names the object.
    EXPECT_TRUE(gSnapshot.battleStarCleared);   // 1 before 2
    EXPECT_TRUE(gSnapshot.loopSoundHeld);       // 3 ...
    EXPECT_TRUE(gSnapshot.lightLit);            // 4 ...
    EXPECT_TRUE(gSnapshot.dataHeld);            // 5 ...
    EXPECT_TRUE(gSnapshot.fieldHeld);           // 6 after 2
    EXPECT_EQ(gBattleStarObject, nullptr);
    EXPECT_EQ(o->loopSound, nullptr);
    EXPECT_EQ(slot->flags & (SOUND_SLOT_USED | SOUND_SLOT_HELD), 0u);
    EXPECT_EQ(GetSoundInstance(slot), nullptr);
    // The lights belong to the scene's table, so releasing them means clearing their flags. The
    // records stay where they are.
    EXPECT_EQ(gLights[10].flags, 0);
    EXPECT_EQ(gLights[11].flags, 0);
    EXPECT_EQ(o->data, nullptr);
    EXPECT_EQ(o->forceField, nullptr);
    EXPECT_EQ(gForceFields.activeCount, fields - 1);
    EXPECT_EQ(gForceFields.active, nullptr);
    // The saved handlers are cleared along with the live ones. A leftover copy could otherwise be
    // put back into a record that has since been reused.
    for (OBJECT_HANDLER h : {o->onDraw, o->onMove, o->onPostCollision, o->onFrame, o->onFree, o->savedMove,
                             o->savedPostCollision})
        EXPECT_EQ(h, nullptr);
    EXPECT_EQ(gFreeObjects, o);
    EXPECT_EQ(gObjectList, nullptr);
    EXPECT_EQ(gObjectTail, nullptr);

    // Sounds and fields are cleared while the test's own system still exists. TearDown then
    // destroys the remaining objects with the earlier system back in place.
    StopAllSounds();
    ResetForceFields();
    DestroyAudioSystem(gAudio);
    gAudio = savedAudio;
}

TEST_F(ObjectPool, DestructionUnlinksTheObjectFromItsCell)
{
    WORLD_OBJECT* a = AllocObject();
    WORLD_OBJECT* b = AllocObject();
    WORLD_OBJECT* c = AllocObject();
    // The cell list is a second doubly linked list through the same records, separate from the
    // active one. It is linked by hand here as a, b, c in cell 7.
    a->cell = b->cell = c->cell = 7;
    a->cellNext = b;
    b->cellPrev = a;
    b->cellNext = c;
    c->cellPrev = b;

    // Removing b tests the middle of the list, where both neighbours must be joined. Removing a
    // afterwards tests the front, which leaves c alone with no neighbour on either side.
    DestroyObject(b);
    EXPECT_EQ(a->cellNext, c);
    EXPECT_EQ(c->cellPrev, a);
    EXPECT_EQ(b->cell, -1);
    EXPECT_EQ(b->cellPrev, nullptr);
    EXPECT_EQ(b->cellNext, nullptr);
    DestroyObject(a);
    EXPECT_EQ(c->cellPrev, nullptr);
    EXPECT_EQ(c->cellNext, nullptr);
}

TEST_F(ObjectPool, MovingToTheHeadAndFindingById)
{
    WORLD_OBJECT* a = AllocObject();
    WORLD_OBJECT* b = AllocObject();
    WORLD_OBJECT* c = AllocObject();
    // The object is already at the head, so the call must change nothing. Unlinking and relinking
    // it carelessly could make it its own neighbour.
    MoveObjectToListHead(a);
    EXPECT_EQ(ActiveList(), (std::vector<WORLD_OBJECT*>{a, b, c}));
    // Moving the last object also has to move the tail back to b, whose backward link must still
    // lead to a.
    MoveObjectToListHead(c);
    EXPECT_EQ(ActiveList(), (std::vector<WORLD_OBJECT*>{c, a, b}));
    EXPECT_EQ(gObjectTail, b);
    EXPECT_EQ(b->prev, a);

    EXPECT_EQ(FindObjectById(a->id), a);
    // Ids can be duplicated, and then the search returns the first match in list order. With c, a,
    // b that is c, and once b is moved to the head it is b, so neither pool order nor age decides.
    b->id = c->id;   // a replay overwrote an id
    EXPECT_EQ(FindObjectById(c->id), c);
    MoveObjectToListHead(b);
    EXPECT_EQ(FindObjectById(c->id), b);
    EXPECT_EQ(FindObjectById(999), nullptr);
}

TEST_F(ObjectPool, DestroyingAllRunsEveryFreeHandlerAndReleasesThePool)
{
    for (int i = 0; i < 5; ++i) AllocObject()->onFree = CountFree;
    DestroyAllObjects();
    EXPECT_EQ(frees_, 5);
    // The pool itself is released, not just emptied, so an allocation returns null until
    // InitObjectPool runs again.
    EXPECT_EQ(gObjectPool, nullptr);
    EXPECT_EQ(gObjectList, nullptr);
    EXPECT_EQ(gObjectCount, 0);
    EXPECT_EQ(AllocObject(), nullptr);
    // Repeated calls must be possible, since TearDown makes another one after this test.
    DestroyAllObjects();   // without a pool it only clears
    EXPECT_EQ(gFreeObjects, nullptr);
}

TEST_F(ObjectPool, NetSamplesStartFromTheBodyPose)
{
    WORLD_OBJECT* o = AllocObject();
    o->body.pos = {1, 2, 3};
    o->body.vel = {4, 5, 6};
    o->body.angVel = {7, 8, 9};
    // A unit quaternion (0.36 + 0.64 = 1) that is not the identity, so a sample that merely got a
    // default rotation would be noticed.
    o->body.quat = {0, 0.6f, 0, 0.8f};
    // The count, one valid flag, one time and one order entry are dirtied first. After the reset
    // the order is 0, 1, 2 again and no sample counts as valid, although all three hold the body
    // pose.
    o->netSampleCount = 3;
    o->netSamples[1].valid = 1;
    o->netSamples[2].timeMs = 99;
    o->netSampleOrder[0] = 2;
    ResetObjectNetSamples(o);
    EXPECT_EQ(o->netSampleCount, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o->netSampleOrder[i], i);
        const OBJECT_NET_SAMPLE& s = o->netSamples[i];
        EXPECT_EQ(s.valid, 0);
        EXPECT_EQ(s.timeMs, 0u);
        EXPECT_EQ(s.position.z, 3.0f);
        EXPECT_EQ(s.velocity.x, 4.0f);
        EXPECT_EQ(s.angularVelocity.y, 8.0f);
        EXPECT_EQ(s.rotation.w, 0.8f);
    }
}

// Counts handler calls over the whole pass, including the call that ends with the object
// destroying itself.
int gFrames = 0;
void CountFrame(WORLD_OBJECT*) { gFrames++; }
void DestroySelf(WORLD_OBJECT* o) { gFrames++; DestroyObject(o); }

TEST_F(ObjectPool, FramePassLetsHandlersDestroyThemselvesAndClearsTheWorldBox)
{
    gObjectWorldBox = {-100, 100, -50, 50, -200, 200};
    struct Case { VECTOR3 at; bool stays; };
    // The limits belong to the world, so a body exactly on an edge stays and one just past it
    // goes. Comparisons with NaN are false, so a test of the form "below the minimum or above the
    // maximum" would keep the NaN bodies. The check has to ask whether the body is inside.
    const Case cases[] = {
        {{100, 50, 200}, true}, {{-100, -50, -200}, true},   // on the edge
        {{100.01f, 0, 0}, false}, {{-100.01f, 0, 0}, false},
        {{0, 50.01f, 0}, false}, {{0, -50.01f, 0}, false},
        {{0, 0, 200.02f}, false}, {{0, 0, -200.02f}, false},
        // A body that is not a number lies nowhere in the world.
        {{std::nanf(""), 0, 0}, false}, {{0, std::nanf(""), 0}, false}, {{0, 0, std::nanf("")}, false},
    };
    std::vector<WORLD_OBJECT*> objects;
    for (const Case& c : cases) {
        WORLD_OBJECT* o = AllocObject();
        o->body.pos = c.at;
        o->onFrame = CountFrame;
        objects.push_back(o);
    }
    // Outside the box and gone by its own hand: not tested (nor destroyed) again.
    WORLD_OBJECT* self = AllocObject();
    self->body.pos = {1000, 0, 0};
    self->onFrame = DestroySelf;
    // At the head it is the first object visited, with the whole list still to come. Its links are
    // changed during its own handler, so the pass must not read the next object from it
    // afterwards.
    MoveObjectToListHead(self);
    // A car body outside only asks for its car to be put back.
    PLAYER_SLOT player{};
    WORLD_OBJECT* car = AllocObject();
    car->type = OBJECT_TYPE_CAR_BODY;
    car->owner = &player;
    car->body.pos = {0, 0, 5000};
    // A car whose body went NaN is put back at once.
    PLAYER_SLOT lost{};
    // The index picks the entry of gCarPutBacks that is checked below, so the put-back is tied to
    // this very player.
    lost.index = 7;
    WORLD_OBJECT* nanCar = AllocObject();
    nanCar->type = OBJECT_TYPE_CAR_BODY;
    nanCar->owner = &lost;
    // Player and body point at each other here, while the other car is linked only from body to
    // player.
    lost.body = nanCar;
    nanCar->body.pos = {std::nanf(""), std::nanf(""), std::nanf("")};
    gCarPutBacks[7] = 0;

    gFrames = 0;
    RunObjectFramePass();
    // Eleven cases and the self-destroying object make 12 calls. The two car bodies have no frame
    // handler and add none. Objects outside the box still get their handler call in the pass that
    // removes them.
    EXPECT_EQ(gFrames, int(std::size(cases)) + 1);
    std::vector<WORLD_OBJECT*> active = ActiveList();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const bool found = std::find(active.begin(), active.end(), objects[i]) != active.end();
        EXPECT_EQ(found, cases[i].stays) << i;
    }
    EXPECT_NE(std::find(active.begin(), active.end(), car), active.end());
    // The two cars are treated differently. The one outside the box only gets the reposition
    // button set for its player, while the one at NaN is put back directly and its buttons stay 0.
    // Neither body is destroyed.
    EXPECT_EQ(player.controls.buttons, CONTROL_REPOSITION);
    EXPECT_NE(std::find(active.begin(), active.end(), nanCar), active.end());
    EXPECT_EQ(gCarPutBacks[7], 1);
    EXPECT_EQ(lost.controls.buttons, 0);
    // Two edge cases and two cars remain. A second destruction of the self-destroying object would
    // bring the count one too low.
    EXPECT_EQ(gObjectCount, 4);   // each destroyed object counted once
    EXPECT_EQ(ActiveList().size(), 4u);
}

// One counter for each handler, so the checks can tell a skipped object from one drawn twice.
int gDraws[3];
void DrawA(WORLD_OBJECT*) { gDraws[0]++; }
void DrawB(WORLD_OBJECT* o) { gDraws[1]++; DestroyObject(o); }
void DrawC(WORLD_OBJECT*) { gDraws[2]++; }

TEST_F(ObjectPool, DrawPassCallsDrawableHandlersAndRestoresTheDrawState)
{
    ResetObjectDrawProfile();
    WORLD_OBJECT* a = AllocObject();
    WORLD_OBJECT* b = AllocObject();
    WORLD_OBJECT* c = AllocObject();
    WORLD_OBJECT* hidden = AllocObject();
    WORLD_OBJECT* none = AllocObject();
    // The object none is drawable but has no handler, which the pass must tolerate. The object
    // hidden has a handler but only the move flag, and it shares DrawA, so drawing it by mistake
    // would raise that counter to 2.
    a->passFlags = b->passFlags = c->passFlags = none->passFlags = OBJECT_PASS_DRAW;
    hidden->passFlags = OBJECT_PASS_MOVE;
    a->onDraw = DrawA;
    b->onDraw = DrawB;   // destroys itself mid-pass
    c->onDraw = DrawC;
    hidden->onDraw = DrawA;
    gMotionBlurQuadCount = 5;
    gDraws[0] = gDraws[1] = gDraws[2] = 0;
    // The pass leaves gDrawState at fixed values, so the test keeps a copy for whatever runs after
    // it.
    const DrawState saved = gDrawState;

    RenderSceneObjects();
    EXPECT_EQ(gDraws[0], 1);
    EXPECT_EQ(gDraws[1], 1);
    // Object c comes after b in the list, so its single call shows that the pass goes on correctly
    // after b has destroyed itself.
    EXPECT_EQ(gDraws[2], 1);
    EXPECT_EQ(gObjectCount, 4);
    // The count was 5 before the pass, so the pass itself must have cleared it.
    EXPECT_EQ(gMotionBlurQuadCount, 0);
    EXPECT_EQ(gDrawState.blendEnable, 0);
    EXPECT_EQ(gDrawState.alphaReference, 128);
    EXPECT_EQ(gDrawState.stateMode, 0);
    EXPECT_EQ(gDrawState.depthWrite, 1);
    gDrawState = saved;
}

class ScopedEnvironment {
public:
    // A null value removes the variable, while an empty string sets it to empty. The old value is
    // copied into a string, because the pointer from getenv need not survive a later setenv. The
    // name is kept as a pointer, so it must outlive the object; the tests pass literals.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnvironment() {
        // An earlier value, even an empty one, is set again, and a variable that did not exist is
        // removed. The separate had_ flag is needed to tell these two apart.
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }
private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

std::string RunViews(int views)
{
    // The profile is printed to standard output, so the views are rendered under GoogleTest's
    // capture. Each call of RenderSceneObjects counts as one view.
    testing::internal::CaptureStdout();
    for (int i = 0; i < views; ++i) RenderSceneObjects();
    return testing::internal::GetCapturedStdout();
}

TEST_F(ObjectPool, ProfiledViewsReportPerTypeOnTheSixHundredth)
{
    // Per view this gives two calls for type 3, one for type 12, and one each for the car body and
    // type 76, which share a line in the report.
    for (int32_t type : {3, 3, 12, OBJECT_TYPE_CAR_BODY, 76}) {
        WORLD_OBJECT* o = AllocObject();
        o->type = type;
        o->passFlags = OBJECT_PASS_DRAW;
        o->onDraw = Nothing;
    }
    // Two cars: a race draws them through the car drawers, not through
    // handlers, and they are counted as car bodies.
    PLAYER_SLOT cars[2]{};
    cars[0].next = &cars[1];
    // The player list is global and the cars live on this stack frame, so the old list must be
    // back before the test returns.
    PLAYER_SLOT* const savedList = gPlayerList;
    gPlayerList = &cars[0];
    {
        ScopedEnvironment on("KESTRUNE_PROFILE_OBJECTS", "");   // present with any value
        // The reset comes after the variable is changed, here and in the second half, so counting
        // starts from zero under the new setting.
        ResetObjectDrawProfile();
        EXPECT_EQ(RunViews(599), "");
        // The 600th view triggers the report and its figures are averages: type 3 was drawn 1200
        // times in 600 views, which prints as 2.00.
        const std::string report = RunViews(1);
        EXPECT_NE(report.find("CPU_OBJECT type=3 render="), std::string::npos) << report;
        EXPECT_NE(report.find("calls=2.00 per view\n"), std::string::npos) << report;
        EXPECT_NE(report.find("CPU_OBJECT type=12 render="), std::string::npos) << report;
        EXPECT_NE(report.find("calls=1.00 per view\n"), std::string::npos) << report;
        EXPECT_NE(report.find("CPU_OBJECT type=74 render="), std::string::npos) << report;
        EXPECT_NE(report.find("calls=4.00 per view\n"), std::string::npos) << report;   // two cars, a body, type 76
        size_t lines = 0;
        for (char ch : report) lines += ch == '\n';
        // One line for each of the types 3, 12 and 74. Types without calls get no line, and type
        // 76 gets none of its own.
        EXPECT_EQ(lines, 3u) << report;
        EXPECT_EQ(report.find("CPU_OBJECT type=3 "), 0u);   // buckets in order
        EXPECT_EQ(RunViews(599), "");                        // counts start again
    }
    // The inner block has ended by now, so this object saves the variable as it was before the
    // test and not the empty value set above.
    ScopedEnvironment off("KESTRUNE_PROFILE_OBJECTS", nullptr);
    ResetObjectDrawProfile();
    EXPECT_EQ(RunViews(600), "");
    ResetObjectDrawProfile();
    gPlayerList = savedList;
}

TEST_F(ObjectPool, TypeTableInstallsBuiltInRowsAndKeepsRegisteredOnes)
{
    // Row 44 is registered before the installation, to show that installing leaves a row without a
    // built-in init as it is.
    RegisterObjectType(44, Accept, 4);   // the front end's big track screen
    InstallObjectTypeTable();
    // The second call must change nothing, as the table may be installed more than once in a run.
    InstallObjectTypeTable();
    EXPECT_EQ(gObjectTypes[44].init, &ObjectPool::Accept);
    EXPECT_EQ(gObjectTypes[44].dataSize, 4);
    // Where a built-in row has an init, that init must be in the table afterwards. Rows without
    // one are skipped, because they may hold registered types.
    for (int t = 0; t < OBJECT_TYPE_COUNT; ++t)
        if (gBuiltinObjectTypes[t].init) {
            EXPECT_EQ(gObjectTypes[t].init, gBuiltinObjectTypes[t].init) << t;
        }
    // Both ends are checked: -1 and OBJECT_TYPE_COUNT lie just outside the table and are refused,
    // so nothing is written beside it.
    EXPECT_FALSE(RegisterObjectType(-1, Accept, 0));
    EXPECT_FALSE(RegisterObjectType(OBJECT_TYPE_COUNT, Accept, 0));
    EXPECT_STREQ(gBuiltinObjectTypes[OBJECT_TYPE_STAR].name, "star");
}

TEST_F(ObjectPool, RefusalsTheLevelLoadTolerates)
{
    struct Case { int32_t mode; int32_t level; bool onlineStunts; int32_t type; bool tolerated; };
    // Many rows differ from another in a single input. Type 9 in mode 8 is tolerated on level 4
    // but not on level 3, type 7 in mode 4 but not in mode 2, and type 66 in mode 9 only while the
    // online stunt race is on.
    const Case cases[] = {
        {2, 0, false, 30, true}, {2, 0, false, 50, true}, {9, 15, false, 55, true}, {1, 3, false, 72, true},
        {1, 0, false, 1, true},  {1, 0, false, 67, true}, {2, 0, false, 1, false}, {1, 0, false, 59, false},
        {1, 0, false, 36, true},   // the cone refuses in Time Trial
        {2, 0, false, 36, false},
        {1, 4, false, 4, true},  {8, 4, false, 4, true},   // no helicopter on level 4 in Time Trial and Practice
        {2, 4, false, 4, false}, {1, 5, false, 4, false},
        {8, 4, false, 9, true},  {8, 3, false, 9, false},
        {4, 0, false, 7, true},  {6, 0, false, 60, true}, {9, 15, true, 66, true}, {9, 15, false, 66, false},
        {2, 0, false, 7, false}, {4, 0, false, 58, false},
        // The frontend room's screens, clock and cups, refused without their models.
        {2, 0, false, 44, true}, {2, 0, false, 45, true}, {2, 0, false, 48, true}, {2, 0, false, 53, true},
        {2, 0, false, 46, false},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        gSession.levelIndex = c.level;
        gInOnlineRace = c.onlineStunts;
        gOnlineMode = c.onlineStunts ? ONLINE_MODE_STUNT_ARENA : 0;
        EXPECT_EQ(IsObjectRefusalTolerated(c.type), c.tolerated)
            << "mode " << c.mode << " level " << c.level << " type " << c.type;
    }
}

// --- The object file and the star count ---------------------------------------

OBJECT_FILE_RECORD Record(int32_t type, float x)
{
    // The fields not set below must be zero, because the round-trip test compares whole records
    // byte for byte.
    OBJECT_FILE_RECORD r{};
    r.type = type;
    r.params[0] = int32_t(x);
    r.position = {x, -50, 0};
    r.up = {0, 1, 0};
    r.look = {0, 0, 1};
    return r;
}

std::string Bytes(const ks::ByteWriter& w) { return std::string(w.bytes.begin(), w.bytes.end()); }

TEST_F(ObjectPool, ObjectFileRecordsRoundTripAndBadCountsAreRefused)
{
    const std::vector<OBJECT_FILE_RECORD> records = {Record(50, 1), Record(3, 2), Record(76, 3)};
    ks::ByteWriter w;
    WriteObjectFile(w, records);
    // The file is a four-byte count followed by fixed-size records, with nothing after them.
    ASSERT_EQ(w.Size(), 4 + 3 * OBJECT_FILE_RECORD_SIZE);
    std::vector<OBJECT_FILE_RECORD> back;
    const char* error = nullptr;
    ks::ByteReader r(w.bytes);
    ASSERT_TRUE(ReadObjectFile(r, back, &error));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(std::memcmp(back.data(), records.data(), sizeof(OBJECT_FILE_RECORD) * 3), 0);

    struct Case { std::vector<uint8_t> bytes; const char* error; };
    std::vector<uint8_t> truncated = w.bytes;
    // The count still says 3 but the last record lacks one byte, so this case passes the count
    // check and must fail with the other message.
    truncated.pop_back();
    ks::ByteWriter tooMany;
    // The count is one over the limit and the data for it is really there, so only the limit can
    // cause the refusal.
    tooMany.U32(OBJECT_FILE_MAX_RECORDS + 1);
    tooMany.Zeros((OBJECT_FILE_MAX_RECORDS + 1) * OBJECT_FILE_RECORD_SIZE);
    // The first two inputs, empty and two bytes long, cannot hold the four-byte count and are
    // reported like a bad one.
    for (const Case& c : {Case{{}, "Invalid object count"}, Case{{1, 0}, "Invalid object count"},
                          Case{tooMany.bytes, "Invalid object count"}, Case{truncated, "Truncated frontend objects"}}) {
        ks::ByteReader bad(c.bytes);
        error = nullptr;
        EXPECT_FALSE(ReadObjectFile(bad, back, &error));
        // The vector still held three records from the successful read when the first bad input
        // came, so a refusal has to clear the output and not just leave it alone.
        EXPECT_TRUE(back.empty());
        EXPECT_STREQ(error, c.error);
    }
    ks::ByteWriter full;
    // Exactly the maximum is still accepted, which fixes the limit as inclusive.
    WriteObjectFile(full, std::vector<OBJECT_FILE_RECORD>(OBJECT_FILE_MAX_RECORDS, Record(50, 0)));
    ks::ByteReader fullReader(full.bytes);
    EXPECT_TRUE(ReadObjectFile(fullReader, back, &error));
    EXPECT_EQ(back.size(), size_t(OBJECT_FILE_MAX_RECORDS));
}

// The stock level rows, as the star count looks them up.
struct StockLevelRows {
    // The level table is global, so it is reset on both sides: the test sees the stock rows, and
    // changes made during it do not last.
    StockLevelRows() { ResetLevelTable(); }
    ~StockLevelRows() { ResetLevelTable(); }
};

TEST_F(ObjectPool, StarCountTakesWholeStarRecordsOnly)
{
    StockLevelRows rows;
    kstest::ScratchDir dir;
    // The level paths are relative, so the test moves into the scratch directory. This object is
    // declared after the directory and so destroyed first, which means the process has left the
    // directory before it is removed.
    kstest::ScopedCurrentDir cwd(dir.path());
    EXPECT_EQ(CountLevelStars(16), 0);   // no object file
    EXPECT_EQ(CountLevelStars(-1), 0);

    ks::ByteWriter w;
    // Three of the four records have type 50, the star, and the type 3 record between them must
    // not be counted.
    WriteObjectFile(w, {Record(50, 1), Record(3, 2), Record(50, 3), Record(50, 4)});
    dir.write("levels/track_16/track_16.fob", Bytes(w));
    EXPECT_EQ(CountLevelStars(16), 3);

    // The count says 4 but the last record is cut short, and then only 2 whole records are left.
    std::string cut = Bytes(w).substr(0, w.Size() - 1);
    dir.write("levels/track_17/track_17.fob", cut);
    // The fourth record lacks its last byte and is dropped. Of the three whole ones, the first and
    // third are stars.
    EXPECT_EQ(CountLevelStars(17), 2);
    // Four bytes of count, two whole records and ten bytes of a third: the whole ones are a star
    // and a type 3, so the result is 1.
    dir.write("levels/track_18/track_18.fob", cut.substr(0, 4 + 2 * OBJECT_FILE_RECORD_SIZE + 10));
    EXPECT_EQ(CountLevelStars(18), 1);
    ks::ByteWriter huge;
    // The star count does not refuse an impossible count as ReadObjectFile does. It has to stop at
    // the end of the data, and must not use the count to size a buffer, nor read it as a negative
    // number and find nothing.
    huge.U32(0xFFFFFFFFu);
    WriteObjectFileRecord(huge, Record(50, 0));
    dir.write("levels/track_19/track_19.fob", Bytes(huge));
    EXPECT_EQ(CountLevelStars(19), 1);
    // A single byte is too short for the count, so the file has no stars even though that byte is
    // 2.
    dir.write("levels/stunts/stunts.fob", "\x02");
    EXPECT_EQ(CountLevelStars(15), 0);
}

#ifdef KESTRUNE_CONTENT_TOOL
TEST_F(ObjectPool, StarCountOfTheGeneratedArenas)
{
    StockLevelRows rows;
    kstest::ScratchDir dir;
    // The rest is pointless without the generated files, so a failure here ends the test before
    // the counts are compared.
    ASSERT_TRUE(kstest::MakeGeneratedContentView(dir.path()));
    kstest::ScopedCurrentDir cwd(dir.path());
    EXPECT_EQ(CountLevelStars(15), 20);   // the stunt arena
    for (int32_t arena = 16; arena <= 19; ++arena) EXPECT_EQ(CountLevelStars(arena), 1) << arena;
    EXPECT_EQ(CountLevelStars(0), 1);    // a cup track: its practice star
    EXPECT_EQ(CountLevelStars(20), 1);   // Glimvale, the extra cup track
}
#endif

TEST(EffectTables, BuiltInRows)
{
    EXPECT_EQ(gStockSparkTypes[0].flags, 0xCBu);
    EXPECT_EQ(gStockSparkTypes[0].trailType, 1);
    EXPECT_FLOAT_EQ(gStockSparkTypes[11].size[0], 64.0f);
    EXPECT_EQ(gStockSparkTypes[20].flags, 0x1A0u);
    EXPECT_FLOAT_EQ(gStockSparkTypes[20].size[1], 150.0f);
    // The table has more rows than stock types. The rows from STOCK_SPARK_TYPE_COUNT on must stay
    // zero, so a stock row added without raising that constant would show up here.
    for (int i = STOCK_SPARK_TYPE_COUNT; i < SPARK_TYPE_COUNT; ++i) {
        EXPECT_EQ(gStockSparkTypes[i].mass, 0.0f);
        EXPECT_EQ(gStockSparkTypes[i].lifetime, 0.0f);
    }
    EXPECT_EQ(gStockTrailTypes[0].length, 16);
    EXPECT_EQ(gStockTrailTypes[2].flags, 5u);
    EXPECT_EQ(gStockTrailTypes[2].blue, 0xAA);
    // Rows 0 and 2 are filled and row 3 is empty, which a length of 0 makes visible.
    EXPECT_EQ(gStockTrailTypes[3].length, 0);
}

} // namespace
