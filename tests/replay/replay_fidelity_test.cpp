// The playback fidelity steps on small replays of the fixture's race, made
// by the writer thread from states captured in it: the fixtures they refuse,
// each with its message, and the rules they judge by (the moving interval,
// the environment line only with water, a bomb's blast age from its blast
// value).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "objects/bomb.h"
#include "objects/car_auras.h"
#include "objects/effect_types.h"
#include "objects/object_types.h"
#include "objects/sparks.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/race_fixture.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/file/replay_folder.h"
#include "replay/file/replay_header.h"
#include "replay/replay_capture.h"
#include "replay/replay_load.h"
#include "replay/replay_playback.h"
#include "replay/replay_recording.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "replay/replay_test_steps.h"
#include "replay/replay_viewer.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_skins.h"

namespace {

constexpr int32_t kAllEffectTypes[] = {18, 19, 20, 21, 22, 23, 25, 27, 28, 35};

bool IsFixtureType(int32_t type)
{
    for (const int32_t t : kAllEffectTypes)
        if (t == type) return true;
    return type == OBJECT_TYPE_SPLASH;
}

struct StepOutcome {
    std::string error;    // the runtime error's message, "" when none
    std::string printed;  // what the step printed
};

class ReplayFidelity : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        for (PLAYER_SLOT* p : Players()) GiveCpuControlSource(p);
        StepFrames(200);   // under way: the cars move between samples
        testMode_ = gReplayTestMode;
    }
    void TearDown() override
    {
        CloseReplayPlayback();
        gReplayViewing = false;
        gReplayTestMode = testMode_;
        RaceFixture::TearDown();
    }

    PLAYER_SLOT* Local() { return &gPlayerSlots[gRaceSetup.localEntry]; }

    // An object of the type at the local car, as the effect fixture makes them.
    WORLD_OBJECT* Make(int32_t type)
    {
        PLAYER_SLOT* p = Local();
        p->car.stunTime = 0.0f;
        const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, type == 20 ? 1 : type == 35 ? 128 : 0);
        WORLD_OBJECT* o = type == OBJECT_TYPE_SPLASH
                              ? CreateObject(&p->body->body.pos, &p->body->body.matrix, type, nullptr)
                              : CreateObject(&p->body->body.pos, &p->body->body.matrix, type, &record);
        EXPECT_NE(o, nullptr) << "type " << type;
        return o;
    }

    // The race's state now, as the sample of that time.
    static ReplayState Sample(uint32_t timeMs)
    {
        ReplayState s = CaptureReplayState();
        s.sampleTimeMs = timeMs;
        return s;
    }
    // Samples 125 ms apart, the race stepping `frames` frames between them.
    std::vector<ReplayState> Samples(uint32_t count, int frames)
    {
        std::vector<ReplayState> samples;
        for (uint32_t i = 0; i < count; i++) {
            if (i > 0 && frames > 0) StepFrames(frames);
            samples.push_back(Sample(125 * i));
        }
        return samples;
    }

    // The samples written by the writer thread as a replay of this race, and
    // that replay installed for viewing.
    void View(std::vector<ReplayState> samples)
    {
        ReplayHeader header;
        InitReplayHeader(header);
        SetReplayHeaderSetup(header, gRaceSetup);
        for (int32_t i = 0; i < gRaceSetup.entryCount; i++) {
            const GRID_ENTRY& e = gRaceSetup.entries[i];
            std::snprintf(header.carPaths[i], REPLAY_PATH_SIZE, "%s", GetCarCataloguePath(e.car));
            std::snprintf(header.skinPaths[i], REPLAY_PATH_SIZE, "%s", GetCarSkinImagePath(e.car, e.skin));
        }
        const kstest::Recording recording = kstest::RecordReplay(std::move(samples), header);
        ASSERT_FALSE(recording.failed);
        const std::string path =
            scratch_.write("fidelity.ktr", std::string(recording.file.begin(), recording.file.end())).string();
        LoadReplayFile(path, false);
        gReplayPending = false;
        gReplayViewing = true;
        SeekReplayForTest(0.0);
    }

    static StepOutcome Run(const char* step)
    {
        StepOutcome outcome;
        testing::internal::CaptureStdout();
        try {
            RunReplayTests(step);
        } catch (const std::runtime_error& e) {
            outcome.error = e.what();
        }
        outcome.printed = testing::internal::GetCapturedStdout();
        return outcome;
    }

    // The weapons and effects that a case or its viewing left in the race.
    static void RemoveFixtureObjects()
    {
        for (WORLD_OBJECT* o = gObjectList; o;) {
            WORLD_OBJECT* next = o->next;
            if (IsFixtureType(o->type)) DestroyObject(o);
            o = next;
        }
    }
    void CloseView()
    {
        CloseReplayPlayback();
        gReplayViewing = false;
        RemoveFixtureObjects();
    }

    // Samples of the race with one object of each fixture type made at the
    // local car and a splash at the first, the race stepping two frames (or
    // as many as asked) between samples, and two samples after they are taken away; then
    // every record of the left-out types is struck from them (an electro
    // pulse zaps the cars near it, a balloon may burst).
    std::vector<ReplayState> EffectSamples(const std::set<int32_t>& leftOut, uint32_t count, int stepFrames = 2)
    {
        for (const int32_t type : kAllEffectTypes) Make(type);
        Make(OBJECT_TYPE_SPLASH);
        Local()->car.stunTime = 2.0f;
        std::vector<ReplayState> samples = Samples(count, stepFrames);
        RemoveFixtureObjects();
        for (uint32_t i = 0; i < 2; i++) samples.push_back(Sample(125 * uint32_t(samples.size())));
        for (ReplayState& s : samples) {
            ReplayState kept = s;
            kept.objects.clear(), kept.effectStates.clear(), kept.privateData.clear();
            for (size_t j = 0; j < s.objects.size(); j++) {
                if (leftOut.count(s.objects[j].type)) continue;
                kept.objects.push_back(s.objects[j]);
                kept.effectStates.push_back(s.effectStates[j]);
                kept.privateData.push_back(s.privateData[j]);
            }
            s = std::move(kept);
        }
        return samples;
    }

    kstest::ScratchDir scratch_;
    bool testMode_ = false;
};



