// Level load and unload: small fixture levels for the messages and rules of
// LoadLevelAssets, UnloadLevel and ApplyLevelFogColour, and every generated
// level loaded by the race and the frontend paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/route_data.h"
#include "ai/route_file_format.h"
#include "level/custom_animations.h"
#include "level/force_fields_file.h"
#include "level/instance_file_format.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/level_load_steps.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/light_file_format.h"
#include "level/models.h"
#include "level/object_file_format.h"
#include "level/render_world.h"
#include "level/track_instances.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "frontend/preview/car_stands.h"
#include "objects/object_types.h"
#include "objects/world_object.h"
#include "physics/collision_file_format.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "physics/player_slots.h"
#include "platform/data_paths.h"
#include "platform/frame_clock.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/dynamic_lights.h"
#include "scene/texture_pages.h"
#include "scene/world_pass_state.h"
#include "level_test_support.h"
#include "generated_content.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Turns a writer's bytes into a string, the form the fixture's Write takes. Zero bytes survive
// because the length comes from the iterators.
std::string Bytes(const ks::ByteWriter& w) { return std::string(w.bytes.begin(), w.bytes.end()); }

// A missing file gives an empty vector. ReadLevelFiles relies on that to treat an absent file as
// one with no records.
std::vector<uint8_t> ReadBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Counts matches anywhere in the text. The callers end the pattern with a line feed, so that type
// 7 would not match a line about type 74.
int CountLines(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

// Everything a level load leaves in the globals, emptied, so that one test's
// level never reaches the next test.
void ClearLevelState()
{
    // Runs while the frontend flag is still as the test left it, because the unload decides by
    // that flag whether to free the world meshes. Clearing the flag first would leave a frontend
    // world loaded.
    UnloadLevel();
    FreeCollisionGrid();
    FreeWorldPolys();
    FreeAiZones();
    FreeAiNodes();
    FreePositionNodes();
    ResetForceFields();
    FreeForceFieldArrays();
    // The slots are blanked before the update, so whatever the update derives from them is derived
    // from empty lights.
    for (LIGHT& light : gLights) light = LIGHT{};
    UpdateLights();
    ClearVisiboxes();
    BuildVisiboxLists();
    gCustomAnimations.clear();
    gCustomModels.clear();
    gWorldPassHooks = WORLD_PASS_HOOKS{};
    gFrontendWorldMeshesLoaded = false;
    // The holder belongs to the test that made it and may be destroyed already, so the global is
    // only dropped here.
    gFrontendRenderWorldHolder = nullptr;
}

// --- Fixture files ---------------------------------------------------------------------

std::string CollisionFile(bool withGrid)
{
    // A floor of 300 by 400 at height 0 and a wall triangle at x -50 that reaches up to y -200.
    // The expected world box in the collision test is worked out from these corners, so the two
    // have to change together.
    const float square[4][3] = {{0, 0, 0}, {0, 0, 400}, {300, 0, 400}, {300, 0, 0}};
    const float wall[3][3] = {{-50, -200, 0}, {-50, 0, 0}, {-50, 0, 250}};
    const std::vector<COLL_POLY_RECORD> polys = {MakeCollPoly(square, 4, 0, COLL_POLY_QUAD),
                                                 MakeCollPoly(wall, 3, 0, 0)};
    const COLL_GRID_DATA grid = BuildCollisionGrid(polys, 128.0f, 8.0f);
    ks::ByteWriter w;
    // Without a grid the file ends after its polygons. The load rejects such a file, and the
    // failure test uses it for that.
    WriteCollisionFile(w, polys, withGrid ? &grid : nullptr);
    return Bytes(w);
}

// The values are picked so that the derived fields are easy to check: a reach of 500 squares to
// 250000, and the fractions of green and blue show which way the conversion to integers goes.
LIGHT_FILE_RECORD LightRecord(float x, uint8_t flags, uint8_t kind)
{
    LIGHT_FILE_RECORD l{};
    l.position[0] = x;
    l.position[1] = -100.0f;
    l.position[2] = 20.0f;
    l.reach = 500.0f;
    l.matrix[0] = l.matrix[4] = l.matrix[8] = 1.0f;
    l.cone = 45.0f;
    l.red = 100.0f;
    l.green = 50.5f;
    l.blue = -20.7f;
    l.flags = flags;
    l.kind = kind;
    l.flickerDivisor = 3;
    return l;
}

// Light i stands at x = i, so a slot's position tells which record filled it.
std::string LightFile(size_t count, uint8_t flags = LIGHT_WORLD | LIGHT_MODELS, uint8_t kind = LIGHT_OMNI)
{
    std::vector<LIGHT_FILE_RECORD> lights;
    for (size_t i = 0; i < count; ++i) lights.push_back(LightRecord(float(i), flags, kind));
    ks::ByteWriter w;
    WriteLightFile(w, lights);
    return Bytes(w);
}

// The four parameters differ from each other, so a swapped pair would show. The first depends on
// the type: type 3 gives 30.
OBJECT_FILE_RECORD ObjectRecord(int32_t type, float x = 0.0f)
{
    OBJECT_FILE_RECORD r{};
    r.type = type;
    r.params[0] = type * 10;
    r.params[1] = 7;
    r.params[2] = -3;
    r.params[3] = 99;
    r.position = {x, -10.0f, 30.0f};
    r.up = {0, 1, 0};
    r.look = {0, 0, 1};
    return r;
}

// Objects stand 100 units apart along x in the order of the list. An empty list gives a file with
// a count of zero, which a test then patches.
std::string ObjectFile(const std::vector<int32_t>& types)
{
    std::vector<OBJECT_FILE_RECORD> records;
    for (size_t i = 0; i < types.size(); ++i) records.push_back(ObjectRecord(types[i], float(i) * 100.0f));
    ks::ByteWriter w;
    WriteObjectFile(w, records);
    return Bytes(w);
}

// Inits registered by the tests: one that takes every object, recording what
// it was given, and one that refuses.
struct SEEN_INIT {
    // The fields are copies, so a test can look at them after the load without depending on the
    // object or the record still being there.
    int32_t type;
    OBJECT_INIT_RECORD record;
    MATRIX3 matrix;
    VECTOR3 position;
};
// Filled by AcceptingInit and emptied in SetUp, so a test sees the calls of its own loads.
std::vector<SEEN_INIT> gSeenInits;
// Returning 1 keeps the object in the level. The pose is taken at the time of the call, which
// shows that it is set before the init runs.
int AcceptingInit(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    gSeenInits.push_back({object->type, *record, object->body.matrix, object->body.pos});
    return 1;
}
// Returning 0 refuses the object: the loader then removes it and, depending on the session, fails
// the load.
int RefusingInit(WORLD_OBJECT*, const OBJECT_INIT_RECORD*) { return 0; }

// A level folder levels/fix written by the test, the current folder while
// it runs, loaded with LoadLevelAssets.
class LevelLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The type table is saved and emptied, so a type has no init unless the test installs one.
        // TearDown puts the old table back.
        std::copy(std::begin(gObjectTypes), std::end(gObjectTypes), savedTypes_);
        std::fill(std::begin(gObjectTypes), std::end(gObjectTypes), OBJECT_TYPE{});
        savedWorldBox_ = gObjectWorldBox;
        gSeenInits.clear();
        ResetLevelTable();
        // The first custom row comes right after the stock rows, so its level index is
        // LEVEL_STOCK_COUNT and the level count has to be one higher for that index to be valid.
        LEVEL_ENTRY& row = gCustomLevels[0];
        row = LEVEL_ENTRY{};
        std::snprintf(row.folder, sizeof row.folder, "fix");
        std::snprintf(row.path, sizeof row.path, "D:\\levels\\fix");
        row.kind = LEVEL_KIND_CUSTOM_RACE;
        gLevelCount = LEVEL_STOCK_COUNT + 1;
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.levelIndex = LEVEL_STOCK_COUNT;
        gRenderOptions.dynamicLights = 1;
        // No frame time: a load's light update lets no flickering light toggle.
        savedFrameDt_ = gFrameDt;
        gFrameDt = 0.0f;
        ResetLevelInfo("fix", "D:\\levels\\fix");
        // The collision file is the one file of the level folder a load cannot do without. Tests
        // that write nothing more still load, so lights, objects and route files may be absent.
        Write("fix.ncp", CollisionFile(true));
        // A non-race load ends with the backdrop's start data (no demo car is installed here).
        dir_.write("levels/frontend/frontend.inf", "STARTPOS 0 -40 0\n");
    }
    void TearDown() override
    {
        // The level's globals are emptied while the test's type table and level row are still in
        // place; the saved values return afterwards.
        ClearLevelState();
        std::copy(std::begin(savedTypes_), std::end(savedTypes_), gObjectTypes);
        gObjectWorldBox = savedWorldBox_;
        gFrameDt = savedFrameDt_;
        ResetLevelTable();
    }

    void Write(const std::string& name, const std::string& bytes) { dir_.write("levels/fix/" + name, bytes); }
    void Remove(const std::string& name) { fs::remove(dir_ / ("levels/fix/" + name)); }

    // Loads the fixture; returns what it printed. The error, if any, goes to `error`.
    std::string Load(int32_t race, std::string* error = nullptr)
    {
        // Standard output is captured around the load alone, and the capture ends on the normal
        // path and on the error path alike, since the exception is caught inside. Exceptions of
        // other types are not expected and are not caught.
        std::string failure;
        testing::internal::CaptureStdout();
        try {
            LoadLevelAssets("levels/fix/fix", race);
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        std::string printed = testing::internal::GetCapturedStdout();
        // A caller that passes a pointer gets the message, or an empty string when the load
        // worked. Without one, an error counts as a test failure, so a plain Load also checks for
        // success.
        if (error) *error = failure;
        else if (!failure.empty()) ADD_FAILURE() << "load failed: " << failure;
        return printed;
    }
    // Loads as a non-race unless told otherwise and drops the printed text. An empty result means
    // the load succeeded.
    std::string LoadError(int32_t race = 0)
    {
        std::string error;
        Load(race, &error);
        return error;
    }

    // The order of these members matters. The folder must exist before it can become the current
    // one, and on destruction the current folder is left before the scratch folder is removed.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    lvtest::LevelGlobalsGuard guard_;
    OBJECT_TYPE savedTypes_[OBJECT_TYPE_COUNT];
    BOUND_BOX savedWorldBox_;
    float savedFrameDt_ = 0.0f;
};

