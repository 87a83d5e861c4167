/*
 * Runs sprinklers, the hoses that throttle them and free-standing spray jets. The init functions
 * fill the object's data and install its callbacks, and sprinklers and hoses also become immovable
 * polygon bodies. A hose searches the object list from its move callback until it finds its
 * sprinkler; a touch then only resets that sprinkler's pressure timer, and the sprinkler's next
 * move step turns this into falling pressure, which scales turn, swing, click volume and spark
 * speed. Sparks are made in the move step but depend on the drawn mark left by the draw callbacks,
 * so an unseen object emits none.
 */
#include "objects/sprinkler.h"

#include <cmath>

#include "audio/sound_events.h"
#include "level/models.h"
#include "level/visiboxes.h"
#include "objects/object_frame.h"
#include "objects/objects_services.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/rigid_body.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/session_state.h"
#include "scene/scene_services.h"
#include "scene/sphere_tree.h"

namespace {

constexpr float kHeadHeight = 38.0f;
constexpr float kTurnRate = 0.2f;          // revolutions a second at full pressure
constexpr float kSwingAmplitude = 0.04f;   // revolutions at full pressure
constexpr float kPressureRate = 0.5f;      // per second, down and up
constexpr int32_t kSprayA = 21, kSprayB = 22, kJetA = 23, kJetB = 24;
constexpr float kJetEmitInterval = 0.01f;
constexpr float kJetViewRadius = 768.0f;

SPRINKLER_DATA* SprinklerOf(WORLD_OBJECT* o) { return static_cast<SPRINKLER_DATA*>(o->data); }
HOSE_DATA* HoseOf(WORLD_OBJECT* o) { return static_cast<HOSE_DATA*>(o->data); }
const HOSE_DATA* HoseOf(const WORLD_OBJECT* o) { return static_cast<const HOSE_DATA*>(o->data); }
JET_DATA* JetOf(WORLD_OBJECT* o) { return static_cast<JET_DATA*>(o->data); }

// Massless and unmoving, colliding with objects through the model slot's
// polygons placed at the object's pose; the object takes the next negative id.
int MakeImmovablePolyBody(WORLD_OBJECT* object, int32_t slot)
{
    const float r = gObjectModels[slot].model.radius;
    if (!SetUpImmovableSlotBody(object, slot, CubeBox(r))) return 0;
    RIGID_BODY& body = object->body;
    body.vel = body.angVel = {0, 0, 0};
    HULL_SET& shape = body.shape;
    // The polygons are placed once, here, because the body does not move afterwards. This needs
    // the final matrix and position already in the body.
    if (shape.worldPolys) TransformCollisionPolys(shape.worldPolys, shape.polyCount, &body.matrix, &body.pos);
    // The counter is lowered before it is read: from -5 the object gets -6. LinkHoseToSprinkler
    // later copies this id, so it must not change once the object is in play.
    object->id = --gNextNegativeObjectId;
    LinkObjectToCell(object);   // bodies meet it through its grid cell
    return 1;
}

// Throws three sparks of each type from a point just off the head's pivot. One random factor
// scales the whole velocity, so sparks differ in reach but not in direction. At pressure 0.5 and a
// draw of 0.5, f = (0.4 + 0.2) * 0.5 = 0.3, giving -390 along row 1 and -600 along row 2.
void Spray(const SPRINKLER_DATA* s)
{
    const VECTOR3 h1 = MatrixRow(s->headMatrix, 1), h2 = MatrixRow(s->headMatrix, 2);
    const VECTOR3 at = s->headPosition + h1 * 8.0f - h2 * 24.0f;
    for (int k = 0; k < 6; ++k) {
        const float f = (ks::gPresentationRandom.Unit() * 0.8f + 0.2f) * s->pressure;
        const VECTOR3 v = (h1 * -1300.0f - h2 * 2000.0f) * f;
        CreateSpark(k % 2 == 0 ? kSprayB : kSprayA, &at, 0.0f, &v, 0);
    }
}

} // namespace

