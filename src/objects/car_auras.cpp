/*
 * Builds and runs four effects that wrap a car in a glowing shell. An init checks the owning car,
 * then MakeAura allocates one block for the effect's data and the shell arrays and installs the
 * handlers; two of the effects also take a light and a loop. The frame handlers turn age, timer or
 * remaining stun into one grey level that drives the shell and, where present, the light. The
 * effects meet in the car's own fields: the pulse writes the stun time that a zap lives by, and
 * the turbo writes top speed, grip and downforce, which must be put back when it ends.
 */
#include "objects/car_auras.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "audio/sound_events.h"
#include "objects/object_frame.h"
#include "objects/objects_services.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "physics/segment_queries.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/session_state.h"
#include "replay/replay_services.h"
#include "scene/dynamic_lights.h"
#include "scene/lightning_bolts.h"
#include "scene/scene_services.h"
#include "vehicle/car_info.h"

namespace {

constexpr uint32_t kRenderFlagsOff = 0x1 | 0x8 | 0x20 | 0x200;
constexpr int16_t kShellPage = 85;
constexpr int16_t kBombGlowPage = 87;
constexpr float kLightReach = 768.0f;
constexpr int32_t kElectroLoop = 8;
constexpr int32_t kZapLoop = 9;
constexpr int32_t kTurboLoop = 36;
constexpr int32_t kStunCureSound = 31;
constexpr int32_t kBoltSparkType = 7;
constexpr float kBoltSparkSpread = 200.0f;
constexpr float kTurboGrip = 2.0f;
constexpr float kTurboDownforce = 4.0f;
constexpr float kUpFacing = -0.95f;   // a polygon normal's y below this faces up (+Y is down)
constexpr float kTurboRoofDrop = 6.0f;

// r, cu (in the spins) and cv of each member's swirl.
constexpr CAR_SHELL_STYLE kElectroStyle{kShellPage, 5.0f, 0.09375f, 0.375f};
constexpr CAR_SHELL_STYLE kTurboStyle{kShellPage, 2.0f, 0.0390625f, 0.375f};
constexpr CAR_SHELL_STYLE kZapStyle{kShellPage, 5.0f, 0.09375f, 0.375f};
constexpr CAR_SHELL_STYLE kBombGlowStyle{kBombGlowPage, 5.0f, 0.046875f, 0.140625f};
// The centre v is not part of the style that BuildCarShell stores in the spins: the frame handlers
// hand it to AnimateCarShell each time.
constexpr float kElectroCentreV = 0.375f;
constexpr float kTurboCentreV = 0.625f;
constexpr float kZapCentreV = 0.375f;
constexpr float kBombGlowCentreV = 0.171875f;

// A slot still in the race: a slot that emptied mid-race has type 0.
bool InPlay(const PLAYER_SLOT* p) { return p && p->type != PLAYER_NONE && p->body; }

// Null when the car has no model set. BuildCarShell then makes an empty shell, so the effect still
// runs its course with nothing to draw.
const MODEL* BodyModel(const PLAYER_SLOT* p) { return p->car.modelSet ? p->car.modelSet->bodyModel : nullptr; }

// An unchecked cast: T has to be the struct the object's own init allocated.
template <typename T> T* Data(WORLD_OBJECT* o) { return static_cast<T*>(o->data); }

// The common part of every init: handlers, the block with its header and
// shell, no collision. Null when the block cannot be had.
template <typename T>
T* MakeAura(WORLD_OBJECT* o, PLAYER_SLOT* owner, const CAR_SHELL_STYLE& style, OBJECT_HANDLER frame,
            OBJECT_HANDLER draw)
{
    o->owner = owner;
    o->renderFlags &= ~kRenderFlagsOff;
    o->onFrame = frame;
    o->onDraw = draw;
    const MODEL* body = BodyModel(owner);
    // The header T and the shell's arrays share this block, with the arrays starting right after
    // the header. Their size depends on the body model, so the same model must be given to
    // CarShellArrayBytes and BuildCarShell.
    void* block = std::calloc(1, sizeof(T) + CarShellArrayBytes(body));
    if (!block) return nullptr;
    o->data = block;
    T* d = new (block) T{};
    // The shell keeps raw pointers into the block, so the block must stay at this address for as
    // long as the object lives.
    BuildCarShell(&d->shell, body, static_cast<T*>(block) + 1, style);
    SetObjectNoCollision(o);
    return d;
}

void TakeLight(WORLD_OBJECT* o, const PLAYER_SLOT* owner)
{
    // Running without a light is allowed: the init still succeeds, and the frame handlers test
    // lights[0] before using it. The light starts black, and the handlers later write only their
    // own channels, blue for the pulse, red and green for the turbo, so the others stay 0.
    LIGHT* light = AllocLightSlot();
    if (!light) return;
    light->position = owner->body->body.pos;
    light->reach = kLightReach;
    light->kind = LIGHT_OMNI;
    light->red = light->green = light->blue = 0;
    light->axes = gIdentityMatrix;
    ComputeLightDerivedFields(light);
    light->flags = LIGHT_WORLD | LIGHT_MODELS;
    o->lights[0] = light;
}

void MoveLight(LIGHT* light, const PLAYER_SLOT* owner)
{
    // The derived fields depend on the position, so they are worked out again after each move.
    light->position = owner->body->body.pos;
    ComputeLightDerivedFields(light);
}

// The mask must be a power of two less one to give an even spread: 31 gives 0 to 31, 7 gives 0 to
// 7.
int32_t Flicker(int32_t mask) { return ks::gPresentationRandom.Next() & mask; }

void ReleaseZapSound(ELECTRO_PULSE* d)
{
    // Clearing the pointer makes repeated calls harmless. FindVictims calls this in each frame
    // without a victim, and FreeElectroPulse calls it once more when the object goes.
    if (!d->zapSound) return;
    FreeSoundInstance(d->zapSound);
    d->zapSound = nullptr;
}

void FreeElectroPulse(WORLD_OBJECT* o)
{
    if (o->data) ReleaseZapSound(Data<ELECTRO_PULSE>(o));
}

void SetLoopGain(SOUND_SLOT* slot, int32_t grey)
{
    // Maps grey to hundredths of a decibel below full volume, then to a linear gain. Grey 255
    // gives 0 and gain 1; grey 128 gives 5019 - 10000 = -4981 and a gain of about 0.003; grey 0
    // gives -10000, which is treated as silence. The loop is therefore faint until the grey is
    // near its peak.
    const int32_t millibels = grey * 10000 / 255 - 10000;
    const float gain = millibels > -10000 ? std::pow(10.0f, float(millibels) / 2000.0f) : 0.0f;
    if (SoundInstance* inst = GetSoundInstance(slot)) {
        inst->volume = gain;
        UpdateSoundInstanceMix(slot);
    }
}

// Where a bolt ends on a car: a point of its body frame put in the world.
VECTOR3 BoltEnd(const PLAYER_SLOT* p, VECTOR3 local)
{
    return TransformPoint(p->body->body.matrix, p->car.bodyModelPos, local);
}

void FindVictims(WORLD_OBJECT* o, ELECTRO_PULSE* d, PLAYER_SLOT* owner)
{
    // The list is rebuilt from nothing each frame, so a car that leaves the reach or the line of
    // sight loses its bolt at once. The loop also stops when the arrays are full.
    d->victimCount = 0;
    const VECTOR3 from = owner->body->body.pos;
    const VECTOR3 still{0.0f, 0.0f, 0.0f};
    for (PLAYER_SLOT* v = gPlayerList; v && d->victimCount < ELECTRO_MAX_VICTIMS; v = v->next) {
        if (v == owner || !InPlay(v)) continue;
        const VECTOR3 gap = v->car.bodyModelPos - owner->car.bodyModelPos;
        // Compares squares to avoid a root: a gap of (300, 0, 200) gives 130000, within 147456,
        // while (300, 0, 250) gives 152500 and is skipped. The cheap distance test comes before
        // the line of sight query.
        if (DotProduct(gap, gap) > ELECTRO_PULSE_REACH * ELECTRO_PULSE_REACH) continue;
        const VECTOR3 to = v->body->body.pos;
        if (!LineOfSight(&from, &to)) continue;
        // An exact match with the idle value. A car at 1.2 (stunned) or -1 (recovering) still
        // becomes a victim with a bolt, but its stun is not restarted, so staying near the pulse
        // does not hold a car for good.
        if (v->car.stunTime == STUN_IDLE) {
            const OBJECT_INIT_RECORD zap = PlayerObjectRecord(v, 0);
            CreateObject(&v->body->body.pos, &v->body->body.matrix, OBJECT_TYPE_ZAP, &zap);
            v->car.upTimer = 0.0f;   // just hit
            // AnimateZapEffect destroys its object when it finds no stun left, so this must be set
            // before the new zap's first frame.
            v->car.stunTime = ELECTRO_STUN;
        }
        const int32_t i = d->victimCount;
        d->victims[i] = v;
        d->victimPoints[i] = d->carrierPoints[i] = still;
        // The spark count grows with the frame time and is at least one pair per victim: a frame
        // of 0.02 s gives 2 pairs, one of 0.1 s gives 6.
        const int32_t n = RoundHalfEven(50.0f * gFrameDt + 1.0f);
        for (int32_t k = 0; k < n; ++k) {
            const VECTOR3 a = BoltEnd(v, d->victimPoints[i]), b = BoltEnd(owner, d->carrierPoints[i]);
            CreateSpark(kBoltSparkType, &a, kBoltSparkSpread, &still, 0);
            CreateSpark(kBoltSparkType, &b, kBoltSparkSpread, &still, 0);
        }
        d->victimCount++;
    }
    // The test on zapSound keeps one loop running while victims come and go; without it each frame
    // would start another.
    if (d->victimCount == 0) ReleaseZapSound(d);
    else if (!d->zapSound) PlayCarSoundEvent(kZapLoop, 1, o, &d->zapSound, 22050, 127);
}

// The turbo is over: the car's own top speed, frictions and downforce.
void RestoreCar(PLAYER_SLOT* p)
{
    CAR& car = p->car;
    // The base top speed is kept in the car itself, so it can be restored before the CAR_INFO row
    // is checked. Frictions and downforce need a valid row.
    car.topSpeed = car.baseTopSpeed;
    if (car.carInfoIndex < 0 || car.carInfoIndex >= gCarCount || !gCarInfo) return;
    const CAR_INFO& info = gCarInfo[car.carInfoIndex];
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        WHEEL& w = car.wheels[i];
        w.staticFriction = info.wheel[i].staticFriction;
        w.kineticFriction = info.wheel[i].kineticFriction;
        // In this mode both frictions come from the static one: a static value of 2.0 makes both
        // 2.5, and the kinetic value from CAR_INFO is not used.
        if (gSession.physicsMode == PHYSICS_MODE_RIREZA) w.kineticFriction = w.staticFriction = w.staticFriction * 1.25f;
    }
    car.downforce = info.downforceMod;
}

