/*
 * Runs a bomb from lit fuse to the end of its explosion. InitBomb ties it to a car, UpdateBombFuse
 * burns the fuse and then a short glow, and Explode swaps the callbacks to UpdateBombBlast and
 * DrawBombBlast until the object destroys itself. While the fuse burns, MoveBombWithCarrier can
 * hand the bomb to a touching car. The car's bombPhase tells fuse from glow, and blast.timer
 * serves all stages: it counts down before the explosion and up after it. The aerial shrinks with
 * the fuse, so its full length is saved and must be put back when the bomb leaves or explodes.
 */
#include "objects/bomb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "audio/sound_events.h"
#include "level/models.h"
#include "level/world_file.h"
#include "objects/car_auras.h"
#include "objects/object_frame.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/body_collision.h"
#include "physics/collision_grid.h"
#include "physics/collision_primitives.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "replay/replay_services.h"
#include "scene/dynamic_lights.h"
#include "scene/effect_polys.h"
#include "scene/scene_services.h"
#include "scene/shadows.h"
#include "scene/world_callbacks.h"

namespace {

constexpr uint32_t kRenderFlagsOff = 0x1 | 0x8 | 0x20 | 0x200;
constexpr int16_t kSpherePage = 85;
constexpr uint16_t kSpherePolyFlags = 0x106;   // double-sided, translucent and 0x100
constexpr int32_t kFuseLoop = 12;
constexpr int32_t kBlastSound = 27;
constexpr int32_t kFuseSparkType = 1;
constexpr int32_t kSmokeSparkType = 12;
constexpr float kFuseSparkSpread = 50.0f;
constexpr float kSmokeSpread = 16.0f;
constexpr float kSmokeInterval = 0.1f;
constexpr float kStartRadius = 80.0f;
constexpr float kFullRadius = 512.0f;
// Used both by the closed formula in BombBlastRadiusAt and by the frame step in UpdateBombBlast;
// the two agree only while they share it.
constexpr float kSwellRate = 5.04f;
constexpr float kLightReach = 1024.0f;
constexpr float kGlowHeight = 256.0f;          // above the centre (+Y is down)
constexpr float kTumble = 50000.0f;
constexpr int32_t kColourDarken = 4000;        // per second
constexpr int32_t kColourFloor = -1000;
// The scorch's dark colour, bytes blue, green, red, alpha from the low end.
constexpr uint8_t kScorch[4] = {0x00, 0x18, 0x30, 0xFF};

BOMB* Data(WORLD_OBJECT* o) { return static_cast<BOMB*>(o->data); }

// A slot still in the race. A slot that empties mid-race (player type 0)
// leaves its bomb behind: a burning or glowing bomb ends without exploding,
// and a running explosion finishes without touching the slot.
bool InPlay(const PLAYER_SLOT* p) { return p && p->type != PLAYER_NONE && p->body; }

// Null when the car has no model set, so callers must allow for a missing body.
const MODEL* BodyModel(const PLAYER_SLOT* p) { return p->car.modelSet ? p->car.modelSet->bodyModel : nullptr; }

MODEL* SphereModel(const WORLD_OBJECT* o)
{
    return o->model >= 0 && o->model < OBJECT_MODEL_SLOTS ? &gObjectModels[o->model].model : nullptr;
}

// Looks draw from the presentation stream and the kick on the car from the gameplay stream, so the
// number of flames or sparks does not shift the random values that steer physics.
float Presentation() { return ks::gPresentationRandom.Unit(); }
float Gameplay() { return ks::gGameplayRandom.Unit(); }

void Darken(PLAYER_SLOT* p, float dt)
{
    // The step is truncated to whole units: a 0.025 s frame takes off 100, so a level of 0 reaches
    // the floor of -1000 after 0.25 s.
    p->car.flashLevel = std::max(kColourFloor, p->car.flashLevel + int32_t(-float(kColourDarken) * dt));
}

// Returns a reference, so the fuse code can both read the length and assign to it.
float& Aerial(PLAYER_SLOT* p) { return p->car.aerial.aerialSectionLength; }

void ShakeCameras(VECTOR3 centre)
{
    auto shake = [&](CAMERA* camera) {
        // The shake is assigned, not added, so a new explosion replaces whatever value the camera
        // had.
        if (camera) camera->shake = BombCameraShake(VectorLength(camera->pos - centre));
    };
    if (!gSplitRaceActive) {
        shake(gCurrentCamera);
        return;
    }
    // In split screen each listener camera gets a shake for its own distance, but during a
    // background race the current camera is shaken instead.
    for (CAMERA* camera : gSplitListenerCameras)
        if (camera) shake(gBackgroundRaceActive ? gCurrentCamera : camera);
}

void TakeLight(WORLD_OBJECT* o, VECTOR3 at)
{
    LIGHT* light = AllocLightSlot();
    if (!light) return;
    light->position = at;
    light->reach = kLightReach;
    light->kind = LIGHT_OMNI;
    // Starts black; UpdateBombBlast sets red and green from the explosion's age on each frame.
    // Without a free slot the explosion simply runs unlit.
    light->red = light->green = light->blue = 0;
    light->axes = gIdentityMatrix;
    ComputeLightDerivedFields(light);
    light->flags = LIGHT_WORLD | LIGHT_MODELS;
    o->lights[0] = light;
}

void LightFlames(BOMB* b)
{
    const VECTOR3 c = b->blast.centre;
    for (BOMB_FLAME& f : b->flames) {
        // One draw, r0, sets delay, size, life and distance together. With r0 = 0.5 the age starts
        // at -0.25, so the flame waits 0.25 s, has size 80, lives 1.75 s and begins 64 units from
        // the centre.
        const float r0 = Presentation(), r1 = Presentation(), r2 = Presentation(), r3 = Presentation();
        const float a = -0.5f * r0;
        f.age = a;
        f.size = 64.0f - 64.0f * a;
        f.life = 1.5f - a;
        f.velocity = VECTOR3{0.0f, -64.0f - 64.0f * r1, 0.0f};
        // The pitch stays between -90 degrees and 0, so its sine is not positive; as +Y is down,
        // the flames fill the upper half of the sphere.
        const float psi = -kTwoPi * r2, theta = (0.25f * r3 - 0.25f) * kTwoPi;
        const VECTOR3 dir{std::sin(psi) * std::cos(theta), std::sin(theta), std::cos(psi) * std::cos(theta)};
        f.position = c + dir * (128.0f * r0);
    }
}

void PickSmokeVertices(BOMB* b, const PLAYER_SLOT* p)
{
    const MODEL* body = BodyModel(p);
    const int32_t n = body ? body->vertexCount : 0;
    // Without a body model, or with an empty one, the picks are -1, which the smoke code skips;
    // this also avoids a modulo by zero.
    for (int32_t& v : b->smokeVertices) v = n > 0 ? ks::gPresentationRandom.Next() % n : -1;
}

// The collision polygons of the carrier's grid cell that lie under it
// (inside all their edges, 0 < h < 128 from the plane) throw it away from
// them; in the air it tumbles at random.
void KickCarrier(PLAYER_SLOT* p)
{
    RIGID_BODY& body = p->body->body;
    const VECTOR3 at = body.pos;
    VECTOR3 kick{0.0f, 0.0f, 0.0f};
    // Kept apart from the sum because the pushes of opposing polygons may cancel to zero and would
    // still count as contact.
    bool counted = false;
    const int32_t cell = GridCellIndex(&at);
    if (cell >= 0 && gCollisionGrid.cells && cell < gCollisionGrid.cellCount) {
        const COLL_GRID_CELL& c = gCollisionGrid.cells[cell];
        for (int32_t i = 0; i < c.count; ++i) {
            const COLL_POLY_RECORD& poly = *CellEntryPoly(c.entries[i]);
            const int edges = poly.flags & COLL_POLY_QUAD ? 4 : 3;
            bool inside = true;
            // A point is inside while it is on or behind each edge plane; the first edge that
            // fails ends the test.
            for (int e = 0; e < edges && inside; ++e) inside = PlaneDistance(poly.edge[e], at) <= 0.0f;
            if (!inside) continue;
            const float h = PlaneDistance(poly.plane, at);
            if (!(h > 0.0f && h < BOMB_KICK_REACH)) continue;
            const VECTOR3 n{poly.plane.n[0], poly.plane.n[1], poly.plane.n[2]};
            // The push grows as the car gets closer to the plane and with its mass. At h = 28 and
            // a mass of 3 it is 100 * 10 * (0.6 + 0.4) = 1000 along the normal, and several
            // polygons add up.
            kick = kick + n * ((BOMB_KICK_REACH - h) * 10.0f * (0.2f * body.mass + 0.4f));
            counted = true;
        }
    }
    const float psi = Gameplay() * kTwoPi;
    const float m = Gameplay() * 90.0f;
    // A random horizontal arm of up to 90 units; its cross product with the kick turns an
    // off-centre push into spin.
    const VECTOR3 lever{m * std::sin(psi), 0.0f, m * std::cos(psi)};
    if (counted) {
        body.impulse = body.impulse + kick;
        body.angImpulse = body.angImpulse + CrossProduct(lever, kick);
    } else {
        // Each axis gets its own value between -50000 and +50000.
        body.angImpulse.x += -kTumble + 2.0f * kTumble * Gameplay();
        body.angImpulse.y += -kTumble + 2.0f * kTumble * Gameplay();
        body.angImpulse.z += -kTumble + 2.0f * kTumble * Gameplay();
    }
    // Wakes the body and restarts its rest time, so the impulses act on a car that was standing
    // still.
    body.asleep = 0;
    body.restTime = 0.0f;
}

void Explode(WORLD_OBJECT* o, BOMB* b, PLAYER_SLOT* p)
{
    const VECTOR3 c = p->body->body.pos;
    b->blast.centre = c;
    // From here on the timer is the explosion's age and counts upwards. The onMove callback stays
    // set, but it returns at once because bombPhase is no longer 0.
    b->blast.timer = 0.0f;
    b->blast.radius = kStartRadius;
    ShakeCameras(c);
    o->onFrame = UpdateBombBlast;
    o->onDraw = DrawBombBlast;
    PlaySound3D(kBlastSound, 0, c.x, c.y, c.z, nullptr, 22050, 127);
    TakeLight(o, c);
    LightFlames(b);
    b->smokeTimer = 0.0f;
    PickSmokeVertices(b, p);
    ScorchWorld(c);
    KickCarrier(p);
    // The fuse has shrunk the aerial by now, so its saved length goes back.
    Aerial(p) = b->blast.savedAerial;
}

bool Touched(const PLAYER_SLOT* a, const PLAYER_SLOT* b)
{
    // The pair table is read with the lower index as the row, so the order of the arguments does
    // not matter: slots 5 and 2 both ways read row 2, column 5. Only bit 0 is tested.
    const int32_t i = std::min(a->index, b->index), j = std::max(a->index, b->index);
    if (i < 0 || j >= PLAYER_SLOT_COUNT) return false;
    return (gCarPairHits[i * PLAYER_SLOT_COUNT + j] & 1) != 0;
}

// In Multiplayer, Battle Tag and the online Stunt Arena only a local human
// takes the bomb, unless this machine hosts the online game.
bool MayTake(const PLAYER_SLOT* r)
{
    const int32_t mode = gSession.gameMode;
    const bool restricted = mode == GAME_MODE_MULTIPLAYER || mode == GAME_MODE_BATTLE_TAG || IsOnlineStuntArenaRace();
    if (!restricted || (gOnlineSessionActive && gOnlineIsHost)) return true;
    return r->type == PLAYER_LOCAL;
}

} // namespace

