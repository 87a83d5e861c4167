// The race load and teardown on the generated content: what a loaded race
// holds, what a failed or freed one leaves, the start of each mode, and the
// end requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ai/route_data.h"
#include "audio/audio_services.h"
#include "audio/game_sound_system.h"
#include "audio/sound_events.h"
#include "online/online_services.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/level_table.h"
#include "level/models.h"
#include "level/track_instances.h"
#include "level/world_file.h"
#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_overlays.h"
#include "replay/replay_services.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_pass_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"
#include "race/race_fixture.h"

namespace {

using kstest::RaceFixture;

// Held and Released tell a car's state from the move handler its body runs: MoveCarHeld while it
// is held, the handler kept in savedMove once it is let go. A slot without a body is neither, so a
// test that expects either one to be true also proves that the body exists.
bool Held(const PLAYER_SLOT* p) { return p->body && p->body->onMove == MoveCarHeld; }
// Compares with savedMove, not with MoveCar itself. The two answers exclude each other only while
// savedMove is not MoveCarHeld, which the first load test pins down by checking savedMove against
// MoveCar.
bool Released(const PLAYER_SLOT* p) { return p->body && p->body->onMove == p->body->savedMove; }

// Compares the four hook pointers one by one. A hook added to the struct has to be added here too,
// or a difference in it goes unnoticed by the load and teardown checks.
bool SameHooks(const WORLD_PASS_HOOKS& a, const WORLD_PASS_HOOKS& b) {
    return a.lightWorldMesh == b.lightWorldMesh && a.drawWorldInstances == b.drawWorldInstances &&
           a.runWorldRenderCallbacks == b.runWorldRenderCallbacks &&
           a.countLightsOnWorldMesh == b.countLightsOnWorldMesh;
}

// Nothing of a race, its level or its world is left.
void ExpectNothingLoaded() {
    // Both flags have to be down. gRaceLoaded marks a finished load, while a load that broke off
    // leaves gRaceLoading at 1 until FreeRace runs, so checking one alone would miss the failed
    // case.
    EXPECT_EQ(gRaceLoaded, 0);
    EXPECT_EQ(gRaceLoading, 0);
    EXPECT_EQ(gPlayerList, nullptr);
    EXPECT_EQ(gPlayerCount, 0);
    EXPECT_EQ(gObjectList, nullptr);
    EXPECT_EQ(gObjectCount, 0);
    EXPECT_EQ(gWorldPolys, nullptr);
    EXPECT_EQ(gWorldPolyCount, 0);
    EXPECT_TRUE(gInstanceCollPolys.empty());
    EXPECT_EQ(gCollisionGrid.cells, nullptr);
    EXPECT_EQ(gWorldMeshes, nullptr);
    EXPECT_EQ(gWorldMeshCount, 0);
    EXPECT_EQ(gTrackInstanceCount, 0);
    EXPECT_EQ(gAiZoneCount, 0);
    EXPECT_EQ(gPositionNodeCount, 0);
    EXPECT_EQ(gViewPlayer, nullptr);
    EXPECT_EQ(gCurrentCamera, nullptr);
    EXPECT_EQ(gRaceWorldHolder, nullptr);
    // A value-initialised hook set has null pointers, so this says that the world pass no longer
    // calls into the race.
    EXPECT_TRUE(SameHooks(gWorldPassHooks, WORLD_PASS_HOOKS{}));
    for (const MODEL& m : gCountdownModels) EXPECT_EQ(m.block, nullptr);
}

// --- A loaded race ----------------------------------------------------------------------

class RaceLoadTest : public RaceFixture {};

TEST_F(RaceLoadTest, SingleRaceOfEightCarsLoadsHeldOnTheGridAndFreesClean) {
    SetUpRace(GAME_MODE_SINGLE_RACE);
    // The loop below indexes the setup's entries and the player list side by side, so the sizes of
    // both are asserted before it runs.
    ASSERT_EQ(gRaceSetup.entryCount, 8);
    ASSERT_EQ(LoadRace(), "");

    EXPECT_EQ(gRaceLoaded, 1);
    EXPECT_EQ(gRaceLoading, 0);
    EXPECT_EQ(gRaceWorldHolder, holder_);
    const std::vector<PLAYER_SLOT*> players = Players();
    ASSERT_EQ(players.size(), 8u);
    EXPECT_EQ(gPlayerCount, 8);
    ASSERT_NE(gViewPlayer, nullptr);
    // The player list comes in the order of the grid entries, so localEntry finds the local player
    // in both.
    EXPECT_EQ(gViewPlayer, players[gRaceSetup.localEntry]);
    EXPECT_STREQ(gViewPlayer->playerName, "Tester");
    EXPECT_EQ(gViewPlayer->type, PLAYER_LOCAL);
    for (size_t i = 0; i < players.size(); ++i) {
        SCOPED_TRACE(i);
        const GRID_ENTRY& entry = gRaceSetup.entries[i];
        const PLAYER_SLOT* p = players[i];
        EXPECT_TRUE(Held(p));
        // A held car already carries its driving handler in savedMove. That is what lets the start
        // release it without knowing which kind of car it is.
        EXPECT_EQ(p->body->savedMove, MoveCar);
        EXPECT_EQ(p->type, entry.kind);
        EXPECT_EQ(p->car.carInfoIndex, entry.car);
        EXPECT_STREQ(p->playerName, entry.name);
        VECTOR3 position;
        MATRIX3 orientation;
        // The place follows from the entry's gridSlot, not from its index in the list, so an entry
        // keeps its slot whatever its position in the setup. Only x and z are compared; the height
        // is left out.
        GetGridPosition(entry.gridSlot, &position, &orientation);
        EXPECT_NEAR(p->body->body.pos.x, position.x, 0.01f);
        EXPECT_NEAR(p->body->body.pos.z, position.z, 0.01f);
    }
    EXPECT_EQ(gCountdownMs, 5000);
    // The end is a point on the wall clock, not a duration: with the wall clock at 20000 it is
    // 25000. The time left is always worked out from it, so nothing may move the wall clock
    // between the load and this check.
    EXPECT_EQ(gCountdownEndMs, static_cast<int32_t>(gWallTimeMs) + 5000);
    EXPECT_EQ(gRaceTimingActive, 1);
    EXPECT_EQ(gRaceClockMs, 0u);
    ASSERT_NE(gCurrentCamera, nullptr);
    EXPECT_EQ(gCurrentCamera->target, gViewPlayer->body);

    // The level: its world with the race's hooks, its collision and routes,
    // the start from its information file, the overlays.
    EXPECT_GT(gWorldMeshCount, 0);
    // Shows that the load installed the race's own hooks; ExpectNothingLoaded later checks that
    // the teardown took them out again.
    EXPECT_TRUE(SameHooks(gWorldPassHooks, gRaceWorldPassHooks));
    EXPECT_GT(gWorldPolyCount, 0);
    EXPECT_NE(gCollisionGrid.cells, nullptr);
    EXPECT_GT(gPositionNodeCount, 0);
    EXPECT_EQ(gStartPos.x, gLevelInfo.STARTPOS.x);
    EXPECT_EQ(gStartAngle, gLevelInfo.STARTROT);
    EXPECT_EQ(gFarPlane, gLevelInfo.FARCLIP);
    for (const MODEL& m : gCountdownModels) EXPECT_NE(m.block, nullptr);
    EXPECT_NE(gTexturePages[80].texture, nullptr);
    EXPECT_NE(gTexturePages[84].texture, nullptr);
    EXPECT_EQ(gResultsMenuTimer, -100);

    FreeRace();
    ExpectNothingLoaded();
    FreeRace();   // a second teardown finds nothing to do
    ExpectNothingLoaded();
}

TEST_F(RaceLoadTest, LoadOverALoadedRaceAndAgainAfterTheFree) {
    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(LoadRace(), "");
    const int32_t meshes = gWorldMeshCount;
    // There is no FreeRace before this second load, so LoadRace has to clear the earlier race
    // itself. If it did not, the eight players and the world meshes would pile up on the old ones
    // instead of giving the same counts.
    ASSERT_EQ(LoadRace(), "");
    EXPECT_EQ(gPlayerCount, 8);
    EXPECT_EQ(gWorldMeshCount, meshes);
    FreeRace();
    ExpectNothingLoaded();
    ASSERT_EQ(LoadRace(), "");
    EXPECT_EQ(gPlayerCount, 8);
    FreeRace();
    ExpectNothingLoaded();
}

TEST_F(RaceLoadTest, EveryRaceDrawsFromItsOwnSeed) {
    SetUpRace(GAME_MODE_SINGLE_RACE);
    gRaceSetup.randomSeed = 1234;
    ASSERT_EQ(LoadRace(), "");
    // The state after the load depends on the seed and on how many numbers the load drew, so
    // comparing it checks both at once.
    const uint32_t first = ks::gGameplayRandom.state;
    ks::gGameplayRandom.Seed(999);   // whatever the frontend drew meanwhile
    ASSERT_EQ(LoadRace(), "");
    EXPECT_EQ(ks::gGameplayRandom.state, first);
    // The third load guards the comparison above: a state that came out the same for every seed
    // would pass that one but fail here.
    gRaceSetup.randomSeed = 1235;
    ASSERT_EQ(LoadRace(), "");
    EXPECT_NE(ks::gGameplayRandom.state, first);
}

TEST_F(RaceLoadTest, SkinsGoIntoTheSlotPagesAndEveryNameKeepsFifteenCharacters) {
    SetUpRace(GAME_MODE_SINGLE_RACE);
    // The letters A to P fill all 16 bytes of the name. The slot has to cut it to 15 and terminate
    // it, so the P is lost and the result ends in O.
    std::memcpy(gRaceSetup.entries[1].name, "ABCDEFGHIJKLMNOP", 16);   // no terminator
    // One flag on the entry has to show up in three places on the slot: outOfPlay itself, control
    // state 2 and a body that no longer collides. Entry 1 is checked as well, to show that the
    // flag stays with its own car.
    gRaceSetup.entries[2].outOfPlay = 1;
    gRaceSetup.entries[3].rosterId = 77;
    ASSERT_EQ(LoadRace(), "");
    const std::vector<PLAYER_SLOT*> players = Players();
    EXPECT_STREQ(players[1]->playerName, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(players[2]->outOfPlay, 1);
    EXPECT_EQ(players[2]->car.controlState, 2);
    EXPECT_EQ(players[2]->body->body.bodyCollide, 0);
    EXPECT_EQ(players[1]->outOfPlay, 0);
    EXPECT_EQ(players[3]->rosterId, 77);
    for (size_t i = 0; i < players.size(); ++i) {
        const GRID_ENTRY& entry = gRaceSetup.entries[i];
        // Each slot owns one page, counted from 64 by the slot's index, so the eight cars use
        // pages 64 to 71 and two cars with the same skin still have a page each.
        const TEXTURE_PAGE& page = gTexturePages[64 + players[i]->index];
        EXPECT_NE(page.texture, nullptr);
        EXPECT_STREQ(page.fileName, GetCarSkinImagePath(entry.car, entry.skin));
    }
}

// The one colour of every polygon of a car's models 0..4; false when they differ or there are none.
bool OneCarColour(const PLAYER_SLOT* p, uint32_t* colour) {
    // True until the first vertex colour has been read. That colour becomes the one that the rest
    // are held against.
    bool first = true;
    for (int32_t m = 0; m < 5; ++m)
        for (const MODEL& lod : p->modelSet.models[m])
            for (int32_t i = 0; i < lod.polyCount; ++i)
                for (int c = 0; c < 4; ++c) {
                    // The result is written as soon as one colour is seen, so *colour can be set
                    // even when the function returns false. A caller has to look at the return
                    // value before relying on it.
                    if (first) *colour = lod.colours[i][c];
                    first = false;
                    if (lod.colours[i][c] != *colour) return false;
                }
    // If no polygon was visited, first is still true and the answer is false. An empty model set
    // therefore cannot pass as a car of one colour.
    return !first;
}

TEST_F(RaceLoadTest, TindrelCarsTakeTheirOwnPagesAndOneColourEach) {
    // The mode draws on these four cars, so a missing one is reported by its number here instead
    // of showing up as a confusing failure further down.
    for (int32_t car = 29; car <= 32; ++car) ASSERT_TRUE(IsCarInstalled(car)) << car;
    gMenuRaceOptions.cars = 30;
    SetUpRace(GAME_MODE_TINDREL_FERRAGO);
    ASSERT_EQ(gRaceSetup.entryCount, 30);
    // The colours are only shown: they come from the presentation stream. The
    // same race loaded after other presentation draws simulates the same (the
    // gameplay stream ends where it did) but shows other colours.
    std::vector<uint32_t> colours[2];
    uint32_t gameplay[2] = {};
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        // Only the presentation stream gets a different seed, 100 and then 101. The gameplay
        // stream is left to LoadRace, so a gameplay draw that depended on presentation would show
        // up in the final comparison.
        ks::gPresentationRandom.Seed(100u + uint32_t(load));
        ASSERT_EQ(LoadRace(), "");
        gameplay[load] = ks::gGameplayRandom.state;
        EXPECT_EQ(gPlayerCount, 30);
        // Here the pages belong to the car types, not to the slots: pages 64 to 67 hold the pages
        // of cars 29 to 32. With 30 cars on the grid, many slots share these four.
        for (int32_t k = 0; k < 4; ++k) EXPECT_STREQ(gTexturePages[64 + k].fileName, gCarInfo[29 + k].tPageFile);
        for (PLAYER_SLOT* p : Players()) {
            uint32_t colour = 0;
            EXPECT_TRUE(OneCarColour(p, &colour)) << "slot " << p->index << " is not one colour";
            // The top byte of each colour has to stay zero; only the lower three carry the car's
            // colour.
            EXPECT_EQ(colour & 0xFF000000u, 0u);
            colours[load].push_back(colour);
        }
        FreeRace();
    }
    EXPECT_EQ(gameplay[0], gameplay[1]);
    // Compares the whole lists, so one car with another colour is enough. A single car that
    // happens to draw the same colour twice does not fail the test.
    EXPECT_NE(colours[0], colours[1]);
}

// --- Failures -----------------------------------------------------------------------------

TEST_F(RaceLoadTest, FailuresGiveTheirMessagesAndLeaveNothingAfterTheFree) {
    // Levels are counted from 0, so gLevelCount is the first index outside the table: with 10
    // levels the last valid index is 9 and the message names 10.
    const std::string unknownLevel = "Unknown race level " + std::to_string(gLevelCount);
    const struct {
        const char* name;
        // Runs after SetUpRace has built a valid race, so each case breaks one thing and leaves
        // the rest as it was. The failure can then be put down to that change.
        std::function<void()> prepare;
        std::string message;
    } cases[] = {
        {"world missing", [&] { HideFile("levels/track_00/track_00.w"); }, "Cannot load original race world"},
        {"no entries", [] { gRaceSetup.entryCount = 0; }, "Race has no local player"},
        {"local entry outside them", [] { gRaceSetup.localEntry = 8; }, "Race has no local player"},
        {"negative local entry", [] { gRaceSetup.localEntry = -1; }, "Race has no local player"},
        // The level's practice star needs the model first.
        {"practice star model missing",
         [&] {
             // Only the session's mode is switched, after the setup was built for a single race.
             // That is enough to make the load ask for the star.
             gSession.gameMode = GAME_MODE_PRACTICE;
             HideFile("models/star.m");
         },
         "Asset error: Can't load star model!"},
        {"countdown model missing", [&] { HideFile("models/go2.m"); },
         "Original level loader reported a fatal asset error"},
        {"level outside the table", [] { gSession.levelIndex = gLevelCount; }, unknownLevel},
        {"car outside the catalogue",
         [] {
             // An index past the end of the catalogue, so no car can be made for this entry. The
             // name is set as well because the message quotes it, which shows that the right entry
             // is blamed.
             gRaceSetup.entries[3].car = gCarCount + 4;
             std::snprintf(gRaceSetup.entries[3].name, 16, "Nobody");
         },
         "Asset error: Can't create player Nobody"},
        {"negative car",
         [] {
             gRaceSetup.entries[0].car = -1;
             std::snprintf(gRaceSetup.entries[0].name, 16, "Minus");
         },
         "Asset error: Can't create player Minus"},
    };
    // Each case runs the whole cycle of setting up, breaking, loading and freeing. A case that
    // left something behind would fail in its own trace, not in a later test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        c.prepare();
        // A marker that any reading of the level's information would overwrite. Only the unknown
        // level is checked for it, since the other cases may get as far as reading the level
        // before they fail.
        std::strcpy(gLevelInfo.path, "untouched");
        // The failing load may write to stderr. The output is captured and thrown away so that
        // expected errors do not look like real ones in the test log.
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadRace(), c.message);
        testing::internal::GetCapturedStderr();
        if (c.message == unknownLevel) {
            EXPECT_STREQ(gLevelInfo.path, "untouched");   // nothing read the level
        }
        EXPECT_EQ(gRaceLoaded, 0);
        // The race is freed while the file is still hidden, so the cleanup has to cope with the
        // half-loaded state as it is. The files come back only after that, ready for the next
        // case.
        FreeRace();
        ExpectNothingLoaded();
        RestoreFiles();
    }
    // And the content is whole again.
    SetUpRace(GAME_MODE_SINGLE_RACE);
    EXPECT_EQ(LoadRace(), "");
}

