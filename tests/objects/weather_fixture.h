// The sky, weather and water-object tests' state: the spark and effect view
// (eye at the origin looking along +z, focal length 512), an object pool with
// the built-in type table, a game sound system with the event log on, the eight cameras and the split-screen race
// globals, all put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "../audio/game_sound_system.h"
#include "level/models.h"
#include "objects/object_types.h"
#include "objects/world_object.h"
#include "physics/force_fields.h"
#include "race/cameras.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "scene/dynamic_lights.h"
#include "scene/view_state.h"
#include "spark_fixture.h"

namespace kstest {

class ObjectWorldTest : public SparkTest {
protected:
    void SetUp() override
    {
        SparkTest::SetUp();
        std::memcpy(savedTypes_, gObjectTypes, sizeof savedTypes_);
        std::memcpy(savedCameras_, gCameras, sizeof savedCameras_);
        std::memcpy(savedLights_, gLights, sizeof savedLights_);
        std::memset(gLights, 0, sizeof gLights);
        savedCurrent_ = gCurrentCamera;
        savedRocket_ = gRocketCamera;
        savedViewPlayer_ = gViewPlayer;
        savedGravity_ = gWobbledGravityDir;
        savedSplitCount_ = gSplitPlayerCount;
        savedBackground_ = gBackgroundRaceActive;
        std::memcpy(savedSplitCameras_, gSplitListenerCameras, sizeof savedSplitCameras_);
        InstallObjectTypeTable();
        ASSERT_EQ(InitObjectPool(), 1);
        for (CAMERA& c : gCameras) c = CAMERA{};
        gCameras[0].inUse = 1;
        gCameras[0].matrix = gIdentityMatrix;
        gCurrentCamera = &gCameras[0];
        gRocketCamera = nullptr;
        gViewPlayer = nullptr;
        gWobbledGravityDir = {0.0f, 1.0f, 0.0f};
        gSplitPlayerCount = 0;
        gBackgroundRaceActive = 0;
        for (CAMERA*& c : gSplitListenerCameras) c = nullptr;
        sound_.emplace();   // the event log hears every sound
    }
    void TearDown() override
    {
        if (gObjectPool) DestroyAllObjects();
        ReleaseObjectModels();
        sound_.reset();
        std::memcpy(gObjectTypes, savedTypes_, sizeof savedTypes_);
        std::memcpy(gCameras, savedCameras_, sizeof savedCameras_);
        std::memcpy(gLights, savedLights_, sizeof gLights);
        gCurrentCamera = savedCurrent_;
        gRocketCamera = savedRocket_;
        gViewPlayer = savedViewPlayer_;
        gWobbledGravityDir = savedGravity_;
        gSplitPlayerCount = savedSplitCount_;
        gBackgroundRaceActive = savedBackground_;
        std::memcpy(gSplitListenerCameras, savedSplitCameras_, sizeof savedSplitCameras_);
        SparkTest::TearDown();
    }

    static WORLD_OBJECT* Make(int32_t type, VECTOR3 at, const OBJECT_INIT_RECORD& record,
                              const MATRIX3& m = gIdentityMatrix)
    {
        return CreateObject(&at, &m, type, &record);
    }
    // Every object's onFrame, in list order.
    static void RunFrameHandlers()
    {
        for (WORLD_OBJECT* o = gObjectList; o;) {
            WORLD_OBJECT* next = o->next;
            if (o->onFrame) o->onFrame(o);
            o = next;
        }
    }

    // Events of a sound in the log.
    static int CountSoundEvents(uint32_t sound)
    {
        int n = 0;
        for (const SoundEventRecord& r : gSoundEventLog) n += r.sound == sound;
        return n;
    }

    std::optional<kstest::ScopedGameSound> sound_;

private:
    OBJECT_TYPE savedTypes_[OBJECT_TYPE_COUNT];
    CAMERA savedCameras_[CAMERA_COUNT];
    LIGHT savedLights_[LIGHT_COUNT];
    CAMERA* savedCurrent_ = nullptr;
    CAMERA* savedRocket_ = nullptr;
    PLAYER_SLOT* savedViewPlayer_ = nullptr;
    VECTOR3 savedGravity_{};
    int32_t savedSplitCount_ = 0;
    int32_t savedBackground_ = 0;
    CAMERA* savedSplitCameras_[4] = {};
};

} // namespace kstest
