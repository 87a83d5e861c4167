/*
 * Runs a fixed dragon that opens its mouth, breathes fire and shuts it again on a repeating cycle.
 * One clock, the cycle time, selects the head's morph pose, the breathing phase and the fade of
 * the fire light. Init loads the models and works out the mouth and breath in world space; the
 * frame handler then advances the clock, poses the head, starts flames and moves them, and the
 * draw handler shows what it left. The head's morph buffer belongs to its model slot, which
 * several dragons may share, so it is freed only with the last of them.
 */
#include "objects/dragon.h"

#include <cmath>
#include <cstdlib>

#include "audio/sound_events.h"
#include "level/models.h"
#include "objects/morph_frames.h"
#include "objects/object_frame.h"
#include "physics/collision_polys.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/dynamic_lights.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "scene/world_callbacks.h"

// The order matters: DragonHeadPose uses 0 for shut and 1 for open.
const char* const gDragonHeadFrames[2] = {"D:\\models\\dragonhead_shut.m", "D:\\models\\dragonhead_open.m"};
// Shared by all dragons as a scratch sprite: DrawDragon overwrites its size and colour for each
// flame.
EFFECT_SPRITE gFireSprite = {};

namespace {

constexpr int32_t kDragonType = 5;
constexpr uint32_t kRenderMirrored = 0x20;
constexpr VECTOR3 kMouth = {-494.2f, 208.0f, 96.0f};
constexpr VECTOR3 kBreath = {-0.45f, 2.0f, 6.0f};
constexpr BOUND_BOX kBodyBox = {-750.0f, 750.0f, -800.0f, 200.0f, -650.0f, 650.0f};
constexpr float kLightReach = 1024.0f;
constexpr float kLightRamp = 448.0f;
const char* const kDragonPicture = "D:\\levels\\track_06\\dragon.bmp";

DRAGON* DragonOf(WORLD_OBJECT* o) { return static_cast<DRAGON*>(o->data); }
float Looks() { return ks::gPresentationRandom.Unit(); }
int32_t Flicker() { return ks::gPresentationRandom.Next() & 31; }

// A slot of -1 means no model and gives null, which callers test.
MODEL* SlotModel(int32_t slot) { return slot >= 0 ? &gObjectModels[slot].model : nullptr; }

// The morph buffer of the head's slot: both frames, read in order.
void LoadHeadFrames(MODEL* head)
{
    // Six floats per vertex and frame. The extra float in the allocation keeps its size above zero
    // even for a model without vertices.
    const size_t floats = size_t(head->vertexCount) * 6;
    // Another dragon may have filled this slot already; its buffer is replaced rather than leaked.
    std::free(head->morphFrames);
    head->morphFrames = static_cast<float*>(std::calloc(2 * floats + 1, sizeof(float)));
    if (!head->morphFrames) return;
    SetDynamicModel(head, true);
    for (int frame = 0; frame < 2; ++frame)
        LoadMorphFrame(gDragonHeadFrames[frame], head->vertexCount, head->morphFrames + frame * floats);
}

void SetUpBody(WORLD_OBJECT* object, int32_t slot)
{
    SetUpImmovableSlotBody(object, slot, kBodyBox);
    RIGID_BODY& body = object->body;
    HULL_SET& shape = body.shape;
    TranslateCollisionPolys(shape.worldPolys, shape.worldPolys ? shape.polyCount : 0, &body.pos);
}

void StartFlame(DRAGON* d)
{
    for (FIRE_PARTICLE& f : d->flames) {
        // A life of exactly 0 marks a free entry. When none is free, no flame starts.
        if (f.life != 0.0f) continue;
        f = FIRE_PARTICLE{};
        f.life = DRAGON_FLAME_LIFE;
        const float length = 32.0f * Looks();
        // Picks a direction with phi within a quarter turn up or down and theta anywhere round,
        // then a distance of up to 32 units, so flames start scattered about the mouth.
        const float phi = (0.5f * Looks() - 0.25f) * kTwoPi;
        const float theta = -kTwoPi * Looks();
        const VECTOR3 dir = {std::sin(theta) * std::cos(phi), std::sin(phi), std::cos(theta) * std::cos(phi)};
        f.position = d->mouth + dir * length;
        f.baseSize = 16.0f + 8.0f * Looks();
        f.size = f.baseSize;
        f.angle = Looks();
        f.spin = 0.02f * Looks() - 0.01f;
        f.orientation = TurnsRotationZ(f.angle);
        f.colour = 0xFFFFFF;
        return;
    }
}

void ReleaseFireLight(WORLD_OBJECT* object)
{
    if (object->lights[0]) object->lights[0]->flags = 0;
    object->lights[0] = nullptr;
    if (object->loopSound) FreeSoundInstance(object->loopSound);
    object->loopSound = nullptr;
}

void Breathe(WORLD_OBJECT* object, DRAGON* d)
{
    // The sound starts only together with the light. If no light slot is free, both are tried
    // again in the next frame while flames go on.
    if (!object->lights[0]) {
        if (LIGHT* light = AllocLightSlot()) {
            light->position = d->mouth;
            light->reach = kLightReach;
            light->kind = LIGHT_OMNI_FACING;
            light->red = light->green = light->blue = 0;
            ComputeLightDerivedFields(light);
            light->flags = LIGHT_WORLD | LIGHT_MODELS;
            object->lights[0] = light;
            SOUND_SLOT* slot = nullptr;
            PlaySound3D(DRAGON_FIRE_SOUND, 0, d->mouth.x, d->mouth.y, d->mouth.z, &slot, 22050, 127);
            object->loopSound = slot;
        }
    }
    if (LIGHT* light = object->lights[0]) {
        // Brightens over the first half second of fire: 0 at 2.0, 112 at 2.25, 224 from 2.5, each
        // plus a flicker of 0 to 31.
        light->red = d->cycle < 2.5f ? RoundHalfEven((d->cycle - 2.0f) * kLightRamp) + Flicker() : 224 + Flicker();
        light->green = light->red / 2;
    }
    // Testing the sign of the difference survives a wrap of the millisecond clock: now 5 and due
    // 0xFFFFFFF0 gives 21, so it is due. The next time counts from now, so a long frame starts one
    // pair of flames and not a burst.
    if (int32_t(gWallTimeMs - d->nextEmitMs) >= 0) {
        StartFlame(d);
        StartFlame(d);
        d->nextEmitMs = gWallTimeMs + DRAGON_EMIT_GAP_MS;
    }
}

void MoveFlames(DRAGON* d)
{
    const VECTOR3 step = d->breath * (gFrameDt * OBJECT_TICKS_PER_SECOND);
    for (FIRE_PARTICLE& f : d->flames) {
        if (f.life == 0.0f) continue;
        f.position = f.position + step;
        f.size = f.baseSize + 32.0f * (DRAGON_FLAME_LIFE - f.life);
        f.angle += PerTickStep(f.spin);
        f.orientation = TurnsRotationZ(f.angle);
        // Full brightness until half a second of life is left, then a fade: 0.25 s gives 128.
        int32_t grey = RoundHalfEven(f.life * 511.0f);
        if (grey > 255) grey = 255;
        if (grey < 0) grey = 0;
        f.colour = uint32_t(grey) * 0x010101u;
        f.life -= gFrameDt;
        // Must end at exactly 0, because that value frees the entry for StartFlame and hides it
        // from DrawDragon.
        if (f.life < 0.0f) f.life = 0.0f;
    }
}

} // namespace

