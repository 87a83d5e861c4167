/*
 * Regression checks for custom animated objects that a car can stand on. One check looks at
 * collision alone; the ride pair works in two steps. TestPlatformRide picks a platform, places the
 * car and a skid mark on it and records both positions in the platform's axes in sRide, and a
 * later TestPlatformSupport measures how far they have moved from there. Because positions are
 * compared in the platform's own axes, its motion through the world cancels out. A failed
 * expectation leaves as a std::runtime_error.
 */
#include "level/platform_ride_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "level/custom_animations.h"
#include "level/moving_platforms.h"
#include "objects/world_object.h"
#include "physics/car_setup.h"
#include "physics/collision_primitives.h"
#include "physics/player_slots.h"
#include "physics/skid_marks.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "scene/shadows.h"

namespace {

void Check(bool ok, const char* failure) {
    if (!ok) throw std::runtime_error(failure);
}

constexpr float kRayReach = 100.0f;
constexpr float kRideHeight = 40.0f;
constexpr float kDropHeight = 500.0f;
constexpr float kDropSpeed = 6000.0f;
// 0.7 is the cosine of about 45.6 degrees, so a face tilted further than that from level does not
// count as a top.
constexpr float kUpFacing = -0.7f;          // normal y of a face looking up (y grows downwards)
constexpr float kTestMarkHalfLength = 30.0f;
constexpr uint32_t kTestMarkColour = 0xFF404040u;

// The ride TestPlatformRide set up.
struct PLATFORM_RIDE {
    WORLD_OBJECT* platform = nullptr;
    VECTOR3 carStart{};        // the car in the platform's axes
    SKID_MARK* mark = nullptr;
    VECTOR3 markStart{};       // the test mark's centre in the platform's axes
    // gPlatformShadowCount when the ride began; the support check needs the count to have risen
    // above it.
    int32_t shadowsAtStart = 0;
} sRide;

// Tests the model polygons, not worldPolys, which is a separate pointer. Code that goes on to read
// worldPolys has to test it first, as LargestTopFace and TestCustomAnimationCollision do.
bool HasCollision(const WORLD_OBJECT* o) {
    const HULL_SET& shape = o->body.shape;
    return shape.polyCount > 0 && shape.modelPolys;
}

// Compares the pointer with the current list and never follows it, so it can be asked about an
// object that may no longer exist.
bool IsAnimated(const WORLD_OBJECT* o) {
    return o && std::find(gAnimatedObjects.begin(), gAnimatedObjects.end(), o) != gAnimatedObjects.end();
}

VECTOR3 InPlatformAxes(const WORLD_OBJECT& platform, const VECTOR3& world) {
    return WorldToLocal(platform.body.matrix, world - platform.body.pos);
}

// Where a vertical segment through (x, z), from kRayReach above the box to
// kRayReach below it, first meets one of the object's world polygons.
bool VerticalRayHit(const WORLD_OBJECT& o, float x, float z, const COLL_BOX_RECORD& box, VECTOR3* hit) {
    const HULL_SET& shape = o.body.shape;
    const VECTOR3 a{x, box.ymin - kRayReach, z}, b{x, box.ymax + kRayReach, z};
    // Any value above 1 means no hit yet, since accepted fractions are clamped to 0..1. With a box
    // from y 0 to 20 the segment runs from -100 to 120, and a fraction of 0.5 gives y = 10.
    float nearest = 2.0f;
    // Every polygon of the object is tried, not just the one the box came from, so the point
    // returned can lie on another face above it.
    for (int32_t i = 0; i < shape.polyCount; i++) {
        PLANE plane;
        VECTOR3 point, worldPoint;
        float depth = 0.0f, fraction = 1.0f;
        if (!SegmentPolyTest(&a, &b, 0.0f, &shape.worldPolys[i], &plane, &point, &worldPoint, &depth, &fraction))
            continue;
        nearest = std::min(nearest, std::clamp(fraction, 0.0f, 1.0f));
    }
    if (nearest > 1.0f) return false;
    if (hit) *hit = a + (b - a) * nearest;
    return true;
}

// One of the 3 x 3 points of the polygon's box is met by a vertical ray.
bool HasTopSurface(const WORLD_OBJECT& o) {
    const HULL_SET& shape = o.body.shape;
    for (int32_t i = 0; i < shape.polyCount; i++) {
        const COLL_BOX_RECORD& box = shape.worldPolys[i].box;
        for (int gx = 1; gx <= 3; gx++)
            for (int gz = 1; gz <= 3; gz++) {
                // Samples at a quarter, half and three quarters of the box: for 0 to 400 that is
                // 100, 200 and 300. A triangle fills only part of its box, so a single ray through
                // the middle could miss it.
                const float x = box.xmin + (box.xmax - box.xmin) * float(gx) / 4.0f;
                const float z = box.zmin + (box.zmax - box.zmin) * float(gz) / 4.0f;
                if (VerticalRayHit(o, x, z, box, nullptr)) return true;
            }
    }
    return false;
}

// The largest upward face of the object that a vertical ray through its
// middle meets; false when none.
bool LargestTopFace(const WORLD_OBJECT& o, VECTOR3* hit) {
    const HULL_SET& shape = o.body.shape;
    if (!shape.worldPolys) return false;
    float best = -1.0f;
    for (int32_t i = 0; i < shape.polyCount; i++) {
        const COLL_POLY& p = shape.worldPolys[i];
        if (p.plane.n[1] > kUpFacing) continue;
        // The area of the face's box seen from above, not of the polygon itself; a triangle counts
        // as much as the quad around it.
        const float area = (p.box.xmax - p.box.xmin) * (p.box.zmax - p.box.zmin);
        VECTOR3 at;
        // The size test comes first, so a ray is cast only for a face that would beat the best so
        // far. The caller's point is written only on such a win and stays untouched when the
        // result is false.
        if (area <= best ||
            !VerticalRayHit(o, 0.5f * (p.box.xmin + p.box.xmax), 0.5f * (p.box.zmin + p.box.zmax), p.box, &at))
            continue;
        best = area;
        *hit = at;
    }
    return best >= 0.0f;
}

// The platform to ride and the point of it: the object with the largest top
// face, or with PLATFORM_RIDE_NEXT the next animated object with collision
// after the last one ridden.
WORLD_OBJECT* ChoosePlatform(int32_t mode, VECTOR3* hit) {
    WORLD_OBJECT* chosen = nullptr;
    if (mode == PLATFORM_RIDE_NEXT) {
        const size_t count = gAnimatedObjects.size();
        auto last = std::find(gAnimatedObjects.begin(), gAnimatedObjects.end(), sRide.platform);
        // Starts one past the last platform ridden, or at 0 when there is none or it has left the
        // list. With five objects and index 3 ridden last, the order is 4, 0, 1, 2, 3, so the same
        // platform comes up again only when no other fits. An empty list skips the loop, and with
        // it the modulo by zero.
        const size_t start = last == gAnimatedObjects.end() ? 0 : size_t(last - gAnimatedObjects.begin()) + 1;
        for (size_t k = 0; k < count && !chosen; k++) {
            WORLD_OBJECT* o = gAnimatedObjects[(start + k) % count];
            if (HasCollision(o) && LargestTopFace(*o, hit)) chosen = o;
        }
        return chosen;
    }
    float bestArea = -1.0f;
    for (WORLD_OBJECT* o : gAnimatedObjects) {
        VECTOR3 at;
        if (!HasCollision(o) || !LargestTopFace(*o, &at)) continue;
        float area = 0.0f;
        for (int32_t i = 0; i < o->body.shape.polyCount; i++) {
            const COLL_POLY& p = o->body.shape.worldPolys[i];
            if (p.plane.n[1] <= kUpFacing)
                area = std::max(area, (p.box.xmax - p.box.xmin) * (p.box.zmax - p.box.zmin));
        }
        // Strictly greater, so the earlier object in the list wins a tie.
        if (area > bestArea) {
            bestArea = area;
            chosen = o;
            *hit = at;
        }
    }
    return chosen;
}

SKID_MARK* LayTestMark(WORLD_OBJECT* platform, const VECTOR3& at) {
    SKID_POINT a{}, b{};
    a.object = b.object = platform;
    // The mark is 60 long on the world x axis and lies 1 above the surface, as negative y is up.
    a.point = at + VECTOR3{-kTestMarkHalfLength, -1.0f, 0.0f};
    b.point = at + VECTOR3{kTestMarkHalfLength, -1.0f, 0.0f};
    a.dir = b.dir = VECTOR3{1.0f, 0.0f, 0.0f};
    a.normal = b.normal = VECTOR3{0.0f, -1.0f, 0.0f};
    a.halfWidth = b.halfWidth = 8.0f;
    SKID_MARK* mark = AddSkidMark(&a, &b, kTestMarkColour);
    UpdateContactLocalPoints(mark);
    return mark;
}

// The midpoint of the diagonal between opposite corners.
VECTOR3 MarkCentre(const SKID_MARK& mark) { return (mark.corner[0] + mark.corner[2]) * 0.5f; }

} // namespace

