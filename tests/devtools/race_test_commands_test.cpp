// The race test commands on a race loaded from the generated content.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_driver.h"
#include "devtools/devtools_services.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "physics/car_controls.h"
#include "physics/collision_polys.h"
#include "physics/player_frame.h"
#include "platform/local_input.h"
#include "platform/not_in_build.h"
#include "race/race_fixture.h"
#include "race/race_frame.h"
#include "race/progress_flags.h"
#include "race/race_hud.h"
#include "race/race_message.h"
#include "race/race_timers.h"
#include "scene/view_state.h"
#include "vehicle/car_info.h"

namespace {

// Sends test commands as text to RunRaceTestCommand and reads the race globals to see what
// changed. Run turns a thrown exception into its message, so success compares equal to an empty
// string. Tests load their own race, since the number of cars varies and some load more than once.
// Some commands act at once, while others store a request in gRaceTestViews or the local input
// that takes effect on the next StepFrame, so a test must step before looking at the camera or a
// fired shot. The fixture saves local input and, when replaced, the world polygons, and restores
// them before the base teardown.
class RaceTestCommands : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        kstest::RaceFixture::SetUp();
        // The weapon commands press the fire control through this global input. The copy releases
        // it, both between two shots in a test and at the end.
        inputs_[0] = gLocalInputs[0];
        ResetRaceTestViews();
        gRaceMessage = RACE_MESSAGE{};
    }
    void TearDown() override
    {
        // The race's own polygons must be back before the base teardown runs and before the vector
        // holding the replacements is destroyed, or the global would point at freed memory.
        if (swappedPolys_) {
            gWorldPolys = worldPolys_;
            gWorldPolyCount = worldPolyCount_;
        }
        gLocalInputs[0] = inputs_[0];
        ResetRaceTestViews();
        gRaceMessage = RACE_MESSAGE{};
        kstest::RaceFixture::TearDown();
    }
    void LoadSingleRace(int32_t cars = 8)
    {
        // Set before SetUpRace, which builds the grid from the menu options.
        gMenuRaceOptions.cars = cars;
        SetUpRace(GAME_MODE_SINGLE_RACE);
        // A failed ASSERT leaves this helper only, not the test that called it, which then carries
        // on without a loaded race.
        ASSERT_EQ(LoadRace(), "");
    }
    // The race's world polygons replaced by these until the test ends.
    void UseWorldPolys(std::vector<COLL_POLY> polys)
    {
        // Saved on the first call alone. A second call in the same test would otherwise keep the
        // first replacement as if it were the race's own list.
        if (!swappedPolys_) {
            worldPolys_ = gWorldPolys;
            worldPolyCount_ = gWorldPolyCount;
            swappedPolys_ = true;
        }
        // The member takes over the vector so that its storage outlives this call. The global
        // pointer is taken after the move, because a second call releases the storage of the
        // first.
        fixturePolys_ = std::move(polys);
        gWorldPolys = fixturePolys_.data();
        gWorldPolyCount = int32_t(fixturePolys_.size());
    }
    // The message the command throws, "" when it returns.
    static std::string Run(const std::string& text)
    {
        // Any std::exception becomes text, which lets a test compare refusals and successes in the
        // same way.
        try {
            RunRaceTestCommand(text);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    // Listed by slot, not by finishing place, so a reversed finish shows as falling times.
    static std::vector<uint32_t> FinishTimes(int32_t count)
    {
        std::vector<uint32_t> times;
        for (int32_t i = 0; i < count; ++i) times.push_back(gPlayerSlots[i].finishTimeMs);
        return times;
    }

    LocalInputState inputs_[1] = {};
    bool swappedPolys_ = false;
    COLL_POLY* worldPolys_ = nullptr;
    int32_t worldPolyCount_ = 0;
    std::vector<COLL_POLY> fixturePolys_;
};

// Compares byte by byte, so a field added to the struct is covered without a change here. It suits
// the question whether a refused command left everything alone, not whether two views are equal in
// value.
bool SameViews(const RACE_TEST_VIEWS& a, const RACE_TEST_VIEWS& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Object type 16 as the emitters will be: private word 0 is the emitter kind,
// the level record's first parameter.
int InitEmitterFixture(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    *static_cast<int32_t*>(object->data) = ObjectRecordParam(record, 0);
    return 1;
}

// An upward face (normal y -1) of the given material over the box x0..x1, z0..z1 at height y.
COLL_POLY Face(int32_t material, float x0, float x1, float z0, float z1, float y, float normalY = -1.0f)
{
    // Starts from zeros, so just the material, the plane's normal and the box tell the faces
    // apart.
    COLL_POLY p = {};
    p.material = material;
    p.plane = {{0.0f, normalY, 0.0f}, 0.0f};
    // The box holds low and high pairs for x, y and z. Its y range begins at the given height and
    // reaches 4 units further.
    p.box = {x0, x1, y, y + 4.0f, z0, z1};
    return p;
}

TEST_F(RaceTestCommands, FinishReverseFinishesTheLastSlotFirst)
{
    LoadSingleRace(4);
    EXPECT_EQ(Run("FINISH_REVERSE"), "");
    // Slot 3 gets 61000 ms and each slot before it a second more, up to 64000 for slot 0.
    EXPECT_EQ(FinishTimes(4), (std::vector<uint32_t>{64000, 63000, 62000, 61000}));
    // Places count from 0, so the winner has 0 and the last of four has 3.
    EXPECT_EQ(gPlayerSlots[3].finishPlace, 0);
    EXPECT_EQ(gPlayerSlots[0].finishPlace, 3);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(gPlayerSlots[i].car.lapsDone, gSession.laps) << i;
}

TEST_F(RaceTestCommands, FinishRacePostsTheContinuePromptUnlessAMoreImportantNoticeShows)
{
    LoadSingleRace();
    EXPECT_EQ(Run("FINISH_RACE"), "");
    // One minute plus a second per slot: slot 5 finishes at 65000 ms and takes place 5, counted
    // from 0.
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(gPlayerSlots[i].finishTimeMs, 60000u + 1000u * uint32_t(i)) << i;
    EXPECT_EQ(gPlayerSlots[5].finishPlace, 5);
    EXPECT_EQ(std::wstring(gRaceMessage.line1), L"Press START to continue");
    EXPECT_EQ(std::wstring(gRaceMessage.line2), L"");
    EXPECT_EQ(gRaceMessage.priority, FINISH_PROMPT_PRIORITY);
    EXPECT_EQ(gRaceMessage.colour1, 0xEB7D20u);
    EXPECT_EQ(gRaceMessage.colour2, 0xEBEBEBu);
    EXPECT_EQ(gRaceMessage.timeLeft, 3600.0f);
    EXPECT_EQ(gRaceMessage.duration, 3600.0f);

    // The second half needs a race without finish times, so the finished one is freed and another
    // loaded.
    FreeRace();
    LoadSingleRace();
    // The assertion makes sure the notice was taken. Otherwise its survival below would prove
    // nothing about the prompt giving way.
    ASSERT_TRUE(PostRaceMessage(L"Lap record", L"", 0xFFFFFF, 0xFFFFFF, 11, 5.0f));
    EXPECT_EQ(Run("FINISH_RACE"), "");
    EXPECT_EQ(std::wstring(gRaceMessage.line1), L"Lap record");
    EXPECT_EQ(gRaceMessage.priority, 11);
}

TEST_F(RaceTestCommands, LongNamesKeepAllSixteenCharacters)
{
    LoadSingleRace();
    EXPECT_EQ(Run("FINISH_LONG_NAMES"), "");
    // The comparison runs to the terminator, so a name cut to fifteen characters or running on
    // past sixteen fails.
    EXPECT_STREQ(gPlayerSlots[0].playerName, "WWWWWWWWWWWWWWWW");
    EXPECT_STREQ(gPlayerSlots[1].playerName, "SixteenCharacter");
    EXPECT_EQ(gPlayerSlots[7].finishTimeMs, 67000u);
}

TEST_F(RaceTestCommands, FinishPositionNeedsAPlaceOfOneToSixteenAndAFinishedPlayer)
{
    LoadSingleRace();
    EXPECT_EQ(Run("FINISH_POSITION_3"), "Invalid finish-position screenshot fixture");   // not finished yet
    ASSERT_EQ(Run("FINISH_RACE"), "");
    // 4294967299 is 2 to the power 32 plus 3: cut down to 32 bits it would pass as place 3. The
    // refusal shows that the range is checked on the full number.
    for (const char* bad : {"FINISH_POSITION_0", "FINISH_POSITION_17", "FINISH_POSITION_-1", "FINISH_POSITION_",
                            "FINISH_POSITION_4294967299", "FINISH_POSITION_99999999999"}) {
        EXPECT_EQ(Run(bad), "Invalid finish-position screenshot fixture") << bad;
        // FINISH_RACE gave the player place 0, which a refused command must leave as it is.
        EXPECT_EQ(gViewPlayer->finishPlace, 0) << bad;
    }
    // The command counts places from 1 and the slot from 0, so 16 is stored as 15 and 3 as 2. The
    // limit is sixteen places even though eight cars race.
    EXPECT_EQ(Run("FINISH_POSITION_16"), "");
    EXPECT_EQ(gViewPlayer->finishPlace, 15);
    EXPECT_EQ(Run("FINISH_POSITION_ 3rd"), "");   // white space, then digits up to the first other character
    EXPECT_EQ(gViewPlayer->finishPlace, 2);
}

TEST_F(RaceTestCommands, CupFixturesOnlyInAChampionship)
{
    LoadSingleRace();
    EXPECT_EQ(Run("FINISH_LOCAL_CUP"), "Cup fixture outside championship");
    EXPECT_EQ(Run("FINISH_CUP"), "Cup fixture outside championship");
    // The refusals must come before any slot is touched, so the times are still 0.
    EXPECT_EQ(FinishTimes(8), std::vector<uint32_t>(8, 0));

    // Switching the mode of the running race is enough for these commands; no championship has to
    // be loaded.
    gSession.gameMode = GAME_MODE_CHAMPIONSHIP;
    EXPECT_EQ(Run("FINISH_LOCAL_CUP"), "");
    // The local cup command finishes the first slot and leaves the second at 0. The full one after
    // it reaches the eighth.
    EXPECT_EQ(FinishTimes(2), (std::vector<uint32_t>{60000, 0}));
    EXPECT_EQ(Run("FINISH_CUP"), "");
    EXPECT_EQ(gPlayerSlots[7].finishTimeMs, 67000u);
}

TEST_F(RaceTestCommands, LoseCupPutsThePlayerLastAndLoseCupLastTakesTheLastTry)
{
    // A command and the number of tries it must leave, starting from 2.
    struct CASE {
        const char* command;
        int32_t triesLeft;   // after the command, from 2
    };
    for (const CASE c : {CASE{"LOSE_CUP", 2}, CASE{"LOSE_CUP_LAST", 0}}) {
        SCOPED_TRACE(c.command);
        LoadSingleRace(4);
        // Kept as a copy and written back at the end of the pass, so the tries set here do not
        // reach the next case or test.
        const CHAMPIONSHIP_STATE saved = gChampionship;
        gChampionship.triesLeft = 2;
        EXPECT_EQ(FinishTimes(4), std::vector<uint32_t>(4, 0));
        EXPECT_EQ(Run(c.command), "");
        // The player gets 90000 ms, far behind the others at 61000 to 63000, which makes place 3,
        // the last of four.
        EXPECT_EQ(FinishTimes(4), (std::vector<uint32_t>{90000, 61000, 62000, 63000}));
        EXPECT_EQ(gPlayerSlots[0].finishPlace, 3);
        // LOSE_CUP leaves the tries alone, while the LAST form brings them to 0 from 2 in one go.
        EXPECT_EQ(gChampionship.triesLeft, c.triesLeft);
        gChampionship = saved;
        FreeRace();
    }
}

TEST_F(RaceTestCommands, WeaponIsGivenPrintedAndFiredOnTheNextStep)
{
    LoadSingleRace();
    StepFrames(320);   // the countdown holds the fire button
    // If 320 frames were not enough, the fire press below would be ignored and the failure would
    // look like a weapon fault.
    ASSERT_EQ(gCountdownMs, 0);
    PLAYER_SLOT& local = *gViewPlayer;

    testing::internal::CaptureStdout();
    const std::string error = Run("WEAPON:1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WEAPON fire 1\n");
    EXPECT_EQ(error, "");
    EXPECT_EQ(local.heldWeapon, WEAPON_FIREWORK);
    // Besides arming the car, the command leaves a record of the weapon and its ammunition; the
    // race regressions use that record to check that the shot was taken.
    EXPECT_EQ(gRaceTestViews.weapon, 1);
    EXPECT_EQ(gRaceTestViews.weaponAmmo, 1);
    // The command has only pressed the fire control; the shot itself is taken when the next frame
    // reads it.
    StepFrame();
    EXPECT_EQ(local.ammo, 0);   // the shot is spent
    // With the last shot gone the slot is emptied, not just its ammunition set to 0.
    EXPECT_EQ(local.heldWeapon, WEAPON_NONE);

    // A weapon with three shots fires one of them per press.
    gLocalInputs[0] = inputs_[0];
    // One frame with the input saved in SetUp separates the two presses.
    StepFrame();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("WEAPON:2"), "");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gRaceTestViews.weaponAmmo, 3);
    StepFrame();
    EXPECT_EQ(local.ammo, 2);
}

