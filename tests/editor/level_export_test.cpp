// The level export on the generated theme: the starter circuit with pickups,
// a crate, a triangle model and a train becomes a level every reader of the
// game takes; the limits and failures leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/route_data.h"
#include "ai/route_file_format.h"
#include "editor/circuit.h"
#include "editor/editor_assets.h"
#include "editor/level_export.h"
#include "editor/object_models.h"
#include "editor/placed_objects.h"
#include "editor/track_draft.h"
#include "editor/track_geometry.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/object_file_format.h"
#include "level/render_world.h"
#include "level/world_file.h"
#include "level/world_file_format.h"
#include "physics/collision_file_format.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "platform/binary_io.h"
#include "platform/maths.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "generated_content.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace ks_editor;

namespace {

// Exports tracks into a scratch copy of the generated content and reads the written files back
// with the game's own readers. Most tests go the same way: build a track from the starter circuit,
// place small models made here, call ExportTrack, then compare the files with the route traced
// from the same track. Failures are compared as message text, where an empty text means that
// nothing was thrown, and by looking for folders left on disk. The last tests need no files and
// check the information text, page names and train reaches by themselves.
template <class F>
std::string MessageOf(F f)
{
    try {
        f();
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception become text; anything else goes through to
        // the test runner.
        return e.what();
    }
    return "";
}

std::vector<uint8_t> ReadBytes(const fs::path& p)
{
    // A file that cannot be opened gives an empty vector, so a missing file shows up at the
    // reader's check and not here.
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Built from the range and not from a C string, so zero bytes in the binary data are kept.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A flat a x b grid of quads of 10 units, untextured, or a strip of `a`
// triangles when `b` is 0.
ObjectModel GridModel(int a, int b)
{
    ObjectModel m;
    // A strip is one row of cells with the same vertices as a row of quads; only its polygons
    // differ.
    const int rows = b == 0 ? 1 : b;
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= a; ++x) m.vertices.push_back({{float(x) * 10.0f, 0.0f, float(z) * 10.0f}, {}});
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < a; ++x) {
            ObjectModelPolygon p;
            // Vertices lie row by row, a + 1 in each. With a = 100, the cell x = 2, z = 1 starts
            // at 1 * 101 + 2 = 103, and its other corners are 104, 205 and 204, in order around
            // the cell. Indices have 16 bits, so a model must stay below 65536 vertices.
            const uint16_t v0 = uint16_t(z * (a + 1) + x);
            // Bit 0 of the flags marks a quad. A triangle leaves it clear and its fourth index at
            // 0.
            p.flags = b == 0 ? 0 : 1;
            p.vertex[0] = v0;
            p.vertex[1] = uint16_t(v0 + 1);
            p.vertex[2] = uint16_t(v0 + a + 2);
            p.vertex[3] = b == 0 ? 0 : uint16_t(v0 + a + 1);
            for (uint32_t& c : p.colour) c = 0xff808080u;
            m.polygons.push_back(p);
        }
    return m;
}

// Category 2 is a static model, which becomes part of the world and collision files. Without a
// texture path the model is exported untextured.
Decoration Static(const std::string& model, VECTOR3 at, const std::string& texture = "")
{
    Decoration d;
    d.category = 2;
    d.modelPath = model;
    d.texturePath = texture;
    d.position = at;
    return d;
}

// Gives each test its own content folder and editor assets. The assets are a global shared with
// other tests of the process, so they are moved aside in SetUp and moved back in TearDown.
class LevelExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ok_ = kstest::MakeGeneratedContentView(root_.path());
        ASSERT_TRUE(ok_);
        saved_ = std::move(gEditorAssets);
        gEditorAssets = LoadEditorAssets(root_ / "edit/trackunit.qtu");
        // The smallest model possible here: one triangle in a grid of four vertices, one of which
        // no polygon uses.
        root_.write("models/tri.m", Bytes(WriteObjectModel(GridModel(1, 0))));
    }
    void TearDown() override { gEditorAssets = std::move(saved_); }

    // The starter circuit with two pickups, a crate, a train and a triangle last.
    EditorTrack Starter() const
    {
        // The order of the objects matters to the tests. The triangle comes last so that it is the
        // last mesh in the world file and the last collision polygon, where back() finds it.
        EditorTrack t = BuildStarterCircuit();
        t.pickups = {{3000, -100, 3000}, {9000, -100, 9000}};
        t.objects.push_back(Static("models/crate.m", {2000, 0, 12000}, GuessModelTexture("models/crate.m")));
        Decoration train;
        train.category = 1;
        // Category 1 with live type 13 is the train. It goes into the object file as a record of
        // type 13 and brings its own model files into the level's custom folder.
        train.liveType = 13;
        train.yawSteps = 6;
        train.position = {2000, 0, 1000};
        t.objects.push_back(train);
        t.objects.push_back(Static("models/tri.m", {12000, -500, 12000}));
        return t;
    }
    fs::path Asset() const { return root_ / "edit"; }

    kstest::ScratchDir root_;
    bool ok_ = false;
    EditorAssets saved_;
};

