// Triggers: loading trigger files (bounded counts, short files), the call
// state of the trigger pass, local-only kinds, kinds without a handler, the
// split-time and message gates, the spawner release and the reset request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "objects/object_spawner.h"
#include "trigger_fixture.h"

namespace {

// One entry for each handler call, in the order the trigger pass made them. The slabs pointer is
// kept as an address, not a copy, so a test can tell which gTriggers entry a call came from; it
// means something only while that load is in place.
struct Call {
    int32_t kind;
    PLAYER_SLOT* player;
    int32_t state;
    int32_t parameter;
    const PLANE* slabs;
};
// Global because a handler is a plain function with no context of its own to write to. It outlives
// each test, so SetUp empties it.
std::vector<Call> gCalls;

// A handler is not told the kind it runs for, so the kind is fixed as a template argument.
// Record<3> and Record<5> are separate functions that can be registered side by side.
template <int32_t Kind>
void Record(PLAYER_SLOT* player, int32_t state, int32_t parameter, const PLANE* slabs)
{
    gCalls.push_back({Kind, player, state, parameter, slabs});
}

class Triggers : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        gCalls.clear();
    }
    // The message of the error LoadBytes throws, "" when it loads.
    std::string LoadError(const std::string& bytes) {
        // Whatever the load prints is captured and dropped; only the exception's text is returned.
        // The catch does not return early, so the capture is ended on both paths before the next
        // one starts.
        testing::internal::CaptureStderr();
        std::string error;
        try {
            LoadBytes(bytes);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        testing::internal::GetCapturedStderr();
        return error;
    }
};

TEST_F(Triggers, TwoCarsInOneTriggerInOneFrame)
{
    // Registered before the load, because a trigger takes its handler when it is loaded and not
    // when a car enters it.
    RegisterTriggerKind(3, Record<3>, 0);
    Load({Box(3, 77, {0, 0, 0}, {100, 100, 100})});
    PLAYER_SLOT* a = AddPlayer(PLAYER_LOCAL);
    PLAYER_SLOT* b = AddPlayer(PLAYER_CPU, {10, 0, 0});
    // At x = 500, outside the half size of 100, so this car must not appear in gCalls at all.
    PLAYER_SLOT* away = AddPlayer(PLAYER_CPU, {500, 0, 0});
    (void)away;

    // Two frames with both cars inside give four calls; the third frame, with the first car gone,
    // gives the fifth.
    Frame();
    Frame();
    MoveTo(a, {1000, 0, 0});
    Frame();
    ASSERT_EQ(gCalls.size(), 5u);
    struct Expect {
        PLAYER_SLOT* player;
        int32_t state;
    };
    // Both flags belong to the trigger and not to a car: the second car's own first call still
    // gets state 0, because the first car used up both flags earlier in that frame.
    const Expect expected[] = {
        {a, TRIGGER_FIRST_IN_FRAME | TRIGGER_FIRST_SINCE_LOAD},   // the very first call
        {b, 0},                                                     // same frame
        {a, TRIGGER_FIRST_IN_FRAME},
        {b, 0},
        {b, TRIGGER_FIRST_IN_FRAME},   // the first car has left: the second is first in the frame
    };
    for (size_t i = 0; i < gCalls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gCalls[i].player, expected[i].player);
        EXPECT_EQ(gCalls[i].state, expected[i].state);
        EXPECT_EQ(gCalls[i].parameter, 77);
        EXPECT_EQ(gCalls[i].slabs, gTriggers[0].slabs);
    }
}

