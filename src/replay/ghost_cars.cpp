// The ghost lap's capture and the ghost car that shows the stored lap.
#include "replay/ghost_cars.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "objects/world_object.h"
#include "physics/car_record.h"
#include "physics/car_setup.h"
#include "physics/car_wheels.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"

bool gGhostsEnabled = false;
bool gGhostValid = false;
PLAYER_SLOT* gGhostCar = nullptr;
// Index into the stored samples where the last search ended. It is kept between frames so that
// UpdateGhostCar usually moves only a step or two.
int32_t gGhostCursor = 0;

namespace {

// Compared with a squared length, so the allowed distance is about 31.6 units.
constexpr float kKeepDistanceSquared = 1000.0f;
constexpr float kKeepQuatDot = 0.6f;
constexpr float kWheelSpeedScale = 22.5f;

// Cuts toward zero and limits to the range of T: for int8_t, 130 gives 127 and -3.7 gives -3; NaN
// gives 0. The limits go through float, which holds those of int8_t and int16_t exactly but not
// those of wider types.
template <typename T>
T Truncated(float v)
{
    const float lo = float(std::numeric_limits<T>::min()), hi = float(std::numeric_limits<T>::max());
    if (!(v == v)) return 0;
    return T(std::trunc(std::clamp(v, lo, hi)));
}

VECTOR3 SamplePosition(const GHOST_SAMPLE& s) { return {float(s.pos[0]), float(s.pos[1]), float(s.pos[2])}; }

// a x 0.01 x (1 - f) + b x 0.01 x f, normalised when not too short.
QUAT BlendedQuat(const GHOST_SAMPLE& a, const GHOST_SAMPLE& b, float f)
{
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = GhostQuatComponent(a.quat[i]) * (1.0f - f) + GhostQuatComponent(b.quat[i]) * f;
    const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
    if (length > 0.00001f)
        for (float& v : c) v /= length;
    return {c[0], c[1], c[2], c[3]};
}

// How far t lies from a's time toward b's: 0 when their times do not differ.
float Fraction(uint32_t t, const GHOST_SAMPLE& a, const GHOST_SAMPLE& b)
{
    const float span = float(uint32_t(b.timeMs - a.timeMs));
    // Also covers a pair made of the same sample twice, which would otherwise divide by zero.
    if (!(span > 0.00001f)) return 0.0f;
    // Signed, so the result may leave 0..1: with a at 1000 and b at 1200, a time of 1250 gives
    // 1.25. CaptureGhostSample uses this to look ahead; UpdateGhostCar clamps it.
    return (float(int64_t(t) - int64_t(a.timeMs))) / span;
}

// A null player counts as timed, so the ghost still runs when there is no viewed player.
bool LapCounts(const PLAYER_SLOT* player) { return !player || player->progress.timingPending == 0; }

// The ghost's car: its own when installed, else the fallback; -1 when neither is.
int32_t ShownGhostCar(int32_t car)
{
    if (IsCarInstalled(car)) return car;
    return IsCarInstalled(GHOST_FALLBACK_CAR) ? GHOST_FALLBACK_CAR : -1;
}

// Expects the body's matrix, position and velocity to be those of this frame already, since wheel
// places and spin are derived from them.
void PoseGhostWheels(CAR& car, const GHOST_SAMPLE& a)
{
    const RIGID_BODY& b = car.body->body;
    const VECTOR3 look = MatrixRow(b.matrix, 2);
    const float dt = gFrameDt;
    float spinSum = 0.0f;
    for (int32_t i = 0; i < CAR_WHEEL_COUNT; ++i) {
        WHEEL& w = car.wheels[i];
        w.suspPos = 0.0f;
        // Undoes the factor 5 of QuantiseGhostSample, so steering returns in steps of 0.2, on the
        // first two wheels only. It comes from the earlier sample alone and is not blended.
        w.steerAngle = i < 2 ? float(a.steer) * 0.2f : 0.0f;
        w.prevCentre = w.centre;
        w.centre = TransformPoint(b.matrix, b.pos, car.wheelRest[i]);
        // Forward speed over radius, as for a wheel rolling without slip; a radius of zero gives
        // no spin instead of a division by zero.
        const float spin = w.radius > 0.0f ? DotProduct(b.vel, look) / w.radius : 0.0f;
        w.spinVel = spin;
        w.spinAngle = WrapTurns(w.spinAngle + spin * dt);
        w.matrix = TurnedAboutY(w.steerAngle, b.matrix);
        w.visualMatrix = TurnedAboutX(w.spinAngle, w.matrix);
        spinSum += spin;
    }
    car.wheelSpeed = kWheelSpeedScale * spinSum;
}

} // namespace

