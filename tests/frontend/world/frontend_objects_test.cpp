// The frontend room's objects: the big track screen's picture choice, double
// buffer and switch effect, the small screen's fade by the eye's distance,
// the clock's hands and disc, the cups' mirror flag, and the refusal of an
// object whose model file is missing.
#include "frontend/world/frontend_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/screens/select_track_screen.h"
#include "level/level_load_steps.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/models.h"
#include "level/object_file_format.h"
#include "level/world_file_format.h"
#include "objects/object_frame.h"
#include "objects/object_types.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "scene/mirror_regions.h"
#include "scene/scene_state.h"
#include "scene/view_state.h"
#include "test_support.h"

namespace {

// The corners and vertices are copied by value, so a later draw that changes the screen's own
// vertices leaves earlier recorded calls as they were.
struct PolygonCall {
    VECTOR3 corners[4];
    DrawVertex vertices[4];
    int32_t count, page;
    uint8_t textureFlag;
};
// The matrix and position are copied, while the model stays a pointer: the tests tell models apart
// by their address in gObjectModels.
struct ModelCall {
    MATRIX3 matrix;
    VECTOR3 position;
    MODEL* model;
    uint32_t envColour, renderFlags;
    float opacity;   // gModelOpacity while the model was drawn
};
struct InstanceCall {
    MODEL* model;
    uint16_t flags;
};
struct Recorder {
    std::vector<PolygonCall> polygons;
    std::vector<ModelCall> models;
    std::vector<InstanceCall> instances;
    // Picture path and page slot of each load, in call order.
    std::vector<std::pair<std::string, int32_t>> loads;
    std::vector<int32_t> releases;
    // One entry per sound: sound, loop, 1 or 0 for whether an output slot was passed, frequency,
    // volume.
    std::vector<std::vector<int32_t>> sounds;
    // What the fake DrawModelCulled returns. A test sets it to 0 to stand for a culled model and
    // then expects no picture polygon.
    int32_t drawnResult = 1;
    // Makes the fake DrawModelCulled throw after it has recorded the call, to show what a draw
    // leaves behind when it is cut short.
    bool throwInDraw = false;
};
// The lambdas in Fakes capture nothing, so what they see has to go into a global. SetUp replaces
// it with a fresh Recorder, which keeps one test's calls out of the next.
Recorder gSeen;

FRONTEND_OBJECT_SERVICES Fakes() {
    FRONTEND_OBJECT_SERVICES f{};
    f.DrawModelCulled = [](const MATRIX3* m, const VECTOR3* p, MODEL* model, uint32_t env, float, float, float,
                           uint32_t flags, bool) -> int32_t {
        // Recorded before the throw below, and with gModelOpacity read at this moment: a caller
        // that changes the opacity only around the draw would show nothing afterwards.
        gSeen.models.push_back({*m, *p, model, env, flags, gModelOpacity});
        if (gSeen.throwInDraw) throw std::runtime_error("draw failed");
        return gSeen.drawnResult;
    };
    f.DrawModelInstance = [](MODEL* model, const MATRIX3*, const VECTOR3*, uint16_t flags) {
        gSeen.instances.push_back({model, flags});
    };
    f.DrawPolygon = [](const float* positions, const DrawVertex* vertices, int32_t count, int32_t page,
                       uint8_t flag) {
        PolygonCall call{};
        // Four corners and four vertices are copied whatever count says, so a caller has to pass
        // arrays of at least four.
        std::memcpy(call.corners, positions, sizeof call.corners);
        std::memcpy(call.vertices, vertices, sizeof call.vertices);
        call.count = count, call.page = page, call.textureFlag = flag;
        gSeen.polygons.push_back(call);
    };
    f.LoadTexturePage = [](const char* name, int32_t slot) -> int32_t {
        gSeen.loads.emplace_back(name, slot);
        return 1;
    };
    f.ReleaseTexturePage = [](int32_t slot) { gSeen.releases.push_back(slot); };
    f.PlaySoundEvent = [](int32_t sound, int32_t loop, SOUND_SLOT** out, int32_t frequency, int32_t volume) -> int32_t {
        // The pointer is reduced to 1 or 0 so that a whole call can be compared with a plain list
        // of integers.
        gSeen.sounds.push_back({sound, loop, out ? 1 : 0, frequency, volume});
        return 0;
    };
    return f;
}

WORLD_VERTEX_RECORD V(float x, float y, float z) { return {{x, y, z}, {0, 0, -1}}; }

// A box-shaped model file from mn to mx (two faces are enough for its extent).
std::string BoxModel(VECTOR3 mn, VECTOR3 mx) {
    WORLD_POLY_RECORD front{}, back{};
    front.flags = back.flags = 1;   // quads
    front.texture = back.texture = -1;
    // The front face uses vertices 0 to 3, which lie at mn.z, and the back face 4 to 7, at mx.z.
    // Together they touch all eight corners of the box.
    for (int k = 0; k < 4; ++k) front.vertex[k] = uint16_t(k), back.vertex[k] = uint16_t(4 + k);
    ks::ByteWriter w;
    WriteModelFile(w, {MODEL_LOD_DATA{{front, back},
                                      {V(mn.x, mn.y, mn.z), V(mx.x, mn.y, mn.z), V(mx.x, mx.y, mn.z), V(mn.x, mx.y, mn.z),
                                       V(mn.x, mn.y, mx.z), V(mx.x, mn.y, mx.z), V(mx.x, mx.y, mx.z), V(mn.x, mx.y, mx.z)}}});
    return std::string(w.bytes.begin(), w.bytes.end());
}

// SetUp writes one file for each of these names. The clock takes four of them, and it is refused
// if a single one is gone.
constexpr const char* kModelFiles[] = {"bigscreen", "clock",  "clockhand1", "clockhand2", "clockdisc",
                                       "cup1",      "cup2",   "cup3",       "cup4",       "smallscreen"};

// Runs each test with recording fakes in place of the services, in a scratch folder that holds the
// model files, and puts the changed globals back afterwards. A test that changes a further global
// has to add it to both SetUp and TearDown.
class FrontendObjects : public testing::Test {
protected:
    void SetUp() override {
        savedServices_ = gFrontendObjectServices;
        savedDt_ = gFrameDt;
        savedLevel_ = gTrackScreenLevel;
        savedPage_ = gTrackScreenPage;
        savedOptions_ = gMenuRaceOptions;
        savedEye_ = gViewEye;
        savedOpacity_ = gModelOpacity;
        savedRender_ = gRenderOptions;
        savedRegions_ = gMirrorRegions;
        savedMirrorHeight_ = gMirrorHeight;
        savedMenuPage_ = gMenu.currentPage;
        gSeen = Recorder{};
        gFrontendObjectServices = Fakes();
        // The numbers in the tests rest on this step: a switch of seven updates, a sixth of the
        // way per draw for the turning picture, and 1800 frames for the clock's 30 seconds.
        gFrameDt = 1.0f / 60.0f;
        // With no current page the big screen switches silently, so only the sound test, which
        // sets a page, sees a sound.
        gMenu.currentPage = nullptr;
        gMenuRaceOptions.mirror = gMenuRaceOptions.reverse = 0;
        ResetLevelTable();
        // Each model is the same box: x from -150 to 150, y from -350 to 0, z from -30 to 40. The
        // small screen's fade test measures the eye's distance from the face at z = -30.
        for (const char* name : kModelFiles)
            dir_.write(std::string("models/") + name + ".m", BoxModel({-150, -350, -30}, {150, 0, 40}));
        MarkObjectModelsFree();
        ASSERT_EQ(InitObjectPool(), 1);
    }
    // Objects go before the models they refer to. The services are restored last, so whatever the
    // clean-up calls through them still reaches the fakes.
    void TearDown() override {
        DestroyAllObjects();
        ReleaseObjectModels();
        ResetLevelTable();
        gMenu.currentPage = savedMenuPage_;
        gMirrorHeight = savedMirrorHeight_;
        gMirrorRegions = savedRegions_;
        gRenderOptions = savedRender_;
        gModelOpacity = savedOpacity_;
        gViewEye = savedEye_;
        gMenuRaceOptions = savedOptions_;
        gTrackScreenPage = savedPage_;
        gTrackScreenLevel = savedLevel_;
        gFrameDt = savedDt_;
        gFrontendObjectServices = savedServices_;
    }

