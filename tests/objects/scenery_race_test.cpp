// The animated scenery on the generated circuits, in real races: each placed
// object loads its own generated model (not the error model), the helicopter
// is absent from level 4 in Practice while the level still loads, and the
// pond's water becomes page 99's see-through triangles; a few race frames run
// with all of it in play.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "level/models.h"
#include "objects/aircraft.h"
#include "objects/lamps.h"
#include "objects/object_types.h"
#include "objects/pond_water.h"
#include "objects/scenery.h"
#include "objects/spark_emitter.h"
#include "objects/world_object.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "scene/texture_pages.h"

namespace {

// Runs whole races on generated circuits and inspects the objects that level loading has placed.
// For every case the test chooses a race, loads it, counts the objects by type, checks their
// models and then steps some frames before freeing the race. The checks walk gObjectList and
// follow each object's model index into gObjectModels, so they are valid only between LoadRace and
// FreeRace.
class SceneryRace : public kstest::RaceFixture {
protected:
    static std::map<int32_t, int> CountTypes() {
        std::map<int32_t, int> counts;
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next) counts[o->type]++;
        return counts;
    }
};

TEST_F(SceneryRace, EachCircuitsSceneryLoadsWithItsOwnModels)
{
    struct Case {
        const char* track;
        int32_t mode;
        // Only the listed types are compared, so a circuit may hold others as well. A count of 0
        // states that the type must be absent, as the helicopter is in two of the modes on
        // track_04.
        std::map<int32_t, int> expected;   // object type -> count
    };
    const Case cases[] = {
        {"track_00", GAME_MODE_SINGLE_RACE, {{OBJECT_TYPE_PLANE, 1}}},
        {"track_01", GAME_MODE_SINGLE_RACE, {{OBJECT_TYPE_LAMP, 20}, {OBJECT_TYPE_RADAR, 1}}},
        {"track_02", GAME_MODE_SINGLE_RACE,
         {{OBJECT_TYPE_BOAT, 1}, {OBJECT_TYPE_BALLOON, 1}, {OBJECT_TYPE_ROCKING_HORSE, 1}, {OBJECT_TYPE_BARREL, 1},
          {OBJECT_TYPE_SPACEMAN, 1}}},
        {"track_04", GAME_MODE_SINGLE_RACE,
         {{OBJECT_TYPE_POND_WATER, 1}, {OBJECT_TYPE_BOAT, 1}, {OBJECT_TYPE_SPARK_EMITTER, 1},
          {OBJECT_TYPE_HELICOPTER, 1}, {OBJECT_TYPE_BALLOON, 1}}},
        {"track_04", GAME_MODE_PRACTICE, {{OBJECT_TYPE_POND_WATER, 1}, {OBJECT_TYPE_HELICOPTER, 0}}},
        {"track_04", GAME_MODE_TIME_TRIAL, {{OBJECT_TYPE_HELICOPTER, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.track << " in mode " << c.mode);
        kstest::RACE_CHOICE choice;
        choice.track = c.track;
        choice.mode = c.mode;
        choice.cars = 2;
        kstest::ChooseRace(choice);
        SetUpRace(c.mode);
        ASSERT_EQ(LoadRace(), "") << "the level loads";
        std::map<int32_t, int> types = CountTypes();
        // Reading a type that the map lacks adds it with a count of 0, which is just what an
        // expected absence needs.
        for (const auto& [type, count] : c.expected) EXPECT_EQ(types[type], count) << "type " << type;

        for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
            // Limits the model checks to the types this case lists, apart from the spark emitter,
            // which is looked at wherever it turns up.
            if (o->type != OBJECT_TYPE_SPARK_EMITTER && !c.expected.count(o->type)) continue;
            // An object without a model has a negative index, which must not be used on the array
            // below.
            if (o->model < 0) continue;
            const OBJECT_MODEL& om = gObjectModels[o->model];
            EXPECT_TRUE(StockModelFileExists(om.id)) << "stock model " << om.id;
            // A cube has six faces, so more than six polygons show that the real model was loaded
            // and not its replacement.
            EXPECT_GT(om.model.polyCount, 6) << "stock model " << om.id << ", not the error cube";
        }
        // The count was taken from the same list, so the search below is sure to find one and heli
        // is not null when it is read.
        if (types[OBJECT_TYPE_HELICOPTER]) {
            WORLD_OBJECT* heli = nullptr;
            for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
                if (o->type == OBJECT_TYPE_HELICOPTER) heli = o;
            const HELICOPTER* h = static_cast<const HELICOPTER*>(heli->data);
            // The rotors are models of their own, held in the helicopter's data, so the loop over
            // the objects' own models has not covered them.
            EXPECT_GT(gObjectModels[h->mainRotorModel].model.polyCount, 0);
            EXPECT_GT(gObjectModels[h->tailRotorModel].model.polyCount, 0);
            EXPECT_NE(heli->forceField, nullptr);
        }
        if (types[OBJECT_TYPE_POND_WATER]) {
            EXPECT_STREQ(gTexturePages[POND_WATER_PAGE].fileName, POND_WATER_PICTURE);
            EXPECT_GT(gTexturePages[POND_WATER_PAGE].width, 0) << "the generated ripple picture";
            WORLD_OBJECT* water = nullptr;
            for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
                if (o->type == OBJECT_TYPE_POND_WATER) water = o;
            MODEL& m = gObjectModels[water->model].model;
            // Every polygon must be a textured triangle.
            EXPECT_EQ(m.texturedTris, m.polyCount);
            // The generated pond faces up: drawn flat, every corner's alpha is 192.
            water->renderFlags |= OBJECT_RENDER_DRAWN;
            // An amplitude of 0 flattens the waves, so each corner's alpha depends on the flat
            // surface alone and can be checked exactly.
            static_cast<WATER_MESH*>(water->data)->amplitude = 0.0f;
            WaterFrame(water);
            // The alpha is the top byte of the colour, hence the shift by 24. One corner of each
            // triangle is read.
            for (int32_t i = 0; i < m.polyCount; ++i) ASSERT_EQ(m.colours[i][0] >> 24, 192u) << i;
            // Gives the water its waves again for the race frames that follow.
            static_cast<WATER_MESH*>(water->data)->amplitude = 5.0f;
        }
        // The frames run with every handler live; the race must then be freed before the next case
        // loads its own.
        StepFrames(30);
        FreeRace();
    }
}

} // namespace