void TestCustomAnimationCollision() {
    Check(gAnimatedObjects.size() >= 3 && gCustomAnimationMotion >= 0.001, "Custom moving geometry did not animate");
    int withCollision = 0;
    for (const WORLD_OBJECT* o : gAnimatedObjects) {
        if (!HasCollision(o)) continue;
        // Must come before HasTopSurface, which reads worldPolys without testing it.
        Check(o->body.shape.worldPolys != nullptr, "Missing custom animation collision meshes");
        Check(HasTopSurface(*o), "Moving platform has no collidable top surface");
        withCollision++;
    }
    Check(withCollision > 0, "Missing custom animation collision meshes");
    std::printf("PASS custom animation: %d moving models with collision, motion=%f\n", withCollision,
                gCustomAnimationMotion);
    std::fflush(stdout);
}

void TestPlatformRide(int32_t mode) {
    PLAYER_SLOT* local = gViewPlayer;
    VECTOR3 hit{};
    WORLD_OBJECT* platform = local && local->body ? ChoosePlatform(mode, &hit) : nullptr;
    Check(platform != nullptr, "No platform for riding regression");

    const float height = mode == PLATFORM_RIDE_DROP ? kDropHeight : kRideHeight;
    const VECTOR3 at = hit + VECTOR3{0.0f, -height, 0.0f};
    const MATRIX3 heading = local->body->body.matrix;
    PlaceCar(&local->car, &at, &heading);
    VECTOR3 velocity{};
    // The car starts with the platform's velocity at the contact point, so it has no speed
    // relative to the surface; the drop then adds downward speed on top.
    GetMovingObjectPointVelocity(platform, &hit, &velocity);
    if (mode == PLATFORM_RIDE_DROP) velocity.y += kDropSpeed;
    local->body->body.vel = velocity;
    local->controls = CONTROL_INPUT{};

    // Replaced only after ChoosePlatform has run, because the "next" mode searches from the
    // previous value.
    sRide.platform = platform;
    sRide.carStart = InPlatformAxes(*platform, at);
    sRide.mark = LayTestMark(platform, hit);
    sRide.markStart = InPlatformAxes(*platform, MarkCentre(*sRide.mark));
    sRide.shadowsAtStart = gPlatformShadowCount;
    gSelectedAnimatedObject = platform;
    gRaceTestViews.customAnimationCameraOn = 1;
    std::printf("Platform ride fixture at %.1f %.1f %.1f\n", double(at.x), double(at.y), double(at.z));
    std::fflush(stdout);
}

