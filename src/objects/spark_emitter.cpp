/*
 * Turns a level object into a source of sparks: the init step converts the record's whole numbers
 * into a velocity, a spread and a mean interval, and the frame step makes random tries against the
 * time since the last spark. Both share the SPARK_EMITTER in the object's data, whose visibility
 * mask is also handed to the sparks.
 */
#include "objects/spark_emitter.h"

#include <algorithm>
#include <cmath>

#include "level/visiboxes.h"
#include "objects/effect_types.h"
#include "objects/object_frame.h"
#include "objects/sparks.h"
#include "platform/frame_clock.h"
#include "platform/random.h"

int InitSparkEmitter(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    const int32_t type = ObjectRecordParam(record, 0);
    if (type < 0 || type >= SPARK_TYPE_COUNT) return 0;
    o->onFrame = SparkEmitterFrame;
    SetObjectNoCollision(o);
    SPARK_EMITTER* e = static_cast<SPARK_EMITTER*>(o->data);
    *e = SPARK_EMITTER{};
    e->sparkType = type;
    e->velocity = MatrixRow(o->body.matrix, 2) * (10.0f * float(ObjectRecordParam(record, 1)));
    e->spread = 10.0f * float(ObjectRecordParam(record, 2));
    const int32_t rate = ObjectRecordParam(record, 3);
    e->interval = rate > 0 ? 5.0f / float(rate) : 0.0f;
    // The box is stretched to hold the position, where the sparks start, before its visibility
    // mask is looked up.
    BOUND_BOX b = o->body.shape.worldBox;
    const VECTOR3 p = o->body.pos;
    b = {std::min(b.xmin, p.x), std::max(b.xmax, p.x), std::min(b.ymin, p.y),
         std::max(b.ymax, p.y), std::min(b.zmin, p.z), std::max(b.zmax, p.z)};
    const float box[6] = {b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax};
    e->visiboxMask = GetVisiboxMask(box);
    return 1;
}

void SparkEmitterFrame(WORLD_OBJECT* o)
{
    SPARK_EMITTER* e = static_cast<SPARK_EMITTER*>(o->data);
    e->timer += gFrameDt;
    if (!(e->interval > 0.0f)) return;
    if (e->visiboxMask & gCameraVisiboxMask) return;
    // With dt 0.025 and interval 0.01 this gives trunc(2.5) + 1 = 3 tries. The cap is applied
    // while still in float, so a huge quotient cannot overflow the integer.
    const int32_t n = int32_t(std::min(std::trunc(gFrameDt / e->interval) + 1.0f, float(SPARK_EMITTER_MAX_PER_FRAME)));
    for (int32_t i = 0; i < n; ++i) {
        if (ks::gPresentationRandom.Unit() > e->timer / e->interval) continue;
        e->timer = 0.0f;
        CreateSpark(e->sparkType, &o->body.pos, e->spread, &e->velocity, e->visiboxMask);
    }
}