// Kinds the camera code registers (3 and 5) get the call state and the
// parameter of their own triggers, in file order; local-only kinds test only
// local players.
TEST_F(Triggers, RegisteredKindsGetStateAndParameterInFileOrder)
{
    RegisterTriggerKind(5, Record<5>, 0);
    // The last argument makes a kind local only: 1 here, 0 for kind 5 above.
    RegisterTriggerKind(3, Record<3>, 1);
    // The parameters have to arrive whole: -4 keeps its sign, and 65536 * 3 + 2 is not split into
    // its two halves on the way to the handler.
    Load({Box(5, 7, {0, 0, 0}, {50, 50, 50}), Box(3, -4, {0, 0, 0}, {50, 50, 50}), Box(5, 65536 * 3 + 2, {0, 0, 0}, {50, 50, 50})});
    PLAYER_SLOT* cpu = AddPlayer(PLAYER_CPU);
    PLAYER_SLOT* local = AddPlayer(PLAYER_LOCAL);
    Frame();
    // Triggers are the outer loop, in file order, and players the inner one, in list order, so the
    // CPU car added first comes first. State 3 is both flags; each trigger keeps its own, so each
    // one's first call has it. The skipped CPU car does not use up the flags of the local-only
    // trigger.
    const Call expected[] = {
        {5, cpu, 3, 7, gTriggers[0].slabs},
        {5, local, 0, 7, gTriggers[0].slabs},
        {3, local, 3, -4, gTriggers[1].slabs},   // local only: the CPU car is not tested
        {5, cpu, 3, 65536 * 3 + 2, gTriggers[2].slabs},
        {5, local, 0, 65536 * 3 + 2, gTriggers[2].slabs},
    };
    ASSERT_EQ(gCalls.size(), std::size(expected));
    for (size_t i = 0; i < gCalls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gCalls[i].kind, expected[i].kind);
        EXPECT_EQ(gCalls[i].player, expected[i].player);
        EXPECT_EQ(gCalls[i].state, expected[i].state);
        EXPECT_EQ(gCalls[i].parameter, expected[i].parameter);
        EXPECT_EQ(gCalls[i].slabs, expected[i].slabs);
    }
    // Only kinds 0 to 8 can be registered; one past either end is refused with false.
    EXPECT_FALSE(RegisterTriggerKind(9, Record<3>, 0));
    EXPECT_FALSE(RegisterTriggerKind(-1, Record<3>, 0));
}

// A kind without a handler (4, 7, or one outside 0..8, negative ones too) is
// never tested; a handler registered after the load does not reach it.
TEST_F(Triggers, KindsWithoutAHandlerAreSkipped)
{
    RegisterTriggerKind(3, Record<3>, 0);
    Load({Box(-1, 1, {0, 0, 0}, {50, 50, 50}), Box(4, 2, {0, 0, 0}, {50, 50, 50}), Box(7, 3, {0, 0, 0}, {50, 50, 50}),
          Box(9, 4, {0, 0, 0}, {50, 50, 50}), Box(int32_t(0x80000000u), 5, {0, 0, 0}, {50, 50, 50}),
          Box(3, 6, {0, 0, 0}, {50, 50, 50})});
    // Triggers without a handler still take their place in the array; they are passed over in the
    // frame, not dropped at the load.
    ASSERT_EQ(gTriggerCount, 6);
    RegisterTriggerKind(4, Record<4>, 0);
    RegisterTriggerKind(7, Record<7>, 0);
    AddPlayer(PLAYER_LOCAL);
    Frame();
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].parameter, 6);
    EXPECT_EQ(gCalls[0].state, 3) << "the skipped triggers before it took no call";
}