TEST_F(RaceTestCommands, WeaponNumbersOutsideZeroToTenAreRefused)
{
    LoadSingleRace();
    const RACE_TEST_VIEWS before = gRaceTestViews;
    // The first values lie just outside 0 to 10. The long ones pass the 32-bit limits: 2147483648
    // is one above the highest signed value, and 4294967297 is 2 to the power 32 plus 1, which
    // would wrap to the valid weapon 1.
    for (const char* bad : {"WEAPON:-1", "WEAPON:11", "WEAPON:12", "WEAPON:99999999999", "WEAPON:2147483648",
                            "WEAPON:-2147483649", "WEAPON:4294967297"}) {
        EXPECT_EQ(Run(bad), "Invalid test weapon") << bad;
        EXPECT_TRUE(SameViews(gRaceTestViews, before)) << bad;
        EXPECT_EQ(gViewPlayer->heldWeapon, WEAPON_NONE) << bad;
    }
    // Letters read as no digits: weapon 0.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("WEAPON:shockwave"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WEAPON fire 0\n");
    // The weapon comes from the number 0, not from the word; another word without leading digits
    // would give the same one.
    EXPECT_EQ(gViewPlayer->heldWeapon, WEAPON_SHOCKWAVE);
}

TEST_F(RaceTestCommands, TestViewTakesSixOfSevenNumbersAndRefusesABrokenCamera)
{
    LoadSingleRace();
    // The first three numbers are the eye and the next three the target, so target z is 6 and the
    // seventh number is dropped.
    EXPECT_EQ(Run("TEST_VIEW:1,-2,3.5,4,5,6,7"), "");
    EXPECT_EQ(gRaceTestViews.viewEnabled, 1);
    EXPECT_EQ(gRaceTestViews.viewEye.y, -2.0f);
    EXPECT_EQ(gRaceTestViews.viewEye.z, 3.5f);
    EXPECT_EQ(gRaceTestViews.viewTarget.z, 6.0f);
    // The command just stores the camera; a frame has to pass before the view's eye follows it.
    StepFrame();
    EXPECT_EQ(gViewEye.x, 1.0f);

    const RACE_TEST_VIEWS before = gRaceTestViews;
    // Refused are too few numbers, values that are not finite, and an eye equal to its target,
    // which gives no direction to look in. 1e39 is beyond the largest float, about 3.4e38, so it
    // cannot be held as a finite one.
    for (const char* bad : {"TEST_VIEW:1,2,3,4,5", "TEST_VIEW:", "TEST_VIEW:1,2,3,4,5,nan", "TEST_VIEW:inf,2,3,4,5,6",
                            "TEST_VIEW:1,2,3,1,2,3", "TEST_VIEW:1e39,2,3,4,5,6"})
        EXPECT_EQ(Run(bad), "Invalid benchmark camera") << bad;
    // The earlier valid camera must survive the refusals unchanged.
    EXPECT_TRUE(SameViews(gRaceTestViews, before));

    EXPECT_EQ(Run("TEST_VIEW_OFF"), "");
    EXPECT_EQ(gRaceTestViews.viewEnabled, 0);
}