int InitSprinkler(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    object->renderFlags &= ~0x20u;   // no mirror reflection
    object->onMove = MoveSprinkler;
    object->onDraw = DrawSprinkler;
    SPRINKLER_DATA* s = SprinklerOf(object);
    *s = SPRINKLER_DATA{};
    const bool alt = gSession.levelIndex == SPRINKLER_ALT_LEVEL;
    s->baseModel = AcquireObjectModel(alt ? SPRINKLER_ALT_BASE_MODEL : SPRINKLER_BASE_MODEL, true, 0);
    // Without its base there is no body to build: the sprinkler is refused.
    if (s->baseModel < 0) return 0;
    // A missing head is tolerated: the slot stays negative and DrawSprinkler skips that part,
    // while the base still gives the body.
    s->headModel = AcquireObjectModel(alt ? SPRINKLER_ALT_HEAD_MODEL : SPRINKLER_HEAD_MODEL, true, 0);

    // With +Y down, subtracting along row 1 puts the pivot above the base. It is worked out once,
    // as the base stays put.
    s->headPosition = object->body.pos - MatrixRow(object->body.matrix, 1) * kHeadHeight;
    s->headMatrix = object->body.matrix;
    // A random start keeps several sprinklers from turning in step.
    s->phase = ks::gPresentationRandom.Unit();
    s->link = ObjectRecordParam(record, 0);
    s->soundArmed = 0;
    s->pressure = 1.0f;
    // Starting beyond SPRINKLER_HOSE_HOLD means the pressure does not drop before a hose has been
    // touched.
    s->pressureTimer = 1.0f;
    s->swingPhase = 0.0f;
    return MakeImmovablePolyBody(object, s->baseModel);
}

void MoveSprinkler(WORLD_OBJECT* object)
{
    SPRINKLER_DATA* s = SprinklerOf(object);
    const float dt = gFrameDt;
    s->pressureTimer = std::fmin(s->pressureTimer + dt, 1.0f);
    // One touch costs about 0.2 s * 0.5 = 0.1 of pressure before it climbs back. Repeated touches
    // keep the timer low, and full pressure sinks to the 0.2 floor in about 1.6 s. A step may
    // overshoot either limit slightly; at the top the last branch snaps it back to 1.
    if (s->pressureTimer < SPRINKLER_HOSE_HOLD) {
        if (s->pressure > SPRINKLER_LOW_PRESSURE) s->pressure -= kPressureRate * dt;
    } else if (s->pressure < 1.0f) {
        s->pressure += kPressureRate * dt;
    } else {
        s->pressure = 1.0f;
    }

    s->phase -= kTurnRate * dt * s->pressure;
    // Lower pressure makes the swing faster but narrower. The rate factor is 1 at full pressure
    // and 2.6 at 0.2, while the amplitude below shrinks from 0.04 to 0.008 revolutions, that is
    // from 14.4 to about 2.9 degrees.
    s->swingPhase += (1.5f - s->pressure) * 2.0f * SPRINKLER_SWING_RATE * dt;
    const float g = std::sin(s->swingPhase) * s->pressure * kSwingAmplitude;
    const float a = (s->phase + g) * kTwoPi;
    const float c = std::cos(a), sn = std::sin(a);
    const MATRIX3 r = {{{c, 0, sn}, {0, 1, 0}, {-sn, 0, c}}};
    // The head matrix is rebuilt from the base's matrix each step, so rounding errors do not add
    // up over time.
    RotateMatrix(&object->body.matrix, &r, &s->headMatrix);

    // Sparks come on every step in which the swing falls, but the click only on the first, because
    // it disarms itself. A step that does not fall arms it again, and that test needs
    // previousSwing before it is overwritten.
    if (s->previousSwing > g) {   // the head swings back
        if (s->soundArmed) {
            s->soundArmed = 0;
            const VECTOR3& h = s->headPosition;
            PlaySound3D(SPRINKLER_CLICK_SOUND, 0, h.x, h.y, h.z, nullptr, 22050, int32_t(s->pressure * 127.0f));
        }
        if (IsObjectDrawn(object)) Spray(s);
    }
    if (!(g < s->previousSwing)) s->soundArmed = 1;
    s->previousSwing = g;
}