// The turbo's roof: the vertices of polygons that face up sit 6 units lower
// (a later polygon's mark overwrites an earlier one's).
void DropTurboRoof(CAR_SHELL* shell)
{
    // Works in two passes so that a vertex shared by several upward polygons drops only once. The
    // marks and the moves go to the shell's own vertices, never to the car's body model. Call it
    // once per built shell, as a second call would lower the roof again.
    MODEL& m = shell->model;
    for (int32_t i = 0; i < m.polyCount; ++i) {
        const MODEL_POLY& p = m.polys[i];
        const int32_t up = p.plane[1] < kUpFacing ? 1 : 0;
        // A polygon with fewer than four corners ends at its first null pointer.
        for (int k = 0; k < 4 && p.v[k]; ++k) p.v[k]->shadowMark = up;
    }
    for (int32_t i = 0; i < m.vertexCount; ++i)
        if (m.vertices[i].shadowMark) m.vertices[i].pos[1] += kTurboRoofDrop;
}

PLAYER_SLOT* RecordPlayer(const OBJECT_INIT_RECORD* record) { return record ? record->player : nullptr; }

} // namespace

int32_t ElectroPulseGrey(float age)
{
    // Fades in over the first half second, holds 255, and fades out over the last half second:
    // ages 0.25 and 9.75 both give 128. The lower bound of 0 covers an age past the end.
    if (age < 0.5f) return RoundHalfEven(age * 511.0f);
    if (age <= ELECTRO_PULSE_LIFETIME - 0.5f) return 255;
    return std::max(0, RoundHalfEven((ELECTRO_PULSE_LIFETIME - age) * 511.0f));
}