    // Creates an object the way a level record would, with p0 as the first parameter and zeros for
    // the rest. The result is null when the type's init refuses, so callers check it before use.
    WORLD_OBJECT* Make(int32_t type, int32_t p0 = 0, VECTOR3 at = {}, const MATRIX3& m = gIdentityMatrix) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(p0, 0, 0, 0);
        return CreateObject(&at, &m, type, &record);
    }
    template <typename T>
    static T* Data(WORLD_OBJECT* o) { return static_cast<T*>(o->data); }
    // Calls the object's frame callback directly, each call standing for one gFrameDt. Nothing is
    // drawn, so effects that advance in onDraw stay where they are.
    static void Frames(WORLD_OBJECT* o, int n) {
        for (int i = 0; i < n; ++i) o->onFrame(o);
    }

    kstest::ScratchDir dir_;
    // Declared after dir_ because members are built in order and this one needs the folder's path.
    // It is also destroyed first, before the folder goes.
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    FRONTEND_OBJECT_SERVICES savedServices_{};
    float savedDt_ = 0, savedOpacity_ = 1, savedMirrorHeight_ = 0;
    int32_t savedLevel_ = 0, savedPage_ = 0;
    MENU_RACE_OPTIONS savedOptions_{};
    VECTOR3 savedEye_{};
    RENDER_OPTIONS savedRender_{};
    std::vector<MIRROR_REGION> savedRegions_;
    MENU_PAGE* savedMenuPage_ = nullptr;
};

// --- Registration and init --------------------------------------------------------