// Practice races with the generated star (stock model 62), not the error
// model the model cache puts in for a missing file.
TEST_F(RaceLoadTest, PracticeLoadsTheGeneratedStar) {
    SetUpRace(GAME_MODE_PRACTICE);
    ASSERT_EQ(LoadRace(), "");
    ASSERT_GE(gPracticeStarModel, 0);
    const MODEL& star = gObjectModels[gPracticeStarModel].model;
    MODEL error{};
    // Loads the error model on its own to learn its polygon count. A missing star would be
    // replaced by that model without failing the load, so a valid model index alone proves
    // nothing.
    ASSERT_EQ(LoadModel("models/error.mdl", &error, 0, 1, 0, 100), 1);
    EXPECT_GT(star.polyCount, 0);
    EXPECT_NE(star.polyCount, error.polyCount);
    // From tip to tip is 80 units, so a tip lies about 40 from the centre. The limit of 35 leaves
    // some room for how the radius is worked out.
    EXPECT_GT(star.radius, 35.0f);   // 80 units from tip to tip
    // This model was loaded by the test and belongs to no race, so the test has to release it
    // itself.
    FreeModels(&error, 1);
}

TEST_F(RaceLoadTest, LoadingStateRecoversFromAFailedLoadAndLoadsAgain) {
    SetUpRace(GAME_MODE_SINGLE_RACE);
    HideFile("models/gogo.m");
    EXPECT_NE(LoadRace(), "");
    EXPECT_EQ(gRaceLoading, 1);   // broken off while loading
    FreeRace();
    ExpectNothingLoaded();
    // Puts a readable model back under the hidden name. What it looks like does not matter, only
    // that the second load gets past the point where the first one broke off.
    WriteFile("models/gogo.m", ReadFile("models/go1.m"));
    ASSERT_EQ(LoadRace(), "");
    EXPECT_EQ(gPlayerCount, 8);
}

