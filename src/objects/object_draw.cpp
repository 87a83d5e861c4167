// The scene-object pass of one view: cars, object draw handlers, motion blur.
#include "objects/objects_services.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "devtools/section_profiler.h"
#include "objects/object_types.h"
#include "physics/physics_services.h"
#include "race/race_services.h"
#include "race/split_screen.h"
#include "render/draw_list.h"
#include "scene/scene_services.h"

namespace {

constexpr int kProfileBuckets = OBJECT_TYPE_COUNT + 1;   // bucket 74: car bodies and unknown types
constexpr int kProfileViews = 600;

// KESTRUNE_PROFILE_OBJECTS: per-type draw time of the object handlers.
struct OBJECT_DRAW_PROFILE {
    int8_t state = -1;              // -1 switch not read yet, 0 off, 1 on
    double totalMs[kProfileBuckets] = {};
    uint32_t calls[kProfileBuckets] = {};
    int32_t views = 0;
};
OBJECT_DRAW_PROFILE gProfile;

size_t ProfileBucket(int32_t type)
{
    return type >= 0 && type < OBJECT_TYPE_COUNT ? size_t(type) : size_t(OBJECT_TYPE_COUNT);
}

void DrawHandlers()
{
    WORLD_OBJECT* next = nullptr;
    for (WORLD_OBJECT* o = gObjectList; o; o = next) {
        next = o->next;
        if ((o->passFlags & OBJECT_PASS_DRAW) && o->onDraw) o->onDraw(o);
    }
}

// Adds the time since `start` to a bucket, one call.
void AddProfiledCall(size_t bucket, std::chrono::steady_clock::time_point start)
{
    gProfile.totalMs[bucket] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    gProfile.calls[bucket]++;
}

[[gnu::noinline]] void DrawHandlersProfiled()
{
    WORLD_OBJECT* next = nullptr;
    for (WORLD_OBJECT* o = gObjectList; o; o = next) {
        next = o->next;
        if (!(o->passFlags & OBJECT_PASS_DRAW) || !o->onDraw) continue;
        const size_t bucket = ProfileBucket(o->type);   // read before the handler may destroy it
        const auto start = std::chrono::steady_clock::now();
        o->onDraw(o);
        AddProfiledCall(bucket, start);
    }
}

// One profiled view done; every 600th prints the report and starts again.
void CountProfiledView()
{
    if (++gProfile.views < kProfileViews) return;
    for (size_t b = 0; b < size_t(kProfileBuckets); ++b) {
        if (gProfile.calls[b] == 0) continue;
        char line[128];
        std::snprintf(line, sizeof line, "CPU_OBJECT type=%zu render=%.4f calls=%.2f per view\n", b,
                      gProfile.totalMs[b] / kProfileViews, double(gProfile.calls[b]) / kProfileViews);
        WriteProfileLine(line);
    }
    for (size_t b = 0; b < size_t(kProfileBuckets); ++b) {
        gProfile.totalMs[b] = 0;
        gProfile.calls[b] = 0;
    }
    gProfile.views = 0;
}

// A car that passes through the others is drawn see-through: respawning,
// finished or ghost cars, and in a split-screen race without car collisions
// every car but the view's own.
bool DrawsSeeThrough(const PLAYER_SLOT* p)
{
    if (p->car.controlState == 2) return true;
    return gSplitRaceActive && !gSplitCarCollision && p != gViewPlayer;
}

void DrawMotionBlurQuads()
{
    gDrawState.texture = nullptr;
    gDrawState.blendEnable = 1;
    gDrawState.stateMode = 2;
    gDrawState.alphaReference = 0;
    gDrawState.blendFunction = 2;
    gDrawState.depthWrite = 0;
    gDrawState.fogEnable = 0;
    for (int32_t i = 0; i < gMotionBlurQuadCount && i < MOTION_BLUR_QUAD_LIMIT; ++i) {
        const MOTION_BLUR_QUAD& q = gMotionBlurQuads[i];
        const uint32_t colours[4] = {q.colour[0] | 0x20000000u, q.colour[1] | 0x20000000u, q.colour[1],
                                     q.colour[0]};
        SubmitQuadBatch(q.corners, colours);
    }
    gDrawState.blendEnable = 0;
    gDrawState.alphaReference = 128;
    gDrawState.stateMode = 0;
    gDrawState.depthWrite = 1;
}

} // namespace

void ResetObjectDrawProfile()
{
    gProfile = OBJECT_DRAW_PROFILE{};
}

void RenderSceneObjects()
{
    static SectionProfiler3 profiler("sceneObjects", "cars", "handlers", "motionBlur");
    profiler.BeginFrame();
    gMotionBlurQuadCount = 0;

    if (gProfile.state < 0) gProfile.state = std::getenv("KESTRUNE_PROFILE_OBJECTS") ? 1 : 0;
    const bool profiled = gProfile.state == 1;

    // The cars are the car bodies' draws: bucket 74 of the profile.
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        const auto start = profiled ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        if (DrawsSeeThrough(p)) DrawRespawningCar(p);
        else DrawCar(p);
        if (profiled) AddProfiledCall(ProfileBucket(OBJECT_TYPE_CAR_BODY), start);
    }
    profiler.EndSection(0);

    if (!profiled) [[likely]] DrawHandlers();
    else DrawHandlersProfiled();
    if (profiled) CountProfiledView();
    profiler.EndSection(1);

    DrawMotionBlurQuads();
    profiler.EndSection(2);
    profiler.EndFrame();
}
