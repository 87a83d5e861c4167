// The event ring: memory, recording with the overflow rule, the recorders of
// the physics step, and playback through the handler table.
#include "replay/event_ring.h"

#include <cmath>
#include <cstring>
#include <new>

#include "audio/sound_events.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "objects/object_types.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "replay/benchmark_input.h"

// Records race events into one byte ring and plays them back from it. The physics step's recorders
// pack their values into words for RecordReplayEvent, which has ReserveReplayEvent make room and
// write the header, then appends the payload. RewindEventReplay moves the cursor to the oldest
// event, and PlayReplayEventsUntil dispatches whatever is due through gReplayEventTable.
// Everything shares gEventReplay, whose cursor is the write position while recording and the read
// position in playback, so the two must not overlap. A recording needs its ring allocated, then
// StartEventReplay, CloseEventReplay and RewindEventReplay in that order.
EVENT_REPLAY gEventReplay = {};

namespace {

// A ring this small still refuses pose events: 56 payload bytes and two 8-byte headers make 72.
constexpr uint32_t kMinRingBytes = 64;
constexpr float kCarPoseSeconds = 0.5f;
constexpr float kObjectPoseSeconds = 0.2f;
constexpr float kRestingPoseSeconds = 3.0f;
constexpr float kPoseMoveUnits = 10.0f;
// Must stay a quarter of the pose types' payloadBytes in the table (14 * 4 = 56), or
// RecordReplayEvent refuses every pose.
constexpr uint32_t kPoseWords = 14;   // id, position, velocity, angular velocity, quaternion

bool HasRing() { return gEventReplay.base && gEventReplay.size != 0; }

// Copies the bits unchanged, so a value comes back from the ring exactly as it was recorded.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float BitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Reads `count` payload words from `at` with the wrap and leaves the cursor
// after them.
void ReadPayload(uint8_t* at, uint32_t* words, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        words[i] = ReadReplayWord(at);
        at = WrapReplayPosition(at, 4);
    }
    gEventReplay.cursor = at;
}

// A payload copied out of the ring. Constructing it also moves the cursor past the payload, so a
// handler that returns early still leaves the cursor where it must be. `Words` has to be the
// type's payloadBytes / 4.
template <uint32_t Words>
struct Payload {
    uint32_t w[Words];
    Payload(uint8_t* at) { ReadPayload(at, w, Words); }
    int32_t Int(uint32_t i) const { return int32_t(w[i]); }
    float Float(uint32_t i) const { return BitsFloat(w[i]); }
    VECTOR3 Vector(uint32_t i) const { return {Float(i), Float(i + 1), Float(i + 2)}; }
    QUAT Quat(uint32_t i) const { return {Float(i), Float(i + 1), Float(i + 2), Float(i + 3)}; }
};

// The car body of an id, or null when the object is missing or no car body.
WORLD_OBJECT* FindCarBody(int32_t id)
{
    WORLD_OBJECT* o = FindObjectById(id);
    return o && o->type == -1 && o->owner ? o : nullptr;
}

// Each axis is tested alone: a move of 9 units on all three, about 15.6 in a straight line, does
// not count.
bool MovedSinceRecorded(const WORLD_OBJECT* o)
{
    const VECTOR3& p = o->body.pos;
    const VECTOR3& l = o->lastRecordedPos;
    return std::fabs(p.x - l.x) >= kPoseMoveUnits || std::fabs(p.y - l.y) >= kPoseMoveUnits ||
           std::fabs(p.z - l.z) >= kPoseMoveUnits;
}

