/*
 * Runs a train that slides in a straight line and starts over at the end. InitTrain installs the
 * three callbacks and fills the TRAIN record they share: MoveTrain advances the body and its
 * collision polygons, TrainFrame derives wheel and chimney points from the body's pose, and
 * DrawTrain uses those points. A pathLength above 0 selects travel against the look axis with
 * fading ends; otherwise the train runs along world -z without fading.
 */
#include "objects/train.h"

#include <cmath>

#include "audio/sound_events.h"
#include "level/models.h"
#include "objects/object_frame.h"
#include "objects/objects_services.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "scene/scene_services.h"
#include "scene/scene_state.h"

namespace {

constexpr int32_t kBodyModel = 27, kFrontWheelModel = 28, kRearWheelModel = 29;
constexpr uint32_t kPathLimit = 1000000;
// Without a path the run is 11100 units from restart to wrap, 55.5 s at 200 units a second.
constexpr float kNoPathWrapBelow = -11500.0f, kNoPathRestart = -400.0f;
constexpr float kShapeHalfSize = 2000.0f;
constexpr int32_t kSmokeSpark = 11;
constexpr uint32_t kEnvCamera = 0x1;

constexpr VECTOR3 kFrontWheels[2] = {{98, -136, 330}, {-98, -136, 330}};
constexpr VECTOR3 kRearWheels[2] = {{98, -92, -204}, {-98, -92, -204}};
constexpr VECTOR3 kChimney = {0, -550, -196};

TRAIN* TrainOf(WORLD_OBJECT* object) { return static_cast<TRAIN*>(object->data); }

float WrapTurn(float v)
{
    if (v < 0.0f) return v + std::trunc(-v) + 1.0f;
    if (v > 1.0f) return v - (std::trunc(v - 1.0f) + 1.0f);
    return v;
}

// With a path the offsets turn with the train; without one they are world axes.
VECTOR3 TrainPoint(WORLD_OBJECT* object, const TRAIN* train, VECTOR3 offset)
{
    if (train->pathLength > 0.0f) return ObjectOffsetPoint(object, offset.x, offset.y, offset.z);
    return object->body.pos + offset;
}

void DrawTrainPass(WORLD_OBJECT* object, bool fadePass)
{
    const TRAIN* train = TrainOf(object);
    // The body is drawn with the flag only in the normal pass. The wheels are drawn without it in
    // both, and it is left set at the end, so DrawTrain has to put the caller's value back.
    object->renderFlags = fadePass ? object->renderFlags & ~kEnvCamera : object->renderFlags | kEnvCamera;
    const MATRIX3& m = object->body.matrix;
    if (object->model >= 0 &&
        DrawModelCulled(&m, &object->body.pos, &gObjectModels[object->model].model, object->envColour,
                        object->envOffsetU, object->envOffsetV, object->envScale, object->renderFlags, false))
        object->renderFlags |= OBJECT_RENDER_DRAWN;
    object->renderFlags &= ~kEnvCamera;
    auto drawWheels = [&](int32_t model, float turn, const VECTOR3* at) {
        if (model < 0) return;
        MATRIX3 turned = m;
        TurnMatrix(&turned, TurnsRotationX(turn));
        for (int i = 0; i < 2; ++i)
            DrawModelCulled(&turned, &at[i], &gObjectModels[model].model, object->envColour, object->envOffsetU,
                            object->envOffsetV, object->envScale, object->renderFlags, false);
    };
    drawWheels(train->rearWheelModel, train->rearWheelTurn, train->rearWheelPos);
    drawWheels(train->frontWheelModel, train->frontWheelTurn, train->frontWheelPos);
    object->renderFlags |= kEnvCamera;
}

} // namespace

int InitTrain(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    if (IsObjectExcluded(EXCLUDE_TIME_TRIAL)) return 0;
    object->onFrame = TrainFrame;
    object->onMove = MoveTrain;
    object->onDraw = DrawTrain;
    if (TakeObjectStockModel(object, kBodyModel) < 0) return 0;
    TRAIN* train = TrainOf(object);
    *train = TRAIN{};
    train->rearWheelModel = AcquireObjectModel(kRearWheelModel, true, 0);
    train->frontWheelModel = AcquireObjectModel(kFrontWheelModel, true, 0);
    object->id = --gNextNegativeObjectId;
    StartObjectLoopSound(object, TRAIN_ENGINE_SOUND);

    RIGID_BODY& body = object->body;
    const VECTOR3 look = MatrixRow(body.matrix, 2);
    train->hornArmed = 1;
    train->pathStart = body.pos;
    // The casts to unsigned make a negative parameter huge, so it fails the limit test below. A
    // bad length means no path; a bad offset only leaves the plain lead.
    const uint32_t length = uint32_t(ObjectRecordParam(record, 0));
    const uint32_t offset = uint32_t(ObjectRecordParam(record, 1));
    const int32_t tag = ObjectRecordParam(record, 3);
    if ((tag == TRAIN_PATH_TAG || tag == TRAIN_OFFSET_PATH_TAG) && length <= kPathLimit) {
        float lead = TRAIN_LEAD;
        if (tag == TRAIN_OFFSET_PATH_TAG && offset <= kPathLimit) lead += float(offset);
        // Start and distance cancel out, so the train begins where it was placed. For a length of
        // 10000 without offset, pathStart lies 4600 ahead along the look axis, distance is 4600
        // and pathLength is 14600.
        train->distance = lead;
        train->pathLength = float(length) + lead;
        train->pathStart = body.pos + look * lead;
    }

    // Immovable: contacts see its velocity, but it is never integrated.
    SetUpImmovableSlotBody(object, object->model, CubeBox(kShapeHalfSize));
    body.angVel = {0, 0, 0};
    // Contacts read this velocity while MoveTrain changes the position itself, so direction and
    // speed must agree in both places.
    body.vel = train->pathLength > 0.0f ? look * -TRAIN_SPEED : VECTOR3{0, 0, -TRAIN_SPEED};
    HULL_SET& shape = body.shape;
    // The polygons are only ever translated, never turned.
    TranslateCollisionPolys(shape.worldPolys, shape.worldPolys ? shape.polyCount : 0, &body.pos);
    return 1;
}