DRAGON_HEAD_POSE DragonHeadPose(float c)
{
    // Overshoots the end pose by up to 3 percent. The 0.2 s it is used for is half a wave at 2.5
    // per second, so it starts at 1, peaks at 1.03 after 0.1 s and is back at 1 without a jump.
    const auto wobble = [](float since) { return 1.0f + 0.03f * std::sin(kTwoPi * 2.5f * since); };
    // Each pose is a start frame, a share and an end frame. Time 1.5 is 0.75 of the way from shut
    // to open, and time 5 is half open on the way back.
    if (c <= 2.0f) return {0, c / 2.0f, 1};
    if (c < 2.2f) return {0, wobble(c - 2.0f), 1};
    if (c <= 4.0f) return {1, 0.0f, 0};
    if (c <= 6.0f) return {0, (6.0f - c) / 2.0f, 1};
    if (c < 6.2f) return {1, wobble(c - 6.0f), 0};
    return {0, 0.0f, 0};
}

int InitDragon(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*)
{
    // Writes straight into object->data, so the block must exist before this init runs.
    DRAGON* d = DragonOf(object);
    *d = DRAGON{};
    // Set before anything can fail, so that FreeDragon does not take slot 0 for this dragon's.
    d->bodyModel = d->headModel = -1;
    object->renderFlags &= ~kRenderMirrored;
    object->onFrame = DragonFrame;
    object->onDraw = DrawDragon;
    object->onFree = FreeDragon;
    d->bodyModel = AcquireObjectModel(DRAGON_BODY_MODEL, true, DRAGON_TEXTURE_PAGE);
    if (d->bodyModel < 0) return 0;
    // Without its own file the head would be the placeholder model: no head then.
    if (StockModelFileExists(DRAGON_HEAD_MODEL))
        d->headModel = AcquireObjectModel(DRAGON_HEAD_MODEL, true, DRAGON_TEXTURE_PAGE);
    if (MODEL* head = SlotModel(d->headModel)) LoadHeadFrames(head);
    LoadTexturePage(kDragonPicture, DRAGON_TEXTURE_PAGE);

    // Computed once, since the dragon never moves; flames, light and sound all start from this
    // point.
    d->mouth = ObjectOffsetPoint(object, kMouth.x, kMouth.y, kMouth.z);
    d->breath = LocalToWorld(object->body.matrix, kBreath);
    gFireSprite = EFFECT_SPRITE{0.0f, 0.0f, 0.25f, 0.0f, 0.25f, 0.25f, 85, 0};
    d->nextEmitMs = gWallTimeMs;
    d->cycle = 0.0f;
    SetUpBody(object, d->bodyModel);
    return 1;
}