// Falls in a straight line from 1 at the centre to 0.5 at half the reach, and stays 0 beyond it.
float BombCameraShake(float distance) { return std::max(0.0f, 1.0f - distance / BOMB_SHAKE_REACH); }

uint32_t ScorchColour(uint32_t colour, float distance)
{
    if (!(distance < BOMB_SCORCH_REACH)) return colour;
    // The blend is complete out to half the reach and fades from there. At three quarters k is
    // 128, so a red byte of 255 moves halfway to 48: -207 * 128 >> 8 is -104, giving 151.
    const int32_t k = std::min(256, RoundHalfEven((1.0f - distance / BOMB_SCORCH_REACH) * 512.0f));
    uint32_t out = 0;
    for (int byte = 0; byte < 4; ++byte) {
        const int32_t c = int32_t((colour >> (8 * byte)) & 0xFFu), t = kScorch[byte];
        const int32_t moved = c + (((t - c) * k) >> 8);
        out |= uint32_t(moved & 0xFF) << (8 * byte);
    }
    return out;
}

// Narrows the work from box to sphere to single vertices. The blend starts from the present
// colour, so a second bomb at the same place darkens the outer zone further.
void ScorchWorld(VECTOR3 c)
{
    const float r = BOMB_SCORCH_REACH;
    bool changed = false;
    for (int32_t m = 0; m < gWorldMeshCount && gWorldMeshes; ++m) {
        WORLD_MESH& mesh = gWorldMeshes[m];
        if (mesh.xmax < c.x - r || mesh.xmin > c.x + r || mesh.ymax < c.y - r || mesh.ymin > c.y + r ||
            mesh.zmax < c.z - r || mesh.zmin > c.z + r)
            continue;
        const VECTOR3 mc{mesh.centre[0], mesh.centre[1], mesh.centre[2]};
        if (VectorLength(mc - c) > mesh.radius + r) continue;
        for (int32_t i = 0; i < mesh.polyCount; ++i) {
            WORLD_POLY& poly = mesh.polys[i];
            const int corners = poly.flags & 1 ? 4 : 3;
            for (int k = 0; k < corners; ++k) {
                if (!poly.v[k]) continue;
                const float* p = poly.v[k]->pos;
                const float d = VectorLength(VECTOR3{p[0], p[1], p[2]} - c);
                if (!(d < r)) continue;
                // Colours belong to polygon corners, not to shared vertices, so each polygon at a
                // vertex is recoloured by itself.
                poly.colour[k] = ScorchColour(poly.colour[k], d);
                changed = true;
            }
        }
    }
    if (changed) ++gWorldRevision;   // the retained world batches take the new colours
}

