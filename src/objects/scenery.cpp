/*
 * Sets up and animates six kinds of scenery through pairs of init and frame functions. An init
 * takes its stock model, returns 0 if that fails, and only then fills the object's private data
 * and installs its frame function in onFrame. The boat, radar, balloon and rocking horse work out
 * their pose from stored times and, where needed, a stored base, so rounding does not build up in
 * it. The barrel and the spaceman instead turn the body matrix a little further each time and must
 * re-orthonormalise it.
 */
#include "objects/scenery.h"

#include <cmath>

#include "audio/sound_events.h"
#include "objects/object_frame.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "platform/random.h"
#include "replay/replay_sounds.h"
#include "scene/dynamic_lights.h"

namespace {

constexpr int32_t kBarrelModel = 0, kBoatModel = 21, kRadarModel = 24, kBalloonModel = 25, kHorseModel = 26,
                  kSpacemanModel = 34;
constexpr uint32_t kBoatEnvColour = 0x404080;
constexpr float kBoatBob = 15.0f, kBoatTiltTurns = 1.0f / 90.0f;
constexpr float kRadarTurnsPerSecond = 0.75f;
constexpr float kRadarLightReach = 2500.0f, kRadarConeWidth = 60.0f;
constexpr float kBalloonBob = 16.0f;
constexpr float kHorseRockRate = 4.0f, kHorseLatch = 0.01f, kHorseTilt = 1.0f / 50.0f;
constexpr float kSpacemanTurn = 0.001f;

template <typename T> T* DataOf(WORLD_OBJECT* o) { return static_cast<T*>(o->data); }

float PresentationUnit() { return ks::gPresentationRandom.Unit(); }

void ClearRenderFlags(WORLD_OBJECT* o, uint32_t bits) { o->renderFlags &= ~bits; }

// Takes away `period` until the time is below it (a period of 0 or less leaves it).
float WrapBelow(float time, float period)
{
    // A period of 0 would keep the loop below from ending. Subtracting rather than resetting keeps
    // the remainder, so 4.75 s in a 4.5 s period becomes 0.25 s and the motion does not jump.
    if (!(period > 0.0f)) return time;
    while (time >= period) time -= period;
    return time;
}

void ReplaceOrientation(WORLD_OBJECT* o, const MATRIX3& m) { o->body.matrix = m; }

// One creak of the horse: a replay event of its own unless a caller records
// sounds already, then the sound itself unrecorded.
void Creak(const WORLD_OBJECT* o, int32_t frequency)
{
    const VECTOR3& p = o->body.pos;
    if (gSoundRecordDepth == 0) RecordReplaySound(ROCKING_HORSE_CREAK_SOUND, frequency, 127, p.x, p.y, p.z, -1, 1);
    // Raised around the call so that the sound is not recorded a second time. A count rather than
    // a flag lets this nest inside a caller that has already raised it.
    gSoundRecordDepth++;
    PlaySound3D(ROCKING_HORSE_CREAK_SOUND, 0, p.x, p.y, p.z, nullptr, frequency, 127);
    gSoundRecordDepth--;
}

// Takes a light slot for one of the radar's beams. The pointer is stored in o->lights only on
// success, and RadarFrame tests each entry before it turns the beam.
void AddRadarLight(WORLD_OBJECT* o, int index, int32_t red, int32_t blue)
{
    LIGHT* light = AllocLightSlot();
    if (!light) return;   // it sweeps without this light
    light->position = o->body.pos;
    light->reach = kRadarLightReach;
    light->kind = LIGHT_SPOT_FACING;
    light->coneWidth = kRadarConeWidth;
    light->axes = o->body.matrix;
    light->red = red;
    light->green = 0;
    light->blue = blue;
    // Comes after the placement, reach, cone and colour are filled in, since the derived values
    // are worked out from the light's own fields.
    ComputeLightDerivedFields(light);
    light->flags = LIGHT_WORLD | LIGHT_MODELS;
    o->lights[index] = light;
}

} // namespace