// Inside means -half <= axis . p + distance <= half on each slab, for a box
// turned and moved away from the origin.
TEST_F(Triggers, ABodyIsInsideWhenEverySlabHoldsIt)
{
    RegisterTriggerKind(3, Record<3>, 0);
    const float r = std::sqrt(0.5f);
    TRIGGER_FILE_RECORD box = Box(3, 0, {1000, -200, 500}, {100, 20, 40});
    // Axes 0 and 2 are turned 45 degrees about y. With r = sqrt(0.5) they stay unit length, so the
    // half sizes are still true distances along them.
    box.axes[0] = {r, 0, r};
    box.axes[2] = {-r, 0, r};
    Load({box});
    struct Case {
        const char* what;
        VECTOR3 at;
        bool inside;
    };
    // From the centre, (99r, 0, 99r) is 99 along the first axis, within 100. An offset of 60 along
    // x is 42.4 along both turned axes in size: inside the first's 100 but outside the third's 40.
    // An offset of 90 would fit an unturned box, yet gives 63.6 on the third. The mirrored point
    // catches a plane distance with the wrong sign.
    const Case cases[] = {
        {"the centre", {1000, -200, 500}, true},
        {"along the turned first axis", {1000 + 99 * r, -200, 500 + 99 * r}, true},
        {"beyond the first axis", {1000 + 101 * r, -200, 500 + 101 * r}, false},
        {"along x, outside the turned third half", {1060, -200, 500}, false},
        {"on the face of the second axis", {1000, -180, 500}, true},
        {"just beyond it", {1000, -179.9f, 500}, false},
        {"the box's place unturned", {1090, -200, 500}, false},
        {"mirrored through the origin", {-1000, 200, -500}, false},
    };
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    for (const Case& c : cases) {
        gCalls.clear();
        MoveTo(p, c.at);
        Frame();
        // There is one trigger and one player, so a frame makes one call or none.
        EXPECT_EQ(gCalls.size(), c.inside ? 1u : 0u) << c.what;
    }
}

