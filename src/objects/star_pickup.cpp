/*
 * Runs the collectable star from set-up to fade-out, with a reward that depends on the game mode.
 * InitStarPickup leaves an accepted star inactive, and it can be neither seen nor taken until
 * PlaceStarAtHome sets it waiting. Each frame a waiting star tests the players' car boxes; the
 * first one allowed to take it gets the reward, and the star then flies off, fades and is
 * destroyed. In per-player mode the star object stays waiting instead, and drawing derives its
 * look from the viewed player's own record. Stars share one model, so its polygons are set for the
 * star's state just before it is drawn.
 */
#include "objects/star_pickup.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_events.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/models.h"
#include "objects/object_frame.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/pickups.h"
#include "objects/weapons.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "race/cup_levels.h"
#include "race/progress.h"
#include "race/progress_flags.h"
#include "race/race_clock.h"
#include "race/race_load.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "scene/dynamic_lights.h"
#include "scene/mirror_planes.h"
#include "scene/scene_services.h"

// Goes up once for each star InitStarPickup accepts; FlyOff does not lower it when a star is
// destroyed.
int32_t gStarCount = 0;

namespace {

constexpr uint32_t kStarColour = 0xffff80;
constexpr uint32_t kRenderDynamicLights = 0x8;
constexpr uint32_t kRenderGlints = 0x100;
constexpr uint16_t kPolyTranslucent = 0x004;
constexpr int32_t kSoundTaken = 26;
constexpr float kLightReach = 512.0f;
constexpr int32_t kPracticeNoticeMs = 2000;
constexpr float kFlyUpSpeed = -64.0f;        // units per second, up is -y
constexpr float kSpinMsPerTurn = -3000.0f;   // one turn every 3 s

bool IsPickupMode(int32_t mode)
{
    return mode == GAME_MODE_SINGLE_RACE || mode == GAME_MODE_TINDREL_FERRAGO || mode == GAME_MODE_MULTIPLAYER ||
           mode == GAME_MODE_CHAMPIONSHIP;
}

// The game mode the star is made for: a viewed replay plays its race's mode.
int32_t StarGameMode()
{
    return gSession.gameMode == GAME_MODE_REPLAY ? gSavedRaceSetup.gameMode : gSession.gameMode;
}

// The comparisons are inclusive, so boxes that merely share a face overlap.
bool BoxesOverlap(const BOUND_BOX& a, const BOUND_BOX& b)
{
    return a.xmin <= b.xmax && a.xmax >= b.xmin && a.ymin <= b.ymax && a.ymax >= b.ymin && a.zmin <= b.zmax &&
           a.zmax >= b.zmin;
}

BOUND_BOX TouchBox(const VECTOR3& p)
{
    const float h = STAR_TOUCH_HALF_SIZE;
    return {p.x - h, p.x + h, p.y - h, p.y + h, p.z - h, p.z + h};
}

// One turn every 3 s about the vertical axis, from the wall clock.
MATRIX3 SpinMatrix()
{
    const float a = float(gWallTimeMs) / kSpinMsPerTurn * kTwoPi;
    const float c = std::cos(a), s = std::sin(a);
    return {{{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}}};
}

// Works on a copy, so the caller's matrix keeps its size. Longer rows make the drawn model larger.
MATRIX3 Scaled(MATRIX3 m, float k)
{
    for (auto& row : m.m)
        for (float& e : row) e *= k;
    return m;
}

// Red c, green c, blue c / 2 of a brightness's low byte.
uint32_t FadeColour(uint32_t c)
{
    const uint32_t b = c & 0xffu;
    // For c = 200 this gives red 200, green 200 and blue 100, a yellow that darkens evenly.
    return b << 16 | b << 8 | ((c & 0xffffffu) >> 1 & 0xffu);
}

void FindPracticeStar()
{
    // The notice is started before the level is checked, so it also shows on levels outside the
    // cups.
    gPracticeStarBlinkMs = kPracticeNoticeMs;
    const int32_t level = gSession.levelIndex;
    const LEVEL_ENTRY* entry = IsCupLevelIndex(level) ? GetLevelEntry(level) : nullptr;
    if (!entry) return;
    // Read before the flag is written, so the message comes only when this star turns the answer
    // from no to yes. With stock progress inactive nothing is written and no message follows.
    const bool had = AllCupLevelsHaveFlag08(entry->cupTier);
    if (gStockProgressActive) *GetLevelProgressFlags(level) |= PROGRESS_PRACTICE_STAR;
    if (!had && AllCupLevelsHaveFlag08(entry->cupTier)) gPendingUnlockMessage = UNLOCK_MESSAGE_NEW_CARS;
}

// The arena's record gets the star; the last star of the arena finishes the
// player, and on the stock arena opens the Tindrel Ferrago mode.
void CollectStuntStar(PLAYER_SLOT* player, int32_t index)
{
    STAR_PROGRESS& record = gStarProgress;
    // When the id array is full, neither the array nor the count changes. Ids are stored as single
    // bytes.
    if (record.collected >= 0 && record.collected < int32_t(sizeof record.ids)) {
        record.ids[record.collected] = uint8_t(index);
        record.collected += 1;
    }
    // Requiring a positive total keeps an arena without stars from counting as complete.
    const bool all = record.total > 0 && record.total == record.collected;
    if (all && gSession.levelIndex == STOCK_ARENA_LEVEL) gPendingUnlockMessage = UNLOCK_MESSAGE_TINDREL;
    // A finishTimeMs of 0 marks a player who is still racing, so the time passed on is raised to
    // at least 1.
    if (all && player->finishTimeMs == 0) PlayerFinished(player, std::max<uint32_t>(gRaceTimeMs, 1));
}

void Collect(WORLD_OBJECT* star, STAR_DATA* d, PLAYER_SLOT* player)
{
    const VECTOR3 v = player->body->body.vel;
    // Changing the state first hands the following frames to FlyOff, so the star cannot be taken
    // twice.
    d->state = STAR_FLYING;
    d->flyTimer = 0.0f;
    // The star drifts along with the car at half its horizontal speed while rising: a car at
    // (1000, 0, 400) gives (500, -64, 200).
    d->flyVelocity = {0.5f * v.x, kFlyUpSpeed, 0.5f * v.z};
    const VECTOR3 p = star->body.pos;
    PlaySound3D(kSoundTaken, 0, p.x, p.y, p.z, nullptr, 22050, 127);

    const int32_t mode = gSession.gameMode;
    if (mode == GAME_MODE_BATTLE_TAG) {
        // Online, only the host hands over the battle star. Offline, any player may receive it in
        // a split race, otherwise only the viewed player.
        const bool decides = gOnlineSessionActive ? gOnlineIsHost : (gSplitRaceActive || player == gViewPlayer);
        if (decides) GiveBattleStar(nullptr, nullptr, player);
    } else if (mode == GAME_MODE_PRACTICE) {
        FindPracticeStar();
    } else if (mode == GAME_MODE_STUNT_ARENA) {
        CollectStuntStar(player, d->index);
    } else if (IsPickupMode(mode)) {
        GivePickup(player, WEAPON_GLOBAL, 0);
    }
}

// Whether the player may take the star in this mode at all.
bool MayCollect(const PLAYER_SLOT* p, int32_t mode)
{
    if (gOnlineSessionActive && !p->body->body.bodyCollide) return false;
    if (mode == GAME_MODE_MULTIPLAYER && p->type == PLAYER_REMOTE) return false;
    // In the pickup modes a player who still has ammo, or whose roulette is running, leaves the
    // star for others.
    if (IsPickupMode(mode) && (p->ammo != 0 || p->rouletteTime != 0.0f)) return false;
    return true;
}

void WaitForCar(WORLD_OBJECT* star, STAR_DATA* d)
{
    star->body.matrix = SpinMatrix();
    // A reference to the star's own light slot, so the assignment below stores the new light in
    // the star. If no light is free, the star goes without and asks again next frame.
    LIGHT*& light = star->lights[0];
    if (!light) {
        if (LIGHT* l = AllocLightSlot()) {
            l->position = star->body.pos;
            l->reach = kLightReach;
            l->kind = LIGHT_OMNI;
            ComputeLightDerivedFields(l);
            l->flags = LIGHT_WORLD | LIGHT_MODELS;
            light = l;
        }
    }
    if (light) {
        // These values equal what FlyOff computes at full brightness (255 >> 1 = 127, 3 * 255 / 8
        // = 95), so the light does not jump when the star is taken.
        light->red = 127;
        light->green = 95;
        light->blue = 0;
    }
    const int32_t mode = gSession.gameMode;
    // A client in online battle tag still spins and lights the star but leaves the touch test to
    // the host.
    if (gOnlineSessionActive && mode == GAME_MODE_BATTLE_TAG && !gOnlineIsHost) return;

    const BOUND_BOX& box = star->body.shape.worldBox;
    const bool perPlayer = IsPerPlayerStarMode();
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (!p->body) continue;
        if (gSplitRaceActive && p->finishTimeMs != 0) continue;
        if (perPlayer) {
            // Players are handled independently: the loop goes on, so several can take the same
            // star in one frame. The star stays waiting, so this call repeats in every frame the
            // boxes overlap.
            if (BoxesOverlap(p->car.carBox, box)) CollectStarForPlayer(p, d->index);
            continue;
        }
        if (!MayCollect(p, mode) || !BoxesOverlap(p->car.carBox, box)) continue;
        Collect(star, d, p);
        // Only one player gets the star; if two touch it in the same frame, the earlier in the
        // list wins.
        return;
    }
}