void DrawSprinkler(WORLD_OBJECT* object)
{
    SPRINKLER_DATA* s = SprinklerOf(object);
    bool drawn = false;
    if (s->baseModel >= 0)
        drawn |= DrawModelCulled(&object->body.matrix, &object->body.pos, &gObjectModels[s->baseModel].model,
                                 object->envColour, object->envOffsetU, object->envOffsetV, object->envScale,
                                 object->renderFlags, false) != 0;
    if (s->headModel >= 0)
        drawn |= DrawModelCulled(&s->headMatrix, &s->headPosition, &gObjectModels[s->headModel].model,
                                 object->envColour, object->envOffsetU, object->envOffsetV, object->envScale,
                                 object->renderFlags, false) != 0;
    // Either part being visible counts, and the mark is cleared when neither is, which stops the
    // spray in MoveSprinkler.
    if (drawn) object->renderFlags |= OBJECT_RENDER_DRAWN;
    else object->renderFlags &= ~OBJECT_RENDER_DRAWN;
}

int InitHose(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    object->renderFlags &= ~0x20u;
    object->onMove = LinkHoseToSprinkler;
    HOSE_DATA* h = HoseOf(object);
    *h = HOSE_DATA{ObjectRecordParam(record, 0), 0, 0};
    if (TakeObjectStockModel(object, SPRINKLER_HOSE_MODEL) < 0) return 0;
    return MakeImmovablePolyBody(object, object->model);
}

// Searching from the move step lets hose and sprinkler be created in either order. Once linked,
// the hose never searches again, even if its sprinkler disappears.
void LinkHoseToSprinkler(WORLD_OBJECT* hose)
{
    HOSE_DATA* h = HoseOf(hose);
    if (h->linked) return;
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == OBJECT_TYPE_SPRINKLER && o->data && SprinklerOf(o)->link == h->link) {
            h->linked = 1;
            h->sprinklerId = o->id;
            return;
        }
}

WORLD_OBJECT* FindHoseSprinkler(const WORLD_OBJECT* hose)
{
    const HOSE_DATA* h = hose->data ? HoseOf(hose) : nullptr;
    if (!h || !h->linked) return nullptr;
    WORLD_OBJECT* s = FindObjectById(h->sprinklerId);
    // Type and data are checked again after the lookup, so an id that now leads to another kind of
    // object gives null.
    return s && s->type == OBJECT_TYPE_SPRINKLER && s->data ? s : nullptr;
}

void TouchSprinklerHose(WORLD_OBJECT* hose)
{
    if (WORLD_OBJECT* s = FindHoseSprinkler(hose)) SprinklerOf(s)->pressureTimer = 0.0f;
}

int InitSprayJet(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*)
{
    object->onDraw = DrawSprayJet;
    object->onMove = MoveSprayJet;
    JET_DATA* j = JetOf(object);
    const VECTOR3 p = object->body.pos;
    const float box[6] = {p.x - 64.0f, p.x + 64.0f, p.y - 64.0f, p.y + 256.0f, p.z - 64.0f, p.z + 64.0f};
    *j = JET_DATA{GetVisiboxMask(box), 0.0f};
    return 1;
}

void DrawSprayJet(WORLD_OBJECT* object)
{
    // Any bit shared by the two masks leaves the jet unmarked, and without the mark MoveSprayJet
    // emits nothing.
    if (JetOf(object)->zoneMask & gCameraVisiboxMask) return;
    float depth = 0.0f;
    if (TestSphereInView(&object->body.pos, &depth, kJetViewRadius) != 0) object->renderFlags |= OBJECT_RENDER_DRAWN;
}

void MoveSprayJet(WORLD_OBJECT* object)
{
    if (!IsObjectDrawn(object)) return;
    JET_DATA* j = JetOf(object);
    j->emitTimer -= gFrameDt;
    if (j->emitTimer > 0.0f) return;
    // Adding the interval instead of resetting keeps the remainder: 0.002 left and a 0.005 step
    // give -0.003, a spark, then 0.007 to wait.
    j->emitTimer += kJetEmitInterval;
    const int32_t type = ks::gPresentationRandom.Next() % 2 ? kJetB : kJetA;
    const float speed = ks::gPresentationRandom.Unit() * 0.2f + 1.2f;
    // The heading varies from -0.035 to 0.025 revolutions, about -12.6 to 9 degrees around world
    // -Z. At angle 0 and speed 1.3 the velocity is (0, -650, -390), upwards because +Y is down.
    const float a = (ks::gPresentationRandom.Unit() * 0.06f - 0.035f) * kTwoPi;
    const VECTOR3 v = VECTOR3{300.0f * std::sin(a), -500.0f, -300.0f * std::cos(a)} * speed;
    CreateSpark(type, &object->body.pos, 0.0f, &v, 0);
}
