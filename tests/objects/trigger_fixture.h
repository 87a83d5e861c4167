// Small trigger files for the trigger and piano tests: an object pool with the
// built-in type table, players on gPlayerList whose car bodies are plain pool
// objects (no car is loaded), and .tri files written to a scratch folder and
// loaded through LoadTriggers. Everything it changes is put back afterwards.
#pragma once
#include "physics/player_list_fixture.h"
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/game_sound_system.h"
#include "level/trigger_file_format.h"
#include "objects/object_types.h"
#include "objects/piano.h"
#include "objects/triggers.h"
#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/race_frame.h"
#include "race/session_state.h"
#include "replay/replay_services.h"
#include "scene/effect_polys.h"
#include "test_support.h"

class TriggerFixture : public testing::Test {
protected:
    void SetUp() override {
        std::memcpy(savedTypes_, gObjectTypes, sizeof savedTypes_);
        std::memcpy(savedKinds_, gTriggerKinds, sizeof savedKinds_);
        InstallObjectTypeTable();
        savedSession_ = gSession;
        savedList_ = gPlayerList;
        savedFrame_ = gFrameCounter;
        savedDt_ = gFrameDt;
        savedGhostValid_ = gGhostValid;
        savedGhost_ = gGhostBuffers.stored;
        savedCamera_ = gCurrentCamera;
        gCurrentCamera = nullptr;   // every note is heard
        gPlayerList = nullptr;
        gGhostValid = false;
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gFrameCounter = 500;
        gFrameDt = 1.0f / 64.0f;
        gTranslucentPolyCount = 0;
        ASSERT_EQ(InitObjectPool(), 1);
        sound_.emplace();   // the event log hears every sound
    }
    void TearDown() override {
        FreeTriggers();
        DestroyAllObjects();
        std::memcpy(gObjectTypes, savedTypes_, sizeof savedTypes_);
        std::memcpy(gTriggerKinds, savedKinds_, sizeof savedKinds_);
        gSession = savedSession_;
        gPlayerList = savedList_;
        gCurrentCamera = savedCamera_;
        gFrameCounter = savedFrame_;
        gFrameDt = savedDt_;
        gGhostValid = savedGhostValid_;
        gGhostBuffers.stored = savedGhost_;
        gTranslucentPolyCount = 0;
        for (float& t : gPianoWhiteTimers) t = 0.0f;
        for (float& t : gPianoBlackTimers) t = 0.0f;
        sound_.reset();
    }

    // An axis-aligned trigger box.
    static TRIGGER_FILE_RECORD Box(int32_t kind, int32_t parameter, VECTOR3 centre, VECTOR3 half) {
        return AxisAlignedTriggerRecord(kind, parameter, centre, half);
    }
    static std::string Bytes(const std::vector<TRIGGER_FILE_RECORD>& records) {
        ks::ByteWriter w;
        WriteTriggerFile(w, records);
        return std::string(w.bytes.begin(), w.bytes.end());
    }
    // Writes the bytes as a trigger file and loads it; the file's path.
    std::string LoadBytes(const std::string& bytes) {
        const std::string path = dir_.write("level.tri", bytes).string();
        LoadTriggers(path.c_str());
        return path;
    }
    void Load(const std::vector<TRIGGER_FILE_RECORD>& records) { LoadBytes(Bytes(records)); }

    // A player of a type appended to gPlayerList, its body a pool object at `at`.
    PLAYER_SLOT* AddPlayer(int32_t type, VECTOR3 at = {0, 0, 0}) {
        players_.push_back(std::make_unique<PLAYER_SLOT>());
        PLAYER_SLOT* p = players_.back().get();
        p->index = int32_t(players_.size()) - 1;
        p->type = type;
        p->signIndex = 11;
        const OBJECT_INIT_RECORD none{};
        RegisterObjectType(26, InitInertObject, 0);
        p->body = CreateObject(&at, &gIdentityMatrix, 26, &none);
        EXPECT_NE(p->body, nullptr);
        p->body->type = OBJECT_TYPE_CAR_BODY;
        p->body->owner = p;
        p->car.body = p->body;
        AppendToPlayerList(p);
        return p;
    }
    static void MoveTo(PLAYER_SLOT* p, VECTOR3 at) { p->body->body.pos = at; }
    // One race frame of the trigger pass.
    static void Frame() {
        ++gFrameCounter;
        UpdateTriggers();
    }

    kstest::ScratchDir dir_;
    std::vector<std::unique_ptr<PLAYER_SLOT>> players_;
    std::optional<kstest::ScopedGameSound> sound_;

private:
    OBJECT_TYPE savedTypes_[OBJECT_TYPE_COUNT];
    TRIGGER_KIND savedKinds_[TRIGGER_KIND_COUNT];
    SESSION_STATE savedSession_;
    PLAYER_SLOT* savedList_ = nullptr;
    CAMERA* savedCamera_ = nullptr;
    uint32_t savedFrame_ = 0;
    float savedDt_ = 0;
    bool savedGhostValid_ = false;
    GHOST_INFO* savedGhost_ = nullptr;
};