// --- Lights ----------------------------------------------------------------------------

TEST_F(LevelLoadTest, LightFileCountsAndRecords)
{
    const std::string full = LightFile(1024);
    const std::string over = LightFile(1025);
    // The count is a signed 32-bit number in the first four bytes; with all of them at FF it reads
    // as -1.
    std::string negative = LightFile(0);
    negative[0] = negative[1] = negative[2] = negative[3] = char(0xFF);
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"1024 lights", full, ""},
        {"no lights", LightFile(0), ""},
        {"1025 lights", over, "Invalid frontend lights"},
        {"count -1", negative, "Invalid frontend lights"},
        {"count cut short", std::string("\x02\x00", 2), "Invalid frontend lights"},
        {"empty file", std::string(), "Invalid frontend lights"},
        {"short last record", full.substr(0, full.size() - 1), "Truncated frontend lights"},
        {"count beyond the records", LightFile(3).substr(0, 4 + 2 * LIGHT_FILE_RECORD_SIZE), "Truncated frontend lights"},
    };
    // The two messages separate two stages. A count that is missing or out of range is "Invalid",
    // while a good count with too few bytes behind it is "Truncated".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("fix.lit", c.bytes);
        EXPECT_EQ(LoadError(), c.error);
    }
    // The last case of the table failed, so the full file is loaded again. Its last record has to
    // reach slot 1023, the highest one a file can fill.
    Write("fix.lit", full);
    Load(0);
    EXPECT_EQ(gActiveLightCount, 1024);
    EXPECT_EQ(gLights[1023].position.x, 1023.0f);
}

TEST_F(LevelLoadTest, LightRecordsFillTheirSlotsWithDerivedFields)
{
    // A light an earlier level left in a slot the file does not reach is gone.
    gLights[700].flags = LIGHT_WORLD;
    // The three records carry the flicker bit 0x10 with different kinds, to show that the kind
    // decides whether it is kept.
    std::vector<LIGHT_FILE_RECORD> records = {LightRecord(5.0f, 0x11, LIGHT_SHADOW_BOX),
                                              LightRecord(6.0f, 0x11, LIGHT_OMNI),
                                              LightRecord(7.0f, 0x13, LIGHT_SPOT)};
    // None of these three colours fits a 32-bit integer: one is not a number and the others lie
    // past about 2.147e9 on either side.
    records[2].red = std::numeric_limits<float>::quiet_NaN();
    records[2].green = 3.0e9f;
    records[2].blue = -3.0e9f;
    ks::ByteWriter w;
    WriteLightFile(w, records);
    Write("fix.lit", Bytes(w));
    Load(0);

    // 0x11 without the bit 0x10 is 0x01. The omni and spot lights below keep their flags
    // unchanged.
    EXPECT_EQ(gLights[0].flags, 0x01);   // a shadow box never flickers
    EXPECT_EQ(gLights[1].flags, 0x11);
    EXPECT_EQ(gLights[2].flags, 0x13);
    EXPECT_EQ(gLights[700].flags, 0);
    const LIGHT& l = gLights[0];
    EXPECT_EQ(l.kind, LIGHT_SHADOW_BOX);
    EXPECT_EQ(l.flickerDivisor, 3);
    EXPECT_EQ(l.position.x, 5.0f);
    // The reach is squared once at load: 500 times 500.
    EXPECT_EQ(l.reachSq, 250000.0f);
    // The bounds are the position minus and plus the reach, as a minimum and maximum for each
    // axis: 5 - 500 = -495 for x, -100 + 500 = 400 for y, 20 + 500 = 520 for z.
    EXPECT_EQ(l.bounds[0], -495.0f);
    EXPECT_EQ(l.bounds[3], 400.0f);
    EXPECT_EQ(l.bounds[5], 520.0f);
    EXPECT_EQ(l.coneFactor, 4.0f);
    EXPECT_EQ(l.axes.m[2][2], 1.0f);
    EXPECT_EQ(l.red, 100);
    EXPECT_EQ(l.green, 50);    // truncated
    EXPECT_EQ(l.blue, -20);    // toward zero
    EXPECT_EQ(gLights[2].red, 0);                  // NaN
    EXPECT_EQ(gLights[2].green, INT32_MAX);        // saturated
    EXPECT_EQ(gLights[2].blue, INT32_MIN);
    EXPECT_EQ(gActiveLightCount, 3);
}