int32_t TurboGrey(float age, float duration)
{
    // The same shape as the electro pulse with a lower peak of 192: for a duration of 10, ages
    // 0.25 and 9.75 give 96.
    if (age < 0.5f) return RoundHalfEven(age * 384.0f);
    if (age <= duration - 0.5f) return 192;
    return std::max(0, RoundHalfEven((duration - age) * 384.0f));
}

// Falls with the remaining stun: 3 s gives 240, 1.5 s gives 120. A negative time means the car is
// idle or recovering and gives 0.
int32_t ZapGrey(float stunTime) { return stunTime > 0.0f ? RoundHalfEven(stunTime * 80.0f) : 0; }

// Only brightens, reaching 64 at half a second and about 128 when the glow ends.
int32_t BombGlowGrey(float timer) { return RoundHalfEven(timer * 128.0f); }

void StartCarEffectLoop(WORLD_OBJECT* o, PLAYER_SLOT* p, int32_t sound)
{
    if (p && p->body && p->car.soundHandles[0]) PlayCarSoundEvent(sound, 1, p->body, &o->loopSound, 22050, 127);
    else PlaySoundEvent(sound, 1, &o->loopSound, 22050, 127);
}

int InitElectroPulse(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    PLAYER_SLOT* owner = RecordPlayer(record);
    if (!InPlay(owner)) return 0;
    ELECTRO_PULSE* d = MakeAura<ELECTRO_PULSE>(o, owner, kElectroStyle, UpdateElectroPulse, DrawElectroPulse);
    if (!d) return 0;
    o->onFree = FreeElectroPulse;
    // Light and loop are taken after the block, so a failed allocation leaves neither behind.
    TakeLight(o, owner);
    StartCarEffectLoop(o, owner, kElectroLoop);
    return 1;
}

