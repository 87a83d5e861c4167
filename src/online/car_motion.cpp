/*
 * Carries the physical state of a car between a rigid body, a packet and the store of remote
 * motion. CaptureCarMotion copies the state out of a body, WriteCarMotion and ReadCarMotion move
 * it through a packet, and ApplyCarMotion puts it into an object and rebuilds everything derived
 * from the pose. StoreRemoteMotion does not touch the body: it keeps the newest motion per object
 * id, with its arrival time and delay, in gOnlineRemoteMotion. That map and the sequence counters
 * are shared state, reset together by ClearOnlineRaceMotion.
 */
#include "online/car_motion.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "objects/world_object.h"
#include "online/net_transport.h"
#include "online/online_state.h"
#include "online/packet_codec.h"
#include "physics/collision_grid.h"
#include "physics/rigid_body.h"

// Keyed by object id cast to unsigned, so negative ids get distinct keys too: -1 becomes
// 4294967295.
std::map<uint32_t, RemoteMotion> gOnlineRemoteMotion;
uint32_t gOnlineBotChangeSeq = 0;
uint32_t gOnlineOwnerMotionSeq = 0;
uint32_t gOnlineStaleOwnerMotion = 0;

void ClearOnlineRaceMotion() {
    // Old records must go, since their sequence numbers would make StoreRemoteMotion drop the low
    // numbers of a new race.
    gOnlineRemoteMotion.clear();
    gOnlineBotChangeSeq = 0;
    gOnlineOwnerMotionSeq = 0;
    gOnlineStaleOwnerMotion = 0;
}

namespace {

void PutVec3(PacketWriter& writer, const VECTOR3& v) {
    writer.PutF32(v.x);
    writer.PutF32(v.y);
    writer.PutF32(v.z);
}

} // namespace

void WriteCarMotion(PacketWriter& writer, const CarMotion& motion) {
    // The order is the wire format: 22 floats that ReadCarMotion takes back in the same sequence.
    // Change both together.
    PutVec3(writer, motion.position);
    PutVec3(writer, motion.velocity);
    PutVec3(writer, motion.angularVelocity);
    writer.PutF32(motion.orientation.x);
    writer.PutF32(motion.orientation.y);
    writer.PutF32(motion.orientation.z);
    writer.PutF32(motion.orientation.w);
    PutVec3(writer, motion.pendingImpulse);
    PutVec3(writer, motion.pendingAngImpulse);
    PutVec3(writer, motion.pendingCorrection);
}

void WriteCarMotion(PacketWriter& writer, const RIGID_BODY& body) { WriteCarMotion(writer, CaptureCarMotion(body)); }

VECTOR3 ReadVec3(PacketReader& reader) {
    VECTOR3 v;
    // Separate statements fix the order of the reads; as arguments of one call they could run in
    // any order.
    v.x = reader.ReadF32();
    v.y = reader.ReadF32();
    v.z = reader.ReadF32();
    return v;
}

CarMotion ReadCarMotion(PacketReader& reader) {
    CarMotion motion;
    motion.position = ReadVec3(reader);
    motion.velocity = ReadVec3(reader);
    motion.angularVelocity = ReadVec3(reader);
    QUAT& q = motion.orientation;
    q.x = reader.ReadF32();
    q.y = reader.ReadF32();
    q.z = reader.ReadF32();
    q.w = reader.ReadF32();
    // Each is at most 1e9, so the sum stays finite in double.
    const double sum = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
    // The sum is the squared length. A w of 0.8 alone gives 0.64 and is scaled to 1, while 0.7
    // gives 0.49 and throws. This also keeps a zero quaternion from reaching the division.
    if (sum < 0.5 || sum > 1.5) throw std::runtime_error("Invalid orientation");
    const float length = float(std::sqrt(sum));
    q.x /= length;
    q.y /= length;
    q.z /= length;
    q.w /= length;
    motion.pendingImpulse = ReadVec3(reader);
    motion.pendingAngImpulse = ReadVec3(reader);
    motion.pendingCorrection = ReadVec3(reader);
    return motion;
}

