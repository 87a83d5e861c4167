/*
 * Simulates rain as a fixed pool of drops for each view, recycled endlessly through waiting,
 * falling and splashing. UpdateRain steps the pools in use, and BearDrop places a new drop in the
 * camera's view and finds by one ray cast where it will land. DrawRain draws the current view's
 * pool as lines and splash sprites, and also sends drops that have left the view back to waiting,
 * so drawing changes the simulation. InitRain expects the object's data block to exist already.
 */
#include <algorithm>
#include <cmath>

#include "objects/object_frame.h"
#include "objects/weather.h"
#include "physics/force_fields.h"
#include "physics/projection.h"
#include "physics/segment_queries.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"
#include "scene/view_state.h"

namespace {

constexpr uint32_t kStreakTail = 0x00000000u;
constexpr uint32_t kStreakHead = 0xFF606060u;
constexpr float kBirthNear = -1000.0f, kBirthDepth = 4000.0f;   // depth along the look axis
constexpr float kBirthHalfWidth = 640.0f, kBirthTop = -240.0f;   // canvas units at focal length 1
constexpr float kFallThroughBelow = 1000.0f;                     // below the camera, without a hit
constexpr float kStreakLength = 0.05f;                           // seconds of fall behind the head

RAIN_DATA* RainOf(WORLD_OBJECT* o) { return static_cast<RAIN_DATA*>(o->data); }

// There is at least one view, and no more than there are pools; pools beyond the count stand
// still.
int RainViewCount() { return gSplitRaceActive && gSplitPlayerCount > 0 ? std::min(gSplitPlayerCount, RAIN_VIEWS) : 1; }

float PlaneDistance(const PLANE& p, const VECTOR3& v) { return p.nx * v.x + p.ny * v.y + p.nz * v.z + p.d; }

void BearDrop(RAIN_DROP& drop, const CAMERA& k)
{
    drop.state = RAIN_FALLING;
    // Dividing by the focal length spreads the births across the canvas at any depth. With zoom 0,
    // f is 512, so at depth 2048 the drop starts 960 units up and up to 2560 to either side.
    const float f = k.zoom + 512.0f;
    const float d = ks::gPresentationRandom.Unit() * kBirthDepth + kBirthNear;
    const float y = kBirthTop * d / f;
    const float x = (ks::gPresentationRandom.Unit() * 2.0f * kBirthHalfWidth - kBirthHalfWidth) * d / f;
    drop.position = k.pos + MatrixRow(k.matrix, 0) * x + MatrixRow(k.matrix, 1) * y + MatrixRow(k.matrix, 2) * d;
    drop.velocity = gWobbledGravityDir * RAIN_SPEED;

    // The ray reaches five seconds of fall both ways from the birth point, so it also meets a roof
    // above the drop. A fraction of 0.5 is the birth point itself.
    const VECTOR3 from = drop.position - drop.velocity * 5.0f, to = drop.position + drop.velocity * 5.0f;
    float fraction = 1.0f;
    PLANE plane{};
    RayCastWorld(&from, &to, &fraction, &plane);
    if (!(fraction < 1.0f)) {
        drop.hitsWorld = 0;
        // y grows downwards, so adding to the camera's y puts the end of the fall below it.
        drop.stopY = k.pos.y + kFallThroughBelow;
        return;
    }
    drop.stopY = from.y + (to.y - from.y) * fraction;
    drop.hitsWorld = 1;
    drop.plane = plane;
    if (drop.stopY < k.pos.y) {   // it would land on cover above the camera
        drop.state = RAIN_WAITING;
        drop.timer = RAIN_COVER_WAIT;
    }
}

void StepDrop(RAIN_DROP& drop, const CAMERA* k, float dt)
{
    switch (drop.state) {
    case RAIN_WAITING:
        drop.timer -= dt;
        // Without a camera the drop just goes on waiting and is born at the first step that has
        // one.
        if (drop.timer < 0.0f && k) BearDrop(drop, *k);
        break;
    case RAIN_FALLING: {
        const VECTOR3 before = drop.position;
        drop.position = drop.position + drop.velocity * dt;
        if (!(drop.position.y > drop.stopY)) break;
        if (drop.hitsWorld) {
            drop.state = RAIN_SPLASHING;
            drop.timer = RAIN_SPLASH_TIME;
            // The step may have passed the surface, so the drop is set back to the crossing.
            // Signed distances of 6 before and -2 after give t = 0.75. The clamp keeps it within
            // this step, and equal distances, which would divide by zero, leave it where it is.
            const float a = PlaneDistance(drop.plane, before), b = PlaneDistance(drop.plane, drop.position);
            if (a != b) {
                const float t = std::fmin(std::fmax(a / (a - b), 0.0f), 1.0f);
                drop.position = before + (drop.position - before) * t;
            }
        } else {
            // It met nothing, so there is no splash, and the next step can bear it anew.
            drop.state = RAIN_WAITING;
            drop.timer = 0.0f;
        }
        break;
    }
    default:
        drop.timer -= dt;
        if (drop.timer <= 0.0f) {
            drop.state = RAIN_WAITING;
            drop.timer = 0.0f;
        }
        break;
    }
}

float ViewDepth(const VECTOR3& p)
{
    return p.x * gViewMatrix.m[0][2] + p.y * gViewMatrix.m[1][2] + p.z * gViewMatrix.m[2][2] + gViewTranslation.z;
}

void PutStreakVertex(DrawVertex& v, const SCREEN_POINT& s)
{
    v.x = s.x;
    v.y = s.y;
    v.z = s.depth;
    v.w = s.rhw;
}

void AddSplash(const RAIN_DROP& drop)
{
    // The splash plays 16 pictures a second, laid out side by side on the page: frame 2 starts at
    // u = (32 + 144) / 256 = 0.6875.
    const int32_t frame = int32_t((RAIN_SPLASH_TIME - drop.timer) * 16.0f);
    EFFECT_SPRITE sprite{};
    sprite.sizeX = sprite.sizeY = 8.0f;
    sprite.u = float(16 * frame + 144) / 256.0f;
    sprite.v = 0.9375f;
    sprite.du = sprite.dv = 1.0f / 16.0f;
    sprite.texturePage = RAIN_SPLASH_PAGE;
    sprite.colour = 0x808080u;
    AddBillboardSprite(&drop.position, &sprite, EFFECT_ADDITIVE, -16.0f);
}

} // namespace