TEST_F(Triggers, ShortFilesAndOversizedCountsFailTheLoad)
{
    const std::string one = Bytes({Box(3, 1, {0, 0, 0}, {1, 1, 1})});
    const std::string two = Bytes({Box(3, 1, {0, 0, 0}, {1, 1, 1}), Box(3, 2, {0, 0, 0}, {1, 1, 1})});
    std::string huge = one;
    // The count is the file's first four bytes, low byte first. All ones ask for 2^32 - 1 records,
    // which must fail on the missing bytes and not on a size that overflowed.
    huge[0] = huge[1] = huge[2] = huge[3] = char(0xFF);
    std::string beyond = one;
    // Changes only the low byte of the count, so the file claims two records and holds one.
    beyond[0] = 2;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // A record is 68 bytes after the 4-byte count, so the two files are 72 and 140 bytes. The cut
    // at 30 from the end leaves 38 bytes of the second record: one good record before a short one
    // must not be kept.
    const Case cases[] = {
        {"empty", ""},
        {"inside the count", one.substr(0, 3)},
        {"inside the only record", one.substr(0, one.size() - 1)},
        {"inside the second record", two.substr(0, two.size() - 30)},
        {"a count one beyond the records", beyond},
        {"a count of 2^32 - 1", huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with a trigger in place, so the zero count and null array below show
        // that a failed load also removes the previous level's triggers.
        Load({Box(3, 9, {0, 0, 0}, {1, 1, 1})});   // the previous level's triggers
        ASSERT_EQ(gTriggerCount, 1);
        const std::string error = LoadError(c.bytes);
        EXPECT_EQ(error, "ERROR: Truncated trigger file " + (dir_ / "level.tri").string());
        EXPECT_EQ(gTriggerCount, 0);
        EXPECT_EQ(gTriggers, nullptr);
    }
    // Bytes after the last record are not records.
    EXPECT_EQ(LoadError(two + "junk"), "");
    EXPECT_EQ(gTriggerCount, 2);
    // No records still writes a count of zero, which is a valid file, unlike the empty one above
    // that lacks the count.
    EXPECT_EQ(LoadError(Bytes({})), "");
    EXPECT_EQ(gTriggerCount, 0);
    // A missing file leaves the level without triggers, and says nothing.
    Load({Box(3, 9, {0, 0, 0}, {1, 1, 1})});
    testing::internal::CaptureStderr();
    LoadTriggers((dir_ / "none.tri").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gTriggerCount, 0);
}

TEST_F(Triggers, LoadedRecordsKeepTheirFieldsAndSlabs)
{
    // The centre has a different value on each axis, and axes 0 and 2 are swapped round below, so
    // a mixed-up axis shows in the plane distances.
    TRIGGER_FILE_RECORD box = Box(1, 3, {10, 20, 30}, {4, 5, 6});
    box.axes[0] = {0, 0, 1};
    box.axes[2] = {-1, 0, 0};
    gFrameCounter = 0;
    Load({box, Box(6, -2, {0, 0, 0}, {1, 1, 1})});
    ASSERT_EQ(gTriggerCount, 2);
    const TRIGGER& t = gTriggers[0];
    EXPECT_EQ(t.firstCall, 1);
    EXPECT_EQ(t.lastFrame, -1);
    EXPECT_EQ(t.kind, 1);
    EXPECT_EQ(t.parameter, 3);
    // The test registers nothing itself, so this flag and the handlers come from the kinds the
    // fixture's set-up left in place: split gates for local players only, spawner releases for any
    // car.
    EXPECT_EQ(t.localOnly, 1);
    EXPECT_EQ(t.handler, TriggerSplitGate);
    EXPECT_EQ(t.halfSizes.y, 5.0f);
    EXPECT_EQ(t.slabs[0].nz, 1.0f);
    // A slab's d is minus the axis dotted with the centre. Axis (0, 0, 1) with (10, 20, 30) gives
    // -30, axis (0, 1, 0) gives -20, and axis (-1, 0, 0) gives 10.
    EXPECT_EQ(t.slabs[0].d, -30.0f);
    EXPECT_EQ(t.slabs[1].d, -20.0f);
    EXPECT_EQ(t.slabs[2].d, 10.0f);
    EXPECT_EQ(gTriggers[1].handler, TriggerSpawnerRelease);
    EXPECT_EQ(gTriggers[1].localOnly, 0);
}

// ---- Split-time gates --------------------------------------------------------------

class SplitGates : public Triggers {
protected:
    // Gates with parameters -1, 0..4 and 12, one every 1000 units along x.
    void SetUp() override {
        Triggers::SetUp();
        // Has to follow the base SetUp, which sets a single race; the split gates record only in
        // time trial.
        gSession.gameMode = GAME_MODE_TIME_TRIAL;
        std::vector<TRIGGER_FILE_RECORD> gates;
        for (int32_t param : {-1, 0, 1, 2, 3, 4, 12}) gates.push_back(Box(1, param, {GateX(param), 0, 0}, {100, 100, 100}));
        Load(gates);
        ghost_.lapTimeMs = 60000;
        for (int i = 0; i < 10; ++i) ghost_.splitMs[i] = 1000u * uint32_t(i + 1);
    }
    // Parameter -1 sits at x = 1000, 0 at 2000 and 12 at 14000. With half sizes of 100 no two
    // gates overlap.
    static float GateX(int32_t param) { return 1000.0f * float(param + 2); }
    // Drives through the gates named, one frame in each and one between.
    void Pass(PLAYER_SLOT* p, const std::vector<int32_t>& gates) {
        for (int32_t g : gates) {
            // The clock is stepped by hand, so the nth gate driven through is passed at 700 * n
            // ms, whether or not it records.
            p->car.lapTimeMs += 700;
            MoveTo(p, {GateX(g), 0, 0});
            Frame();
            // 500 past the gate's centre is in no gate, so coming back to the same gate is a new
            // entry.
            MoveTo(p, {GateX(g) + 500, 0, 0});
            Frame();
        }
    }
    // Takes effect only when a test points gGhostBuffers.stored at it. The base TearDown restores
    // that pointer before this member is destroyed.
    GHOST_INFO ghost_{};
};

TEST_F(SplitGates, GatesRecordOnlyInOrder)
{
    struct Case {
        const char* what;
        int32_t startIndex;
        std::vector<int32_t> gates;
        int32_t endIndex;
        std::vector<int32_t> recorded;   // split index -> lap time, by 700 ms steps (0 none)
    };
    // A gate records only when its parameter equals splitIndex, then moves the index on. For 3, 2,
    // 3 from index 2: gate 3 at 700 is ignored, gate 2 records 1400, gate 3 records 2100. For 0,
    // 0, 1 the second pass at 1400 is ignored because the index is already 1.
    const Case cases[] = {
        {"2 then 3", 2, {2, 3}, 4, {0, 0, 700, 1400}},
        {"3 before 2", 2, {3}, 2, {0, 0, 0, 0}},
        {"3, 2, 3", 2, {3, 2, 3}, 4, {0, 0, 1400, 2100}},
        {"a gate twice", 0, {0, 0, 1}, 2, {700, 2100}},
        {"beyond ten", 0, {12}, 0, {}},
        {"the lap gate", 1, {-1}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        players_.clear();
        // The list still points at the slot just freed, so it is emptied before AddPlayer appends
        // to it.
        gPlayerList = nullptr;
        PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {-5000, 0, 0});
        p->car.splitIndex = c.startIndex;
        Pass(p, c.gates);
        EXPECT_EQ(p->car.splitIndex, c.endIndex);
        for (int i = 0; i < 10; ++i) {
            // Splits past the end of the recorded list are expected to stay 0, so a time written
            // to the wrong slot is caught too.
            const int32_t want = size_t(i) < c.recorded.size() ? c.recorded[size_t(i)] : 0;
            EXPECT_EQ(p->car.splitMs[i], want) << "split " << i;
        }
        EXPECT_EQ(p->ghostGapShowTime, 0.0f) << "no stored ghost, no gap";
    }
}

TEST_F(SplitGates, AStoredGhostGivesTheGapForTwoSeconds)
{
    gGhostValid = true;
    gGhostBuffers.stored = &ghost_;
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {-5000, 0, 0});
    Pass(p, {0});   // split 0 at 700 ms against the ghost's 1000
    EXPECT_EQ(p->ghostGapMs, -300);
    EXPECT_EQ(p->ghostGapShowTime, 2.0f);
    // Frame runs the trigger pass alone and nothing here counts the time down. Clearing it by hand
    // makes the next 2.0 proof of a new gap.
    p->ghostGapShowTime = 0.0f;
    Pass(p, {1});   // 1400 against 2000
    EXPECT_EQ(p->ghostGapMs, -600);
    EXPECT_EQ(p->ghostGapShowTime, 2.0f);
    p->ghostGapShowTime = 0.0f;
    p->car.lapTimeMs = 61800;
    Pass(p, {-1});   // the lap: 62500 against 60000
    EXPECT_EQ(p->ghostGapMs, 2500);
    EXPECT_EQ(p->ghostGapShowTime, 2.0f);
    // The lap gate compares the lap time with the ghost's but is no split, so the index stays
    // where gates 0 and 1 left it.
    EXPECT_EQ(p->car.splitIndex, 2);
    // An invalid ghost shows nothing.
    gGhostValid = false;
    p->ghostGapShowTime = 0.0f;
    Pass(p, {2});
    EXPECT_EQ(p->ghostGapShowTime, 0.0f);
    // The split itself is recorded all the same; only the gap depends on a valid ghost.
    EXPECT_EQ(p->car.splitIndex, 3);
}