TEST_F(RaceTestCommands, SecondViewIsCheckedThenSetForTheSplitDraw)
{
    LoadSingleRace();
    const RACE_TEST_VIEWS before = gRaceTestViews;
    EXPECT_EQ(Run("TEST_SECOND_VIEW:1,2,3,4,5"), "Invalid second benchmark camera");
    // Eye and target are the same point, refused here as for the first camera.
    EXPECT_EQ(Run("TEST_SECOND_VIEW:1,2,3,1,2,3"), "Invalid second benchmark camera");
    EXPECT_EQ(Run("TEST_SECOND_VIEW:nan,2,3,4,5,6"), "Invalid second benchmark camera");
    EXPECT_TRUE(SameViews(gRaceTestViews, before));
    EXPECT_EQ(Run("TEST_SECOND_VIEW:1,2,3,4,5,6"), "");
    // No frame is stepped, so this covers the stored request and not the drawing of the second
    // view.
    EXPECT_EQ(gRaceTestViews.secondViewEnabled, 1);
    EXPECT_EQ(gRaceTestViews.secondViewEye.x, 1.0f);
    EXPECT_EQ(gRaceTestViews.secondViewTarget.z, 6.0f);
}

TEST_F(RaceTestCommands, WetSurfacePicksTheLargestUpwardPuddleFace)
{
    LoadSingleRace();
    PLAYER_SLOT& local = *gViewPlayer;
    // Controls and frame handler are cleared so that finding them set at the end proves the
    // command put them back.
    local.readControls = nullptr;
    local.body->onFrame = nullptr;
    // The areas are 10000, 60000, 1000000, 324000000 and 60000. The third and fourth drop out by
    // normal and material, and of the two equal ones the first wins, so a later face must be
    // strictly larger to replace it.
    UseWorldPolys({
        Face(21, 0, 100, 0, 100, -40),                   // 100 x 100
        Face(21, 1000, 1300, 2000, 2200, -60),           // 300 x 200: the largest upward puddle
        Face(21, 5000, 6000, 5000, 6000, -10, -0.98f),   // larger, but not facing straight up
        Face(0, -9000, 9000, -9000, 9000, 0),            // larger, of another material
        Face(21, 3000, 3200, 3000, 3300, -80),           // as large, but later
    });
    EXPECT_EQ(Run("WET_SURFACE"), "");
    EXPECT_EQ(gRaceTestViews.particleView, PARTICLE_VIEW_WET_SPRAY);
    const RIGID_BODY& body = local.body->body;
    // The car is put over the middle of the chosen box: (1000 + 1300) / 2 is 1150 and (2000 +
    // 2200) / 2 is 2100.
    EXPECT_FLOAT_EQ(body.pos.x, 1150.0f);
    // Up is towards negative y, so -110 is 50 units above the face at -60.
    EXPECT_FLOAT_EQ(body.pos.y, -110.0f);
    EXPECT_FLOAT_EQ(body.pos.z, 2100.0f);
    EXPECT_FLOAT_EQ(body.matrix.m[1][1], 1.0f);
    EXPECT_EQ(local.readControls, ReadLocalControls);
    EXPECT_EQ(local.body->onFrame, UpdateLocalPlayerFrame);

    // Neither face qualifies: the first has material 20 and the second faces down.
    UseWorldPolys({Face(20, 0, 100, 0, 100, -40), Face(21, 0, 100, 0, 100, -40, 1.0f)});
    // A copy, because body is a reference to the live position and would follow a move.
    const VECTOR3 at = body.pos;
    EXPECT_EQ(Run("WET_SURFACE"), "No test puddle surface");
    EXPECT_EQ(body.pos.x, at.x);
}