// May return null in a split race; StepDrop allows for that.
CAMERA* RainViewCamera(int view)
{
    if (!gSplitRaceActive || gBackgroundRaceActive) return gCurrentCamera;
    return view >= 0 && view < RAIN_VIEWS ? gSplitListenerCameras[view] : nullptr;
}

int InitRain(WORLD_OBJECT* object, const OBJECT_INIT_RECORD*)
{
    object->onFrame = UpdateRain;
    object->onDraw = DrawRain;
    SetObjectNoCollision(object);
    RAIN_DATA* rain = RainOf(object);
    for (int n = 0; n < RAIN_DROP_COUNT; ++n) {
        rain->drops[n] = RAIN_DROP{};
        // The waits are spread evenly over half a second so that a pool does not start as one
        // sheet; the drop halfway through waits 0.25 s.
        rain->drops[n].timer = float(n % RAIN_DROPS_PER_VIEW) / float(RAIN_DROPS_PER_VIEW) * 0.5f;
    }
    for (auto& pair : rain->streaks) {
        // The colours are set here once. PutStreakVertex later replaces position, depth and rhw
        // and leaves them alone.
        pair[0] = CanvasVertex(-100.0f, -100.0f, kStreakTail);
        pair[1] = CanvasVertex(-100.0f, -100.0f, kStreakHead);
        pair[0].z = pair[1].z = -1.0f;
    }
    return 1;
}

void UpdateRain(WORLD_OBJECT* object)
{
    RAIN_DATA* rain = RainOf(object);
    const int views = RainViewCount();
    for (int view = 0; view < views; ++view) {
        const CAMERA* k = RainViewCamera(view);
        RAIN_DROP* drops = rain->drops + view * RAIN_DROPS_PER_VIEW;
        for (int n = 0; n < RAIN_DROPS_PER_VIEW; ++n) StepDrop(drops[n], k, gFrameDt);
    }
}

void DrawRain(WORLD_OBJECT* object)
{
    if (gRocketCamera && &gCameras[gViewCameraSlot] == gRocketCamera) return;   // not in the picture-in-picture
    RAIN_DATA* rain = RainOf(object);
    int view = 0;
    // A player index below 0 falls back to the first pool, and the remainder keeps larger ones in
    // range.
    if (gSplitRaceActive) view = std::max(GetSplitPlayerIndex(gViewPlayer), 0) % RAIN_VIEWS;
    RAIN_DROP* drops = rain->drops + view * RAIN_DROPS_PER_VIEW;

    int streaks = 0;
    for (int n = 0; n < RAIN_DROPS_PER_VIEW; ++n) {
        RAIN_DROP& drop = drops[n];
        if (drop.state == RAIN_SPLASHING) {
            AddSplash(drop);
            continue;
        }
        if (drop.state != RAIN_FALLING) continue;
        const VECTOR3 tail = drop.position - drop.velocity * kStreakLength;
        const float z = ViewDepth(drop.position);
        // Only points in front of the eye project; a drop behind it draws nothing.
        if (z > 1.0f && ViewDepth(tail) > 1.0f) {
            SCREEN_POINT a, b;
            ProjectToScreen(&tail, &a);
            ProjectToScreen(&drop.position, &b);
            // Streaks are packed from the front, so the array index differs from the drop index
            // once a drop is skipped.
            PutStreakVertex(rain->streaks[streaks][0], a);
            PutStreakVertex(rain->streaks[streaks][1], b);
            ++streaks;
            // A head well above or below the canvas is recycled after this last streak; leaving at
            // the sides is not tested.
            if (b.y < -50.0f || b.y > 530.0f) drop.state = RAIN_WAITING, drop.timer = 0.0f;
        }
        // These limits match the birth range, -1000 to -1000 + 4000, so drops left behind by a
        // moving camera are used again near it.
        if (z < -1000.0f || z > 3000.0f) drop.state = RAIN_WAITING, drop.timer = 0.0f;
    }
    if (streaks == 0) return;

    SelectTexturePage(-1);
    SwitchBlendPreset(2);
    gDrawState.blendFunction = 2;
    gDrawState.stateMode = 3;
    gDrawState.alphaTest = 0;
    // The count is in vertices, two for each line. The alpha test and blend preset changed for the
    // streaks are set again afterwards for later draws.
    DrawPrimitives(&rain->streaks[0][0], PRIM_LINES, uint32_t(2 * streaks), nullptr);
    gDrawState.alphaTest = 1;
    SwitchBlendPreset(0);
}
