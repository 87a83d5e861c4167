/*
 * Packs the host's live race into one message and, on a client, unpacks such a message and lays it
 * over the local race. The host's path is WriteRaceSnapshot, BuildRaceSnapshot, then WritePlayer
 * and WriteObject; the client's is ReadRaceSnapshot, ReadPlayer and ReadObject into the buffer
 * gReceived, then ApplySnapshot. Fields carry no tags, so writer and reader must handle them in
 * exactly the same order and width. Players are matched by index: place i in the roster is player
 * slot i on both sides. Values the reader would refuse, such as an unknown material, are mostly
 * brought into range by the writer.
 */
#include "online/race_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/sound_events.h"
#include "devtools/race_debug_tools.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/pickups.h"
#include "objects/star_pickup.h"
#include "objects/world_object.h"
#include "online/car_motion.h"
#include "online/online_services.h"
#include "online/online_test.h"
#include "online/owner_motion.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/session_state.h"
#include "replay/file/object_effect_state.h"
#include "replay/object_effect_values.h"

namespace {

// One wheel as sent: six floats, the flags and the material, 32 bytes in this order. The material
// is -1 for none.
struct SnapshotWheel {
    float suspension, spinAngle, suspensionSpeed, spinSpeed, suspensionImpulse, spinImpulse;
    uint32_t flags;
    int32_t material;
};

// One player block after reading. The vector keeps its capacity from one snapshot to the next;
// weaponTarget is a slot index and not an object id, with -1 for no target.
struct SnapshotPlayer {
    std::vector<uint32_t> stars;
    CarMotion motion;
    int32_t steer, throttle;
    bool collides;
    uint32_t appliedSequence;
    float engineValue;
    uint32_t finishTime, racePosition, laps, lapTime, lastLapTime, bestLapTime;
    float lapProgress;
    bool behindStartLine, lapTimingPending;
    int32_t weaponTarget;
    bool needsTarget;
    float lockTime;
    int32_t heldWeapon;
    uint32_t ammo;
    float steering, stunTimer, carScale, engineRevs, rouletteDisplay, rouletteTimer;
    uint32_t carriesBomb;
    int32_t scrapeMaterial;
    SnapshotWheel wheels[CAR_WHEEL_COUNT];
};

struct SnapshotPickup {
    int32_t state;
    float timer;
    VECTOR3 position;
};

// One replicated object after reading. The id is the host's own; ApplyObjects works out the local
// id from it. The effect list is empty for types without effect state.
struct SnapshotObject {
    uint32_t id;
    int32_t type;
    int32_t owner;
    bool draw, asleep;
    CarMotion motion;
    std::vector<float> effect;
};

// One received snapshot, held until the whole message has passed. The
// reader keeps one and reuses its buffers.
struct RaceSnapshot {
    uint32_t sequence = 0;
    uint32_t raceTimeMs = 0;
    uint32_t countdownMs = 0;
    uint32_t playerCount = 0;
    SnapshotPlayer players[ONLINE_MAX_PLAYERS];
    SnapshotPickup pickups[PICKUP_SLOT_COUNT];
    int32_t tagOwner = -1;
    uint32_t tagTimers[ONLINE_MAX_PLAYERS] = {};
    uint32_t objectCount = 0;
    std::vector<SnapshotObject> objects;
};

// The flag is needed beside the race id because gOversizeRace starts at 0, which alone could not
// be told from a report already made for a race numbered 0.
bool gOversizeReported = false;
uint32_t gOversizeRace = 0;

// Nothing here catches the throw, so it leaves ReadRaceSnapshot at once. While the message is
// still being read, that means ApplySnapshot does not run and the sequence number stays where it
// was.
[[noreturn]] void Refuse(const char* text) { throw std::runtime_error(text); }

// The player slot with a car body that roster index i drives; null otherwise.
PLAYER_SLOT* CarSlot(uint32_t index) {
    // The index is unsigned, so a negative number cast to it turns huge (-1 becomes 4294967295)
    // and also ends as null.
    if (index >= uint32_t(PLAYER_SLOT_COUNT)) return nullptr;
    PLAYER_SLOT* slot = &gPlayerSlots[index];
    return slot->type != PLAYER_NONE && slot->body ? slot : nullptr;
}

// The slot index of a player in a race of P players, -1 for none or beyond.
int32_t SlotIndexBelow(const PLAYER_SLOT* slot, uint32_t players) {
    return slot && slot->index >= 0 && uint32_t(slot->index) < players ? slot->index : -1;
}

// An int8_t can hold -128, but ReadPlayer refuses anything below -127, and one such value would
// cost the client the whole snapshot. So -128 goes out as -127 and the rest unchanged.
int32_t ClampControl(int8_t value) { return value < -127 ? -127 : value; }

// Keeps 0 to 26 and turns everything else into -1, the one value outside that range which the
// reader accepts.
int32_t MaterialOrNone(int32_t material) {
    return material >= 0 && material < kSnapshotMaterialCount ? material : -1;
}

// Cars are left out because their motion travels in the player blocks. The type ranges are the
// ones ReadObject accepts, so the two tests must change together. Of the types that remain, an
// object is sent if its body collides or its type has effect state.
bool IsReplicatedObject(const WORLD_OBJECT* object) {
    if (object->type == OBJECT_TYPE_CAR_BODY) return false;
    if (!((object->type >= 0 && object->type <= 73) || object->type == 76)) return false;
    return object->body.bodyCollide != 0 || HasEffectState(object->type);
}

// --- Writing ------------------------------------------------------------------------------

void WritePlayer(PacketWriter& w, uint32_t index, uint32_t players) {
    // Writes one player block, field for field in the order ReadPlayer takes it. gOnlineStars must
    // already have an entry for this index, which BuildRaceSnapshot sees to by resizing it first.
    // A place without a car still gets a full block, since the reader has no way to skip one.
    const std::set<uint32_t>& stars = gOnlineStars[index];
    w.PutU32(uint32_t(stars.size()));
    for (uint32_t star : stars) w.PutU32(star);
    ReceivedControls& received = gOnlineReceivedControls[gRoster[index].playerId];

    const PLAYER_SLOT* slot = CarSlot(index);
    if (!slot) {
        // Nothing drives this place: a block at rest that every check passes.
        CarMotion rest{};
        // A quaternion of four zeros is no rotation at all; w = 1 with the rest 0 is the identity.
        rest.orientation.w = 1.0f;
        WriteCarMotion(w, rest);
        w.PutI32(0);                                  // steer
        w.PutI32(0);                                  // throttle
        w.PutU8(0);                                   // collides
        w.PutU32(received.appliedSequence);
        w.PutF32(0.0f);                               // engine value
        for (int i = 0; i < 6; i++) w.PutU32(0);      // finish time .. best lap
        w.PutF32(0.0f);
        w.PutU8(0);
        w.PutU8(0);
        w.PutI32(-1);
        w.PutU8(0);
        w.PutF32(0.0f);
        w.PutI32(-1);
        w.PutU32(0);
        for (int i = 0; i < 6; i++) w.PutF32(i == 2 ? 1.0f : 0.0f);   // car scale 1
        w.PutU32(0);
        w.PutI32(-1);
        for (int wheel = 0; wheel < CAR_WHEEL_COUNT; wheel++) {
            for (int i = 0; i < 6; i++) w.PutF32(0.0f);
            w.PutU32(0);
            w.PutI32(-1);
        }
        return;
    }
    const RIGID_BODY& body = slot->body->body;
    const CAR& car = slot->car;
    CarMotion motion = CaptureCarMotion(body);
    // Only with a test role set: message 60 shows player 1 moved 1500 along x. The shift is made
    // to the local copy, so the host's own car stays put. BuildRaceSnapshot has already counted
    // messageSequence up, so it equals the number in this message's head.
    if (!gOnlineTestRole.empty() && index == 1 && gOnlineLocal.messageSequence == kSnapshotTestSequence)
        motion.position.x += kSnapshotTestOffset;
    WriteCarMotion(w, motion);
    w.PutI32(ClampControl(slot->controls.previousSteer));
    w.PutI32(ClampControl(slot->controls.previousThrottle));
    w.PutU8(body.bodyCollide ? 1 : 0);
    w.PutU32(received.appliedSequence);
    w.PutF32(car.engine);
    w.PutU32(slot->finishTimeMs);
    w.PutU32(uint32_t(slot->progress.racePlace));
    w.PutU32(uint32_t(car.lapsDone));
    w.PutU32(uint32_t(car.lapTimeMs));
    w.PutU32(uint32_t(car.lastLapMs));
    w.PutU32(uint32_t(car.bestLapMs));
    w.PutF32(slot->progress.lapFraction);
    w.PutU8(slot->progress.backwardCrossing ? 1 : 0);
    w.PutU8(slot->progress.timingPending ? 1 : 0);
    // Pointers mean nothing on another machine, so the target goes out as the slot index of its
    // owner. No target, a target without an owner and an owner beyond the player count all become
    // -1.
    w.PutI32(SlotIndexBelow(slot->lockTarget ? slot->lockTarget->owner : nullptr, players));
    w.PutU8(slot->needsLock ? 1 : 0);
    w.PutF32(slot->lockTime);
    // Weapon and ammo are forced into the reader's limits: weapon 11 would go out as -1, and an
    // ammo count of 250 as 100.
    w.PutI32(slot->heldWeapon >= 0 && slot->heldWeapon < kSnapshotWeaponCount ? slot->heldWeapon : -1);
    w.PutU32(uint32_t(std::clamp(slot->ammo, 0, int32_t(kSnapshotAmmoLimit))));
    w.PutF32(car.steer);
    w.PutF32(car.stunTime);
    w.PutF32(car.scale);
    w.PutF32(car.wheelSpeed);   // what the engine sound's revs follow
    w.PutF32(slot->rouletteItem);
    w.PutF32(slot->rouletteTime);
    w.PutU32(car.bombCarried ? 1 : 0);
    w.PutI32(MaterialOrNone(body.surfaceMaterial));
    for (const WHEEL& wheel : car.wheels) {
        w.PutF32(wheel.suspPos);
        w.PutF32(wheel.spinAngle);
        w.PutF32(wheel.suspVel);
        w.PutF32(wheel.spinVel);
        w.PutF32(wheel.reserved);
        w.PutF32(wheel.spinTorque);
        w.PutU32(wheel.flags);
        w.PutI32(MaterialOrNone(wheel.materialIndex));
    }
}

// Writes one object in ReadObject's order. The owner goes as a slot index, -1 for none, and the
// draw flag is cut down to a single byte from its bit in passFlags.
void WriteObject(PacketWriter& w, const WORLD_OBJECT* object, uint32_t players) {
    w.PutU32(uint32_t(object->id));
    w.PutU32(uint32_t(object->type));
    w.PutI32(SlotIndexBelow(object->owner, players));
    w.PutU8(object->passFlags & OBJECT_PASS_DRAW ? 1 : 0);
    w.PutU8(object->body.asleep ? 1 : 0);
    WriteCarMotion(w, object->body);
    // The effect count is written even when there is no effect, so that objects of both kinds
    // share one layout.
    if (!HasEffectState(object->type)) {
        w.PutU32(0);
        return;
    }
    const std::vector<float> effect = WriteEffectState(object);
    w.PutU32(uint32_t(effect.size()));
    for (float value : effect) w.PutF32(value);
}

// --- Reading ------------------------------------------------------------------------------

RaceSnapshot gReceived;

// Fills p from one player block and throws on the first value out of range. The fields of p may
// then be half new, which does no harm, as the next snapshot overwrites them before they are used.
void ReadPlayer(PacketReader& r, SnapshotPlayer& p, uint32_t players) {
    const uint32_t levelStars = uint32_t(std::max(gStarCount, 0));
    const uint32_t starCount = r.ReadU32();
    // Checked before the loop, so a false count cannot make the list grow past the number of stars
    // in the level. A negative gStarCount counts as 0 and then only an empty set passes.
    if (starCount > levelStars) Refuse("Invalid stunt score");
    p.stars.clear();
    for (uint32_t i = 0; i < starCount; i++) {
        const uint32_t star = r.ReadU32();
        // In a level with 5 stars the numbers 0 to 4 may appear once each; a 5 or a second 3 is
        // refused.
        if (star >= levelStars || std::find(p.stars.begin(), p.stars.end(), star) != p.stars.end())
            Refuse("Invalid stunt star");
        p.stars.push_back(star);
    }
    p.motion = ReadCarMotion(r);
    p.steer = r.ReadI32();
    p.throttle = r.ReadI32();
    if (p.steer < -127 || p.steer > 127 || p.throttle < -127 || p.throttle > 127) Refuse("Invalid remote controls");
    p.collides = r.ReadU8() != 0;
    p.appliedSequence = r.ReadU32();
    p.engineValue = r.ReadF32();
    p.finishTime = r.ReadU32();
    p.racePosition = r.ReadU32();
    p.laps = r.ReadU32();
    p.lapTime = r.ReadU32();
    p.lastLapTime = r.ReadU32();
    p.bestLapTime = r.ReadU32();
    p.lapProgress = r.ReadF32();
    p.behindStartLine = r.ReadU8() != 0;
    p.lapTimingPending = r.ReadU8() != 0;
    p.weaponTarget = r.ReadI32();
    // The index is later used to look up a slot, so it must lie below the player count: with 4
    // players -1 to 3 pass.
    if (p.weaponTarget < -1 || p.weaponTarget >= int32_t(players)) Refuse("Invalid weapon target");
    p.needsTarget = r.ReadU8() != 0;
    p.lockTime = r.ReadF32();
    p.heldWeapon = r.ReadI32();
    p.ammo = r.ReadU32();
    p.steering = r.ReadF32();
    p.stunTimer = r.ReadF32();
    p.carScale = r.ReadF32();
    p.engineRevs = r.ReadF32();
    p.rouletteDisplay = r.ReadF32();
    p.rouletteTimer = r.ReadF32();
    p.carriesBomb = r.ReadU32();
    p.scrapeMaterial = r.ReadI32();
    if (p.scrapeMaterial < -1 || p.scrapeMaterial >= kSnapshotMaterialCount) Refuse("Invalid scrape material");
    for (SnapshotWheel& wheel : p.wheels) {
        wheel.suspension = r.ReadF32();
        wheel.spinAngle = r.ReadF32();
        wheel.suspensionSpeed = r.ReadF32();
        wheel.spinSpeed = r.ReadF32();
        wheel.suspensionImpulse = r.ReadF32();
        wheel.spinImpulse = r.ReadF32();
        wheel.flags = r.ReadU32();
        wheel.material = r.ReadI32();
        if (wheel.material < -1 || wheel.material >= kSnapshotMaterialCount) Refuse("Invalid wheel material");
    }
    // Laps and ammo arrive unsigned, so an upper limit is enough, and it also keeps them positive
    // when ApplyPlayerState casts them to int32_t. The held weapon is signed and needs both ends
    // checked.
    if (p.laps > kSnapshotLapLimit || p.heldWeapon < -1 || p.heldWeapon >= kSnapshotWeaponCount ||
        p.ammo > kSnapshotAmmoLimit)
        Refuse("Invalid player state");
}

// Reads one object into o, reusing its effect buffer. The type is taken as unsigned, so a negative
// type turns into a huge number and fails the range test.
void ReadObject(PacketReader& r, SnapshotObject& o, uint32_t players) {
    o.id = r.ReadU32();
    const uint32_t type = r.ReadU32();
    o.owner = r.ReadI32();
    bool typeValid = type <= 73;
    // Type 76 passes only if this side already holds an object of that type under the same id. A
    // snapshot can therefore update such an object but not introduce one.
    if (type == 76) {
        const WORLD_OBJECT* held = FindObjectById(int32_t(o.id));
        typeValid = held && held->type == 76;
    }
    if (!typeValid || o.owner < -1 || o.owner >= int32_t(players))
        throw std::runtime_error("Invalid object: type=" + std::to_string(type) + " owner=" + std::to_string(o.owner) +
                                 " players=" + std::to_string(players));
    o.type = int32_t(type);
    o.draw = r.ReadU8() != 0;
    o.asleep = r.ReadU8() != 0;
    o.motion = ReadCarMotion(r);
    const uint32_t count = r.ReadU32();
    // Checked before the resize, so the message cannot ask for more than 1024 floats.
    if (count > kSnapshotEffectLimit) Refuse("Effect too large");
    o.effect.resize(count);
    for (float& value : o.effect) value = r.ReadF32();
    ReadEffectState(o.type, o.effect, int32_t(players));
}

// --- Applying -----------------------------------------------------------------------------

void ApplyPlayerState(PLAYER_SLOT* slot, const SnapshotPlayer& p, bool own) {
    // Takes over the host's race and weapon state for one car. This includes the player's own car,
    // for which the host decides laps, place, ammo and stun; only its steering and wheel speed are
    // kept, as these come from local driving. Motion is not touched here.
    CAR& car = slot->car;
    car.lapsDone = int32_t(p.laps);
    car.lapTimeMs = int32_t(p.lapTime);
    car.lastLapMs = int32_t(p.lastLapTime);
    car.bestLapMs = int32_t(p.bestLapTime);
    slot->progress.lapFraction = p.lapProgress;
    slot->progress.backwardCrossing = p.behindStartLine ? 1 : 0;
    slot->progress.timingPending = p.lapTimingPending ? 1 : 0;
    slot->progress.racePlace = int32_t(p.racePosition);
    // The index becomes a local pointer again. If that slot has no car on this side, the lock is
    // dropped.
    PLAYER_SLOT* target = p.weaponTarget >= 0 ? CarSlot(uint32_t(p.weaponTarget)) : nullptr;
    slot->lockTarget = target ? target->body : nullptr;
    slot->needsLock = p.needsTarget ? 1 : 0;
    slot->lockTime = p.lockTime;
    slot->heldWeapon = p.heldWeapon;
    slot->ammo = int32_t(p.ammo);
    car.stunTime = p.stunTimer;
    car.scale = p.carScale;
    slot->rouletteItem = p.rouletteDisplay;
    slot->rouletteTime = p.rouletteTimer;
    car.bombCarried = p.carriesBomb ? 1 : 0;
    if (!own) {
        car.steer = p.steering;
        car.wheelSpeed = p.engineRevs;
    }
    // A finish time of 0 means still racing. Later snapshots repeat the same nonzero time, so the
    // test on the local time keeps the finish from being handled again once it has been recorded.
    if (p.finishTime != 0 && slot->finishTimeMs == 0) PlayerFinished(slot, p.finishTime);
}

WORLD_OBJECT* FirstObjectOfType(int32_t type) {
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == type) return o;
    return nullptr;
}

