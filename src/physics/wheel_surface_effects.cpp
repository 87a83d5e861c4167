// What the wheel contacts leave behind: the count of contacts that carry the
// upright car, the surface each wheel stands on, and skid trails. A wheel that
// spins or slides (0x10 or 0x20) stretches one skid mark until it has run 128
// units, turned or met a change of slope, then starts the next; for 0.1 s
// after the sliding stops it still lays short marks.
#include <algorithm>
#include <cmath>

#include "level/custom_animations.h"
#include "level/moving_platforms.h"
#include "objects/world_object.h"
#include "physics/car_record.h"
#include "physics/contact_solver.h"
#include "physics/physics_services.h"
#include "physics/skid_marks.h"
#include "physics/surface_tables.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"

namespace {

constexpr uint32_t kPolyNoSkid = 0x20;          // collision polygon flag: takes no skid marks
constexpr float kRecoverySeconds = 2.5f;       // after a slick every slide marks, in white
constexpr float kSkidSideSpeed = 450.0f;
constexpr float kSkidGapSeconds = 0.1f;
constexpr float kSameSlope = 0.98f;
constexpr float kTrailLength = 128.0f;
constexpr float kTrailTurnLength = 10.0f;
constexpr float kTrailSparkSeconds = 0.03f;
constexpr int32_t kTrailSparkType = 10;
constexpr uint32_t kSlickSkidColour = 0xFFFFFF;

inline bool IsAnimatedObject(const WORLD_OBJECT* object)
{
    return object && std::find(gAnimatedObjects.begin(), gAnimatedObjects.end(), object) != gAnimatedObjects.end();
}

uint32_t SkidColour(const WHEEL& w, const WHEEL_CONTACT& c)
{
    if (w.surfaceTimer < kRecoverySeconds) return kSlickSkidColour;
    // Side speeds from 450 up to 510 lay marks of colour 0.
    if (std::trunc(c.sideSpeed * 500.0f / 1000.0f) >= 255.0f) return c.material->skidColour;
    return 0;
}

// Moves the far end of the mark being stretched to the contact.
void StretchSkidMark(SKID_MARK* mark, const SKID_POINT& end, VECTOR3 dir, uint32_t colour)
{
    const VECTOR3 side = CrossProduct(dir, end.normal) * end.halfWidth;
    mark->corner[2] = end.point - side;
    mark->corner[3] = end.point + side;
    UpdateContactLocalPoints(mark);
    mark->colour[2] = mark->colour[3] = colour;
    mark->centre = (mark->corner[0] + mark->corner[2]) * 0.5f;
    mark->drawCache[0] = mark->drawCache[1] = 0;
}

} // namespace

void UpdateWheelSurfaceEffects(CAR* car)
{
    const RIGID_BODY& b = car->body->body;
    const VECTOR3 y = MatrixRow(b.matrix, 1);
    const float dt = gFrameDt;

    for (WHEEL_CONTACT* c = car->contactList; c; c = c->next) {
        WHEEL& w = car->wheels[c->wheel];
        SKID_POINT& trail = w.trail;
        const VECTOR3 n = c->normal;

        if (y.y > 0.0f && y.y * n.y < -0.15f) car->groundContacts++;

        WORLD_OBJECT* object = IsAnimatedObject(c->other) ? c->other : nullptr;
        if (object != trail.object) trail.active = 0;
        trail.object = object;
        w.materialIndex = c->material ? int32_t(c->material - gSurfaceMaterials) : -1;

        const float markSpeed = w.surfaceTimer < kRecoverySeconds ? 0.0f : kSkidSideSpeed;
        if (!c->material || !(c->material->flags & MATERIAL_SKID) || (c->poly && (c->poly->flags & kPolyNoSkid)) ||
            c->sideSpeed < markSpeed)
            trail.active = 0;

        const VECTOR3 vt = c->pointVel - n * c->vn;
        if (DotProduct(vt, vt) <= 1e-5f) {
            trail.active = 0;
            continue;
        }
        const float speed = VectorLength(vt);
        const VECTOR3 dir{vt.x / speed, vt.y / speed, vt.z / speed};
        const float halfWidth = std::max(w.skidWidth * 0.5f * std::fabs(DotProduct(CrossProduct(n, MatrixRow(w.matrix, 0)), dir)),
                                         w.skidWidth * 0.2f);
        const bool sliding = (w.flags & (WHEEL_SPINS | WHEEL_FORCE_CLIPPED)) != 0;

        if (trail.active && (sliding || trail.gapTime < kSkidGapSeconds)) {
            const uint32_t colour = SkidColour(w, *c);
            SKID_POINT end{};
            end.object = object;
            end.point = c->worldPoint;
            end.dir = dir;
            end.normal = n;
            end.halfWidth = halfWidth;
            end.material = c->material;

            if (!w.skidMark) {
                if (DotProduct(n, trail.normal) > kSameSlope && c->material == trail.material) {
                    w.skidMark = AddSkidMark(&trail, &end, colour);
                } else {
                    trail.active = 0;
                    continue;
                }
            } else if (DotProduct(n, trail.normal) > kSameSlope) {
                const VECTOR3 along = DotProduct(dir, trail.dir) < 0.0f ? dir * -1.0f : dir;
                StretchSkidMark(w.skidMark, end, along, colour);
            }

            trail.time += dt;
            if (car->seenOnce && trail.time > kTrailSparkSeconds && gRenderOptions.skidMarks) {
                const VECTOR3 velocity{dir.x, dir.y - 72.0f, dir.z};
                gContactEffects.createSpark(kTrailSparkType, &c->worldPoint, 0.0f, &velocity, 0);
                trail.time = 0.0f;
            }

            const float run = VectorLength(c->worldPoint - trail.point);
            if (run > kTrailLength || (run > kTrailTurnLength && DotProduct(dir, trail.dir) < kSameSlope) ||
                DotProduct(n, trail.normal) < kSameSlope)
                trail.active = 0;
        }

        if (sliding) trail.gapTime = 0.0f;
        else trail.gapTime += dt;

        // A new trail starts here.
        if (!trail.active || !sliding) {
            trail.point = c->worldPoint;
            trail.dir = dir;
            trail.normal = n;
            trail.halfWidth = halfWidth;
            trail.material = c->material;
            trail.time = 0.0f;
            trail.active = 1;
            w.skidMark = nullptr;
        }
    }
}