void DragonFrame(WORLD_OBJECT* object)
{
    DRAGON* d = DragonOf(object);
    // An undrawn dragon pauses only after 6 s, when the mouth has shut. Earlier in the cycle it
    // carries on unseen, so that the breath, light and sound come to their end.
    if (!IsObjectDrawn(object) && d->cycle > 6.0f) return;
    d->cycle += gFrameDt;
    if (d->cycle > DRAGON_CYCLE) d->cycle -= DRAGON_CYCLE;
    if (MODEL* head = SlotModel(d->headModel)) {
        const DRAGON_HEAD_POSE pose = DragonHeadPose(d->cycle);
        InterpolateMorphFrames(head, pose.a, pose.b, pose.t);
    }
    if (d->cycle > 2.0f && d->cycle < 4.0f) {
        Breathe(object, d);
    } else if (LIGHT* light = object->lights[0]) {
        if (d->cycle < 4.5f) {
            // Fades out after the breath: 224 at 4.0, 112 at 4.25, 0 at 4.5, plus flicker. The
            // first frame from 4.5 on releases light and sound.
            light->red = RoundHalfEven((4.5f - d->cycle) * kLightRamp) + Flicker();
            light->green = light->red / 2;
        } else {
            ReleaseFireLight(object);
        }
    }
    MoveFlames(d);
}

void DrawDragon(WORLD_OBJECT* object)
{
    DRAGON* d = DragonOf(object);
    bool drawn = false;
    for (int32_t slot : {d->bodyModel, d->headModel})
        if (MODEL* m = SlotModel(slot))
            drawn |= DrawModelCulled(&object->body.matrix, &object->body.pos, m, object->envColour, object->envOffsetU,
                                     object->envOffsetV, object->envScale, object->renderFlags, false) != 0;
    if (drawn) object->renderFlags |= OBJECT_RENDER_DRAWN;
    // Flames are added even when both models are culled, as they drift away from the body.
    for (const FIRE_PARTICLE& f : d->flames) {
        if (f.life == 0.0f) continue;
        gFireSprite.sizeX = gFireSprite.sizeY = f.size;
        gFireSprite.colour = f.colour;
        AddOrientedSprite(&f.position, &f.orientation, &gFireSprite, EFFECT_ADDITIVE, 0.0f);
    }
}

void FreeDragon(WORLD_OBJECT* object)
{
    DRAGON* d = DragonOf(object);
    MODEL* head = d ? SlotModel(d->headModel) : nullptr;
    if (!head || !head->morphFrames) return;
    // Another dragon on the same head slot still needs the buffer, so the last one frees it.
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o != object && o->type == kDragonType && o->data && DragonOf(o)->headModel == d->headModel) return;
    SetDynamicModel(head, false);
    std::free(head->morphFrames);
    head->morphFrames = nullptr;
}