// Brings the carried star in line with the holder named by the host. There are three outcomes: no
// holder, so the recorded star goes; the right holder already, so it stays; another holder, so the
// old star is destroyed and a new one given.
void ApplyBattleTag(const RaceSnapshot& s) {
    for (uint32_t i = 0; i < s.playerCount; i++)
        if (PLAYER_SLOT* slot = CarSlot(i)) slot->battleTimeLeftMs = s.tagTimers[i];
    WORLD_OBJECT* recorded = gBattleStarObject;
    if (s.tagOwner < 0) {
        if (recorded) {
            // The holder's mark is cleared first, because the owner can only be reached through
            // the star that is about to go.
            if (recorded->owner) recorded->owner->starHolder = 0;
            DestroyObject(recorded);
            gBattleStarObject = nullptr;
        }
        return;
    }
    PLAYER_SLOT* next = CarSlot(uint32_t(s.tagOwner));
    // The new holder has no car here, so the star stays as it is and the next snapshot tries
    // again.
    if (!next) return;
    if (!(recorded && recorded->owner == next)) {
        PLAYER_SLOT* previous = recorded ? recorded->owner : nullptr;
        if (!previous) {
            // The host names the holder: a carried star found on another car
            // goes, whichever slot holds it.
            if (WORLD_OBJECT* held = FirstObjectOfType(OBJECT_TYPE_BATTLE_STAR)) {
                if (PLAYER_SLOT* holder = held->owner) {
                    holder->starHolder = 0;
                    holder->car.starTimer = 0.0f;
                }
                // The star found may be the recorded one; without this it would be destroyed a
                // second time below.
                if (held == recorded) recorded = nullptr;
                DestroyObject(held);
            }
        }
        if (recorded) DestroyObject(recorded);
        gBattleStarObject = nullptr;
        // No carried star is left, so the hand-over cannot be held back by one.
        GiveBattleStar(nullptr, previous, next);
    }
    // While somebody carries the star, no object of OBJECT_TYPE_STAR may remain in the world. The
    // next link is read before the object is destroyed, since it must not be read afterwards.
    for (WORLD_OBJECT* o = gObjectList; o;) {
        WORLD_OBJECT* following = o->next;
        if (o->type == OBJECT_TYPE_STAR) DestroyObject(o);
        o = following;
    }
}

