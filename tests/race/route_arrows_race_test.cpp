// The route arrows in real races: on every generated circuit, driven both
// ways with the CPU driver steering the player's car, the route is built
// from the level's AI nodes and the route guide's checks hold while the car
// drives: arrows exist and keep their count and corners, the curve is smooth
// at every joint, and the fades are the same at 30, 60 and 144 fps.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ai/route_data.h"
#include "physics/player_slots.h"
#include "objects/world_object.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/route_arrows.h"
#include "render/draw_list.h"

namespace {

// Every circuit of the generated data folder: the stock race tracks (20 is
// the console edition's) and the two custom ones.
const char* const kCircuits[] = {"track_00", "track_01", "track_02", "track_03", "track_04", "track_05",
                                 "track_06", "track_07", "track_08", "track_09", "track_10", "track_11",
                                 "track_12", "track_20", "velmorin", "marlowisk"};

constexpr uint32_t kFrameMs = 16;
constexpr int kCountdownFrames = 5000 / int(kFrameMs) + 2;
constexpr int kDrivenFrames = 8000 / int(kFrameMs);   // eight seconds of racing, drawn
constexpr int kCheckEvery = 25;

class RouteArrowsRace : public kstest::RaceFixture {
protected:
    // The segment a full search finds for the view player's car, the tracking
    // state left as it was.
    static int32_t SearchedSegment()
    {
        const int32_t current = gRouteCurrentSegment;
        const VECTOR3 last = gRouteLastPoint;
        gRouteCurrentSegment = -1;
        const int32_t found = UpdateRouteSegment(gViewPlayer->body->body.pos);
        gRouteCurrentSegment = current;
        gRouteLastPoint = last;
        return found;
    }

    // One frame as the race runs it, with the route arrows of the main view.
    void DrawnFrame()
    {
        kstest::AdvanceFrameClocks(kFrameMs);
        BeginRenderFrame(facade_);
        UpdateRace();
        DrawRouteArrows();
        EndRenderFrame();
    }
};

TEST_F(RouteArrowsRace, EveryCircuitBothWaysKeepsItsRouteGuide)
{
    for (const char* track : kCircuits) {
        for (int32_t reverse : {0, 1}) {
            SCOPED_TRACE(std::string(track) + (reverse ? " reversed" : ""));
            kstest::RACE_CHOICE choice;
            choice.track = track;
            choice.reverse = reverse;
            choice.cars = 2;
            kstest::ChooseRace(choice);
            SetUpRace(GAME_MODE_SINGLE_RACE);
            ASSERT_EQ(LoadRace(), "");
            ASSERT_GE(gAiNodeCount, 2);
            EXPECT_FALSE(gRouteBuilt) << "the race load leaves the route unbuilt";
            GiveCpuControlSource(gViewPlayer);
            for (int frame = 0; frame < kCountdownFrames; ++frame) StepFrame(kFrameMs);

            int framesDrawn = 0, lost = 0;
            std::set<int32_t> segments;
            for (int frame = 0; frame < kDrivenFrames; ++frame) {
                DrawnFrame();
                framesDrawn += gRouteArrowsDrawn > 0;
                segments.insert(gRouteCurrentSegment);
                if (frame % kCheckEvery == 0) {
                    // Followed from segment to segment, the car stays on the
                    // segment it is nearest to, or beside it at a joint.
                    const int32_t found = SearchedSegment();
                    const ROUTE_SEGMENT& current = gRouteSegments[size_t(gRouteCurrentSegment)];
                    lost += found != gRouteCurrentSegment && found != current.next && found != current.prevOnRoute;
                    try {
                        TestRouteArrows();
                    } catch (const std::exception& e) {
                        FAIL() << "frame " << frame << ": " << e.what();
                    }
                }
            }
            EXPECT_TRUE(gRouteBuilt);
            EXPECT_GT(gRouteArrows.size(), 20u);
            EXPECT_EQ(gRouteArrowSnapshot.size(), gRouteArrows.size());
            // The arrows stand ahead of the car nearly all the time, and the
            // car (some 2000 units a second) is followed from segment to segment.
            EXPECT_GE(framesDrawn, kDrivenFrames * 9 / 10);
            EXPECT_GE(segments.size(), 30u);
            EXPECT_EQ(lost, 0);
            EXPECT_EQ(segments.count(-1), 0u);
            EXPECT_EQ(gViewPlayer->finishTimeMs, 0u);
            FreeRace();
            EXPECT_FALSE(gRouteBuilt) << "the race's end empties the route";
            EXPECT_TRUE(gRouteArrows.empty());
            EXPECT_TRUE(gRouteArrowSnapshot.empty());
        }
    }
}

} // namespace
