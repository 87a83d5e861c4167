/*
 * Drives UpdateCarWaterState with a hand-linked list of box volumes and checks which car positions
 * count as being in water. WaterWorld::At moves the body and runs one update, and the car keeps
 * its state between calls, so a row of calls forms a path. The return value is 1 just on the
 * update that enters water, while car.inWater stays 1 as long as the car is in some volume. The
 * last test runs TestWaterUnion and compares what it prints.
 */
#include "physics/water_volumes.h"

#include <gtest/gtest.h>

#include <string>

#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "physics/car_record.h"

namespace {

// One car and up to three volumes linked in array order; nothing from the pool.
struct WaterWorld {
    // The car's body pointer, the data pointers and the next links lead back into this same
    // object, so a copied WaterWorld would still refer to the original.
    CAR car{};
    WORLD_OBJECT body{};
    WORLD_OBJECT volumes[3]{};
    WATER_VOLUME_DATA boxes[3]{};

    WaterWorld()
    {
        car.body = &body;
        for (int i = 0; i < 3; ++i) {
            volumes[i].type = OBJECT_TYPE_WATER_VOLUME;
            volumes[i].data = &boxes[i];
            volumes[i].onFrame = UpdateWaterVolume;
            volumes[i].next = i < 2 ? &volumes[i + 1] : nullptr;
            // The x ranges are 1000 to 1100, 1500 to 1600 and 2000 to 2100. No test goes beyond x
            // = 250, so a car can be found just in a box that the test has overwritten.
            boxes[i] = {0, 1000.0f + i * 500.0f, 1100.0f + i * 500.0f, 0, 100, 0, 100};   // far away
        }
    }
    int32_t At(float x, float y, float z)
    {
        body.body.pos = {x, y, z};
        return UpdateCarWaterState(&car, &volumes[0]);
    }
};

TEST(Water, EveryFaceEdgeAndCornerOfTheBoxCountsAsInside)
{
    struct Case {
        const char* where;
        float x, y, z;
        int32_t inside;
    };
    const Case cases[] = {
        {"xmin face", -10, 5, 5, 1},      {"xmax face", 10, 5, 5, 1},       {"ymin face", 0, -20, 5, 1},
        {"ymax face", 0, 20, 5, 1},       {"zmin face", 0, 5, -30, 1},      {"zmax face", 0, 5, 30, 1},
        {"corner", 10, 20, 30, 1},        {"opposite corner", -10, -20, -30, 1},
        {"just past xmax", 10.001f, 5, 5, 0}, {"just past ymin", 0, -20.001f, 5, 0},
        {"just past zmax", 0, 5, 30.001f, 0},
    };
    for (const Case& c : cases) {
        WaterWorld w;
        // The middle volume is used, so the search has to pass a volume that does not match.
        w.boxes[1] = {0, -10, 10, -20, 20, -30, 30};
        EXPECT_EQ(w.At(c.x, c.y, c.z), c.inside) << c.where;
        EXPECT_EQ(w.car.inWater, c.inside) << c.where;
    }
}

TEST(Water, OnlyVolumesWithDataAndAFrameHandlerAreWater)
{
    struct Case {
        const char* what;
        int32_t type;
        bool data, handler;
        int32_t inside;
    };
    const Case cases[] = {
        {"water volume", OBJECT_TYPE_WATER_VOLUME, true, true, 1},
        {"another type", OBJECT_TYPE_SPLASH, true, true, 0},
        {"no private data", OBJECT_TYPE_WATER_VOLUME, false, true, 0},
        {"no frame handler", OBJECT_TYPE_WATER_VOLUME, true, false, 0},
    };
    for (const Case& c : cases) {
        WaterWorld w;
        w.boxes[2] = {0, 0, 100, 0, 100, 0, 100};
        w.volumes[2].type = c.type;
        if (!c.data) w.volumes[2].data = nullptr;
        if (!c.handler) w.volumes[2].onFrame = nullptr;
        EXPECT_EQ(w.At(50, 50, 50), c.inside) << c.what;
    }
}

TEST(Water, EntryExitAndReentryAcrossOverlappingVolumes)
{
    WaterWorld w;
    w.boxes[0] = {0, 0, 100, 0, 100, 0, 100};
    w.boxes[2] = {0, 90, 200, 0, 100, 0, 100};
    EXPECT_EQ(w.At(-5, 50, 50), 0);
    EXPECT_EQ(w.At(5, 50, 50), 1);     // enters the first
    // x = 95 lies in 0 to 100 and in 90 to 200. The car was already wet, so a second volume is no
    // new entry.
    EXPECT_EQ(w.At(95, 50, 50), 0);    // in both
    EXPECT_EQ(w.At(150, 50, 50), 0);   // the last only: still the same water
    EXPECT_EQ(w.car.inWater, 1);
    EXPECT_EQ(w.At(250, 50, 50), 0);   // out
    EXPECT_EQ(w.car.inWater, 0);
    EXPECT_EQ(w.At(150, 50, 50), 1);   // back in through the other side
    EXPECT_EQ(w.At(150, 50, 50), 0);
}

TEST(Water, EmptyListLeavesTheCarDry)
{
    WaterWorld w;
    // Starts wet, so the 0 below shows that the flag is cleared and not merely left alone.
    w.car.inWater = 1;
    w.body.body.pos = {0, 0, 0};
    EXPECT_EQ(UpdateCarWaterState(&w.car, nullptr), 0);
    EXPECT_EQ(w.car.inWater, 0);
}

TEST(Water, ScenarioPrintsItsPassLine)
{
    testing::internal::CaptureStdout();
    TestWaterUnion();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS water union: 1000 stationary/overlap updates, order, separate cars, exit, re-entry and scene reset\n");
}

} // namespace