// Positions lose their fraction and stop at the 16-bit limits. Rotation parts are kept in
// hundredths, so 0.707 is stored as 70 and read back as 0.70. Steering is taken from the first
// wheel.
GHOST_SAMPLE QuantiseGhostSample(const CAR& car, uint32_t timeMs)
{
    GHOST_SAMPLE s = {};
    s.timeMs = timeMs;
    s.steer = Truncated<int8_t>(5.0f * car.wheels[0].steerAngle);
    const RIGID_BODY& b = car.body->body;
    s.pos[0] = Truncated<int16_t>(b.pos.x);
    s.pos[1] = Truncated<int16_t>(b.pos.y);
    s.pos[2] = Truncated<int16_t>(b.pos.z);
    const float q[4] = {b.quat.x, b.quat.y, b.quat.z, b.quat.w};
    for (int i = 0; i < 4; ++i) s.quat[i] = Truncated<int8_t>(100.0f * q[i]);
    return s;
}

float GhostQuatComponent(int8_t stored) { return float(stored) * 0.01f; }

bool CaptureGhostSample(CAR* car)
{
    if (!gGhostsEnabled || !car || !car->body) return false;
    if (!LapCounts(car->body->owner)) return false;
    GHOST_INFO& info = *gGhostBuffers.recording;
    GHOST_SAMPLE* samples = gGhostBuffers.recordingSamples;
    const int32_t n = std::clamp(info.sampleCount, 0, GHOST_SAMPLE_COUNT);
    if (n >= GHOST_SAMPLE_COUNT) return false;
    // Sets the shortest spacing between samples; the test further down can make the gaps longer,
    // so playback has to go by the stored times and not by index.
    if (n > 0 && uint32_t(gRaceClockMs - samples[n - 1].timeMs) < GHOST_SAMPLE_SPACING_MS) return false;
    // Written before it is known whether it stays. As long as sampleCount is unchanged, the entry
    // lies past the end and the next capture overwrites it.
    samples[n] = QuantiseGhostSample(*car, gRaceClockMs);
    if (n > 1) {
        // Dropped while the last two kept samples carry on to it.
        const GHOST_SAMPLE& a = samples[n - 2];
        const GHOST_SAMPLE& b = samples[n - 1];
        // The fraction is above 1, so the last two samples are carried forward. With times 1000
        // and 1200, a capture at 1500 gives 2.5; x values of 100 and 140 then predict 200.
        const float f = Fraction(samples[n].timeMs, a, b);
        const VECTOR3 pa = SamplePosition(a), pb = SamplePosition(b);
        const VECTOR3 predicted = pa + (pb - pa) * f;
        // Measured against the car's exact position, not the rounded one just stored.
        const VECTOR3 off = predicted - car->body->body.pos;
        const QUAT q = BlendedQuat(a, b, f);
        const QUAT& actual = car->body->body.quat;
        const float dot = q.x * actual.x + q.y * actual.y + q.z * actual.z + q.w * actual.w;
        // The sample is dropped only if both position and rotation are predicted well enough; a
        // car that turns on the spot is still recorded.
        if (DotProduct(off, off) < kKeepDistanceSquared && dot > kKeepQuatDot) return false;
    }
    info.sampleCount = n + 1;
    return true;
}

