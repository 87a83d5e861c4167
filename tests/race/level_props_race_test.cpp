// Every generated level loads with its props in each offline mode it offers:
// the circuits in Time Trial, Single Race and Practice, the battle arenas in
// Single Race (Battle Tag is not in this build) and the stunt arenas in Stunt
// Arena. The props a mode excludes
// are refused without stopping the load, and the race then runs a few frames
// with the props, the parked car, the train and the stunt yard's pad in play.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "level/level_table.h"
#include "objects/world_object.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"

namespace {

class LevelProps : public kstest::RaceFixture {
protected:
    static const LEVEL_ENTRY* Level(int32_t index) {
        return index < LEVEL_STOCK_COUNT ? &gLevelTable[index] : &gCustomLevelBase[index - LEVEL_STOCK_COUNT];
    }
    static std::map<int32_t, int> CountTypes() {
        std::map<int32_t, int> counts;
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next) counts[o->type]++;
        return counts;
    }
};

TEST_F(LevelProps, EveryLevelLoadsInEveryOfflineModeWithItsProps)
{
    int circuits = 0, trains = 0;
    for (int32_t index = 0; index < gLevelCount; ++index) {
        const LEVEL_ENTRY* level = Level(index);
        std::vector<int32_t> modes;
        switch (level->kind) {
        case LEVEL_KIND_RACE:
        case LEVEL_KIND_CUSTOM_RACE: modes = {GAME_MODE_TIME_TRIAL, GAME_MODE_SINGLE_RACE, GAME_MODE_PRACTICE}; break;
        // Battle Tag is not in this build: its arenas are raced in Single Race.
        case LEVEL_KIND_BATTLE: modes = {GAME_MODE_SINGLE_RACE}; break;
        case LEVEL_KIND_STUNT: modes = {GAME_MODE_STUNT_ARENA}; break;
        default: break;
        }
        for (int32_t mode : modes) {
            SCOPED_TRACE(testing::Message() << level->folder << " in mode " << mode);
            kstest::RACE_CHOICE choice;
            choice.track = level->folder;
            choice.mode = mode;
            choice.cars = 2;
            kstest::ChooseRace(choice);
            SetUpRace(mode);
            ASSERT_EQ(LoadRace(), "");
            std::map<int32_t, int> types = CountTypes();
            const bool circuit = types[59] > 0;   // the road cones stand beside every circuit
            if (circuit && mode == GAME_MODE_SINGLE_RACE) {
                ++circuits;
                trains += types[13];
                EXPECT_GT(types[36], 0) << "cones";
                EXPECT_GT(types[57], 0) << "bottles";
                EXPECT_EQ(types[7], 1) << "the parked car";
            }
            if (circuit && mode == GAME_MODE_TIME_TRIAL) {
                EXPECT_EQ(types[36] + types[1] + types[57] + types[13], 0) << "excluded in Time Trial";
                EXPECT_GT(types[59], 0) << "the road cones stay";
                EXPECT_EQ(types[7], 1) << "the parked car stays";
            }
            if (std::string(level->folder) == "stunts") {
                EXPECT_EQ(types[9], 1) << "the stunt yard's pad";
            }
            StepFrames(5);
            FreeRace();
        }
    }
    EXPECT_GE(circuits, 10);
    EXPECT_EQ(trains, 1);
}

} // namespace
