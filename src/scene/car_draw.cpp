#include "scene/car_draw.h"

#include <algorithm>
#include <cmath>

#include "level/models.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "platform/env_switch.h"
#include "race/race_frame.h"   // gHudPulse dissolves ghosted cars
#include "race/race_services.h"
#include "scene/dynamic_lights.h"
#include "scene/env_mapping.h"
#include "scene/light_snapshots.h"
#include "scene/mirror_planes.h"
#include "scene/mirror_regions.h"
#include "scene/model_draw.h"
#include "scene/scene_services.h"
#include "scene/scene_state.h"
#include "scene/sphere_tree.h"
#include "scene/view_state.h"

MOTION_BLUR_QUAD gMotionBlurQuads[MOTION_BLUR_QUAD_LIMIT] = {};
int32_t gMotionBlurQuadCount = 0;

CAR_DRAW_SWITCHES& CarDrawSwitches()
{
    static CAR_DRAW_SWITCHES switches = {IsEnvSwitchSet("KESTRUNE_VALIDATE_CAR_MESH")};
    return switches;
}

namespace {

constexpr int32_t kParkedCarType = 7;
constexpr int32_t kGhostPlayer = 4;
constexpr int32_t kNonColliding = 2;
constexpr int32_t kFollowCamera = 0;
constexpr int32_t kReflectingCameraType = 5;
constexpr int16_t kRollingEnvPage = 83;
constexpr uint32_t kTipBlurColour = 0x800000;

// The object mirror plane of one car, put back on every way out of a drawer.
class CarMirrorPlane {
public:
    CarMirrorPlane(const VECTOR3& normal, const VECTOR3& point) { PushMirrorPlane(&saved_, &normal, &point); }
    ~CarMirrorPlane() { PopMirrorPlane(&saved_); }
    CarMirrorPlane(const CarMirrorPlane&) = delete;
    CarMirrorPlane& operator=(const CarMirrorPlane&) = delete;

private:
    MIRROR_PLANE saved_;
};

bool HasPolys(const MODEL& m) { return m.polys && m.polyCount > 0; }

MODEL* PartLevel(MODEL* lods, int32_t lod) { return CarPartLevel(lods, lod); }

// Where each part is mounted along the car (the z of its mounting offset in
// body axes): the origin of its dissolve. Pins use their spring's.
struct DISSOLVE_OFFSETS {
    float body, spinner, aerial;
    float wheel[CAR_WHEEL_COUNT], spring[CAR_WHEEL_COUNT], axle[CAR_WHEEL_COUNT];
};

DISSOLVE_OFFSETS DissolveOffsets(const CAR& car)
{
    DISSOLVE_OFFSETS d;
    d.body = car.bodyOffset.z;
    d.spinner = car.spinnerOffset.z;
    d.aerial = car.aerialOffset.z;
    for (int j = 0; j < CAR_WHEEL_COUNT; ++j) {
        d.wheel[j] = car.wheelAnchor[j].z;
        d.spring[j] = car.springOffset[j].z;
        d.axle[j] = car.modelSet->axleOffset[j].z;
    }
    return d;
}

// The colour offset and the size of the car.
uint16_t ApplyBrightnessAndScale(const CAR& car, uint16_t flags)
{
    if (car.flashLevel != 0) {
        gModelBrightness = car.flashLevel;
        flags |= MODEL_DRAW_BRIGHTNESS;
    }
    if (car.scale != 1.0f) {
        gModelScale = car.scale;
        flags |= MODEL_DRAW_SCALED;
    }
    return flags;
}

// What both drawers do with the view: the hiding boxes and the view test of
// the sphere of radius r around the body. False when nothing is seen; else
// the view bits of the flags and the level of detail.
bool TestCarInView(const VECTOR3& centre, float r, uint16_t* flags, int32_t* lod, float cube[6])
{
    cube[0] = centre.x - r;
    cube[1] = centre.x + r;
    cube[2] = centre.y - r;
    cube[3] = centre.y + r;
    cube[4] = centre.z - r;
    cube[5] = centre.z + r;
    if (CubeInHidingBox(cube)) return false;
    float depth = 0.0f;
    const int32_t v = TestSphereInView(&centre, &depth, r);
    if (v == 0) return false;
    if (v == 2) *flags |= 0x0008;
    if (gNearPlane > depth - r) *flags |= 0x1000;
    *lod = CarLevelOfDetail(depth);
    return true;
}

// Per-part dissolve origins of the respawning drawer; null for DrawCar.
void SetDissolveOffset(const float* offset)
{
    if (offset) gModelDissolve[0] = *offset;
}

// The wheels and their suspension parts, then the spinner. `snapshots`: a lit
// wheel tries shader lighting first (DrawCar); the respawning car lights its
// wheels on the CPU.
void DrawCarParts(CAR& car, CAR_MODEL_SET& set, int32_t lod, uint16_t flags, bool snapshots,
                  const DISSOLVE_OFFSETS* dissolve)
{
    const bool lit = (flags & MODEL_DRAW_LIT) != 0;
    for (int j = 0; j < CAR_WHEEL_COUNT; ++j) {
        const uint8_t parts = set.partFlags[j];
        WHEEL& wheel = car.wheels[j];
        WHEEL_PARTS& pose = car.wheelParts[j];
        if ((parts & CAR_PART_WHEEL) && set.wheelModel[j]) {
            MODEL* m = PartLevel(set.wheelModel[j], lod);
            SetDissolveOffset(dissolve ? &dissolve->wheel[j] : nullptr);
            if (lit && !(snapshots && PrepareLightSnapshot(&wheel.centre, wheel.visualMatrix, wheel.centre, flags)))
                LightModelVertices(m, &wheel.centre, &wheel.visualMatrix);
            DrawModelInstance(m, &wheel.visualMatrix, &wheel.centre, flags);
            gLightSnapshot.reset();
        }
        struct PART {
            uint8_t bit;
            MODEL* lods;
            VECTOR3* position;
            MATRIX3* matrix;
            const float* dissolve;
        };
        const PART others[3] = {
            {CAR_PART_SPRING, set.springModel[j], &pose.springPos, &pose.springMatrix,
             dissolve ? &dissolve->spring[j] : nullptr},
            {CAR_PART_AXLE, set.axleModel[j], &pose.axlePos, &pose.axleMatrix, dissolve ? &dissolve->axle[j] : nullptr},
            {CAR_PART_PIN, set.pinModel[j], &pose.pinPos, &pose.pinMatrix, dissolve ? &dissolve->spring[j] : nullptr},
        };
        for (const PART& part : others) {
            if (!(parts & part.bit) || !part.lods) continue;
            MODEL* m = PartLevel(part.lods, lod);
            SetDissolveOffset(part.dissolve);
            if (lit) LightModelAtPoint(m, part.position);
            DrawModelInstance(m, part.matrix, part.position, flags);
        }
    }
    if ((set.flags & CAR_HAS_SPINNER) && set.spinnerModel) {
        MODEL* m = PartLevel(set.spinnerModel, lod);
        SetDissolveOffset(dissolve ? &dissolve->spinner : nullptr);
        if (lit) LightModelVertices(m, &car.spinnerWorldPos, &car.spinnerWorldMatrix);
        DrawModelInstance(m, &car.spinnerWorldMatrix, &car.spinnerWorldPos, flags);
    }
}

} // namespace

