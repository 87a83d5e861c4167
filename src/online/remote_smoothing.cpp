/*
 * Moves bodies that other peers own toward the motion received for them. SmoothRemoteCar works
 * from gOnlineRemoteMotion: it carries the newest message forward in time, blends position and
 * rotation toward that target and hands the result to ApplyCarMotion. The two Interpolate
 * functions read ordered sample sets kept on the car or object instead and write the rigid body
 * directly. In both paths a fresh or valid mark is cleared on use, so ordinary smoothing takes the
 * received velocities once per message and local physics carries the body in between. The rest
 * picks the local car's controls and counts events for scripted runs.
 */
#include "online/remote_smoothing.h"

#include <algorithm>
#include <cmath>

#include "objects/world_object.h"
#include "online/car_motion.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "physics/body_collision.h"
#include "physics/body_contacts.h"
#include "physics/car_controls.h"
#include "physics/physics_services.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "physics/rigid_body.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"

uint32_t gOnlineTestStepCount = 0;
uint32_t gOnlineTestContactSteps = 0;
uint32_t gOnlineTestCarContacts = 0;
uint32_t gOnlineTestPropResponses = 0;
bool gOnlineTestCarParked = false;
uint64_t gOnlineTestLoadMs = 0;
CONTROL_INPUT gOnlineSentControls{};