int InitBarrel(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    ClearRenderFlags(o, OBJECT_RENDER_CAMERA_ENV | OBJECT_RENDER_MIRRORED);
    if (TakeObjectStockModel(o, kBarrelModel) < 0) return 0;
    SetObjectNoCollision(o);
    // A parameter of 32768 is one whole turn a tick, and 256 is 1/128 of a turn, about 2.8
    // degrees.
    DataOf<BARREL>(o)->spinRate = float(ObjectRecordParam(record, 0)) / 32768.0f;
    o->onFrame = BarrelFrame;
    return 1;
}

void BarrelFrame(WORLD_OBJECT* o)
{
    if (!IsObjectDrawn(o)) return;
    TurnMatrix(&o->body.matrix, TurnsRotationX(PerTickStep(DataOf<BARREL>(o)->spinRate)));
    // The matrix is its own only record of the angle, so the rounding error of each turn would
    // otherwise pile up and skew the model.
    ReorthonormaliseMatrix(&o->body.matrix);
}

int InitBoat(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    ClearRenderFlags(o, OBJECT_RENDER_MIRRORED);
    o->envColour = kBoatEnvColour;
    // Two boats: a p0 past them would name another object's model.
    const int32_t boat = ObjectRecordParam(record, 0);
    if (boat < 0 || boat >= BOAT_MODEL_COUNT) return 0;
    if (TakeObjectStockModel(o, kBoatModel + boat) < 0) return 0;
    SetObjectNoCollision(o);
    BOAT* b = DataOf<BOAT>(o);
    *b = BOAT{};
    // Height and orientation are kept as placed because BoatFrame writes both afresh from these
    // values instead of adding to the last frame's.
    b->baseY = o->body.pos.y;
    // Each period is drawn separately, so roll, bob and pitch drift apart and two boats seldom
    // move alike. A draw of 0.5 gives a 5 s roll or a 2.5 s bob.
    b->rollPeriod = 4.0f + 2.0f * PresentationUnit();
    b->bobPeriod = 2.0f + PresentationUnit();
    b->pitchPeriod = 4.0f + 2.0f * PresentationUnit();
    b->baseOrientation = o->body.matrix;
    o->onFrame = BoatFrame;
    return 1;
}

void BoatFrame(WORLD_OBJECT* o)
{
    if (!IsObjectDrawn(o)) return;
    BOAT* b = DataOf<BOAT>(o);
    b->rollTime = WrapBelow(b->rollTime + gFrameDt, b->rollPeriod);
    b->bobTime = WrapBelow(b->bobTime + gFrameDt, b->bobPeriod);
    b->pitchTime = WrapBelow(b->pitchTime + gFrameDt, b->pitchPeriod);
    // With a 2.5 s bob period the offset reaches its full 15 units at 0.625 s and is back at 0 at
    // 1.25 s.
    o->body.pos.y = b->baseY + kBoatBob * std::sin(kTwoPi * b->bobTime / b->bobPeriod);
    const float pitch = std::sin(kTwoPi * b->pitchTime / b->pitchPeriod) * kBoatTiltTurns;
    const float roll = std::sin(kTwoPi * b->rollTime / b->rollPeriod) * kBoatTiltTurns;
    MATRIX3 tilt;
    RotationMatrixXYZ(&tilt, pitch, 0.0f, roll);
    // The tilt goes onto a fresh copy of the placed orientation, so it never accumulates.
    MATRIX3 m = b->baseOrientation;
    TurnMatrix(&m, tilt);
    ReplaceOrientation(o, m);
}

int InitRadar(WORLD_OBJECT* o, const OBJECT_INIT_RECORD*)
{
    ClearRenderFlags(o, OBJECT_RENDER_MIRRORED);
    if (TakeObjectStockModel(o, kRadarModel) < 0) return 0;
    SetObjectNoCollision(o);
    DataOf<RADAR>(o)->sweepTime = 0.0f;
    AddRadarLight(o, 0, 0, 512);   // blue
    AddRadarLight(o, 1, 512, 0);   // red
    o->onFrame = RadarFrame;
    return 1;
}

