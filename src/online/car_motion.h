// The motion of one body as peers exchange it: 22 floats (pose, velocities
// and the three vectors the next integration step applies), their wire form
// and checks, and the newest received motion of every body, which the
// smoothing inside the physics step consumes. Main thread only.
#pragma once
#include <cstdint>
#include <map>

#include "platform/maths.h"

class PacketReader;
class PacketWriter;
struct RIGID_BODY;
struct WORLD_OBJECT;

// In this order in memory and on the wire (88 bytes).
struct CarMotion {
    VECTOR3 position;
    VECTOR3 velocity;
    VECTOR3 angularVelocity;
    QUAT orientation;
    VECTOR3 pendingImpulse;      // linear impulse for the next step
    VECTOR3 pendingAngImpulse;   // angular impulse for the next step
    VECTOR3 pendingCorrection;   // position correction of the next step
};
static_assert(sizeof(CarMotion) == 22 * sizeof(float));
constexpr size_t kCarMotionBytes = 88;

// The newest received motion of one body.
struct RemoteMotion {
    CarMotion motion{};
    uint64_t received = 0;    // tick count when stored
    uint32_t sequence = 0;    // the sender's message sequence
    int32_t delay = 0;        // estimated one-way delay, 0..150 ms
    bool fresh = false;       // set when stored; the consumer clears it
    bool collides = false;    // the sender's body-collision flag
    bool snap = false;        // take the pose without smoothing
};

constexpr int32_t kOnlineDelayLimitMs = 150;
constexpr float kOnlinePositionLimit = 10000000.0f;
constexpr float kOnlineSpeedLimit = 100000.0f;
constexpr float kOnlineSpinLimit = 1000.0f;   // rad/s, per component

// By body object id (the id as u32).
extern std::map<uint32_t, RemoteMotion> gOnlineRemoteMotion;
// The bot change sequence of the race: the host's after each BotRoster it
// sends, a client's after each it applies. 0 at every launch.
extern uint32_t gOnlineBotChangeSeq;
// Client: the sequence of the newest OwnerMotion sent (1 is the first of a race).
extern uint32_t gOnlineOwnerMotionSeq;
// Host: OwnerMotion messages dropped as stale in this race.
extern uint32_t gOnlineStaleOwnerMotion;

// Empties the remote motion and zeroes the counters above.
void ClearOnlineRaceMotion();

void WriteCarMotion(PacketWriter& writer, const RIGID_BODY& body);
void WriteCarMotion(PacketWriter& writer, const CarMotion& motion);
// Three floats with ReadF32's checks.
VECTOR3 ReadVec3(PacketReader& reader);
// The orientation's sum of squares outside 0.5..1.5 fails with "Invalid
// orientation"; otherwise it is normalised.
CarMotion ReadCarMotion(PacketReader& reader);
CarMotion CaptureCarMotion(const RIGID_BODY& body);
// The pose (both positions and both matrices), velocities and pending
// vectors; then the hulls in both buffers, the world inverse inertia and the
// collision grid cell follow the new pose.
void ApplyCarMotion(WORLD_OBJECT* body, const CarMotion& motion);

// Half the ping rounded toward zero, clamped to 0..150; a ping below 0 (none
// known) gives 0.
int32_t OnlineDelayFromPing(int32_t pingMs);
// Stores the motion for the body's id unless an equal or newer sequence is
// held. On a client the delay becomes half the ping to the host.
void StoreRemoteMotion(const WORLD_OBJECT* body, const CarMotion& motion, uint32_t sequence, bool collides,
                       bool snap, int32_t delay);
