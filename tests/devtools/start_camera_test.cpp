// The start-of-race camera checks run on their own: each part passes on the
// game's cameras, whatever the start grid, view and frame time were before,
// and puts them back, the loaded level's collision grid included.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "devtools/gameplay_scenarios.h"
#include "physics/car_grid.h"
#include "physics/collision_grid.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/session_state.h"

namespace {

// Turns a thrown std::exception into its message, so a failed part shows up as readable text in
// EXPECT_EQ. "" means the part returned normally. Other exception types are not caught here and
// reach the test framework.
std::string Failure(const std::function<void()>& part)
{
    try {
        part();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(StartCamera, EachPartPassesAndPutsTheStartGridBack)
{
    struct PART {
        const char* name;
        void (*run)();
    };
    const PART parts[] = {
        {"immediate start, views 0 to 2", CheckImmediateStartCamera},
        {"sweep, headings 0, 1.5 and pi", CheckStartCameraSweep},
        {"tilted start", CheckTiltedStartCamera},
        {"follow settling", CheckFollowCameraSettling},
    };
    // gCollisionGrid.cells points at this local during the loop, so the saved grid has to go back
    // before the function returns; otherwise the global would keep a pointer into a dead stack
    // frame.
    COLL_GRID_CELL cell{};
    const COLL_GRID_STATE grid = gCollisionGrid;
    const int32_t gridType = gStartGridType, view = gCameraViewChoice[0], mode = gSession.gameMode;
    const float angle = gStartAngle, dt = gFrameDt;
    const VECTOR3 start = gStartPos;
    for (const PART& part : parts) {
        SCOPED_TRACE(part.name);
        // The marker values are written again for each part, so one part that leaves something
        // changed does not spoil the start of the next.
        gStartGridType = 3;
        gStartAngle = 0.25f;
        gStartPos = {1.0f, 2.0f, 3.0f};
        gFrameDt = 0.125f;
        gCameraViewChoice[0] = 2;
        gSession.gameMode = GAME_MODE_TINDREL_FERRAGO;
        gCollisionGrid.cells = &cell;   // a level's grid: set aside while the cameras run
        gCollisionGrid.cellCount = 1;
        // EXPECT rather than ASSERT: a fatal failure would return at once and skip the restoring
        // lines after the loop.
        EXPECT_EQ(Failure(part.run), "");
        EXPECT_EQ(gStartGridType, 3);
        EXPECT_EQ(gStartAngle, 0.25f);
        EXPECT_EQ(gStartPos.z, 3.0f);
        EXPECT_EQ(gFrameDt, 0.125f);
        EXPECT_EQ(gCameraViewChoice[0], 2);
        EXPECT_EQ(gSession.gameMode, GAME_MODE_TINDREL_FERRAGO);
        EXPECT_EQ(gCollisionGrid.cells, &cell);
        EXPECT_EQ(gCollisionGrid.cellCount, 1);
    }
    gCollisionGrid = grid;
    gStartGridType = gridType;
    gCameraViewChoice[0] = view;
    gSession.gameMode = mode;
    gStartAngle = angle;
    gFrameDt = dt;
    gStartPos = start;
}

TEST(StartCamera, TheScenarioPrintsItsPassLine)
{
    testing::internal::CaptureStdout();
    // A throw becomes a string here, so the capture is still ended and stdout released before the
    // expectations run.
    const std::string failure = Failure(TestStartCamera);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failure, "");
    EXPECT_NE(printed.find("PASS front-to-back countdown sweep: translated tracks, grid slots, headings, "
                           "30/60/600 FPS\n"),
              std::string::npos)
        << printed;
}

} // namespace
