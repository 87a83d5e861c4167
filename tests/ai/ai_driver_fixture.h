// Small route fixtures and hand-made cars for the CPU driver's tests.
//
// A road is a list of AI node records loaded as a node file; zones are boxes
// with the world's axes. Cars are the first player slots on the active list,
// each with a body of its own outside the object pool, upright and looking
// along +z unless the test turns them; their car record says four upright
// wheel contacts, steering factor 3.5 and top speed 2500, and the car table
// holds one car whose AI section the tests may change before InitAiDriver.
//
//   LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
//   PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, 0, 100});
//   DecideAi(car);
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "ai/route_file_format.h"
#include "objects/world_object.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"

namespace aitest {

inline AI_NODE_RECORD NodeRecord(VECTOR3 a, VECTOR3 b, uint8_t type = 0, float line = 0.5f, float attack = 0.5f)
{
    AI_NODE_RECORD r{};
    r.type = type;
    r.racingLine = line;
    r.attackLine = attack;
    r.prev[0] = r.prev[1] = r.next[0] = r.next[1] = -1;
    r.edgeA[0] = a.x;
    r.edgeA[1] = a.y;
    r.edgeA[2] = a.z;
    r.edgeB[0] = b.x;
    r.edgeB[1] = b.y;
    r.edgeB[2] = b.z;
    return r;
}

// `count` nodes along +z from z = 0, `spacing` apart, `width` wide and centred
// on x = 0 (edge A at -width / 2, left of the travel), linked in a line; the
// last node has no next node unless `loop` links it back to the first.
inline std::vector<AI_NODE_RECORD> StraightRoad(int count, float spacing, float width, float line = 0.5f,
                                                float attack = 0.5f, bool loop = false)
{
    std::vector<AI_NODE_RECORD> nodes;
    for (int i = 0; i < count; ++i) {
        const float z = spacing * float(i);
        nodes.push_back(NodeRecord({-width / 2, 0, z}, {width / 2, 0, z}, 0, line, attack));
        nodes.back().prev[0] = i > 0 ? i - 1 : (loop ? count - 1 : -1);
        nodes.back().next[0] = i + 1 < count ? i + 1 : (loop ? 0 : -1);
    }
    return nodes;
}

inline AI_ZONE_RECORD ZoneBox(int32_t id, VECTOR3 centre, VECTOR3 half)
{
    AI_ZONE_RECORD r{};
    r.id = id;
    r.centre[0] = centre.x;
    r.centre[1] = centre.y;
    r.centre[2] = centre.z;
    for (int a = 0; a < 3; ++a) r.axis[a][a] = 1.0f;
    r.halfSize[0] = half.x;
    r.halfSize[1] = half.y;
    r.halfSize[2] = half.z;
    return r;
}

// One zone, id 0, around everything the fixtures use.
inline AI_ZONE_RECORD BigZone() { return ZoneBox(0, {0, 0, 0}, {100000, 100000, 100000}); }

class AiDriverFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_.frameDt = gFrameDt;
        saved_.tick = gTick30Hz;
        saved_.session = gSession;
        saved_.championship = gChampionship;
        saved_.gameplay = ks::gGameplayRandom;
        saved_.presentation = ks::gPresentationRandom;
        saved_.carInfo = gCarInfo;
        saved_.carCount = gCarCount;
        FreeRoute();
        InitPlayerSlots();
        SelectAiProfile(0);
        gFrameDt = 1.0f / 30.0f;
        gTick30Hz = 0;
        gSession = SESSION_STATE{};
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gChampionship = CHAMPIONSHIP_STATE{};
        cars_[0] = CAR_INFO{};
        cars_[0].ai = {250, 1500, 400, 350, 0.6f, 1200, 1400, 0.8f, 200, 500, 3000, 4000, 5000, 11000, 1};
        gCarInfo = cars_.data();
        gCarCount = int32_t(cars_.size());
    }
    void TearDown() override
    {
        FreeRoute();
        InitPlayerSlots();
        SelectAiProfile(0);
        gFrameDt = saved_.frameDt;
        gTick30Hz = saved_.tick;
        gSession = saved_.session;
        gChampionship = saved_.championship;
        ks::gGameplayRandom = saved_.gameplay;
        ks::gPresentationRandom = saved_.presentation;
        gCarInfo = saved_.carInfo;
        gCarCount = saved_.carCount;
    }

    static void FreeRoute()
    {
        FreeAiNodes();
        FreeAiZones();
        FreePositionNodes();
    }
    // Loads the nodes (as a file without the split flag) and the zones, and
    // gives the nodes to the zone boxes.
    static void LoadRoute(const std::vector<AI_NODE_RECORD>& nodes, const std::vector<AI_ZONE_RECORD>& zones)
    {
        FreeRoute();
        if (!zones.empty()) {
            ks::ByteWriter w;
            WriteAiZoneFile(w, zones);
            LoadAiZonesFromBytes(w.bytes.data(), w.bytes.size(), "fixture.taz");
            ASSERT_EQ(gAiZoneCount, int32_t(zones.size()));
        }
        if (!nodes.empty()) {
            AI_NODE_FILE_DATA data;
            data.nodes = nodes;
            ks::ByteWriter w;
            WriteAiNodeFile(w, data);
            LoadAiNodesFromBytes(w.bytes.data(), w.bytes.size());
            ASSERT_EQ(gAiNodeCount, int16_t(nodes.size()));
        }
        AssignAiNodesToZones();
    }

    // The next free slot joins the end of the active list with a body of its
    // own at `pos`, looking along `look` (a horizontal unit), then gets its
    // driver set up.
    PLAYER_SLOT* AddCar(int32_t type, VECTOR3 pos, VECTOR3 look = {0, 0, 1})
    {
        const int32_t n = carCount_++;
        PLAYER_SLOT* slot = &gPlayerSlots[n];
        WORLD_OBJECT& body = bodies_[size_t(n)];
        body = WORLD_OBJECT{};
        slot->type = type;
        slot->body = &body;
        slot->car.body = &body;
        body.owner = slot;
        body.body.pos = pos;
        Face(slot, look);
        slot->prev = gPlayerListTail;
        slot->next = nullptr;
        if (gPlayerListTail) gPlayerListTail->next = slot;
        else gPlayerList = slot;
        gPlayerListTail = slot;
        gFreePlayerSlots = n + 1 < PLAYER_SLOT_COUNT ? &gPlayerSlots[n + 1] : nullptr;

        CAR& car = slot->car;
        car.carInfoIndex = 0;
        car.steerScale = 3.5f;
        car.topSpeed = 2500.0f;
        car.stunTime = -3.0f;
        car.contactCount = car.groundContacts = 4;
        car.carClass = 0;
        slot->heldWeapon = -1;
        ResetRaceProgress(&slot->progress);
        UpdateCarZone(slot);
        InitAiDriver(slot);
        return slot;
    }
    // Upright, the look axis along the horizontal unit `look`.
    static void Face(PLAYER_SLOT* slot, VECTOR3 look)
    {
        MATRIX3& m = slot->body->body.matrix;
        SetMatrixRow(m, 0, {look.z, 0, -look.x});
        SetMatrixRow(m, 1, {0, 1, 0});
        SetMatrixRow(m, 2, look);
    }
    static VECTOR3 Pos(const PLAYER_SLOT* slot) { return slot->body->body.pos; }
    // A car already racing: state 3 from its last think.
    static void Racing(PLAYER_SLOT* slot) { slot->ai.aiState = slot->ai.aiPrevState = AI_STATE_RACE; }

    std::array<CAR_INFO, 1> cars_{};
    std::array<WORLD_OBJECT, PLAYER_SLOT_COUNT> bodies_{};
    int32_t carCount_ = 0;

private:
    struct SAVED {
        float frameDt;
        int32_t tick;
        SESSION_STATE session;
        CHAMPIONSHIP_STATE championship;
        ks::RandomStream gameplay, presentation;
        CAR_INFO* carInfo;
        int32_t carCount;
    };
    SAVED saved_{};
};

inline bool Near(VECTOR3 a, VECTOR3 b, float tolerance = 0.01f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

} // namespace aitest
