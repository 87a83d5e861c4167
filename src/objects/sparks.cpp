// The spark array: making, reserving, freeing and the per-frame step.
#include "objects/sparks.h"

#include <algorithm>
#include <climits>

#include "level/visiboxes.h"
#include "objects/spark_collision.h"
#include "objects/spark_generations.h"
#include "objects/spark_index.h"
#include "objects/trails.h"
#include "objects/world_object.h"
#include "physics/force_fields.h"
#include "platform/frame_clock.h"
#include "platform/random.h"

SPARK gSparks[SPARK_LIMIT];
uint32_t gSparkGenerations[SPARK_LIMIT];
int32_t gSparkCount = 0;
int32_t gSparkTypeCounts[SPARK_TYPE_COUNT];
bool gSparksFrozen = false;
float gSparkAmount = 1.0f;

WORLD_OBJECT* gSparkIndexObjects[SPARK_LIMIT];
int32_t gSparkIndexObjectCount = 0;
bool gSparkUpdateRunning = false;

namespace {

// Spark kinds whose reservation share counts 2 less: the explosion's
// fireballs survive a burst of newer sparks.
constexpr int kKeptFireball = 17;
constexpr int kKeptExplosion = 18;

// Valid only while the type points into gSparkTypes, as CreateSpark sets it.
int32_t TypeRow(const SPARK& s) { return int32_t(s.type - gSparkTypes); }

float RandomUnit() { return ks::gPresentationRandom.Unit(); }

BOUND_BOX gGatheredBoxes[SPARK_LIMIT];

// The boxes of the active objects that collide with others, in list order.
void GatherColliders()
{
    // Box n and object n are stored under the same number, so an index returned by a query names
    // its object directly. Colliders beyond SPARK_LIMIT are left out.
    int32_t n = 0;
    for (WORLD_OBJECT* o = gObjectList; o && n < SPARK_LIMIT; o = o->next) {
        if (o->collisionClass == OBJECT_COLLIDE_NONE || !o->body.bodyCollide) continue;
        gGatheredBoxes[n] = o->body.shape.worldBox;
        gSparkIndexObjects[n++] = o;
    }
    gSparkIndexObjectCount = n;
    BuildSparkIndex(gGatheredBoxes, n);
}

void ApplyFields(SPARK& s)
{
    static const QUAT kIdentityQuat{0.0f, 0.0f, 0.0f, 1.0f};
    static const VECTOR3 kNoSpin{0.0f, 0.0f, 0.0f};
    const SPARK_TYPE& t = *s.type;
    // Kinds without a positive mass ignore fields, which also keeps the division below away from
    // zero. Written as a negation, the test turns away a mass that is not a number too.
    if (!(t.mass > 0.0f)) return;
    // Every field acts on sparks, whatever its response level.
    const FIELD_QUERY query{-1, INT32_MAX, &s.position, &s.velocity, &kNoSpin, &gIdentityMatrix, &kIdentityQuat,
                            t.mass};
    VECTOR3 force, torque;
    SumFieldForces(&query, &force, &torque);
    s.velocity = s.velocity + force * (1.0f / t.mass);
}

void StepTrail(SPARK& s, float dt)
{
    TRAIL* trail = s.trail;
    if (!trail) return;
    s.trailTimer += dt;
    // Spaces the points so that a full trail covers about one trail lifetime: 0.5 seconds and 10
    // points give one every 0.05 seconds. In between, only the head follows the spark.
    if (s.trailTimer > trail->type->lifetime / float(trail->capacity)) {
        PushTrailPoint(trail, &s.position);
        s.trailTimer = 0.0f;
    } else {
        SetTrailHead(trail, &s.position);
    }
}

} // namespace

SPARK* CreateSpark(int32_t type, const VECTOR3* position, float spread, const VECTOR3* velocity,
                   uint64_t visiboxMask)
{
    if (gSparksFrozen) return nullptr;
    // Level properties and test commands pass kinds in: both ends are checked.
    if (type < 0 || type >= SPARK_TYPE_COUNT) return nullptr;
    const SPARK_TYPE& t = gSparkTypes[type];
    if (type >= STOCK_SPARK_TYPE_COUNT && !(t.mass > 0.0f && t.lifetime > 0.0f)) return nullptr;
    SPARK* s = std::find_if(std::begin(gSparks), std::end(gSparks), [](const SPARK& k) { return k.free != 0; });
    if (s == std::end(gSparks)) return nullptr;
    // Nothing is counted until a slot is found, so a refused spark leaves the totals untouched.
    ++gSparkCount;
    ++gSparkTypeCounts[type];

    s->free = 0;
    // ResetSparks does not clear these counts, so a slot's number keeps rising across a restart.
    ++gSparkGenerations[s - gSparks];
    s->visiboxMask = visiboxMask;
    // With a spread of 200, a draw of 0.25 adds 200 - 100 = 100 and a draw of 0.75 adds -100.
    s->velocity.x = velocity->x + (spread - 2.0f * spread * RandomUnit());
    s->velocity.y = velocity->y + (spread - 2.0f * spread * RandomUnit());
    s->velocity.z = velocity->z + (spread - 2.0f * spread * RandomUnit());
    s->position = *position;
    s->type = &t;
    // A random head start in age makes the sparks of one burst expire at different times: lifetime
    // 1, variation 0.3 and a draw of 0.5 leave 0.85 seconds.
    s->age = RandomUnit() * t.lifetimeVar;
    if (t.flags & SPARK_SPINS) {
        s->spinAngle = RandomUnit();
        s->spinSpeed = t.spinRate + t.spinRateVar * (0.5f - RandomUnit());
    } else {
        s->spinAngle = 0.0f;
        s->spinSpeed = 0.0f;
    }
    s->extraSize = RandomUnit() * t.sizeVar;
    s->growth = (t.flags & SPARK_GROWS) ? t.growRate + RandomUnit() * t.growRateVar : 0.0f;
    s->trail = nullptr;
    s->trailTimer = 0.0f;
    if (t.flags & SPARK_HAS_TRAIL) {
        s->trail = CreateTrail(t.trailType);
        // When no trail can be had the spark lives on without one.
        if (s->trail) PushTrailPoint(s->trail, position);
    }
    return s;
}

