// The star fixture's small race for the bomb and aura tests: players in the
// game's own slots with a cube body model, the generated content (the bomb's
// sphere, stock model 41, is read from it), and the frame pass run by hand.
// The camera, split-screen, online and world-mesh state the bomb touches is
// put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include "level/models.h"
#include "level/world_file.h"
#include "objects/bomb.h"
#include "objects/car_auras.h"
#include "objects/sparks.h"
#include "physics/body_collision.h"
#include "physics/collision_test_world.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "star_fixture.h"

class AuraFixture : public StarFixture {
protected:
    void SetUp() override {
        StarFixture::SetUp();
        InstallObjectTypeTable();   // the weapon fixture counts rows 20 and 28; these tests run them
        ResetSparks();
        ResetCameras();
        std::memset(gCarPairHits, 0, sizeof gCarPairHits);
        savedMeshes_ = gWorldMeshes;
        savedMeshCount_ = gWorldMeshCount;
        savedBackground_ = gBackgroundRaceActive;
        std::memcpy(savedSplitCameras_, gSplitListenerCameras, sizeof savedSplitCameras_);
        savedPresentation_ = ks::gPresentationRandom.state;
        gWorldMeshes = nullptr;
        gWorldMeshCount = 0;
        gBackgroundRaceActive = 0;
        gReplayApplyingState = false;
        gFrameDt = kDt;
        FreeCollisionGrid();
        FreeWorldPolys();
    }
    void TearDown() override {
        DestroyAllObjects();
        FreeCollisionGrid();
        FreeWorldPolys();
        std::memset(gCarPairHits, 0, sizeof gCarPairHits);
        gWorldMeshes = savedMeshes_;
        gWorldMeshCount = savedMeshCount_;
        gBackgroundRaceActive = savedBackground_;
        std::memcpy(gSplitListenerCameras, savedSplitCameras_, sizeof savedSplitCameras_);
        ks::gPresentationRandom.state = savedPresentation_;
        gReplayApplyingState = false;
        ResetCameras();
        ResetSparks();
        StarFixture::TearDown();
        ReleaseObjectModels();
    }

    // A car in slot `index`, its draw position its body position, its aerial 10 long.
    PLAYER_SLOT* Car(int32_t index, int32_t type, VECTOR3 at = {0, -100, 0}) {
        PLAYER_SLOT* p = AddSlot(index, type, at);
        p->car.bodyModelPos = at;
        p->car.stunTime = STUN_IDLE;
        p->car.aerial.aerialSectionLength = 10.0f;
        p->body->body.mass = 2.0f;
        return p;
    }
    static void MoveTo(PLAYER_SLOT* p, VECTOR3 at) {
        MoveCar(p, at);
        p->car.bodyModelPos = at;
    }
    static WORLD_OBJECT* Make(int32_t type, PLAYER_SLOT* p, int32_t word = 0) {
        const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, word);
        return CreateObject(&p->body->body.pos, &p->body->body.matrix, type, &record);
    }
    // Every active object's onFrame, as the per-frame pass calls them.
    static void FramePass() {
        for (WORLD_OBJECT* o = gObjectList; o;) {
            WORLD_OBJECT* next = o->next;
            if (o->onFrame) o->onFrame(o);
            o = next;
        }
    }
    static WORLD_OBJECT* FindOwned(int32_t type, const PLAYER_SLOT* owner) {
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->type == type && o->owner == owner) return o;
        return nullptr;
    }
    static void Touch(const PLAYER_SLOT* a, const PLAYER_SLOT* b) {
        const int32_t i = std::min(a->index, b->index), j = std::max(a->index, b->index);
        gCarPairHits[i * PLAYER_SLOT_COUNT + j] = 1;
    }

    static constexpr float kDt = 1.0f / 64.0f;   // exact in binary: the timers add up without drift

private:
    WORLD_MESH* savedMeshes_ = nullptr;
    int32_t savedMeshCount_ = 0;
    int32_t savedBackground_ = 0;
    CAMERA* savedSplitCameras_[4] = {};
    uint32_t savedPresentation_ = 0;
};