TEST_F(FrontendObjects, TheFourTypesAreRegisteredAndTheClockAndCupAreBuiltIn) {
    EXPECT_EQ(gObjectTypes[44].init, &InitTrackScreen);
    EXPECT_EQ(gObjectTypes[44].dataSize, int32_t(sizeof(TRACK_SCREEN)));
    EXPECT_EQ(gObjectTypes[53].init, &InitSmallTrackScreen);
    EXPECT_EQ(gObjectTypes[53].dataSize, int32_t(sizeof(SMALL_TRACK_SCREEN)));
    EXPECT_EQ(gBuiltinObjectTypes[45].init, &InitFrontendClock);
    EXPECT_EQ(gBuiltinObjectTypes[45].dataSize, int32_t(sizeof(FRONTEND_CLOCK)));
    EXPECT_EQ(gBuiltinObjectTypes[48].init, &InitTrophyCup);
    // A cup's data is a single int32_t, its cup number.
    EXPECT_EQ(gBuiltinObjectTypes[48].dataSize, 4);
    // Installing the table has to bring in the built-in types such as 45 without dropping 44,
    // which was registered apart from them.
    InstallObjectTypeTable();
    EXPECT_EQ(gObjectTypes[44].init, &InitTrackScreen);   // kept by every level load
    EXPECT_EQ(gObjectTypes[45].init, &InitFrontendClock);
}

TEST_F(FrontendObjects, InitsTakeTheirModelsAndLookButNeverCollide) {
    const struct {
        int32_t type;
        // The first parameter, which matters for the cup: cup numbers count from 0 but file names
        // from 1, so 2 gives cup3.
        int32_t p0;
        uint32_t env;
        // Render flag bits that the init must have set, beyond what creation gives.
        uint32_t extra;
        const char* model;
    } cases[] = {
        {44, 0, 0x101010, 0x2, "D:\\models\\bigscreen"}, {45, 0, 0xA0A0A0, 0x2, "D:\\models\\clock"},
        {48, 2, 0xFFFFFF, 0x22, "D:\\models\\cup3"},     {53, 0, 0x101010, 0x2, "D:\\models\\smallscreen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        WORLD_OBJECT* o = Make(c.type, c.p0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->envColour, c.env);
        // Bit 0 is part of what creation may set, and these inits have to leave it off.
        EXPECT_EQ(o->renderFlags & 1u, 0u);
        EXPECT_EQ(o->renderFlags & c.extra, c.extra);
        // Leaves out bit 0 and the extra bits, which were checked above, and requires the
        // remaining bits of the creation set to be still there. An init that overwrote the flags
        // instead of adjusting them would fail here.
        EXPECT_EQ(o->renderFlags & OBJECT_RENDER_CREATE_SET & ~1u & ~c.extra, OBJECT_RENDER_CREATE_SET & ~1u & ~c.extra);
        EXPECT_EQ(o->collisionClass, OBJECT_COLLIDE_NONE);
        EXPECT_EQ(o->body.bodyCollide, 0);
        EXPECT_EQ(o->body.worldCollide, 0);
        ASSERT_GE(o->model, 0);
        // Two steps lead to the path: o->model indexes gObjectModels, and the id found there
        // indexes gStockModelPaths.
        EXPECT_STREQ(gStockModelPaths[gObjectModels[o->model].id], c.model);
        EXPECT_NE(o->onDraw, nullptr);
    }
}

TEST_F(FrontendObjects, AMissingModelFileRefusesTheObject) {
    const struct {
        int32_t type;
        int32_t p0;
        const char* file;
    } cases[] = {
        {44, 0, "bigscreen"}, {53, 0, "smallscreen"}, {48, 0, "cup1"},      {48, 3, "cup4"},
        {45, 0, "clock"},     {45, 0, "clockhand1"},  {45, 0, "clockhand2"}, {45, 0, "clockdisc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = dir_ / (std::string("models/") + c.file + ".m");
        // Kept so that the same file can be put back for the second half of the case.
        const std::string bytes = kstest::ReadWholeFile(file);
        std::filesystem::remove(file);
        EXPECT_EQ(Make(c.type, c.p0), nullptr);
        // A refused object must not stay behind in the count.
        EXPECT_EQ(gObjectCount, 0);
        dir_.write(std::string("models/") + c.file + ".m", bytes);
        // With the file back the same creation succeeds, so the refusal comes from this one file
        // and is not remembered.
        EXPECT_NE(Make(c.type, c.p0), nullptr);
        DestroyAllObjects();
        // A fresh pool for each case, so that the count of 0 checked above means the same every
        // time.
        ASSERT_EQ(InitObjectPool(), 1);
    }
    // A cup number that names no cup.
    EXPECT_EQ(Make(48, 4), nullptr);
    // Cups run from 0 to 3, so 4 and -1 are the nearest numbers outside on either side.
    EXPECT_EQ(Make(48, -1), nullptr);
}

TEST_F(FrontendObjects, ALevelWhoseCupModelIsMissingLoadsWithoutThatCup) {
    std::filesystem::remove(dir_ / "models/cup1.m");
    std::vector<OBJECT_FILE_RECORD> records;
    for (int32_t type : {44, 48, 48, 45, 53}) {
        OBJECT_FILE_RECORD r{};
        r.type = type;
        // The size before the push is the index of the record being built: index 1 is the first
        // cup and index 2 the second.
        r.params[0] = records.size() == 2 ? 1 : 0;   // the first cup is cup 0 (missing), the second cup 1
        r.up = {0, 1, 0};
        r.look = {0, 0, 1};
        records.push_back(r);
    }
    ks::ByteWriter w;
    WriteObjectFile(w, records);
    InstallObjectTypeTable();
    // A refused object is skipped and the records after it are still created; the load as a whole
    // must not fail.
    EXPECT_NO_THROW(CreateLevelObjectsFromBytes(w.bytes.data(), w.bytes.size()));
    std::vector<int32_t> made;
    // A cup is noted as 480 plus its number, so one list shows both which cup was made and where
    // it stands: 481 is cup 1.
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) made.push_back(o->type == 48 ? 480 + *Data<int32_t>(o) : o->type);
    // Five records give four objects, in the order of the records, with cup 0 gone from between 44
    // and 481.
    EXPECT_EQ(made, (std::vector<int32_t>{44, 481, 45, 53}));
}

// --- The big screen ---------------------------------------------------------------

TEST_F(FrontendObjects, BigScreenCornersSitOneUnitOffTheFaceAtTheObjectsPose) {
    // Facing back along -z from (1000, 0, 500): right is -x.
    MATRIX3 m{};
    SetMatrixRow(m, 0, {-1, 0, 0});
    SetMatrixRow(m, 1, {0, 1, 0});
    SetMatrixRow(m, 2, {0, 0, -1});
    WORLD_OBJECT* o = Make(44, 0, {1000, 0, 500}, m);
    ASSERT_NE(o, nullptr);
    const TRACK_SCREEN* s = Data<TRACK_SCREEN>(o);
    // n = unit((598, 0, 0) x (598, 434.8, 80.2)) in the object's frame.
    const float len = std::sqrt(434.8f * 434.8f + 80.2f * 80.2f);
    // The cross product is (0, -598 * 80.2, 598 * 434.8). The width 598 cancels when it is made a
    // unit vector, so len needs only the other two; ny is about -0.181 and nz about 0.983.
    const float ny = -80.2f / len, nz = 434.8f / len;
    // World: x' = 1000 - x, y' = y, z' = 500 - z; the normal turns the same way.
    EXPECT_NEAR(s->corners[0].x, 1000 + 299, 1e-3f);
    // The corner moves by minus n. In the object's frame corner 0 is (-299, -726.4, -75.2), so y
    // becomes about -726.22. Its z becomes about -76.18, which the half turn makes 500 + 76.18 in
    // the world.
    EXPECT_NEAR(s->corners[0].y, -726.4f - ny, 1e-3f);
    EXPECT_NEAR(s->corners[0].z, 500 + 75.2f + nz, 1e-3f);
    EXPECT_NEAR(s->corners[2].x, 1000 - 299, 1e-3f);
    EXPECT_NEAR(s->corners[2].y, -291.6f - ny, 1e-3f);
    EXPECT_NEAR(s->corners[2].z, 500 - 5 + nz, 1e-3f);
    EXPECT_EQ(s->switchState, 0);
    // No level has been shown yet, so level 0 already counts as a change.
    EXPECT_EQ(s->lastLevel, -1);
    // Page B starts as the shown one, which makes page A the target of the first load.
    EXPECT_EQ(s->page, TRACK_SCREEN_PAGE_B);
    EXPECT_EQ(s->quad.vertexCount, 4);
    EXPECT_EQ(s->quad.page, TRACK_SCREEN_PAGE_B);
    EXPECT_EQ(s->quad.end, -1);
    // Texture corners in the order of the quad's corners, running round the picture from (0, 0).
    // The mirror and switch tests below start from these values.
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(s->vertices[k].u, uv[k][0]);
        EXPECT_EQ(s->vertices[k].v, uv[k][1]);
    }
}