MODEL* CarPartLevel(MODEL* lods, int32_t lod)
{
    int32_t b = lod;
    while (b > 0 && !HasPolys(lods[b])) --b;
    return &lods[b];
}

int32_t CarLevelOfDetail(float depth)
{
    // A depth that is not a number (a car whose body went NaN) is the nearest
    // level: std::clamp would pass the NaN on to the integer conversion.
    const float level = depth / 384.0f - 2.0f;
    if (!(level > 0.0f)) return 0;
    if (!(level < 4.0f)) return 4;
    return int32_t(std::nearbyint(level));
}

void DrawCar(PLAYER_SLOT* slot)
{
    if (!slot || !slot->car.body || !slot->car.modelSet) return;
    CAR& car = slot->car;
    CAR_MODEL_SET& set = *car.modelSet;
    const VECTOR3 Bp = car.body->body.pos;
    MATRIX3 Bm = car.body->body.matrix;

    // 1. - 3.
    CarMirrorPlane mirrorPlane(MatrixRow(Bm, 0), Bp);
    const uint32_t envColour = set.envRgb;
    uint16_t flags = MODEL_DRAW_STATIC_MESH;
    if (CarDrawSwitches().validateCarMesh || car.carInfoIndex == SOFT_BODY_CAR) flags = 0;
    car.inView = 0;

    // 4. - 8. The view.
    const float r = car.body->type == kParkedCarType ? PARKED_CAR_VIEW_RADIUS : CAR_VIEW_RADIUS;
    float cube[6];
    int32_t lod = 0;
    if (!TestCarInView(Bp, r, &flags, &lod, cube)) return;
    car.inView = 1;
    car.seenOnce = 1;

    // 9. - 12. Lights, colour, size and mirror.
    if (CollectLightsForBox(&Bp, cube, r) > 0) flags |= MODEL_DRAW_LIT;
    flags = ApplyBrightnessAndScale(car, flags);
    if (gRenderOptions.mirrors && FindMirrorHeight(&Bp) && gMirrorHeight > gViewEye.y) flags |= MODEL_DRAW_MIRRORED;
    if (slot->type != kGhostPlayer && car.controlState == kNonColliding) {
        if (!(flags & MODEL_DRAW_MIRRORED)) return;
        flags |= MODEL_DRAW_REFLECTION_ONLY;
    }

    // 13. The environment: the camera way for the reflecting camera, else the
    // car's rolling matrix.
    if (gCurrentCamera && gCurrentCamera->mode == kFollowCamera && gCurrentCamera->subType == kReflectingCameraType) {
        SetEnvMatrixFromCamera(&Bp, &Bm, 0.0f, envColour, 0.0f, 1.0f);
        gEnvPage = kRollingEnvPage;
    } else {
        SetEnvMatrixFromRotation(&Bm, &car.envMatrix, envColour, 0.0f, 0.0f, 1.0f);
    }

    // 14. The body carries the environment layer.
    const bool lit = (flags & MODEL_DRAW_LIT) != 0;
    if (set.bodyModel) {
        MODEL* body = PartLevel(set.bodyModel, lod);
        if (lit && !PrepareLightSnapshot(&car.bodyModelPos, Bm, car.bodyModelPos, flags))
            LightModelVertices(body, &car.bodyModelPos, &Bm);
        DrawModelInstance(body, &Bm, &car.bodyModelPos, flags | MODEL_DRAW_ENV_CAMERA);
        gLightSnapshot.reset();
    }

    // 15. 16.
    DrawCarParts(car, set, lod, flags, true, nullptr);
    if ((set.flags & CAR_HAS_AERIAL) && set.aerialSectionModel && set.aerialTopModel)
        DrawCarAerial(&car.aerial, set.aerialSectionModel, set.aerialTopModel, uint16_t(flags & ~MODEL_DRAW_SCALED));
}