TEST_F(LevelExport, StarterCircuitIsALevelTheGameReads)
{
    const EditorTrack track = Starter();
    const fs::path dest = root_ / "levels/mytrack";
    std::vector<int> stages;
    ExportTrack(track, dest, Asset(), [&](int s) { stages.push_back(s); });
    // The callback gets each stage number as it is reached. Stage 7 reports repeatedly, the others
    // once, and 8 comes last.
    EXPECT_EQ(stages, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 7, 7, 7, 7, 8}));
    // The export works in a folder with .building added to its name; after a success only the
    // final folder may remain.
    EXPECT_FALSE(fs::exists(root_ / "levels/mytrack.building"));
    // The files in the level carry the folder's own name, so the base path repeats it.
    const std::string base = (dest / "mytrack").string();
    for (const char* ext : {".w", ".ncp", ".taz", ".pan", ".fan", ".fob", ".inf"})
        EXPECT_TRUE(fs::is_regular_file(base + ext)) << ext;
    // Pages 0 to 7 come from the theme, and the crate's texture is the first object page, 8. The
    // triangle has no texture and adds none, so there is no page j.
    for (int page = 0; page < 9; ++page)
        EXPECT_TRUE(fs::is_regular_file(base + TexturePageSuffix(page) + ".bmp")) << page;   // i: the crate's page
    EXPECT_FALSE(fs::exists(base + "j.bmp"));
    for (const char* model : {"train.m", "trainwheel1.m", "trainwheel2.m"})
        EXPECT_TRUE(fs::is_regular_file(dest / "custom" / model)) << model;

    // Traced again from the same track, so that the counts and positions in the files can be
    // compared with their source.
    const EditorRoute route = TraceCircuit(track);

    // World: one cube per mesh; the triangle's fourth index repeats its first.
    WORLD_FILE_DATA world;
    const std::vector<uint8_t> w = ReadBytes(base + ".w");
    ks::ByteReader wr(w.data(), w.size());
    ASSERT_TRUE(ReadWorldFileData(wr, world));
    ASSERT_GT(world.meshes.size(), 2u);
    ASSERT_EQ(world.bigCubes.size(), world.meshes.size());
    // Cube k lists mesh k and nothing else.
    for (size_t k = 0; k < world.bigCubes.size(); ++k) EXPECT_EQ(world.bigCubes[k].meshes, std::vector<uint32_t>{uint32_t(k)});
    const WORLD_MESH_DATA& tri = world.meshes.back();
    ASSERT_EQ(tri.polys.size(), 1u);
    EXPECT_EQ(tri.polys[0].flags & 1, 0);
    EXPECT_EQ(tri.polys[0].vertex[3], tri.polys[0].vertex[0]);
    // The model has four vertices, but the one that the triangle does not use is left out of the
    // mesh.
    EXPECT_EQ(tri.vertices.size(), 3u);
    bool crateOnPageI = false;
    for (const WORLD_MESH_DATA& m : world.meshes)
        for (const WORLD_POLY_RECORD& p : m.polys) crateOnPageI = crateOnPageI || p.texture == 8;
    // Polygons name their page by number, and 8 is the page written with the suffix i.
    EXPECT_TRUE(crateOnPageI);

    // Collision with its grid; the triangle last, its fourth edge plane zero.
    std::vector<COLL_POLY_RECORD> polys;
    COLL_GRID_DATA grid;
    bool hasGrid = false;
    const std::vector<uint8_t> c = ReadBytes(base + ".ncp");
    ks::ByteReader cr(c.data(), c.size());
    ASSERT_TRUE(ReadCollisionFileData(cr, polys, grid, hasGrid));
    ASSERT_TRUE(hasGrid);
    EXPECT_EQ(grid.header.cellsX, 26.0f);
    // The grid is square, so its cell list must hold 26 * 26 = 676 entries.
    EXPECT_EQ(grid.cells.size(), 26u * 26u);
    ASSERT_FALSE(polys.empty());
    EXPECT_EQ(polys.back().flags, 0u);
    for (float v : {polys.back().edge[3].n[0], polys.back().edge[3].n[1], polys.back().edge[3].n[2], polys.back().edge[3].d})
        EXPECT_EQ(v, 0.0f);
    // The triangle is flat, so its plane normal is vertical. The absolute value leaves open
    // whether it points up or down.
    EXPECT_NEAR(std::fabs(polys.back().plane.n[1]), 1.0f, 1e-6f);

    // Zones and nodes.
    std::vector<AI_ZONE_RECORD> zones;
    const std::vector<uint8_t> z = ReadBytes(base + ".taz");
    ks::ByteReader zr(z.data(), z.size());
    ASSERT_TRUE(ReadAiZoneFile(zr, zones));
    // One zone for each section of the route.
    EXPECT_EQ(zones.size(), route.sections.size());
    POSITION_NODE_FILE_DATA pan;
    const std::vector<uint8_t> pb = ReadBytes(base + ".pan");
    ks::ByteReader pr(pb.data(), pb.size());
    ASSERT_TRUE(ReadPositionNodeFile(pr, pan));
    ASSERT_EQ(pan.nodes.size(), route.nodes.size());
    ASSERT_GT(pan.nodes.size(), 2u);
    // The first node is the finish line with nothing left to drive. The second has the whole lap
    // left except the stretch from node 0 to node 1.
    EXPECT_EQ(pan.nodes[0].remaining, 0.0f);
    EXPECT_FLOAT_EQ(pan.nodes[1].remaining, pan.lapLength - VectorLength(route.nodes[1] - route.nodes[0]));
    // The nodes form a ring, so the one before the first is the last.
    EXPECT_EQ(pan.nodes[0].prev[0], int32_t(pan.nodes.size() - 1));
    EXPECT_EQ(pan.nodes[0].next[0], 1);
    AI_NODE_FILE_DATA fan;
    const std::vector<uint8_t> fb = ReadBytes(base + ".fan");
    ks::ByteReader fr(fb.data(), fb.size());
    ASSERT_TRUE(ReadAiNodeFile(fr, fan));
    ASSERT_EQ(fan.nodes.size(), route.nodes.size());
    // The start node carries flag 1; the node after it does not.
    EXPECT_EQ(fan.nodes[0].flags, 1);
    EXPECT_EQ(fan.nodes[1].flags, 0);

    // Objects: the pickups, then the train with its reaches.
    std::vector<OBJECT_FILE_RECORD> objects;
    const char* error = nullptr;
    const std::vector<uint8_t> ob = ReadBytes(base + ".fob");
    ks::ByteReader orr(ob.data(), ob.size());
    ASSERT_TRUE(ReadObjectFile(orr, objects, &error));
    // Two pickups and the train make three. The crate and the triangle are static and do not
    // appear in this file.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].type, 30);
    EXPECT_EQ(objects[1].position.x, 9000.0f);
    EXPECT_EQ(objects[2].type, 13);
    // The reaches to the edges of the grid, which runs from -500 to 15500. The train stands at x =
    // 2000 and runs along +x: 15500 - 2000 = 13500 ahead and 2000 + 500 = 2500 behind.
    EXPECT_EQ(objects[2].params[0], 13500);
    EXPECT_EQ(objects[2].params[1], 2500);
    EXPECT_EQ(objects[2].params[3], 21587);
    // The record's look vector points along -x, against the direction in which the reach ahead is
    // measured.
    EXPECT_NEAR(objects[2].look.x, -1.0f, 1e-6f);

    // The level information, as the game reads it.
    const std::string inf = kstest::ReadWholeFile(base + ".inf");
    // The last argument is the number of object pages, here 1 for the crate.
    EXPECT_EQ(inf, LevelInfoText(track.name, route.startPosition, route.startRotation, gEditorAssets.fogColour, 1));
    ReadLevelInfo("mytrack", dest.string().c_str(), false);
    // The start rotation is counted in quarter turns, while the file and gLevelInfo hold it as a
    // fraction of a full turn.
    EXPECT_EQ(gLevelInfo.STARTROT, float(route.startRotation) * 0.25f);
    EXPECT_EQ(gLevelInfo.STARTPOS.x, route.startPosition.x);

    // The draft the level was made from.
    EXPECT_EQ(WriteTrackDraft(LoadTrackDraft(dest / "source.kttrack")), WriteTrackDraft(track));
}