TEST_F(RaceLoadTest, FreeRaceWithNothingLoadedTouchesNothingElse) {
    ASSERT_EQ(gRaceLoaded, 0);
    ASSERT_EQ(gRaceLoading, 0);
    // These pointers only mark the globals, and the test compares them without looking inside. Any
    // teardown work that cleared or replaced them would show at once.
    PLAYER_SLOT* sentinelPlayer = &gPlayerSlots[5];
    CAMERA* sentinelCamera = &gCameras[3];
    const WORLD_PASS_HOOKS hooks = gRaceWorldPassHooks;
    gViewPlayer = sentinelPlayer;
    gCurrentCamera = sentinelCamera;
    gRaceWorldHolder = holder_;
    gWorldPassHooks = hooks;
    gSession.paused = 1;
    gBackgroundRaceActive = 1;
    gKeepEventRing = 0;
    // With both load flags at 0 the call has to leave before it touches anything. The view, the
    // hooks and the pause may belong to something other than a race at this point.
    FreeRace();
    EXPECT_EQ(gViewPlayer, sentinelPlayer);
    EXPECT_EQ(gCurrentCamera, sentinelCamera);
    EXPECT_EQ(gRaceWorldHolder, holder_);
    EXPECT_TRUE(SameHooks(gWorldPassHooks, hooks));
    EXPECT_EQ(gSession.paused, 1);
    EXPECT_EQ(gBackgroundRaceActive, 1);
    // FreeRace left these globals alone, as it should, so the test clears them by hand. Otherwise
    // the next test would start with a view player and a camera from no race.
    gViewPlayer = nullptr;
    gCurrentCamera = nullptr;
    gRaceWorldHolder = nullptr;
    gWorldPassHooks = WORLD_PASS_HOOKS{};
    gBackgroundRaceActive = 0;
}

