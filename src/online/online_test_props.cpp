// The collision fixture of KESTRUNE_TEST_PROPS in the default scripted race:
// once the client's car runs faster than 100 units a second the host parks
// its own car at rest in that car's path at 3.5 s (speed x 0.25 + 60 ahead)
// and holds it there until 5 s, and puts the cone (made at the load) down at
// rest further on at 4.5 s (speed x 0.25 + 250 ahead). At 18 s the cone must
// have moved, and the client must have touched it and the parked car itself.
//
// Those times are for a car that already runs at 3.5 s, but the start
// countdown holds the cars until about 5 s after the load: then the client's
// first speed above 100 would bring the parked car down onto its nose, with
// the hold already over and the cone in the same frame, and the host's own
// weapons would go off from 6 s beside the client before it reached the
// cone. So the fixture, and in this run the host's weapon round, keep their
// times on a clock that reads 3 s when the countdown ends.
//
// The cone goes down only where the client's car runs straight at it, with
// nothing of the world between and road under the spot: off the parked car
// the client often slides away at an angle, and a spot along that line lies
// beyond the wall. The client measures the cone from where the host kept it
// until its own physics first touched it.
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
#include "physics/collision_grid.h"
#include "physics/player_slots.h"
#include "physics/rigid_body.h"
#include "physics/segment_queries.h"
#include "race/race_clock.h"