// Updates, creates and removes objects so that the local list follows the snapshot. Objects with
// effect state may be created and destroyed here; the others are only updated when they already
// exist on this side.
void ApplyObjects(const RaceSnapshot& s) {
    static std::vector<int32_t> remembered;
    remembered.clear();
    for (uint32_t k = 0; k < s.objectCount; k++) {
        const SnapshotObject& o = s.objects[k];
        const bool effect = HasEffectState(o.type);
        // Effect objects get the top bit added, so host id 0x25 becomes 0x80000025 here and cannot
        // be mistaken for a local object numbered 0x25. Other objects are looked up under the same
        // id as on the host.
        const int32_t localId = int32_t(effect ? (o.id | kRemoteObjectIdBit) : o.id);
        remembered.push_back(localId);
        WORLD_OBJECT* object = FindObjectById(localId);
        PLAYER_SLOT* owner = o.owner >= 0 ? CarSlot(uint32_t(o.owner)) : nullptr;
        if (!object && effect) {
            MATRIX3 matrix;
            QuaternionToMatrix(&o.motion.orientation, &matrix);
            const OBJECT_INIT_RECORD record = PlayerObjectRecord(owner, o.type == EFFECT_TYPE_BOMB ? 1 : 0x80);
            object = CreateObject(&o.motion.position, &matrix, o.type, &record);
            // Replaces the id the new object was given, so that the next snapshot finds this
            // object instead of creating a second one.
            if (object) object->id = localId;
        }
        if (!object || object->type != o.type) continue;
        object->owner = owner;
        // Only the draw bit follows the host; the other pass flags keep their local values.
        object->passFlags = (object->passFlags & ~OBJECT_PASS_DRAW) | (o.draw ? OBJECT_PASS_DRAW : 0u);
        StoreRemoteMotion(object, o.motion, s.sequence, true, o.asleep, 0);
        if (effect) ApplyEffectState(object, o.effect);
    }
    // The ids come in the host's list order, and binary_search below needs them ascending.
    std::sort(remembered.begin(), remembered.end());
    // Removes the effect objects the snapshot did not name. An effect object with a local id,
    // without the top bit, goes as well, so the host's effects are the only ones left.
    for (WORLD_OBJECT* object = gObjectList; object;) {
        WORLD_OBJECT* following = object->next;
        if (HasEffectState(object->type) &&
            !std::binary_search(remembered.begin(), remembered.end(), object->id)) {
            // This and the star pointer are dealt with before the object is destroyed: the id is
            // still readable, and gBattleStarObject is not left pointing at a dead object.
            gOnlineRemoteMotion.erase(uint32_t(object->id));
            if (object == gBattleStarObject) gBattleStarObject = nullptr;
            DestroyObject(object);
        }
        object = following;
    }
}

