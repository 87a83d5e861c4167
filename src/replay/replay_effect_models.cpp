/*
 * Sets the vertex swirl of the aura shells from the playback time and runs each aura's own
 * animation on top. GetEffectShell finds the shell inside an object's private data by its type,
 * and the two accessors and the animation pass all go through it. AnimateReplayEffectModels walks
 * the live object list, writes the spins first, then reseeds the presentation random numbers and
 * calls the type's animation.
 */
#include "replay/replay_effect_models.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "objects/car_auras.h"
#include "objects/world_object.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "replay/replay_apply_guard.h"

namespace {

constexpr uint32_t kIdMix = 0x9E3779B9u;
constexpr double kTwoPiDouble = 6.2831854820251465;
constexpr double kTurboSpeedRange = 2.0;
constexpr double kSpeedRange = 5.0;

// One xorshift step: the same input gives the same output, and zero would stay zero.
uint32_t NextSpin(uint32_t s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Takes the low 16 bits to a fraction from 0 up to but not including 1; 0x8000 gives 0.5.
double Unit(uint32_t v) { return double(v & 0xFFFFu) / 65536.0; }

CAR_SHELL* GetEffectShell(WORLD_OBJECT* o)
{
    if (!o->data) return nullptr;
    switch (o->type) {
    case OBJECT_TYPE_ELECTRO_PULSE: return &static_cast<ELECTRO_PULSE*>(o->data)->shell;
    case OBJECT_TYPE_TURBO: return &static_cast<TURBO*>(o->data)->shell;
    case OBJECT_TYPE_ZAP: return &static_cast<ZAP*>(o->data)->shell;
    case OBJECT_TYPE_BOMB_GLOW: return &static_cast<BOMB_GLOW*>(o->data)->shell;
    default: return nullptr;
    }
}

// Three chained draws per vertex give phase, direction and speed, so an extra draw would change
// every later vertex. Speeds run from 1 to below 3 for the turbo and to below 6 otherwise: a
// fraction of 0.5 gives 2.0 or 3.5.
void SetSpins(CAR_SHELL& shell, uint32_t id, int32_t type, double t)
{
    const double range = type == OBJECT_TYPE_TURBO ? kTurboSpeedRange : kSpeedRange;
    uint32_t s = id ^ kIdMix;
    for (int32_t i = 0; i < shell.model.vertexCount; i++) {
        const uint32_t a = NextSpin(s), b = NextSpin(a), c = NextSpin(b);
        s = c;
        const double phase = Unit(a) * kTwoPiDouble;
        const double sign = Unit(b) < 0.5 ? -1.0 : 1.0;
        const double speed = (Unit(c) * range + 1.0) * sign;
        // The remainder is taken in double before narrowing, so a long replay does not cost the
        // angle its precision.
        shell.spins[i].angle = float(std::fmod(speed * t * 0.001 + phase, kTwoPiDouble));
        shell.spins[i].speed = float(speed);
    }
}

} // namespace

MODEL* GetEffectModel(WORLD_OBJECT* object)
{
    CAR_SHELL* shell = object ? GetEffectShell(object) : nullptr;
    return shell ? &shell->model : nullptr;
}

SHELL_SPIN* GetEffectSpins(WORLD_OBJECT* object)
{
    CAR_SHELL* shell = object ? GetEffectShell(object) : nullptr;
    return shell ? shell->spins : nullptr;
}

void AnimateReplayEffectModels(double t)
{
    ReplayApplyGuard guard;
    gFrameDt = 0;
    for (WORLD_OBJECT* o = gObjectList; o;) {
        WORLD_OBJECT* next = o->next;   // the zap ends itself once its car is no longer stunned
        CAR_SHELL* shell = GetEffectShell(o);
        if (shell && shell->spins && shell->model.vertexCount > 0) {
            SetSpins(*shell, uint32_t(o->id), o->type, t);
            // The type's own flicker too comes from the id and the time.
            ks::gPresentationRandom.Seed(NextSpin(uint32_t(o->id) ^ kIdMix) ^ uint32_t(std::clamp(t, 0.0, 4294967295.0)));
            switch (o->type) {
            case OBJECT_TYPE_ELECTRO_PULSE: AnimateElectroPulseShell(o); break;
            case OBJECT_TYPE_TURBO: AnimateTurboEffect(o); break;
            case OBJECT_TYPE_ZAP: AnimateZapEffect(o); break;
            case OBJECT_TYPE_BOMB_GLOW: AnimateBombGlow(o); break;
            }
        }
        o = next;
    }
}