// Runs from 0 to 16 over the flame's life: 0.5 s into a life of 2 s gives frame 4. LightFlames
// makes lives of at least 1.5 s, so the division has a non-zero divisor.
int32_t BombFlameFrame(float age, float life) { return RoundHalfEven(age / life * 16.0f); }

int InitBomb(WORLD_OBJECT* o, const OBJECT_INIT_RECORD* record)
{
    PLAYER_SLOT* p = record ? record->player : nullptr;
    const bool instant = record && record->word != 0;
    o->owner = p;
    if (!InPlay(p)) return 0;
    if (p->car.bombCarried && !instant) return 0;   // no second lit bomb
    o->renderFlags &= ~kRenderFlagsOff;
    o->onFrame = UpdateBombFuse;
    o->onMove = MoveBombWithCarrier;
    o->onDraw = nullptr;
    o->model = AcquireObjectModel(BOMB_STOCK_MODEL, false, 0);
    if (o->model < 0) return 0;
    SetObjectNoCollision(o);
    MODEL* sphere = SphereModel(o);
    const int32_t vertexCount = std::max<int32_t>(sphere->vertexCount, 0);
    // One spin record per sphere vertex lies directly behind the BOMB in the same block, so both
    // are freed together. The bytes are zeroed first and the BOMB is then constructed in place.
    void* block = std::calloc(1, sizeof(BOMB) + size_t(vertexCount) * sizeof(BOMB_SPIN));
    if (!block) return 0;
    o->data = block;
    BOMB* b = new (block) BOMB{};
    b->spinCount = vertexCount;
    b->spins = reinterpret_cast<BOMB_SPIN*>(b + 1);
    for (int32_t& v : b->smokeVertices) v = -1;

    // The car is marked only after the model and the block have been obtained, so a failed init
    // does not leave it flagged as carrying a bomb.
    p->car.bombCarried = 1;
    p->car.bombPassCooldown = BOMB_PASS_COOLDOWN;
    b->blast.savedAerial = Aerial(p);
    // An instant bomb starts in phase 1 with no time left, so UpdateBombFuse explodes it at its
    // first normal update, without fuse, passing or fuse sound.
    b->blast.timer = instant ? 0.0f : BOMB_FUSE;
    p->car.bombPhase = instant ? 1 : 0;

    for (int32_t i = 0; i < sphere->polyCount; ++i) {
        MODEL_POLY& poly = sphere->polys[i];
        poly.texture = kSpherePage;
        poly.flags |= kSpherePolyFlags;
        for (uint32_t& c : sphere->colours[i]) c = 0x00FFFFFFu;
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        BOMB_SPIN& s = b->spins[i];
        s.angle = Presentation() * kTwoPi;
        // Between 5 and 10 radians per second, then reversed for about half of the vertices, so
        // that they drift apart.
        s.speed = Presentation() * 5.0f + 5.0f;
        if (ks::gPresentationRandom.Next() & 1) s.speed = -s.speed;
    }
    if (instant) return 1;
    StartCarEffectLoop(o, p, kFuseLoop);
    return 1;
}