void RecordGhostLapEndSample(PLAYER_SLOT* player)
{
    if (!gGhostsEnabled || !player) return;
    GHOST_INFO& info = *gGhostBuffers.recording;
    // Set even when the sample itself cannot be added below, because KeepLapAsGhost returns this
    // time.
    info.lapTimeMs = uint32_t(player->car.lastLapMs);
    const int32_t n = info.sampleCount;
    // The sample takes the lap time: the closing entry, which holds it too, follows it.
    if (n < 0 || n >= GHOST_SAMPLE_COUNT || !LapCounts(player) || player->car.lastLapMs < 0 || !player->car.body)
        return;
    // Skips the spacing and prediction tests, so the end of the lap is kept however close the
    // previous sample is.
    gGhostBuffers.recordingSamples[n] = QuantiseGhostSample(player->car, uint32_t(player->car.lastLapMs));
    info.sampleCount = n + 1;
}

uint32_t KeepLapAsGhost()
{
    GHOST_BUFFERS& g = gGhostBuffers;
    if (!gGhostsEnabled || g.recording->sampleCount < 1 || !gSession.trialGhost) return 0;
    // Only pointers change places, so no samples are copied. The old ghost's buffers become the
    // recording ones and keep their old count until SetRecordingGhostOwner sets it to 0.
    std::swap(g.recording, g.stored);
    std::swap(g.recordingSamples, g.storedSamples);
    const int32_t count = g.stored->sampleCount;
    // The closing entry lies one past the counted samples and is left out when the array is full.
    if (count >= 0 && count < GHOST_SAMPLE_COUNT) g.storedSamples[count].timeMs = g.stored->lapTimeMs;
    gGhostValid = true;
    return g.stored->lapTimeMs;
}

void ResetGhostRecords()
{
    for (GHOST_INFO* info : {gGhostBuffers.stored, gGhostBuffers.recording}) {
        *info = GHOST_INFO{};
        info->lapTimeMs = GHOST_EMPTY_LAP_MS;
    }
    // The stored record keeps one blank sample at time 0 and its closing entry behind it, so code
    // that reads the first sample finds defined values.
    gGhostBuffers.stored->sampleCount = 1;
    gGhostBuffers.storedSamples[0] = GHOST_SAMPLE{};
    gGhostBuffers.storedSamples[1] = GHOST_SAMPLE{};
    gGhostBuffers.storedSamples[1].timeMs = GHOST_EMPTY_LAP_MS;
    RemoveGhostCar();
    gGhostValid = false;
    gGhostCursor = 0;
}

// Forgets a ghost car whose slot something else freed.
static void ForgetFreedGhostCar()
{
    // Compares addresses while walking the live list, so a pointer to a freed slot is never
    // followed. The type test catches a slot that has since been given to another kind of player.
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p == gGhostCar && p->type == PLAYER_GHOST) return;
    gGhostCar = nullptr;
}

void RemoveGhostCar()
{
    // Has to come first, or RemovePlayer could be called on a slot that now belongs to someone
    // else.
    ForgetFreedGhostCar();
    if (gGhostCar) RemovePlayer(gGhostCar);
    gGhostCar = nullptr;
}

