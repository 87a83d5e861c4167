/*
 * Runs two fixed-size lists of function and object pairs, draws the pickups with their glow, and
 * blends morph frames into a model's vertices. Entries run in the order they were appended. A
 * render callback gets only its object, so the runner first publishes the current draw in
 * gWorldRenderContext. Pickups are drawn slot by slot, each between the push and pop of its own
 * mirror plane.
 */
#include "scene/world_callbacks.h"

#include <algorithm>
#include <cmath>

#include "level/models.h"
#include "level/world_file.h"
#include "objects/pickups.h"
#include "platform/maths.h"
#include "scene/effect_polys.h"
#include "scene/mirror_planes.h"
#include "scene/scene_services.h"

OBJECT_CALLBACK gWorldUpdateCallbacks[WORLD_CALLBACK_LIMIT];
int32_t gWorldUpdateCallbackCount = 0;
OBJECT_CALLBACK gWorldRenderCallbacks[WORLD_CALLBACK_LIMIT];
int32_t gWorldRenderCallbackCount = 0;
WORLD_RENDER_CONTEXT gWorldRenderContext = {};

namespace {

constexpr uint16_t kPolyTranslucent = 0x004;
constexpr int16_t kGlowPage = 85;

// A pair added twice is stored twice and runs twice, and when the list is full the entries already
// there stay.
bool Append(OBJECT_CALLBACK* list, int32_t& count, void (*fn)(WORLD_OBJECT*), WORLD_OBJECT* object)
{
    if (count >= WORLD_CALLBACK_LIMIT) return false;
    list[count++] = OBJECT_CALLBACK{fn, object};
    return true;
}

// Writes to the shared model in gObjectModels, so the flag outlives the draw and shows on the next
// slot that uses the same model.
void SetTranslucent(MODEL* m, bool on)
{
    for (int32_t i = 0; i < m->polyCount; ++i) {
        if (on) m->polys[i].flags |= kPolyTranslucent;
        else m->polys[i].flags &= uint16_t(~kPolyTranslucent);
    }
}

void DrawPickupModel(PICKUP_SLOT* slot, MODEL* m)
{
    if (DrawModelCulled(&slot->spin, &slot->position, m, slot->colour, slot->envOffsetU, slot->envOffsetV,
                        slot->envScale, slot->renderFlags, true))
        slot->renderFlags |= 0x80;
}

// Three sprites that swell and fade over the first 0.75 s of an active pickup.
void QueueAppearanceGlow(const PICKUP_SLOT* slot)
{
    // The sine is 0 at timer 0, 1 at 0.375 and 0 again at 0.75, so the size goes from 32 to 96 and
    // back. Past 0.75 it would turn negative, which the caller's timer test prevents.
    const float a = std::sin(slot->timer * (4.0f / 3.0f) * kPi);
    const uint32_t g = uint32_t(RoundHalfEven(a * 255.0f)) & 0xff;
    EFFECT_SPRITE sprite{};
    sprite.sizeX = sprite.sizeY = a * 64.0f + 32.0f;
    sprite.du = sprite.dv = 0.25f;
    sprite.texturePage = kGlowPage;
    sprite.u = 193.0f / 256.0f;
    sprite.v = 0.25f;
    // Blue gets half the strength: at the peak g is 255 and the colour is 0xFFFF7F. The third
    // sprite below is plain grey to white.
    sprite.colour = g << 16 | g << 8 | g >> 1;
    MATRIX3 turn;
    RotationMatrixZ(&turn, slot->timer * 0.25f);
    AddSpriteWithReflection(&slot->position, &turn, &sprite, -256.0f);
    RotationMatrixZ(&turn, slot->timer * 0.5f + 0.5f);
    AddSpriteWithReflection(&slot->position, &turn, &sprite, -256.0f);
    sprite.u = 0.5f;
    sprite.v = 0.0f;
    sprite.colour = g << 16 | g << 8 | g;
    RotationMatrixZ(&turn, 0.0f);
    AddSpriteWithReflection(&slot->position, &turn, &sprite, -256.0f);
}

void DrawPickupSlot(PICKUP_SLOT* slot)
{
    // A model index outside the table gives null: a collected slot then draws nothing, while an
    // active one still shows its glow.
    MODEL* m = slot->model >= 0 && slot->model < OBJECT_MODEL_SLOTS ? &gObjectModels[slot->model].model : nullptr;
    if (slot->state == PICKUP_COLLECTED) {
        if (!m) return;
        // Timer 0 gives alpha 255, 0.5 gives 128, and 1 or more gives 0.
        const uint32_t alpha = uint32_t(std::clamp(RoundHalfEven(255.0f - 255.0f * slot->timer), 0, 255));
        SetTranslucent(m, true);
        for (int32_t i = 0; i < m->polyCount; ++i)
            for (uint32_t& colour : m->colours[i]) colour = (colour & 0x00ffffffu) | alpha << 24;
        DrawPickupModel(slot, m);
    } else if (slot->state == PICKUP_ACTIVE) {
        // The model appears after 0.5 while the glow lasts until 0.75, so the two overlap and the
        // glow hides the model's sudden arrival.
        if (m && slot->timer > 0.5f) {
            // A collected pickup may have left the shared model translucent. Polygon 0 is enough
            // to tell, because SetTranslucent switches all polygons together.
            if (m->polyCount > 0 && (m->polys[0].flags & kPolyTranslucent)) SetTranslucent(m, false);
            DrawPickupModel(slot, m);
        }
        if (slot->timer < 0.75f) QueueAppearanceGlow(slot);
    }
}

// The mirror plane of one slot is put back also when its drawing throws.
struct MirrorPlaneScope {
    MIRROR_PLANE saved;
    MirrorPlaneScope(const VECTOR3& normal, const VECTOR3& point) { PushMirrorPlane(&saved, &normal, &point); }
    ~MirrorPlaneScope() { PopMirrorPlane(&saved); }
};

} // namespace