TEST_F(LevelExport, ExportedLevelLoadsWithTheLevelLoader)
{
    EditorTrack track = Starter();
    // Leaves the track and its two pickups, without static models or the train.
    track.objects.clear();
    const fs::path dest = root_ / "levels/loaded";
    ExportTrack(track, dest, Asset(), nullptr);
    // The loaders get relative paths, which resolve against the current directory, so the test
    // runs inside the scratch folder until the end of its scope.
    kstest::ScopedCurrentDir cwd(root_.path());
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();
    const std::string base = "levels/loaded/loaded";
    std::string failure;
    // An exception is noted and not passed on, so that the cleanup below still runs. For the same
    // reason the checks after this use EXPECT: an ASSERT would return and leave the loaded level
    // in the globals.
    try {
        ReadLevelInfo("loaded", "levels/loaded", false);
        LoadWorldFile((base + ".w").c_str());
        // The flag and the holder are set by hand between the world file and the level assets, and
        // cleared again below before the holder is destroyed.
        gFrontendWorldMeshesLoaded = true;
        gFrontendRenderWorldHolder = holder;
        LoadLevelAssets(base.c_str(), 0);
        LoadAiZones((base + ".taz").c_str());
        LoadAiNodes((base + ".fan").c_str());
        LoadPositionNodes((base + ".pan").c_str());
    } catch (const std::exception& e) {
        failure = e.what();
    }
    EXPECT_EQ(failure, "");
    EXPECT_GT(gWorldMeshCount, 0);
    EXPECT_EQ(gWorldBigCubeCount, gWorldMeshCount);
    EXPECT_GT(gWorldPolyCount, 0);
    EXPECT_GT(gAiZoneCount, 0);
    EXPECT_EQ(gAiNodeFileCount, int16_t(TraceCircuit(track).nodes.size()));
    EXPECT_EQ(gPositionNodeCount, int32_t(TraceCircuit(track).nodes.size()));
    // The level's data is freed first and the renderer destroyed last.
    UnloadLevel();
    FreeCollisionGrid();
    FreeWorldPolys();
    FreeAiZones();
    FreeAiNodes();
    FreePositionNodes();
    FreeWorld();
    gFrontendWorldMeshesLoaded = false;
    gFrontendRenderWorldHolder = nullptr;
    DestroyRenderWorldHolder(holder);
    DestroyRenderer(facade);
}

