/*
 * Carries skid marks, wheel trail contacts and single points along with an object that has moved.
 * Points and directions are expressed in the axes of one pose and rebuilt in the other, so both
 * poses must still be those of the latest move. Skid marks follow from corners stored by
 * UpdateContactLocalPoints, which therefore has to run before CarryRidersWithMovingObject uses
 * them.
 */
#include "level/moving_platforms.h"

#include <algorithm>

#include "platform/frame_clock.h"
#include "level/custom_animations.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "physics/skid_marks.h"

// Turns a direction by the rotation between the two poses; without a position in it, a pure shift
// leaves it unchanged.
static VECTOR3 CarryDirection(const RIGID_BODY& body, VECTOR3 v)
{
    return LocalToWorld(body.matrix, WorldToLocal(body.prevMatrix, v));
}

void CarryPointWithMovingObject(const WORLD_OBJECT* object, VECTOR3* point)
{
    const RIGID_BODY& b = object->body;
    *point = b.pos + CarryDirection(b, *point - b.prevPos);
}

void GetMovingObjectPointVelocity(const WORLD_OBJECT* object, const VECTOR3* point, VECTOR3* out)
{
    const RIGID_BODY& b = object->body;
    // Listed objects get their velocity from the change of pose; vel and angVel are not consulted
    // for them.
    if (std::find(gAnimatedObjects.begin(), gAnimatedObjects.end(), object) == gAnimatedObjects.end()) {
        *out = CrossProduct(b.angVel, *point - b.pos) + b.vel;
        return;
    }
    if (!(gFrameDt > 0.0f)) {
        *out = {0, 0, 0};
        return;
    }
    // The carry run backwards: where the point of the object now at *point was one pose ago. A
    // shift from x = 0 to x = 2 in 0.01 s gives 200.
    VECTOR3 before = b.prevPos + LocalToWorld(b.prevMatrix, WorldToLocal(b.matrix, *point - b.pos));
    *out = (*point - before) * (1.0f / gFrameDt);
}

void UpdateContactLocalPoints(SKID_MARK* mark)
{
    if (!mark->object) return;
    const RIGID_BODY& b = mark->object->body;
    for (int i = 0; i < 4; ++i) mark->localCorner[i] = WorldToLocal(b.matrix, mark->corner[i] - b.pos);
}

void CarryRidersWithMovingObject(const WORLD_OBJECT* object)
{
    const RIGID_BODY& b = object->body;
    SKID_MARK_RING& ring = gSkidMarks;
    const int count = std::clamp(ring.count, 0, SKID_MARK_COUNT);
    // The second modulo brings a negative index into range: -1 becomes SKID_MARK_COUNT - 1.
    const int next = ((ring.next % SKID_MARK_COUNT) + SKID_MARK_COUNT) % SKID_MARK_COUNT;
    const int oldest = (next - count + SKID_MARK_COUNT) % SKID_MARK_COUNT;
    for (int k = 0; k < count; ++k) {
        SKID_MARK& mark = ring.marks[(oldest + k) % SKID_MARK_COUNT];
        if (mark.object != object) continue;
        // Rebuilt from the stored local corners rather than the last world position, so rounding
        // does not add up over many moves.
        for (int i = 0; i < 4; ++i) mark.corner[i] = b.pos + LocalToWorld(b.matrix, mark.localCorner[i]);
        mark.centre = (mark.corner[0] + mark.corner[2]) * 0.5f;
        mark.drawCache[0] = mark.drawCache[1] = 0;
    }
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        for (WHEEL& w : p->car.wheels) {
            if (w.trail.object != object) continue;
            CarryPointWithMovingObject(object, &w.trail.point);
            w.trail.dir = CarryDirection(b, w.trail.dir);
            w.trail.normal = CarryDirection(b, w.trail.normal);
        }
}