int InitTurbo(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    PLAYER_SLOT* owner = RecordPlayer(record);
    if (!InPlay(owner)) return 0;
    // Set ahead of MakeAura because PlayOwnerSound is handed only the object.
    o->owner = owner;
    // Fired while stunned, the turbo only cures the stun; the shot is spent.
    if (owner->car.stunTime > 0.0f && !gReplayApplyingState) {
        // Skipped while a replay state is being applied: the turbo is then built even if the car
        // is stunned. Returning 0 here means that no turbo object results.
        PlayOwnerSound(o, kStunCureSound, false);
        owner->car.stunTime = 0.0f;
        return 0;
    }
    TURBO* d = MakeAura<TURBO>(o, owner, kTurboStyle, AnimateTurboEffect, DrawCarShell);
    if (!d) return 0;
    // Must be set before the first step or frame, since StepTurbo divides by it and TurboGrey
    // fades against it.
    d->duration = TURBO_DURATION;
    DropTurboRoof(&d->shell);
    // The boost runs in the physics step and owns the age; the frame handler only reads the age
    // for shell and light.
    o->onMove = StepTurbo;
    TakeLight(o, owner);
    StartCarEffectLoop(o, owner, kTurboLoop);
    return 1;
}

int InitZap(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    PLAYER_SLOT* owner = RecordPlayer(record);
    if (!InPlay(owner)) return 0;
    return MakeAura<ZAP>(o, owner, kZapStyle, AnimateZapEffect, DrawCarShell) ? 1 : 0;
}

int InitBombGlow(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    PLAYER_SLOT* owner = RecordPlayer(record);
    if (!InPlay(owner)) return 0;
    return MakeAura<BOMB_GLOW>(o, owner, kBombGlowStyle, AnimateBombGlow, DrawCarShell) ? 1 : 0;
}

void UpdateElectroPulse(WORLD_OBJECT* o)
{
    ELECTRO_PULSE* d = Data<ELECTRO_PULSE>(o);
    PLAYER_SLOT* owner = o->owner;
    const float dt = gFrameDt;
    // Taken before the age advances, so the first frame shows grey 0.
    const int32_t grey = ElectroPulseGrey(d->age);
    AnimateCarShell(&d->shell, dt, kElectroCentreV, grey);
    const bool inPlay = InPlay(owner);
    if (LIGHT* light = o->lights[0]; light && inPlay) {
        MoveLight(light, owner);
        // A quarter of the grey plus flicker: at full grey 63 + 0..31, so 94 at most.
        light->blue = Flicker(31) + (grey >> 2);
    }
    if (o->loopSound) SetLoopGain(o->loopSound, grey);

    d->age += dt;
    if (d->age > ELECTRO_PULSE_LIFETIME || !inPlay) {
        // The block is not to be touched after this call, hence the return. Leaving here also
        // means FindVictims runs only with an owner still in play and stuns nobody in the last
        // frame.
        DestroyObject(o);   // its zap sound goes with it
        return;
    }
    FindVictims(o, d, owner);
}

void DrawElectroPulse(WORLD_OBJECT* o)
{
    DrawCarShell(o);
    const PLAYER_SLOT* owner = o->owner;
    if (!InPlay(owner)) return;
    const ELECTRO_PULSE* d = Data<ELECTRO_PULSE>(o);
    const VECTOR3 look = MatrixRow(owner->body->body.matrix, 2);
    // At the victim's end the bend is 100 units upward, as +Y is down. At the owner's end it is
    // the body's third matrix row scaled by 300, with its y dropped to keep it level.
    const VECTOR3 fromBend{0.0f, -100.0f, 0.0f};
    const VECTOR3 toBend{300.0f * look.x, 0.0f, 300.0f * look.z};
    for (int32_t i = 0; i < d->victimCount; ++i) {
        const PLAYER_SLOT* v = d->victims[i];
        // A slot can empty between the frame that found the victim and this draw, so it is checked
        // again.
        if (!InPlay(v)) continue;
        const VECTOR3 from = BoltEnd(v, d->victimPoints[i]), to = BoltEnd(owner, d->carrierPoints[i]);
        AddLightningBolt(&from, &to, &fromBend, &toBend, 0);
    }
}