TEST_F(SplitGates, OnlyLocalCarsInTimeTrialPass)
{
    PLAYER_SLOT* cpu = AddPlayer(PLAYER_CPU, {-5000, 0, 0});
    Pass(cpu, {0});
    EXPECT_EQ(cpu->car.splitIndex, 0);
    // The gates were loaded in time trial, so the mode has to count when a car passes, not just at
    // the load.
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    PLAYER_SLOT* local = AddPlayer(PLAYER_LOCAL, {-5000, 0, 0});
    Pass(local, {0});
    EXPECT_EQ(local->car.splitIndex, 0);
    EXPECT_EQ(local->car.splitMs[0], 0);
}

// ---- Message gates -----------------------------------------------------------------

TEST_F(Triggers, MessageGatesFollowTheSequence)
{
    // Sequence 0 shows sign 4, 1 is id 11 (moves on only), 2 shows sign 5,
    // and a gate of sequence -1 with sign 3.
    auto gate = [](int32_t sequence, int32_t id, float x) {
        // The sequence goes in the upper 16 bits and the id in the lower. The shift is done
        // unsigned because shifting a negative value left was undefined before C++20. Sequence -1
        // with id 3 becomes -65533.
        return Box(2, int32_t(uint32_t(sequence) << 16) | id, {x, 0, 0}, {100, 100, 100});
    };
    Load({gate(0, 4, 0), gate(1, 11, 1000), gate(2, 5, 2000), gate(-1, 3, 3000)});
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {-5000, 0, 0});
    struct Step {
        float x;
        int32_t hintIndex;
        int32_t signIndex;
        bool raised;
    };
    // A gate acts only when its sequence equals the player's hintIndex. AddPlayer starts signIndex
    // at 11, which is why the first two steps expect 11, and the gate with id 11 leaves the
    // earlier sign 4 in place.
    const Step steps[] = {
        {2000, 0, 11, false},   // ahead of the sequence: ignored
        {3000, 0, 11, false},   // a negative sequence never matches
        {0, 1, 4, true},
        {0, 1, 4, false},       // still inside: the index has moved on
        {2000, 1, 4, false},    // still ahead
        {1000, 2, 4, false},    // id 11 only advances
        {2000, 3, 5, true},
        {0, 3, 5, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // Cleared before each step, so 640 afterwards can only come from a sign raised in this
        // step.
        p->signTime = 0.0f;
        MoveTo(p, {steps[i].x, 0, 0});
        Frame();
        EXPECT_EQ(p->car.hintIndex, steps[i].hintIndex);
        EXPECT_EQ(p->signIndex, steps[i].signIndex);
        EXPECT_EQ(p->signTime, steps[i].raised ? 640.0f : 0.0f);
    }
    // CPU cars do not pass message gates.
    PLAYER_SLOT* cpu = AddPlayer(PLAYER_CPU, {0, 0, 0});
    // Takes the local car out of the way. The CPU car stands in gate 0 with a matching hintIndex
    // of 0, so an index that stays 0 means the gate passed it over.
    MoveTo(p, {-5000, 0, 0});
    Frame();
    EXPECT_EQ(cpu->car.hintIndex, 0);
}