void TestPlatformSupport(int32_t check) {
    const PLAYER_SLOT* local = gViewPlayer;
    WORLD_OBJECT* platform = sRide.platform;
    // The platform must still be in the animated list before it is dereferenced; a pointer kept
    // from an earlier level fails here instead.
    Check(local && local->body && IsAnimated(platform) && sRide.mark, "Platform ride fixture missing");

    const VECTOR3 car = InPlatformAxes(*platform, local->body->body.pos);
    // Drift is measured in the platform's x and z only. The y difference is printed but no check
    // depends on it.
    const float dx = car.x - sRide.carStart.x, dz = car.z - sRide.carStart.z;
    const float drift = std::sqrt(dx * dx + dz * dz);
    const float height = car.y - sRide.carStart.y;
    int contacts = 0;
    for (const WHEEL& wheel : local->car.wheels)
        if (wheel.trail.object == platform) contacts++;
    const VECTOR3 mark = InPlatformAxes(*platform, MarkCentre(*sRide.mark));
    // When the mark no longer belongs to the platform, the huge value makes the 0.5 limit below
    // fail.
    const float skidError = sRide.mark->object == platform ? VectorLength(mark - sRide.markStart) : 1e6f;
    // Printed before the checks, so the numbers are in the output even when one of them throws.
    std::printf("Platform ride: contacts=%d drift=%.3f height=%.3f skid-error=%.4f\n", contacts, double(drift),
                double(height), double(skidError));
    std::fflush(stdout);

    Check(gPlatformShadowCount > sRide.shadowsAtStart, "No shadow polygons projected onto moving platform");
    // A driven car is expected to leave its starting place, so this case ends before the contact,
    // drift and skid limits of a carried one.
    if (check == PLATFORM_CHECK_DRIVEN) {
        Check(drift >= 150.0f, "Driving did not leave the platform's stationary contact");
        return;
    }
    Check(contacts >= 2 && drift <= 15.0f, "Car lost moving-platform support");
    Check(skidError <= 0.5f, "Skid moved relative to platform");
}