void FreeSpark(SPARK* s)
{
    // A second call on the same spark must do nothing, or the counts would drop twice.
    if (s->free) return;
    ReleaseTrail(s->trail);
    s->trail = nullptr;
    s->free = 1;
    --gSparkCount;
    const int32_t row = TypeRow(*s);
    if (row >= 0 && row < SPARK_TYPE_COUNT) --gSparkTypeCounts[row];
}

void ReserveSparks(int32_t n)
{
    if (gSparksFrozen) return;
    n = std::min(n, SPARK_LIMIT);
    while (SPARK_LIMIT - gSparkCount < n) {
        SPARK* oldest = nullptr;
        float largest = 0.0f;
        for (SPARK& s : gSparks) {
            if (s.free) continue;
            const int32_t row = TypeRow(s);
            // The floor on the lifetime avoids dividing by zero. A kept row at 0.9 of its life
            // scores -1.1, below a newborn ordinary spark at 0, so it goes only after the ordinary
            // ones.
            float share = s.age / std::max(s.type->lifetime, 0.001f);
            if (row == kKeptFireball || row == kKeptExplosion) share -= 2.0f;
            // The first live spark is taken whatever its share, because shares can be negative. On
            // a tie the earlier slot is chosen.
            if (!oldest || share > largest) {
                oldest = &s;
                largest = share;
            }
        }
        // Ends the loop if no live spark is found, since nothing more could be freed and it would
        // not stop by itself.
        if (!oldest) return;
        FreeSpark(oldest);
    }
}

void ResetSparks()
{
    for (SPARK& s : gSparks) {
        // Trail pointers are simply overwritten here; ResetTrails below empties the trail array as
        // a whole.
        s = SPARK{};
        s.free = 1;
    }
    gSparkCount = 0;
    std::fill(std::begin(gSparkTypeCounts), std::end(gSparkTypeCounts), 0);
    ResetTrails();
}

void UpdateSparks()
{
    if (gSparkCount <= 0) return;
    GatherColliders();
    gSparkUpdateRunning = true;
    const float dt = gFrameDt;
    for (SPARK& s : gSparks) {
        // A hidden spark is not stepped at all: it neither moves nor ages until it is in view
        // again.
        if (s.free || (s.visiboxMask & gCameraVisiboxMask)) continue;
        const SPARK_TYPE& t = *s.type;
        s.age += dt;
        if (s.age > t.lifetime) {
            if (!gSparksFrozen) {
                FreeSpark(&s);
                continue;
            }
            s.age = t.lifetime;
        }
        if (t.flags & SPARK_FIELD_AFFECT) ApplyFields(s);
        // A resistance of 0.01 at dt 1/60 keeps 1 - 0.02 = 0.98 of the velocity.
        const float keep = 1.0f - t.resistance * 120.0f * dt;
        s.velocity = s.velocity * keep;
        // The world test needs the start of this frame's move as well as its end.
        const VECTOR3 old = s.position;
        s.position = s.position + s.velocity * dt;

        bool hit = false;
        if (t.flags & SPARK_COLLIDE_OBJECT) hit = CollideSparkWithObjects(&s);
        // An object hit has already changed the position, so the move from the old one is no
        // longer tested against the world. Any hit also pauses spin and growth for the frame.
        if (!hit && (t.flags & SPARK_COLLIDE_WORLD)) hit = CollideSparkWithWorld(&s, old);
        if (!hit) {
            if (t.flags & SPARK_SPINS) s.spinAngle += s.spinSpeed * dt;
            if (t.flags & SPARK_GROWS) s.extraSize += s.growth * dt;
        }
        // Done after the collisions, so that the trail gets the corrected position.
        StepTrail(s, dt);
    }
    gSparkUpdateRunning = false;
}

float SpeedToUnitRange(float speed)
{
    // With an amount of 1, a speed of 850 gives 750 / 1500 = 0.5; speeds up to 100 give nothing.
    const float share = (speed - 100.0f) * gSparkAmount / 1500.0f;
    return share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
}

// Every spark starts free.
static const bool kSparksFreed = [] {
    // Static storage starts as zero, which would read as live; CreateSpark would then find no slot
    // before the first ResetSparks.
    for (SPARK& s : gSparks) s.free = 1;
    return true;
}();