void DrawRespawningCar(PLAYER_SLOT* slot)
{
    if (!slot || !slot->car.body || !slot->car.modelSet) return;
    CAR& car = slot->car;
    CAR_MODEL_SET& set = *car.modelSet;
    const VECTOR3 Bp = car.body->body.pos;
    MATRIX3 Bm = car.body->body.matrix;
    const float t = car.respawnTime;

    // 1. 2. The dissolve: the car fades in over the first second of the
    // countdown and out again after it was put back; a ghosted car pulses.
    CarMirrorPlane mirrorPlane(MatrixRow(Bm, 0), Bp);
    if (t != 0.0f) {
        gModelDissolve[2] = -100.0f;
        gModelDissolve[1] = 6.0f * (car.respawnPlaced != 0.0f ? t : 2.0f - t);
    } else {
        gModelDissolve[2] = gHudPulse;
        gModelDissolve[1] = 2.0f;
    }

    // 3. 4. The view.
    car.inView = 0;
    uint16_t flags = MODEL_DRAW_DISSOLVE;
    float cube[6];
    int32_t lod = 0;
    if (!TestCarInView(Bp, CAR_VIEW_RADIUS, &flags, &lod, cube)) return;
    car.inView = 1;
    car.seenOnce = 1;

    // 5. Lights only while respawning; colour and size.
    if (t != 0.0f && CollectLightsForBox(&Bp, cube, CAR_VIEW_RADIUS) > 0) flags |= MODEL_DRAW_LIT;
    flags = ApplyBrightnessAndScale(car, flags);

    // 6. - 8. The body: the environment colour is gone while |t - 1| <= 0.5.
    const DISSOLVE_OFFSETS dissolve = DissolveOffsets(car);
    gModelDissolve[0] = dissolve.body;
    uint16_t bodyFlags = flags;
    MODEL* body = set.bodyModel ? PartLevel(set.bodyModel, lod) : nullptr;
    if (t != 0.0f) {
        const int32_t e = int32_t(std::nearbyint(std::fabs(t - 1.0f) * 512.0f));
        const uint32_t f = uint32_t(e >= 256 ? e - 256 : 0);
        uint32_t colour = 0;
        for (int shift = 0; shift <= 16; shift += 8) colour |= (((set.envRgb >> shift) & 0xFFu) * f / 256u) << shift;
        SetEnvMatrixFromRotation(&Bm, &car.envMatrix, colour, 0.0f, 0.0f, 1.0f);
        if ((flags & MODEL_DRAW_LIT) && body) LightModelVertices(body, &car.bodyModelPos, &Bm);
        bodyFlags |= MODEL_DRAW_ENV_CAMERA;
    }
    if (body) DrawModelInstance(body, &Bm, &car.bodyModelPos, bodyFlags);

    // 9. - 11. The parts, each dissolving from its own mount; the aerial keeps
    // the car's size.
    DrawCarParts(car, set, lod, flags, false, &dissolve);
    if ((set.flags & CAR_HAS_AERIAL) && set.aerialSectionModel && set.aerialTopModel) {
        gModelDissolve[0] = dissolve.aerial;
        DrawCarAerial(&car.aerial, set.aerialSectionModel, set.aerialTopModel, flags);
    }
}