// ---- Spawner release ---------------------------------------------------------------

class SpawnerRelease : public Triggers {
protected:
    void SetUp() override {
        Triggers::SetUp();
        made_.clear();
        // Follows the base SetUp, which installs the type table these two entries replace; the
        // base TearDown puts the saved table back.
        RegisterObjectType(1, CountMade, 0);    // the beach ball
        RegisterObjectType(20, CountMade, 0);   // the bomb, which takes a player
    }
    static WORLD_OBJECT* Spawner(int32_t id, int32_t type, int32_t speed, VECTOR3 at, const MATRIX3& m) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(id, type, speed, 0);
        return CreateObject(&at, &m, OBJECT_TYPE_SPAWNER, &record);
    }
    // Stands in for a type's init and returns 1 to accept the object. A null record is logged as a
    // level record, so a test expecting OBJECT_RECORD_NONE also shows that a record was passed.
    // The launch velocity is read later through the object pointer.
    static int CountMade(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record) {
        made_.push_back({object->type, record ? record->kind : OBJECT_RECORD_LEVEL, object->body.pos, object});
        return 1;
    }
    struct Made {
        int32_t type;
        OBJECT_RECORD_KIND kind;
        VECTOR3 pos;
        WORLD_OBJECT* object;
    };
    // Static because CountMade is a plain function. The object pointers hold only until the pool
    // is emptied, so the list is cleared along with it.
    static inline std::vector<Made> made_;
};