TEST_F(RaceTestCommands, TheGeneratedTrackHasNoPuddle)
{
    LoadSingleRace();
    // No polygons are swapped in here, so the refusal comes from searching the race's own list.
    EXPECT_EQ(Run("WET_SURFACE"), "No test puddle surface");
}

TEST_F(RaceTestCommands, ParticleViewFramesItsEmitterAndFailsOnTheNextUpdateWithoutOne)
{
    LoadSingleRace();
    RegisterObjectType(OBJECT_TYPE_SPARK_EMITTER, InitEmitterFixture, 4);
    const VECTOR3 at = gPlayerSlots[3].body->body.pos;
    // The first parameter, 2, is copied by InitEmitterFixture into the object's private word,
    // where it serves as the kind that VIEW_BUBBLES looks for.
    const OBJECT_INIT_RECORD record = LevelObjectRecord(2, 0, 0, 0);
    ASSERT_NE(CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_SPARK_EMITTER, &record), nullptr);

    EXPECT_EQ(Run("VIEW_BUBBLES"), "");   // kind 2
    StepFrame();
    // The emitter stands where car 3 is, and the camera goes 80 units above it and 350 back along
    // z.
    EXPECT_FLOAT_EQ(gViewEye.x, at.x);
    EXPECT_FLOAT_EQ(gViewEye.y, at.y - 80.0f);
    EXPECT_FLOAT_EQ(gViewEye.z, at.z - 350.0f);

    // These commands are checked for the stored view alone. No frame is stepped in the loop, so it
    // does not matter that most of them have no emitter on this track.
    const std::pair<const char*, int32_t> shortcuts[] = {
        {"VIEW_POPCORN", 3}, {"VIEW_STEAM", 4}, {"VIEW_WINDOW", PARTICLE_VIEW_WINDOW},
        {"VIEW_PARTICLE:-1", PARTICLE_VIEW_OFF}, {"VIEW_PARTICLE:2", 2}};
    for (const auto& [command, view] : shortcuts) {
        EXPECT_EQ(Run(command), "") << command;
        EXPECT_EQ(gRaceTestViews.particleView, view) << command;
    }
    // A number too large to hold is refused by the command itself, and the view set last, 2,
    // stays.
    EXPECT_EQ(Run("VIEW_PARTICLE:99999999999"), "Particle test emitter not found");
    EXPECT_EQ(gRaceTestViews.particleView, 2);

    // Kind 9 is accepted without a search for its emitter; the missing one comes to light when the
    // next frame tries to frame it.
    EXPECT_EQ(Run("VIEW_PARTICLE:9"), "");
    EXPECT_EQ(gRaceTestViews.particleView, 9);
    // The exception comes out of StepFrame, which Run does not wrap, so it is caught here.
    // Reaching the line after the step means nothing was thrown and counts as a failure.
    try {
        StepFrame();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Particle test emitter not found");
    }
}

