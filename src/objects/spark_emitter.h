// The spark emitter (object type 16): no model, only sparks of one kind thrown
// from its position at a steady average rate. Init record: p0 spark kind, p1
// speed along the look axis and p2 spread, both in units of 10, p3 sparks per
// 5 seconds. The chance of a spark grows with the time since the last one;
// an emitter inside a visibility zone hidden from the camera throws nothing,
// and throws as soon as it is seen again. Its draws come from the
// presentation stream.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

constexpr int32_t SPARK_EMITTER_MAX_PER_FRAME = 5;

struct SPARK_EMITTER {
    int32_t sparkType;         // the first word, which the particle view looks up
    uint64_t visiboxMask;
    VECTOR3 velocity;          // 10 p1 along the look axis
    float spread;              // 10 p2
    float timer;               // seconds since the last spark
    float interval;            // 5 / p3 seconds; 0 for a rate of 0 or less, which throws nothing
};

// 0 for a spark kind outside the spark table.
int InitSparkEmitter(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
void SparkEmitterFrame(WORLD_OBJECT* object);