namespace {

uint64_t gPreviousSnapshotMs = 0;   // the snapshot receipt time the previous step saw

// The upper limit keeps a long frame from turning a blend into a jump: at rate 12 a frame of 0.5 s
// counts as 0.1 s and gives about 0.70 instead of nearly 1.
float StepSeconds() { return std::clamp(gFrameDt, 0.0f, 0.1f); }

float Dot(const QUAT& a, const QUAT& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

QUAT Scaled(const QUAT& q, float k) { return {q.x * k, q.y * k, q.z * k, q.w * k}; }

// The floor under the squared length avoids a division by zero; a zero quaternion stays zero.
QUAT NormalisedSafe(const QUAT& q) { return Scaled(q, 1.0f / std::sqrt(std::max(Dot(q, q), 1e-12f))); }

// Normalised when its length is above 1e-5, else as it is.
QUAT NormalisedIfLong(const QUAT& q) {
    const float length = std::sqrt(Dot(q, q));
    return length > 1e-5f ? Scaled(q, 1.0f / length) : q;
}

// Position, quaternion and matrix change together, because the matrix is derived from the
// quaternion and would otherwise show the old rotation.
void SetPose(RIGID_BODY& body, const VECTOR3& position, const QUAT& orientation) {
    body.pos = position;
    body.quat = NormalisedIfLong(orientation);
    QuaternionToMatrix(&body.quat, &body.matrix);
}

// The part of the correction that points into the normal goes.
void RemoveInward(VECTOR3& c, const VECTOR3& n) {
    // Dividing by the squared length lets the normal be of any length, and a nearly zero normal is
    // ignored. With c (1, -2, 0) and n (0, 1, 0), k is -2 and c becomes (1, 0, 0); a c that points
    // away from the surface is left alone.
    const float k = c.x * n.x + c.y * n.y + c.z * n.z;
    const float nn = n.x * n.x + n.y * n.y + n.z * n.z;
    if (k < 0.0f && nn > 1e-8f) {
        const float f = k / nn;
        c.x -= n.x * f;
        c.y -= n.y * f;
        c.z -= n.z * f;
    }
}

bool IsLocalCarBody(const WORLD_OBJECT* body) {
    const PLAYER_SLOT* local = GetOnlineLocalSlot();
    return local && local->body == body;
}

// A slot's index is also its place in gRoster, so it is checked against the roster size before it
// is used to find the player id.
bool HasDeparted(const PLAYER_SLOT* owner) {
    if (gOnlineDeparted.empty() || !owner || owner->index < 0 || size_t(owner->index) >= gRoster.size()) return false;
    return gOnlineDeparted.count(gRoster[size_t(owner->index)].playerId) != 0;
}

} // namespace

// For an 8 ms step, rate 12 closes about 9.2% of the remaining error and rate 18 about 13.4%. The
// exponential makes two short steps close as much as one step of their combined length.
float ComputeSmoothingBlend(float rate) { return 1.0f - std::exp(-rate * StepSeconds()); }

QUAT SlerpQuat(const QUAT& a0, const QUAT& b0, float s) {
    const QUAT a = NormalisedSafe(a0);
    QUAT b = NormalisedSafe(b0);
    float c = Dot(a, b);
    // A quaternion and its negative are the same rotation, so flipping b when the dot product is
    // negative selects the shorter arc.
    if (c < 0.0f) b = Scaled(b, -1.0f);
    c = std::clamp(std::fabs(c), 0.0f, 1.0f);
    float wa = 1.0f - s, wb = s;
    // Close to 1 the sine in the divisor nears zero, so the linear weights stay and the final
    // normalisation corrects the length. For rotations 90 degrees apart, c is 0.707, theta 45
    // degrees, and s 0.5 gives both weights 0.541.
    if (c < 0.9995f) {
        const float theta = std::acos(c);
        const float sinTheta = std::sin(theta);
        wa = std::sin((1.0f - s) * theta) / sinTheta;
        wb = std::sin(s * theta) / sinTheta;
    }
    return NormalisedSafe({wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

bool IsHostDrivenObject(int32_t objectId) {
    return gInOnlineRace && !gOnlineIsHost && gOnlineRemoteMotion.count(uint32_t(objectId)) != 0;
}

void SmoothRemoteCar(WORLD_OBJECT* object) {
    if (!gInOnlineRace || !gOnlineRaceLoaded) return;
    RIGID_BODY& body = object->body;
    // This comes before the running check, so a departed player's car loses its collisions even
    // while the race is not running.
    if (HasDeparted(object->owner)) {
        body.bodyCollide = 0;
        return;
    }
    if (!gOnlineRaceRunning) return;
    const auto found = gOnlineRemoteMotion.find(uint32_t(object->id));
    if (found == gOnlineRemoteMotion.end() || IsLocalCarBody(object)) return;
    RemoteMotion& remote = found->second;
    const CarMotion& r = remote.motion;

    const uint64_t age = OnlineNowMs() - remote.received;
    const bool carBody = object->type == OBJECT_TYPE_CAR_BODY;
    // A car whose peer has gone silent for 500 ms stops colliding here, before the age check below
    // leaves it to local physics.
    if (carBody) body.bodyCollide = remote.collides && age < kRemoteMotionLifeMs ? 1 : 0;
    if (age > kRemoteMotionLifeMs) return;

    CarMotion m = CaptureCarMotion(body);
    // The sum is in milliseconds: a delay of 40 and an age of 30 give a lead of 0.07 s, while 120
    // and 100 would give 0.22 and are held at 0.15.
    const float lead = std::min(float(uint64_t(remote.delay) + age) * 0.001f, kRemoteLeadLimit);
    const VECTOR3 target{r.position.x + r.velocity.x * lead, r.position.y + r.velocity.y * lead,
                         r.position.z + r.velocity.z * lead};
    const QUAT& q = r.orientation;
    const VECTOR3& w = r.angularVelocity;
    // One first-order integration step: half the lead times the product of angular velocity and
    // orientation is added to the orientation. The sum is no longer of unit length, hence the
    // normalisation after it.
    const float h = lead * 0.5f;
    QUAT turned{q.x + h * (q.w * w.x + w.y * q.z - w.z * q.y), q.y + h * (q.w * w.y + w.z * q.x - w.x * q.z),
                q.z + h * (q.w * w.z + w.x * q.y - w.y * q.x), q.w + h * -(w.x * q.x + w.y * q.y + w.z * q.z)};
    turned = NormalisedIfLong(turned);

    const VECTOR3 e{target.x - m.position.x, target.y - m.position.y, target.z - m.position.z};
    const float error = e.x * e.x + e.y * e.y + e.z * e.z;
    // Both sides are squared distances. A takeover uses the received motion as it came, velocities
    // included and without the lead.
    if (error > kRemoteTakeOverError) {
        m = r;
    } else {
        const float k = ComputeSmoothingBlend(kRemotePositionRate);
        VECTOR3 c{e.x * k, e.y * k, e.z * k};
        // Physics has already resolved these contacts, so the correction may slide along them or
        // leave them but not press the body in again.
        for (const BODY_CONTACT* contact = body.contacts; contact; contact = contact->next)
            RemoveInward(c, {contact->plane.nx, contact->plane.ny, contact->plane.nz});
        // Wheel contacts are in a separate list on the owner's car; without this pass the
        // correction could push the wheels into the ground.
        if (carBody && object->owner)
            for (const WHEEL_CONTACT* contact = object->owner->car.contactList; contact; contact = contact->next)
                RemoveInward(c, contact->normal);
        m.position.x += c.x;
        m.position.y += c.y;
        m.position.z += c.z;
        m.orientation = SlerpQuat(m.orientation, turned, 1.0f - std::exp(-kRemoteRotationRate * StepSeconds()));
        // Velocities are copied only on the first step after a message. Copying them again on
        // later steps would wipe out what local collisions and forces did since.
        if (remote.fresh) {
            m.velocity = r.velocity;
            m.angularVelocity = r.angularVelocity;
        }
    }

    // A prop marked asleep settles only when it touches no other body and is within 2 units;
    // otherwise it goes on being smoothed.
    if (remote.snap && object->collisionClass == OBJECT_COLLIDE_BODY && body.bodyContacts == 0 &&
        error < kRemoteRestError) {
        m = r;
        m.pendingImpulse = m.pendingAngImpulse = m.pendingCorrection = VECTOR3{0.0f, 0.0f, 0.0f};
        // A prop already at rest has no onMove. Saving again then would replace the stored
        // handlers with null and UpdateRestingBody, and waking could not restore them.
        if (object->onMove) {
            object->savedMove = object->onMove;
            object->savedPostCollision = object->onPostCollision;
        }
        object->onMove = nullptr;
        object->onPostCollision = UpdateRestingBody;
        body.asleep = 1;
        body.worldCollide = 0;
        remote.fresh = false;
        ApplyCarMotion(object, m);
        return;
    }
    remote.fresh = false;
    ApplyCarMotion(object, m);
    // A missing onMove marks a resting prop. The settled case has returned above, so with snap
    // still set the 0.1 unit limit matters only for a prop that has body contacts: it stays at
    // rest within the limit and wakes beyond it.
    if (object->collisionClass == OBJECT_COLLIDE_BODY && !object->onMove &&
        (!remote.snap || error > kRemoteWakeError)) {
        object->onMove = object->savedMove;
        object->onPostCollision = object->savedPostCollision;
        body.worldCollide = 1;
        body.asleep = 0;
        body.restTime = 0.0f;
    }
}

void CountOnlineStepStatistics() {
    if (!gInOnlineRace || !gOnlineRaceRunning || !gOnlineRaceLoaded) return;
    gOnlineTestStepCount++;
    const PLAYER_SLOT* local = GetOnlineLocalSlot();
    if (local) {
        const int32_t a = local->body->owner ? local->body->owner->index : local->index;
        for (size_t i = 0; i < gRoster.size() && i < size_t(PLAYER_SLOT_COUNT); i++) {
            const PLAYER_SLOT& slot = gPlayerSlots[i];
            if (&slot == local || !slot.body) continue;
            const int32_t b = slot.body->owner ? slot.body->owner->index : int32_t(i);
            if (a < 0 || b < 0 || a >= PLAYER_SLOT_COUNT || b >= PLAYER_SLOT_COUNT) continue;
            // The table holds each pair once, with the larger index as the column: slots 2 and 5
            // are found at 5 + 2 * PLAYER_SLOT_COUNT in either order. Touching two cars in one
            // step adds two.
            if (gCarPairHits[std::max(a, b) + std::min(a, b) * PLAYER_SLOT_COUNT] & 1) gOnlineTestCarContacts++;
        }
        if (local->body->body.bodyContacts > 0) gOnlineTestContactSteps++;
    }
    // Only steps without a new snapshot since the previous one count, so that the impulse on the
    // prop comes from the client's own physics.
    if (!gOnlineTestRole.empty() && !gOnlineIsHost && gOnlineLocal.snapshotReceivedMs == gPreviousSnapshotMs) {
        const WORLD_OBJECT* prop = FindObjectById(kOnlineTestPropId);
        if (prop && prop->body.bodyContacts > 0 &&
            std::fabs(prop->body.impulse.x) + std::fabs(prop->body.impulse.z) > 0.01f)
            gOnlineTestPropResponses++;
    }
    // Stored after the comparison above, which needs the previous step's time.
    gPreviousSnapshotMs = gOnlineLocal.snapshotReceivedMs;
}

void ReadOnlineLocalControls(PLAYER_SLOT* slot) {
    CONTROL_INPUT& in = slot->controls;
    // Only these three fields are replaced; whatever else the slot's controls hold is left as it
    // was.
    if (!gOnlineIsHost) {
        in.steer = gOnlineSentControls.steer;
        in.throttle = gOnlineSentControls.throttle;
        in.buttons = gOnlineSentControls.buttons;
        return;
    }
    ReadLocalControls(slot);
    // Parking is applied after the read so that it has the last word on throttle; the finished bit
    // is added to the buttons already read.
    if (gOnlineTestCarParked) {
        in.throttle = 0;
        in.buttons |= CONTROL_FINISHED;
    }
}

// No blending takes place here: the newest sample, at sampleIndex[2], is used as it is. Once three
// samples have gathered, pose following is switched on and the count goes back to 1.
void InterpolateRemoteCar(WORLD_OBJECT* carBody) {
    PLAYER_SLOT* owner = carBody->owner;
    if (!owner) return;
    CAR& car = owner->car;
    if (car.sampleCount == 3) {
        car.followSamples = 1;
        car.sampleCount = 1;
    }
    REMOTE_CAR_SAMPLE& newest = car.samples[car.sampleIndex[2]];
    if (!newest.fresh || car.sampleCount <= 0) return;
    RIGID_BODY& body = carBody->body;
    // Until following is switched on, only the velocities are taken and the body keeps its
    // simulated pose.
    if (car.followSamples) SetPose(body, newest.pos, newest.quat);
    body.vel = newest.vel;
    body.angVel = newest.angVel;
    newest.fresh = 0;
}

// With three usable samples the body is eased toward a curve through them; with fewer, or with
// unusable times, it is set to the newest pose.
void InterpolateRemoteObject(WORLD_OBJECT* object) {
    RIGID_BODY& body = object->body;
    bool posed = false;
    if (object->netSampleCount == 3) {
        const OBJECT_NET_SAMPLE& o = object->netSamples[object->netSampleOrder[0]];
        const OBJECT_NET_SAMPLE& m = object->netSamples[object->netSampleOrder[1]];
        const OBJECT_NET_SAMPLE& n = object->netSamples[object->netSampleOrder[2]];
        // Times are seconds since the oldest sample. The unsigned difference turns a race clock
        // earlier than that sample into a huge u, which the range test below rejects.
        const float t1 = float(uint32_t(m.timeMs - o.timeMs)) / 1000.0f;
        const float t2 = float(uint32_t(n.timeMs - o.timeMs)) / 1000.0f;
        const float u = float(uint32_t(gRaceClockMs - o.timeMs)) / 1000.0f;
        // Coinciding times leave the quadratic through the three samples
        // undefined: the newest pose is taken instead.
        const bool distinct = t1 >= kSampleTimeEpsilon && t2 >= kSampleTimeEpsilon &&
                              std::fabs(t2 - t1) >= kSampleTimeEpsilon;
        if (distinct && t1 < 0.5f && std::fabs(t2 - t1) < 0.5f && std::fabs(u - t2) < 0.5f) {
            // Lagrange weights, which add up to 1. Samples at 0, 0.1 and 0.2 s with u 0.25 give
            // 0.375, -1.25 and 1.875, so positions 0, 10 and 20 are carried on to 25.
            const float l0 = (u - t1) * (u - t2) / ((0.0f - t1) * (0.0f - t2));
            const float l1 = u * (u - t2) / (t1 * (t1 - t2));
            const float l2 = u * (u - t1) / (t2 * (t2 - t1));
            const VECTOR3 p{l0 * o.position.x + l1 * m.position.x + l2 * n.position.x,
                            l0 * o.position.y + l1 * m.position.y + l2 * n.position.y,
                            l0 * o.position.z + l1 * m.position.z + l2 * n.position.z};
            object->netTargetPos = p;
            // This comes to 1% of the distance to the target: a body 100 units away is moved 1
            // unit per call.
            VECTOR3 d{0.01f * p.x + 0.99f * body.pos.x - body.pos.x, 0.01f * p.y + 0.99f * body.pos.y - body.pos.y,
                      0.01f * p.z + 0.99f * body.pos.z - body.pos.z};
            for (const BODY_CONTACT* contact = body.contacts; contact; contact = contact->next) {
                // Contacts with other moving bodies do not restrict the correction, only those
                // with the world.
                if (contact->bodyB != &gWorldBody) continue;
                const VECTOR3 nn{contact->plane.nx, contact->plane.ny, contact->plane.nz};
                d.x -= (d.x * nn.x + d.y * nn.y + d.z * nn.z) * nn.x;
                d.y -= (d.x * nn.x + d.y * nn.y + d.z * nn.z) * nn.y;
                d.z -= (d.x * nn.x + d.y * nn.y + d.z * nn.z) * nn.z;
            }
            body.pos.x += d.x;
            body.pos.y += d.y;
            body.pos.z += d.z;
            // Above 1 this extrapolates past the newest sample: times 0.1 and 0.2 with u 0.25 give
            // 1.5, and the older rotation gets a negative weight.
            const float s = (u - t1) / (t2 - t1);
            const float c = std::clamp(Dot(m.rotation, n.rotation), -1.0f, 1.0f);
            const float theta = std::acos(c);
            float wm = 1.0f - s, wn = s;
            // For nearly equal rotations the sines would divide zero by zero, so the linear
            // weights are kept.
            if (std::fabs(theta) >= 0.01f) {
                wm = std::sin((1.0f - s) * theta) / std::sin(theta);
                wn = std::sin(s * theta) / std::sin(theta);
            }
            const QUAT blended{wm * m.rotation.x + wn * n.rotation.x, wm * m.rotation.y + wn * n.rotation.y,
                               wm * m.rotation.z + wn * n.rotation.z, wm * m.rotation.w + wn * n.rotation.w};
            object->netTargetQuat = blended;
            const QUAT& q = body.quat;
            SetPose(body, body.pos,
                    {0.9f * q.x + 0.1f * blended.x, 0.9f * q.y + 0.1f * blended.y, 0.9f * q.z + 0.1f * blended.z,
                     0.9f * q.w + 0.1f * blended.w});
            posed = true;
        } else {
            // The count starts over so that the curve waits for new samples; being 1, it still
            // lets the newest pose through below.
            object->netSampleCount = 1;
        }
    }
    OBJECT_NET_SAMPLE& newest = object->netSamples[object->netSampleOrder[2]];
    // The easing above repeats on every call while three samples are held, but the velocities
    // below are written once per sample.
    if (!newest.valid || object->netSampleCount <= 0) return;
    if (!posed) SetPose(body, newest.position, newest.rotation);
    body.vel = newest.velocity;
    body.angVel = newest.angularVelocity;
    newest.valid = 0;
}
