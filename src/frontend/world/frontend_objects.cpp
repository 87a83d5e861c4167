// The frontend object types' registration and common init, the clock and the
// trophy cups. The track screens are in track_screens.cpp.
#include "frontend/world/frontend_objects.h"

#include "audio/sound_events.h"
#include "level/models.h"
#include "objects/object_frame.h"
#include "objects/object_types.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"
#include "race/race_services.h"
#include "scene/env_mapping.h"
#include "scene/mesh_cache.h"
#include "scene/mirror_regions.h"
#include "scene/model_draw.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"

// Registers the frontend room's object types and implements its clock and trophy cups. An init
// takes its stock models, applies the shared look and hangs its handlers on the object, or returns
// 0 to refuse it. The clock's frame handler advances angles kept in the object's data, and its
// draw handler turns them into part matrices. Models are drawn through this table, so replacing an
// entry redirects the drawing; the entries are positional and must follow the struct's order.
FRONTEND_OBJECT_SERVICES gFrontendObjectServices = {
    ::DrawModelCulled, ::DrawModelInstance, ::DrawPolygon, ::LoadTexturePage, ::ReleaseTexturePage, ::PlaySoundEvent,
};

namespace {

// The screens register here; the clock and the cup are rows of the built-in
// table as well.
const bool sRegistered = [] {
    // The last argument is the size of the object's data block. It has to match the type the
    // handlers cast object->data to, so change the two together.
    RegisterObjectType(OBJECT_TYPE_BIG_TRACK_SCREEN, InitTrackScreen, sizeof(TRACK_SCREEN));
    RegisterObjectType(OBJECT_TYPE_CLOCK, InitFrontendClock, sizeof(FRONTEND_CLOCK));
    RegisterObjectType(OBJECT_TYPE_TROPHY_CUP, InitTrophyCup, sizeof(int32_t));
    RegisterObjectType(OBJECT_TYPE_SMALL_TRACK_SCREEN, InitSmallTrackScreen, sizeof(SMALL_TRACK_SCREEN));
    return true;
}();

// Both pivots are in the clock model's own space and differ only in z, which sets the disc 7 units
// from the hands along the axis they turn about.
constexpr VECTOR3 kHandPivot = {-1.7f, -500.0f, 37.0f};
constexpr VECTOR3 kDiscPivot = {-1.7f, -500.0f, 30.0f};

// A part of the clock turned by `turns` about the face's axis, at its pivot.
void DrawClockPart(const WORLD_OBJECT* object, int32_t slot, float turns, const VECTOR3& pivot) {
    // Matrix products do not commute: the turn is the first operand and the clock's pose the
    // second, and swapping them could tilt the part's axis once the clock itself is rotated.
    const MATRIX3 turn = TurnsRotationZ(turns);
    MATRIX3 matrix;
    MultiplyMatrix(&turn, &object->body.matrix, &matrix);
    // The pivot goes through the clock's pose without the turn, so it stays fixed while the part
    // spins around it.
    const VECTOR3 at = TransformPoint(object->body.matrix, object->body.pos, pivot);
    gFrontendObjectServices.DrawModelCulled(&matrix, &at, &gObjectModels[slot].model, object->envColour,
                                            object->envOffsetU, object->envOffsetV, object->envScale,
                                            object->renderFlags, false);
}

} // namespace

// Looks for the file before taking the model. Each call overwrites object->model, with -1 on a
// missing file, so an init that takes several models must set the field again afterwards.
int32_t TakeFrontendModel(WORLD_OBJECT* object, int32_t stockModel) {
    object->model = StockModelFileExists(stockModel) ? TakeObjectStockModel(object, stockModel) : -1;
    return object->model;
}

void SetFrontendObjectLook(WORLD_OBJECT* object, uint32_t extraRenderFlags, uint32_t envColour) {
    SetObjectNoCollision(object);
    // Bit 0 is cleared before the extra bits go in: flags 0x5 with extra 0x2 become 0x6. An extra
    // value containing bit 0 would set it again.
    object->renderFlags = (object->renderFlags & ~1u) | extraRenderFlags;
    object->envColour = envColour;
}