// --- The start of each mode -------------------------------------------------------------

TEST_F(RaceLoadTest, TimeTrialPracticeAndTestDriveStartAtOnce) {
    // Practice cannot load without this file, but the timing checked here does not depend on its
    // shape, so the ball's content is good enough.
    WriteFile("models/star.m", ReadFile("models/ball.m"));
    const int32_t modes[] = {GAME_MODE_TIME_TRIAL, GAME_MODE_PRACTICE, GAME_MODE_TEST_DRIVE};
    for (int32_t mode : modes) {
        SCOPED_TRACE(mode);
        SetUpRace(mode);
        ASSERT_EQ(LoadRace(), "");
        // Taken after the load, because the expected end and start times are measured from the
        // wall clock as the load left it.
        const int32_t now = static_cast<int32_t>(gWallTimeMs);
        // These modes skip to the last millisecond of the 5000 ms countdown, so the race clock
        // already stands at 4999. With the wall clock at 20000, the countdown ends at 20001 and
        // the race counts as started at 15001.
        EXPECT_EQ(gCountdownMs, 1);
        EXPECT_EQ(gCountdownEndMs, now + 1);
        EXPECT_EQ(gRaceClockMs, 4999u);
        EXPECT_EQ(gRaceTimeMs, 4999u);
        EXPECT_EQ(gRaceStartMs, now - 4999);
        EXPECT_EQ(gRaceTimingActive, 1);
        EXPECT_EQ(gPlaybackStepping, 0);
        for (PLAYER_SLOT* p : Players()) EXPECT_TRUE(Released(p));
        EXPECT_EQ(gSession.pickups, mode == GAME_MODE_TEST_DRIVE ? 1 : 0);
        EXPECT_EQ(gGhostsEnabled, mode == GAME_MODE_TIME_TRIAL);
        if (mode == GAME_MODE_PRACTICE) {
            EXPECT_EQ(gSession.physicsMode, PHYSICS_MODE_ARCADE);
            EXPECT_GE(gPracticeStarModel, 0);
        }
        EXPECT_EQ(gCurrentCamera->target, gViewPlayer->body);
        // The next frame ends the countdown.
        StepFrame();
        EXPECT_EQ(gCountdownMs, 0);
        EXPECT_TRUE(gRaceStarted);
        FreeRace();
        ExpectNothingLoaded();
    }
}