// Lays a fully read snapshot over the local race: stars and clock first, then the state of each
// car, the carried star, the motion of the other cars, the pickups and the objects.
void ApplySnapshot(const RaceSnapshot& s) {
    const uint64_t now = OnlineNowMs();
    const int32_t ownIndex = FindRosterIndex(gOnlineLocal.playerId);

    // Counted before the sets are replaced, as the old number is lost after that. Going from 3
    // stars to 4 plays the sound below; an unchanged count stays silent.
    const size_t ownStarsBefore = ownIndex >= 0 && size_t(ownIndex) < gOnlineStars.size() ? gOnlineStars[ownIndex].size() : 0;
    gOnlineStars.assign(s.playerCount, {});
    for (uint32_t i = 0; i < s.playerCount; i++)
        gOnlineStars[i].insert(s.players[i].stars.begin(), s.players[i].stars.end());
    if (gSession.gameMode == GAME_MODE_STUNT_ARENA && ownIndex >= 0 && uint32_t(ownIndex) < s.playerCount &&
        gOnlineStars[ownIndex].size() > ownStarsBefore)
        PlaySoundEvent(26, 0, nullptr, 22050, 127);

    gOnlineLocal.snapshotReceivedMs = now;
    // From here on ReadRaceSnapshot drops this number and all lower ones. It is set only when a
    // snapshot is applied, so a refused one does not block those after it.
    gOnlineLocal.snapshotSequence = s.sequence;
    gOnlineTestSnapshots++;
    gRaceTimeMs = s.raceTimeMs;
    // The host's race has started while this side still counts down (it
    // heard RaceRunning a little later): the start signal comes now, else
    // the held cars would never be let go.
    if (s.countdownMs == 0) EndStartCountdown();
    gCountdownMs = int32_t(s.countdownMs);
    gRaceTimingActive = 1;

    for (uint32_t i = 0; i < s.playerCount; i++) {
        PLAYER_SLOT* slot = CarSlot(i);
        if (slot && !IsCarSlotDetached(int32_t(i))) ApplyPlayerState(slot, s.players[i], int32_t(i) == ownIndex);
    }
    if (gOnlineMode == ONLINE_MODE_BATTLE_TAG) ApplyBattleTag(s);
    for (uint32_t i = 0; i < s.playerCount; i++) {
        // A client drives its own car, so the host's older view of it must not overwrite the local
        // motion. Detached cars are passed over too.
        if (int32_t(i) == ownIndex || IsCarSlotDetached(int32_t(i))) continue;
        PLAYER_SLOT* slot = CarSlot(i);
        if (!slot) continue;
        const SnapshotPlayer& p = s.players[i];
        StoreRemoteMotion(slot->body, p.motion, s.sequence, p.collides, false, 0);
        // The last known controls of the other cars are kept under the player id, with the time
        // they arrived.
        ReceivedControls& controls = gOnlineReceivedControls[gRoster[i].playerId];
        controls.steer = p.steer;
        controls.throttle = p.throttle;
        controls.receivedMs = now;
    }
    for (int32_t i = 0; i < PICKUP_SLOT_COUNT; i++) {
        gPickups[i].state = s.pickups[i].state;
        gPickups[i].timer = s.pickups[i].timer;
        gPickups[i].position = s.pickups[i].position;
    }
    ApplyObjects(s);
}

} // namespace