// The fuzz targets of the level readers are seeded with an exported level
// (fuzz/CMakeLists.txt): the starter circuit with pickups, models and a train
// in game/build/editor-export/, and its route files in the route target's
// form beside them. Every seed is read back as the targets read it.
TEST_F(LevelExport, StarterCircuitSeedsTheLevelFuzzers)
{
    // This folder lies in the source tree and not in the scratch directory, so the files stay
    // after the test for the fuzz targets to use.
    const fs::path dest = fs::path(KESTRUNE_SOURCE_DIR) / "game/build/editor-export";
    std::error_code ec;
    // ExportTrack refuses a folder that exists, so the result of an earlier run must go first.
    // With the error code a missing folder does not throw.
    fs::remove_all(dest, ec);
    ExportTrack(Starter(), dest, Asset(), nullptr);
    const std::string base = (dest / "editor-export").string();
    const std::string route = kstest::RouteFilesFuzzSeed(base);
    // The temporary stream closes at the end of the statement, so the file is complete when it is
    // read back below.
    std::ofstream(dest / "route_files.bin", std::ios::binary) << route;

    WORLD_FILE_DATA world;
    const std::vector<uint8_t> w = ReadBytes(base + ".w");
    ks::ByteReader wr(w.data(), w.size());
    EXPECT_TRUE(ReadWorldFileData(wr, world));
    std::vector<COLL_POLY_RECORD> polys;
    COLL_GRID_DATA grid;
    bool hasGrid = false;
    const std::vector<uint8_t> c = ReadBytes(base + ".ncp");
    ks::ByteReader cr(c.data(), c.size());
    EXPECT_TRUE(ReadCollisionFileData(cr, polys, grid, hasGrid));
    std::vector<OBJECT_FILE_RECORD> objects;
    const char* error = nullptr;
    const std::vector<uint8_t> ob = ReadBytes(base + ".fob");
    ks::ByteReader orr(ob.data(), ob.size());
    EXPECT_TRUE(ReadObjectFile(orr, objects, &error));
    const std::vector<uint8_t> seed = ReadBytes(dest / "route_files.bin");
    ASSERT_GT(seed.size(), 4u);
    // The seed starts with two lengths of 16 bits, low byte first: the zone file, then the AI node
    // file. Bytes 34 12 (hex) would mean 0x1234. The position nodes take the rest and need no
    // length of their own, so the whole is 4 bytes plus the three files.
    const size_t zones = size_t(seed[0]) | size_t(seed[1]) << 8, nodes = size_t(seed[2]) | size_t(seed[3]) << 8;
    EXPECT_EQ(zones, fs::file_size(base + ".taz"));
    EXPECT_EQ(nodes, fs::file_size(base + ".fan"));
    EXPECT_EQ(seed.size(), 4 + zones + nodes + fs::file_size(base + ".pan"));
}