// The star commands: the battle arrow's fixture hands the battle star to the
// first other car; a level whose only star is refused has none to collect.
TEST_F(RaceTestCommands, StarCommandsUseTheBuiltStars)
{
    LoadSingleRace(4);
    EXPECT_EQ(Run("COLLECT_STAR"), "No collectible star on level");   // the practice star is not made here
    EXPECT_EQ(Run("VIEW_BATTLE_ARROW"), "");
    // Stops the test before the star is read through a null pointer.
    ASSERT_NE(gBattleStarObject, nullptr);
    EXPECT_NE(gBattleStarObject->owner, gViewPlayer);
    EXPECT_EQ(gBattleStarObject->owner->starHolder, 1);
    // The slot reported for the carrier must agree with the star's owner, so the two records of
    // who holds it are tied together.
    EXPECT_EQ(GetBattleStarCarrierSlot(), gBattleStarObject->owner->index);
}

TEST_F(RaceTestCommands, OtherTextsChangeNothing)
{
    LoadSingleRace();
    // Copies taken before the loop; what they hold must still be there after the whole list has
    // run.
    const RACE_TEST_VIEWS views = gRaceTestViews;
    const SESSION_STATE session = gSession;
    const RACE_SETUP setup = gRaceSetup;
    const VECTOR3 at = gViewPlayer->body->body.pos;
    // The runner's own keywords, the commands of other parts, near misses.
    for (const char* text : {"", "NONE", "DRIVE ", "AUTODRIV", "REPLAY:", "RACE", "A", "TIMESTEP:0.01",
                             "finish_race", "FINISH_RACE ", " FINISH_RACE", "FINISH_RAC",
                             "LOSE_CUP_", "LOSE_CUP_LAST_", "TEST_VIEW", "WEAPON", "FINISH_POSITION", "TEST_LEVEL",
                             "VIEW_PARTICLE", "CHECK_LIGHTING", "race-camera"}) {
        // An unknown text is declined by the name test and also ignored without an error when run,
        // so a caller may pass on texts it does not know.
        EXPECT_FALSE(IsRaceTestCommand(text)) << text;
        EXPECT_EQ(Run(text), "") << text;
    }
    EXPECT_TRUE(SameViews(gRaceTestViews, views));
    EXPECT_EQ(std::memcmp(&gSession, &session, sizeof session), 0);
    EXPECT_EQ(std::memcmp(&gRaceSetup, &setup, sizeof setup), 0);
    EXPECT_EQ(gRaceEndRequest, 0);
    // An exact comparison holds, as no frame is stepped and the car has had no chance to move.
    EXPECT_EQ(gViewPlayer->body->body.pos.x, at.x);
    EXPECT_EQ(FinishTimes(8), std::vector<uint32_t>(8, 0));
    EXPECT_EQ(gRaceMessage.timeLeft, 0.0f);
}