bool AddWorldUpdateCallback(void (*fn)(WORLD_OBJECT*), WORLD_OBJECT* object)
{
    return Append(gWorldUpdateCallbacks, gWorldUpdateCallbackCount, fn, object);
}

bool AddWorldRenderCallback(void (*fn)(WORLD_OBJECT*), WORLD_OBJECT* object)
{
    return Append(gWorldRenderCallbacks, gWorldRenderCallbackCount, fn, object);
}

void ClearWorldCallbacks()
{
    gWorldUpdateCallbackCount = 0;
    gWorldRenderCallbackCount = 0;
}

void ResetWorldDrawList()
{
    for (int32_t i = 0; i < gWorldMeshCount; ++i) {
        if (gWorldDrawList) gWorldDrawList[i] = &gWorldMeshes[i];
        gWorldMeshes[i].lit = 0;
        gWorldMeshes[i].deformState = 0;
    }
}

void RunWorldUpdateCallbacks()
{
    // Each frame the warps start again from the rest positions.
    for (int32_t i = 0; i < gWorldMeshCount; ++i) gWorldMeshes[i].deformState = 0;
    // The count is read again on every step, so a callback that appends to this list has its new
    // entry run in the same pass.
    for (int32_t i = 0; i < gWorldUpdateCallbackCount; ++i) gWorldUpdateCallbacks[i].fn(gWorldUpdateCallbacks[i].object);
}

void RunWorldRenderCallbacks(MODEL* model, MATRIX3* orientation, VECTOR3* position, uint16_t* flags)
{
    // Stores the caller's pointers, which stay in the context after the loop; they are good only
    // as long as the caller's arguments live.
    gWorldRenderContext = WORLD_RENDER_CONTEXT{model, orientation, position, flags};
    for (int32_t i = 0; i < gWorldRenderCallbackCount; ++i) gWorldRenderCallbacks[i].fn(gWorldRenderCallbacks[i].object);
}

void DrawPickups()
{
    for (PICKUP_SLOT& slot : gPickups) {
        if (slot.state == PICKUP_FREE) continue;
        MirrorPlaneScope plane(MatrixRow(slot.spin, 0), slot.position);
        DrawPickupSlot(&slot);
    }
}

void InterpolateMorphFrames(MODEL* model, int32_t frameA, int32_t frameB, float t)
{
    if (!model || !model->morphFrames) return;
    const int32_t n = model->vertexCount;
    // Frames lie back to back with six floats per vertex, position then normal: with 100 vertices
    // frame 2 starts at float 1200. The frame numbers are used as given, so both must lie inside
    // the buffer.
    const float* a = model->morphFrames + size_t(frameA) * size_t(n) * 6;
    const float* b = model->morphFrames + size_t(frameB) * size_t(n) * 6;
    for (int32_t i = 0; i < n; ++i, a += 6, b += 6) {
        MODEL_VERTEX& v = model->vertices[i];
        if (t == 0.0f) {
            for (int32_t k = 0; k < 3; ++k) {
                v.pos[k] = a[k];
                v.normal[k] = a[3 + k];
            }
            continue;
        }
        for (int32_t k = 0; k < 3; ++k) v.pos[k] = a[k] + (b[k] - a[k]) * t;
        // A blend of two unit normals is shorter than 1, about 0.71 halfway between perpendicular
        // ones, hence the renormalising.
        const VECTOR3 normal = NormalizeVector(
            VECTOR3{a[3] + (b[3] - a[3]) * t, a[4] + (b[4] - a[4]) * t, a[5] + (b[5] - a[5]) * t});
        v.normal[0] = normal.x;
        v.normal[1] = normal.y;
        v.normal[2] = normal.z;
    }
}
