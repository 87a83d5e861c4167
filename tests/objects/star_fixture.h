// The weapon fixture's small race for the star tests, on the generated
// content (the star's stock model 62 is read from it), with players in the
// game's own slots (the carried star names its previous carrier by slot) and
// the progress, Battle Tag and split-screen state the stars touch put back
// afterwards.
#pragma once
#include "physics/player_list_fixture.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/models.h"
#include "objects/battle_star.h"
#include "objects/objects_services.h"
#include "objects/star_pickup.h"
#include "online/online_services.h"
#include "race/progress_flags.h"
#include "race/race_overlays.h"
#include "race/race_fixture.h"
#include "race/race_services.h"
#include "test_support.h"
#include "weapon_fixture.h"

// Puts each test into a small known race state and takes it back out. SetUp enters the generated
// content folder, starts the base fixture, snapshots the globals into SAVED and only then presets
// them; TearDown destroys the objects, frees the star model, restores the snapshot and leaves the
// folder last. In between, tests add cars with AddSlot, shift them with MoveCar and get stars from
// MakeStar or PlacedStar. The cars share the one cube model, which the fixture owns.
class StarFixture : public WeaponFixture {
protected:
    void SetUp() override {
        ASSERT_FALSE(kstest::GeneratedContent().empty()) << "the content generator did not run";
        dir_ = std::make_unique<kstest::ScopedCurrentDir>(kstest::GeneratedContent());
        WeaponFixture::SetUp();
        // Constructing SAVED is what takes the snapshot, so this has to stay ahead of the first
        // assignment below.
        saved_ = std::make_unique<SAVED>();
        std::memset(gFinishTable, 0, sizeof gFinishTable);
        gStarProgress = STAR_PROGRESS{};
        gPendingUnlockMessage = UNLOCK_MESSAGE_NONE;
        gPracticeStarBlinkMs = 0;
        gStockProgressActive = 1;
        gBattleStarObject = nullptr;
        gSplitRaceActive = 0;
        gOnlineSessionActive = false;
        gOnlineIsHost = false;
        gStarCount = 0;
        gRaceTimeMs = 5000;
        gFrameMs = 16;
        gRealFrameMs = 16;
        gFrameDt = 0.016f;
        gSession.paused = 0;
        gSession.pickups = 1;
        gSession.levelIndex = 15;
        for (int32_t level : kCupLevels) *GetLevelProgressFlags(level) = 0;
    }
    void TearDown() override {
        // Objects go first, while the model they use is still loaded and the slots that car bodies
        // name as owner are still filled.
        DestroyAllObjects();
        gBattleStarObject = nullptr;
        // The star model the stars took, freed as the level unload frees it.
        for (OBJECT_MODEL& om : gObjectModels)
            if (om.id == STAR_STOCK_MODEL) {
                FreeModels(&om.model, 1);
                // With id -1 the slot no longer claims to hold the star model whose memory was
                // just released.
                om.id = -1;
            }
        saved_->Restore();
        WeaponFixture::TearDown();
        dir_.reset();
    }

    // A player in slot `index` of gPlayerSlots, appended to gPlayerList, its
    // body a pool object at `at`; its car body model a 40-unit cube.
    PLAYER_SLOT* AddSlot(int32_t index, int32_t type, VECTOR3 at = {0, 0, 0}) {
        // The slot is wiped in place. Tests that add slot 0 again in a loop empty gPlayerList
        // first, so no listed player is overwritten.
        PLAYER_SLOT* p = &gPlayerSlots[index];
        *p = PLAYER_SLOT{};
        p->index = index;
        p->type = type;
        p->heldWeapon = WEAPON_NONE;
        p->battleTimeLeftMs = 120000;
        const OBJECT_INIT_RECORD none{};
        RegisterObjectType(26, InitInertObject, 0);
        // The body is created as type 26, registered just above with InitInertObject; the car-body
        // type and the owner are written in once the object exists.
        p->body = CreateObject(&at, &gIdentityMatrix, 26, &none);
        EXPECT_NE(p->body, nullptr);
        p->body->type = OBJECT_TYPE_CAR_BODY;
        p->body->owner = p;
        p->body->body.bodyCollide = 1;
        p->car.body = p->body;
        p->modelSet.bodyModel = &cube_.model;
        p->car.modelSet = &p->modelSet;
        PlaceCarBox(p, at);
        // Players join the list in the order of the calls, which the tests about the first car of
        // the list depend on.
        AppendToPlayerList(p);
        return p;
    }
    static void MoveCar(PLAYER_SLOT* p, VECTOR3 at) {
        p->body->body.pos = at;
        PlaceCarBox(p, at);
    }