TEST_F(RaceTestCommands, RaceEndRequests)
{
    LoadSingleRace();
    // Switched on beforehand to tell the two outcomes apart: an unknown track leaves it at 1,
    // while a known one clears it so that the chosen track is the one used.
    gSession.randomTracks = 1;
    EXPECT_EQ(Run("TEST_LEVEL:no_such_track"), "Unknown transition test track");
    EXPECT_EQ(gRaceEndRequest, 0);
    EXPECT_EQ(gSession.randomTracks, 1);

    const int32_t track01 = FindLevelIndex("track_01");
    ASSERT_GE(track01, 0);
    EXPECT_EQ(Run("TEST_LEVEL:TRACK_01"), "");   // found whatever the letter case
    // The setup takes the folder as the level table spells it, not as typed in the command, and
    // looking it up again gives the same index.
    EXPECT_STREQ(gRaceSetup.levelFolder, GetLevelEntry(track01)->path);
    EXPECT_EQ(FindRaceSetupLevel(gRaceSetup), track01);
    EXPECT_EQ(gSession.randomTracks, 0);
    EXPECT_EQ(gRaceEndRequest, 5);

    // Each command overwrites the request of the one before, so the codes 5, 1 and 3 follow one
    // another without a reset.
    EXPECT_EQ(Run("RETURN_FRONTEND"), "");
    EXPECT_EQ(gRaceEndRequest, 1);
    EXPECT_EQ(Run("REPLAY"), "");
    EXPECT_EQ(gRaceEndRequest, 3) << "view the replay";
}

