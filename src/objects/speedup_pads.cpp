/*
 * Runs gates that set a car's forward speed as it drives through. The init step turns position and
 * axes into a crossing plane, four bounding planes and a box; the frame step swaps between two
 * speeds, and drawing shows the current one as a tint, with arcs and sparks between the posts. The
 * car step tests the body's last move against that geometry and answers with an impulse. A count
 * of live pads, raised by init and lowered by the free callback, lets cars skip the search when
 * there are none.
 */
#include "objects/speedup_pads.h"

#include <algorithm>

#include "level/models.h"
#include "objects/object_frame.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "physics/collision_primitives.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/lightning_bolts.h"
#include "scene/scene_services.h"

namespace {

constexpr int32_t kPadType = 9;
constexpr int32_t kPadStockModel = 23;
constexpr int32_t kPadTexturePage = 85;
constexpr int32_t kArcSparkType = 7;
constexpr float kArcJitterLimit = 22.0f;
constexpr float kGateSkin = 2.0f;   // how far outside a side plane a crossing still counts

// The constant is chosen so that Distance is 0 at the given point and positive on the side the
// normal faces.
PLANE PlaneThrough(VECTOR3 normal, VECTOR3 point)
{
    return {normal.x, normal.y, normal.z, -DotProduct(normal, point)};
}

float Distance(const PLANE& p, VECTOR3 v)
{
    return p.nx * v.x + p.ny * v.y + p.nz * v.z + p.d;
}

void Grow(BOUND_BOX& b, VECTOR3 v)
{
    b.xmin = std::min(b.xmin, v.x), b.xmax = std::max(b.xmax, v.x);
    b.ymin = std::min(b.ymin, v.y), b.ymax = std::max(b.ymax, v.y);
    b.zmin = std::min(b.zmin, v.z), b.zmax = std::max(b.zmax, v.z);
}

// x, then z, then y; boxes that touch overlap.
bool Overlaps(const BOUND_BOX& a, const BOUND_BOX& b)
{
    if (a.xmax < b.xmin || b.xmax < a.xmin) return false;
    if (a.zmax < b.zmin || b.zmax < a.zmin) return false;
    return !(a.ymax < b.ymin || b.ymax < a.ymin);
}

void JitterArcEnd(float& offset, bool grow)
{
    // The end drifts at 70 to 140 units per second, so dt 0.02 moves it 1.4 to 2.8. Past the limit
    // it jumps to a random offset within 22 either way instead of stopping at the edge.
    const float step = (70.0f + 70.0f * ks::gPresentationRandom.Unit()) * gFrameDt;
    offset += grow ? step : -step;
    if (offset > kArcJitterLimit || offset < -kArcJitterLimit) offset = 44.0f * ks::gPresentationRandom.Unit() - 22.0f;
}

// Pads made by InitSpeedupPad and not yet destroyed. Every car asks for the
// pads each step; with none alive the object list need not be walked.
int32_t sLivePads = 0;

void FreeSpeedupPad(WORLD_OBJECT*) { --sLivePads; }

float DistanceSquared(VECTOR3 a, VECTOR3 b)
{
    const VECTOR3 d = a - b;
    return DotProduct(d, d);
}

} // namespace