void DrawCarAerial(CAR_AERIAL* aerial, MODEL* sectionModel, MODEL* tipModel, uint16_t flags)
{
    CAR_AERIAL& a = *aerial;
    // 1. 2.
    if (!gSession.paused) std::copy(std::begin(a.drawPoints), std::end(a.drawPoints), a.prevDrawPoints);
    const VECTOR3 base = a.aerialNodes[0].pos, mid = a.aerialNodes[1].pos, tip = a.aerialNodes[2].pos;
    a.drawPoints[0] = base;
    VECTOR3 last = base;

    // 3. The quadratic through the three sections at f = 0, 1/2, 1.
    for (int i = 1; i <= 4; ++i) {
        const float f = float(i) / 4.0f;
        const float wb = 2.0f * f * f - 3.0f * f + 1.0f, wm = 4.0f * f - 4.0f * f * f, wt = 2.0f * f * f - f;
        const VECTOR3 P = base * wb + mid * wm + tip * wt;
        a.drawPoints[i] = P;
        const VECTOR3 d = P - last;
        if (std::fabs(d.x) < 0.1f && std::fabs(d.y) < 0.1f && std::fabs(d.z) < 0.1f) continue;
        // Row 1 is the piece itself, so that a section of unit height spans it.
        MATRIX3 O{};
        SetMatrixRow(O, 1, d);
        CompleteMatrixFromUp(&O);
        SetMatrixRow(O, 2, NormalizeVector(MatrixRow(O, 2)));
        MODEL* model = i < 4 ? sectionModel : tipModel;
        if (flags & MODEL_DRAW_LIT) LightModelAtPoint(model, &P);
        DrawModelInstance(model, &O, &P, flags);
        last = P;
    }

    // 4. The first draw after a reset has nothing to blur from.
    if (a.blurPrimed == 0) {
        a.blurPrimed = 1;
        return;
    }

    // 5. 6. Each point pulled toward where it was, the tip most; a frame
    // without a physics step leaves the quads without width.
    const float h = gStepsThisFrame != 0 ? (2.0f / float(gStepsThisFrame)) / 5.0f : 0.0f;
    VECTOR3 D[5];
    for (int i = 0; i < 5; ++i)
        D[i] = a.drawPoints[i] + (a.prevDrawPoints[i] - a.drawPoints[i]) * (float(i + 2) * h);
    for (int k = 0; k < 4; ++k)
        RecordMotionBlurQuad(&a.drawPoints[k], &a.drawPoints[k + 1], &D[k + 1], &D[k], k == 3 ? kTipBlurColour : 0u);
}

void RecordMotionBlurQuad(const VECTOR3* c0, const VECTOR3* c1, const VECTOR3* c2, const VECTOR3* c3,
                          uint32_t colour)
{
    if (gMotionBlurQuadCount < 0 || gMotionBlurQuadCount >= MOTION_BLUR_QUAD_LIMIT) return;
    MOTION_BLUR_QUAD& q = gMotionBlurQuads[gMotionBlurQuadCount++];
    const VECTOR3* corners[4] = {c0, c1, c2, c3};
    for (int k = 0; k < 4; ++k) {
        q.corners[k][0] = corners[k]->x;
        q.corners[k][1] = corners[k]->y;
        q.corners[k][2] = corners[k]->z;
    }
    q.colour[0] = 0;
    q.colour[1] = colour;
}