float BombBlastRadiusAt(float age)
{
    // The gap to the full radius shrinks exponentially: 80 at age 0, about 251 at 0.1 s and about
    // 477 at 0.5 s. Negative ages count as 0.
    return kFullRadius - (kFullRadius - kStartRadius) * std::exp(-kSwellRate * std::max(age, 0.0f));
}

void UpdateBombFuse(WORLD_OBJECT* o)
{
    BOMB* b = Data(o);
    PLAYER_SLOT* p = o->owner;
    if (!InPlay(p)) {
        DestroyObject(o);   // the carrier left the race: no explosion
        return;
    }
    const float dt = gFrameDt;
    Darken(p, dt);
    if (p->car.respawnTime == 0.0f) b->blast.timer -= dt;   // the fuse waits while the car is put back
    if (gReplayApplyingState) {
        // While replay state is applied only the darkening, the timer and the aerial advance; the
        // phase does not change here. The timer can therefore run below zero in phase 0, and the
        // clamp keeps the length from going negative.
        if (p->car.bombPhase == 0) Aerial(p) = std::max(b->blast.timer, 0.0f) * b->blast.savedAerial / BOMB_FUSE;
        return;
    }
    if (p->car.bombPhase == 0) {
        if (b->blast.timer < 0.0f) {
            // Leaving phase 0 also ends passing: MoveBombWithCarrier ignores a bomb in any other
            // phase. The same timer now counts the glow.
            p->car.bombPhase = 1;
            b->blast.timer = BOMB_GLOW_TIME;
            StopObjectLoopSound(o);
            const OBJECT_INIT_RECORD glow = PlayerObjectRecord(p, 0);
            CreateObject(&p->body->body.pos, &p->body->body.matrix, OBJECT_TYPE_BOMB_GLOW, &glow);
            return;
        }
        // The length is in proportion to the time left, so half the fuse means half the saved
        // aerial. The sparks sit on its tip and thus come down with it.
        Aerial(p) = b->blast.timer * b->blast.savedAerial / BOMB_FUSE;
        const VECTOR3 tip = p->car.aerial.aerialNodes[2].pos, vel = p->body->body.vel;
        CreateSpark(kFuseSparkType, &tip, kFuseSparkSpread, &vel, 0);
        CreateSpark(kFuseSparkType, &tip, kFuseSparkSpread, &vel, 0);
        return;
    }
    if (b->blast.timer > 0.0f) return;
    Explode(o, b, p);
}