// A plain cast from float to int is undefined in C++ for NaN and for values outside the target's
// range. The function therefore has to settle those cases itself, and the table pins what it
// gives: zero for NaN and the nearest limit for the rest.
TEST(LightColourFromFile, TruncatesAndSaturates)
{
    const struct {
        float in;
        int32_t out;
    } cases[] = {
        {0.0f, 0},
        {255.9f, 255},
        {-0.99f, 0},
        {-255.9f, -255},
        {2147483520.0f, 2147483520},   // the largest float below 2^31
        {2147483648.0f, INT32_MAX},
        {-2147483648.0f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    // The input is printed on a mismatch because the cases have no names.
    for (const auto& c : cases) EXPECT_EQ(LightColourFromFile(c.in), c.out) << c.in;
}

// --- Objects ---------------------------------------------------------------------------

TEST_F(LevelLoadTest, ObjectFileCountsRecordsAndUnknownTypes)
{
    // Type 3 is the one type with an init here. The others stand for types that are known but have
    // nothing registered.
    gObjectTypes[3] = {AcceptingInit, 0};
    std::string over = ObjectFile({});
    // The low bytes 01 and 04 make 0x0401, which is 1025. No records follow, so the expected
    // message also shows that the count is checked before any record is read.
    over[0] = char(0x01);
    over[1] = char(0x04);   // 1025
    // Three whole records, from which one byte is cut below, so the first two are good and the
    // last one is short.
    const std::string three = ObjectFile({3, 3, 3});
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
        const char* printed;
    } cases[] = {
        {"over 1024", over, "Invalid object count", ""},
        {"count cut short", std::string("\x01", 1), "Invalid object count", ""},
        {"short record", three.substr(0, three.size() - 1), "Truncated frontend objects", ""},
        {"type 74", ObjectFile({74}), "", "Skipped unknown object type 74\n"},
        {"type -5", ObjectFile({-5}), "", "Skipped unknown object type -5\n"},
        {"no init", ObjectFile({12, 3}), "", "Object pending adapter: 12\n"},
    };
    // Unknown types and types without an init are reported on standard output and the load goes
    // on; a damaged file is an error. In the "no init" case type 12 is reported while type 3
    // behind it is accepted without a message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("fix.fob", c.bytes);
        std::string error;
        EXPECT_EQ(Load(0, &error), c.printed);
        EXPECT_EQ(error, c.error);
    }
    // No file: no objects and no error.
    Remove("fix.fob");
    EXPECT_EQ(LoadError(), "");
    // The case before left an accepted object behind, so a count of 0 shows that a load drops the
    // objects of the level before it.
    EXPECT_EQ(gObjectCount, 0);
}

TEST_F(LevelLoadTest, ObjectsGetTheirPoseAndParameters)
{
    gObjectTypes[3] = {AcceptingInit, 0};
    OBJECT_FILE_RECORD r = ObjectRecord(3, 250.0f);
    // Up points along -z and look along +y, so each axis differs from the default pose and a
    // mixed-up row would show.
    r.up = {0, 0, -1};
    r.look = {0, 1, 0};
    ks::ByteWriter w;
    WriteObjectFile(w, {r});
    Write("fix.fob", Bytes(w));
    Load(0);
    ASSERT_EQ(gSeenInits.size(), 1u);
    const SEEN_INIT& seen = gSeenInits[0];
    EXPECT_EQ(seen.type, 3);
    EXPECT_EQ(seen.record.kind, OBJECT_RECORD_LEVEL);
    EXPECT_EQ(seen.record.params[0], 30);
    EXPECT_EQ(seen.record.params[1], 7);
    EXPECT_EQ(seen.record.params[2], -3);
    EXPECT_EQ(seen.record.params[3], 99);
    EXPECT_EQ(seen.position.x, 250.0f);
    // right = up x look = (0,0,-1) x (0,1,0) = (1,0,0)
    EXPECT_EQ(seen.matrix.m[0][0], 1.0f);
    // Row 1 of the matrix is the up vector and row 2 the look vector, as given in the file. Row 0
    // is not stored there and comes from their cross product.
    EXPECT_EQ(seen.matrix.m[1][2], -1.0f);
    EXPECT_EQ(seen.matrix.m[2][1], 1.0f);
    EXPECT_EQ(gObjectCount, 1);
}

TEST_F(LevelLoadTest, RefusedObjectsFailUnlessTheSessionToleratesThem)
{
    // The same type appears with different sessions to show where the limit runs. Type 9 is
    // tolerated on level 4 in a time trial or in practice, but not on level 5 and not in a single
    // race; type 7 is tolerated in multiplayer but not in a single race.
    const struct {
        int32_t mode;
        int32_t level;
        int32_t type;
        bool tolerated;
    } cases[] = {
        {GAME_MODE_SINGLE_RACE, 0, 20, false},
        {GAME_MODE_SINGLE_RACE, 0, 30, true},
        {GAME_MODE_FRONTEND, 0, 50, true},
        {GAME_MODE_BATTLE_TAG, 0, 55, true},
        {GAME_MODE_SINGLE_RACE, 0, 72, true},
        {GAME_MODE_TIME_TRIAL, 0, 1, true},
        {GAME_MODE_TIME_TRIAL, 0, 67, true},
        {GAME_MODE_SINGLE_RACE, 0, 1, false},
        {GAME_MODE_TIME_TRIAL, 4, 9, true},
        {GAME_MODE_PRACTICE, 4, 9, true},
        {GAME_MODE_PRACTICE, 5, 9, false},
        {GAME_MODE_SINGLE_RACE, 4, 9, false},
        {GAME_MODE_MULTIPLAYER, 0, 7, true},
        {GAME_MODE_BATTLE_TAG, 0, 66, true},
        {GAME_MODE_SINGLE_RACE, 0, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level << " type " << c.type);
        // The init that refuses is installed for one type and removed after the case, so no case
        // depends on the one before.
        gObjectTypes[c.type] = {RefusingInit, 0};
        gSession.gameMode = c.mode;
        // The level index matters to the tolerance rule alone. The files still come from the
        // fixture, because the load is given its base path directly.
        gSession.levelIndex = c.level;
        Write("fix.fob", ObjectFile({c.type}));
        EXPECT_EQ(LoadError(), c.tolerated ? "" : "Object init failed: " + std::to_string(c.type));
        // A refused object must not stay in the level, whether the refusal is tolerated or ends
        // the load.
        EXPECT_EQ(gObjectCount, 0);
        gObjectTypes[c.type] = {};
    }
}

// --- Collision, route files, the intro ----------------------------------------------------