CarMotion CaptureCarMotion(const RIGID_BODY& body) {
    CarMotion motion;
    motion.position = body.pos;
    motion.velocity = body.vel;
    motion.angularVelocity = body.angVel;
    motion.orientation = body.quat;
    motion.pendingImpulse = body.impulse;
    motion.pendingAngImpulse = body.angImpulse;
    motion.pendingCorrection = body.posCorrection;
    return motion;
}

void ApplyCarMotion(WORLD_OBJECT* object, const CarMotion& motion) {
    if (!object) return;
    RIGID_BODY& body = object->body;
    // The previous pose is set to the new one as well, so the jump does not look like movement
    // during the step.
    body.pos = body.prevPos = motion.position;
    body.vel = motion.velocity;
    body.angVel = motion.angularVelocity;
    body.quat = motion.orientation;
    body.impulse = motion.pendingImpulse;
    body.angImpulse = motion.pendingAngImpulse;
    body.posCorrection = motion.pendingCorrection;
    // Must come before the hulls and the world inertia, which are both computed from this matrix.
    QuaternionToMatrix(&body.quat, &body.matrix);
    body.prevMatrix = body.matrix;
    // Both buffers hold the new pose: the current one moved there, the
    // previous one a copy of it.
    HULL_SET& shape = body.shape;
    MoveHullSet(&shape, &body.pos, &body.matrix);
    if (shape.worldHulls && shape.prevWorldHulls)
        for (int h = 0; h < shape.hullCount; h++) {
            const CONVEX_HULL& from = shape.worldHulls[h];
            CONVEX_HULL& to = shape.prevWorldHulls[h];
            // The buffers may be absent or shared, and memcpy must not be given overlapping
            // memory. The previous buffer needs room for planeCount planes.
            if (from.planes && to.planes && from.planes != to.planes)
                std::memcpy(to.planes, from.planes, size_t(from.planeCount) * sizeof(PLANE));
            to.box = from.box;
        }
    if (shape.worldSpheres && shape.prevWorldSpheres && shape.worldSpheres != shape.prevWorldSpheres)
        std::memcpy(shape.prevWorldSpheres, shape.worldSpheres, size_t(shape.sphereCount) * sizeof(HULL_SPHERE));
    TransformInertiaToWorld(&body.invInertia, &body.matrix, &body.invInertiaWorld);
    // Comes after the new position is set, since the object may now belong to another grid cell.
    LinkObjectToCell(object);
}

int32_t OnlineDelayFromPing(int32_t pingMs) {
    if (pingMs < 0) return 0;
    // Half the round trip approximates the one-way time: a ping of 90 gives 45 ms, unless the
    // limit is lower.
    const int32_t half = pingMs / 2;
    return half > kOnlineDelayLimitMs ? kOnlineDelayLimitMs : half;
}

void StoreRemoteMotion(const WORLD_OBJECT* body, const CarMotion& motion, uint32_t sequence, bool collides,
                       bool snap, int32_t delay) {
    // Sequence 0 is older than anything, a missing record included: no empty
    // record is made for it.
    if (!body || sequence == 0) return;
    RemoteMotion& record = gOnlineRemoteMotion[uint32_t(body->id)];
    // Drops repeats and late arrivals: after 6 is stored, another 6 or a 5 changes nothing.
    if (sequence <= record.sequence) return;
    // A client ignores the caller's delay and uses its own ping to the host; the host keeps the
    // one passed in. Both are then held within 0 and the limit.
    if (!gOnlineIsHost) delay = OnlineDelayFromPing(GetNetConnectionPing(gOnlineHostConnection));
    if (delay < 0) delay = 0;
    if (delay > kOnlineDelayLimitMs) delay = kOnlineDelayLimitMs;
    record.motion = motion;
    record.received = OnlineNowMs();
    record.sequence = sequence;
    record.delay = delay;
    record.fresh = true;
    record.collides = collides;
    record.snap = snap;
}
