// A flat floor with gravity and the small test car of car_test_world.h with
// the box hull of the car collision tests (half sizes 40, 12, 55, a sphere of
// radius 10 in each corner), for the tests of the car controls and of the
// car's righting and respawn moves.
// Cars are made as local or CPU players; Script() installs the scripted
// control source of car_test_world.h, so that a test drives a car through
// ProcessPlayerControls as a player would. Every global the controls read is
// put back after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/sound_events.h"
#include "devtools/devtools_services.h"
#include "frontend/frontend_services.h"
#include "frontend/player_settings_values.h"
#include "frontend/screen_fade.h"
#include "level/level_info.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/car_controls.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/rigid_body.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/cameras.h"
#include "race/race_clock.h"
#include "race/session_state.h"
#include "replay/replay_services.h"
#include "replay/replay_sounds.h"
#include "vehicle/car_info.h"
#include "car_test_world.h"
#include "collision_test_world.h"
#include "test_support.h"

namespace cartest {

class ControlsWorld : public CarWorld {
protected:
    void SetUp() override
    {
        SetUpCarWorld(PHYSICS_MODE_ARCADE, true);
        gFrameMs = 8;
        gStepRemainderMs = 0;
        gCountdownMs = 0;
        gPlaybackStepping = 0;
        gOnlineSessionActive = false;
        gInOnlineRace = false;
        gSplitRaceActive = 0;
        gNoclipEnabled = gFreecamEnabled = false;
        gCheatWeapons = 0;
        gCheatWeaponIndex = 0;
        gBattleStarObject = nullptr;
        gReplayRecording = false;
        gReplaySoundEvents.clear();
        gCurrentCamera = nullptr;
        gScreenFadeMode = SCREEN_FADE_IN_DONE;
        gScreenFadeAmount = 1.2f;
        for (LocalInputState& r : gLocalInputs) r = LocalInputState{};
        gPlayerSettings.yaw_feedback_steering = 0;
        SelectAiProfile(0);
        for (SCRIPTED_INPUT& s : script) s = {};
        gRaceClockMs = 0;
        coltest::AddGravity();
        coltest::LoadLevel({coltest::Floor(-20000, 20000, -20000, 20000, 0)}, 2048.0f);
    }
    void TearDown() override
    {
        CarWorld::TearDown();
        gRaceClockMs = saved_.raceClockMs;
        gStepRemainderMs = saved_.stepRemainder;
        gCountdownMs = saved_.countdownMs;
        gPlaybackStepping = saved_.playbackStepping;
        gOnlineSessionActive = saved_.online;
        gInOnlineRace = saved_.inOnlineRace;
        gOnlineMode = saved_.onlineMode;
        gSplitRaceActive = saved_.splitRace;
        gNoclipEnabled = saved_.noclip;
        gFreecamEnabled = saved_.freecam;
        gCheatWeapons = saved_.cheatWeapons;
        gCheatWeaponIndex = saved_.cheatWeaponIndex;
        gBattleStarObject = saved_.battleStar;
        gReplayRecording = saved_.replayRecording;
        gReplaySoundEvents.clear();
        gCurrentCamera = saved_.camera;
        gScreenFadeMode = saved_.fadeMode;
        gScreenFadeAmount = saved_.fadeAmount;
        for (int i = 0; i < 4; ++i) gLocalInputs[i] = saved_.inputs[i];
        gPlayerSettings = saved_.settings;
        gAiProfile = saved_.profile;
    }

    // A car on its wheels at rest on the floor (or placed as given).
    PLAYER_SLOT* AddCar(int32_t type = PLAYER_LOCAL, VECTOR3 at = {0, -kWheelBottom, 0},
                        const MATRIX3& m = gIdentityMatrix)
    {
        PLAYER_SLOT* p = CreatePlayer(type, type == PLAYER_LOCAL ? 1 : 2, 0, &at, &m);
        EXPECT_NE(p, nullptr);
        return p;
    }
    // The slot takes its input from `script` from now on.
    static void Script(PLAYER_SLOT* p) { p->readControls = ScriptedControls; }
private:
    struct SAVED {
        uint32_t raceClockMs = gRaceClockMs;
        uint32_t stepRemainder = gStepRemainderMs;
        int32_t countdownMs = gCountdownMs;
        int32_t playbackStepping = gPlaybackStepping;
        bool online = gOnlineSessionActive;
        bool inOnlineRace = gInOnlineRace;
        int32_t onlineMode = gOnlineMode;
        uint8_t splitRace = gSplitRaceActive;
        bool noclip = gNoclipEnabled;
        bool freecam = gFreecamEnabled;
        int32_t cheatWeapons = gCheatWeapons;
        int32_t cheatWeaponIndex = gCheatWeaponIndex;
        WORLD_OBJECT* battleStar = gBattleStarObject;
        bool replayRecording = gReplayRecording;
        CAMERA* camera = gCurrentCamera;
        int fadeMode = gScreenFadeMode;
        float fadeAmount = gScreenFadeAmount;
        LocalInputState inputs[4] = {gLocalInputs[0], gLocalInputs[1], gLocalInputs[2], gLocalInputs[3]};
        PLAYER_SETTINGS_VALUES settings = gPlayerSettings;
        const AI_DIFFICULTY_PROFILE* profile = gAiProfile;
    };
    SAVED saved_;
};

} // namespace cartest