TEST_F(LevelLoadTest, CollisionFileWithItsGridSetsTheObjectWorldBox)
{
    Load(0);
    ASSERT_EQ(gWorldPolyCount, 2);
    EXPECT_GT(gCollisionGrid.cellCount, 1);
    // Polygon boxes carry the reader's 2-unit margin; the world box 20000 more.
    EXPECT_EQ(gObjectWorldBox.xmin, -50.0f - 2.0f - 20000.0f);
    EXPECT_EQ(gObjectWorldBox.xmax, 300.0f + 2.0f + 20000.0f);
    EXPECT_EQ(gObjectWorldBox.ymin, -200.0f - 2.0f - 20000.0f);
    EXPECT_EQ(gObjectWorldBox.zmax, 400.0f + 2.0f + 20000.0f);

    ks::ByteWriter none;
    WriteCollisionFile(none, {}, nullptr);
    none.Zeros(16);   // a grid header of 0 x 0 cells: one cell, no polygons
    none.F32(100.0f);
    Write("fix.ncp", Bytes(none));
    Load(0);
    EXPECT_EQ(gWorldPolyCount, 0);
    // The box starts inverted, with its minimum above its maximum, so that the first polygon would
    // replace both. Without polygons it keeps that state.
    EXPECT_EQ(gObjectWorldBox.xmin, 1000000.0f);   // the empty box stays
    EXPECT_EQ(gObjectWorldBox.xmax, -1000000.0f);
}