TEST_F(RaceLoadTest, ReplayPlaybackDrivesEveryCarFromSamples) {
    SetUpRace(GAME_MODE_SINGLE_RACE);
    gSession.gameMode = GAME_MODE_REPLAY;
    // The saved setup is filled by hand here. In a real run, end request 3 stores it, as the test
    // of viewing the replay shows.
    gSavedRaceSetup = gRaceSetup;
    ASSERT_EQ(LoadRace(), "");
    EXPECT_EQ(gPlaybackStepping, 1);
    EXPECT_EQ(gSession.laps, -1);
    for (PLAYER_SLOT* p : Players()) {
        EXPECT_EQ(p->type, PLAYER_SAMPLED);
        EXPECT_TRUE(Held(p));   // a recording from 0: the whole countdown
    }
    EXPECT_EQ(gCountdownMs, 5000);
    EXPECT_EQ(gRaceClockMs, 0u);
}

TEST_F(RaceLoadTest, PlaybackStartsOneSecondBeforeTheFirstEvent) {
    // A first event at 0 plays the whole countdown. Otherwise the clock starts 1000 ms after the
    // event's time and the countdown is what remains of 5000, never below 0: an event at 3000
    // gives clock 4000 and 1000 left, 3999 gives 4999 and 1, and 9000 gives 10000 and 0.
    struct CASE {
        uint32_t firstEventMs;
        int32_t countdown;
        uint32_t clock;
    } const cases[] = {{0, 5000, 0}, {3000, 1000, 4000}, {3999, 1, 4999}, {4000, 0, 5000}, {9000, 0, 10000}};
    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(LoadRace(), "");
    HoldAllCars();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.firstEventMs);
        // Puts the handlers back before each case, so that a car found held afterwards was held by
        // StartPlaybackAt and not by the case before.
        RestorePlayerHandlers();
        const int32_t now = static_cast<int32_t>(gWallTimeMs);
        // Leftovers of an earlier frame. They have to be cleared to zero, or the first playback
        // frame would step by time that belongs to another point of the race.
        gStepRemainderMs = 5;
        gFrameDt = 0.02f;
        StartPlaybackAt(c.firstEventMs);
        EXPECT_EQ(gCountdownMs, c.countdown);
        EXPECT_EQ(gRaceClockMs, c.clock);
        EXPECT_EQ(gRaceTimeMs, c.clock);
        EXPECT_EQ(gRaceStartMs, now - static_cast<int32_t>(c.clock));
        EXPECT_EQ(gCountdownEndMs, now + c.countdown);
        EXPECT_EQ(gStepRemainderMs, 0u);
        EXPECT_EQ(gFrameDt, 0.0f);
        for (PLAYER_SLOT* p : Players()) EXPECT_EQ(Held(p), c.firstEventMs == 0);
    }
}

