/*
 * Calls a handler for each car whose centre is inside a box from the level's trigger file.
 * LoadTriggers turns the records into slabs and copies each kind's handler out of gTriggerKinds;
 * UpdateTriggers then tests the player list against them once per call. A handler runs again on
 * every update while the car stays inside, so the gates guard against repeats with counters in the
 * car, and the spawner release relies on the first-since-load flag.
 */
#include "objects/triggers.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "level/level_file_bytes.h"
#include "level/trigger_file_format.h"
#include "objects/object_spawner.h"
#include "objects/object_types.h"
#include "objects/piano.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "race/race_frame.h"
#include "race/session_state.h"
#include "replay/replay_services.h"

TRIGGER_KIND gTriggerKinds[TRIGGER_KIND_COUNT] = {
    {TriggerPianoKeys, 0},      {TriggerSplitGate, 1}, {TriggerMessageGate, 1},
    {nullptr, 0},               {nullptr, 0},          {nullptr, 0},
    {TriggerSpawnerRelease, 0}, {nullptr, 0},          {TriggerResetRequest, 0},
};
TRIGGER* gTriggers = nullptr;
int32_t gTriggerCount = 0;

namespace {

constexpr int32_t kNoSign = 11;            // message id that only moves the sequence on
constexpr float kSignShowValue = 640.0f;
constexpr float kGapShowSeconds = 2.0f;
constexpr float kSpawnerLaunchScale = 50.0f;

// Each slab is a plane through the box centre, and the point must lie within the half size on
// either side of all three. The faces count as inside; a distance that is not a number counts as
// outside.
bool Inside(const TRIGGER& t, const VECTOR3& p)
{
    const float half[3] = {t.halfSizes.x, t.halfSizes.y, t.halfSizes.z};
    for (int i = 0; i < 3; ++i) {
        const PLANE& s = t.slabs[i];
        const float d = s.nx * p.x + s.ny * p.y + s.nz * p.z + s.d;
        if (!(d >= -half[i] && d <= half[i])) return false;
    }
    return true;
}

// The difference of two lap clock readings, wrapping as the clocks do.
int32_t ClockDifference(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

const GHOST_INFO* StoredGhost() { return gGhostValid ? gGhostBuffers.stored : nullptr; }

} // namespace

// Triggers copy the handler when they are loaded, so a registration affects the next LoadTriggers,
// not triggers already in memory.
bool RegisterTriggerKind(int32_t kind, TRIGGER_HANDLER handler, int32_t localOnly)
{
    if (kind < 0 || kind >= TRIGGER_KIND_COUNT) return false;
    gTriggerKinds[kind] = {handler, localOnly};
    return true;
}

void FreeTriggers()
{
    std::free(gTriggers);
    gTriggers = nullptr;
    gTriggerCount = 0;
}

void LoadTriggers(const char* path)
{
    FreeTriggers();
    if (!path) return;
    FILE* file = OpenGameFile(path, "rb");
    if (!file) return;
    std::vector<uint8_t> bytes;
    const bool read = ReadRestOfFile(file, bytes);
    std::fclose(file);

    ks::ByteReader r(bytes);
    std::vector<TRIGGER_FILE_RECORD> records;
    if (!read || !ReadTriggerFile(r, records))
        ThrowAssetError("ERROR", ("Truncated trigger file " + MessagePath(path)).c_str());
    if (records.empty()) return;

    // Zero filling leaves the handler null for a kind outside the table, which makes
    // UpdateTriggers skip it.
    auto* triggers = static_cast<TRIGGER*>(std::calloc(records.size(), sizeof(TRIGGER)));
    if (!triggers) ThrowAssetError(nullptr, "Can't alloc memory for triggers!");
    for (size_t i = 0; i < records.size(); ++i) {
        const TRIGGER_FILE_RECORD& rec = records[i];
        TRIGGER& t = triggers[i];
        t.firstCall = 1;
        // One less than the current frame, so a touch in the loading frame itself still counts as
        // the first in its frame.
        t.lastFrame = static_cast<int32_t>(gFrameCounter - 1u);
        t.kind = rec.kind;
        t.parameter = rec.parameter;
        if (rec.kind >= 0 && rec.kind < TRIGGER_KIND_COUNT) {
            t.handler = gTriggerKinds[rec.kind].handler;
            t.localOnly = gTriggerKinds[rec.kind].localOnly;
        }
        t.halfSizes = rec.halfSizes;
        for (int k = 0; k < 3; ++k) {
            const VECTOR3& a = rec.axes[k];
            // The offset puts the plane through the centre: with axis (1, 0, 0), centre x 500 and
            // half size 100, a point at x 560 gives 60 and is inside.
            t.slabs[k] = {a.x, a.y, a.z, -DotProduct(a, rec.centre)};
        }
    }
    gTriggers = triggers;
    gTriggerCount = static_cast<int32_t>(records.size());
}

void UpdateTriggers()
{
    const int32_t frame = static_cast<int32_t>(gFrameCounter);
    for (int32_t i = 0; i < gTriggerCount; ++i) {
        TRIGGER& t = gTriggers[i];
        // A kind the table gave no handler (4, 7, one outside 0..8) is never tested.
        if (!t.handler) continue;
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
            if (t.localOnly && p->type != PLAYER_LOCAL) continue;
            if (!p->body || !Inside(t, p->body->body.pos)) continue;
            // Both flags belong to the trigger, not the car: if two cars are inside in one frame,
            // only the earlier in the list gets them.
            int32_t state = t.lastFrame != frame ? TRIGGER_FIRST_IN_FRAME : 0;
            if (t.firstCall) state |= TRIGGER_FIRST_SINCE_LOAD;
            t.handler(p, state, t.parameter, t.slabs);
            t.lastFrame = frame;
            t.firstCall = 0;
        }
    }
}