void FlyOff(WORLD_OBJECT* star, STAR_DATA* d)
{
    const float t = d->flyTimer += gFrameDt;
    // The spin matrix is made afresh each frame, so the scale does not compound. At t = 0.5 the
    // star is twice its size, c is 128, and the light is down to red 64 and green 48.
    star->body.matrix = Scaled(SpinMatrix(), 2.0f * t + 1.0f);
    const uint32_t c = uint32_t(RoundHalfEven(255.0f - 255.0f * t)) & 0xffffffu;
    star->envColour = FadeColour(c);
    if (LIGHT* light = star->lights[0]) {
        light->red = int32_t(c >> 1);
        light->green = int32_t(3 * c / 8);
        light->blue = 0;
    }
    star->body.pos = star->body.pos + d->flyVelocity * gFrameDt;
    if (t > STAR_FLY_SECONDS) {
        d->state = STAR_INACTIVE;
        // The light's flags are cleared while the star still holds the pointer; once that is
        // dropped, nothing here can reach the light. The star must not be used after
        // DestroyObject.
        if (star->lights[0]) star->lights[0]->flags = 0;
        star->lights[0] = nullptr;
        DestroyObject(star);
    }
}

// The shared model's polygons for this star's state: solid while waiting,
// see-through with the fade's alpha while flying.
void PrepareStarModel(MODEL* m, int32_t state, float t)
{
    if (m->polyCount <= 0) return;
    if (state == STAR_WAITING) {
        // The first polygon speaks for the whole model, since both loops change every polygon.
        // Waiting stars therefore pay for a full pass only after a flying one was drawn.
        if (!(m->polys[0].flags & kPolyTranslucent)) return;
        for (int32_t i = 0; i < m->polyCount; ++i) m->polys[i].flags &= uint16_t(~kPolyTranslucent);
        return;
    }
    const uint32_t alpha = uint32_t(RoundHalfEven(255.0f - 255.0f * t)) & 0xffu;
    for (int32_t i = 0; i < m->polyCount; ++i) {
        m->polys[i].flags |= kPolyTranslucent;
        // Only the top byte is replaced and the vertex colour stays. At t = 0.25 the alpha is 191.
        for (uint32_t& colour : m->colours[i]) colour = (colour & 0x00ffffffu) | alpha << 24;
    }
}

} // namespace