// --- End requests -------------------------------------------------------------------------

TEST_F(RaceLoadTest, ViewingTheReplayThenRestartingRestoresTheRaceItWasMadeFrom) {
    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(LoadRace(), "");
    // A copy from before the request, since both the request and the replay may change gRaceSetup.
    const RACE_SETUP raced = gRaceSetup;
    HandleRaceEndRequest(3);
    EXPECT_EQ(gKeepEventRing, 1);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_REPLAY);
    EXPECT_EQ(std::memcmp(&gSavedRaceSetup, &raced, sizeof raced), 0);
    FreeRace();
    ASSERT_EQ(LoadRace(), "");   // the replay
    EXPECT_EQ(gPlaybackStepping, 1);

    // Spoils the current setup on purpose. If the restart still gives the right mode and entry
    // count, they can only have come from the setup that request 3 saved.
    gRaceSetup.gameMode = GAME_MODE_REPLAY;   // whatever the replay's setup says
    gRaceSetup.entryCount = 1;
    HandleRaceEndRequest(5);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_SINGLE_RACE);
    EXPECT_EQ(gRaceSetup.gameMode, GAME_MODE_SINGLE_RACE);
    EXPECT_EQ(gRaceSetup.entryCount, raced.entryCount);
    // Only the entries are compared, not the whole setup as before, because the restart draws a
    // new seed and the full bytes would differ.
    EXPECT_EQ(std::memcmp(gRaceSetup.entries, raced.entries, sizeof raced.entries), 0);
    EXPECT_EQ(gKeepEventRing, 0);
    EXPECT_NE(gRaceSetup.randomSeed, raced.randomSeed);   // a restart is a new race
    FreeRace();
    ASSERT_EQ(LoadRace(), "");
    EXPECT_EQ(gPlaybackStepping, 0);
    EXPECT_EQ(gCountdownMs, 5000);
    EXPECT_EQ(gPlayerCount, raced.entryCount);
}

TEST_F(RaceLoadTest, RestartWithRandomCarsGivesEveryEntryOneCar) {
    SetUpRace(GAME_MODE_SINGLE_RACE);
    gSession.randomCars = 1;
    HandleRaceEndRequest(5);
    const int32_t car = gRaceSetup.entries[0].car;
    ASSERT_TRUE(gCarInfo[car].selectable);
    // The expected name is cut to 15 characters, the same limit that a slot's name has, so a car
    // with a longer name does not fail the comparison.
    const std::string name = std::string(gCarInfo[car].name).substr(0, 15);
    for (int32_t i = 0; i < gRaceSetup.entryCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gRaceSetup.entries[i].car, car);
        // Entry 0 keeps the player's own name, while the others are named after the car that they
        // were all given.
        EXPECT_STREQ(gRaceSetup.entries[i].name, i == 0 ? "Tester" : name.c_str());
    }
    ASSERT_EQ(LoadRace(), "");
    for (PLAYER_SLOT* p : Players()) EXPECT_EQ(p->car.carInfoIndex, car);
}

TEST_F(RaceLoadTest, EndRequestsKeepOrDropTheEventRingAndRestartsResetPickups) {
    // Of these requests only 4 keeps the ring. The values 0 and 9 check that a number without a
    // meaning of its own drops it too.
    struct CASE {
        int request;
        int32_t keep;
    } const keeps[] = {{1, 0}, {2, 0}, {4, 1}, {5, 0}, {0, 0}, {9, 0}};
    SetUpRace(GAME_MODE_SINGLE_RACE);
    for (const CASE& c : keeps) {
        // Starts from the opposite of the expected value, so a request that leaves the flag alone
        // fails.
        gKeepEventRing = 1 - c.keep;
        HandleRaceEndRequest(c.request);
        EXPECT_EQ(gKeepEventRing, c.keep) << c.request;
    }
    struct PICKUPS {
        int32_t mode;
        int32_t pickups;
    } const pickups[] = {{GAME_MODE_TIME_TRIAL, 0}, {GAME_MODE_PRACTICE, 0}, {GAME_MODE_STUNT_ARENA, 0},
                         {GAME_MODE_SINGLE_RACE, 1}};
    for (const PICKUPS& c : pickups) {
        gSession.gameMode = c.mode;
        gMenuRaceOptions.pickups = 1;
        // Both copies start out wrong, so the restart has to write each of them. The menu asks for
        // pickups in every case, yet only the single race gets them: the three other modes turn
        // them off whatever the menu says.
        gSession.pickups = gRaceSetup.pickups = 1 - c.pickups;
        HandleRaceEndRequest(5);
        EXPECT_EQ(gSession.pickups, c.pickups) << c.mode;
        EXPECT_EQ(gRaceSetup.pickups, c.pickups) << c.mode;
        EXPECT_EQ(gSession.laps, gRaceSetup.laps);
    }
}

