// The generated pond beside Kettle Bend's road in a real race: its volume
// and surface load, the surface wobbles, and a car driven into the water
// makes one splash; the water bomb's stock model loads as itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "level/models.h"
#include "level/world_file.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/water_objects.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "physics/rigid_body.h"
#include "physics/water_volumes.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"

namespace {

class WaterVolumePond : public kstest::RaceFixture {
protected:
    static int32_t CountType(int32_t type)
    {
        int32_t n = 0;
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next) n += o->type == type;
        return n;
    }
    // The world meshes whose box lies wholly in the volume: the pond's surface.
    static std::vector<WORLD_MESH*> SurfaceMeshes(const WATER_VOLUME_DATA& v)
    {
        std::vector<WORLD_MESH*> found;
        for (int32_t i = 0; i < gWorldMeshCount; ++i) {
            WORLD_MESH& m = gWorldMeshes[i];
            if (m.xmin >= v.xmin && m.xmax <= v.xmax && m.zmin >= v.zmin && m.zmax <= v.zmax && m.ymin >= v.ymin &&
                m.ymax <= v.ymax)
                found.push_back(&m);
        }
        return found;
    }
};

TEST_F(WaterVolumePond, ACarDrivenIntoThePondMakesOneSplash)
{
    kstest::RACE_CHOICE choice;
    choice.track = "track_02";
    choice.cars = 2;
    kstest::ChooseRace(choice);
    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(LoadRace(), "");

    const WORLD_OBJECT* volume = nullptr;
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == OBJECT_TYPE_WATER_VOLUME) volume = o;
    ASSERT_NE(volume, nullptr) << "the pond's volume is in the level's object file";
    ASSERT_EQ(volume->onFrame, UpdateWaterVolume);
    const WATER_VOLUME_DATA box = WaterVolumeBox(volume);
    EXPECT_EQ(box.xmax - box.xmin, 300.0f);
    const std::vector<WORLD_MESH*> surface = SurfaceMeshes(box);
    ASSERT_EQ(surface.size(), 1u) << "the water's surface mesh";

    StepFrame();
    EXPECT_EQ(surface[0]->deformState & 1, 1) << "the surface wobbles";
    EXPECT_EQ(CountType(OBJECT_TYPE_SPLASH), 0);

    // The view player's car rolls in from 250 units outside the pond's side.
    PLAYER_SLOT* p = gViewPlayer;
    ASSERT_NE(p, nullptr);
    const VECTOR3 centre{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2, (box.zmin + box.zmax) / 2};
    int entered = -1;
    for (int frame = 0; frame < 40; ++frame) {
        const float x = centre.x - 400.0f + 20.0f * float(std::min(frame, 20));
        const VECTOR3 at{x, centre.y, centre.z};
        SetBodyPosition(&p->body->body, &at, &p->body->body.matrix);
        StepFrame();
        const int32_t splashes = CountType(OBJECT_TYPE_SPLASH);
        if (entered < 0 && splashes > 0) entered = frame;
        if (entered >= 0) {
            EXPECT_EQ(splashes, 1) << "frame " << frame;
        }
    }
    EXPECT_EQ(entered, 13) << "the frame the car crossed x min (" << box.xmin << ")";
    EXPECT_EQ(p->car.inWater, 1);

    // The water bomb's model is the generated balloon, not the error model.
    EXPECT_TRUE(StockModelFileExists(40));
    const int slot = AcquireObjectModel(40, false, 0);
    ASSERT_GE(slot, 0);
    EXPECT_GT(gObjectModels[slot].model.vertexCount, 60);
    EXPECT_NEAR(gObjectModels[slot].model.radius, 53.0f, 2.0f);
}

} // namespace