TEST_F(FrontendObjects, BigScreenPicksTheLevelsPictureOrTheFallback) {
    // Level 2 has its picture in the gfx folder and level 3 in its own level folder, so both
    // places that are looked in get a case.
    dir_.write("gfx/track_02.bmp", "picture");
    dir_.write("levels/track_03/track_03.bmp", "picture");
    const std::string fallback = "D:\\gfx\\Tolvern.bmp";
    const struct {
        int32_t level;
        std::string picture;
    } cases[] = {
        {-1, fallback},
        {gLevelCount, fallback},
        {gLevelCount + 7, fallback},
        {2, "D:\\gfx\\track_02.bmp"},
        {3, "D:\\levels\\track_03\\track_03.bmp"},
        {4, fallback},   // neither picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        gSeen.loads.clear();
        // A new screen's lastLevel is -1, so showing 1000 first makes the case -1 a real change as
        // well.
        gTrackScreenLevel = 1000;   // anything the screen did not show last
        WORLD_OBJECT* o = Make(44);
        ASSERT_NE(o, nullptr);
        Frames(o, 10);
        gTrackScreenLevel = c.level;
        // Drops the load made for level 1000. What remains after the next ten frames is the one
        // load for the case's level.
        gSeen.loads.clear();
        gSeen.releases.clear();
        Frames(o, 10);   // the first switch ends after 7 frames; then the new level
        ASSERT_EQ(gSeen.loads.size(), 1u);
        EXPECT_EQ(gSeen.loads[0].first, c.picture);
        // Loaded into the page not shown, released first.
        const int32_t back = gSeen.loads[0].second;
        // Exactly one release, of the very page that was loaded: the page on show is left alone.
        EXPECT_EQ(gSeen.releases, std::vector<int32_t>{back});
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
    }
}