TEST_F(ReplayFidelity, MidpointNeedsThreeFramesAndAMovingInterval)
{
    struct Case {
        const char* what;
        uint32_t frames;
        int stepFrames;
        const char* error;
    };
    const Case cases[] = {
        {"two frames of a moving race", 2, 8, "No moving interval to test interpolation"},
        {"six frames of a race standing still", 6, 0, "No moving interval to test interpolation"},
        {"six frames of a race at full speed", 6, 4, "No moving interval to test interpolation"},   // 120 units
        {"six frames of a moving race", 6, 1, ""},   // 30 units a frame
    };
    StepFrames(200);   // well past the start: every car under way
    for (const Case& c : cases) {
        View(Samples(c.frames, c.stepFrames));
        gReplayPaused = false;
        const StepOutcome out = Run("ARCHIVE_MIDPOINT");
        EXPECT_EQ(out.error, c.error) << c.what;
        if (!*c.error) {
            EXPECT_TRUE(gReplayPaused) << c.what;
            EXPECT_EQ(std::fmod(gReplayPositionMs, 125.0), 62.5) << c.what << ": half way between two frames";
        }
        CloseView();
    }
}

TEST_F(ReplayFidelity, AnEnvironmentLineOnlyWhereThereIsWater)
{
    View(Samples(4, 8));
    const StepOutcome out = Run("ARCHIVE_OBJECT_AUDIT");
    EXPECT_EQ(out.error, "");
    EXPECT_NE(out.printed.find("PASS replay archive audit: all car rotation intervals finite and shortest arc, "
                               "environment objects present\n"),
              std::string::npos);
    EXPECT_NE(out.printed.find("REPLAY rotation audit: "), std::string::npos);
    EXPECT_EQ(out.printed.find("PASS replay environment"), std::string::npos) << "track_00 has no water surface";
}

TEST_F(ReplayFidelity, ReverseEffectsNeedAllFiveTypes)
{
    for (const int32_t missing : {19, 22, 27, 28, 35}) {
        CloseView();
        View(EffectSamples({missing}, 4));
        EXPECT_EQ(Run("ARCHIVE_REVERSE_EFFECT_CHECK").error,
                  "Reverse effect fixture requires rocket, turbo, both electrical effects and bomb glow")
            << "without type " << missing;
        CloseView();
    }
}

