// The animated scenery tests' state: the weapon fixture's pool, type table,
// lights and sound log, plus the object models, sparks, force fields, both
// random streams, the camera's visibility mask and a replay recording, all
// put back afterwards. Objects are made upright at a point.
#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "level/models.h"
#include "level/visiboxes.h"
#include "objects/object_frame.h"
#include "objects/sparks.h"
#include "physics/force_fields.h"
#include "platform/random.h"
#include "replay/replay_sounds.h"
#include "spark_fixture.h"
#include "weapon_fixture.h"

class AnimatedSceneryFixture : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        savedPresentation_ = ks::gPresentationRandom.state;
        savedCameraMask_ = gCameraVisiboxMask;
        kstest::ResetSparkGlobals();
        gWallTimeMs = 0;
        gReplaySoundEvents.clear();
    }
    void TearDown() override {
        DestroyAllObjects();
        ResetSparks();
        ResetForceFields();
        ReleaseObjectModels();
        gReplayRecording = false;
        gReplaySoundEvents.clear();
        gCameraVisiboxMask = savedCameraMask_;
        ks::gPresentationRandom.state = savedPresentation_;
        WeaponFixture::TearDown();
    }
    static WORLD_OBJECT* Make(int32_t type, VECTOR3 at, std::initializer_list<int32_t> params = {},
                              const MATRIX3& m = gIdentityMatrix) {
        int32_t p[4] = {};
        int k = 0;
        for (int32_t v : params) p[k++] = v;
        const OBJECT_INIT_RECORD record = LevelObjectRecord(p[0], p[1], p[2], p[3]);
        return CreateObject(&at, &m, type, &record);
    }
    template <typename T> static T* Data(WORLD_OBJECT* o) { return static_cast<T*>(o->data); }
    // Frames of the object's onFrame, marked drawn (or not) before each, as
    // the draw pass would leave it.
    static void Frames(WORLD_OBJECT* o, int n, float dt, bool drawn) {
        gFrameDt = dt;
        for (int i = 0; i < n; ++i) {
            if (drawn) o->renderFlags |= OBJECT_RENDER_DRAWN;
            else o->renderFlags &= ~OBJECT_RENDER_DRAWN;
            gWallTimeMs += uint32_t(std::lround(dt * 1000.0f));
            o->onFrame(o);
        }
    }
    static MATRIX3 Turned(MATRIX3 m, const MATRIX3& r) {
        TurnMatrix(&m, r);
        return m;
    }
    static int FramesFor(float seconds, float dt) { return int(std::lround(seconds / dt)); }
    // The angle of the rotation from a to b, in turns (0..0.5).
    static float TurnsBetween(const MATRIX3& a, const MATRIX3& b) {
        float trace = 0;
        for (int i = 0; i < 3; ++i) trace += DotProduct(MatrixRow(a, i), MatrixRow(b, i));
        return GuardedAcos(std::fmax(-1.0f, std::fmin(1.0f, (trace - 1.0f) * 0.5f))) / kTwoPi;
    }
    static bool MatrixNear(const MATRIX3& a, const MATRIX3& b, float eps) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= eps)) return false;
        return true;
    }
    static bool Finite(const MATRIX3& m) {
        for (const auto& row : m.m)
            for (float v : row)
                if (!std::isfinite(v)) return false;
        return true;
    }

private:
    uint32_t savedPresentation_ = 0;
    uint64_t savedCameraMask_ = 0;
};