TEST_F(RaceTestCommands, LevelFixtures)
{
    LoadSingleRace();
    LEVEL_ENTRY* entry = GetLevelEntry(gSession.levelIndex);
    // The three bits of 0x1C are cleared first, so finding them set afterwards is the command's
    // doing.
    entry->flags &= ~uint32_t(0x1C);
    EXPECT_EQ(Run("TEST_UNLOCK_TRACK_VARIANTS"), "");
    EXPECT_EQ(entry->flags & 0x1C, 0x1Cu);

    const int32_t frontend = FindLevelIndex("frontend");
    ASSERT_GE(frontend, 0);
    ASSERT_EQ(GetLevelEntry(frontend)->kind, LEVEL_KIND_FRONTEND);
    EXPECT_EQ(Run("NO_FRONTENDS"), "");
    // Frontend levels are turned into custom races, while the entry of the running race keeps its
    // kind, as checked below.
    EXPECT_EQ(GetLevelEntry(frontend)->kind, LEVEL_KIND_CUSTOM_RACE);
    EXPECT_EQ(entry->kind, LEVEL_KIND_RACE);

    struct CASE {
        const char* command;
        int32_t envMapping;
    };
    // A number other than 0 switches the mapping on, negative ones included, and text without
    // digits reads as 0. Numbers too long for 32 bits still count as not 0.
    const CASE cases[] = {{"TEST_WORLD_ENV:0", 0},  {"TEST_WORLD_ENV:1", 1},           {"TEST_WORLD_ENV:", 0},
                          {"TEST_WORLD_ENV:-7", 1}, {"TEST_WORLD_ENV:off", 0},         {"TEST_WORLD_ENV: 00", 0},
                          {"TEST_WORLD_ENV:99999999999", 1}, {"TEST_WORLD_ENV:-99999999999", 1}};
    for (const CASE& c : cases) {
        // Starts from the opposite of the expected value, so a command that does nothing is
        // caught.
        gRenderOptions.envMapping = 1 - c.envMapping;
        EXPECT_EQ(Run(c.command), "") << c.command;
        EXPECT_EQ(gRenderOptions.envMapping, c.envMapping) << c.command;
    }
}

// The Time Trial HUD fixture: the challenge beaten and blinking (bit 7 of
// the blink timer set), and a ghost split of +1.234 or -1.234 s shown for 4 s.
TEST_F(RaceTestCommands, TrialHudFixtures)
{
    LoadSingleRace();
    const int32_t kept = gStockProgressActive;
    gStockProgressActive = 1;
    int32_t* flags = GetLevelProgressFlags(gSession.levelIndex);
    struct CASE {
        const char* command;
        int32_t gapMs;
    };
    for (const CASE& c : {CASE{"TRIAL_HUD", 1234}, CASE{"TRIAL_HUD_NEGATIVE", -1234}}) {
        *flags = 0;
        // A starting value other than the expected one. The 192 found afterwards is 128 + 64, so
        // bit 7, worth 128, is set.
        gChallengeBlinkMs = 2000;
        EXPECT_EQ(Run(c.command), "") << c.command;
        EXPECT_EQ(gChallengeBlinkMs, 192) << c.command;
        EXPECT_EQ(*flags & PROGRESS_TRIAL_FORWARD, PROGRESS_TRIAL_FORWARD) << c.command;
        EXPECT_EQ(gViewPlayer->ghostGapMs, c.gapMs) << c.command;
        EXPECT_FLOAT_EQ(gViewPlayer->ghostGapShowTime, 4.0f) << c.command;
    }
    *flags = 0;
    // Neither the fixture's SetUp nor its TearDown in this class touches these globals, so the
    // test puts them back itself.
    gStockProgressActive = kept;
    gChallengeBlinkMs = 2000;
}

TEST_F(RaceTestCommands, RoofDropTurnsTheCarOverAboveItsPlace)
{
    LoadSingleRace();
    RIGID_BODY& body = gViewPlayer->body->body;
    // Both velocities start away from 0, so the zeros below show that the command stopped the car.
    body.vel = {10.0f, 20.0f, 30.0f};
    body.angVel = {1.0f, 2.0f, 3.0f};
    const VECTOR3 at = body.pos;
    testing::internal::CaptureStdout();
    const std::string error = Run("TEST_ROOF_DROP");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "");
    // Up is towards negative y, so subtracting 200 lifts the car.
    EXPECT_FLOAT_EQ(body.pos.y, at.y - 200.0f);
    EXPECT_FLOAT_EQ(body.pos.x, at.x);
    EXPECT_NEAR(body.matrix.m[1][1], -1.0f, 1e-6f);   // upside down
    // With the y axis reversed as well, this is a half turn about the car's z axis and not a
    // mirroring.
    EXPECT_NEAR(body.matrix.m[0][0], -1.0f, 1e-6f);
    EXPECT_EQ(body.vel.x, 0.0f);
    EXPECT_EQ(body.angVel.z, 0.0f);
    char expected[256];
    // The text is built from the state after the command, so the y printed must be the raised one.
    std::snprintf(expected, sizeof expected, "ROOF initial y=%f hulls=%d spheres=%d file=%s\n", double(body.pos.y),
                  int(body.shape.hullCount), int(body.shape.sphereCount),
                  gCarInfo[gViewPlayer->car.carInfoIndex].collFile);
    EXPECT_EQ(out, expected);
    // The line would match with a count of 0 on both sides; this makes sure the car really has a
    // hull to land on.
    EXPECT_GT(body.shape.hullCount, 0);
}