TEST_F(FrontendObjects, QuickChangesRestartTheSwitchAndChangesDuringItWaitForItsEnd) {
    gTrackScreenPage = TRACK_SCREEN_PAGE_A;
    gTrackScreenLevel = 0;
    WORLD_OBJECT* o = Make(44);
    ASSERT_NE(o, nullptr);
    TRACK_SCREEN* s = Data<TRACK_SCREEN>(o);
    Frames(o, 1);   // level 0 into page 89, the back of 90
    ASSERT_EQ(gSeen.loads.size(), 1u);
    EXPECT_EQ(gSeen.loads[0].second, TRACK_SCREEN_PAGE_A);
    EXPECT_EQ(s->switchState, 1);
    // Two more changes while switching: taken up only when the switch ends.
    gTrackScreenLevel = 1;
    Frames(o, 1);
    gTrackScreenLevel = 2;
    Frames(o, 1);
    // The two changes have been seen by two updates, yet nothing more is loaded and the old page
    // is still shown. Loading now would overwrite the back page in the middle of its switch.
    EXPECT_EQ(gSeen.loads.size(), 1u);
    EXPECT_EQ(s->page, TRACK_SCREEN_PAGE_B);
    // The first frame only started the switch; the two after it have each advanced it, so the
    // count begins at 2. The limit of 100 turns a switch that never ends into a failure instead of
    // a hang.
    int frames = 2;
    while (s->switchState == 1 && frames < 100) Frames(o, 1), ++frames;
    EXPECT_EQ(frames, 7);   // 0.1 s at 60 frames a second, passed on the seventh update
    // Seven steps of 1/60 make about 0.117 s, so the time has been cut back to the full 0.1 s.
    EXPECT_FLOAT_EQ(s->switchTime, TRACK_SCREEN_SWITCH_TIME);
    EXPECT_EQ(s->page, TRACK_SCREEN_PAGE_A);
    // The new page is passed on to the global only when the switch ends. The small screen draws
    // from that global, so it never gets a page that is still being switched in.
    EXPECT_EQ(gTrackScreenPage, TRACK_SCREEN_PAGE_A);
    // The next frame shows: the last level asked for, into the other page.
    Frames(o, 1);
    ASSERT_EQ(gSeen.loads.size(), 2u);
    EXPECT_EQ(gSeen.loads[1].second, TRACK_SCREEN_PAGE_B);
    EXPECT_EQ(s->lastLevel, 2);
    EXPECT_EQ(s->switchState, 1);
    // Level 1 was never loaded.
    EXPECT_EQ(gSeen.loads[1].first, "D:\\gfx\\Tolvern.bmp");
    // A change while the picture relaxes restarts from where the effect stands.
    for (int i = 0; i < 100 && s->switchState == 1; ++i) Frames(o, 1);
    // Two frames at one gFrameDt each bring the time from 0.1 down to about 0.067, part of the way
    // to rest.
    Frames(o, 2);
    ASSERT_EQ(s->switchState, 0);
    const float relaxing = s->switchTime;
    EXPECT_GT(relaxing, 0.0f);
    gTrackScreenLevel = 5;
    Frames(o, 1);
    EXPECT_EQ(s->switchState, 1);
    // The frame that starts the switch still takes its step down, here from about 0.067 to 0.05.
    // The time then rises again from there, so the picture does not jump.
    EXPECT_FLOAT_EQ(s->switchTime, std::max(0.0f, relaxing - gFrameDt));
    EXPECT_EQ(gSeen.loads.size(), 3u);
}

TEST_F(FrontendObjects, TheSwitchSoundPlaysOnlyOnTheTrackSelectionPage) {
    WORLD_OBJECT* o = Make(44);
    ASSERT_NE(o, nullptr);
    gTrackScreenLevel = 3;
    Frames(o, 1);
    EXPECT_TRUE(gSeen.sounds.empty());
    // Lets the silent switch to level 3 run out first; a change made during it would wait, and the
    // single frame below would play nothing.
    Frames(o, 10);
    gMenu.currentPage = &gSelectTrackPage;
    gTrackScreenLevel = 4;
    Frames(o, 1);
    ASSERT_EQ(gSeen.sounds.size(), 1u);
    // Sound 37, not looped, with no output slot, at frequency 22050 and volume 127.
    EXPECT_EQ(gSeen.sounds[0], (std::vector<int32_t>{37, 0, 0, 22050, 127}));
}

