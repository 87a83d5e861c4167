// The train (object type 13): an immovable body of collision polygons that
// slides along a straight looped path at 200 units a second, pushing cars out
// of its way, with a looping engine sound, turning wheels, a smoking chimney
// and a horn for cars that come near. At the ends of its path it fades in and
// out through the fade plane, which hides its jump back to the start.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

// p3 tags: a path of p0 units, or one with a start offset of p1 units.
constexpr int32_t TRAIN_PATH_TAG = 21586;
constexpr int32_t TRAIN_OFFSET_PATH_TAG = 21587;
constexpr float TRAIN_SPEED = 200.0f;
constexpr float TRAIN_LEAD = 4600.0f;     // the path runs this far ahead of the placement, and on past its end
constexpr int32_t TRAIN_ENGINE_SOUND = 442;
constexpr int32_t TRAIN_HORN_SOUND = 443;

struct TRAIN {
    VECTOR3 frontWheelPos[2];
    VECTOR3 rearWheelPos[2];
    int32_t rearWheelModel;   // gObjectModels slots, -1 none
    int32_t frontWheelModel;
    int32_t hornArmed;        // 1 when the horn may sound
    float rearWheelTurn;      // turns, 0..1
    float frontWheelTurn;
    float smokeTimer;         // seconds toward the next puff
    VECTOR3 pathStart;
    float pathLength;         // p0 + the lead; 0 without a path
    float distance;           // travelled from pathStart, against the look axis
};

// Row 13: 0 in Time Trial or without the body model.
int InitTrain(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// One physics step along the path (or along -z without one), the collision
// polygons moved with it.
void MoveTrain(WORLD_OBJECT* object);
// Per frame: wheels, smoke and the horn.
void TrainFrame(WORLD_OBJECT* object);
// Per view: faded near the ends of its path.
void DrawTrain(WORLD_OBJECT* object);
// Whether the train draws in the fade pass now.
bool IsTrainFading(const TRAIN* train);
