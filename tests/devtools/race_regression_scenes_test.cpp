// The race regressions of the race fixtures and scenes on a Single Race of
// eight cars on the generated track_00: each row against the state it names,
// set by hand, failing with its message and passing with its line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "audio/game_sound_system.h"
#include "audio/sound_events.h"
#include "devtools/race_regression_scenes.h"
#include "devtools/race_regressions.h"
#include "level/custom_animations.h"
#include "level/models.h"
#include "objects/piano.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/cameras.h"
#include "race/race_fixture.h"
#include "race/race_frame.h"
#include "race/session_state.h"
#include "render/renderer.h"
#include "scene/effect_polys.h"
#include "scene/mesh_cache.h"
#include "scene/scene_services.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"
#include "devtools/race_regression_run.h"

namespace {

using kstest::Error;
using kstest::RUN_RESULT;
using kstest::RunCaptured;

// Sets by hand the counters, quads, texture pages, objects and sound log that the scene
// regressions read, then checks each row's error and its PASS line. The fixture loads a race and
// steps it 20 frames; most tests then write globals directly, run a row through RunCaptured or
// Error, and change one value until the row passes. Several globals are made to point at objects
// on a test's stack, so they must be put back before those objects are gone or the race is taken
// down. Sound events and translucent quads pile up within a test, and later rows rely on that.
bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

class RaceRegressionScenes : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        ResetRaceTestViews();
        ResetRaceRegressionState();
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        StepFrames(20);
        ASSERT_NE(gViewPlayer, nullptr);
        // Taken after LoadRace, so these are the handles of the loaded race, which TearDown has to
        // give back.
        saved_[0] = gTexturePages[6].texture;
        saved_[1] = gTexturePages[8].texture;
    }
    // The texture pages go back before the base class takes the race down, because a test may have
    // left them pointing at its own local handles. Page 6 was kept in saved_[0] and page 8 in
    // saved_[1].
    void TearDown() override
    {
        gTranslucentPolyCount = 0;
        gSoundEventLog.clear();
        for (int page : {6, 8}) gTexturePages[page].texture = saved_[page == 6 ? 0 : 1];
        ResetRaceTestViews();
        ResetRaceRegressionState();
        RaceFixture::TearDown();
    }
    void SetCounters(size_t reflected, size_t hidden, size_t transparent, size_t ripples)
    {
        gReflectedFaceCount = reflected;
        gHiddenFaceCount = hidden;
        gTransparentFaceCount = transparent;
        gRippleUpdateCount = ripples;
    }
    // Adds one key quad with the given alpha in the top byte of each corner: 96 gives 0x60FFFFFF.
    // The slot is cleared first, as it may hold an old quad, and the count grows with each call,
    // so a test that wants an exact number starts from 0.
    static void LightKey(uint32_t alpha)
    {
        TRANSLUCENT_POLY& q = gTranslucentPolys[gTranslucentPolyCount++];
        q = TRANSLUCENT_POLY{};
        q.texturePage = PIANO_QUAD_PAGE;
        for (DrawVertex& v : q.templates) v.colour = (alpha << 24) | 0xFFFFFFu;
    }
    TextureHandle* saved_[2] = {};
};

TEST_F(RaceRegressionScenes, CounterRowsFailWithTheirMessageAndPassWithTheirLine)
{
    // One of the two particle flags is not enough; the row passes once both are set.
    gRaceTestViews.wetSprayTypesSeen = WET_SPRAY_SEEN;
    EXPECT_EQ(Error("race-wet-spray"), "Wheel contact did not emit both puddle spray particles");
    gRaceTestViews.wetSprayTypesSeen = WET_SPRAY_SEEN | WET_MIST_SEEN;
    EXPECT_TRUE(Has(RunCaptured("race-wet-spray").out, "PASS wet wheel contact emitted spray and mist"));

    gEnvFaceCount = 0;
    EXPECT_EQ(Error("race-world-env"), "Reflective world surfaces have no environment pass");
    gEnvFaceCount = 5;
    // The row is also accepted with a number after its name, and its line reports the count set
    // just above.
    const RUN_RESULT env = RunCaptured("race-world-env-1");
    EXPECT_EQ(env.error, "");
    EXPECT_TRUE(Has(env.out, "PASS world environment: 5 visible polygons")) << env.out;

    struct CASE {
        const char* text;
        size_t reflected, hidden, transparent, ripples;
        const char* error;
    };
    // The garden row needs reflected faces, transparent faces and a ripple update, and each is
    // missing once. The museum row passes with no ripple updates but needs hidden faces: 0 fails,
    // 9 passes.
    const CASE cases[] = {
        {"race-garden-render", 0, 0, 4, 1, "Missing reflected/transparent geometry"},
        {"race-garden-render", 3, 0, 0, 1, "Missing reflected/transparent geometry"},
        {"race-garden-render", 3, 0, 4, 0, "Water simulation did not update"},
        {"race-garden-render", 3, 0, 4, 2, ""},
        {"race-museum-render", 3, 0, 4, 0, "Visibility zones did not reject geometry"},
        {"race-museum-render", 3, 9, 4, 0, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.error);
        SetCounters(c.reflected, c.hidden, c.transparent, c.ripples);
        const RUN_RESULT r = RunCaptured(c.text);
        EXPECT_EQ(r.error, c.error);
        // The counters are printed before they are checked.
        EXPECT_TRUE(Has(r.out, "SCENE reflections=" + std::to_string(c.reflected) + " hidden=" +
                                   std::to_string(c.hidden) + " transparency=" + std::to_string(c.transparent) +
                                   " ripple-updates=" + std::to_string(c.ripples)))
            << r.out;
    }
}