TEST_F(FrontendObjects, TheSwitchDarkensAndShearsThePicture) {
    WORLD_OBJECT* o = Make(44);
    ASSERT_NE(o, nullptr);
    TRACK_SCREEN* s = Data<TRACK_SCREEN>(o);
    // The time is set by hand and no frame is run: the draw works out the whole effect from
    // switchTime.
    s->switchTime = 0.05f;
    o->onDraw(o);
    ASSERT_EQ(gSeen.models.size(), 1u);
    EXPECT_EQ(gSeen.models[0].envColour, 0x101010u);
    ASSERT_EQ(gSeen.polygons.size(), 1u);
    const PolygonCall& p = gSeen.polygons[0];
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(p.page, TRACK_SCREEN_PAGE_B);
    EXPECT_EQ(p.textureFlag, 1);
    // The quad itself stays still. The effect changes only colours and texture coordinates.
    EXPECT_EQ(std::memcmp(p.corners, s->corners, sizeof p.corners), 0);
    // At time t the upper two corners move by -60t in u and the lower two by +60t; v grows by 3t
    // above and 9t below. With t = 0.05, u goes from 0, 1, 1, 0 to -3, -2, 4, 3 and v from 0, 0,
    // 1, 1 to 0.15, 0.15, 1.45, 1.45.
    const float u[4] = {-3, -2, 4, 3}, v[4] = {0.15f, 0.15f, 1.45f, 1.45f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p.vertices[k].colour, 191u * 0x010101u) << k;   // 255 - int(0.05 * 1280)
        EXPECT_NEAR(p.vertices[k].u, u[k], 1e-5f) << k;
        EXPECT_NEAR(p.vertices[k].v, v[k], 1e-5f) << k;
    }
    // At the peak the grey is 127.
    s->switchTime = 0.1f;
    o->onDraw(o);
    // 255 - int(0.1 * 1280) = 127, repeated in three colour bytes by the factor 0x010101.
    EXPECT_EQ(gSeen.polygons[1].vertices[0].colour, 127u * 0x010101u);
}

TEST_F(FrontendObjects, MirroredAndReversedTurnThePictureOverSmoothlyAtRest) {
    WORLD_OBJECT* o = Make(44);
    ASSERT_NE(o, nullptr);
    const TRACK_SCREEN* s = Data<TRACK_SCREEN>(o);
    gMenuRaceOptions.mirror = 1;
    // The picture turns in onDraw, not in onFrame, so each draw here is one step of the easing.
    o->onDraw(o);
    // One frame closes gFrameDt * 10 (a sixth) of the way: u0 0 -> 1, u1 1 -> 0.
    EXPECT_NEAR(s->vertices[0].u, 1.0f / 6.0f, 1e-5f);
    EXPECT_NEAR(s->vertices[1].u, 1.0f - 1.0f / 6.0f, 1e-5f);
    // Mirroring swaps only left and right. Turning v over is the work of reverse, which is still
    // off.
    EXPECT_NEAR(s->vertices[0].v, 0.0f, 1e-6f);
    gMenuRaceOptions.reverse = 1;
    // Each draw leaves five sixths of the distance, so after 200 draws the rest is far below the
    // tolerance of 1e-4.
    for (int i = 0; i < 200; ++i) o->onDraw(o);
    // Mirrored and reversed: turned 180 degrees.
    const float uv[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(s->vertices[k].u, uv[k][0], 1e-4f) << k;
        EXPECT_NEAR(s->vertices[k].v, uv[k][1], 1e-4f) << k;
    }
    // During a switch the targets are taken at once.
    Data<TRACK_SCREEN>(o)->switchTime = 0.01f;
    gMenuRaceOptions.mirror = gMenuRaceOptions.reverse = 0;
    o->onDraw(o);
    // The target u is 0 at once, and the switch effect adds -60 * 0.01 = -0.6. Easing would have
    // left u close to the 1 it had before. For v the effect adds 3 * 0.01 = 0.03.
    EXPECT_NEAR(s->vertices[0].u, -0.6f, 1e-5f);
    EXPECT_NEAR(s->vertices[0].v, 0.03f, 1e-5f);
}

// --- The small screen and its fade ------------------------------------------------