TEST_F(SpawnerRelease, TheFirstCarAfterLoadReleasesTheFirstSpawnerOnce)
{
    MATRIX3 turned = gIdentityMatrix;   // looking along -x
    SetMatrixRow(turned, 0, {0, 0, 1});
    SetMatrixRow(turned, 2, {-1, 0, 0});
    // Made first but with another id, so taking the first spawner without comparing ids would
    // fail.
    WORLD_OBJECT* other = Spawner(8, 1, 5, {0, -50, 0}, gIdentityMatrix);
    WORLD_OBJECT* first = Spawner(7, 1, 3, {100, -300, 200}, turned);
    // Differs in place, speed and orientation, so choosing it by mistake shows in the checks
    // below.
    Spawner(7, 1, 9, {900, -300, 200}, gIdentityMatrix);   // the same id later in the list
    ASSERT_NE(other, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->onDraw, nullptr);
    EXPECT_EQ(first->collisionClass, OBJECT_COLLIDE_NONE);
    EXPECT_EQ(first->body.worldCollide, 0);
    EXPECT_EQ(first->body.bodyCollide, 0);

    Load({Box(6, 7, {0, 0, 0}, {100, 100, 100})});
    PLAYER_SLOT* a = AddPlayer(PLAYER_CPU);
    PLAYER_SLOT* b = AddPlayer(PLAYER_LOCAL);
    Frame();
    ASSERT_EQ(made_.size(), 1u) << "one release, for the first car";
    EXPECT_EQ(made_[0].type, 1);
    EXPECT_EQ(made_[0].kind, OBJECT_RECORD_NONE);
    EXPECT_EQ(made_[0].pos.x, 100.0f);
    EXPECT_EQ(made_[0].pos.y, -300.0f);
    EXPECT_EQ(made_[0].pos.z, 200.0f);
    const WORLD_OBJECT* ball = made_[0].object;
    EXPECT_NEAR(ball->body.matrix.m[2][0], -1.0f, 1e-6f) << "the spawner's orientation";
    // The launch is 50 units of velocity per unit of speed along the spawner's look axis: 3 * 50 =
    // 150 along -x.
    EXPECT_NEAR(ball->body.vel.x, -150.0f, 1e-3f);
    EXPECT_NEAR(ball->body.vel.y, 0.0f, 1e-3f);
    EXPECT_NEAR(ball->body.vel.z, 0.0f, 1e-3f);
    // Leaving and coming back, and the other car, release nothing more.
    MoveTo(a, {1000, 0, 0});
    MoveTo(b, {1000, 0, 0});
    Frame();
    MoveTo(b, {0, 0, 0});
    Frame();
    MoveTo(a, {0, 0, 0});
    Frame();
    EXPECT_EQ(made_.size(), 1u);
}