void DrawCarShell(WORLD_OBJECT* o)
{
    const PLAYER_SLOT* owner = o->owner;
    if (!InPlay(owner)) return;
    // Every aura's block begins with its shell, or with one float before it.
    CAR_SHELL* shell = nullptr;
    // The shell's offset differs by type, since the turbo has age and duration ahead of it, so the
    // block must be read through its own struct. A new aura drawn by this handler needs a case
    // here.
    switch (o->type) {
    case OBJECT_TYPE_ELECTRO_PULSE: shell = &Data<ELECTRO_PULSE>(o)->shell; break;
    case OBJECT_TYPE_TURBO: shell = &Data<TURBO>(o)->shell; break;
    case OBJECT_TYPE_ZAP: shell = &Data<ZAP>(o)->shell; break;
    case OBJECT_TYPE_BOMB_GLOW: shell = &Data<BOMB_GLOW>(o)->shell; break;
    default: return;
    }
    // Uses the owner's matrix and body model position, which is why the object itself never has to
    // follow the car.
    const int32_t drawn = DrawModelCulled(&owner->body->body.matrix, &owner->car.bodyModelPos, &shell->model,
                                          o->envColour, o->envOffsetU, o->envOffsetV, o->envScale, o->renderFlags,
                                          false);
    if (drawn) o->renderFlags |= OBJECT_RENDER_DRAWN;
    else o->renderFlags &= ~OBJECT_RENDER_DRAWN;
}

void StepTurbo(WORLD_OBJECT* o)
{
    TURBO* d = Data<TURBO>(o);
    PLAYER_SLOT* p = o->owner;
    d->age += gFrameDt;
    if (d->age < d->duration && p && p->type != PLAYER_NONE) {
        CAR& car = p->car;
        // Computed from the base speed each step, so the boost cannot build up: with a base of 40
        // it is 80 at the start, 60 after 5 s and close to 40 at the end.
        car.topSpeed = (2.0f - d->age / d->duration) * car.baseTopSpeed;
        for (WHEEL& w : car.wheels) w.staticFriction = w.kineticFriction = kTurboGrip;
        car.downforce = kTurboDownforce;
        return;
    }
    // Reached when the time is up and also when the slot has emptied, so the turbo values are
    // taken back in both cases.
    if (p) RestoreCar(p);
    DestroyObject(o);
}

void AnimateElectroPulseShell(WORLD_OBJECT* o)
{
    ELECTRO_PULSE* d = Data<ELECTRO_PULSE>(o);
    // Reads the age without advancing it, so the brightness changes only when something else sets
    // the age.
    AnimateCarShell(&d->shell, gFrameDt, kElectroCentreV, ElectroPulseGrey(d->age));
}

void AnimateTurboEffect(WORLD_OBJECT* o)
{
    TURBO* d = Data<TURBO>(o);
    const int32_t grey = TurboGrey(d->age, d->duration);
    AnimateCarShell(&d->shell, gFrameDt, kTurboCentreV, grey);
    LIGHT* light = o->lights[0];
    if (!light || !InPlay(o->owner)) return;
    MoveLight(light, o->owner);
    // At the peak of 192 this is 48 + 0..7. Green follows at half of red, so both channels flicker
    // together.
    light->red = Flicker(7) + (grey >> 2);
    light->green = light->red / 2;
}

void AnimateZapEffect(WORLD_OBJECT* o)
{
    const PLAYER_SLOT* p = o->owner;
    AnimateCarShell(&Data<ZAP>(o)->shell, gFrameDt, kZapCentreV, ZapGrey(p->car.stunTime));
    // The zap keeps no clock of its own: it lasts as long as the owner's stun, and anything that
    // clears the stun, such as firing a turbo, ends it here.
    if (p->car.stunTime <= 0.0f || !InPlay(p)) DestroyObject(o);
}

void AnimateBombGlow(WORLD_OBJECT* o)
{
    BOMB_GLOW* d = Data<BOMB_GLOW>(o);
    AnimateCarShell(&d->shell, gFrameDt, kBombGlowCentreV, BombGlowGrey(d->timer));
    // Advanced after the grey is taken, so the shell starts dark and the object goes in the frame
    // that reaches 1 s.
    d->timer += gFrameDt;
    if (d->timer >= 1.0f || !InPlay(o->owner)) DestroyObject(o);
}
