// The editor's purpose end to end: the starter circuit exported from the
// generated theme into the race fixture's data folder is found by the content
// discovery as a custom track and raced like any other level: the eight cars
// stand on the grid facing along the route and the CPU cars complete a lap.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "ai/route_data.h"
#include "editor/circuit.h"
#include "editor/level_export.h"
#include "editor/theme_fixture.h"
#include "level/content_discovery.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/maths.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"

namespace fs = std::filesystem;
using namespace ks_editor;

namespace {

constexpr const char* kFolder = "ktedit_race";

class ExportedLevelRace : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RaceFixture::SetUp());
        const EditorAssets* theme = kstest::GeneratedEditorTheme();
        ASSERT_NE(theme, nullptr);
        savedAssets_ = std::move(gEditorAssets);
        gEditorAssets = *theme;
        RemoveLevel();
    }
    void TearDown() override
    {
        // The folder is new in the shared view: every later test of this
        // process must see the generated levels only.
        RemoveLevel();
        gEditorAssets = std::move(savedAssets_);
        RaceFixture::TearDown();
    }
    static void RemoveLevel()
    {
        std::error_code ec;
        fs::remove_all(kstest::GeneratedContent() / "levels" / kFolder, ec);
    }

    EditorAssets savedAssets_;
};

// The direction of the route at the finish line, level.
VECTOR3 RouteDirectionAtStart()
{
    const POSITION_NODE& start = gPositionNodes[gPositionStartNode];
    VECTOR3 d = start.next[0]->pos - start.pos;
    d.y = 0.0f;
    return NormalizeVector(d);
}

} // namespace

TEST_F(ExportedLevelRace, StarterCircuitRacesWithEightCars)
{
    ExportTrack(BuildStarterCircuit(), fs::path("levels") / kFolder, "edit", nullptr);
    testing::internal::CaptureStdout();
    DiscoverContent();
    const std::string discovery = testing::internal::GetCapturedStdout();
    ASSERT_GE(FindLevelIndex(kFolder), LEVEL_STOCK_COUNT) << discovery;

    kstest::RACE_CHOICE choice;
    choice.track = kFolder;
    choice.laps = 1;
    choice.pickups = 0;
    kstest::ChooseRace(choice);
    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(LoadRace(), "");
    ASSERT_GT(gPositionNodeCount, 1);

    const VECTOR3 route = RouteDirectionAtStart();
    const std::vector<PLAYER_SLOT*> players = Players();
    ASSERT_EQ(players.size(), 8u);
    for (PLAYER_SLOT* p : players) {
        const VECTOR3 look = MatrixRow(p->body->body.matrix, 2);
        EXPECT_GT(look.x * route.x + look.z * route.z, 0.9f)
            << p->playerName << " looks along " << look.x << " " << look.z;
        if (p->type != PLAYER_CPU) GiveCpuControlSource(p);
    }

    // One lap of the 16-cell ring takes a CPU car well under 40 s.
    int frames = 0;
    auto allLapped = [&] {
        for (const PLAYER_SLOT* p : players)
            if (p->type == PLAYER_CPU && p->car.lapsDone < 1) return false;
        return true;
    };
    for (; frames < 40 * 60 && !allLapped(); ++frames) StepFrame(16);
    for (const PLAYER_SLOT* p : players)
        if (p->type == PLAYER_CPU) {
            EXPECT_GE(p->car.lapsDone, 1) << p->playerName << " at " << p->body->body.pos.x << " "
                                          << p->body->body.pos.z << " after " << frames << " frames";
        }
}