TEST_F(SpawnerRelease, WhatASpawnerMakes)
{
    struct Case {
        const char* what;
        int32_t type;
        int32_t speed;
        int32_t made;         // creations that reach an init
        float velocityZ;
    };
    // Speed 4 gives 4 * 50 = 200 along +z, and zero or less leaves the object at rest. The bomb is
    // refused before its init is reached, since a spawner has no player to give it.
    const Case cases[] = {
        {"a beach ball at speed 4", 1, 4, 1, 200.0f},
        {"no launch at speed 0", 1, 0, 1, 0.0f},
        {"no launch at a negative speed", 1, -4, 1, 0.0f},
        {"a type that needs a player refuses", 20, 4, 0, 0.0f},
        {"type 74 makes nothing", 74, 4, 0, 0.0f},
        {"a negative type makes nothing", -1, 4, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old player bodies live in the pool, so the pool, the slots, the list and the log are
        // all renewed together for each case.
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        players_.clear();
        gPlayerList = nullptr;
        made_.clear();
        // The spawner itself is created even for a type it cannot make; the refusal comes at the
        // release.
        ASSERT_NE(Spawner(3, c.type, c.speed, {0, 0, 0}, gIdentityMatrix), nullptr);
        Load({Box(6, 3, {0, 0, 0}, {100, 100, 100})});
        AddPlayer(PLAYER_LOCAL);
        // Taken after the spawner and the car exist, so the difference is the release alone, and a
        // refused creation must leave no object behind.
        const int32_t before = gObjectCount;
        Frame();
        ASSERT_EQ(int32_t(made_.size()), c.made);
        EXPECT_EQ(gObjectCount, before + c.made);
        if (c.made) {
            EXPECT_NEAR(made_[0].object->body.vel.z, c.velocityZ, 1e-3f);
        }
    }
}

TEST_F(SpawnerRelease, NoSpawnerInTimeTrial)
{
    gSession.gameMode = GAME_MODE_TIME_TRIAL;
    EXPECT_EQ(Spawner(3, 1, 4, {0, 0, 0}, gIdentityMatrix), nullptr);
    EXPECT_TRUE(IsObjectRefusalTolerated(OBJECT_TYPE_SPAWNER));
    // The trigger still loads and the car still enters it, so the release has to cope with finding
    // no spawner of that id.
    Load({Box(6, 3, {0, 0, 0}, {100, 100, 100})});
    AddPlayer(PLAYER_LOCAL);
    Frame();
    EXPECT_TRUE(made_.empty());
}

// ---- Reset request -----------------------------------------------------------------

TEST_F(Triggers, ResetBoxAsksForThePutBack)
{
    Load({Box(8, 0, {0, 0, 0}, {100, 100, 100})});
    PLAYER_SLOT* in = AddPlayer(PLAYER_CPU);
    PLAYER_SLOT* out = AddPlayer(PLAYER_LOCAL, {500, 0, 0});
    // A button already held shows that the reset request is added to the controls and does not
    // replace them.
    in->controls.buttons = CONTROL_FIRE;
    Frame();
    EXPECT_EQ(in->controls.buttons, CONTROL_FIRE | CONTROL_REPOSITION);
    EXPECT_EQ(out->controls.buttons, 0);
}

// ---- The trigger file format -------------------------------------------------------

TEST(TriggerFileFormat, RecordsWriteAndReadBackFieldByField)
{
    TRIGGER_FILE_RECORD a{};
    a.kind = 2;
    // Upper half -1 and lower half 5, the packing of a message gate with a negative sequence.
    a.parameter = -65536 + 5;
    a.centre = {1.5f, -2.25f, 3e6f};
    a.axes[0] = {0.6f, 0, 0.8f};
    a.axes[1] = {0, 1, 0};
    a.axes[2] = {-0.8f, 0, 0.6f};
    a.halfSizes = {10, 20, 30};
    TRIGGER_FILE_RECORD b = a;
    // The format carries any kind, including one no handler can have; the limits apply later, at
    // the load.
    b.kind = -7;
    ks::ByteWriter w;
    WriteTriggerFile(w, {a, b});
    // A 4-byte count, then 17 four-byte fields for each record: kind, parameter, centre, three
    // axes and half sizes.
    ASSERT_EQ(w.bytes.size(), 4u + 2 * 68u);
    EXPECT_EQ(w.bytes[0], 2);
    EXPECT_EQ(w.bytes[4], 2);   // the first record's kind, little-endian
    ks::ByteReader r(w.bytes);
    std::vector<TRIGGER_FILE_RECORD> back;
    ASSERT_TRUE(ReadTriggerFile(r, back));
    ASSERT_EQ(back.size(), 2u);
    // Compares the bits, so the floats must come back exactly and not just nearly equal.
    EXPECT_EQ(std::memcmp(&back[0], &a, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&back[1], &b, sizeof b), 0);
}

} // namespace