TEST_F(RaceRegressionScenes, PianoRowsCountLitKeysAndTheirNotes)
{
    // Removes the quads left by the frames already run, so that only those added by LightKey
    // count.
    gTranslucentPolyCount = 0;
    EXPECT_EQ(Error("race-piano-white"), "Piano key color did not activate/decay");
    EXPECT_EQ(Error("race-piano-released"), "");
    LightKey(0);   // faded out: not lit
    EXPECT_EQ(Error("race-piano-white"), "Piano key color did not activate/decay");
    // Two quads are now queued but one is visible, which is why the PASS line further down says
    // overlays=1.
    LightKey(96);
    EXPECT_EQ(Error("race-piano-released"), "Piano key color did not activate/decay");
    // Lit, but the note is missing, then there.
    gSoundEventLog.clear();
    // The message changes from the colour to the sound, so the colour is checked first and the
    // note only once a key is lit.
    EXPECT_EQ(Error("race-piano-white"), "PC sound event mismatch");
    gSoundEventLog.push_back(SoundEventRecord{PIANO_NOTE_SOUND, 12000, 127, 0});
    const RUN_RESULT white = RunCaptured("race-piano-white");
    EXPECT_EQ(white.error, "");
    EXPECT_TRUE(Has(white.out, "PASS sound 439: 12000 Hz, volume 127, loop 0, count 1")) << white.out;
    EXPECT_NE(white.out.find("PASS piano overlays=1 frame="), std::string::npos) << white.out;
    // "again" wants the note twice, "black" the black key's note.
    EXPECT_EQ(Error("race-piano-white-again"), "PC sound event mismatch");
    // The earlier note is still in the log, so this makes two at 12000 Hz, as the repeat row
    // wants. The black row goes on failing until a note at 12800 Hz is added.
    gSoundEventLog.push_back(SoundEventRecord{PIANO_NOTE_SOUND, 12000, 127, 0});
    EXPECT_EQ(Error("race-piano-white-again"), "");
    EXPECT_EQ(Error("race-piano-black"), "PC sound event mismatch");
    gSoundEventLog.push_back(SoundEventRecord{PIANO_NOTE_SOUND, 12800, 127, 0});
    EXPECT_EQ(Error("race-piano-black"), "");
}

TEST_F(RaceRegressionScenes, TrackAddressingWantsFlaggedPagesOnCorvellineOnly)
{
    // Value-initialised, so repeat starts at 0 in both handles. They stand in the global pages
    // until TearDown puts the real ones back.
    TextureHandle six{}, eight{};
    gTexturePages[6].texture = &six;
    gTexturePages[8].texture = nullptr;
    // With page 8 empty both rows fail: even the row for other tracks wants both textures present
    // before it looks at their flags.
    EXPECT_EQ(Error("corvelline-loaded"), "Track texture addressing missing or leaked across tracks");
    EXPECT_EQ(Error("corvelline-other-track"), "Track texture addressing missing or leaked across tracks");
    gTexturePages[8].texture = &eight;
    EXPECT_EQ(Error("corvelline-other-track"), "");
    EXPECT_EQ(Error("corvelline-loaded"), "Track texture addressing missing or leaked across tracks");
    // One flagged page of the two is not enough; the row passes when page 8 is flagged as well.
    six.repeat = 1;
    EXPECT_EQ(Error("corvelline-loaded"), "Track texture addressing missing or leaked across tracks");
    eight.repeat = 1;
    EXPECT_EQ(Error("corvelline-loaded"), "");
    EXPECT_EQ(Error("corvelline-other-track"), "Track texture addressing missing or leaked across tracks");
}

