// The backdrop's viewpoints: the CAMPOS blocks of frontend.txt, the start-line
// viewpoints of a race-track backdrop, and the built-in table coming back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/world/frontend_camera.h"
#include "frontend/world/frontend_world.h"
#include "level/content_discovery.h"
#include "level/content_fixture.h"
#include "level/level_table.h"
#include "race/race_session_setup.h"

namespace {

// A private copy of the built-in viewpoints. Each case writes to its own, so neither the global
// table nor the next case is affected.
struct Table {
    FRONTEND_CAMERA_POS pos[FRONTEND_CAMERA_POSITION_COUNT];
    Table() {
        for (int32_t i = 0; i < FRONTEND_CAMERA_POSITION_COUNT; ++i) pos[i] = kStockFrontendCameraPositions[i];
    }
};

// Exact comparison is enough because the expected values are small numbers taken over as they are.
// A NaN would never compare equal, so one that got into the table would be noticed.
bool Same(const VECTOR3& a, const VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// Looks at the eye and the look-at point only; the orientation is not compared.
bool Unchanged(const Table& t, int32_t i) {
    return Same(t.pos[i].eye, kStockFrontendCameraPositions[i].eye) &&
           Same(t.pos[i].lookAt, kStockFrontendCameraPositions[i].lookAt);
}

// A block counts when it has an ID from 0 to 23, a finite eye and focus that are not practically
// the same point, and its closing brace. Case and order do not matter. A value that cannot be read
// ends the block, so a correct ID after it no longer helps.
TEST(FrontendViewpointText, BlocksAreAcceptedOnlyWhenWhole) {
    struct Case {
        const char* what;
        const char* text;
        // Counts blocks, not viewpoints: two good blocks for ID 13 give 2, although the second
        // replaces the first.
        int32_t applied;     // blocks applied
        int32_t id;          // the viewpoint checked, -1 none
        VECTOR3 eye, focus;
    } cases[] = {
        {"the example", "CAMPOS { ID 3 Eye 100 -400 250 Focus 0 -150 900 }", 1, 3, {100, -400, 250}, {0, -150, 900}},
        {"lower case, no spaces", "campos{id 2 eye 1 2 3 focus 4 5 6}", 1, 2, {1, 2, 3}, {4, 5, 6}},
        {"space before the brace", "CamPos \t\n{ Focus 4 5 6 Eye 1 2 3 Id 23 }", 1, 23, {1, 2, 3}, {4, 5, 6}},
        {"ID 24", "CAMPOS { ID 24 Eye 1 2 3 Focus 4 5 6 }", 0, -1, {}, {}},
        {"negative ID", "CAMPOS { ID -1 Eye 1 2 3 Focus 4 5 6 }", 0, -1, {}, {}},
        {"no ID", "CAMPOS { Eye 1 2 3 Focus 4 5 6 }", 0, -1, {}, {}},
        {"Eye = Focus", "CAMPOS { ID 4 Eye 7 7 7 Focus 7 7 7 }", 0, -1, {}, {}},
        {"Eye next to Focus", "CAMPOS { ID 4 Eye 0 0 0 Focus 0.01 0.01 0.01 }", 0, -1, {}, {}},
        {"Eye alone", "CAMPOS { ID 5 Eye 1 2 3 }", 0, -1, {}, {}},
        {"Focus alone", "CAMPOS { ID 5 Focus 1 2 3 }", 0, -1, {}, {}},
        {"short Eye ends the block", "CAMPOS { ID 6 Eye 1 2 x Focus 4 5 6 }", 0, -1, {}, {}},
        {"bad ID ends the block", "CAMPOS { Eye 1 2 3 ID six Focus 4 5 6 ID 6 }", 0, -1, {}, {}},
        {"not finite", "CAMPOS { ID 7 Eye nan 2 3 Focus 4 5 6 } CAMPOS { ID 8 Eye 1 2 3 Focus inf 5 6 }", 0, -1, {}, {}},
        {"unterminated", "CAMPOS { ID 9 Eye 1 2 3 Focus 4 5 6", 0, -1, {}, {}},
        {"outside a block", "ID 10 Eye 1 2 3 Focus 4 5 6", 0, -1, {}, {}},
        {"other words skipped", "x CAMPOS { name door ID 11 fov 60 Eye 1 2 3 Focus 4 5 6 } y", 1, 11, {1, 2, 3}, {4, 5, 6}},
        {"a repeated keyword replaces", "CAMPOS { ID 1 ID 12 Eye 9 9 9 Eye 1 2 3 Focus 4 5 6 }", 1, 12, {1, 2, 3}, {4, 5, 6}},
        {"a later block wins", "CAMPOS { ID 13 Eye 1 2 3 Focus 4 5 6 } campos { ID 13 Eye 7 8 9 Focus 1 1 1 }", 2, 13,
         {7, 8, 9}, {1, 1, 1}},
        {"keyword without a block", "CAMPOS ID 14 CAMPOS { ID 14 Eye 1 2 3 Focus 4 5 6 }", 1, 14, {1, 2, 3}, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        Table t;
        EXPECT_EQ(ApplyFrontendViewpointText(c.text, t.pos), c.applied) << c.what;
        // The whole table is checked, so a block written to the wrong index, or half of a refused
        // one, would show up.
        for (int32_t i = 0; i < FRONTEND_CAMERA_POSITION_COUNT; ++i) {
            if (i == c.id) {
                EXPECT_TRUE(Same(t.pos[i].eye, c.eye) && Same(t.pos[i].lookAt, c.focus)) << c.what;
            } else {
                EXPECT_TRUE(Unchanged(t, i)) << c.what << ", viewpoint " << i;
            }
        }
    }
}

// Spaces before the word and a carriage return at the end are accepted, but lower case and longer
// words such as STARTPOSREV are not. A line with fewer than three numbers is no start position,
// and with none at all the result is zero.
TEST(FrontendViewpointText, StartPositionIsTheLastExactStartposLine) {
    const struct {
        const char* text;
        VECTOR3 start;
    } cases[] = {
        {"", {0, 0, 0}},
        {"STARTPOS 1 2 3\n", {1, 2, 3}},
        {"STARTPOS 1 2 3\nSTARTPOS 4 5 6\n", {4, 5, 6}},
        {"  STARTPOS 7 8 9\r\nstartpos 1 1 1\nSTARTPOSREV 2 2 2\n", {7, 8, 9}},
        {"STARTPOS 1 2\n", {0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_TRUE(Same(FindLevelStartPosition(c.text), c.start)) << c.text;
}

// Builds a small content folder with one car, the usual backdrop, a level that is no race track
// (yard) and one that is (track_00), and runs the discovery over it.
class FrontendLevelSettings : public testing::Test {
protected:
    void SetUp() override {
        kstest::WriteCar(dir_, "car00", "Zero");
        kstest::WriteLevel(dir_, "frontend");
        kstest::WriteLevel(dir_, "yard", "NAME 'Yard'\nGAMETYPE 3\n");
        // Two start lines on purpose: the viewpoints have to come from the second, (100, -40,
        // 200).
        kstest::WriteLevel(dir_, "track_00", "NAME 'Ring'\nSTARTPOS 1000 -20 -500\nSTARTPOS 100 -40 200\n");
        // Keeps whatever the discovery prints out of the test's output; the captured text is
        // thrown away.
        testing::internal::CaptureStdout();
        DiscoverContent();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        kstest::ForgetDiscoveredContent();
        gFrontendLevelName = "frontend";
        gFrontendLevelSetting = "frontend";
        // The viewpoints are global, so they are loaded again under the restored name. Otherwise
        // the next test would start with this one's viewpoints.
        LoadFrontendLevelSettings();
    }
    // Leaves the orientations out, since loading fills them again and they need not match the
    // built-in ones bit for bit.
    static bool AllBuiltIn() {
        for (int32_t i = 0; i < FRONTEND_CAMERA_POSITION_COUNT; ++i)
            if (!Same(gFrontendCameraPositions[i].eye, kStockFrontendCameraPositions[i].eye) ||
                !Same(gFrontendCameraPositions[i].lookAt, kStockFrontendCameraPositions[i].lookAt))
                return false;
        return true;
    }
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(FrontendLevelSettings, CustomViewpointsGoAndTheBuiltInOnesComeBack) {
    dir_.write("levels/yard/frontend.txt", "CAMPOS { ID 0 Eye 6000 -500 0 Focus 5500 0 1800 }\n");
    gFrontendLevelName = "yard";
    LoadFrontendLevelSettings();
    EXPECT_TRUE(Same(gFrontendCameraPositions[0].eye, VECTOR3{6000, -500, 0}));
    // The new eye and focus give a new view direction, so an orientation still equal to the
    // built-in one would mean it had not been worked out again.
    EXPECT_NE(std::memcmp(&gFrontendCameraPositions[0].orientation, &kStockFrontendCameraPositions[0].orientation,
                          sizeof(QUAT)),
              0);   // orientations are filled again
    // The text names viewpoint 0 only; the others keep their built-in places because yard is not a
    // race track.
    for (int32_t i = 1; i < FRONTEND_CAMERA_POSITION_COUNT; ++i)
        EXPECT_TRUE(Same(gFrontendCameraPositions[i].eye, kStockFrontendCameraPositions[i].eye)) << i;
    EXPECT_FALSE(IsRaceTrackFrontend());

    gFrontendLevelName = "frontend";
    // No block in a file undoes viewpoint 0, so the load itself has to start from the built-in
    // table.
    LoadFrontendLevelSettings();
    EXPECT_TRUE(AllBuiltIn());
}

TEST_F(FrontendLevelSettings, ARaceTrackBackdropLooksAtItsStartLine) {
    dir_.write("levels/track_00/frontend.txt", "CAMPOS { ID 5 Eye 1 2 3 Focus 4 5 6 }\n");
    gFrontendLevelName = "track_00";
    // Asked before the load: the answer follows from the level's name, not from the viewpoints.
    EXPECT_TRUE(IsRaceTrackFrontend());
    LoadFrontendLevelSettings();
    for (int32_t i = 0; i < FRONTEND_CAMERA_POSITION_COUNT; ++i) {
        // Viewpoint 5 has its own block, which is applied over the start-line view and checked
        // after the loop.
        if (i == 5) continue;
        // The eye stands at the start position plus (600, -350, -600): 100 + 600 = 700, -40 - 350
        // = -390, 200 - 600 = -400. It looks at the start position itself.
        EXPECT_TRUE(Same(gFrontendCameraPositions[i].eye, VECTOR3{700, -390, -400})) << i;
        EXPECT_TRUE(Same(gFrontendCameraPositions[i].lookAt, VECTOR3{100, -40, 200})) << i;
    }
    EXPECT_TRUE(Same(gFrontendCameraPositions[5].eye, VECTOR3{1, 2, 3}));
}

TEST_F(FrontendLevelSettings, AFolderThatNamesNoLevelCountsAsARaceTrackButKeepsItsViewpoints) {
    gFrontendLevelName = "nowhere";
    EXPECT_TRUE(IsRaceTrackFrontend());
    // Counting as a race track is not enough for the start-line view: with no level behind the
    // name there is no start position to look at, so the built-in viewpoints stay.
    LoadFrontendLevelSettings();
    EXPECT_TRUE(AllBuiltIn());
}

} // namespace