void RadarFrame(WORLD_OBJECT* o)
{
    RADAR* r = DataOf<RADAR>(o);
    r->sweepTime += gFrameDt;
    // The angle comes from the total time alone and replaces the placed orientation: after 2 s the
    // radar has made one and a half turns.
    ReplaceOrientation(o, TurnsRotationY(kRadarTurnsPerSecond * r->sweepTime));
    const VECTOR3 right = MatrixRow(o->body.matrix, 0);
    // The two beams face opposite ways along the radar's right axis. Either light may be absent,
    // and the other still sweeps.
    if (LIGHT* blue = o->lights[0]) SetMatrixRow(blue->axes, 2, right * -1.0f);
    if (LIGHT* red = o->lights[1]) SetMatrixRow(red->axes, 2, right);
}

int InitBalloon(WORLD_OBJECT* o, const OBJECT_INIT_RECORD*)
{
    if (TakeObjectStockModel(o, kBalloonModel) < 0) return 0;
    SetObjectNoCollision(o);
    BALLOON* b = DataOf<BALLOON>(o);
    // A random start below 1 s keeps balloons placed together from floating in step.
    b->floatTime = PresentationUnit();
    b->baseY = o->body.pos.y;
    o->onFrame = BalloonFrame;
    return 1;
}

void BalloonFrame(WORLD_OBJECT* o)
{
    if (!IsObjectDrawn(o)) return;
    BALLOON* b = DataOf<BALLOON>(o);
    b->floatTime += gFrameDt;
    // The seconds are used directly as radians, so one rise and fall takes about 6.3 s.
    o->body.pos.y = b->baseY + kBalloonBob * std::sin(b->floatTime);
}

// The horse keeps its collision class 0 and its body's default switches: it
// has no shape, so nothing meets it.
int InitRockingHorse(WORLD_OBJECT* o, const OBJECT_INIT_RECORD*)
{
    ClearRenderFlags(o, OBJECT_RENDER_MIRRORED);
    if (TakeObjectStockModel(o, kHorseModel) < 0) return 0;
    ROCKING_HORSE* h = DataOf<ROCKING_HORSE>(o);
    h->creakLatch = kHorseLatch;
    h->rockPhase = PresentationUnit();
    h->baseOrientation = o->body.matrix;
    o->onFrame = RockingHorseFrame;
    return 1;
}

void RockingHorseFrame(WORLD_OBJECT* o)
{
    ROCKING_HORSE* h = DataOf<ROCKING_HORSE>(o);
    // At 4 radians a second a full swing lasts about 1.57 s.
    h->rockPhase += kHorseRockRate * gFrameDt;
    const float s = std::sin(h->rockPhase);
    // The latch's sign tells which creak is due and its size is the margin past the middle. Once s
    // rises above 0.01 the forward creak plays and the latch turns to -0.01, so nothing more
    // sounds until s falls below that.
    if (h->creakLatch > 0.0f && s > h->creakLatch) {
        h->creakLatch = -kHorseLatch;
        Creak(o, ROCKING_HORSE_FORWARD_HZ);
    } else if (h->creakLatch <= 0.0f && s < h->creakLatch) {
        h->creakLatch = kHorseLatch;
        Creak(o, ROCKING_HORSE_BACK_HZ);
    }
    // Tested only after the creaks, because returning earlier would silence a horse that is out of
    // view.
    if (!IsObjectDrawn(o)) return;
    MATRIX3 m = h->baseOrientation;
    // The swing peaks at 1/50 of a turn, 7.2 degrees either way from the placed orientation.
    TurnMatrix(&m, TurnsRotationX(s * kHorseTilt));
    ReplaceOrientation(o, m);
}

// There is no private data to fill: the spaceman's whole state is the body matrix that
// SpacemanFrame keeps turning.
int InitSpaceman(WORLD_OBJECT* o, const OBJECT_INIT_RECORD*)
{
    ClearRenderFlags(o, OBJECT_RENDER_MIRRORED);
    if (TakeObjectStockModel(o, kSpacemanModel) < 0) return 0;
    SetObjectNoCollision(o);
    o->onFrame = SpacemanFrame;
    return 1;
}

// A fixed turn per frame, whatever the frame time; re-orthonormalised so that
// hours of small turns leave a pure rotation.
void SpacemanFrame(WORLD_OBJECT* o)
{
    MATRIX3 turn;
    RotationMatrixXYZ(&turn, kSpacemanTurn, kSpacemanTurn, 0.0f);
    TurnMatrix(&o->body.matrix, turn);
    ReorthonormaliseMatrix(&o->body.matrix);
}