namespace {

constexpr uint64_t kParkAtMs = 3500;
constexpr uint64_t kConeAtMs = 4500;
constexpr uint64_t kHoldToMs = 5000;
constexpr uint64_t kRunsAtMs = 3000;      // the fixture clock when the countdown ends
constexpr float kFastEnough = 100.0f;
constexpr float kConeMoveLimit = 20.0f;
constexpr float kProbeAbove = 200.0f;     // the road under the cone is looked for this far above
constexpr float kProbeBelow = 400.0f;     // and below the client car's height
constexpr float kUpright = 0.95f;         // up axis: y of the local y row
constexpr float kAlongPath = 0.995f;      // velocity and look axis within about 6 degrees
constexpr float kTurnLimit = 0.1f;        // turn about the up axis, radians a second
// The cone's distance ahead: far enough that the client has it from a
// snapshot before it gets there, near enough that a car a degree off its line
// or turning with the road still meets it (about 0.4 s at full speed).
constexpr float kConeBase = 250.0f;
constexpr float kConeShare = 0.25f;
constexpr float kSightAbove = 30.0f;

enum : uint32_t { PARKED = 0x10000, CONE_SET = 0x20000, HOLD_OVER = 0x40000 };

VECTOR3 gConeRest = {};       // where the cone rested before anyone touched it
bool gRunsSeen = false;       // the countdown of this race has ended
uint64_t gRunsSinceLoad = 0;  // and how long after the load it did

bool PropsRun() { return std::getenv("KESTRUNE_TEST_PROPS") != nullptr; }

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

// The car keeps to a straight line: upright, its velocity along its look
// axis and hardly turning about its up axis. (After the parked car it may
// slide off at an angle, towards a wall, for a while.)
bool RunsStraight(const RIGID_BODY& b) {
    const float speed = std::sqrt(b.vel.x * b.vel.x + b.vel.z * b.vel.z);
    const float look = std::sqrt(b.matrix.m[2][0] * b.matrix.m[2][0] + b.matrix.m[2][2] * b.matrix.m[2][2]);
    if (speed <= kFastEnough || look < 1e-3f || b.matrix.m[1][1] < kUpright) return false;
    const float along = (b.vel.x * b.matrix.m[2][0] + b.vel.z * b.matrix.m[2][2]) / (speed * look);
    return along > kAlongPath && std::fabs(b.angVel.y) < kTurnLimit;
}

// Nothing of the world between the car and the spot, a little above the road.
bool InClearSight(const VECTOR3& car, const VECTOR3& spot) {
    const VECTOR3 a{car.x, car.y - kSightAbove, car.z};
    const VECTOR3 b{spot.x, car.y - kSightAbove, spot.z};
    return LineOfSight(&a, &b) != 0;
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

void ParkOwnCar(PLAYER_SLOT* own, VECTOR3 at) {
    at.y = own->body->body.pos.y;
    const MATRIX3 facing = own->body->body.matrix;
    PlaceCar(&own->car, &at, &facing);
    StopBody(own->body->body);
    gOnlineTestCarParked = true;
    std::fprintf(stderr, "ONLINE test: car parked at %.0f %.0f %.0f\n", double(at.x), double(at.y), double(at.z));
}

} // namespace

bool FindOnlineTestRoad(const VECTOR3& at, float& road) {
    const VECTOR3 from{at.x, at.y - kProbeAbove, at.z};
    const VECTOR3 to{at.x, at.y + kProbeBelow, at.z};
    float fraction = 1.0f;
    RayCastWorld(&from, &to, &fraction, nullptr);
    if (!(fraction < 1.0f)) return false;
    road = from.y + (to.y - from.y) * fraction;
    return true;
}

void PutOnlineTestCone(WORLD_OBJECT* cone, VECTOR3 at, float road) {
    SetBodyPosition(&cone->body, &at, &gIdentityMatrix);
    at.y += road - cone->body.shape.worldBox.ymax;   // +y is down: the lowest point has the largest y
    SetBodyPosition(&cone->body, &at, &gIdentityMatrix);
    LinkObjectToCell(cone);
}

void ResetOnlineTestProps() {
    gConeRest = {};
    gRunsSeen = false;
    gRunsSinceLoad = 0;
}

uint64_t OnlineTestFixtureClock(uint64_t since) {
    if (!PropsRun()) return since;
    if (!gRunsSeen && OnlineTestRacing() && gCountdownMs <= 0) {
        gRunsSeen = true;
        gRunsSinceLoad = since;
    }
    if (!gRunsSeen) return 0;
    return since - gRunsSinceLoad + kRunsAtMs;
}

void RunOnlineTestProps(uint64_t since) {
    if (!PropsRun() || !OnlineTestRacing()) return;
    WORLD_OBJECT* cone = FindObjectById(kOnlineTestPropId);
    if (!IsOnlineTestHost()) {
        // Where the host keeps it, up to the first touch in this side's own physics.
        if (cone && gOnlineTestPropResponses == 0) gConeRest = cone->body.pos;
        return;
    }
    PLAYER_SLOT* own = OnlineTestSlot(0);
    const PLAYER_SLOT* remote = OnlineTestSlot(1);
    if (!own || !remote) return;
    const uint64_t t = OnlineTestFixtureClock(since);
    VECTOR3 at;
    if (t >= kParkAtMs && !(gOnlineTestRace.flags & PARKED) && Ahead(remote, 60.0f, 0.25f, at)) {
        gOnlineTestRace.flags |= PARKED;
        ParkOwnCar(own, at);
    }
    if ((gOnlineTestRace.flags & PARKED) && t >= kHoldToMs && OnlineTestOnce(HOLD_OVER)) gOnlineTestCarParked = false;
    float road = 0.0f;
    if (cone && t >= kConeAtMs && !(gOnlineTestRace.flags & CONE_SET) && RunsStraight(remote->body->body) &&
        Ahead(remote, kConeBase, kConeShare, at) && InClearSight(remote->body->body.pos, at) && FindOnlineTestRoad(at, road)) {
        gOnlineTestRace.flags |= CONE_SET;
        PutOnlineTestCone(cone, at, road);
        gConeRest = cone->body.pos;
        std::fprintf(stderr, "ONLINE test: cone at %.0f %.0f %.0f\n", double(gConeRest.x), double(gConeRest.y),
                     double(gConeRest.z));
    }
}

void CheckOnlineTestProps() {
    if (!PropsRun()) return;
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