    // A level star (row 50) at a point; null when its init refuses it.
    static WORLD_OBJECT* MakeStar(VECTOR3 at, int32_t practice = 0) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(practice, 0, 0, 0);
        return CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_STAR, &record);
    }
    // A star placed in play as the race load places it.
    static WORLD_OBJECT* PlacedStar(VECTOR3 at, int32_t index = 0, int32_t practice = 0) {
        WORLD_OBJECT* star = MakeStar(at, practice);
        // A refused star is passed on as null without being placed. A star that skips this step
        // stays STAR_INACTIVE.
        if (star) PlaceStarAtHome(star, index);
        return star;
    }
    // Only compares addresses, so it accepts a pointer to a destroyed object. The pool can reuse a
    // freed record, so ask before creating another object.
    static bool IsAlive(const WORLD_OBJECT* o) {
        for (const WORLD_OBJECT* p = gObjectList; p; p = p->next)
            if (p == o) return true;
        return false;
    }
    static int32_t CountType(int32_t type) {
        int32_t n = 0;
        for (const WORLD_OBJECT* p = gObjectList; p; p = p->next) n += p->type == type;
        return n;
    }

    static constexpr int32_t kCupLevels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20};

private:
    // A closed cube of half size 20 about the origin: 8 vertices, 6 quads.
    struct Cube {
        MODEL model{};
        MODEL_VERTEX vertices[8]{};
        MODEL_POLY polys[6]{};
        uint32_t colours[6][4]{};
        Cube() {
            for (int i = 0; i < 8; ++i) {
                // Bits 0, 1 and 2 of the index pick the sign of x, y and z: vertex 5 (binary 101)
                // is at (20, -20, 20).
                vertices[i].pos[0] = i & 1 ? 20.0f : -20.0f;
                vertices[i].pos[1] = i & 2 ? 20.0f : -20.0f;
                vertices[i].pos[2] = i & 4 ? 20.0f : -20.0f;
            }
            // Neighbouring corners in a row differ in one bit, so each quad runs round its rim and
            // does not cross itself.
            const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
            for (int f = 0; f < 6; ++f) {
                polys[f].texture = -1;
                for (int k = 0; k < 4; ++k) polys[f].v[k] = &vertices[faces[f][k]];
                for (uint32_t& c : colours[f]) c = 0xff808080u;
            }
            // The corners lie 20 x sqrt(3) = 34.64 from the centre, so 34.7 encloses them.
            model.radius = 34.7f;
            model.polyCount = 6;
            model.vertexCount = 8;
            // These pointers lead into this same Cube, so a copy would still point at the
            // original's arrays.
            model.polys = polys;
            model.vertices = vertices;
            model.colours = colours;
        }
    };

    struct SAVED {
        STAR_PROGRESS stars = gStarProgress;
        int32_t unlock = gPendingUnlockMessage;
        int32_t blink = gPracticeStarBlinkMs;
        int32_t stockProgress = gStockProgressActive;
        uint8_t split = gSplitRaceActive;
        bool online = gOnlineSessionActive;
        bool host = gOnlineIsHost;
        int32_t starCount = gStarCount;
        uint32_t raceTime = gRaceTimeMs;
        uint32_t frameMs = gFrameMs;
        uint32_t realFrameMs = gRealFrameMs;
        int32_t savedMode = gSavedRaceSetup.gameMode;
        FINISH_ENTRY finish[PLAYER_SLOT_COUNT];
        int32_t flags[std::size(kCupLevels)];
        std::vector<PLAYER_SLOT> slots{gPlayerSlots, gPlayerSlots + PLAYER_SLOT_COUNT};
        SAVED() {
            std::memcpy(finish, gFinishTable, sizeof finish);
            for (size_t i = 0; i < std::size(kCupLevels); ++i) flags[i] = *GetLevelProgressFlags(kCupLevels[i]);
        }
        // A global that a new test changes needs both a member above, read at construction, and a
        // line here.
        void Restore() const {
            gStarProgress = stars;
            gPendingUnlockMessage = unlock;
            gPracticeStarBlinkMs = blink;
            gStockProgressActive = stockProgress;
            gSplitRaceActive = split;
            gOnlineSessionActive = online;
            gOnlineIsHost = host;
            gStarCount = starCount;
            gRaceTimeMs = raceTime;
            gFrameMs = frameMs;
            gRealFrameMs = realFrameMs;
            gSavedRaceSetup.gameMode = savedMode;
            std::memcpy(gFinishTable, finish, sizeof finish);
            for (size_t i = 0; i < std::size(kCupLevels); ++i) *GetLevelProgressFlags(kCupLevels[i]) = flags[i];
            std::copy(slots.begin(), slots.end(), gPlayerSlots);
        }
    };
    Cube cube_;
    // Held by pointer because both objects act in their constructors, at a chosen point of SetUp.
    std::unique_ptr<kstest::ScopedCurrentDir> dir_;
    std::unique_ptr<SAVED> saved_;
};
