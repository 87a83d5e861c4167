/*
 * Holds the steps that object inits and updates share. An init takes a model slot and can pass it
 * on to SetUpImmovableSlotBody for collision; an update advances its angles by PerTickStep and
 * turns its matrix. The sound functions work as a pair through loopSound, the one looping slot an
 * object holds, so a running sound has to be stopped before another is started.
 */
#include "objects/object_frame.h"

#include <cmath>

#include "audio/audio_services.h"
#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "level/models.h"
#include "online/online_services.h"
#include "physics/hull_set.h"
#include "physics/rigid_body.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "race/race_services.h"
#include "objects/object_types.h"

// Makes rates independent of the frame length: a rate of 2 over 1/36 s gives 2 * 72 / 36 = 4.
float PerTickStep(float ratePerTick)
{
    return ratePerTick * gFrameDt * OBJECT_TICKS_PER_SECOND;
}

static void TurnsCosSin(float turns, float* c, float* s)
{
    const float a = kTwoPi * turns;
    *c = std::cos(a);
    *s = std::sin(a);
}

MATRIX3 TurnsRotationX(float turns)
{
    float c, s;
    TurnsCosSin(turns, &c, &s);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

MATRIX3 TurnsRotationY(float turns)
{
    float c, s;
    TurnsCosSin(turns, &c, &s);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

MATRIX3 TurnsRotationZ(float turns)
{
    float c, s;
    TurnsCosSin(turns, &c, &s);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

void TurnMatrix(MATRIX3* m, const MATRIX3& r)
{
    // The product goes to a separate matrix because m is also an operand and must not change while
    // it is read.
    MATRIX3 out;
    MultiplyMatrix(&r, m, &out);
    *m = out;
}

static VECTOR3 Normalised(VECTOR3 v)
{
    const float len = std::sqrt(DotProduct(v, v));
    return len > 0.0f ? v * (1.0f / len) : v;
}

// Look keeps its direction and the other two rows are rebuilt around it; the old right row is not
// used at all.
void ReorthonormaliseMatrix(MATRIX3* m)
{
    const VECTOR3 look = Normalised(MatrixRow(*m, 2));
    const VECTOR3 up = Normalised(MatrixRow(*m, 1));
    const VECTOR3 right = CrossProduct(up, look);
    SetMatrixRow(*m, 0, right);
    SetMatrixRow(*m, 1, CrossProduct(look, right));
    SetMatrixRow(*m, 2, look);
}

VECTOR3 ObjectOffsetPoint(const WORLD_OBJECT* o, float x, float y, float z)
{
    return TransformPoint(o->body.matrix, o->body.pos, {x, y, z});
}

int32_t TakeObjectStockModel(WORLD_OBJECT* o, int32_t stockRow, int32_t texturePageBase)
{
    o->model = AcquireObjectModel(stockRow, true, texturePageBase);
    return o->model;
}

void SetObjectNoCollision(WORLD_OBJECT* o)
{
    o->collisionClass = OBJECT_COLLIDE_NONE;
    o->body.bodyCollide = 0;
    o->body.worldCollide = 0;
}

int SetUpImmovableSlotBody(WORLD_OBJECT* o, int32_t slot, const BOUND_BOX& modelBox)
{
    RIGID_BODY& body = o->body;
    body.mass = body.invMass = 0.0f;
    body.inertia = body.invInertia = MATRIX3{};
    // Must follow the zeroing above, or contacts would go on using the old world inertia and could
    // still turn the body.
    TransformInertiaToWorld(&body.invInertia, &body.matrix, &body.invInertiaWorld);
    o->collisionClass = OBJECT_COLLIDE_BODY;
    body.shapeKind = 2;
    body.worldCollide = 0;
    body.bodyCollide = 1;
    // The slot is used as an index without a check, so the caller must have refused a slot of -1
    // first, as InitPlatform does.
    const OBJECT_MODEL& model = gObjectModels[slot];
    HULL_SET& shape = body.shape;
    shape.modelHulls = model.hulls;
    shape.hullCount = model.hullCount;
    shape.modelSpheres = model.spheres;
    shape.sphereCount = model.sphereCount;
    shape.modelPolys = model.polys;
    shape.polyCount = model.polyCount;
    shape.modelBox = modelBox;
    if (!CopyHullSet(&shape)) return 0;
    PlaceHullSet(&shape, &body.pos, &body.matrix);
    MoveHullSet(&shape, &body.pos, &body.matrix);
    return 1;
}

bool IsObjectExcluded(uint32_t exclusions)
{
    const int32_t mode = GetObjectGameMode();
    // Mode 4 tests bit 16. Modes stop at 30 because bit 31 stands for online Stunt Arena, and a
    // shift by a negative count or by 32 and more is undefined.
    if (mode >= 0 && mode < 31 && (exclusions & (1u << mode))) return true;
    return (exclusions & EXCLUDE_ONLINE_STUNT_ARENA) && IsOnlineStuntArenaRace();
}

bool IsReplicatingGameMode()
{
    return gSession.gameMode == 4 || gSession.gameMode == 6 || IsOnlineStuntArenaRace();
}

void SetupObjectReplication(WORLD_OBJECT* o)
{
    if (!IsReplicatingGameMode()) return;
    // The samples are filled from the body's current pose and velocity, so call this once the body
    // has been placed.
    ResetObjectNetSamples(o);
    if (gSession.networkRole == 1) o->onSpare = EmptyCallback;
    else o->followsHost = 1;
}

void StartObjectLoopSound(WORLD_OBJECT* o, int32_t sound)
{
    // The depth is a counter, so the decrement at the end has to be reached on every path; an
    // early return would leave it raised.
    gSoundRecordDepth++;   // the start is not a replay event
    SOUND_SLOT* slot = nullptr;
    const int32_t status = PlaySound3D(sound, 1, o->body.pos.x, o->body.pos.y, o->body.pos.z, &slot, 22050, 127);
    o->loopSound = slot;
    if (status >= 0 && slot) {
        slot->soundType = sound;
        slot->flags |= SOUND_SLOT_HELD;
        slot->owner = o;
        if (SoundInstance* inst = GetSoundInstance(slot)) {
            inst->owner = o;
            inst->velocity[0] = o->body.vel.x;
            inst->velocity[1] = o->body.vel.y;
            inst->velocity[2] = o->body.vel.z;
            UpdateSoundInstance3D(inst, gFrameDt);
        }
        UpdateSoundInstanceMix(slot);
    }
    gSoundRecordDepth--;
}

void StopObjectLoopSound(WORLD_OBJECT* o)
{
    SOUND_SLOT* slot = o->loopSound;
    if (!slot) return;
    auto it = gSoundInstances.find(slot);
    if (it != gSoundInstances.end()) {
        // The voice is stopped before the erase because its id is lost with the instance; an id of
        // 0 means there is no voice to stop.
        if (gAudio && it->second.voiceId != 0) StopVoice(gAudio, it->second.voiceId);
        gSoundInstances.erase(it);
    }
    slot->flags &= ~(SOUND_SLOT_USED | SOUND_SLOT_HELD);
    o->loopSound = nullptr;
}

void EmptyCallback(WORLD_OBJECT*) {}