// The word order is fixed by the readers: SetBodyPose and PlayPlayerPosEvent take the id from word
// 0, position from 1, velocity from 4, angular velocity from 7 and quaternion from 10.
void RecordPose(uint32_t type, WORLD_OBJECT* o)
{
    const RIGID_BODY& b = o->body;
    const uint32_t words[kPoseWords] = {
        uint32_t(o->id),         FloatBits(b.pos.x),    FloatBits(b.pos.y),    FloatBits(b.pos.z),
        FloatBits(b.vel.x),      FloatBits(b.vel.y),    FloatBits(b.vel.z),    FloatBits(b.angVel.x),
        FloatBits(b.angVel.y),   FloatBits(b.angVel.z), FloatBits(b.quat.x),   FloatBits(b.quat.y),
        FloatBits(b.quat.z),     FloatBits(b.quat.w)};
    RecordReplayEvent(int32_t(type), words, int32_t(kPoseWords));
}

void SetBodyPose(RIGID_BODY& b, const Payload<kPoseWords>& p)
{
    b.pos = p.Vector(1);
    b.vel = p.Vector(4);
    b.angVel = p.Vector(7);
    b.quat = p.Quat(10);
    // The matrix is not recorded, so it is rebuilt here to agree with the new quaternion.
    QuaternionToMatrix(&b.quat, &b.matrix);
}

} // namespace

// ---- Positions and words ----------------------------------------------------------------

uint8_t* WrapReplayPosition(uint8_t* at, int64_t bytes)
{
    const int64_t size = gEventReplay.size;
    // The remainder keeps the step under one full turn, so a single correction is enough. In a
    // ring of 64, offset 60 plus 8 gives 68 and wraps to 4; offset 4 minus 8 gives -4 and wraps to
    // 60. The size must not be 0.
    int64_t offset = (at - gEventReplay.base) + bytes % size;
    if (offset >= size) offset -= size;
    else if (offset < 0) offset += size;
    return gEventReplay.base + offset;
}