void UpdateBombBlast(WORLD_OBJECT* o)
{
    BOMB* b = Data(o);
    PLAYER_SLOT* p = o->owner;
    const bool inPlay = InPlay(p);
    const float dt = gFrameDt;
    // Taken before the timer advances, so that the steps of this frame share one age.
    const float age = b->blast.timer;
    if (age < BOMB_WARP_TIME && inPlay) Darken(p, dt);

    if (LIGHT* light = o->lights[0]) {
        // Rises and falls as half a sine wave over the explosion. The peak of 240 plus a flicker
        // of up to 15 stays within 255; green is half of red and blue stays 0, which gives orange.
        light->red = RoundHalfEven(std::sin(age / BOMB_BLAST_TIME * kPi) * 240.0f + 15.0f * Presentation());
        light->green = light->red >> 1;
    }

    const VECTOR3 carVel = inPlay ? p->body->body.vel : VECTOR3{0.0f, 0.0f, 0.0f};
    for (BOMB_FLAME& f : b->flames) {
        if (f.age < 0.0f) {
            f.position = f.position + carVel * dt;   // waiting flames ride with the car
            // A waiting flame picks up the car's horizontal speed and keeps its own rise, so it
            // sets off moving with the car. Once lit it loses that sideways speed at 1.5 per
            // second.
            f.velocity.x = carVel.x;
            f.velocity.z = carVel.z;
        } else {
            f.position = f.position + f.velocity * dt;
            f.velocity.x *= 1.0f - 1.5f * dt;
            f.velocity.z *= 1.0f - 1.5f * dt;
        }
        f.age += dt;
    }

    if (age > BOMB_WARP_TIME && !gReplayApplyingState) {
        b->smokeTimer += dt;
        if (b->smokeTimer >= kSmokeInterval) {
            // A body model can be missing now even if it was there when the vertices were picked,
            // so each stored index is checked against the present model.
            const MODEL* body = inPlay ? BodyModel(p) : nullptr;
            const VECTOR3 rise{0.0f, -80.0f, 0.0f};
            for (const int32_t v : b->smokeVertices) {
                if (!body || v < 0 || v >= body->vertexCount) continue;
                const float* pos = body->vertices[v].pos;
                const VECTOR3 at = TransformPoint(p->body->body.matrix, p->car.bodyModelPos, {pos[0], pos[1], pos[2]});
                CreateSpark(kSmokeSparkType, &at, kSmokeSpread, &rise, 0);
            }
            // Subtracting the interval keeps the remainder: a timer at 0.12 goes to 0.02, and the
            // average rate holds at uneven frame times.
            b->smokeTimer -= kSmokeInterval;
        }
    }

    for (int32_t i = 0; i < b->spinCount; ++i) {
        BOMB_SPIN& s = b->spins[i];
        s.angle += s.speed * dt;
        // Each vertex's texture point circles with a radius of 12/256 around (36/256, 68/256); the
        // differing speeds make the surface churn.
        s.u = std::sin(s.angle) * 0.046875f + 0.140625f;
        s.v = std::cos(s.angle) * 0.046875f + 0.265625f;
    }
    // Closes a share of the remaining gap: from 80, a 0.01 s frame adds 432 * 0.0504, about 21.8.
    // Growth stops once the full radius is reached.
    if (b->blast.radius < kFullRadius) b->blast.radius += (kFullRadius - b->blast.radius) * kSwellRate * dt;

    b->blast.timer += dt;
    if (b->blast.timer >= BOMB_BLAST_TIME) {
        // Clearing the mark lets InitBomb give this car a new fuse bomb. The return below also
        // matters after a long frame, as the warp callbacks must not receive a destroyed object.
        if (inPlay) p->car.bombCarried = 0;
        DestroyObject(o);
        return;
    }
    if (age < BOMB_WARP_TIME) {
        const VECTOR3 c = b->blast.centre;
        const float r = b->blast.radius + BLAST_WARP_SHELL;
        // Uses the radius already advanced this frame, widened by the warp shell, so the box
        // encloses the whole area to be distorted.
        b->blast.warpBox = BOUND_BOX{c.x - r, c.x + r, c.y - r, c.y + r, c.z - r, c.z + r};
        AddWorldUpdateCallback(WarpWorldForBlast, o);
        AddWorldRenderCallback(WarpMeshForBlast, o);
    }
}