TEST_F(ReplayFidelity, EffectCoverageNeedsElevenTypesAndASplash)
{
    struct Case {
        const char* what;
        std::set<int32_t> leftOut;
    };
    const Case cases[] = {
        {"no splash", {OBJECT_TYPE_SPLASH}},
        {"no ball", {25}},
        {"no shockwave", {18}},
        {"neither a turbo nor a zap", {27, 28}},
    };
    for (const Case& c : cases) {
        CloseView();
        View(EffectSamples(c.leftOut, 4));
        EXPECT_EQ(Run("ARCHIVE_EFFECT_AUDIT").error, "Replay effect coverage is incomplete") << c.what;
        CloseView();
    }
}

TEST_F(ReplayFidelity, SceneNeedsTrailsThenATurboAndAnExplosion)
{
    // No particle of the race has a trail: its sparks are cleared.
    ResetSparks();
    std::vector<ReplayState> plain = Samples(4, 0);
    for (ReplayState& s : plain) s.particles.clear(), s.particleGenerations.clear(), s.trails.clear();
    std::memset(plain[0].particleRefresh, 0, sizeof plain[0].particleRefresh);
    View(plain);
    EXPECT_EQ(Run("ARCHIVE_SCENE_CHECK").error, "Replay fixture has no particle trails");
    CloseView();

    // A spark with a trail, but neither a turbo nor an exploding bomb.
    int32_t trailed = -1;
    for (int32_t t = 0; t < SPARK_TYPE_COUNT && trailed < 0; t++)
        if ((gSparkTypes[t].flags & SPARK_HAS_TRAIL) && gSparkTypes[t].lifetime > 1.0f) trailed = t;
    ASSERT_GE(trailed, 0) << "a stock particle kind with a trail";
    const VECTOR3 at = Local()->body->body.pos, up{0.0f, -50.0f, 0.0f};
    const std::set<int32_t> leftOut[] = {{OBJECT_TYPE_TURBO}, {OBJECT_TYPE_BOMB}, {OBJECT_TYPE_TURBO, OBJECT_TYPE_BOMB}};
    for (const std::set<int32_t>& types : leftOut) {
        CloseView();
        ASSERT_NE(CreateSpark(trailed, &at, 0.0f, &up, 0), nullptr);
        View(EffectSamples(types, 4, 8));   // 128 ms a sample: the turbo and the blast old enough
        EXPECT_EQ(Run("ARCHIVE_SCENE_CHECK").error, "Replay fixture did not cover turbo and explosion")
            << "without type " << *types.rbegin() << (types.size() > 1 ? " and the other" : "");
    }
}

// The explosion's age is its effect state's blast value (value 1), not the
// state field before it: a bomb late by its blast value is seeked, one late
// only by its state field is not.
TEST_F(ReplayFidelity, ABombIsJudgedByItsBlastValue)
{
    Make(20);   // the trap bomb: it explodes in the next frame
    std::vector<ReplayState> samples;
    samples.push_back(Sample(0));
    StepFrame();
    const auto bombRecord = [](ReplayState& s) -> size_t {
        for (size_t j = 0; j < s.objects.size(); j++)
            if (s.objects[j].type == OBJECT_TYPE_BOMB) return j;
        return s.objects.size();
    };
    {
        const size_t j = bombRecord(samples[0]);
        ASSERT_LT(j, samples[0].objects.size());
        ASSERT_EQ(samples[0].effectStates[j][5], 0.0f) << "counting down";
    }
    // Frame 1: state field 2 (an age it would be), blast value 0.3: not late.
    // Frames 2 and 3: state field 0, blast values 1.2 and 1.4: late. Judged
    // by the state field it would be one late seek, not two.
    const struct {
        float stateField, blastValue;
    } frames[] = {{2.0f, 0.3f}, {0.0f, 1.2f}, {0.0f, 1.4f}};
    for (const auto& f : frames) {
        StepFrames(8);
        ReplayState s = Sample(125 * uint32_t(samples.size()));
        const size_t j = bombRecord(s);
        ASSERT_LT(j, s.objects.size());
        ASSERT_NE(s.effectStates[j][5], 0.0f) << "exploding";
        s.effectStates[j][0] = f.stateField;
        s.effectStates[j][1] = f.blastValue;
        samples.push_back(std::move(s));
    }
    RemoveFixtureObjects();   // the blast is over
    samples.push_back(Sample(125 * uint32_t(samples.size())));
    View(std::move(samples));
    const StepOutcome out = Run("ARCHIVE_EXPLOSION_CHECK");
    EXPECT_EQ(out.error, "");
    EXPECT_NE(out.printed.find("PASS replay explosions: 2 late explosion seeks and native smoke suppression\n"),
              std::string::npos)
        << out.printed;
}

} // namespace