TEST_F(LevelExport, BigModelsSplitIntoMeshesAndPagesRunToLb)
{
    // 100 * 100 quads make 10000 polygons, more than one mesh takes. They are split at 4096: 4096
    // + 4096 + 1808 = 10000. The model is the only object, so its pieces are the last three
    // meshes.
    root_.write("models/big.m", Bytes(WriteObjectModel(GridModel(100, 100))));
    EditorTrack track = BuildStarterCircuit();
    track.objects = {Static("models/big.m", {1000, -1000, 1000})};
    const fs::path dest = root_ / "levels/big";
    ExportTrack(track, dest, Asset(), nullptr);
    WORLD_FILE_DATA world;
    const std::vector<uint8_t> w = ReadBytes(dest / "big.w");
    ks::ByteReader wr(w.data(), w.size());
    ASSERT_TRUE(ReadWorldFileData(wr, world));
    ASSERT_GE(world.meshes.size(), 3u);
    const size_t n = world.meshes.size();
    EXPECT_EQ(world.meshes[n - 3].polys.size(), 4096u);
    EXPECT_EQ(world.meshes[n - 2].polys.size(), 4096u);
    EXPECT_EQ(world.meshes[n - 1].polys.size(), 1808u);
    EXPECT_EQ(world.bigCubes.size(), n);

    // 56 models on their own texture files: pages 8..63; a 57th fails.
    ObjectModel painted = GridModel(1, 1);
    // Page 0 makes the polygon textured, so each placed copy brings in the texture file it names.
    painted.polygons[0].texturePage = 0;
    root_.write("models/painted.m", Bytes(WriteObjectModel(painted)));
    track.objects.clear();
    for (int i = 0; i < 57; ++i) {
        // Each page holds a short text and not a real bitmap. The text identifies the page in the
        // exported level and shows that the contents are copied as they are.
        root_.write("tex/p" + std::to_string(i) + ".bmp", "page " + std::to_string(i));
        track.objects.push_back(Static("models/painted.m", {float(1000 + 200 * i), -200, 3000},
                                       "tex/p" + std::to_string(i) + ".bmp"));
    }
    EXPECT_EQ(MessageOf([&] { ExportTrack(track, root_ / "levels/many", Asset(), nullptr); }),
              "Objects use more than 56 additional texture pages.");
    EXPECT_FALSE(fs::exists(root_ / "levels/many"));
    EXPECT_FALSE(fs::exists(root_ / "levels/many.building"));
    // 56 objects fit exactly. The same destination can be used again because the failed export
    // left neither folder behind.
    track.objects.pop_back();
    ExportTrack(track, root_ / "levels/many", Asset(), nullptr);
    // Object page n becomes level page 8 + n: page 55 is 63 with the suffix lb, and page 18 is 26
    // with the suffix aa.
    EXPECT_EQ(kstest::ReadWholeFile(root_ / "levels/many/manylb.bmp"), "page 55");
    EXPECT_EQ(kstest::ReadWholeFile(root_ / "levels/many/manyaa.bmp"), "page 18");
    const std::string inf = kstest::ReadWholeFile(root_ / "levels/many/many.inf");
    EXPECT_NE(inf.find("TEXTUREPROPS 63 1 1 0\n"), std::string::npos);
}