// --- The host's side ----------------------------------------------------------------------

PacketWriter BuildRaceSnapshot() {
    const uint32_t players = uint32_t(gRoster.size());
    // WritePlayer indexes gOnlineStars by roster place, so there must be one set for every player.
    gOnlineStars.resize(players);
    PacketWriter w = BeginOnlineMessage(MSG_SNAPSHOT);
    w.PutU32(gOnlineRaceId);
    // Counted up before use, so the first snapshot after a launch is number 1. Each call uses up a
    // number even if the message is then not sent; the gap does not matter, as the reader only
    // asks for a higher one.
    w.PutU32(++gOnlineLocal.messageSequence);
    w.PutU32(gOnlineBotChangeSeq);
    w.PutU32(uint32_t(OnlineNowMs() - gOnlineLocal.launchTimeMs));
    w.PutU32(gRaceTimeMs);
    // A negative countdown would wrap when cast: -1 would become 4294967295, far above the 120000
    // the reader allows.
    w.PutU32(uint32_t(std::max(gCountdownMs, 0)));
    w.PutU32(players);
    for (uint32_t i = 0; i < players; i++) WritePlayer(w, i, players);

    VECTOR3 path[BOT_DEBUG_PATH_LIMIT];
    for (uint32_t i = 0; i < players; i++) {
        // Human players get a path length of 0, so there is still one length byte for every
        // player.
        const int32_t n = gRoster[i].bot ? CollectBotDebugPath(int32_t(i), path) : 0;
        w.PutU8(uint8_t(n));
        for (int32_t k = 0; k < n; k++) {
            w.PutF32(path[k].x);
            w.PutF32(path[k].y);
            w.PutF32(path[k].z);
        }
    }
    w.PutU32(PICKUP_SLOT_COUNT);
    for (const PICKUP_SLOT& pickup : gPickups) {
        w.PutI32(pickup.state);
        w.PutF32(pickup.timer);
        w.PutF32(pickup.position.x);
        w.PutF32(pickup.position.y);
        w.PutF32(pickup.position.z);
    }
    const int32_t carrier = GetBattleStarCarrierSlot();
    w.PutI32(carrier >= 0 && uint32_t(carrier) < players ? carrier : -1);
    for (uint32_t i = 0; i < players; i++) {
        const PLAYER_SLOT* slot = CarSlot(i);
        w.PutU32(slot ? slot->battleTimeLeftMs : 0);
    }
    // The count stands before the objects, so the list is walked twice with the same test. Nothing
    // may change the list in between, or the count would not match what follows. Beyond 1024, the
    // objects later in the list are left out.
    uint32_t count = 0;
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (IsReplicatedObject(o)) count++;
    count = std::min(count, kSnapshotObjectLimit);
    w.PutU32(count);
    uint32_t written = 0;
    for (const WORLD_OBJECT* o = gObjectList; o && written < count; o = o->next)
        if (IsReplicatedObject(o)) {
            WriteObject(w, o, players);
            written++;
        }
    return w;
}