PLAYER_SLOT* SpawnGhostCar()
{
    if (!gGhostValid || !gGhostsEnabled) return nullptr;
    const GHOST_INFO& info = *gGhostBuffers.stored;
    const GHOST_SAMPLE& first = gGhostBuffers.storedSamples[0];
    gGhostCursor = 0;
    const VECTOR3 position = SamplePosition(first);
    const QUAT q = {GhostQuatComponent(first.quat[0]), GhostQuatComponent(first.quat[1]),
                    GhostQuatComponent(first.quat[2]), GhostQuatComponent(first.quat[3])};
    MATRIX3 orientation;
    QuaternionToMatrix(&q, &orientation);
    const int32_t car = ShownGhostCar(info.carIndex);
    if (car < 0) {
        // With no car to show, a ghost left from an earlier spawn is taken away too.
        RemoveGhostCar();
        return nullptr;
    }
    ForgetFreedGhostCar();
    if (gGhostCar) {
        // An existing ghost is reused, and its setup is repeated only when the car differs.
        // Placing follows the setup, so the start pose is what remains.
        if (gGhostCar->car.carInfoIndex != car) SetupCarFromInfo(gGhostCar, car);
        PlaceCar(&gGhostCar->car, &position, &orientation);
    } else {
        gGhostCar = CreatePlayer(PLAYER_GHOST, CONTROL_SOURCE_NONE, car, &position, &orientation);
        if (!gGhostCar) return nullptr;
    }
    gGhostCar->car.lapStartMs = int32_t(gWallTimeMs);
    gGhostCar->car.lapTimeMs = 0;
    gGhostCar->progress.backwardCrossing = 0;
    // Copies the full array, so the slot's name must be at least as long as the record's. The line
    // after it ends the name even if the record had no terminator.
    std::memcpy(gGhostCar->playerName, info.playerName, sizeof info.playerName);
    gGhostCar->playerName[sizeof info.playerName - 1] = 0;
    return gGhostCar;
}

void SetRecordingGhostOwner(int32_t car, const char* playerName)
{
    if (!gGhostsEnabled) return;
    GHOST_INFO& info = *gGhostBuffers.recording;
    info.carIndex = car;
    // Clearing the array first guarantees a terminator, because strncpy adds none when the name
    // fills all the bytes it may write.
    std::memset(info.playerName, 0, sizeof info.playerName);
    if (playerName) std::strncpy(info.playerName, playerName, sizeof info.playerName - 1);
    info.sampleCount = 0;
}

void UpdateGhostCar(CAR* car)
{
    if (!car || !car->body) return;
    const GHOST_SAMPLE* s = gGhostBuffers.storedSamples;
    // At least one sample is assumed, so the indices below stay valid even for a count of 0.
    const int32_t n = std::clamp(gGhostBuffers.stored->sampleCount, 1, GHOST_SAMPLE_COUNT);
    // The ghost waits at the start while the player's lap does not count.
    const uint32_t t = LapCounts(gViewPlayer) ? gRaceClockMs : 0;

    int32_t& c = gGhostCursor;
    // The stored lap may have changed since the last frame, so the old cursor is brought into
    // range first. The search runs both ways, because the clock goes back when a lap restarts.
    c = std::clamp(c, 0, n - 1);
    while (c > 0 && t < s[c].timeMs) --c;
    while (c < n - 1 && t > s[c + 1].timeMs) ++c;
    int32_t ia = c, ib = c + 1;
    if (n == 1) ia = ib = 0;
    else if (c > n - 2) {
        // Past the last sample the final pair is used. With times 0, 200 and 500, a clock of 350
        // blends the last two by 0.5; at 600 the fraction is 1.33, which the clamp turns into 1,
        // so the ghost stays at its last place.
        c = n - 1;
        ia = n - 2;
        ib = n - 1;
    }
    const GHOST_SAMPLE& a = s[ia];
    const GHOST_SAMPLE& b = s[ib];
    const float f = std::clamp(Fraction(t, a, b), 0.0f, 1.0f);

    RIGID_BODY& body = car->body->body;
    // Saved before the new position is set, as the velocity comes from the difference.
    body.prevPos = body.pos;
    const VECTOR3 pa = SamplePosition(a), pb = SamplePosition(b);
    body.pos = pa + (pb - pa) * f;
    const float dt = gFrameDt;
    const VECTOR3 moved = body.pos - body.prevPos;
    // A frame without elapsed time gives zero velocity instead of a division by zero.
    body.vel = dt > 0.00001f ? VECTOR3{moved.x / dt, moved.y / dt, moved.z / dt} : VECTOR3{0.0f, 0.0f, 0.0f};
    body.quat = BlendedQuat(a, b, f);
    QuaternionToMatrix(&body.quat, &body.matrix);
    // Comes last because the wheels read the matrix, position and velocity set above.
    PoseGhostWheels(*car, a);
}
