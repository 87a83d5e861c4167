// The playback clock: every frame the viewer brings the world to the
// playback time. Cars are interpolated between the two frames held, and what
// the frames do not record (particles, trails, wind, aerials, texture
// animations, object handlers) is simulated forward in steps of at most
// 8 ms; jumping backwards or more than 250 ms ahead re-seeks from a stored
// frame (the particle cache's, else the one at the group of eight below).
#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/sound_events.h"
#include "level/level_info.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "objects/sparks.h"
#include "objects/world_object.h"
#include "physics/car_record.h"
#include "physics/force_fields.h"
#include "physics/wheel_contacts.h"
#include "physics/physics_services.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/camera_nodes.h"
#include "race/cameras.h"
#include "race/race_frame.h"
#include "scene/world_callbacks.h"
#include "replay/file/replay_state_format.h"
#include "replay/replay_apply.h"
#include "replay/replay_apply_guard.h"
#include "replay/replay_capture.h"
#include "replay/replay_effect_models.h"
#include "replay/replay_interpolate.h"
#include "replay/replay_load.h"
#include "replay/replay_particle_cache.h"
#include "replay/replay_playback.h"
#include "replay/replay_sounds.h"
#include "replay/replay_viewer.h"

ReplayState gReplayDisplayState;
bool gReplayScrubbing = false;
bool gReplayPaused = false;

namespace {

constexpr double kReseekGapMs = 250.0;
constexpr double kStepMs = 8.0;
constexpr int32_t kSeekGroup = 8;
constexpr int32_t kFireworkType = 19;
constexpr int32_t kStarType = 50;
constexpr int32_t kCloneType = 30;
constexpr uint32_t kFlickerSeedMix = 0x85EBCA6Bu;

bool IsReseededType(int32_t type)
{
    return (type >= 18 && type <= 23) || type == 25 || type == 27 || type == 28 || type == 34 || type == 35 ||
           type == 51;
}

// The transient types but the carried star, the types whose private data a
// frame carries, and (only while time runs) the level's animated scenery.
bool IsAnimatedBetweenFrames(int32_t type, bool advancing)
{
    if (type != 51 && IsReseededType(type)) return true;
    switch (type) {
    case 2: case 3: case 4: case 5: case 8: case 10: case 11: case 12: case 13: case 14: return true;
    case 6: case 47: case 69: case 70: case 71: case 76: return advancing;
    default: return false;
    }
}

bool HasAerial(const CAR& car) { return car.modelSet && (car.modelSet->flags & CAR_HAS_AERIAL); }

// Frame A becomes the next frame and is put back whole; its sounds, recorded
// since the frame before, play once as playback passes it.
void AdvanceOneFrame(bool reseeked)
{
    LoadReplayFrame(gReplayFrameIndex + 1);
    {
        ReplayApplyGuard guard;
        gFrameDt = 0;
        gWallTimeMs = gReplayFrameA.wallTimeMs;
        ApplyReplayWorld(gReplayFrameA, false);
        AdvanceReplayEffects(0);
    }
    CacheReplayParticles();
    if (!reseeked && !gReplayPaused && !gReplayScrubbing) PlayReplaySounds(gReplayFrameA.sounds);
}

} // namespace

void AdvanceReplayEffects(double dt)
{
    gFrameCounter += 1;
    gFrameDt = float(dt);
    // What only shows (flicker, spark scatter) is drawn from the replay's own
    // clock, so a viewing and every seek show the same at the same time.
    ks::gPresentationRandom.Seed(gWallTimeMs ^ kFlickerSeedMix);
    ClearWorldCallbacks();
    gSlickRegionCount = 0;
    const bool advancing = dt > 0;
    std::vector<int32_t> ids;
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (IsAnimatedBetweenFrames(o->type, advancing)) ids.push_back(o->id);
    for (int32_t id : ids) {
        WORLD_OBJECT* o = FindObjectById(id);
        if (!o || o->type == kFireworkType) continue;
        if (o->onFrame) o->onFrame(o);
        o = FindObjectById(id);   // the handler may have removed objects
        if (o && o->onMove && (o->passFlags & OBJECT_PASS_MOVE)) o->onMove(o);
    }
    if (!advancing) return;
    const uint64_t mask = gCameraVisiboxMask;
    gCameraVisiboxMask = 0;   // particles hidden from this camera still move
    UpdateSparks();
    gCameraVisiboxMask = mask;
    const int32_t entries = GetReplayHeaderEntryCount(gReplayHeader);
    for (int32_t p = 0; p < entries && p < PLAYER_SLOT_COUNT; p++) {
        PLAYER_SLOT& slot = gPlayerSlots[p];
        if (slot.body && HasAerial(slot.car)) UpdateAerial(&slot.car, float(dt));
    }
    UpdateTextureAnimations();
    UpdateWindGusts();
}