TEST_F(LevelLoadTest, CollisionFileFailures)
{
    const std::string good = CollisionFile(true);
    const struct {
        const char* what;
        // Serves as a flag: null means that the file is removed, anything else that `content` is
        // written. An empty string could not mark the missing file, since it could also stand for
        // an empty one.
        const char* bytes;   // null: no file
        std::string content;
        const char* error;
    } cases[] = {
        {"no file", nullptr, "", "Missing frontend collision geometry"},
        {"no grid", "", CollisionFile(false), "Invalid frontend collision grid"},
        {"polygons cut short", "", good.substr(0, 100), "Invalid frontend collision grid"},
        {"grid cut short", "", good.substr(0, good.size() - 2), "Invalid frontend collision grid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes) Write("fix.ncp", c.content);
        else Remove("fix.ncp");
        EXPECT_EQ(LoadError(), c.error);
    }
}

TEST_F(LevelLoadTest, IntroReadsNeitherObjectsNorAnimations)
{
    // Both types would print a line if the file were read, so the empty output below shows that
    // the intro skips the object file altogether.
    Write("fix.fob", ObjectFile({74, 12}));
    Write("custom_animations.txt", "MODEL 1 \"box\"\nANIMATION\nSlot 1\nBONE\nBoneID 0\nModelID 1\n}\nKEYFRAME\nTime 1\n");
    Write("fix.lit", LightFile(2));
    gSession.gameMode = GAME_MODE_INTRO;
    // Any value other than 100 will do, since a reset would make it 100.
    gLevelInfo.MODELRGBPER = 40;
    EXPECT_EQ(Load(0), "");
    EXPECT_TRUE(gCustomAnimations.empty());
    EXPECT_EQ(gObjectCount, 0);
    EXPECT_EQ(gWorldPolyCount, 2);        // everything up to the objects is read
    EXPECT_EQ(gActiveLightCount, 2);
    EXPECT_EQ(gLevelInfo.MODELRGBPER, 40);   // the intro keeps its model colours

    // The same files load again as the frontend. The messages and the animation appear now, which
    // shows that the fixture was good and that the intro mode was the reason they were missing.
    gSession.gameMode = GAME_MODE_FRONTEND;
    const std::string printed = Load(0);
    EXPECT_EQ(CountLines(printed, "Skipped unknown object type 74\n"), 1);
    EXPECT_EQ(CountLines(printed, "Object pending adapter: 12\n"), 1);
    EXPECT_EQ(gCustomAnimations.size(), 1u);
    EXPECT_EQ(gLevelInfo.MODELRGBPER, 100);
}

TEST_F(LevelLoadTest, NonRaceLoadsResetModelColoursAndRock)
{
    // Values that differ from what the reset writes, so that a kept value and a reset one can be
    // told apart.
    gLevelInfo.MODELRGBPER = 40;
    gLevelInfo.ROCK[2] = 7.0f;
    gLevelInfo.ROCK[3] = 9.0f;
    Load(1);
    EXPECT_EQ(gLevelInfo.MODELRGBPER, 40);
    EXPECT_EQ(gLevelInfo.ROCK[3], 9.0f);
    // The values survived the race load just before, so the change seen here comes from the
    // non-race path.
    Load(0);
    EXPECT_EQ(gLevelInfo.MODELRGBPER, 100);
    EXPECT_EQ(gLevelInfo.ROCK[2], 1.0f);
    EXPECT_EQ(gLevelInfo.ROCK[3], 1.0f);
}

TEST_F(LevelLoadTest, EveryLoadStartsWithGravityAndNothingElse)
{
    ResetForceFields();
    const float box[6] = {-1, 1, -1, 1, -1, 1};
    const float half[3] = {1, 1, 1};
    // Leaves a second field and a wind index behind, as an earlier level would. The load must drop
    // both, so that gravity is the single active field afterwards.
    gWindField = AddForceField(2, &gGravityDir, &gIdentityMatrix, box, half, gGravityDir, 5.0f, 0.0f, 1);
    gWindKeyIndex = 5;
    Load(0);
    EXPECT_EQ(gForceFields.activeCount, 1);
    ASSERT_NE(gGravityField, nullptr);
    // With one active field the head of the list has to be the gravity field itself, not just some
    // field that was left over.
    EXPECT_EQ(gForceFields.active, gGravityField);
    EXPECT_EQ(gGravityField->params.linear.strength, 2200.0f);
    EXPECT_EQ(gGravityField->box.xmax, 1000000.0f);
    EXPECT_EQ(gWindField, nullptr);
    EXPECT_EQ(gWindKeyIndex, 0);
    // The pool exists after a load even if the level has no object file, and no player is made at
    // this stage.
    EXPECT_NE(gObjectPool, nullptr);
    EXPECT_EQ(gPlayerCount, 0);
}

// The route and instance files of a race come through the level table: a
// reversed race takes them from reversed/ where they are.
TEST_F(LevelLoadTest, ReversedRaceReadsRouteAndInstanceFilesFromReversedFolder)
{
    // Builds n zones in a row. The centres are 100 apart and the half sizes are 50, so neighbours
    // touch: zone 0 covers x -50 to 50 and zone 1 covers 50 to 150. The axes are the unit axes.
    auto zones = [](int n) {
        std::vector<AI_ZONE_RECORD> z(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            z[size_t(i)].id = i;
            z[size_t(i)].centre[0] = float(i) * 100.0f;
            for (int k = 0; k < 3; ++k) {
                z[size_t(i)].axis[k][k] = 1.0f;
                z[size_t(i)].halfSize[k] = 50.0f;
            }
        }
        ks::ByteWriter w;
        WriteAiZoneFile(w, z);
        return Bytes(w);
    };
    // Builds n nodes whose two edges are 50 apart in z. The links are -1, meaning no neighbour, so
    // the file needs no valid route to be read.
    auto nodes = [](int n) {
        AI_NODE_FILE_DATA d;
        for (int i = 0; i < n; ++i) {
            AI_NODE_RECORD r{};
            r.racingLine = 0.5f;
            r.prev[0] = r.prev[1] = r.next[0] = r.next[1] = -1;
            r.edgeA[0] = float(i) * 100.0f;
            r.edgeB[0] = float(i) * 100.0f;
            r.edgeB[2] = 50.0f;
            d.nodes.push_back(r);
        }
        ks::ByteWriter w;
        WriteAiNodeFile(w, d);
        return Bytes(w);
    };
    // Builds n nodes 100 apart, each with the distance left to the end of the lap: for a lap of
    // 1000, node 0 has 1000 and node 1 has 900. The lap length also tells the two files apart.
    auto positions = [](int n, float lap) {
        POSITION_NODE_FILE_DATA d;
        d.lapLength = lap;
        for (int i = 0; i < n; ++i) {
            POSITION_NODE_RECORD r{};
            r.pos[0] = float(i) * 100.0f;
            r.remaining = lap - float(i) * 100.0f;
            for (int k = 0; k < 4; ++k) r.prev[k] = r.next[k] = -1;
            d.nodes.push_back(r);
        }
        ks::ByteWriter w;
        WritePositionNodeFile(w, d);
        return Bytes(w);
    };
    // Builds n placements of one model name with an identity matrix. The fixture has no model file
    // of that name, and the placements are counted all the same.
    auto placements = [](int n) {
        std::vector<FIN_RECORD> recs(static_cast<size_t>(n));
        for (FIN_RECORD& r : recs) {
            std::snprintf(r.model, sizeof r.model, "BOX");
            r.matrix[0] = r.matrix[4] = r.matrix[8] = 1.0f;
        }
        ks::ByteWriter w;
        WriteFinFile(w, recs);
        return Bytes(w);
    };
    // The counts in the plain folder are 2 throughout, and those in reversed/ are 3, 4, 5 and 1.
    // Each count checked below therefore tells which folder its file came from.
    Write("fix.taz", zones(2));
    Write("fix.fan", nodes(2));
    Write("fix.pan", positions(2, 1000.0f));
    Write("fix.fin", placements(2));
    Write("reversed/fix.taz", zones(3));
    Write("reversed/fix.fan", nodes(4));
    Write("reversed/fix.pan", positions(5, 2000.0f));
    Write("reversed/fix.fin", placements(1));
    // The level's own files never come from reversed/.
    Write("reversed/fix.ncp", "broken");
    // Contents that no reader would accept: if one of these were opened, the load would fail
    // instead of giving a wrong count.
    Write("reversed/fix.lit", "broken");
    Write("reversed/fix.fob", "broken");

    // Two things have to come together for the reversed files, the session flag and a race load.
    // The loads after this one take away first the one and then the other.
    gSession.reverse = 1;
    Load(1);
    EXPECT_EQ(gAiZoneCount, 3);
    EXPECT_EQ(gAiNodeFileCount, 4);
    EXPECT_EQ(gPositionNodeCount, 5);
    EXPECT_EQ(gLapLength, 2000.0f);
    EXPECT_EQ(gTrackInstanceCount, 1);
    // Two polygons are in the plain collision file, so it was read and not the broken one.
    EXPECT_EQ(gWorldPolyCount, 2);

    UnloadLevel();
    Load(0);   // not a race: beside the base path, whatever the session says
    EXPECT_EQ(gAiZoneCount, 2);
    EXPECT_EQ(gAiNodeFileCount, 2);
    EXPECT_EQ(gPositionNodeCount, 2);
    EXPECT_EQ(gTrackInstanceCount, 2);

    UnloadLevel();
    // A race without the flag goes through the level table as well, but gets the plain files.
    gSession.reverse = 0;
    Load(1);
    EXPECT_EQ(gAiZoneCount, 2);
    EXPECT_EQ(gLapLength, 1000.0f);
    EXPECT_EQ(gTrackInstanceCount, 2);
}

// --- Unload and fog ----------------------------------------------------------------------

TEST_F(LevelLoadTest, UnloadFreesTheFrontendWorldAndDoesNothingTheSecondTime)
{
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();
    // The world is loaded before the assets, as the frontend does it. LoadLevelAssets does not
    // load it, so without this step there would be no mesh for the unload to free.
    lvtest::Load(lvtest::Bytes(lvtest::OneMeshWorld({lvtest::Poly(WORLD_POLY_QUAD, 1, {0, 1, 2, 3}, 0)},
                                                    lvtest::Square(0))));
    gObjectTypes[3] = {AcceptingInit, 0};
    Write("fix.fob", ObjectFile({3, 3}));
    Load(0);
    // These two globals tell the unload that the loaded world belongs to the frontend. Without the
    // flag the meshes would stay, as the race test below shows.
    gFrontendWorldMeshesLoaded = true;
    gFrontendRenderWorldHolder = holder;
    // The second entry is drawWorldInstances, the one checked after the unload. It needs some
    // function that is not null, and an empty one will do.
    static const WORLD_PASS_HOOKS kHooks = {nullptr, [] {}, nullptr, nullptr};
    gWorldPassHooks = kHooks;
    ClearVisiboxes();
    // One box with a flag set, and the lists built from it, so that the unload has something to
    // clear.
    AllocVisibox()->flags = 0x2;
    BuildVisiboxLists();
    ASSERT_EQ(gObjectCount, 2);
    ASSERT_EQ(gWorldMeshCount, 1);

    UnloadLevel();
    EXPECT_EQ(gObjectPool, nullptr);
    EXPECT_EQ(gObjectCount, 0);
    EXPECT_EQ(gPlayerCount, 0);
    EXPECT_EQ(gWorldMeshCount, 0);
    EXPECT_EQ(gWorldPassHooks.drawWorldInstances, nullptr);
    EXPECT_EQ(gCubeBoxes.count, 0);
    EXPECT_EQ(gTrackInstanceCount, 0);
    EXPECT_FALSE(gFrontendWorldMeshesLoaded);

    // The pool pointer is null now and the counts are zero. A second call has to cope with that,
    // as an unload may run when no level is loaded.
    UnloadLevel();
    EXPECT_EQ(gObjectPool, nullptr);
    EXPECT_EQ(gWorldMeshCount, 0);
    EXPECT_FALSE(gFrontendWorldMeshesLoaded);

    // The holder is destroyed before the renderer it was created under.
    DestroyRenderWorldHolder(holder);
    DestroyRenderer(facade);
}

TEST_F(LevelLoadTest, UnloadKeepsARaceWorldAndClearsTheInstanceCount)
{
    // Three placements without a matrix. The count is what matters here, so the rest of each
    // record stays zero.
    Write("fix.fin", [] {
        std::vector<FIN_RECORD> recs(3);
        for (FIN_RECORD& r : recs) std::snprintf(r.model, sizeof r.model, "BOX");
        ks::ByteWriter w;
        WriteFinFile(w, recs);
        return Bytes(w);
    }());
    // A world is loaded but the frontend flag is left unset, which is the state a race has.
    lvtest::Load(lvtest::Bytes(lvtest::OneMeshWorld({lvtest::Poly(WORLD_POLY_QUAD, 1, {0, 1, 2, 3}, 0)},
                                                    lvtest::Square(0))));
    Load(1);
    ASSERT_EQ(gTrackInstanceCount, 3);
    UnloadLevel();
    // The instance count and the models are cleared for a race just as for the frontend; the world
    // meshes are the difference between the two.
    EXPECT_EQ(gTrackInstanceCount, 0);
    EXPECT_TRUE(gInstanceModels.empty());
    EXPECT_EQ(gWorldMeshCount, 1);   // the race teardown frees a race's world
}

TEST_F(LevelLoadTest, ApplyLevelFogColourSetsTheClearAndFogColour)
{
    auto backend = CreateRecordingBackend();
    // The raw pointer is taken before ownership moves to the facade. It stays valid because the
    // move passes on the same object, but it must not be used after the renderer is destroyed.
    RecordingBackend* recording = static_cast<RecordingBackend*>(backend.get());
    RendererFacade facade = CreateRendererFacade(std::move(backend));
    BeginRenderFrame(facade);
    gLevelInfo.FOGCOLOR = 0x00123456u;
    // The draw state is global, so it is saved before the call and restored for the tests that
    // follow.
    const DrawState saved = gDrawState;
    ApplyLevelFogColour();
    // One value goes to two places, the backend's clear colour and the draw state's fog colour.
    // Both have to match, or the fogged distance would show against the background.
    EXPECT_EQ(recording->clearColour, 0x123456u);
    EXPECT_EQ(gDrawState.fogColour, 0x123456u);
    gDrawState = saved;
    DestroyRenderer(facade);
}

// --- Every generated level ---------------------------------------------------------------

#ifdef KESTRUNE_CONTENT_TOOL

class GeneratedLevelLoad : public ::testing::Test {
protected:
    // The content is generated once for the suite. The outcome is stored and asserted in the test,
    // where a failure is reported under the test's name.
    static void SetUpTestSuite()
    {
        dir_ = new kstest::ScratchDir();
        ok_ = kstest::MakeGeneratedContentView(dir_->path());
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static kstest::ScratchDir* dir_;
    static bool ok_;
};
kstest::ScratchDir* GeneratedLevelLoad::dir_ = nullptr;
bool GeneratedLevelLoad::ok_ = false;

// What a level's files hold, read with the format readers alone.
struct LEVEL_FILES {
    // These fields are the expected side of ExpectLevelRead. Missing files leave them at zero or
    // empty, which is also what the loader must give.
    std::vector<LIGHT_FILE_RECORD> lights;
    size_t instances = 0;
    std::vector<COLL_POLY_RECORD> polys;
    COLL_GRID_DATA grid;
    size_t zones = 0, nodes = 0, positions = 0;
    int32_t stars = 0;
    int32_t animationSlots = 0;
    std::vector<int32_t> furniture;    // built types a load makes: the frontend room's furniture, the stunt arena's spawner, the water volumes, the props
    int32_t carBoxes = 0;
    std::vector<int32_t> lamps;        // the flame lights and hanging lamps, each taking a light
};

// Reads a level's files without the loader and turns them into the counts a load has to reach.
// Collision must be present with a grid, while the instance, route and object files may be absent
// and then count as zero.
LEVEL_FILES ReadLevelFiles(const std::string& base)
{
    LEVEL_FILES f;
    auto bytes = ReadBytes(base + ".lit");
    ks::ByteReader lit(bytes);
    // The loop stops at the stated count or as soon as the reader runs out of bytes, so a wrong
    // count cannot make it run on.
    for (uint32_t n = lit.U32(); n > 0 && lit.ok; --n) {
        LIGHT_FILE_RECORD r;
        if (ReadLightFileRecord(lit, r)) f.lights.push_back(r);
    }
    std::vector<FIN_RECORD> fin;
    bytes = ReadBytes(base + ".fin");
    ks::ByteReader finReader(bytes);
    // An empty buffer stands for a missing file and is skipped, so the reader is not asked to
    // parse nothing. The route and object files below are handled the same way.
    if (!bytes.empty() && ReadFinFile(finReader, fin)) f.instances = fin.size();
    bytes = ReadBytes(base + ".ncp");
    ks::ByteReader ncp(bytes);
    bool hasGrid = false;
    EXPECT_TRUE(ReadCollisionFileData(ncp, f.polys, f.grid, hasGrid));
    EXPECT_TRUE(hasGrid);
    std::vector<AI_ZONE_RECORD> zones;
    bytes = ReadBytes(base + ".taz");
    ks::ByteReader taz(bytes);
    if (!bytes.empty() && ReadAiZoneFile(taz, zones)) f.zones = zones.size();
    AI_NODE_FILE_DATA nodes;
    bytes = ReadBytes(base + ".fan");
    ks::ByteReader fan(bytes);
    if (!bytes.empty() && ReadAiNodeFile(fan, nodes)) f.nodes = nodes.nodes.size();
    POSITION_NODE_FILE_DATA positions;
    bytes = ReadBytes(base + ".pan");
    ks::ByteReader pan(bytes);
    if (!bytes.empty() && ReadPositionNodeFile(pan, positions)) f.positions = positions.nodes.size();
    std::vector<OBJECT_FILE_RECORD> objects;
    bytes = ReadBytes(base + ".fob");
    ks::ByteReader fob(bytes);
    if (!bytes.empty() && ReadObjectFile(fob, objects, nullptr))
        for (const OBJECT_FILE_RECORD& o : objects) {
            // The comparisons add 0 or 1, so the sums count the records of each type.
            f.stars += o.type == OBJECT_TYPE_STAR;
            f.animationSlots += o.type == OBJECT_TYPE_CUSTOM_ANIMATED;
            // A type belongs in one of these lists and no more: each match adds an entry, so a
            // type named twice would be expected as two objects. A type that gains an init has to
            // be added here, or the object count no longer fits.
            if (o.type == 44 || o.type == 45 || o.type == 48 || o.type == 53 || o.type == 42 ||
                o.type == OBJECT_TYPE_WATER_VOLUME)
                f.furniture.push_back(o.type);
            for (int32_t prop : {1, 9, 13, 15, 36, 37, 43, 52, 57, 58, 59, 60, 61, 66, 67})
                if (o.type == prop) f.furniture.push_back(o.type);
            // The planets, the dragon and the water surfaces.
            for (int32_t scenery : {2, 5, 47, 69})
                if (o.type == scenery) f.furniture.push_back(o.type);
            // The laser, the clouds, the sprinkler and its hose, the rain and the lightning.
            for (int32_t weather : {33, 38, 40, 41, 63, 64})
                if (o.type == weather) f.furniture.push_back(o.type);
            // The scenery fixtures: marker, sound emitter, flame light, platform, hanging lamp, flag.
            for (int32_t fixture : {32, 49, 54, 56, 65, 70})
                if (o.type == fixture) f.furniture.push_back(o.type);
            // Flame lights and hanging lamps are entered a second time, here for the light each
            // one takes. The list above counts them as objects.
            if (o.type == 54 || o.type == 65) f.lamps.push_back(o.type);
            // The animated scenery (the helicopter as a Single Race has it).
            for (int32_t scenery : {0, 3, 4, 6, 8, 10, 11, 12, 14, 16, 17})
                if (o.type == scenery) f.furniture.push_back(o.type);
            f.carBoxes += o.type == OBJECT_TYPE_CAR_BOX;
        }
    return f;
}

// The animated objects a level's type-76 records make: one per bone with a
// model in each placed slot (the generated Hollendune's tree with four petals,
// a turntable, a lift and a shuttle deck; the frontend room's car turntable).
constexpr int32_t kHollenduneAnimatedObjects = 8;
constexpr int32_t kFrontendAnimatedObjects = 1;

// `others`: the objects of built types besides the animated ones (the car
// boxes, made where the object types are installed).
void ExpectLevelRead(const LEVEL_FILES& f, bool objects, int32_t animated, int32_t others, const std::string& printed)
{
    // A level without lights would make the checks below empty. A failed ASSERT ends just this
    // helper, and the caller carries on with the unload.
    ASSERT_FALSE(f.lights.empty());
    EXPECT_EQ(gActiveLightCount, int16_t(f.lights.size()));
    for (size_t i = 0; i < f.lights.size(); ++i) {
        EXPECT_EQ(gLights[i].position.x, f.lights[i].position[0]);
        EXPECT_EQ(gLights[i].kind, f.lights[i].kind);
    }
    // After the level's lights only those its objects took: each flame light
    // and hanging lamp made one (flags 3), the radar two.
    size_t lamps = 0;
    // Lamps make a light only if the load reads objects and the table has an init for them. On the
    // frontend path with its empty table the expected number is therefore zero.
    for (int32_t type : f.lamps) lamps += objects && gObjectTypes[type].init != nullptr;
    size_t objectLights = 0, lampLights = 0;
    // Walks the live objects and counts the lights they hold. Those with flags 3 on the two lamp
    // types are counted apart; the rest may belong to other objects.
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
        for (const LIGHT* l : o->lights) {
            objectLights += l != nullptr;
            lampLights += l && (o->type == 54 || o->type == 65) && l->flags == 3;
        }
    EXPECT_EQ(lampLights, lamps);
    // The file's lights take the first slots and the objects' lights the next ones, so the slot
    // after both must be free. With 10 file lights and 3 object lights that is slot 13.
    EXPECT_EQ(gLights[f.lights.size() + objectLights].flags, 0);
    EXPECT_EQ(size_t(gTrackInstanceCount), f.instances);
    ASSERT_EQ(size_t(gWorldPolyCount), f.polys.size());
    // The header stores the cell counts as floats. Adding one half before the cast rounds to the
    // nearest whole number, so 15.9999 gives 16 and not 15.
    EXPECT_EQ(gCollisionGrid.cellsX, int32_t(f.grid.header.cellsX + 0.5f));
    EXPECT_EQ(gCollisionGrid.cellsZ, int32_t(f.grid.header.cellsZ + 0.5f));
    // Works out the world box again from the file's polygons: each box is widened by the reader's
    // margin and by 20000 more. The comparison has no tolerance, so the steps have to stay the
    // same as the loader's.
    float xmin = 1e30f, zmax = -1e30f;
    for (const COLL_POLY_RECORD& p : f.polys) {
        xmin = std::min(xmin, p.box.xmin - COLL_POLY_BOX_MARGIN - 20000.0f);
        zmax = std::max(zmax, p.box.zmax + COLL_POLY_BOX_MARGIN + 20000.0f);
    }
    EXPECT_EQ(gObjectWorldBox.xmin, xmin);
    EXPECT_EQ(gObjectWorldBox.zmax, zmax);
    EXPECT_EQ(size_t(gAiZoneCount), f.zones);
    EXPECT_EQ(size_t(gAiNodeFileCount), f.nodes);
    EXPECT_EQ(size_t(gPositionNodeCount), f.positions);
    // Without the type table's init each star is a pending line; with it a
    // Single Race without pickups refuses every star. Animated records make
    // their objects, and so do the frontend room's furniture, the object
    // spawner, the water volumes and the props when their type has an init in
    // the table the load used.
    const bool starInit = gObjectTypes[OBJECT_TYPE_STAR].init != nullptr;
    // No pending line is expected when the intro skips the objects or when the star type has an
    // init, which then refuses the stars without such a line.
    EXPECT_EQ(CountLines(printed, "Object pending adapter: 50\n"), objects && !starInit ? f.stars : 0);
    EXPECT_EQ(gAnimatedObjectCount, objects ? animated : 0);
    int32_t made = 0;
    // The table is read after the load, so it must still be the one the load worked with. Changing
    // it between the load and this check would make the expected count wrong.
    for (int32_t type : f.furniture) made += gObjectTypes[type].init != nullptr;
    // The total has three parts: the animated objects, the car boxes passed in by the caller, and
    // the types from the lists that have an init.
    EXPECT_EQ(gObjectCount, objects ? animated + others + made : 0);
}

// The state that holds after an unload on both paths. The world mesh count is left out on purpose,
// because a race keeps its world; the frontend loop checks it separately.
void ExpectUnloaded()
{
    EXPECT_EQ(gObjectPool, nullptr);
    EXPECT_EQ(gObjectCount, 0);
    EXPECT_EQ(gPlayerCount, 0);
    EXPECT_EQ(gAnimatedObjectCount, 0);
    EXPECT_EQ(gTrackInstanceCount, 0);
    EXPECT_TRUE(gInstanceModels.empty());
    EXPECT_FALSE(gFrontendWorldMeshesLoaded);
    // An id of -1 marks a free model slot, so no object model may outlive the level.
    for (const OBJECT_MODEL& m : gObjectModels) EXPECT_EQ(m.id, -1);
}

// The counters are set to zero before each race load and must be 1 after it, which shows that the
// loader calls each step exactly once.
int gAfterUnloadCalls = 0;
int gBeforeAssetsCalls = 0;
void RaceAfterUnload()
{
    // The race loader's own steps here: the object types and its state reset.
    ++gAfterUnloadCalls;
    EXPECT_EQ(gObjectPool, nullptr);   // after the unload
    // The whole table goes in first and type 7 is taken out again afterwards. In the other order
    // the install would bring its init back.
    InstallObjectTypeTable();
    // No car catalogue is loaded here: the parked car (a whole car) waits.
    RegisterObjectType(7, nullptr, 0);
    FreeForceFieldArrays();
}
// Called by the loader between two stages. The checks pin that place: the world and the texture
// pages are there, and the track instances are not.
void RaceBeforeAssets()
{
    ++gBeforeAssetsCalls;
    EXPECT_GT(gWorldMeshCount, 0);                        // after the world
    EXPECT_NE(gTexturePages[84].texture, nullptr);        // and the texture pages
    EXPECT_EQ(gTrackInstanceCount, 0);                    // before the assets
}
// Does nothing, but its address is recognisable, so the test can see that the loader installed the
// hooks it was given.
void DrawNoInstances() {}

TEST_F(GeneratedLevelLoad, EveryLevelByTheRaceAndFrontendPathsThreeTimes)
{
    ASSERT_TRUE(ok_);
    kstest::ScopedCurrentDir cwd(dir_->path());
    lvtest::LevelGlobalsGuard guard;
    OBJECT_TYPE savedTypes[OBJECT_TYPE_COUNT];
    // This fixture has no SetUp of its own for the globals, so the test saves the type table and
    // the world box here and puts them back at the end.
    std::copy(std::begin(gObjectTypes), std::end(gObjectTypes), savedTypes);
    const BOUND_BOX savedWorldBox = gObjectWorldBox;
    gRenderOptions.dynamicLights = 1;
    ResetLevelTable();
    // Hollendune is not a stock level, so it gets the first custom row, behind the stock rows. The
    // loop then reaches it by index like the others.
    LEVEL_ENTRY& custom = gCustomLevels[0];
    custom = LEVEL_ENTRY{};
    std::snprintf(custom.folder, sizeof custom.folder, "hollendune");
    std::snprintf(custom.path, sizeof custom.path, "D:\\levels\\hollendune");
    custom.kind = LEVEL_KIND_BATTLE;
    gLevelCount = LEVEL_STOCK_COUNT + 1;

    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();
    const WORLD_PASS_HOOKS hooks = {nullptr, DrawNoInstances, nullptr, nullptr};
    // The three parts the race loader takes from its caller: a step after the unload, the hooks to
    // install, and a step before the assets.
    const RACE_LEVEL_STEPS steps = {RaceAfterUnload, &hooks, RaceBeforeAssets};

    int levels = 0;
    const int32_t levelCount = gLevelCount;   // a field of gSession, which the loads below reset
    for (int32_t index = 0; index < levelCount; ++index) {
        if (!IsLevelInstalled(index)) {
            // A missing level is reported and skipped, so that the remaining ones still run. The
            // total at the end then fails as well.
            ADD_FAILURE() << "level " << index << " not installed";
            continue;
        }
        const LEVEL_ENTRY* row = GetLevelEntry(index);
        // The lower-case name is used for the file paths and for the comparisons with
        // "hollendune", "frontend" and "intro" below.
        const std::string folder = LowerAscii(row->folder);
        const std::string base = "levels/" + folder + "/" + folder;
        SCOPED_TRACE(folder);
        ++levels;
        // Read once per level, before any load, so all six loads are held against the same
        // expected values.
        const LEVEL_FILES files = ReadLevelFiles(base);
        const int32_t animated = folder == "hollendune" ? kHollenduneAnimatedObjects
                                 : folder == "frontend"  ? kFrontendAnimatedObjects
                                                         : 0;
        // These are slots, not objects: one slot can make several objects, so the four slots of
        // Hollendune give eight animated objects.
        EXPECT_EQ(files.animationSlots, folder == "hollendune" ? 4 : folder == "frontend" ? 1 : 0);
        EXPECT_EQ(files.carBoxes, folder == "frontend" ? 29 : 0);

        // Loading the same level repeatedly shows whether something is left over. Lights, objects
        // or instances that survived an unload would raise the counts of the next round.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << "race load " << round);
            // A fresh session for each round, so nothing set by the round before has an influence.
            // The level count has to be put back at once, because the reset clears it and the
            // index would no longer be valid.
            gSession = SESSION_STATE{};
            gSession.levelCount = levelCount;
            gSession.gameMode = GAME_MODE_SINGLE_RACE;
            gSession.levelIndex = index;
            gAfterUnloadCalls = gBeforeAssetsCalls = 0;
            std::string failure;
            testing::internal::CaptureStdout();
            try {
                // An exception is turned into text and compared after the capture has ended, so an
                // error in one level does not stop the others.
                LoadRaceLevelData(*holder, steps);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            const std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(failure, "");
            EXPECT_EQ(gAfterUnloadCalls, 1);
            EXPECT_EQ(gBeforeAssetsCalls, 1);
            EXPECT_EQ(gWorldPassHooks.drawWorldInstances, DrawNoInstances);
            // The holder's render world and the game's world are built by the same load and must
            // have the same number of meshes.
            EXPECT_EQ(gWorldMeshCount, int32_t(holder->World()->worldMeshSet.count));
            // The two paths are compared in normalised form, since they may be spelled differently
            // and still mean the same folder.
            EXPECT_EQ(NormalizeDataPath(gLevelInfo.path), NormalizeDataPath(row->path));
            ExpectLevelRead(files, true, animated, files.carBoxes, printed);
            UnloadLevel();
            ExpectUnloaded();
            // The second unload runs with nothing loaded and must leave the same empty state.
            UnloadLevel();
            ExpectUnloaded();
        }
        // Unloading a race keeps its world, so it is freed here before the frontend loads bring
        // their own.
        FreeWorld();
        gWorldPassHooks = WORLD_PASS_HOOKS{};

        const bool intro = folder == "intro";
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << "frontend load " << round);
            gSession = SESSION_STATE{};
            gSession.levelCount = levelCount;
            gSession.gameMode = intro ? GAME_MODE_INTRO : GAME_MODE_FRONTEND;
            gSession.levelIndex = index;
            // The race loads installed the full type table. It is emptied so that the frontend
            // loads run without inits: stars then print their pending line, and no car boxes or
            // lamps are made.
            std::fill(std::begin(gObjectTypes), std::end(gObjectTypes), OBJECT_TYPE{});
            std::string failure;
            testing::internal::CaptureStdout();
            try {
                // The order the frontend path needs: the level record first, then the world, then
                // the two globals that mark the world as the frontend's, and the assets last.
                ReadLevelInfo(row->folder, row->path, false);
                LoadWorldFile((base + ".w").c_str());
                gFrontendWorldMeshesLoaded = true;
                gFrontendRenderWorldHolder = holder;
                LoadLevelAssets(base.c_str(), 0);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            const std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(failure, "");
            EXPECT_EQ(gLevelInfo.MODELRGBPER, 100);
            // The intro reads no objects, so the helper expects none for it. The car boxes are
            // passed as 0 because their type has no init on this path.
            ExpectLevelRead(files, !intro, animated, 0, printed);
            UnloadLevel();
            ExpectUnloaded();
            // Here the world must be gone too, since the load marked it as the frontend's.
            EXPECT_EQ(gWorldMeshCount, 0);
            UnloadLevel();
            ExpectUnloaded();
        }
    }
    EXPECT_EQ(levels, 22);   // 21 stock rows and Hollendune

    // Clears the globals, the holder pointer among them, before the holder itself is destroyed
    // below.
    ClearLevelState();
    // The texture pages are released while the renderer that made their textures still exists.
    for (int slot = 80; slot <= 87; ++slot) ReleaseTexturePage(slot);
    DestroyRenderWorldHolder(holder);
    DestroyRenderer(facade);
    std::copy(std::begin(savedTypes), std::end(savedTypes), gObjectTypes);
    gObjectWorldBox = savedWorldBox;
    ResetLevelTable();
}

#endif

} // namespace