int InitSpeedupPad(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    if (TakeObjectStockModel(object, kPadStockModel, kPadTexturePage) < 0) return 0;
    object->onFrame = SpeedupPadFrame;
    object->onDraw = DrawSpeedupPad;
    object->onFree = FreeSpeedupPad;
    // Counted only once the model is secured, so a failed init leaves the total unchanged.
    ++sLivePads;
    object->collisionClass = OBJECT_COLLIDE_NONE;

    auto* pad = static_cast<SPEEDUP_PAD*>(object->data);
    const MATRIX3& m = object->body.matrix;
    const VECTOR3 pos = object->body.pos, right = MatrixRow(m, 0), up = MatrixRow(m, 1), look = MatrixRow(m, 2);
    pad->halfWidth = 5.0f * float(ObjectRecordParam(record, 0));
    pad->height = SPEEDUP_PAD_HEIGHT;
    pad->speedA = float(ObjectRecordParam(record, 1)) * SPEEDUP_PAD_SPEED_UNIT;
    pad->speedB = float(ObjectRecordParam(record, 2)) * SPEEDUP_PAD_SPEED_UNIT;
    pad->speed = pad->speedA;
    pad->period = float(ObjectRecordParam(record, 3));
    pad->timer = 0.0f;
    pad->leftEnd = pos - right * pad->halfWidth;
    pad->rightEnd = pos + right * pad->halfWidth;
    // The top lies against the matrix's up row, which therefore points from the top of the gate
    // towards its base.
    const VECTOR3 top = pos - up * pad->height;
    pad->crossPlane = PlaneThrough(look, pos);
    // The four side planes face outwards, so a point inside the gate has a distance of 0 or less
    // to all of them.
    pad->leftPlane = PlaneThrough(right * -1.0f, pad->leftEnd);
    pad->topPlane = PlaneThrough(up * -1.0f, top);
    pad->rightPlane = PlaneThrough(right, pad->rightEnd);
    pad->bottomPlane = PlaneThrough(up, pos);
    // The box may have no thickness along an axis; this works because Overlaps counts touching as
    // overlap.
    pad->box = {pos.x, pos.x, pos.y, pos.y, pos.z, pos.z};
    Grow(pad->box, pad->leftEnd);
    Grow(pad->box, top);
    Grow(pad->box, pad->rightEnd);
    pad->arcOffsetA = pad->arcOffsetB = 0.0f;
    return 1;
}

void SpeedupPadFrame(WORLD_OBJECT* object)
{
    auto* pad = static_cast<SPEEDUP_PAD*>(object->data);
    // A period of 0 means the pad keeps speedA for good.
    if (pad->period == 0.0f) return;
    pad->timer += gFrameDt;
    if (pad->timer > pad->period) {
        pad->speed = pad->speed == pad->speedA ? pad->speedB : pad->speedA;
        pad->timer = 0.0f;
    }
}

uint32_t SpeedupPadTint(const SPEEDUP_PAD* pad)
{
    uint32_t e = 0;
    // Equal speeds would divide by zero, so e stays 0. At speedA the bytes are 196 and 64; at
    // speedB e is 125 and they become 71 and 189.
    if (pad->speedB != pad->speedA)
        e = uint32_t(int32_t((pad->speed - pad->speedA) * 125.0f / (pad->speedB - pad->speedA))) & 0xFFu;
    return ((196u - e) & 0xFFu) << 16 | ((64u + e) & 0xFFu) << 8;
}

void DrawSpeedupPad(WORLD_OBJECT* object)
{
    auto* pad = static_cast<SPEEDUP_PAD*>(object->data);
    const MATRIX3& m = object->body.matrix;
    const VECTOR3 right = MatrixRow(m, 0), up = MatrixRow(m, 1);

    if (object->model >= 0) {
        MODEL* model = &gObjectModels[object->model].model;
        const uint32_t tint = SpeedupPadTint(pad);
        // The tint is written into the model's own colours, so it is set again on each draw,
        // before the one model is drawn at both posts. The top byte of each colour is kept.
        for (int32_t i = 0; model->colours && i < model->polyCount; ++i)
            for (uint32_t& colour : model->colours[i]) colour = (colour & 0xFF000000u) | tint;
        for (const VECTOR3* post : {&pad->leftEnd, &pad->rightEnd})
            DrawModelCulled(&m, post, model, object->envColour, object->envOffsetU, object->envOffsetV,
                            object->envScale, object->renderFlags, false);
    }

    const bool grow = gWallTimeMs % 1000 < 500;
    JitterArcEnd(pad->arcOffsetA, grow);
    JitterArcEnd(pad->arcOffsetB, grow);

    // Each arc end sits 15 units inside its post and near the top, moved up or down by its jitter.
    const VECTOR3 s = pad->leftEnd + up * (pad->arcOffsetA - pad->height) + right * 15.0f;
    const VECTOR3 t = pad->rightEnd + up * (pad->arcOffsetB - pad->height) - right * 15.0f;
    // The square of the gate's full width, as squared distances are compared: a half width of 100
    // gives 40000, a reach of 200. An aerial tip must be within it from both ends.
    const float reach = 4.0f * pad->halfWidth * pad->halfWidth;
    bool reached = false;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        const AERIAL_NODE* nodes = p->car.aerial.aerialNodes;
        const VECTOR3 tip = nodes[2].pos;
        if (DistanceSquared(s, tip) >= reach || DistanceSquared(t, tip) >= reach) continue;
        AddLightningArc(&s, &tip);
        AddLightningArc(&t, &tip);
        // From the tip the arc runs down the aerial, through node 1 to node 0.
        AddLightningArc(&tip, &nodes[1].pos);
        AddLightningArc(&nodes[1].pos, &nodes[0].pos);
        reached = true;
    }
    // With no aerial in reach the arc spans the gate from end to end.
    if (!reached) AddLightningArc(&s, &t);

    // While time stands still sparks do not age, so drawing must not keep adding them.
    if (gFrameDt > 0.0f) {
        // The left end throws along the right axis and the right end against it, so both sprays
        // head into the gap.
        const VECTOR3 outward = right * 300.0f, inward = right * -300.0f;
        CreateSpark(kArcSparkType, &s, 200.0f, &outward, 0);
        CreateSpark(kArcSparkType, &t, 200.0f, &inward, 0);
    }
}

