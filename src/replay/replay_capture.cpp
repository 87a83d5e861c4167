/*
 * Takes a snapshot of the running race as one ReplayState, and supplies the pose and effect-value
 * conversions used in both directions. CaptureReplayStateInto clears the target, then fills it
 * from the global tables: clocks, animations, lights, players, objects, pickups, particles,
 * trails, sounds, skid marks and stars. Pointers become table indices so that a frame can be
 * restored in another run. Parallel lists are appended together and have to stay equal in length.
 * Taking a snapshot also empties the pending sound events, so it is not a pure read.
 */
#include "replay/replay_capture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "level/world_file.h"
#include "objects/object_types.h"
#include "objects/pickups.h"
#include "objects/spark_generations.h"
#include "objects/sparks.h"
#include "objects/star_pickup.h"
#include "objects/trails.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "physics/skid_marks.h"
#include "platform/frame_clock.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_state_format.h"
#include "replay/object_effect_values.h"
#include "replay/replay_private_images.h"
#include "replay/replay_sounds.h"
#include "scene/dynamic_lights.h"

// The recording's elapsed time, whole milliseconds (replay_session.cpp).
uint32_t GetReplaySampleTimeMs();

namespace {

void CopyVector(float* out, const VECTOR3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

ReplayPlayerRecord CapturePlayer(const PLAYER_SLOT& slot)
{
    ReplayPlayerRecord r = MakeReplayPlayerRecord();
    const CAR& car = slot.car;
    r.pose = CaptureReplayBodyPose(slot.body->body);
    r.slot = slot.index;
    // The record is unsigned, so a negative lap count is stored as 0; the apply side then restores
    // 0, not the original value.
    r.laps = uint32_t(car.lapsDone < 0 ? 0 : car.lapsDone);
    r.a1 = uint32_t(car.splitIndex);
    r.a2 = uint32_t(car.hintIndex);
    r.heldWeapon = slot.heldWeapon;
    r.ammunition = slot.ammo;
    r.c1 = uint32_t(car.bombCarried);
    r.c2 = uint32_t(car.bombPhase);
    r.finishTimeMs = slot.finishTimeMs;
    r.lapTimeMs = uint32_t(car.lapTimeMs);
    r.bestLapMs = uint32_t(car.bestLapMs);
    r.lastLapMs = uint32_t(car.lastLapMs);
    r.a3 = uint32_t(car.raceTimeMs);
    r.steering = car.steer;
    r.c3 = car.upTimer;
    r.c4 = car.scale;
    r.stunTimer = car.stunTime;
    r.engine = car.engine;
    r.a4 = car.aerialGrowth;
    r.rouletteCountdown = slot.rouletteTime;
    for (int w = 0; w < CAR_WHEEL_COUNT; w++) {
        const WHEEL& wheel = car.wheels[w];
        r.d1[w] = wheel.suspPos;
        r.wheelAngle[w] = wheel.spinAngle;
        r.d2[w] = wheel.suspVel;
        r.wheelAngleRate[w] = wheel.spinVel;
        r.d3[w] = wheel.surfaceTimer;
        r.wheelFlags[w] = wheel.flags;
        // A wheel with material -1 is stored as 0xFFFFFFFF, which ApplyWheel casts back to -1.
        r.d4[w] = uint32_t(wheel.materialIndex);
    }
    r.b1 = uint32_t(car.flashLevel);
    r.lastSteering = slot.controls.steer;
    r.lastThrottle = slot.controls.throttle;
    r.respawnCountdown = car.respawnTime;
    r.c5 = uint32_t(car.controlState);
    r.c6 = uint32_t(slot.starHolder);
    // The order is a contract with ApplyPlayer, which reads these by number: 3 to 6 are the
    // quaternion x, y, z, w, 7 is the roulette item and 8 the lock time.
    const float c7to15[9] = {car.bombPassCooldown,   car.starTimer,          car.respawnPlaced,
                             car.rightTargetQuat.x,  car.rightTargetQuat.y,  car.rightTargetQuat.z,
                             car.rightTargetQuat.w,  slot.rouletteItem,      slot.lockTime};
    for (int i = 0; i < 9; i++) r.c7to15[i] = c7to15[i];
    return r;
}

ReplayObjectRecord CaptureObject(const WORLD_OBJECT& o)
{
    ReplayObjectRecord r = MakeReplayObjectRecord();
    r.id = o.id;
    r.type = o.type;
    // The slot index stands in for the pointer, with -1 for no owner; OwnerSlot reverses this.
    r.owner = o.owner ? o.owner->index : -1;
    r.drawn = (o.passFlags & OBJECT_PASS_DRAW) ? 1u : 0u;
    r.pose = CaptureReplayBodyPose(o.body);
    r.environmentColour = o.envColour;
    return r;
}

// Every field of the record written, the pad byte too: the 1024 records of
// a sample are appended as built, without a cleared copy of each.
void CaptureLight(const LIGHT& l, ReplayLightRecord& r)
{
    CopyVector(r.position, l.position);
    r.reach = l.reach;
    r.reachSq = l.reachSq;
    for (int i = 0; i < 6; i++) r.bounds[i] = l.bounds[i];
    for (int i = 0; i < 9; i++) r.axes[i] = l.axes.m[i / 3][i % 3];
    r.coneWidth = l.coneWidth;
    r.coneFactor = l.coneFactor;
    r.red = l.red;
    r.green = l.green;
    r.blue = l.blue;
    r.flags = l.flags;
    r.kind = l.kind;
    r.flickerDivisor = l.flickerDivisor;
    r.pad = 0;
}

ReplayPickupRecord CapturePickup(const PICKUP_SLOT& p)
{
    ReplayPickupRecord r;
    r.state = p.state;
    r.stateTimer = p.timer;
    CopyVector(r.position, p.position);
    r.reserved = p.reserved;
    r.value = uint32_t(p.model);
    return r;
}

// Appends the live marks of slots first..end-1. A full ring is 8000 marks a
// sample and most of them are live, so each record is built once and
// appended into the capacity the caller reserved; nothing is cleared first.
void CaptureSkidMarkRange(ReplayState& state, int32_t first, int32_t end)
{
    std::vector<ReplaySkidMark>& out = state.skidMarks;
    const SKID_MARK* m = &gSkidMarks.marks[first];
    // The max turns a range whose end lies before its start into an empty one, so the pointer loop
    // still meets its end.
    for (const SKID_MARK* last = &gSkidMarks.marks[std::max(first, end)]; m != last; ++m) {
        // A mark whose four corner colours are all 0 is left out, so the recorded list can be
        // shorter than the ring's count and its positions are not slot numbers.
        if ((m->colour[0] | m->colour[1] | m->colour[2] | m->colour[3]) == 0) continue;
        ReplaySkidMark r;   // every field is written below
        for (int c = 0; c < 4; c++) {
            CopyVector(r.corners[c], m->corner[c]);
            r.intensity[c] = m->colour[c];
        }
        CopyVector(r.centre, m->centre);
        r.w = uint32_t(m->visiboxMask);
        r.x = uint32_t(m->visiboxMask >> 32);
        out.push_back(r);
    }
}

// The live marks oldest first: from the oldest slot to the ring's end, then
// from its start.
void CaptureSkidMarks(ReplayState& state)
{
    const int32_t count = gSkidMarks.count;
    // The inner remainder can be negative, hence the added ring size. In a full ring of 8000 with
    // next at 10, 10 - 8000 = -7990 becomes 10, the slot due to be overwritten next.
    const int32_t oldest = ((gSkidMarks.next - count) % SKID_MARK_COUNT + SKID_MARK_COUNT) % SKID_MARK_COUNT;
    state.skidMarks.reserve(size_t(count));
    const int32_t firstEnd = std::min(oldest + count, SKID_MARK_COUNT);
    CaptureSkidMarkRange(state, oldest, firstEnd);
    // What is left after the first stretch. In the same example that one covers slots 10 to 7999,
    // 7990 marks, and this one slots 0 to 9. Without a wrap the end is 0 and nothing is added.
    CaptureSkidMarkRange(state, 0, count - (firstEnd - oldest));
}

bool IsStarRace()
{
    const bool onlineArena = gInOnlineRace && gOnlineMode == 2 && gSession.gameMode == 9;
    const bool splitArena = gSplitRaceActive && gSession.gameMode == 9;
    return onlineArena || splitArena;
}

void CaptureStars(ReplayState& state, int32_t entryCount)
{
    if (!IsStarRace()) return;
    for (int32_t p = 0; p < entryCount && p < PLAYER_SLOT_COUNT; p++) {
        for (int32_t star = 0; star < gLevelStarCount; star++) {
            VECTOR3 velocity = {0, 0, 0};
            const float since = GetStarCollectInfo(&gPlayerSlots[p], star, &velocity);
            // A negative time means there is no collection to record for this player and star.
            if (since < 0.0f) continue;
            ReplayStarRecord r;
            r.player = p;
            r.star = star;
            r.secondsSince = since;
            CopyVector(r.position, velocity);   // the flight velocity recorded at the collection
            state.stars.push_back(r);
        }
    }
}

} // namespace

// Previous position, previous matrix and quaternion are not recorded; ApplyReplayBodyPose derives
// them.
ReplayPose CaptureReplayBodyPose(const RIGID_BODY& body)
{
    ReplayPose pose;
    CopyVector(pose.position, body.pos);
    CopyVector(pose.velocity, body.vel);
    CopyVector(pose.angularVelocity, body.angVel);
    for (int i = 0; i < 9; i++) pose.orientation[i] = body.matrix.m[i / 3][i % 3];
    return pose;
}

void ApplyReplayBodyPose(RIGID_BODY* body, const ReplayPose& pose)
{
    body->pos = {pose.position[0], pose.position[1], pose.position[2]};
    // Previous and current place are made equal so that the body keeps no trace of the move from
    // where it stood before the frame was applied; prevMatrix does the same for the turn.
    body->prevPos = body->pos;
    body->vel = {pose.velocity[0], pose.velocity[1], pose.velocity[2]};
    body->angVel = {pose.angularVelocity[0], pose.angularVelocity[1], pose.angularVelocity[2]};
    for (int i = 0; i < 9; i++) body->matrix.m[i / 3][i % 3] = pose.orientation[i];
    body->prevMatrix = body->matrix;
    // Must follow the matrix, which is the only orientation the record holds; a stale quaternion
    // would contradict it.
    MatrixToQuaternion(&body->matrix, &body->quat);
}

std::vector<float> CaptureObjectEffectState(const WORLD_OBJECT* object)
{
    // Stars and clones hold a fixed block of values that is copied here directly; the other types
    // go through the general effect writer.
    if (object->type != OBJECT_TYPE_STAR && object->type != REPLAY_OBJECT_TYPE_CLONE) return WriteEffectState(object);
    std::vector<float> values(REPLAY_COLLECTIBLE_VALUES, 0.0f);
    // An object without data still yields the full number of values, all 0, so the list keeps the
    // length ApplyObjectEffectState asks for.
    if (!object->data) return values;
    const int32_t* words = static_cast<const int32_t*>(object->data);
    const float* floats = static_cast<const float*>(object->data);
    // The first two words of the block are integers and the rest floats, so these two are
    // converted by value. A float holds whole numbers exactly up to 16777216.
    values[0] = float(words[0]);
    values[1] = float(words[1]);
    for (uint32_t i = 2; i < REPLAY_COLLECTIBLE_VALUES; i++) values[i] = floats[i];
    return values;
}

void ApplyObjectEffectState(WORLD_OBJECT* object, std::span<const float> values)
{
    if (object->type != OBJECT_TYPE_STAR && object->type != REPLAY_OBJECT_TYPE_CLONE) {
        ApplyEffectState(object, values);
        return;
    }
    // The length is checked before writing, because the loop below fills the block up to its fixed
    // size.
    if (!object->data || values.size() != REPLAY_COLLECTIBLE_VALUES) return;
    int32_t* words = static_cast<int32_t*>(object->data);
    float* floats = static_cast<float*>(object->data);
    // Converted by value, the reverse of the capture; copying the float's bits would give a wrong
    // integer.
    words[0] = int32_t(values[0]);
    words[1] = int32_t(values[1]);
    for (uint32_t i = 2; i < REPLAY_COLLECTIBLE_VALUES; i++) floats[i] = values[i];
}

void CaptureReplayParticles(ReplayState& state)
{
    for (int32_t i = 0; i < SPARK_LIMIT; i++) {
        const SPARK& s = gSparks[i];
        if (s.free) continue;
        ReplayParticleRecord r;
        // Clears padding and any field not set below, so the record does not carry leftover stack
        // bytes.
        std::memset(&r, 0, sizeof r);
        r.slot = i;
        // The pointer becomes its index in the type table. No type is stored as 0, the same as the
        // table's first entry, while no trail gets -1 and stays distinct from trail 0.
        r.type = s.type ? int32_t(s.type - gSparkTypes) : 0;
        r.trail = s.trail ? int32_t(s.trail - gTrails) : -1;
        r.visibilityMask = s.visiboxMask;
        CopyVector(r.position, s.position);
        CopyVector(r.velocity, s.velocity);
        r.spinAngle = s.spinAngle;
        r.spinSpeed = s.spinSpeed;
        r.values[0] = s.extraSize;
        r.values[1] = s.growth;
        r.y = s.trailTimer;
        r.age = s.age;
        state.particles.push_back(r);
        // One generation per particle record, pushed in the same pass so that both lists share an
        // index; skipped free slots appear in neither.
        state.particleGenerations.push_back(gSparkGenerations[i]);
    }
    for (int32_t i = 0; i < TRAIL_LIMIT; i++) {
        const TRAIL& t = gTrails[i];
        if (t.free) continue;
        ReplayTrailRecord r;
        std::memset(&r, 0, sizeof r);
        r.slot = i;
        r.type = t.type ? int32_t(t.type - gTrailTypes) : 0;
        r.head = t.head;
        r.capacity = t.capacity;
        r.used = t.used;
        // Copies the whole point array whatever the used count, since head, capacity and used only
        // make sense against the full ring.
        for (int p = 0; p < REPLAY_TRAIL_POINTS; p++) CopyVector(r.points[p], t.points[p]);
        state.trails.push_back(r);
    }
}

void CaptureReplayStateInto(ReplayState& state)
{
    // Lets the caller reuse one state for sample after sample; without it the appends below would
    // pile up behind the last sample.
    ClearReplayState(state);
    state.sampleTimeMs = GetReplaySampleTimeMs();
    state.raceTimeMs = gRaceTimeMs;
    state.countdownMs = gCountdownMs;
    state.wallTimeMs = gWallTimeMs;
    state.raceClockMs = gRaceClockMs;
    state.pulseFlashTimer = gPulseFlashTime;

    // Called twice: with null it only tells how many words are needed, then it fills the buffer
    // sized to that.
    const int32_t words = GetTextureAnimationState(nullptr);
    if (words > 0) {
        state.textureAnimation.resize(size_t(words));
        GetTextureAnimationState(state.textureAnimation.data());
    }

    // Guards the uncleared record below: with the pad as the last of 104 bytes there is no hidden
    // tail that CaptureLight would leave unwritten.
    static_assert(sizeof(ReplayLightRecord) == 104 && offsetof(ReplayLightRecord, pad) == 103);
    state.lights.reserve(state.lights.size() + LIGHT_COUNT);
    for (size_t i = 0; i < size_t(LIGHT_COUNT); i++) {
        ReplayLightRecord r;   // CaptureLight writes every byte
        CaptureLight(gLights[i], r);
        state.lights.push_back(r);
    }

    const int32_t entryCount = GetReplayHeaderEntryCount(gRecordingHeader);
    // Entries of the recording's header set the limit, held to the slot table. A slot without a
    // body adds no record, so the apply side goes by the stored slot number and not by position.
    for (int32_t p = 0; p < entryCount && p < PLAYER_SLOT_COUNT; p++)
        if (gPlayerSlots[p].body) state.players.push_back(CapturePlayer(gPlayerSlots[p]));

    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        // Car bodies are carried by the player records, pose included; listing them here would
        // record them twice.
        if (o->type == OBJECT_TYPE_CAR_BODY) continue;
        state.objects.push_back(CaptureObject(*o));
        // Pushed for each object even when it has nothing to say, so that index j names the same
        // object in all three lists.
        state.effectStates.push_back(CaptureObjectEffectState(o));
        state.privateData.push_back(WriteReplayPrivateImage(o));
    }

    state.pickups.reserve(REPLAY_PICKUP_COUNT);
    for (const PICKUP_SLOT& p : gPickups) state.pickups.push_back(CapturePickup(p));

    CaptureReplayParticles(state);
    // Hands over the sounds gathered since the last sample, so that each is recorded once. The
    // clear is needed because a moved-from vector is valid but its contents are unspecified.
    state.sounds = std::move(gReplaySoundEvents);
    gReplaySoundEvents.clear();
    CaptureSkidMarks(state);
    CaptureStars(state, entryCount);
}

// Convenience form that starts from a fresh state; it drains the pending sounds just like the call
// it wraps.
ReplayState CaptureReplayState()
{
    ReplayState state;
    CaptureReplayStateInto(state);
    return state;
}
