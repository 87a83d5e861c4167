// A small race for the weapon and pickup tests: an object pool with the
// built-in type table, players on gPlayerList whose car bodies are plain pool
// objects (no car is loaded), and stand-in inits for the weapon types the
// tests count. Everything it changes is put back afterwards.
#pragma once
#include "physics/player_list_fixture.h"
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "audio/audio_services.h"
#include "audio/game_sound_system.h"
#include "audio/sound_events.h"
#include "objects/object_types.h"
#include "objects/pickups.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "race/race_load.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "scene/dynamic_lights.h"

// Gives a test a clean object pool, pickup table and player list, and a record of what its shots
// create. SetUp copies the globals before it overwrites them; TearDown destroys the objects first,
// while the types, lists and lights they were made with still stand, and then puts the copies
// back. In between, a test adds players, fires weapons or places pickups, steps the pickup table
// with Run, and reads the outcome from created_, gPickups or the sound log.
class WeaponFixture : public testing::Test {
protected:
    void SetUp() override {
        std::memcpy(savedTypes_, gObjectTypes, sizeof savedTypes_);
        InstallObjectTypeTable();
        savedSession_ = gSession;
        savedEntries_ = gRaceSetup.entryCount;
        savedList_ = gPlayerList;
        savedView_ = gViewPlayer;
        savedCamera_ = gCurrentCamera;
        savedDt_ = gFrameDt;
        savedWall_ = gWallTimeMs;
        savedRandom_ = ks::gGameplayRandom.state;
        std::memcpy(savedLights_, gLights, sizeof savedLights_);
        std::memset(gLights, 0, sizeof gLights);
        gPlayerList = nullptr;
        gViewPlayer = nullptr;
        gCurrentCamera = nullptr;
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gRaceSetup.entryCount = 4;
        ASSERT_EQ(InitObjectPool(), 1);
        ResetPickups();
        BuildPickupWeights();
        created_.clear();
        // These replace rows of the table installed above, so they must come after it. An init
        // that returns 0 refuses the object: the creation is recorded but nothing stays in the
        // pool.
        RegisterObjectType(20, CountCreation, 0);
        RegisterObjectType(19, CountCreation, 0);
        RegisterObjectType(28, CountCreation, 0);
        sound_.emplace();   // the event log hears every sound
    }
    void TearDown() override {
        DestroyAllObjects();
        ResetPickups();
        std::memcpy(gObjectTypes, savedTypes_, sizeof savedTypes_);
        gSession = savedSession_;
        gRaceSetup.entryCount = savedEntries_;
        gPlayerList = savedList_;
        gViewPlayer = savedView_;
        gCurrentCamera = savedCamera_;
        gFrameDt = savedDt_;
        gWallTimeMs = savedWall_;
        ks::gGameplayRandom.state = savedRandom_;
        std::memcpy(gLights, savedLights_, sizeof gLights);
        // Not saved in SetUp, just cleared: a global pulse leaves it at 0.5.
        gPulseFlashTime = 0.0f;
        sound_.reset();
    }

    // A player of a type on gPlayerList (appended), its body a pool object at `at`.
    PLAYER_SLOT* AddPlayer(int32_t type, VECTOR3 at = {0, 0, 0}) {
        players_.push_back(std::make_unique<PLAYER_SLOT>());
        PLAYER_SLOT* p = players_.back().get();
        p->index = int32_t(players_.size()) - 1;
        p->type = type;
        p->heldWeapon = WEAPON_NONE;
        const OBJECT_INIT_RECORD none{};
        RegisterObjectType(26, InitInertObject, 0);
        p->body = CreateObject(&at, &gIdentityMatrix, 26, &none);
        EXPECT_NE(p->body, nullptr);
        // Made as inert type 26 and relabelled afterwards, so no car init runs and no model is
        // needed.
        p->body->type = OBJECT_TYPE_CAR_BODY;
        p->body->owner = p;
        // The shove test's expected impulse of 2000 rests on this mass.
        p->body->body.mass = 2.0f;
        p->car.body = p->body;
        PlaceCarBox(p, at);
        AppendToPlayerList(p);
        return p;
    }
    // The box is in world coordinates and does not follow the body, so a test that moves a car
    // must call this again.
    static void PlaceCarBox(PLAYER_SLOT* p, VECTOR3 at) {
        p->car.carBox = BOUND_BOX{at.x - 40, at.x + 40, at.y - 30, at.y + 10, at.z - 60, at.z + 60};
    }
    // A dormant level pickup at a point, as row 30 places it.
    static PICKUP_SLOT* PlaceLevelPickup(VECTOR3 at) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(0, 0, 0, 0);
        EXPECT_EQ(CreateObject(&at, &gIdentityMatrix, 30, &record), nullptr);
        // Searches downward, so it finds the highest level slot in use; that is the new pickup as
        // long as slots fill upward.
        for (int32_t i = PICKUP_LEVEL_SLOTS - 1; i >= 0; --i)
            if (gPickups[i].state != PICKUP_FREE) return &gPickups[i];
        return nullptr;
    }
    // Steps the pickup table by `seconds` in frames of dt.
    static void Run(float seconds, float dt = 1.0f / 60.0f) {
        gFrameDt = dt;
        // The slack stops rounding in t from adding a frame: one second at 1/60 gives 60 updates.
        // The wall clock gains 16 ms a frame whatever dt is.
        for (float t = 0; t < seconds - 1e-4f; t += dt) {
            gWallTimeMs += 16;
            UpdatePickups();
        }
    }
    static int32_t SoundCount(uint32_t sound) {
        int32_t n = 0;
        for (const SoundEventRecord& e : gSoundEventLog) n += e.sound == sound;
        return n;
    }
    static int32_t CountCreation(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record) {
        created_.push_back({object->type, record->player, record->word});
        return 0;
    }
    struct Creation {
        int32_t type;
        PLAYER_SLOT* player;
        int32_t word;
    };
    // Static because CountCreation is a plain function in the type table; SetUp clears it between
    // tests.
    static inline std::vector<Creation> created_;
    // Held by pointer so that slot addresses survive growth of the vector; the player list and the
    // bodies' owner fields keep them.
    std::vector<std::unique_ptr<PLAYER_SLOT>> players_;

private:
    OBJECT_TYPE savedTypes_[OBJECT_TYPE_COUNT];
    SESSION_STATE savedSession_;
    int32_t savedEntries_ = 0;
    PLAYER_SLOT* savedList_ = nullptr;
    PLAYER_SLOT* savedView_ = nullptr;
    CAMERA* savedCamera_ = nullptr;
    float savedDt_ = 0;
    uint32_t savedWall_ = 0;
    uint32_t savedRandom_ = 0;
    LIGHT savedLights_[LIGHT_COUNT];
    std::optional<kstest::ScopedGameSound> sound_;
};