void MoveBombWithCarrier(WORLD_OBJECT* o)
{
    if (gOnlineSessionActive && !gOnlineIsHost) return;   // the host decides and replicates
    PLAYER_SLOT* carrier = o->owner;
    if (!InPlay(carrier) || carrier->car.bombPhase != 0) return;
    o->body.pos = carrier->body->body.pos;
    BOMB* b = Data(o);
    for (PLAYER_SLOT* r = gPlayerList; r; r = r->next) {
        if (r == carrier || !InPlay(r) || !MayTake(r)) continue;
        // The cooldown tested is the receiver's. As the giver's is set on a pass, the bomb cannot
        // jump straight back, while the new carrier may pass it on at once.
        if (!Touched(carrier, r) || r->car.bombCarried || r->car.bombPassCooldown > 0.0f) continue;
        carrier->car.bombCarried = 0;
        carrier->car.bombPhase = 0;
        // Order matters: the old carrier gets its own length back before savedAerial takes over
        // the new carrier's. The timer is untouched, so the remaining fuse travels with the bomb.
        Aerial(carrier) = b->blast.savedAerial;
        carrier->car.bombPassCooldown = BOMB_PASS_COOLDOWN;
        b->blast.savedAerial = Aerial(r);
        r->car.bombCarried = 1;
        r->car.bombPhase = 0;
        o->owner = r;
        carrier = r;   // the cars after it are tested against the new carrier
    }
}