TEST_F(RaceRegressionScenes, LevelRowsRefuseTheWrongLevel)
{
    // track_00 is no large track, has no animations and its car stands upright.
    EXPECT_EQ(Error("race-glenhallow-loaded"), "Large track collision counts were truncated");
    // Sharing the start of the name is not enough to get the collision check: this one ends
    // without an error on the same level.
    EXPECT_EQ(Error("race-glenhallowx"), "");
    // The text is compared literally. RunCaptured catches runtime errors, so a plain
    // std::out_of_range, which is a logic error, would escape it and end the test.
    EXPECT_EQ(Error("race-hollendune-petals"), "invalid map<K, T> key");
    EXPECT_EQ(Error("race-tail-fairground"), "Animated track models missing or not moving");
    const RUN_RESULT roof = RunCaptured("race-roof-loaded");
    EXPECT_EQ(roof.error, "");
    // Searched without the end of the line, because the height that follows is not fixed by this
    // test.
    EXPECT_NE(roof.out.find("PASS roof collision: 1 hulls, 4 spheres, height "), std::string::npos) << roof.out;
    EXPECT_EQ(Error("race-roof-drop"), "Inverted car did not settle on its roof collision spheres");
    // During the countdown every car stands on its own slot.
    const RUN_RESULT grid = RunCaptured("race-ospel-grid");
    EXPECT_EQ(grid.error, "");
    EXPECT_TRUE(Has(grid.out, "PASS Ospel grid 4: 8 separate cars at their assigned starting slots")) << grid.out;
    // Moves the car off its slot for the rest of the test, so it has to come after the passing
    // grid row.
    gViewPlayer->body->body.pos.x += 60.0f;
    EXPECT_EQ(Error("race-ospel-grid"), "Ospel car moved away from its starting slot before countdown");
}

// An animated track model must be registered as moving and find every track
// page its faces use.
TEST_F(RaceRegressionScenes, AnimatedTrackModelsNeedTheirPagesAndTheDynamicSet)
{
    // Builds the smallest case by hand: one object whose model has a single face on texture page
    // 40. The face and the instance are locals, and the object only points at them.
    WORLD_OBJECT* object = AllocObject();
    ASSERT_NE(object, nullptr);
    MODEL_POLY poly{};
    poly.texture = 40;
    CUSTOM_ANIMATION_INSTANCE inst;
    inst.model.polyCount = 1;
    inst.model.polys = &poly;
    object->type = CUSTOM_OBJECT_TYPE;
    object->data = &inst;
    const double motion = gCustomAnimationMotion;
    TextureHandle* const page = gTexturePages[40].texture;
    gCustomAnimationMotion = 1.0;
    gTexturePages[40].texture = nullptr;
    // The page is empty too at this point, yet the message is about the model not being
    // registered, so that check comes first. Once SetDynamicModel has run, the missing texture
    // shows.
    EXPECT_EQ(Error("race-tail-a"), "Animated track model lost its texture domain");
    SetDynamicModel(&inst.model, true);
    EXPECT_EQ(Error("race-tail-a"), "Missing animated track texture");
    TextureHandle loaded{};
    gTexturePages[40].texture = &loaded;
    const RUN_RESULT r = RunCaptured("race-tail-a");
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(Has(r.out, "PASS animated track textures: 1 moving models bound to track atlas")) << r.out;
    // Model and page are still in order here, so a motion of 0 is enough to fail the row.
    gCustomAnimationMotion = 0.0;
    EXPECT_EQ(Error("race-tail-a"), "Animated track models missing or not moving");
    // Registration goes by the model's address, so it is withdrawn while inst still exists.
    SetDynamicModel(&inst.model, false);
    gTexturePages[40].texture = page;
    gCustomAnimationMotion = motion;
    // The data is detached before DestroyObject, because inst belongs to this stack frame and not
    // to the object.
    object->data = nullptr;
    object->type = 0;
    DestroyObject(object);
}

// The piano camera is the current camera (the listener of the keys' notes),
// not only the drawn view.
TEST_F(RaceRegressionScenes, ThePianoViewMovesTheCurrentCamera)
{
    ASSERT_NE(gCurrentCamera, nullptr);
    // Setting the mode moves nothing by itself; the camera is placed during the next frame, so a
    // step has to come before the position is read.
    gRaceTestViews.pianoMode = PIANO_RELEASED;
    StepFrame();
    EXPECT_FLOAT_EQ(gCurrentCamera->pos.x, 1111.40625f);
    EXPECT_FLOAT_EQ(gCurrentCamera->pos.y, -792.5f);
    EXPECT_FLOAT_EQ(gCurrentCamera->pos.z, -6500.0f);
    gRaceTestViews.pianoMode = PIANO_OFF;
}

TEST_F(RaceRegressionScenes, TheFairgroundRunsItsSoundScenarioFirst)
{
    // Has to stay alive while the regression runs. The loop below reuses its name for the sound
    // number, which hides it only inside the loop.
    kstest::ScopedGameSound sound;
    const RUN_RESULT r = RunCaptured("race-fairground");
    // The generated track has no fairground, so the run ends in this error. RunCaptured keeps what
    // was printed before a failure, so the sound lines checked next prove that the scenario ran
    // first.
    EXPECT_EQ(r.error, "Fairground instances or animations missing");
    for (int sound : {444, 453, 441, 403, 420})
        EXPECT_TRUE(Has(r.out, "PASS sound " + std::to_string(sound) + ": 22050 Hz, volume -1, loop 0, count 1")) << r.out;
    EXPECT_TRUE(Has(r.out, "PASS cross-track object impacts and all 27 surface sounds, including continuous material "
                           "transitions and paving"))
        << r.out;
}

} // namespace