// --- The countdown ------------------------------------------------------------------------

class RaceCountdownTest : public RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        // The sound system is created after the load and the log is reset after that, so the log
        // starts empty and holds only what the timers play.
        audio_ = kstest::CreateGameSoundSystem();
        gAudio = audio_;
        ResetSoundEventLog();
    }
    void TearDown() override {
        // The global lets go of the system before it is destroyed, so nothing can reach it through
        // gAudio while the fixture tears down the race.
        gAudio = nullptr;
        DestroyAudioSystem(audio_);
        gSoundEventLogging = false;
        gSoundEventLog.clear();
        RaceFixture::TearDown();
    }
    // The wall clock at `left` ms before the countdown's end, then the timers.
    void TimersAt(int32_t left, uint32_t frameMs = 1) {
        // A negative value puts the clock past the end: with the end at 25000, left = -40 gives
        // 25040. The unsigned cast matches the type of the wall clock.
        gWallTimeMs = static_cast<uint32_t>(gCountdownEndMs - left);
        gRaceFrameMs = frameMs;
        UpdateRaceTimers();
    }
    // The beep and the two start signals are one sound played at different rates, so they can only
    // be told apart by the rate.
    int CountSounds(int32_t hz) const {
        return static_cast<int>(std::count_if(gSoundEventLog.begin(), gSoundEventLog.end(), [&](const auto& e) {
            return e.sound == uint32_t(COUNTDOWN_SOUND) && e.rateHz == hz;
        }));
    }
    AudioSystem* audio_ = nullptr;
};

TEST_F(RaceCountdownTest, BeepsAtTheSecondBoundariesAndStartsBelowZero) {
    std::vector<int32_t> beeps;
    // Walks the clock forward one millisecond at a time, so the list holds the exact frame in
    // which each beep falls.
    for (int32_t left = 4999; left >= 0; --left) {
        const size_t before = gSoundEventLog.size();
        TimersAt(left);
        if (gSoundEventLog.size() != before) {
            EXPECT_EQ(CountSounds(COUNTDOWN_BEEP_HZ), static_cast<int>(beeps.size()) + 1);
            beeps.push_back(left);
        }
        // At exactly 0 the countdown still reads 1, because a stored 0 means that the race has
        // started. The start needs the clock to be past the end, not on it.
        ASSERT_EQ(gCountdownMs, left == 0 ? 1 : left);
        for (PLAYER_SLOT* p : Players()) ASSERT_TRUE(Held(p)) << left;
    }
    // A beep comes in the first frame below a full second, so at 2999 and not at 3000. There is
    // none at 3999.
    EXPECT_EQ(beeps, (std::vector<int32_t>{2999, 1999, 999}));
    EXPECT_FALSE(gRaceStarted);

    const int32_t end = gCountdownEndMs;
    gRaceClockMs = 1234;
    TimersAt(-1);
    EXPECT_EQ(gCountdownMs, 0);
    EXPECT_TRUE(gRaceStarted);
    // The race starts at the countdown's end, not at the time of the frame that noticed it, which
    // is 1 ms later here. A slow frame therefore costs no race time.
    EXPECT_EQ(gRaceStartMs, end);
    EXPECT_EQ(gRaceClockMs, 1234u);   // a single race keeps its clock
    EXPECT_EQ(CountSounds(COUNTDOWN_BEEP_HZ), 3);
    EXPECT_EQ(CountSounds(START_SIGNAL_HZ[0]), 1);
    EXPECT_EQ(CountSounds(START_SIGNAL_HZ[1]), 1);
    for (PLAYER_SLOT* p : Players()) EXPECT_TRUE(Released(p));

    // Once running, the countdown part is over.
    const size_t sounds = gSoundEventLog.size();
    TimersAt(-500);
    EXPECT_EQ(gCountdownMs, 0);
    EXPECT_EQ(gSoundEventLog.size(), sounds);
}

TEST_F(RaceCountdownTest, ALongFrameOverTheBoundaryBeepsOnceAndTheSignalFrameDoesNot) {
    TimersAt(3600);
    EXPECT_EQ(CountSounds(COUNTDOWN_BEEP_HZ), 0);   // past 4000, but 3500 and above never beep
    // From 3600 to 3100 no full second is passed, so being below 3500 does not cause a beep by
    // itself.
    TimersAt(3100);
    EXPECT_EQ(CountSounds(COUNTDOWN_BEEP_HZ), 0);
    TimersAt(1500);                                  // past 3000 and 2000: one beep
    EXPECT_EQ(CountSounds(COUNTDOWN_BEEP_HZ), 1);
    // The boundary belongs to the upper second: reaching exactly 1000 is not yet passing it, which
    // agrees with the beep at 999 in the test above.
    TimersAt(1000);
    EXPECT_EQ(CountSounds(COUNTDOWN_BEEP_HZ), 1);
    TimersAt(-40);   // from 1000 straight past the end: the signal, no beep
    EXPECT_EQ(CountSounds(COUNTDOWN_BEEP_HZ), 1);
    EXPECT_EQ(CountSounds(START_SIGNAL_HZ[0]), 1);
}