// Gives null for a null object or another type, which lets the callers below take any object and
// simply do nothing.
STAR_DATA* GetStarData(WORLD_OBJECT* object)
{
    return object && object->type == OBJECT_TYPE_STAR ? static_cast<STAR_DATA*>(object->data) : nullptr;
}

int InitStarPickup(WORLD_OBJECT* star, const OBJECT_INIT_RECORD* record)
{
    const int32_t mode = StarGameMode();
    // A nonzero first parameter marks a practice star. Practice accepts only these, battle tag and
    // the stunt arena accept both kinds, and other modes apart from time trial accept only
    // ordinary stars with pickups switched on.
    const bool practiceStar = ObjectRecordParam(record, 0) != 0;
    if (mode == GAME_MODE_TIME_TRIAL) return 0;
    if (mode == GAME_MODE_PRACTICE) {
        if (!practiceStar) return 0;
        const int32_t level = gSession.levelIndex;
        // The cup test comes first, so progress flags are looked up only for cup levels; there, a
        // star already found is not created again.
        if (IsCupLevelIndex(level) && (*GetLevelProgressFlags(level) & PROGRESS_PRACTICE_STAR)) return 0;
    } else if (mode != GAME_MODE_BATTLE_TAG && mode != GAME_MODE_STUNT_ARENA && (practiceStar || !gSession.pickups)) {
        return 0;
    }

    star->envColour = kStarColour;
    star->renderFlags = (star->renderFlags & ~kRenderDynamicLights) | kRenderGlints;
    star->onFrame = UpdateStarPickup;
    star->onDraw = DrawStarPickup;
    // The model cache would put the error model in for a missing file.
    star->model = StockModelFileExists(STAR_STOCK_MODEL) ? AcquireObjectModel(STAR_STOCK_MODEL, false, 0) : -1;
    if (star->model < 0) ThrowAssetError(nullptr, "Can't load star model!");

    STAR_DATA* d = static_cast<STAR_DATA*>(star->data);
    *d = STAR_DATA{};
    d->state = STAR_INACTIVE;
    d->home = star->body.pos;
    star->owner = nullptr;
    gStarCount += 1;
    SetObjectNoCollision(star);
    star->body.shape.worldBox = TouchBox(star->body.pos);
    return 1;
}

