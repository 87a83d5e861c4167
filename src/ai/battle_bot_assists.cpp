// The bots' obstacle avoidance and driving assists, inside a controlled step:
// horizontal clearance rays, the wall check with its 12-heading search, the
// wall speed and wall stop rules, and the route assistance that brakes,
// turns and straightens the car body directly. The body's velocity and
// angular velocity are written in world axes, the frame RIGID_BODY keeps them
// in; the velocity's y is never touched.
#include <algorithm>
#include <cmath>

#include "ai/ai_services.h"
#include "ai/battle_bot_controller.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "physics/segment_queries.h"

namespace {

constexpr float kLaneSpread = 42.0f * 1.15f;   // 48.3
constexpr float kClearFraction = 0.995f;

// Unit heading turned by angle from the body's forward row towards its row 0, then flattened. It
// isn't renormalised, so on a pitched body it is shorter than 1 and a ray along it covers less
// ground.
VECTOR3 Direction(const RIGID_BODY& body, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const auto& m = body.matrix.m;
    return {c * m[2][0] + s * m[0][0], 0.0f, c * m[2][2] + s * m[0][2]};
}

// Wraps to -pi..pi, so 3.5 becomes about -2.78 and differences of headings take the short way
// round.
float WrapAngle(float a) { return float(std::remainder(double(a), 2.0 * M_PI)); }

// The positive recoverTime also makes RunBotAssists skip route assistance in the same call. A
// cursor past the path's end falls back to the last node.
void StartWallRecovery(BOT_STATE& state, float lateral)
{
    state.recoverTime = 0.65f;
    state.repathTime = 0.0f;
    state.recoverSteer = lateral < 0.0f ? 1 : -1;
    if (!state.path.empty()) {
        state.avoidNode = state.path[std::min<size_t>(state.pathCursor, state.path.size() - 1)];
        state.avoidTime = 5.0f;
    }
    ++state.replanCount;
}

} // namespace

// Casts three parallel horizontal rays and returns the nearest hit as a fraction of length, 1 when
// clear. Callers multiply by the length to get a distance.
float MeasureBotClearance(const RIGID_BODY& body, VECTOR3 origin, float length, float angle)
{
    const VECTOR3 dir = Direction(body, angle);
    float result = 1.0f;
    for (int i = -1; i <= 1; ++i) {
        const VECTOR3 start{origin.x + float(i) * kLaneSpread * -dir.z, origin.y, origin.z + float(i) * kLaneSpread * dir.x};
        const VECTOR3 end{start.x + length * dir.x, origin.y, start.z + length * dir.z};
        float fraction = 1.0f;
        PLANE plane{};
        ++gNavRayCasts;
        RayCastWorld(&start, &end, &fraction, &plane);
        // Floor-like surfaces don't count, so a ramp ahead isn't taken for a wall.
        if (fraction < 1.0f && !IsFloorLikeNormal(plane.ny)) result = std::min(result, fraction);
    }
    return result;
}