void MoveTrain(WORLD_OBJECT* object)
{
    TRAIN* train = TrainOf(object);
    RIGID_BODY& body = object->body;
    body.prevPos = body.pos;
    if (train->pathLength > 0.0f) {
        // The remainder carries any overshoot into the next lap. A pathLength of 14600 wraps at
        // 19200, which takes 96 s.
        train->distance = std::fmod(train->distance + TRAIN_SPEED * gFrameDt, train->pathLength + TRAIN_LEAD);
        body.pos = train->pathStart - MatrixRow(body.matrix, 2) * train->distance;
    } else {
        body.pos.z -= TRAIN_SPEED * gFrameDt;
        if (body.pos.z < kNoPathWrapBelow) body.pos.z = kNoPathRestart;
    }
    // InitTrain shifted the polygons by the full position; from then on they get only the
    // difference, which includes the jump back at a wrap. A position change that bypasses this
    // step would leave them behind.
    const VECTOR3 moved = body.pos - body.prevPos;
    HULL_SET& shape = body.shape;
    TranslateCollisionPolys(shape.worldPolys, shape.worldPolys ? shape.polyCount : 0, &moved);
    MoveHullSet(&shape, &body.pos, &body.matrix);
    LinkObjectToCell(object);   // bodies and wheels meet it through its grid cell
}

void TrainFrame(WORLD_OBJECT* object)
{
    TRAIN* train = TrainOf(object);
    train->rearWheelTurn = WrapTurn(train->rearWheelTurn - 0.5f * gFrameDt);
    train->frontWheelTurn = WrapTurn(train->frontWheelTurn - 0.3f * gFrameDt);
    for (int i = 0; i < 2; ++i) {
        train->frontWheelPos[i] = TrainPoint(object, train, kFrontWheels[i]);
        train->rearWheelPos[i] = TrainPoint(object, train, kRearWheels[i]);
    }
    const VECTOR3 chimney = TrainPoint(object, train, kChimney);

    train->smokeTimer += gFrameDt;
    if (train->smokeTimer > 0.1f) {
        // Subtracting keeps the remainder, so the average rate holds. At most one puff leaves per
        // frame: after 0.25 s, 0.15 s stays for the next frame.
        train->smokeTimer -= 0.1f;
        // The chimney sits 196 units behind the origin on the look axis, hence further along the
        // path. No smoke appears where the fade is at 0.5 or less.
        if (train->pathLength <= 0.0f || DistanceFade(train->distance + 196.0f, train->pathLength) > 0.5f) {
            const VECTOR3 rise = {0, -350, 0};
            CreateSpark(kSmokeSpark, &chimney, 0.0f, &rise, 0);
        }
    }

    const VECTOR3 at = object->body.pos;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (!p->body) continue;
        const VECTOR3 b = p->body->body.pos;
        const float dz = at.z - b.z;
        // The box lies in world axes and reaches 800 units towards -z but 400 towards +z. Height
        // is not tested.
        if (std::fabs(at.x - b.x) < 400.0f && dz > -400.0f && dz < 800.0f) {
            if (train->hornArmed) {
                PlaySound3D(TRAIN_HORN_SOUND, 0, chimney.x, chimney.y, chimney.z, nullptr, 22050, 127);
                train->hornArmed = 0;
            }
            // Returning before the last line keeps the horn disarmed until a frame finds no car in
            // the box, so it sounds once per approach.
            return;
        }
    }
    train->hornArmed = 1;
}

bool IsTrainFading(const TRAIN* train)
{
    // Both fade zones are 2100 units long: with a pathLength of 14600 they cover distances below
    // 2100 and from 17100 to the wrap at 19200.
    return train->pathLength > 0.0f &&
           (train->distance < 2100.0f || train->distance > train->pathLength + 2500.0f);
}

void DrawTrain(WORLD_OBJECT* object)
{
    TRAIN* train = TrainOf(object);
    const bool fading = IsTrainFading(train);
    const VECTOR3 look = MatrixRow(object->body.matrix, 2);
    FADE_PLANE_STATE saved;
    PushFadePlane(&saved, fading ? train->pathLength : 0.0f, &train->pathStart, &look);
    const uint32_t envBefore = object->renderFlags & kEnvCamera;
    if (fading) {
        gSilhouetteMode = 1;
        DrawTrainPass(object, true);
        gSilhouetteMode = 0;
    }
    DrawTrainPass(object, false);
    // Only this one bit is restored, so the drawn flag set during the passes survives.
    object->renderFlags = (object->renderFlags & ~kEnvCamera) | envBefore;
    PopFadePlane(&saved);
}
