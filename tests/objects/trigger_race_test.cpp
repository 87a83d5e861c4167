// Triggers in loaded races on the generated content: the stunt arena's ball
// spawner and its put-back boxes, the piano level's lit keys in a drawn
// frame, and every generated trigger file read back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "frontend/menu/menu_font.h"
#include "level/level_info.h"
#include "level/trigger_file_format.h"
#include "objects/object_spawner.h"
#include "objects/object_types.h"
#include "objects/piano.h"
#include "objects/triggers.h"
#include "physics/car_setup.h"
#include "physics/player_slots.h"
#include "race/race_fixture.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "render/draw_list.h"
#include "triggers_content.h"

namespace fs = std::filesystem;

namespace {

int32_t gBallCreations = 0;
OBJECT_INIT gBallInit = nullptr;

// Counts the creations of a beach ball, whether its type is built or not.
int CountBall(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    ++gBallCreations;
    return gBallInit ? gBallInit(object, record) : 0;
}

class TriggerRace : public kstest::RaceFixture {
protected:
    void SetUp() override {
        kstest::RaceFixture::SetUp();
        ASSERT_EQ(CreateMenuFont(), TEXT_OK);   // the race draws its HUD with it
        ResetRaceTestViews();
    }
    void TearDown() override {
        ResetRaceTestViews();
        DestroyMenuFont();
        kstest::RaceFixture::TearDown();
    }
    void LoadLevel(const char* track, int32_t mode) {
        kstest::RACE_CHOICE choice;
        choice.track = track;
        choice.mode = mode;
        choice.cars = 1;
        kstest::ChooseRace(choice);
        SetUpRace(mode);
        ASSERT_EQ(LoadRace(), "");
    }
    // Stands the car still at a point, upright, looking along +z.
    static void Place(PLAYER_SLOT* p, VECTOR3 at) {
        PlaceCar(&p->car, &at, &gIdentityMatrix);
        p->body->body.vel = {0, 0, 0};
    }
    // One frame drawn as the race draws it.
};

TEST_F(TriggerRace, TheStuntArenaGateReleasesTheBallOnce)
{
    LoadLevel("stunts", GAME_MODE_STUNT_ARENA);
    ASSERT_NE(FindObjectByTypeAndWord(OBJECT_TYPE_SPAWNER, 1), nullptr) << "the spawner is placed";
    const OBJECT_TYPE saved = gObjectTypes[1];
    gBallInit = saved.init;
    gBallCreations = 0;
    gObjectTypes[1].init = CountBall;
    PLAYER_SLOT* car = gViewPlayer;
    StepFrames(5);
    EXPECT_EQ(gBallCreations, 0) << "nothing before a car reaches the gate";
    // On the first ramp's top, inside the release gate.
    Place(car, {0, -260, -0.3f * 7000 + 720});
    StepFrames(3);
    EXPECT_EQ(gBallCreations, 1);
    Place(car, {0, -40, -4200});
    StepFrames(3);
    Place(car, {0, -260, -0.3f * 7000 + 720});
    StepFrames(3);
    EXPECT_EQ(gBallCreations, 1) << "only the first car after the load";
    gObjectTypes[1] = saved;
}

TEST_F(TriggerRace, ACarThatJumpsOutOfTheStuntArenaIsPutBack)
{
    LoadLevel("stunts", GAME_MODE_STUNT_ARENA);
    PLAYER_SLOT* car = gViewPlayer;
    ASSERT_EQ(car->type, PLAYER_LOCAL);
    StepFrames(320);   // past the countdown
    const VECTOR3 start = gLevelInfo.STARTPOS;
    // Beyond the wall panel at 30 degrees, falling.
    const float a = 3.14159265f / 6, out = 7000 * std::cos(3.14159265f / 12) + 1600;
    Place(car, {out * std::cos(a), -300, out * std::sin(a)});
    StepFrames(150);
    const VECTOR3 at = car->body->body.pos;
    const float dx = at.x - start.x, dz = at.z - start.z;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 1000.0f) << at.x << ", " << at.z;
    EXPECT_LT(std::fabs(at.y - start.y), 400.0f) << at.y;
}

TEST_F(TriggerRace, ThePianoLevelDrawsTheStruckKey)
{
    LoadLevel(content::kPianoLevel, GAME_MODE_SINGLE_RACE);
    DrawnFrame();
    auto lit = [this](uint32_t rgb) {
        int n = 0;
        for (const DrawVertex& v : recorder_->vertices) n += (v.colour & 0xFFFFFF) == rgb && (v.colour >> 24) != 0;
        return n;
    };
    EXPECT_EQ(lit(0xFF0C07), 0) << "no key lit yet";
    gRaceTestViews.pianoMode = PIANO_WHITE_PRESSED;
    DrawnFrame();
    EXPECT_GE(lit(0xFF0C07), 3) << "white key 0's quad";
    EXPECT_GT(gPianoWhiteTimers[0], 0.0f);
}

// Every trigger file the generator wrote reads back whole; every circuit has
// its split gates 0..2 and at least one sign gate, in lap order.
TEST_F(TriggerRace, GeneratedTriggerFilesReadBack)
{
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(kstest::GeneratedContent() / "levels")) {
        if (!e.is_regular_file() || e.path().extension() != ".tri") continue;
        SCOPED_TRACE(e.path().string());
        ++files;
        std::ifstream f(e.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
        ks::ByteReader r(bytes);
        std::vector<TRIGGER_FILE_RECORD> records;
        ASSERT_TRUE(ReadTriggerFile(r, records));
        EXPECT_EQ(r.Remaining(), 0u);
        ASSERT_FALSE(records.empty());
        std::vector<int32_t> splits, sequences;
        for (const TRIGGER_FILE_RECORD& t : records) {
            EXPECT_GE(t.kind, 0);
            EXPECT_LE(t.kind, 8);
            for (const VECTOR3& axis : t.axes)
                EXPECT_NEAR(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z, 1.0f, 1e-4f);
            if (t.kind == 1) splits.push_back(t.parameter);
            if (t.kind == 2) sequences.push_back(t.parameter >> 16);
        }
        if (e.path().parent_path().filename() == "stunts") continue;
        EXPECT_EQ(splits, (std::vector<int32_t>{0, 1, 2}));
        ASSERT_FALSE(sequences.empty());
        for (size_t i = 0; i < sequences.size(); ++i) EXPECT_EQ(sequences[i], int32_t(i));
    }
    EXPECT_GE(files, 30) << "both ways of every circuit, and the stunt arena";
}

} // namespace
