// A whole recorded frame put back into the world: players, star collections,
// texture animations, objects by id (transient types re-created under their
// recorded id or destroyed, every other type hidden while the frame does not
// list it), pickups, particles and trails, lights and skid marks.
#include <cstring>
#include <map>
#include <set>

#include "level/world_file.h"
#include "objects/bomb.h"
#include "objects/firework.h"
#include "objects/object_types.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/race_load.h"
#include "replay/replay_apply.h"
#include "replay/replay_capture.h"
#include "replay/replay_private_images.h"
#include "replay/replay_stars.h"

namespace {

constexpr int32_t kBombInitWord = 1;
constexpr int32_t kEffectInitWord = 128;

// Weapon effects, the splash and the carried star: made and ended by the
// frames themselves.
bool IsTransientType(int32_t type)
{
    // The answer decides two things in ApplyReplayObjects: whether an unknown id may be created,
    // and whether an unlisted object is destroyed or only hidden.
    return (type >= 18 && type <= 23) || type == 25 || type == 27 || type == 28 || type == 34 || type == 35 ||
           type == 51;
}

// Returns null for -1, the value recorded for an object without an owner, and for any other index
// outside the slots.
PLAYER_SLOT* OwnerSlot(int32_t owner)
{
    return owner >= 0 && owner < PLAYER_SLOT_COUNT ? &gPlayerSlots[owner] : nullptr;
}

WORLD_OBJECT* CreateRecordedObject(const ReplayObjectRecord& r)
{
    OBJECT_INIT_RECORD init{};
    init.kind = OBJECT_RECORD_PLAYER;
    // An ownerless record is created on behalf of the viewed player; ApplyObject afterwards sets
    // the owner from the record, which makes it null again.
    init.player = r.owner >= 0 ? OwnerSlot(r.owner) : gViewPlayer;
    init.word = r.type == OBJECT_TYPE_BOMB ? kBombInitWord : kEffectInitWord;
    const VECTOR3 position{r.pose.position[0], r.pose.position[1], r.pose.position[2]};
    MATRIX3 orientation;
    std::memcpy(orientation.m, r.pose.orientation, sizeof orientation.m);
    WORLD_OBJECT* o = CreateObject(&position, &orientation, r.type, &init);
    // The id given at creation is replaced by the recorded one, so the next frame finds this
    // object in the live map instead of making another.
    if (o) o->id = r.id;
    return o;
}

void ApplyObject(WORLD_OBJECT* o, const ReplayState& state, size_t j)
{
    const ReplayObjectRecord& r = state.objects[j];
    if (r.drawn) o->passFlags |= OBJECT_PASS_DRAW;
    else o->passFlags &= ~OBJECT_PASS_DRAW;
    o->envColour = r.environmentColour;
    ApplyReplayBodyPose(&o->body, r.pose);
    o->owner = OwnerSlot(r.owner);
    // Effect states and private images are parallel to the objects by index; either list may be
    // shorter, and an object past its end goes without.
    if (j < state.effectStates.size()) ApplyObjectEffectState(o, state.effectStates[j]);
    // Tested after the effect state is applied, so the decision rests on the data as it stands for
    // this frame.
    if (o->type == OBJECT_TYPE_FIREWORK && o->data && static_cast<const int32_t*>(o->data)[1] != 0) o->model = -1;
    // The per-frame handler is chosen from the draw handler so that the two stay a pair: a bomb
    // drawn as a blast is also updated as one.
    if (o->type == OBJECT_TYPE_BOMB) o->onFrame = o->onDraw == DrawBombBlast ? UpdateBombBlast : UpdateBombFuse;
    // The image layer leaves the words that name live data of this run alone.
    if (j < state.privateData.size() && !state.privateData[j].empty()) ApplyReplayPrivateImage(o, state.privateData[j]);
}

} // namespace

void ApplyReplayTextureAnimations(const ReplayState& state)
{
    // Each animation takes two words, its frame and its time, so five animations need exactly ten;
    // any other length leaves them all alone.
    if (state.textureAnimation.size() != gTextureAnims.size() * 2) return;
    for (size_t i = 0; i < gTextureAnims.size(); i++) {
        TEXTURE_ANIM& anim = gTextureAnims[i];
        const int64_t frame = int32_t(state.textureAnimation[i * 2]);
        // A frame outside this animation's range skips its time as well, so the live pair stays
        // consistent. A recorded 0xFFFFFFFF reads as -1 and is refused here.
        if (frame < 0 || frame >= anim.frameCount) continue;
        anim.frameIndex = int32_t(frame);
        if (anim.frames) anim.current = anim.frames + frame;
        // The word holds the bits of the time, so it is copied and not converted as a number.
        std::memcpy(&anim.time, &state.textureAnimation[i * 2 + 1], 4);
    }
}

void ApplyReplayObjects(const ReplayState& state)
{
    std::map<int32_t, WORLD_OBJECT*> live;
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) live.emplace(o->id, o);
    std::set<int32_t> listed;
    for (size_t j = 0; j < state.objects.size(); j++) {
        const ReplayObjectRecord& r = state.objects[j];
        // Listed even if the record cannot be applied below, which keeps the second loop from
        // removing or hiding a live object with that id.
        listed.insert(r.id);
        const auto found = live.find(r.id);
        WORLD_OBJECT* o = found != live.end() ? found->second : nullptr;
        if (!o && IsTransientType(r.type)) o = CreateRecordedObject(r);   // refused: the next frame tries again
        // The same id with another type is a different object, and its data must not be filled
        // from this record.
        if (!o || o->type != r.type) continue;
        ApplyObject(o, state, j);
    }
    for (WORLD_OBJECT* o = gObjectList; o;) {
        // Read before the object may be destroyed, since its link cannot be followed afterwards.
        WORLD_OBJECT* next = o->next;
        // The capture leaves car bodies out of the object list, so their absence means nothing;
        // ApplyReplayPlayers places them.
        if (o->type != OBJECT_TYPE_CAR_BODY && !listed.count(o->id)) {
            if (IsTransientType(o->type)) DestroyObject(o);
            else o->passFlags &= ~OBJECT_PASS_DRAW;
        }
        o = next;
    }
}

void ApplyReplayWorld(const ReplayState& state, bool forced)
{
    ApplyReplayPlayers(state, forced);
    SetReplayStarCollections(state.stars, 0.0f);
    ApplyReplayTextureAnimations(state);
    ApplyReplayObjects(state);
    const size_t pickups = state.pickups.size() < size_t(PICKUP_SLOT_COUNT) ? state.pickups.size() : PICKUP_SLOT_COUNT;
    for (size_t i = 0; i < pickups; i++) {
        const ReplayPickupRecord& r = state.pickups[i];
        PICKUP_SLOT& slot = gPickups[i];
        // Only a state within the known range is taken; timer, position and reservation follow
        // regardless.
        if (r.state >= PICKUP_WAITING && r.state <= PICKUP_FREE) slot.state = r.state;
        slot.timer = r.stateTimer;
        slot.position = {r.position[0], r.position[1], r.position[2]};
        slot.reserved = r.reserved;
    }
    ApplyReplayParticles(state, forced);
    ApplyReplayLights(state);
    ApplyReplaySkidMarks(state);
}
