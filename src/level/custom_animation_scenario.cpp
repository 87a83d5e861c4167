/*
 * Exercises the custom animation code with plain sampled poses and throws at the first result that
 * differs. One check reads the Hollendune tables from disk; the others build small animations in
 * memory and pose them without loading a model. The skid mark and platform checks work on the live
 * gSkidMarks and gFrameDt, so they save these first and put them back on success and on a throw.
 * TestCustomAnimations must destroy the live animated objects before the first load, which refuses
 * to run while they exist, and it ends by loading the front end's own tables again.
 */
#include "level/custom_animation_scenario.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/frame_clock.h"
#include "frontend/frontend_services.h"
#include "level/custom_animations.h"
#include "level/moving_platforms.h"
#include "objects/world_object.h"
#include "physics/skid_marks.h"

namespace {

void Check(bool ok, const char* message)
{
    if (!ok) throw std::runtime_error(message);
}

struct Pose {
    MATRIX3 m;
    VECTOR3 p;
    int visible;
};

// Takes the same two steps as the per-frame update: elapsed time to animation time, then the bone
// chain. The instance keeps its default base, so the pose is relative to the origin with no
// rotation. The const_cast only satisfies the pointer type, as the pose code just reads the
// animation.
Pose PoseAt(const CUSTOM_ANIMATION& a, int bone, double elapsed)
{
    CUSTOM_ANIMATION_INSTANCE inst;
    inst.animation = const_cast<CUSTOM_ANIMATION*>(&a);
    inst.bone = bone;
    Pose pose{};
    ComputeCustomBonePose(inst, bone, GetCustomAnimationTime(a, elapsed), &pose.m, &pose.p, &pose.visible);
    return pose;
}

// Keyframes default to one second and linear easing, so count is also the length in seconds. Only
// bone 0 is defined; a test that uses other bones defines them itself.
CUSTOM_ANIMATION Keyframes(int count, int mode)
{
    CUSTOM_ANIMATION a;
    a.mode = mode;
    a.bones[0].defined = 1;
    a.keyframes.resize(size_t(count));
    return a;
}

void CheckHollendune()
{
    LoadCustomAnimations("levels/hollendune/hollendune");
    auto slot = gCustomAnimations.find(1);
    Check(slot != gCustomAnimations.end() && slot->second.bones[1].defined, "Hollendune petal animation missing");
    const CUSTOM_ANIMATION& petals = slot->second;
    Pose reset = PoseAt(petals, 1, 0.1);
    Check(reset.visible == 0, "Petals should be hidden during reset");
    Pose falling = PoseAt(petals, 1, 1.0);
    // The y axis points down, so falling means a larger y.
    Check(falling.visible == 1 && falling.p.y > reset.p.y + 100.0f, "Hollendune petals did not reappear and fall");
    Check(PoseAt(petals, 1, 4.35).visible == 0, "Looping petals did not reset visibility");
    // A negative elapsed time is a start delay still running and must hold the pose at time 0.
    Check(GetCustomAnimationTime(petals, -3.0) == 0.0, "Animation start delay advanced the pose");
}

void CheckVisibility()
{
    // Bone 0 hidden from the first keyframe on; bone 1 (its child) never
    // specified; bone 2 hidden, shown, then unspecified.
    CUSTOM_ANIMATION a = Keyframes(3, CUSTOM_MODE_ONCE);
    a.bones[1].defined = a.bones[2].defined = 1;
    a.keyframes[0].bones[0].visible = 0;
    a.keyframes[0].bones[2].visible = 0;
    a.keyframes[1].bones[2].visible = 1;
    Check(PoseAt(a, 1, 0.5).visible == 1, "Hidden parent incorrectly hid its visible child");
    // Time 2.5 lies in the third keyframe, which says nothing about bone 2, so the 1 from the
    // second keyframe stands.
    Check(PoseAt(a, 2, 2.5).visible == 1, "Unspecified visibility did not retain previous state");
    Check(PoseAt(a, 0, 2.5).visible == 0, "Unspecified visibility incorrectly restored hidden model");
}

void CheckTiming()
{
    // The length is 3 s, so a full there-and-back takes 6 s. At 4.0 the clock is one second into
    // the way back: 6 - 4 = 2. Run once, the same time stops at the end, 3.
    CUSTOM_ANIMATION a = Keyframes(3, CUSTOM_MODE_PING_PONG);
    Check(GetCustomAnimationTime(a, 4.0) == 2.0, "Reverse animation timing incorrect");
    a.mode = CUSTOM_MODE_ONCE;
    Check(GetCustomAnimationTime(a, 4.0) == 3.0, "Run-once animation timing incorrect");

    // One second down 100 units: ease-in lags behind the straight line, ease-out leads it.
    CUSTOM_ANIMATION e = Keyframes(1, CUSTOM_MODE_ONCE);
    e.keyframes[0].bones[0].translation = {0, 100, 0};
    // Changes the easing of the shared animation before each sample. At 0.25 s the curves give
    // 6.25 for type 1, 43.75 for type 2 and about 15.6 for type 3; type 3 reaches about 84.4 at
    // 0.75 s.
    auto yAt = [&](int type, double t) {
        e.keyframes[0].easing = type;
        return PoseAt(e, 0, t).p.y;
    };
    bool ok = yAt(1, 0.25) < 25.0f && yAt(2, 0.25) > 25.0f && yAt(3, 0.25) < 25.0f && yAt(3, 0.75) > 75.0f &&
              yAt(0, 0.25) == 25.0f;
    Check(ok, "Animation smooth-start/end curves reversed");
}

// World and local corners start equal, as if the support stood at the origin. Carrying the mark
// with a platform at x = 10 must therefore move corner 0 from x = 0 to 10, and the nonzero
// drawCache shows whether the cached drawing data was reset.
void PutMark(SKID_MARK& mark, WORLD_OBJECT* object)
{
    mark = SKID_MARK{};
    mark.object = object;
    for (int i = 0; i < 4; ++i) mark.corner[i] = mark.localCorner[i] = {float(i), 0, 1};
    mark.drawCache[0] = 7;
}

bool Moved(const SKID_MARK& mark) { return mark.corner[0].x == 10.0f && mark.drawCache[0] == 0; }
bool Still(const SKID_MARK& mark) { return mark.corner[0].x == 0.0f && mark.drawCache[0] == 7; }

void CheckSkidRing()
{
    auto saved = std::make_unique<SKID_MARK_RING>(gSkidMarks);
    WORLD_OBJECT platform{}, other{};
    InitRigidBody(&platform.body);
    InitRigidBody(&other.body);
    platform.body.pos = {10, 0, 0};   // moved from the origin to x = 10
    SKID_MARK_RING& ring = gSkidMarks;
    try {
        PutMark(ring.marks[0], &platform);
        // Mark 0 names the platform but the ring counts no live marks, so it must stay untouched.
        ring.next = 0;
        ring.count = 0;
        CarryRidersWithMovingObject(&platform);
        Check(Still(ring.marks[0]), "Empty platform skid ring was updated");

        for (int i : {7999, 0, 1}) PutMark(ring.marks[i], &platform);
        // With next at 1 and two live marks, the live ones are 0 and, wrapping backwards, 7999.
        // Mark 1 also names the platform but lies outside the live range.
        ring.next = 1;
        ring.count = 2;
        CarryRidersWithMovingObject(&platform);
        Check(Moved(ring.marks[7999]) && Moved(ring.marks[0]) && Still(ring.marks[1]),
              "Wrapped platform skid ring updated the wrong marks");

        for (SKID_MARK& m : ring.marks) PutMark(m, &platform);
        // In a full ring each mark is live, on both sides of next as well, so only the different
        // owner keeps mark 500 still.
        PutMark(ring.marks[500], &other);
        ring.next = 123;
        ring.count = SKID_MARK_COUNT;
        CarryRidersWithMovingObject(&platform);
        Check(Moved(ring.marks[122]) && Moved(ring.marks[123]) && Moved(ring.marks[501]) && Still(ring.marks[500]),
              "Full platform skid ring lost support ownership");
    } catch (...) {
        gSkidMarks = *saved;
        throw;
    }
    gSkidMarks = *saved;
}

void CheckPlatform()
{
    const float savedDt = gFrameDt;
    CUSTOM_ANIMATION a = Keyframes(1, CUSTOM_MODE_LOOP);
    a.keyframes[0].bones[0].translation = {1, 0, 0};   // one unit along x per second
    CUSTOM_ANIMATION_INSTANCE inst;
    inst.animation = &a;
    inst.elapsed = 0.5;
    WORLD_OBJECT platform{};
    InitRigidBody(&platform.body);
    platform.data = &inst;
    try {
        // Places the platform at x = 0.5 without advancing the clock, so the next call measures a
        // single step from a known pose.
        UpdateCustomAnimatedObject(&platform, false);
        const float x = platform.body.pos.x;
        // A microsecond at one unit per second moves the platform by about 0.000001, which a float
        // near 0.5 can still hold. A tolerance in the pose comparison would swallow the step.
        gFrameDt = 0.000001f;
        UpdateCustomAnimatedObject(&platform, true);
        Check(platform.body.pos.x > x && platform.body.vel.x > 0.5f, "Small platform movement was discarded");

        a.needsTrigger = 1;   // held: the clock stands still
        // Stale visibility and velocities are planted here. The held pose does not change, so the
        // update has to overwrite them before it returns early.
        inst.visible = 0;
        platform.body.vel = {5, 5, 5};
        platform.body.angVel = {1, 1, 1};
        UpdateCustomAnimatedObject(&platform, true);
        VECTOR3 v;
        GetMovingObjectPointVelocity(&platform, &platform.body.pos, &v);
        bool held = inst.visible == 1 && platform.body.vel.x == 0.0f && platform.body.vel.y == 0.0f &&
                    platform.body.vel.z == 0.0f && platform.body.angVel.x == 0.0f && v.x == 0.0f;
        Check(held, "Held platform failed to refresh visibility or stop velocity");
    } catch (...) {
        gFrameDt = savedDt;
        throw;
    }
    gFrameDt = savedDt;
}

} // namespace

void TestCustomAnimations()
{
    // The checks load animation tables of their own: the backdrop's animated
    // objects (the car turntable) go first, as a level unload would take them.
    while (!gAnimatedObjects.empty()) DestroyObject(gAnimatedObjects.back());
    CheckHollendune();
    CheckVisibility();
    CheckTiming();
    CheckSkidRing();
    CheckPlatform();
    std::string frontend = GetFrontendLevelPath();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // path. The name is then appended once more because the loader expects a base path of the form
    // levels/f/f.
    std::string folder = frontend.substr(frontend.find_last_of("/\\") + 1);
    LoadCustomAnimations((frontend + "/" + folder).c_str());
    std::printf("PASS custom animations: real Hollendune petals, visibility inheritance, delay, loops and easing\n");
    std::fflush(stdout);
}