void DrawBombBlast(WORLD_OBJECT* o)
{
    BOMB* b = Data(o);
    EFFECT_SPRITE sprite{};
    sprite.texturePage = BOMB_FLAME_PAGE;
    sprite.colour = 0xFFFFFF;
    sprite.du = sprite.dv = 30.0f / 256.0f;
    for (const BOMB_FLAME& f : b->flames) {
        // Skips flames still waiting at a negative age and those past their life.
        if (!(f.age >= 0.0f && f.age < f.life)) continue;
        const int32_t frame = BombFlameFrame(f.age, f.life);
        sprite.sizeX = sprite.sizeY = f.size;
        // Frames lie in rows of eight, 32 texels apart, with one texel of margin: frame 10 is
        // column 2, row 1, so both u and v are 65/256.
        sprite.u = float((frame & 7) * 32 + 1) / 256.0f;
        sprite.v = float((frame >> 3) * 32 + 33) / 256.0f;
        AddBillboardSprite(&f.position, &sprite, 1, 0.0f);
    }

    const float age = b->blast.timer;
    if (!(age < BOMB_WARP_TIME)) return;
    // Full brightness until half a second before the warp ends, then a linear fade: 0.25 s left
    // gives 127.5, rounded to 128. The sphere and the ground glow share this grey.
    const int32_t c = std::clamp(RoundHalfEven((BOMB_WARP_TIME - age) * 2.0f * 255.0f), 0, 255);
    const uint32_t grey = uint32_t(c) << 16 | uint32_t(c) << 8 | uint32_t(c);
    const VECTOR3 centre = b->blast.centre;
    if (MODEL* sphere = SphereModel(o)) {
        for (int32_t i = 0; i < sphere->polyCount; ++i) {
            MODEL_POLY& poly = sphere->polys[i];
            for (int k = 0; k < 4 && poly.v[k]; ++k) {
                // The vertex's index, recovered from its address, selects the spin record, so
                // polygons that share a vertex show the same texture point there. A null fourth
                // vertex ends the loop for a triangle.
                const int32_t v = int32_t(poly.v[k] - sphere->vertices);
                if (v < 0 || v >= b->spinCount) continue;
                poly.uv[k][0] = b->spins[v].u;
                poly.uv[k][1] = b->spins[v].v;
            }
            for (uint32_t& colour : sphere->colours[i]) colour = grey;
        }
        // Scales the model so that its own radius becomes the blast's; a model of radius 0 gets
        // scale 0 and avoids the division.
        const float scale = sphere->radius > 0.0f ? b->blast.radius / sphere->radius : 0.0f;
        const MATRIX3 m{{{scale, 0, 0}, {0, scale, 0}, {0, 0, scale}}};
        if (DrawModelCulled(&m, &centre, sphere, 0, o->envOffsetU, o->envOffsetV, o->envScale, o->renderFlags, true))
            o->renderFlags |= OBJECT_RENDER_DRAWN;
    }

    // Sixteen quads of half the radius each cover the square from -radius to +radius; at 512 a
    // side is 256. Steps of 31 texels in u and v join them into one continuous picture projected
    // from above the centre.
    const float w = b->blast.radius * 0.5f;
    const float y = centre.y - kGlowHeight;
    for (int i = -2; i < 2; ++i)
        for (int j = -2; j < 2; ++j) {
            const float x0 = centre.x + float(i) * w, x1 = x0 + w;
            const float z0 = centre.z + float(j) * w, z1 = z0 + w;
            const VECTOR3 a{x0, y, z0}, bb{x1, y, z0}, cc{x1, y, z1}, d{x0, y, z1};
            ProjectShadowQuad(&a, &bb, &cc, &d, float(31 * i + 64) / 256.0f, float(31 * j + 192) / 256.0f,
                              31.0f / 256.0f, 31.0f / 256.0f, grey, -2.0f, 512.0f, 1, BOMB_FLAME_PAGE, nullptr);
        }
}