TEST_F(FrontendObjects, FadeFollowsTheEyesDistanceToTheModelBox) {
    // Two opposite corners are enough for the box: x from -100 to 100, y from -300 to 0, z from
    // -20 to 20.
    MODEL_VERTEX vertices[2] = {};
    vertices[0].pos[0] = -100, vertices[0].pos[1] = -300, vertices[0].pos[2] = -20;
    vertices[1].pos[0] = 100, vertices[1].pos[1] = 0, vertices[1].pos[2] = 20;
    MODEL model{};
    model.vertexCount = 2;
    model.vertices = vertices;
    // The model turned a quarter about y and moved: its local +z is world -x.
    const MATRIX3 m = TurnsRotationY(0.25f);
    const VECTOR3 at{500, 0, 0};
    const struct {
        // The eye in the model's own frame, which makes the distance to the box easy to read. It
        // is turned into a world position before the call.
        VECTOR3 localEye;
        // The fade is 0 up to 80 units from the box and 1 from 240, with t = (distance - 80) / 160
        // between them. The eye at z = 180 is 160 off the face at 20, so t = 0.5 and the fade is
        // 0.5. The corner case is off by 96 and 128, again a distance of 160.
        float fade;
    } cases[] = {
        {{0, -100, 0}, 0.0f},      {{0, -100, 100}, 0.0f},   {{0, -100, 180}, 0.5f},
        {{0, -100, 260}, 1.0f},    {{0, -100, 900}, 1.0f},   {{100 + 96, -300 - 128, 20}, 0.5f},
        {{0, -100, 20 + 120}, 0.15625f},   // t = 0.25: t * t * (3 - 2 t)
    };
    for (const auto& c : cases) {
        gViewEye = TransformPoint(m, at, c.localEye);
        EXPECT_NEAR(ModelBoxCameraFade(&model, &m, &at), c.fade, 1e-4f)
            << c.localEye.x << " " << c.localEye.y << " " << c.localEye.z;
    }
    // Without vertices there is no box to measure from, and the model counts as fully visible.
    MODEL empty{};
    EXPECT_EQ(ModelBoxCameraFade(&empty, &m, &at), 1.0f);
}

TEST_F(FrontendObjects, SmallScreenHidesNearTheEyeAndFadesWithTheModel) {
    gTrackScreenPage = TRACK_SCREEN_PAGE_A;
    WORLD_OBJECT* o = Make(53);
    ASSERT_NE(o, nullptr);
    // Nothing is kept up to date per frame: the fade and the page are worked out at each draw.
    EXPECT_EQ(o->onFrame, &EmptyCallback);
    const SMALL_TRACK_SCREEN* s = Data<SMALL_TRACK_SCREEN>(o);
    EXPECT_EQ(s->vertices[2].colour, 0xFFA0A0A0u);
    // The model's box runs to z = -30 at the front.
    gModelOpacity = 0.75f;
    // 80 in front of the face at z = -30, the last distance at which the fade is 0. Neither the
    // model nor its picture may be drawn.
    gViewEye = {0, -100, -30 - 80};
    o->onDraw(o);
    EXPECT_TRUE(gSeen.models.empty());
    EXPECT_TRUE(gSeen.polygons.empty());
    gViewEye = {0, -100, -30 - 160};
    o->onDraw(o);
    ASSERT_EQ(gSeen.models.size(), 1u);
    // The fade replaces the opacity during the draw; multiplied with 0.75 it would be 0.375.
    EXPECT_FLOAT_EQ(gSeen.models[0].opacity, 0.5f);
    ASSERT_EQ(gSeen.polygons.size(), 1u);
    EXPECT_EQ(gSeen.polygons[0].page, TRACK_SCREEN_PAGE_A);
    EXPECT_EQ(gSeen.polygons[0].textureFlag, 0);
    EXPECT_EQ(gModelOpacity, 0.75f);
    // A culled model takes its picture with it.
    gSeen.drawnResult = 0;
    // 400 units away the fade is 1, so the picture can be missing only because the model draw
    // returned 0.
    gViewEye = {0, -100, -30 - 400};
    o->onDraw(o);
    EXPECT_EQ(gSeen.models.size(), 2u);
    EXPECT_FLOAT_EQ(gSeen.models[1].opacity, 1.0f);
    EXPECT_EQ(gSeen.polygons.size(), 1u);
    // An exception in the draw leaves the opacity as it was.
    gSeen.throwInDraw = true;
    // The eye is still 400 away, so the draw is really reached and throws while the opacity is
    // changed.
    EXPECT_THROW(o->onDraw(o), std::runtime_error);
    EXPECT_EQ(gModelOpacity, 0.75f);
}

// --- Clock and cups ---------------------------------------------------------------