// Needs player.body set. Steering and speed wishes go into the step first, then the body is
// changed directly, with s.speed updated at each change so later rules use the new value.
void RunBotAssists(PLAYER_SLOT& player, BOT_STATE& state, BOT_STEP& s)
{
    RIGID_BODY& body = player.body->body;
    const float fwd = MeasureBotClearance(body, s.position, s.rayLength, 0.0f);
    const float side = MeasureBotClearance(body, s.position, s.rayLength, std::clamp(s.aimAngle, -1.2f, 1.2f));
    // The distance needed grows with speed: 1400 needs 280 + 700 = 980, while 300 gives about 163
    // and is raised to 240.
    const bool blockedAhead = fwd < kClearFraction && fwd * s.rayLength < std::max(s.speed * s.speed / 7000.0f + 0.5f * s.speed, 240.0f);
    const bool blockedAside = side < kClearFraction && side * s.rayLength < std::min(0.4f * s.speed + 160.0f, s.r);

    bool avoided = false, found = true;
    VECTOR3 assistAim = s.aim;
    // assistAim passed the drivable test from groundPos already: the search's
    // heading did, and so did the aim when the step says so.
    bool assistAimTested = s.aimReachable;
    if (blockedAhead || blockedAside) {
        avoided = true;
        found = false;
        assistAimTested = false;
        float best = -10000.0f, bestClear = 0.0f;
        // k = -6 tries the aim itself; -5 to 5 then sweep -1.5 to 1.5 rad in steps of 0.3.
        for (int k = -6; k <= 5; ++k) {
            const float a = k == -6 ? std::clamp(s.aimAngle, -1.5f, 1.5f) : 0.3f * float(k);
            const float clear = MeasureBotClearance(body, s.position, s.rayLength, a);
            // The trial point stays 65 short of the hit, but at least 80 out.
            const float free = std::max(clear * s.rayLength - 65.0f, 80.0f);
            const VECTOR3 dir = Direction(body, a);
            VECTOR3 c{s.groundPos.x + free * dir.x, s.groundPos.y, s.groundPos.z + free * dir.z};
            bool taken = false;
            if (SnapToBattleNav(c) && IsDrivableSegment(s.groundPos, c)) {
                // Closeness to the aim weighs most, yet clearance can win: with the aim at 0,
                // heading 0 at clearance 0.2 scores 2.7, heading 0.6 fully clear about 2.94.
                const float score = 2.5f * std::cos(s.aimAngle - a) + clear - 0.2f * std::fabs(a);
                if (score > best) {
                    best = score;
                    found = true;
                    bestClear = clear;
                    assistAim = c;
                    assistAimTested = true;
                    s.steer = std::clamp(std::atan(2.0f * std::sin(a) / std::max(free, 220.0f) * s.wheelbase) *
                                             s.speedFactor / s.steerScale,
                                         -1.0f, 1.0f);
                    taken = true;
                }
            }
            // A drivable aim with enough room ends the search before the sweep.
            if (k == -6 && taken && (clear >= kClearFraction || clear * s.rayLength > 0.4f * s.speed + 160.0f)) break;
        }
        // Without a usable heading, the tighter of the two first measurements drives the wall
        // rules.
        if (!found) bestClear = std::min(side, fwd);
        // Wall speed and wall stop.
        if (0.28f * s.speed + 80.0f > bestClear * s.rayLength)
            s.targetSpeed = std::min(s.targetSpeed, std::sqrt(std::max(bestClear * s.rayLength - 65.0f, 0.0f) * 6800.0f));
        if (fwd * s.rayLength < 90.0f && s.speed < 180.0f && bestClear < 0.5f) StartWallRecovery(state, s.lateral);
    }

    // Route assistance.
    if (state.recoverTime > 0.0f || player.car.groundContacts < 2 || body.worldContacts != 0 || body.bodyContacts != 0 ||
        body.impactFlag || !(s.speed > 80.0f) || !(body.matrix.m[1][1] > 0.65f))
        return;
    const float dt = s.dt;
    const float heading = std::atan2(s.look.x, s.look.z);
    const float velHeading = std::atan2(body.vel.x, body.vel.z);
    const float drift = WrapAngle(velHeading - heading);
    // Measured along the velocity, not the nose, since a sliding car hits what it moves towards.
    const float travel = MeasureBotClearance(body, s.position, s.rayLength, drift);
    const float maxV = travel < kClearFraction ? WallSpeedLimit(travel * s.rayLength) : s.cap;
    if (s.speed > maxV) {
        const float slowed = std::max(s.speed - 3200.0f * dt, maxV);
        const float scale = slowed / s.speed;
        body.vel.x *= scale;
        body.vel.z *= scale;
        s.speed = slowed;
        s.targetSpeed = std::min(s.targetSpeed, maxV);
        gBotStats.wallBrakingSeconds += dt;
    }
    // Wall braking above stands even when there is no drivable aim to turn to.
    if (!found || !(assistAimTested || IsDrivableSegment(s.groundPos, assistAim))) return;
    const float dx = assistAim.x - s.position.x, dz = assistAim.z - s.position.z;
    const float targetAngle = std::atan2(dx * s.right.x + dz * s.right.z, dx * s.look.x + dz * s.look.z);
    const float dist = std::sqrt(dx * dx + dz * dz);
    const float k = 2.0f * std::sin(targetAngle) / std::max(dist, 220.0f);
    const bool sharp = std::fabs(targetAngle) > 1.5f;
    // Past 1.5 rad the sine falls back towards 0 and would turn least for an aim straight behind,
    // so the rate follows the angle instead.
    const float yaw = std::clamp(sharp ? 1.8f * targetAngle : k * s.speed, -2.6f, 2.6f);
    // The exponential blend keeps the response nearly independent of step length; the clamp limits
    // the change to 16 rad/s per second.
    body.angVel.y += std::clamp((1.0f - std::exp(-14.0f * dt)) * (yaw - body.angVel.y), -16.0f * dt, 16.0f * dt);
    const float driftNext = WrapAngle(yaw * dt + heading - velHeading);
    if (std::fabs(driftNext) > 0.45f) gBotStats.driftSeconds += dt;
    const float corr = std::clamp((1.0f - std::exp(-16.0f * dt)) * driftNext, -5.0f * dt, 5.0f * dt);
    // Holds speed squared times curvature to 4200: k = 0.005 allows about 917. The 0.0001 floor
    // avoids dividing by zero on a straight.
    const float cap2 = sharp ? 450.0f : std::min(std::sqrt(4200.0f / std::max(std::fabs(k), 0.0001f)), s.targetSpeed);
    if (s.speed > cap2) {
        const float slowed = std::max(s.speed - 4000.0f * dt, cap2);
        body.vel.x = slowed * std::sin(velHeading);
        body.vel.z = slowed * std::cos(velHeading);
        s.speed = slowed;
        s.targetSpeed = std::min(s.targetSpeed, cap2);
    }
    const float newHeading = velHeading + corr;
    const float reach = std::clamp(0.4f * s.speed, 160.0f, 650.0f);
    VECTOR3 p{s.groundPos.x + reach * std::sin(newHeading), s.groundPos.y, s.groundPos.z + reach * std::cos(newHeading)};
    // The velocity is turned only if the point about 0.4 s along the new heading is drivable; the
    // yaw and braking already applied remain.
    if (!SnapToBattleNav(p) || !IsDrivableSegment(s.groundPos, p)) return;
    // Only a chase on a nearly straight, unobstructed line gains speed, by at most 500 per second
    // and never past the target or the cap.
    if (s.chasing && !avoided && std::fabs(targetAngle) < 0.25f && s.chasedDistance > 700.0f && s.targetSpeed > s.speed &&
        s.cap > s.speed + 100.0f) {
        s.speed = std::min({s.targetSpeed, s.cap, s.speed + 500.0f * dt});
        gBotStats.chaseBoostSeconds += dt;
    }
    body.vel.x = s.speed * std::sin(newHeading);
    body.vel.z = s.speed * std::cos(newHeading);
    if (avoided) gBotStats.cornerAssistSeconds += dt;
    gBotStats.routeAssistSeconds += dt;
}