void ApplySpeedupPads(CAR* car)
{
    WORLD_OBJECT* bodyObject = car->body;
    if (!bodyObject || sLivePads <= 0) return;
    RIGID_BODY& b = bodyObject->body;
    // The box around the move since the last step is a cheap first test, made before the plane
    // crossing is worked out.
    BOUND_BOX path = {b.prevPos.x, b.prevPos.x, b.prevPos.y, b.prevPos.y, b.prevPos.z, b.prevPos.z};
    Grow(path, b.pos);
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        // The draw callback is compared as well as the type, since it shows that InitSpeedupPad
        // filled the data about to be cast.
        if (o->type != kPadType || o->onDraw != DrawSpeedupPad || !o->data) continue;
        const SPEEDUP_PAD* pad = static_cast<const SPEEDUP_PAD*>(o->data);
        if (!Overlaps(pad->box, car->carBox) || !Overlaps(pad->box, path)) continue;
        float t = 0.0f, e = 0.0f;
        if (!SegmentPlaneCross(&b.prevPos, &b.pos, &pad->crossPlane, &t, &e)) continue;
        // The crossing point, not the end of the move, is tested against the sides, as a fast car
        // may end well beyond the gate.
        const VECTOR3 p = b.prevPos + (b.pos - b.prevPos) * t;
        if (Distance(pad->leftPlane, p) > kGateSkin || Distance(pad->topPlane, p) > kGateSkin ||
            Distance(pad->rightPlane, p) > kGateSkin || Distance(pad->bottomPlane, p) > kGateSkin)
            continue;

        const VECTOR3 look = MatrixRow(b.matrix, 2);
        const VECTOR3 padLook = {pad->crossPlane.nx, pad->crossPlane.ny, pad->crossPlane.nz};
        // Signed speed along the car's own look axis; negative when it is reversing.
        const float f = DotProduct(look, b.vel);
        float target;
        // Moving with the pad's look axis, the car is driven on in its present sense, forwards or
        // in reverse. Moving against it, the target has the opposite sign to f, so the car is
        // thrown back, at speedA whatever the current speed.
        if (DotProduct(b.vel, padLook) > 0.0f) target = f > 0.0f ? pad->speed : -pad->speed;
        else target = f > 0.0f ? -pad->speedA : pad->speedA;
        // With e at -3 the factor is -2 * (-3 - 2) = 10, a push of 10 along the pad's look axis.
        // It is added to the correction already there.
        if (e < 0.0f) b.posCorrection = b.posCorrection + padLook * (-2.0f * (e - kGateSkin));
        // Only the difference to the target is applied: f 30, target 100 and mass 2 give 140 along
        // the look axis. Velocity across that axis gets no impulse.
        b.impulse = b.impulse + look * ((target - f) * b.mass);
    }
}