TEST_F(RaceCountdownTest, TheOvershootBecomesTheRaceClockInTheModesThatHoldIt) {
    struct CASE {
        int32_t mode;
        bool holds;
    } const cases[] = {
        {GAME_MODE_TIME_TRIAL, true}, {GAME_MODE_MULTIPLAYER, true}, {GAME_MODE_BATTLE_TAG, true},
        {GAME_MODE_SINGLE_RACE, false}, {GAME_MODE_PRACTICE, false}, {GAME_MODE_STUNT_ARENA, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.mode);
        gSession.gameMode = c.mode;
        // The case before ran its countdown out and released the cars, so both are set up again
        // here without a new load.
        ArmStartCountdown();
        HoldAllCars();
        gRaceClockMs = 2500;
        // With 600 ms left, the modes that hold the clock keep it at 0, while the others leave the
        // 2500 untouched.
        TimersAt(600);
        EXPECT_EQ(gRaceClockMs, c.holds ? 0u : 2500u);
        gRaceClockMs = 2600;
        // The frame lands 37 ms past the end. A holding mode starts its clock at 37, so the late
        // frame loses no time; the others keep the 2600.
        TimersAt(-37);
        EXPECT_EQ(gRaceClockMs, c.holds ? 37u : 2600u);
        EXPECT_EQ(gCountdownMs, 0);
    }
}

TEST_F(RaceCountdownTest, APausedCountdownStandsOfflineAndRunsOnline) {
    gSession.paused = 1;
    const int32_t end = gCountdownEndMs;
    // Steps the wall clock by hand, because TimersAt works backwards from gCountdownEndMs, and
    // that value itself moves here. The 100 frames of 16 ms make 1600 ms.
    for (int frame = 0; frame < 100; ++frame) {
        gWallTimeMs += 16;
        gRaceFrameMs = 16;
        UpdateRaceTimers();
    }
    EXPECT_EQ(gCountdownMs, 5000);
    // Offline, the end is pushed along with the wall clock, so the time left stays at 5000.
    EXPECT_EQ(gCountdownEndMs, end + 1600);

    gOnlineSessionActive = true;
    for (int frame = 0; frame < 100; ++frame) {
        gWallTimeMs += 16;
        gRaceFrameMs = 16;
        UpdateRaceTimers();
    }
    // Online, the pause no longer moves the end, so the same 1600 ms are counted off and 3400
    // remain.
    EXPECT_EQ(gCountdownMs, 5000 - 1600);
    EXPECT_EQ(gCountdownEndMs, end + 1600);
}

TEST_F(RaceCountdownTest, LapClocksStartAtTheSignalUnlessTheViewPlayerWaitsForTheLine) {
    // The value -7 is a marker that no start would write, so an untouched lap clock can be told
    // from one that was set.
    for (PLAYER_SLOT* p : Players()) p->car.lapStartMs = -7;
    ASSERT_EQ(gViewPlayer->progress.timingPending, 1);
    TimersAt(-3);
    for (PLAYER_SLOT* p : Players()) EXPECT_EQ(p->car.lapStartMs, -7);

    // The first start has used up the countdown, so it has to be armed again before a second one
    // can happen.
    ArmStartCountdown();
    gViewPlayer->progress.timingPending = 0;
    TimersAt(-3);
    // The view player's flag alone decides for all cars: with it cleared, every lap clock gets the
    // race's start time, not only the viewer's.
    for (PLAYER_SLOT* p : Players()) EXPECT_EQ(p->car.lapStartMs, gRaceStartMs);
}

TEST_F(RaceCountdownTest, NothingRunsWhileTheTimersAreHeld) {
    gRaceTimingActive = 0;
    // This is past the countdown's end and would start the race if the timers were running.
    TimersAt(-100);
    EXPECT_EQ(gCountdownMs, 5000);
    for (PLAYER_SLOT* p : Players()) EXPECT_TRUE(Held(p));
    EXPECT_TRUE(gSoundEventLog.empty());
}

TEST_F(RaceCountdownTest, FramesOfTheFixtureRunTheCountdownToTheStart) {
    // The division drops the half frame: 312 frames of 16 ms make 4992 ms, which leaves 8. Two
    // more frames pass the end for certain.
    StepFrames(5000 / 16);
    EXPECT_GT(gCountdownMs, 0);
    EXPECT_EQ(CountSounds(COUNTDOWN_BEEP_HZ), 3);
    StepFrames(2);
    EXPECT_EQ(gCountdownMs, 0);
    EXPECT_TRUE(gRaceStarted);
    for (PLAYER_SLOT* p : Players()) EXPECT_TRUE(Released(p));
}

} // namespace