void WriteRaceSnapshot() {
    const PacketWriter writer = BuildRaceSnapshot();
    if (writer.Size() > kOnlineMessageLimit) {
        // Reports the first oversized snapshot of a race and stays quiet for the rest; another
        // race id allows one new report.
        if (!gOversizeReported || gOversizeRace != gOnlineRaceId) {
            std::fprintf(stderr, "Snapshot of %zu bytes exceeds the message limit\n", writer.Size());
            gOversizeReported = true;
            gOversizeRace = gOnlineRaceId;
        }
        return;
    }
    BroadcastOnlineMessage(writer, false);
}

// --- The client's side --------------------------------------------------------------------

void ReadRaceSnapshot(PacketReader& r) {
    const uint32_t raceId = r.ReadU32();
    const uint32_t sequence = r.ReadU32();
    // Ordinary lateness is dropped without an error, unlike bad content, which throws. If number
    // 12 was the last applied, 11 and 12 are dropped while 13 passes, and so does 15 when 13 and
    // 14 were lost.
    if (raceId != gOnlineRaceId || !gOnlineRaceLoaded || sequence <= gOnlineLocal.snapshotSequence) return;
    if (r.ReadU32() != gOnlineBotChangeSeq) return;   // a BotRoster change has not arrived yet
    RaceSnapshot& s = gReceived;
    s.sequence = sequence;
    // Not used, but it must be read to bring the reader to the race time.
    r.ReadU32();   // the host's clock
    s.raceTimeMs = r.ReadU32();
    s.countdownMs = r.ReadU32();
    s.playerCount = r.ReadU32();
    // Blocks are matched to roster places by index, so the count must agree exactly. The upper
    // limit protects the fixed player array.
    if (s.playerCount != gRoster.size() || s.playerCount > ONLINE_MAX_PLAYERS ||
        s.countdownMs > kSnapshotCountdownLimitMs)
        Refuse("Invalid race snapshot");
    const uint32_t players = s.playerCount;
    for (uint32_t i = 0; i < players; i++) ReadPlayer(r, s.players[i], players);

    for (uint32_t i = 0; i < players; i++) {
        const uint8_t n = r.ReadU8();
        if (n > BOT_DEBUG_PATH_LIMIT) Refuse("Invalid bot path");
        std::vector<VECTOR3>& path = gOnlineBotPaths[i];
        path.clear();
        for (uint8_t k = 0; k < n; k++) path.push_back(ReadVec3(r));
    }
    if (r.ReadU32() != uint32_t(PICKUP_SLOT_COUNT)) Refuse("Pickup count mismatch");
    for (SnapshotPickup& pickup : s.pickups) {
        pickup.state = r.ReadI32();
        pickup.timer = r.ReadF32();
        pickup.position = ReadVec3(r);
    }
    s.tagOwner = r.ReadI32();
    if (s.tagOwner < -1 || s.tagOwner >= int32_t(players)) Refuse("Invalid tag owner");
    for (uint32_t i = 0; i < players; i++) s.tagTimers[i] = r.ReadU32();
    s.objectCount = r.ReadU32();
    if (s.objectCount > kSnapshotObjectLimit) Refuse("Too many objects");
    // The buffer only grows, so entries from an earlier, larger snapshot can stand past the end.
    // Loops must stop at objectCount and not at the size of the vector.
    if (s.objects.size() < s.objectCount) s.objects.resize(s.objectCount);
    for (uint32_t k = 0; k < s.objectCount; k++) ReadObject(r, s.objects[k], players);
    // Bytes left over mean that writer and reader disagree on the layout, so the snapshot is
    // refused before any of its cars or objects are applied.
    r.ExpectEnd();

    // For test runs only: position and velocity of the local car are copied here and compared
    // after applying. No physics step runs in between, so an exact comparison is right, and any
    // difference was made by ApplySnapshot.
    const PLAYER_SLOT* own = gOnlineTestRole.empty() ? nullptr : GetOnlineLocalSlot();
    const VECTOR3 ownPos = own ? own->body->body.pos : VECTOR3{};
    const VECTOR3 ownVel = own ? own->body->body.vel : VECTOR3{};
    ApplySnapshot(s);
    if (own) {
        const VECTOR3& pos = own->body->body.pos;
        const VECTOR3& vel = own->body->body.vel;
        if (pos.x != ownPos.x || pos.y != ownPos.y || pos.z != ownPos.z || vel.x != ownVel.x || vel.y != ownVel.y ||
            vel.z != ownVel.z)
            Refuse("Snapshot overwrote locally owned car physics");
    }
}