TEST_F(LevelExport, CollisionFaceLimit)
{
    EditorTrack track = BuildStarterCircuit();
    std::vector<Face> hull;
    // Counts the collision faces of the track itself: all groups in one list, then the
    // back-to-back pairs removed. What is left up to the limit is the room for objects.
    for (std::vector<Face>& g : BuildTrackFaces(track, true)) hull.insert(hull.end(), g.begin(), g.end());
    RemoveBackToBackFaces(hull);
    const int room = int(kMaxCollisionFaces) - int(hull.size());
    ASSERT_GT(room, 20000);
    root_.write("models/block.m", Bytes(WriteObjectModel(GridModel(100, 100))));
    // Two blocks of 100 * 100 faces take 20000 of the room, and a strip of triangles fills the
    // rest to the exact face.
    const int rest = room - 20000;
    // Keeps the strip within 16-bit indices: even 16000 triangles need only 2 * 16001 = 32002
    // vertices.
    ASSERT_LT(rest, 16000);
    // With 0 extra the total equals the limit and must pass; with 1 extra it is one over and must
    // fail.
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        root_.write("models/strip.m", Bytes(WriteObjectModel(GridModel(rest + extra, 0))));
        // The three models lie at different heights, so none of their faces coincide.
        track.objects = {Static("models/block.m", {1000, -1000, 1000}), Static("models/block.m", {1000, -2000, 1000}),
                         Static("models/strip.m", {1000, -3000, 1000})};
        const fs::path dest = root_ / ("levels/limit" + std::to_string(extra));
        const std::string message = MessageOf([&] { ExportTrack(track, dest, Asset(), nullptr); });
        EXPECT_EQ(message, extra ? "Track has too many collision polygons." : "");
        EXPECT_EQ(fs::exists(dest), extra == 0);
        EXPECT_FALSE(fs::exists(dest.string() + ".building"));
    }
}

TEST_F(LevelExport, FailuresLeaveNothingBehind)
{
    const EditorTrack track = Starter();
    // An existing destination fails before anything is built.
    fs::create_directories(root_ / "levels/taken");
    std::vector<int> stages;
    EXPECT_EQ(MessageOf([&] { ExportTrack(track, root_ / "levels/taken", Asset(), [&](int s) { stages.push_back(s); }); }),
              "Track directory already exists. Export a new version.");
    // The destination is checked in stage 1, right after validation; no later stage is reported.
    EXPECT_EQ(stages, (std::vector<int>{0, 1}));

    // An unfinished export's folder stays as it was.
    root_.write("levels/slot.building/mine.txt", "another export");
    EXPECT_EQ(MessageOf([&] { ExportTrack(track, root_ / "levels/slot", Asset(), nullptr); }),
              "An unfinished export exists. Choose another export slot.");
    EXPECT_EQ(kstest::ReadWholeFile(root_ / "levels/slot.building/mine.txt"), "another export");
    EXPECT_FALSE(fs::exists(root_ / "levels/slot"));

    // A missing theme page once the work folder exists: neither folder stays.
    kstest::ScratchDir other;
    ASSERT_TRUE(kstest::MakeGeneratedContentView(other.path()));
    // The page is missing only in this second view, which supplies the asset folder, while the
    // destination still lies under root_. The triangle model is written here too, so the missing
    // page is the only difference.
    fs::remove(other / "edit/tpage_05.bmp");
    other.write("models/tri.m", Bytes(WriteObjectModel(GridModel(1, 0))));
    const std::string copyError = MessageOf([&] { ExportTrack(track, root_ / "levels/nopage", other / "edit", nullptr); });
    // Only the file name is looked for, since the rest of the message is not fixed here.
    EXPECT_NE(copyError.find("tpage_05.bmp"), std::string::npos) << copyError;
    EXPECT_FALSE(fs::exists(root_ / "levels/nopage"));
    EXPECT_FALSE(fs::exists(root_ / "levels/nopage.building"));

    // Validation comes first, at stage 0.
    EditorTrack bad = track;
    bad.name = "";
    stages.clear();
    EXPECT_EQ(MessageOf([&] { ExportTrack(bad, root_ / "levels/bad", Asset(), [&](int s) { stages.push_back(s); }); }),
              "Use a track name of 1-24 characters.");
    // The callback saw stage 0 and nothing more, so the name was refused before the destination
    // was looked at.
    EXPECT_EQ(stages, std::vector<int>{0});
}