TEST_F(FrontendObjects, ClockHandsAndDiscTurnAtTheirRates) {
    MATRIX3 m{};
    SetMatrixRow(m, 0, {-1, 0, 0});
    SetMatrixRow(m, 1, {0, 1, 0});
    SetMatrixRow(m, 2, {0, 0, -1});
    const VECTOR3 at{200, -1000, 2900};
    WORLD_OBJECT* o = Make(45, 0, at, m);
    ASSERT_NE(o, nullptr);
    // 1800 frames of 1/60 s are 30 seconds.
    for (int i = 0; i < 30 * 60; ++i) o->onFrame(o);
    const FRONTEND_CLOCK* c = Data<FRONTEND_CLOCK>(o);
    // Angles count whole turns and are not wrapped: B makes one turn a second, A one a minute, and
    // C one in six seconds the other way.
    EXPECT_NEAR(c->angleB, 30.0f, 1e-3f);
    EXPECT_NEAR(c->angleA, 0.5f, 1e-4f);
    EXPECT_NEAR(c->angleC, -5.0f, 1e-3f);

    Data<FRONTEND_CLOCK>(o)->angleA = 0.25f;   // hand A a quarter turn on
    o->onDraw(o);
    // Body, hand A, hand B and disc, in this order; the indices below rely on it.
    ASSERT_EQ(gSeen.models.size(), 4u);
    EXPECT_EQ(gSeen.models[0].model, &gObjectModels[c->body].model);
    EXPECT_EQ(gSeen.models[0].position.x, at.x);
    EXPECT_EQ(gSeen.models[1].model, &gObjectModels[c->handA].model);
    EXPECT_EQ(gSeen.models[2].model, &gObjectModels[c->handB].model);
    EXPECT_EQ(gSeen.models[3].model, &gObjectModels[c->disc].model);
    EXPECT_NE(c->handA, c->handB);
    // Pivots in the world: x' = 200 + 1.7, y' = -1000 - 500, z' = 2900 - 37 (hands) or - 30 (disc).
    EXPECT_NEAR(gSeen.models[1].position.x, 201.7f, 1e-3f);
    EXPECT_NEAR(gSeen.models[1].position.y, -1500.0f, 1e-3f);
    EXPECT_NEAR(gSeen.models[1].position.z, 2863.0f, 1e-3f);
    EXPECT_NEAR(gSeen.models[3].position.z, 2870.0f, 1e-3f);
    // Hand A's matrix: R(a quarter) x M: its up row is M's right row, its right row -M's up row.
    const MATRIX3& hand = gSeen.models[1].matrix;
    EXPECT_NEAR(hand.m[1][0], -1.0f, 1e-5f);
    EXPECT_NEAR(hand.m[0][1], -1.0f, 1e-5f);
    // The hand turns about its own look axis, so that row stays the same as the clock's.
    EXPECT_NEAR(hand.m[2][2], -1.0f, 1e-5f);
    // The parts have no settings of their own: each is drawn with the clock object's colour and
    // flags.
    for (const ModelCall& call : gSeen.models) {
        EXPECT_EQ(call.envColour, 0xA0A0A0u);
        EXPECT_EQ(call.renderFlags, o->renderFlags);
    }
}

TEST_F(FrontendObjects, ACupOverAMirrorBelowTheEyeDrawsItsReflection) {
    // At x = 100, z = 100 the cup stands inside the first mirror region used below, 0 to 200 both
    // ways, and outside the second, 300 to 400.
    WORLD_OBJECT* o = Make(48, 1, {100, 0, 100});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(*Data<int32_t>(o), 1);
    const MODEL* cup2 = &gObjectModels[o->model].model;
    EXPECT_STREQ(gStockModelPaths[gObjectModels[o->model].id], "D:\\models\\cup2");
    const struct {
        int32_t mirrors;
        bool overRegion;
        float eyeY;
        // The two values differ in bit 0x10, which asks for the reflection. It needs mirrors
        // switched on, the cup over a region and the eye above the mirror. At eye height 0, level
        // with the mirror, the bit stays off.
        uint16_t flags;
    } cases[] = {
        {1, true, -500, 0x2410},   // the mirror (height 0) is below the eye (+y down)
        {0, true, -500, 0x2400},
        {1, false, -500, 0x2400},
        {1, true, 50, 0x2400},     // the eye under the mirror
        {1, true, 0, 0x2400},
    };
    for (const auto& c : cases) {
        gRenderOptions.mirrors = c.mirrors;
        gMirrorRegions = {c.overRegion ? MIRROR_REGION{0, 200, 0, 200, 0} : MIRROR_REGION{300, 400, 300, 400, 0}};
        gViewEye = {0, c.eyeY, 0};
        gSeen.instances.clear();
        o->onDraw(o);
        // The reflection is a flag on the one instance call, not a second call.
        ASSERT_EQ(gSeen.instances.size(), 1u);
        EXPECT_EQ(gSeen.instances[0].model, cup2);
        EXPECT_EQ(gSeen.instances[0].flags, c.flags) << c.mirrors << c.overRegion << c.eyeY;
    }
}

} // namespace

namespace {

// --- Script steps -----------------------------------------------------------------

TEST(FrontendObjectSteps, ViewpointStepsTakeAnIndexFrom0To23) {
    EXPECT_TRUE(IsFrontendObjectAction("OPEN_TRACK_SELECTION"));
    EXPECT_TRUE(IsFrontendObjectAction("FRONTEND_VIEW:6"));
    // The colon belongs to the name: without it the text is no viewpoint step at all.
    EXPECT_FALSE(IsFrontendObjectAction("FRONTEND_VIEW"));
    EXPECT_TRUE(IsFrontendObjectCheck("track-screen-first"));
    EXPECT_TRUE(IsFrontendObjectCheck("frontend-clock-x"));
    EXPECT_FALSE(IsFrontendObjectCheck("frontend-cups"));
    // No number, one past the last index 23, a negative one, and a number with something after it.
    for (const char* bad : {"FRONTEND_VIEW:", "FRONTEND_VIEW:24", "FRONTEND_VIEW:-1", "FRONTEND_VIEW:6x"}) {
        // Caught by hand rather than with EXPECT_THROW because the message has to be compared too;
        // it repeats the whole step as written.
        try {
            RunFrontendObjectAction(bad);
            // Without this line a step that was wrongly accepted would pass unnoticed.
            ADD_FAILURE() << bad << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid frontend viewpoint: ") + bad);
        }
    }
}

} // namespace