int InitFrontendClock(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*) {
    auto* clock = static_cast<FRONTEND_CLOCK*>(object->data);
    int32_t slots[4];
    // This order fixes the slots assigned below: body, hand A, hand B, disc. It is not the order
    // of the ids, where hand B (50) comes before hand A (51).
    const int32_t models[4] = {STOCK_MODEL_CLOCK, STOCK_MODEL_CLOCK_HAND_A, STOCK_MODEL_CLOCK_HAND_B,
                               STOCK_MODEL_CLOCK_DISC};
    for (int k = 0; k < 4; ++k)
        if ((slots[k] = TakeFrontendModel(object, models[k])) < 0) return 0;
    // The loop left the disc's slot in object->model, so the body's is put back.
    object->model = slots[0];
    clock->body = slots[0];
    clock->handA = slots[1];
    clock->handB = slots[2];
    clock->disc = slots[3];
    clock->angleA = clock->angleB = clock->angleC = 0.0f;
    SetFrontendObjectLook(object, 2, CLOCK_ENV_COLOUR);
    object->onFrame = UpdateFrontendClock;
    object->onDraw = DrawFrontendClock;
    return 1;
}

void UpdateFrontendClock(WORLD_OBJECT* object) {
    auto* clock = static_cast<FRONTEND_CLOCK*>(object->data);
    // Angles count turns and are not wrapped. Over 60 seconds of frame time B gains 60, A gains 1
    // and C loses 10.
    clock->angleB += gFrameDt;
    clock->angleA += gFrameDt / 60.0f;
    clock->angleC -= gFrameDt / 6.0f;
}

void DrawFrontendClock(WORLD_OBJECT* object) {
    const auto* clock = static_cast<const FRONTEND_CLOCK*>(object->data);
    gFrontendObjectServices.DrawModelCulled(&object->body.matrix, &object->body.pos, &gObjectModels[clock->body].model,
                                            object->envColour, object->envOffsetU, object->envOffsetV,
                                            object->envScale, object->renderFlags, false);
    DrawClockPart(object, clock->handA, clock->angleA, kHandPivot);
    DrawClockPart(object, clock->handB, clock->angleB, kHandPivot);
    DrawClockPart(object, clock->disc, clock->angleC, kDiscPivot);
}

// The range test comes before the model is taken: cup 2 takes stock model 60, while cup 4 is
// refused before 62 is tried.
int InitTrophyCup(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record) {
    auto* cup = static_cast<int32_t*>(object->data);
    *cup = ObjectRecordParam(record, 0);
    // Cups 0..3; any other number names a model that is not a cup.
    if (*cup < 0 || *cup > 3 || TakeFrontendModel(object, STOCK_MODEL_CUP_FIRST + *cup) < 0) return 0;
    SetFrontendObjectLook(object, 0x22, CUP_ENV_COLOUR);
    object->onDraw = DrawTrophyCup;
    return 1;
}

void DrawTrophyCup(WORLD_OBJECT* object) {
    // DrawModelInstance has no environment parameters, unlike DrawModelCulled, so the colour is
    // set separately before the draw.
    SetEnvStatic(CUP_ENV_COLOUR, 0.0f, 0.0f, 1.0f);
    uint16_t flags = CUP_DRAW_FLAGS;
    // The operands' order matters: gMirrorHeight is compared only after FindMirrorHeight has
    // succeeded for the cup's position. The eye's y must also be smaller than that height.
    if (gRenderOptions.mirrors && FindMirrorHeight(&object->body.pos) && gMirrorHeight > gViewEye.y)
        flags = CUP_DRAW_FLAGS_MIRRORED;
    gFrontendObjectServices.DrawModelInstance(&gObjectModels[object->model].model, &object->body.matrix,
                                              &object->body.pos, flags);
}
