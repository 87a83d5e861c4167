// The collision fixture of KESTRUNE_TEST_PROPS in the default scripted race:
// once the client's car runs faster than 100 units a second the host parks
// its own car in that car's path at 3.5 s (speed x 0.25 + 60 ahead) and the
// cone (made at the load) at rest further on at 4.5 s (speed x 0.5 + 500
// ahead). At 18 s the cone must have moved, and the client must have touched
// it and the parked car itself.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "objects/world_object.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_default.h"
#include "online/remote_smoothing.h"
#include "physics/car_setup.h"
#include "physics/player_slots.h"

namespace {

constexpr uint64_t kParkAtMs = 3500;
constexpr uint64_t kConeAtMs = 4500;
constexpr uint64_t kConeSeenAtMs = 4800;   // client: where it rests, a few snapshots later
constexpr float kFastEnough = 100.0f;
constexpr float kConeMoveLimit = 20.0f;

enum : uint32_t { PARKED = 0x10000, CONE_SET = 0x20000, CONE_SEEN = 0x40000 };

VECTOR3 gConeRest = {};   // where the cone rested before anyone touched it

bool Ahead(const PLAYER_SLOT* car, float base, float share, VECTOR3& at) {
    const VECTOR3& v = car->body->body.vel;
    const float speed = std::sqrt(v.x * v.x + v.z * v.z);
    if (speed <= kFastEnough) return false;
    const float ahead = speed * share + base;
    at = car->body->body.pos;
    at.x += v.x / speed * ahead;
    at.z += v.z / speed * ahead;
    return true;
}

void StopBody(RIGID_BODY& body) {
    body.vel = body.angVel = body.impulse = body.angImpulse = VECTOR3{0.0f, 0.0f, 0.0f};
}

float ConeMoved() {
    const WORLD_OBJECT* cone = FindObjectById(kOnlineTestPropId);
    if (!cone) return 0.0f;
    return std::fabs(cone->body.pos.x - gConeRest.x) + std::fabs(cone->body.pos.y - gConeRest.y) +
           std::fabs(cone->body.pos.z - gConeRest.z);
}

} // namespace

void RunOnlineTestProps(uint64_t since) {
    if (!std::getenv("KESTRUNE_TEST_PROPS") || !OnlineTestRacing()) return;
    WORLD_OBJECT* cone = FindObjectById(kOnlineTestPropId);
    if (!IsOnlineTestHost()) {
        if (cone && since >= kConeSeenAtMs && OnlineTestOnce(CONE_SEEN)) gConeRest = cone->body.pos;
        return;
    }
    PLAYER_SLOT* own = OnlineTestSlot(0);
    const PLAYER_SLOT* remote = OnlineTestSlot(1);
    if (!own || !remote) return;
    VECTOR3 at;
    if (since >= kParkAtMs && !(gOnlineTestRace.flags & PARKED) && Ahead(remote, 60.0f, 0.25f, at)) {
        gOnlineTestRace.flags |= PARKED;
        at.y = own->body->body.pos.y;
        const MATRIX3 facing = own->body->body.matrix;
        PlaceCar(&own->car, &at, &facing);
        StopBody(own->body->body);
        gOnlineTestCarParked = true;
        std::fprintf(stderr, "ONLINE test: car parked at %.0f %.0f %.0f\n", double(at.x), double(at.y), double(at.z));
    }
    if (cone && since >= kConeAtMs && !(gOnlineTestRace.flags & CONE_SET) && Ahead(remote, 500.0f, 0.5f, at)) {
        gOnlineTestRace.flags |= CONE_SET;
        at.y = remote->body->body.pos.y;   // on the road: the cone was made in the air at the load
        cone->body.pos = at;
        StopBody(cone->body);
        gConeRest = at;
        std::fprintf(stderr, "ONLINE test: cone at %.0f %.0f %.0f\n", double(at.x), double(at.y), double(at.z));
    }
}

void CheckOnlineTestProps() {
    if (!std::getenv("KESTRUNE_TEST_PROPS")) return;
    const float moved = ConeMoved();
    if (const WORLD_OBJECT* cone = FindObjectById(kOnlineTestPropId))
        std::fprintf(stderr, "ONLINE test: cone now at %.0f %.0f %.0f, type %d\n", double(cone->body.pos.x),
                     double(cone->body.pos.y), double(cone->body.pos.z), cone->type);
    if (!IsOnlineTestHost())
        std::printf("COLLISION: %u local impulse responses without a new snapshot, cone displaced %.2f\n",
                    gOnlineTestPropResponses, double(moved));
    std::fflush(stdout);
    if (!FindObjectById(kOnlineTestPropId) || moved < kConeMoveLimit)
        FailOnlineTest("Collision fixture cone did not move");
    if (IsOnlineTestHost()) return;
    if (gOnlineTestPropResponses == 0) FailOnlineTest("Client did not produce a local prop contact");
    if (gOnlineTestCarContacts == 0) FailOnlineTest("No local car-car collision response");
}