uint32_t ReadReplayWord(const uint8_t* at)
{
    // Built byte by byte, so the result does not depend on the machine's byte order.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Does not touch usedBytes; whoever writes words must add them there.
void WriteReplayWord(uint32_t word)
{
    uint8_t* at = gEventReplay.cursor;
    at[0] = uint8_t(word);
    at[1] = uint8_t(word >> 8);
    at[2] = uint8_t(word >> 16);
    at[3] = uint8_t(word >> 24);
    gEventReplay.cursor = WrapReplayPosition(at, 4);
}

// 0 is also the true size of the none, startup and terminate events, so it does not by itself mean
// an unknown type.
uint32_t ReplayEventPayloadBytes(uint32_t type)
{
    return type < REPLAY_EVENT_TYPE_COUNT ? gReplayEventTable[type].payloadBytes : 0;
}

// ---- Memory and the recording's life ---------------------------------------------------------

void AllocEventReplayOfSize(uint32_t ringBytes)
{
    FreeEventReplay();
    ringBytes &= ~3u;
    if (ringBytes < kMinRingBytes) ringBytes = kMinRingBytes;
    gEventReplay.base = new uint8_t[size_t(ringBytes) + 4]();
    gEventReplay.size = ringBytes;
    gEventReplay.cursor = gEventReplay.base;
    gEventReplay.oldest = gEventReplay.base;
    // While this is 0, ReserveReplayEvent refuses everything; StartEventReplay has to write the
    // startup event first.
    gEventReplay.usedBytes = 0;
}

bool InstallEventReplayStream(const uint8_t* events, uint32_t bytes)
{
    // The old ring is gone even when the new stream is then refused.
    FreeEventReplay();
    if (bytes == 0 || bytes % 4 != 0) return false;
    uint8_t* memory = new (std::nothrow) uint8_t[size_t(bytes) + 4];
    if (!memory) return false;
    std::memcpy(memory, events, bytes);
    std::memset(memory + bytes, 0, 4);
    gEventReplay.base = memory;
    gEventReplay.size = bytes;
    gEventReplay.cursor = memory;
    gEventReplay.oldest = memory;
    // The ring counts as full from its base, so playback covers the whole stream. It does not play
    // until RewindEventReplay is called.
    gEventReplay.usedBytes = bytes;
    return true;
}

void AllocEventReplay()
{
    // An existing ring is kept with its contents, which lets an installed stream survive this
    // call.
    if (!gEventReplay.base) AllocEventReplayOfSize(EVENT_RING_BYTES);
}

void FreeEventReplay()
{
    delete[] gEventReplay.base;
    gEventReplay = EVENT_REPLAY{};
}

void StartEventReplay()
{
    // A race that plays the ring back must not record over it.
    if (!HasRing() || gEventReplay.playing) return;
    gEventReplay.cursor = gEventReplay.base;
    // Written directly because ReserveReplayEvent needs a startup event to be there already. Time
    // 0 makes it due at once in playback.
    WriteReplayWord(0);
    WriteReplayWord(REPLAY_EVENT_STARTUP);
    gEventReplay.oldest = gEventReplay.base;
    gEventReplay.usedBytes = EVENT_HEADER_BYTES;
    gEventReplay.active = 1;
    gEventReplay.finished = 0;
    gEventReplay.closed = 0;
}

void CloseEventReplay()
{
    gEventReplay.active = 0;
    if (gEventReplay.closed || !HasRing() || gEventReplay.usedBytes == 0) return;
    gEventReplay.closed = 1;
    // Goes past RecordReplayEvent, which refuses once `active` is 0. A terminate event has no
    // payload, so its header is the whole event. `closed` keeps a second call from adding another.
    ReserveReplayEvent(REPLAY_EVENT_TERMINATE);
}

// Returns the time of the leading startup event: 0 for a recording that dropped nothing, otherwise
// the time of the last dropped event.
uint32_t RewindEventReplay()
{
    if (!HasRing()) return 0;
    gEventReplay.cursor = gEventReplay.oldest;
    gEventReplay.playedBytes = 0;
    gEventReplay.finished = 0;
    gEventReplay.active = 0;
    gEventReplay.playing = 1;
    return gEventReplay.usedBytes >= EVENT_HEADER_BYTES ? ReadReplayWord(gEventReplay.oldest) : 0;
}

// ---- Recording ------------------------------------------------------------------------

bool ReserveReplayEvent(uint32_t type)
{
    EVENT_REPLAY& r = gEventReplay;
    if (!HasRing() || r.usedBytes < EVENT_HEADER_BYTES) return false;
    const uint32_t n = ReplayEventPayloadBytes(type);
    // The leading startup event can't be dropped, so its header must fit beside the new event:
    // hence two headers.
    if (uint64_t(n) + 2 * EVENT_HEADER_BYTES > r.size) return false;
    // Take a 64-byte ring with 56 used: the startup and three control events of 16. Another
    // control event makes 16 + 56 = 72, too much. Dropping the first moves `oldest` on by 16 and
    // leaves 40 used; 16 + 40 = 56 now fits.
    while (uint64_t(n) + EVENT_HEADER_BYTES + r.usedBytes > r.size) {
        // Drop the event after the leading startup; its last 8 bytes become the new startup.
        uint8_t* dropped = WrapReplayPosition(r.oldest, EVENT_HEADER_BYTES);
        const uint32_t time = ReadReplayWord(dropped);
        const uint32_t m = ReplayEventPayloadBytes(ReadReplayWord(WrapReplayPosition(dropped, 4)));
        if (EVENT_HEADER_BYTES + m > r.usedBytes - EVENT_HEADER_BYTES) {
            // Nothing sound follows the startup: the ring restarts from it.
            r.cursor = WrapReplayPosition(r.oldest, EVENT_HEADER_BYTES);
            r.usedBytes = EVENT_HEADER_BYTES;
            break;
        }
        // Every event is at least a header long, so the new startup lies wholly within the dropped
        // event and touches nothing after it.
        r.oldest = WrapReplayPosition(r.oldest, EVENT_HEADER_BYTES + m);
        // WriteReplayWord writes at the cursor only, so the append position is set aside and put
        // back afterwards.
        uint8_t* const cursor = r.cursor;
        r.cursor = r.oldest;
        WriteReplayWord(time);
        WriteReplayWord(REPLAY_EVENT_STARTUP);
        r.cursor = cursor;
        r.usedBytes -= EVENT_HEADER_BYTES + m;
    }
    WriteReplayWord(gRaceClockMs);
    WriteReplayWord(type);
    // Covers the header only. Until the caller has added the payload, usedBytes is short of the
    // event's end.
    r.usedBytes += EVENT_HEADER_BYTES;
    return true;
}

bool RecordReplayEvent(int32_t type, const uint32_t* words, int32_t count)
{
    if (!gEventReplay.active || type < 0 || uint32_t(type) >= REPLAY_EVENT_TYPE_COUNT) return false;
    // Refused before anything is reserved: a payload of another length than the table's would make
    // playback misread every later event.
    if (count < 0 || uint32_t(count) * 4 != ReplayEventPayloadBytes(uint32_t(type))) return false;
    if (!ReserveReplayEvent(uint32_t(type))) return false;
    for (int32_t i = 0; i < count; ++i) WriteReplayWord(words[i]);
    gEventReplay.usedBytes += uint32_t(count) * 4;
    return true;
}

void RecordCarControlEvent(WORLD_OBJECT* body)
{
    PLAYER_SLOT* player = body->owner;
    if (!player) return;
    const CONTROL_INPUT& c = player->controls;
    if (c.changed) {
        // Steer takes bits 0-7, throttle 8-15 and buttons 16-31. The uint8_t casts stop a negative
        // value from spilling its sign into the other fields: steer -1, throttle 2 and buttons 1
        // give 0x000102FF.
        const uint32_t words[2] = {uint32_t(body->id),
                                   uint32_t(uint8_t(c.steer)) | uint32_t(uint8_t(c.throttle)) << 8 |
                                       uint32_t(c.buttons) << 16};
        RecordReplayEvent(REPLAY_EVENT_UPDATE_PLAYER_CTRL, words, 2);
    }
    body->recordTimer += gFrameDt;
    if (body->recordTimer < kCarPoseSeconds) return;
    // Reset even when no pose follows, so a resting car is tested again only half a second later.
    body->recordTimer = 0.0f;
    if (!MovedSinceRecorded(body)) return;
    // Changes only with a recorded pose, so slow movement adds up: a car creeping 4 units per test
    // is recorded at the third, 12 units away.
    body->lastRecordedPos = body->body.pos;
    RecordPose(REPLAY_EVENT_UPDATE_PLAYER_POS, body);
}

void RecordObjectPosEvent(WORLD_OBJECT* object)
{
    object->recordTimer += gFrameDt;
    if (object->recordTimer < kRestingPoseSeconds) {
        // Returning here leaves the timer running. From 0.2 seconds on, the object is tested at
        // each call until it has moved; after 3 seconds its pose is recorded even at rest.
        if (object->recordTimer < kObjectPoseSeconds || !MovedSinceRecorded(object)) return;
    }
    object->lastRecordedPos = object->body.pos;
    object->recordTimer = 0.0f;
    RecordPose(REPLAY_EVENT_UPDATE_OBJECT_POS, object);
}

// ---- Playback -------------------------------------------------------------------------

void PlayReplayEventsUntil(uint32_t raceClockMs)
{
    EVENT_REPLAY& r = gEventReplay;
    // Ends on a terminate event too, as its handler sets `finished`.
    while (HasRing() && !r.finished && r.playedBytes + EVENT_HEADER_BYTES <= r.usedBytes) {
        uint8_t* const event = r.cursor;
        const uint32_t time = ReadReplayWord(event);
        // An event due exactly now is played. A later one leaves the cursor on its header for the
        // next call.
        if (time > raceClockMs) break;
        const uint32_t type = ReadReplayWord(WrapReplayPosition(event, 4));
        if (type >= REPLAY_EVENT_TYPE_COUNT) {
            // No event after an unknown one can be found: playback ends here.
            r.finished = 1;
            break;
        }
        const uint32_t length = EVENT_HEADER_BYTES + gReplayEventTable[type].payloadBytes;
        if (r.playedBytes + length > r.usedBytes) break;
        // The cursor must be past the header before the benchmark check, which compares this very
        // position.
        r.cursor = WrapReplayPosition(event, EVENT_HEADER_BYTES);
        FeedBenchmarkEvents(time, type);
        gReplayEventTable[type].play(r.cursor, time);
        // A handler may have freed the ring; `event` would then point into released memory.
        if (!HasRing()) break;
        // Worked out from the event's start, so the next event is found wherever the handler left
        // the cursor.
        r.cursor = WrapReplayPosition(event, length);
        r.playedBytes += length;
    }
}

// Also true when an unknown type stopped playback. A ring that merely runs out of events does not
// count as ended.
bool IsEventPlaybackEnded() { return HasRing() && gEventReplay.playing && gEventReplay.finished; }

void PlayNoneEvent(uint8_t*, uint32_t) {}

void PlayStartupEvent(uint8_t*, uint32_t) { gEventReplay.finished = 0; }

void PlayTerminateEvent(uint8_t*, uint32_t)
{
    gEventReplay.finished = 1;
    // The menu is emptied before OpenInGameMenu, so no page, row or slide from the race carries
    // over.
    gMenu.currentPage = nullptr;
    gMenu.requestedPage = nullptr;
    std::memset(gMenu.rows, 0, sizeof gMenu.rows);
    gMenu.currentRow = nullptr;
    gMenu.rowCount = 0;
    gMenu.slideState = MENU_SLIDE_REST;
    OpenInGameMenu();
    StopAllSounds();
}

void PlayPlayerCtrlEvent(uint8_t* at, uint32_t)
{
    const Payload<2> p(at);
    WORLD_OBJECT* body = FindCarBody(p.Int(0));
    if (!body) return;
    CAR& car = body->owner->car;
    // sampleIndex lists slots of `samples` from oldest to newest. The controls overwrite the
    // newest sample; no new one is added.
    REMOTE_CAR_SAMPLE& newest = car.samples[car.sampleIndex[CAR_SAMPLE_COUNT - 1]];
    newest.steer = int8_t(uint8_t(p.w[1]));
    newest.throttle = int8_t(uint8_t(p.w[1] >> 8));
    newest.buttons = uint16_t(p.w[1] >> 16);
}

void PlayPlayerPosEvent(uint8_t* at, uint32_t timeMs)
{
    const Payload<kPoseWords> p(at);
    WORLD_OBJECT* body = FindCarBody(p.Int(0));
    if (!body) return;
    CAR& car = body->owner->car;
    // Taken before the rotation, while the last index still names the newest sample.
    const REMOTE_CAR_SAMPLE previous = car.samples[car.sampleIndex[CAR_SAMPLE_COUNT - 1]];
    const int32_t reused = car.sampleIndex[0];
    // Rotates the indices, not the samples: with three slots, 0 1 2 becomes 1 2 0, and slot 0, the
    // oldest, is filled anew.
    for (int32_t i = 0; i + 1 < CAR_SAMPLE_COUNT; ++i) car.sampleIndex[i] = car.sampleIndex[i + 1];
    car.sampleIndex[CAR_SAMPLE_COUNT - 1] = reused;
    if (car.sampleCount < CAR_SAMPLE_COUNT) ++car.sampleCount;
    REMOTE_CAR_SAMPLE& s = car.samples[reused];
    s.pos = p.Vector(1);
    s.vel = p.Vector(4);
    s.angVel = p.Vector(7);
    s.quat = p.Quat(10);
    s.timeMs = timeMs;
    // A pose event carries no controls, so the latest ones are carried forward until the next
    // control event.
    s.steer = previous.steer;
    s.throttle = previous.throttle;
    s.buttons = previous.buttons;
    s.fresh = 1;
}

void PlayObjectPosEvent(uint8_t* at, uint32_t)
{
    const Payload<kPoseWords> p(at);
    WORLD_OBJECT* o = FindObjectById(p.Int(0));
    // The object takes the recorded pose at once, unlike a car, whose poses go into its samples.
    if (o) SetBodyPose(o->body, p);
}

// Uses word 0 as type, 1 as id, 6-8 as position and 9-12 as quaternion; words 2-5 are skipped.
void PlayCreateObjectEvent(uint8_t* at, uint32_t)
{
    const Payload<13> p(at);
    const int32_t type = p.Int(0);
    const int32_t id = p.Int(1);
    // A recorded id that is live would name two objects; a type outside the table makes nothing.
    if (type < 0 || type >= OBJECT_TYPE_COUNT || id < 0 || FindObjectById(id)) return;
    const VECTOR3 position = p.Vector(6);
    const QUAT quat = p.Quat(9);
    MATRIX3 orientation;
    QuaternionToMatrix(&quat, &orientation);
    const int32_t next = gNextObjectId;
    // Lends CreateObject the recorded id through the id counter. With the counter at 40, id 25
    // leaves it at 40 afterwards, while id 50 moves it to 51.
    gNextObjectId = id;
    CreateObject(&position, &orientation, type, nullptr);
    // Ids handed out later stay above every id given so far.
    gNextObjectId = next > id ? next : id + 1;
}

void PlayDestroyObjectEvent(uint8_t* at, uint32_t)
{
    const Payload<1> p(at);
    if (WORLD_OBJECT* o = FindObjectById(p.Int(0))) DestroyObject(o);
}

void PlayGotPickupEvent(uint8_t* at, uint32_t)
{
    const Payload<2> p(at);
    uint8_t bytes[8];
    // Turns the words back into the ring's byte order: byte 5 is bits 8-15 of word 1.
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(p.w[i / 4] >> (8 * (i % 4)));
    ApplyGotPickupEvent(bytes, sizeof bytes);
}

void PlayResetCarEvent(uint8_t* at, uint32_t)
{
    const Payload<1> p(at);
    // Adds the flip button to the car's controls and leaves its other buttons as they are.
    if (WORLD_OBJECT* body = FindCarBody(p.Int(0))) body->owner->controls.buttons |= CONTROL_FLIP;
}

void PlayGeneratePickupEvent(uint8_t* at, uint32_t)
{
    const Payload<1> p(at);
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(p.w[0] >> (8 * i));
    ApplyGeneratePickupEvent(bytes, sizeof bytes);
}

// Indexed by the event type's value, so the rows must keep the enum's order. Each payloadBytes
// must be 4 times the `Words` its handler reads, such as 13 * 4 = 52 for a created object.
const REPLAY_EVENT_INFO gReplayEventTable[REPLAY_EVENT_TYPE_COUNT] = {
    {PlayNoneEvent, "REPLAY_EVENT_NONE", 0},
    {PlayStartupEvent, "REPLAY_EVENT_STARTUP", 0},
    {PlayTerminateEvent, "REPLAY_EVENT_TERMINATE", 0},
    {PlayPlayerCtrlEvent, "REPLAY_EVENT_UPDATE_PLAYER_CTRL", 8},
    {PlayPlayerPosEvent, "REPLAY_EVENT_UPDATE_PLAYER_POS", 56},
    {PlayObjectPosEvent, "REPLAY_EVENT_UPDATE_OBJECT_POS", 56},
    {PlayCreateObjectEvent, "REPLAY_EVENT_CREATE_OBJECT", 52},
    {PlayDestroyObjectEvent, "REPLAY_EVENT_DESTROY_OBJECT", 4},
    {PlayGotPickupEvent, "REPLAY_EVENT_GOT_PICKUP", 8},
    {PlayResetCarEvent, "REPLAY_EVENT_RESET_CAR", 4},
    {PlayGeneratePickupEvent, "REPLAY_EVENT_GENERATE_PICKUP", 4},
};