void TriggerSplitGate(PLAYER_SLOT* player, int32_t, int32_t parameter, const PLANE*)
{
    if (!player || gSession.gameMode != GAME_MODE_TIME_TRIAL) return;
    CAR& car = player->car;
    const GHOST_INFO* ghost = StoredGhost();
    if (parameter == -1) {
        if (!ghost) return;
        // Negative when the car is ahead: 61000 ms against a ghost's 62500 gives -1500. This
        // branch leaves splitIndex alone, so the gap is refreshed on each call.
        player->ghostGapMs = ClockDifference(static_cast<uint32_t>(car.lapTimeMs), ghost->lapTimeMs);
        player->ghostGapShowTime = kGapShowSeconds;
        return;
    }
    // Gates count 0..9 along the lap; one passed out of order does nothing.
    if (parameter < 0 || parameter > 9 || parameter != car.splitIndex) return;
    car.splitMs[parameter] = car.lapTimeMs;
    if (ghost) {
        player->ghostGapMs = ClockDifference(static_cast<uint32_t>(car.splitMs[parameter]), ghost->splitMs[parameter]);
        player->ghostGapShowTime = kGapShowSeconds;
    }
    // Moving on makes the next calls for this same gate fail the order test, so the split keeps
    // the time of the first touch.
    car.splitIndex += 1;
}

void TriggerMessageGate(PLAYER_SLOT* player, int32_t, int32_t parameter, const PLANE*)
{
    if (!player) return;
    // The upper half is the place in the sequence, the lower half the message: 0x0002000B is place
    // 2 with message 11, which shows nothing but still advances hintIndex.
    const int32_t sequence = parameter >> 16;
    const int32_t message = parameter & 0xFFFF;
    CAR& car = player->car;
    if (sequence != car.hintIndex) return;
    if (message != kNoSign) {
        player->signIndex = message;
        player->signTime = kSignShowValue;
    }
    car.hintIndex += 1;
}

void TriggerSpawnerRelease(PLAYER_SLOT*, int32_t state, int32_t parameter, const PLANE*)
{
    // UpdateTriggers clears the flag after the first call, so the release gets one attempt per
    // load, even if no spawner matches or the creation is refused.
    if (!(state & TRIGGER_FIRST_SINCE_LOAD)) return;
    WORLD_OBJECT* spawner = FindObjectByTypeAndWord(OBJECT_TYPE_SPAWNER, parameter);
    if (!spawner) return;
    const SPAWNER_DATA data = *static_cast<const SPAWNER_DATA*>(spawner->data);
    if (data.objectType < 0 || data.objectType >= OBJECT_TYPE_COUNT) return;
    // No init record: a type that needs a player or a model refuses.
    const OBJECT_INIT_RECORD none{};
    const VECTOR3 pos = spawner->body.pos;
    const MATRIX3 orientation = spawner->body.matrix;
    WORLD_OBJECT* made = CreateObject(&pos, &orientation, data.objectType, &none);
    // Set after creation, so it replaces any velocity the object's init gave. A launchSpeed of 12
    // becomes 600 along the spawner's third matrix row.
    if (made && data.launchSpeed > 0.0f)
        made->body.vel = MatrixRow(orientation, 2) * (data.launchSpeed * kSpawnerLaunchScale);
}

void TriggerResetRequest(PLAYER_SLOT* player, int32_t, int32_t, const PLANE*)
{
    // Adds the bit to the buttons already held, and does so on every update while the car is
    // inside.
    if (player) player->controls.buttons |= CONTROL_REPOSITION;
}