TEST(LevelExportText, InfoAndPageNames)
{
    // Rotation 3 is 0.75 of a turn. The reverse start is half a turn on, 1.25, which wraps to
    // 0.25. The colour 102030 (hex) is written as decimal 16 32 48, and two object pages give the
    // lines for pages 8 and 9.
    const std::string r3 = LevelInfoText("First circuit", {5000, 0, 7000}, 3, 0x00102030u, 2);
    EXPECT_EQ(r3,
              "NAME 'First circuit'\nSTARTPOS 5000 0 7000\nSTARTPOSREV 5000 0 7000\nSTARTROT 0.75\nSTARTROTREV 0.25\n"
              "STARTGRID 3\nSTARTGRIDREV 3\nFARCLIP 150000\nFOGSTART 150000\nFOGCOLOR 16 32 48\n"
              "VERTFOGSTART 0\nVERTFOGEND 0\nWORLDRGBPER 100\nMODELRGBPER 100\nINSTANCERGBPER 100\n"
              "TEXTUREPROPS 8 1 1 0\nTEXTUREPROPS 9 1 1 0\n");
    // Numbers take their short form: whole values have no decimal point, and a million appears as
    // 1e+06.
    const std::string r0 = LevelInfoText("x", {0.5f, -125, 1e6f}, 0, 0, 0);
    EXPECT_NE(r0.find("STARTPOS 0.5 -125 1e+06\n"), std::string::npos);
    EXPECT_NE(r0.find("STARTROT 0\nSTARTROTREV 0.5\n"), std::string::npos);
    EXPECT_EQ(r0.find("TEXTUREPROPS"), std::string::npos);

    // After z the names have two letters, with the fast-changing one first: page 27 is ba, not ab.
    // For page 63 = 2 * 26 + 11 the first letter is number 11, l, and the second is b for the
    // second round.
    struct Case { int page; const char* suffix; };
    for (const Case& c : {Case{0, "a"}, Case{7, "h"}, Case{8, "i"}, Case{25, "z"}, Case{26, "aa"}, Case{27, "ba"},
                          Case{52, "ab"}, Case{63, "lb"}})
        EXPECT_EQ(TexturePageSuffix(c.page), c.suffix) << c.page;
}

TEST(LevelExportText, TrainReachesToTheGridEdges)
{
    EditorTrack track;
    Decoration train;
    train.liveType = 13;
    // The reach is the distance along the train's direction to the first edge of the grid, at -500
    // or 15500. Yaw 0 runs along -z, so from z = 3000 it is 3500 ahead and 12500 behind. Yaw 1
    // runs diagonally: 500 * 1.4142 = 707 ahead and 15500 * 1.4142 = 21920 behind. At x = -600 the
    // rear edge is already passed, and 4000 stands in for the reach behind.
    struct Case { int32_t yaw; VECTOR3 at; int32_t ahead, behind; };
    const Case cases[] = {
        {6, {2000, 0, 0}, 13500, 2500},
        {6, {2000, 0, 9000}, 13500, 2500},
        {0, {2000, 0, 3000}, 3500, 12500},   // d = (0, 0, -1)
        {1, {0, 0, 0}, 707, 21920},          // diagonal: both edges at once
        {6, {-600, 0, 0}, 16100, 4000},      // behind lies outside: no reach taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        train.yawSteps = c.yaw;
        train.position = c.at;
        int32_t ahead = 0, behind = 0;
        TrainReaches(track, train, ahead, behind);
        EXPECT_EQ(ahead, c.ahead);
        EXPECT_EQ(behind, c.behind);
    }
}

} // namespace