void SeekReplayFrame(int32_t k)
{
    gReplaySeekCount += 1;
    ReplayApplyGuard guard;
    std::vector<int32_t> ids;
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (IsReseededType(o->type)) ids.push_back(o->id);
    for (int32_t id : ids)
        if (WORLD_OBJECT* o = FindObjectById(id)) DestroyObject(o);
    const auto cached = gReplayParticleCache.find(k);
    LoadReplayFrame(cached != gReplayParticleCache.end() ? k : k - k % kSeekGroup);
    gFrameDt = 0;
    gWallTimeMs = gReplayFrameA.wallTimeMs;
    gReplayAppliedMs = gReplayFrameA.sampleTimeMs;
    if (cached == gReplayParticleCache.end()) {
        ApplyReplayWorld(gReplayFrameA, true);
    } else {
        ReplayState frame = gReplayFrameA;
        frame.particles = cached->second.particles;
        frame.particleGenerations = cached->second.particleGenerations;
        frame.trails = cached->second.trails;
        ApplyReplayWorld(frame, true);
    }
    AdvanceReplayEffects(0);
}

void ShowReplayTime(bool seek, double t)
{
    const size_t frames = gReplayFrameTimes.size();
    if (frames == 0) return;
    const double whole = std::floor(std::max(t, 0.0));
    const auto after = std::upper_bound(gReplayFrameTimes.begin(), gReplayFrameTimes.end(),
                                        whole >= 4294967295.0 ? UINT32_MAX : uint32_t(whole));
    const int32_t k = std::max<int32_t>(int32_t(after - gReplayFrameTimes.begin()) - 1, 0);
    const bool reseek = seek || gReplayAppliedMs < 0 || gReplayFrameIndex == -1 || gReplayAppliedMs > t ||
                        t - gReplayAppliedMs > kReseekGapMs;
    if (reseek) {
        if (!gReplayScrubbing) StopOneShotSounds();
        SeekReplayFrame(k);
    }
    gStepsThisFrame = 0;
    const auto nextExists = [&] { return size_t(gReplayFrameIndex) + 1 < frames; };
    while (t > gReplayAppliedMs) {
        if (nextExists() && gReplayAppliedMs >= gReplayFrameB.sampleTimeMs) {
            AdvanceOneFrame(reseek);
            continue;
        }
        const double g = std::min<double>(gReplayFrameB.sampleTimeMs, gReplayAppliedMs + kStepMs);
        if (gReplayAppliedMs >= g || g > t) break;
        ReplayApplyGuard guard;
        const ReplayState s = InterpolateReplayState(gReplayFrameA, gReplayFrameB, true, g);
        ApplyReplayPlayers(s, false);
        gWallTimeMs = s.wallTimeMs;
        gFrameDt = 0;
        UpdateCarPosesWobble();
        WobbleGravity(float(s.raceClockMs) * 0.001f, gLevelInfo.ROCK[0], gLevelInfo.ROCK[1], gLevelInfo.ROCK[2],
                      gLevelInfo.ROCK[3]);
        AdvanceReplayEffects((g - gReplayAppliedMs) * 0.001);
        gStepsThisFrame += 1;
        gReplayAppliedMs = g;
    }
    if (nextExists() && gReplayFrameB.sampleTimeMs <= t && gReplayFrameB.sampleTimeMs <= gReplayAppliedMs)
        AdvanceOneFrame(reseek);

    gReplayDisplayState = InterpolateReplayState(gReplayFrameA, gReplayFrameB, false, t);
    ApplyReplayPlayers(gReplayDisplayState, false);
    for (size_t j = 0; j < gReplayDisplayState.objects.size(); j++) {
        const ReplayObjectRecord& r = gReplayDisplayState.objects[j];
        WORLD_OBJECT* o = FindObjectById(r.id);
        if (!o || o->type != r.type) continue;
        ApplyReplayBodyPose(&o->body, r.pose);
        if ((r.type == kStarType || r.type == kCloneType) && j < gReplayDisplayState.effectStates.size())
            ApplyObjectEffectState(o, gReplayDisplayState.effectStates[j]);
    }
    ApplyReplayPickupsAndTimers(t);
    AnimateReplayEffectModels(t);
    {
        const float frameDt = gFrameDt;
        gFrameDt = 0;
        UpdateCarPosesWobble();
        gFrameDt = frameDt;
    }
    // After a jump the current camera stands where its mode wants it on the
    // car as it now is, also while paused.
    // (A track-side camera takes the node nearest the car again.)
    if (reseek && !gReplayScrubbing && gCurrentCamera) {
        if (gCurrentCamera->mode == CAMERA_MODE_NODE && gCurrentCamera->target)
            SetNodeCamera(gCurrentCamera, gCurrentCamera->target);
        else
            SnapCameraToTarget(gCurrentCamera);
        PlaceReplayCamera();
    }
}