// Makes the star collectable under the given index, which the stunt record and the per-player
// lookup use to tell stars apart. Position and touch box both return to the stored home.
void PlaceStarAtHome(WORLD_OBJECT* star, int32_t index)
{
    STAR_DATA* d = GetStarData(star);
    if (!d) return;
    d->state = STAR_WAITING;
    d->index = index;
    star->body.pos = d->home;
    star->body.shape.worldBox = TouchBox(d->home);
}

void UpdateStarPickup(WORLD_OBJECT* star)
{
    STAR_DATA* d = GetStarData(star);
    if (!d) return;
    if (d->state == STAR_WAITING) WaitForCar(star, d);
    else if (d->state == STAR_FLYING) FlyOff(star, d);
}

void DrawStarPickup(WORLD_OBJECT* star)
{
    STAR_DATA* d = GetStarData(star);
    if (!d) return;
    MIRROR_PLANE saved;
    // The mirror plane follows the star's spin through row 0 of its matrix. The saved plane must
    // be restored at the end, so do not return between the push and the pop.
    const VECTOR3 normal = MatrixRow(star->body.matrix, 0);
    PushMirrorPlane(&saved, &normal, &star->body.pos);

    // Local copies let the per-player branch change what this view shows without touching the star
    // itself.
    MATRIX3 m = star->body.matrix;
    VECTOR3 p = star->body.pos;
    uint32_t colour = star->envColour;
    float t = d->flyTimer;
    int32_t state = d->state;
    if (IsPerPlayerStarMode()) {
        VECTOR3 v{};
        // A negative u leaves the star drawn as waiting, 0 up to STAR_FLY_SECONDS draws it flying,
        // and anything later hides it. Position comes from p + v * u rather than from frame steps,
        // so drawing more than once does not move it further. At u = 0.5 the size is 2 and the
        // colour 0x7F7F3F.
        const float u = GetStarCollectInfo(gViewPlayer, d->index, &v);
        if (u >= STAR_FLY_SECONDS) state = STAR_INACTIVE;
        else if (u >= 0.0f) {
            m = Scaled(SpinMatrix(), 2.0f * u + 1.0f);
            p = p + v * u;
            const uint32_t h = uint32_t(std::trunc(255.0f * (1.0f - u)));
            colour = h << 16 | h << 8 | h >> 1;
            state = STAR_FLYING;
            t = u;
        }
    }
    if (state != STAR_INACTIVE && star->model >= 0 && star->model < OBJECT_MODEL_SLOTS) {
        MODEL* model = &gObjectModels[star->model].model;
        PrepareStarModel(model, state, t);
        const int32_t drawn = DrawModelCulled(&m, &p, model, colour, star->envOffsetU, star->envOffsetV,
                                              star->envScale, star->renderFlags, true);
        if (drawn) star->renderFlags |= OBJECT_RENDER_DRAWN;
    }
    PopMirrorPlane(&saved);
}