TEST_F(RaceTestCommands, PickupAndControlFixtures)
{
    LoadSingleRace();
    StepFrames(320);
    PLAYER_SLOT& local = *gViewPlayer;
    // Lock target, lock time and roulette are given values first, so that the command has
    // something to clear.
    local.lockTarget = gPlayerSlots[1].body;
    local.lockTime = 2.0f;
    local.rouletteTime = 1.5f;
    EXPECT_EQ(Run("HOLD_ROCKET"), "");
    EXPECT_EQ(local.heldWeapon, WEAPON_FIREWORK);
    EXPECT_EQ(local.ammo, 1);
    EXPECT_EQ(local.rouletteTime, 0.0f);
    EXPECT_EQ(local.needsLock, 1);
    EXPECT_EQ(local.lockTarget, nullptr);
    EXPECT_EQ(local.lockTime, 0.0f);

    EXPECT_EQ(Run("FIRE"), "");
    // As with WEAPON, the press is acted on by the next frame, which uses the one rocket and
    // empties the slot.
    StepFrame();
    EXPECT_EQ(local.heldWeapon, WEAPON_NONE);

    EXPECT_EQ(Run("ZAP"), "");
    // The stun reaches the player's own car too, since the loop leaves nobody out.
    for (PLAYER_SLOT* p : Players()) EXPECT_GT(p->car.stunTime, 0.0f) << p->index;

    // The player's car drives itself as a CPU car, then takes the local controls again.
    EXPECT_EQ(Run("AUTODRIVE"), "");
    EXPECT_EQ(local.readControls, ControlAiCar);
    EXPECT_EQ(local.body->onFrame, StepCarAsCpu);
    EXPECT_EQ(Run("DRIVE"), "");
    EXPECT_EQ(local.readControls, ReadLocalControls);
    EXPECT_EQ(local.body->onFrame, UpdateLocalPlayerFrame);
}

TEST_F(RaceTestCommands, ViewSwitches)
{
    LoadSingleRace();
    EXPECT_EQ(Run("VIEW_PICKUP"), "");
    EXPECT_EQ(gRaceTestViews.pickupView, 1);
    EXPECT_EQ(Run("CUSTOM_VIEW"), "");
    EXPECT_EQ(gRaceTestViews.customAnimationCameraOn, 1);
    // The water views frame the first water volume; this track has none.
    EXPECT_EQ(Run("VIEW_WATER"), "");
    // Water and sky share one field, so the sky command below replaces the water view and does not
    // add to it.
    EXPECT_EQ(gRaceTestViews.waterView, WATER_VIEW_WATER);
    EXPECT_EQ(Run("VIEW_SKY"), "");
    EXPECT_EQ(gRaceTestViews.waterView, WATER_VIEW_SKY);
    EXPECT_EQ(Run("VIEW_WINDOW"), "");
    EXPECT_EQ(gRaceTestViews.particleView, PARTICLE_VIEW_WINDOW);
    StepFrame();
    EXPECT_EQ(gViewEye.x, 9500.0f);   // the track has no animated object: the window view holds

    // The teardown ends the views of the race; the rest stays for the next one.
    ASSERT_EQ(Run("TEST_VIEW:1,2,3,4,5,6"), "");
    testing::internal::CaptureStdout();
    ASSERT_EQ(Run("WEAPON:4"), "");
    testing::internal::GetCapturedStdout();
    RACE_TEST_VIEWS& t = gRaceTestViews;
    // These fields are written directly, so that FreeRace has something to clear or to keep in
    // each of them.
    t.secondViewEnabled = 1;
    t.pianoMode = PIANO_BLACK_PRESSED;
    t.waterView = WATER_VIEW_SKY;
    t.wetSprayTypesSeen = WET_MIST_SEEN;
    FreeRace();
    EXPECT_EQ(t.viewEnabled, 0);
    EXPECT_EQ(t.secondViewEnabled, 0);
    EXPECT_EQ(t.pickupView, 0);
    EXPECT_EQ(t.pianoMode, PIANO_OFF);
    EXPECT_EQ(t.waterView, WATER_VIEW_OFF);
    // From here on the values must survive. The weapon record has to stay with its ammunition, 3
    // for weapon 4, or a later check could not tell whether it was used up.
    EXPECT_EQ(t.customAnimationCameraOn, 1);
    EXPECT_EQ(t.particleView, PARTICLE_VIEW_WINDOW);
    EXPECT_EQ(t.weapon, 4);
    EXPECT_EQ(t.weaponAmmo, 3);
    EXPECT_EQ(t.wetSprayTypesSeen, WET_MIST_SEEN);
}

} // namespace
