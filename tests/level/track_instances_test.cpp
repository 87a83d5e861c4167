// Track instances: the folder's .prm models in name order with their collision,
// the .fin limits and messages, tints, the fog colour, placeholders, priority
// collision and model indices above 255.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "level/instance_file_format.h"
#include "level/render_world.h"
#include "level/track_instances.h"
#include "level/visibox_file_format.h"
#include "level/visiboxes.h"
#include "level_test_support.h"
#include "physics/collision_file_format.h"
#include "test_support.h"

using namespace lvtest;

namespace {

// Writes model, collision, instance and visibility files into a scratch folder, runs the track
// loaders on them and reads back the global tables they fill. LoadInstanceModels builds the model
// table from the folder, LoadTrackInstances matches the records of a .fin file against that table,
// and TransformInstanceCollision then builds the collision polygons of the placed instances. The
// steps depend on one another in that order. As the tables are global, the fixture empties them
// after each test.
std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// One quad at y 0 over x, z -10..10 with the given colour.
std::string ModelFile(uint32_t colour)
{
    std::vector<WORLD_VERTEX_RECORD> v = {Vertex(-10, 0, -10), Vertex(10, 0, -10), Vertex(10, 0, 10), Vertex(-10, 0, 10)};
    WORLD_POLY_RECORD p = Poly(WORLD_POLY_QUAD, -1, {0, 1, 2, 3}, 0);
    for (auto& c : p.colour) c = colour;
    ks::ByteWriter w;
    WriteModelFile(w, {MODEL_LOD_DATA{{p}, v}});
    return Str(w.bytes);
}

// Repeats one triangle, so the number of polygons is what tells one collision file from another.
std::string NcpFile(int polys)
{
    const float pts[3][3] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}};
    std::vector<COLL_POLY_RECORD> list(size_t(polys), MakeCollPoly(pts, 3, 0, 0));
    ks::ByteWriter w;
    WriteCollisionFile(w, list, nullptr);
    return Str(w.bytes);
}

// Keeps at most eight bytes of the name, like the record itself. The matrix is the identity, so an
// instance is its model shifted along x.
FIN_RECORD Rec(const char* name, float x = 0, uint8_t flags = 0, uint8_t priority = 0)
{
    FIN_RECORD r{};
    std::memcpy(r.model, name, std::min<size_t>(std::strlen(name), 8));
    r.flags = flags;
    r.priority = priority;
    r.pos[0] = x;
    r.matrix[0] = r.matrix[4] = r.matrix[8] = 1;
    return r;
}

std::string FinFile(const std::vector<FIN_RECORD>& recs)
{
    ks::ByteWriter w;
    WriteFinFile(w, recs);
    return Str(w.bytes);
}

class TrackInstances : public ::testing::Test {
protected:
    TrackInstances() : cwd_(dir_.path())
    {
        // LoadInstanceModels takes no argument and finds the folder through this path, so it must
        // be set before a test calls it.
        std::snprintf(gLevelInfo.path, sizeof gLevelInfo.path, "D:\\levels\\lv");
        gLevelInfo.FOGCOLOR = 0x00112233;
        dir_.write("models/error.mdl", ModelFile(0xFF0000FF));
    }
    ~TrackInstances() override
    {
        // The body of a destructor runs before the members are destroyed, so these tables are
        // emptied while guard_ and the scratch folder still exist.
        FreeInstanceColours();
        FreeInstanceModels();
        gTrackInstanceCount = 0;
        ClearVisiboxes();
        // The lists are derived from the boxes and have to be rebuilt after clearing, or they
        // would still describe this test's boxes.
        BuildVisiboxLists();
    }
    // Returns the path by value. Tests pass its c_str() straight on, which is valid because the
    // temporary lives until the end of the full expression.
    std::string Fin(const std::vector<FIN_RECORD>& recs) { return dir_.write("levels/lv/lv.fin", FinFile(recs)).string(); }
    // Uses a file name of its own, so lv.fin is left as it was.
    std::string LoadError(const std::string& bytes)
    {
        auto path = dir_.write("levels/lv/bad.fin", bytes);
        try {
            LoadTrackInstances(path.c_str());
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_;
    LevelGlobalsGuard guard_;
};

TEST_F(TrackInstances, ModelsAreReadInNameOrderWithAnyCase)
{
    dir_.write("levels/lv/b.prm", ModelFile(0xFF000001));
    dir_.write("levels/lv/A.PRM", ModelFile(0xFF000002));
    dir_.write("levels/lv/c.Prm", ModelFile(0xFF000003));
    // The collision file is paired with A.PRM although the case differs. Its two polygons must
    // turn up at index 0, where sorting puts that model, and not at 1, where the write order
    // would.
    dir_.write("levels/lv/a.ncp", NcpFile(2));
    dir_.write("levels/lv/notes.txt", "x");
    LoadInstanceModels();
    ASSERT_EQ(gInstanceModels.size(), 3u);
    const char* names[] = {"A", "B", "C"};
    const uint32_t colours[] = {0xFF000002, 0xFF000001, 0xFF000003};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(gInstanceModels[i].name, names[i]);
        EXPECT_EQ(gInstanceModels[i].lodCount, 1);
        EXPECT_EQ(gInstanceModels[i].models[0].colours[0][0], colours[i]);
    }
    EXPECT_EQ(gInstanceModels[0].collision.size(), 2u);
    EXPECT_TRUE(gInstanceModels[1].collision.empty());
}

TEST_F(TrackInstances, CountLimitAndTruncationMessages)
{
    dir_.write("levels/lv/a.prm", ModelFile(0xFF808080));
    LoadInstanceModels();
    LoadTrackInstances(Fin(std::vector<FIN_RECORD>(1024, Rec("A"))).c_str());
    EXPECT_EQ(gTrackInstanceCount, 1024);

    // Only the count is patched, low byte first: 0x04 * 256 + 0x01 = 1025. The limit is checked
    // before the records, so the missing last one is not reported as truncation.
    std::string over = FinFile(std::vector<FIN_RECORD>(1024, Rec("A")));
    over[0] = 0x01;
    over[1] = 0x04;   // 1025
    const std::string invalid = "ERROR: Invalid instance count in track .fin file (maximum 1024)";
    EXPECT_EQ(LoadError(over), invalid);
    // The previous load left 1024 here, so a failed load must also drop the old instances.
    EXPECT_EQ(gTrackInstanceCount, 0);
    // The string ends at the zero in the literal, so the file is a single byte, too short to hold
    // a count. That gives the count message, not the truncation one.
    EXPECT_EQ(LoadError("\x01\x00"), invalid);
    std::string two = FinFile({Rec("A"), Rec("A")});
    EXPECT_EQ(LoadError(two.substr(0, two.size() - 1)), "ERROR: Truncated track .fin file");
    EXPECT_EQ(gTrackInstanceCount, 0);

    // A track without an instance file is valid: nothing is thrown and the count is 0.
    LoadTrackInstances((dir_.path() / "levels/lv/none.fin").c_str());
    EXPECT_EQ(gTrackInstanceCount, 0);
}

TEST_F(TrackInstances, TintsScaleColoursAndFogPaintsThem)
{
    dir_.write("levels/lv/a.prm", ModelFile(0x7F804020));   // alpha 7f, red 80, green 40, blue 20
    LoadInstanceModels();
    struct Case {
        int8_t tint;
        uint8_t flags;
        uint32_t colour;
    };
    // A channel becomes channel * (tint + 128) >> 7, so tint 0 changes nothing and -64 halves:
    // 0x80 * 64 >> 7 = 0x40. Alpha is kept. In the last row flag 0x02 replaces the whole colour
    // with the fog colour, alpha included.
    const Case cases[] = {
        {0, 0x10, 0x7F804020},
        {-128, 0x10, 0x7F000000},
        {127, 0x10, 0x7FFF7F3F},    // 0x80 * 255 >> 7 = 255 capped; 0x40 -> 0x7F; 0x20 -> 0x3F
        {-64, 0x10, 0x7F402010},
        {-128, 0x00, 0x7F804020},   // tints not valid: cleared
        {0, 0x02 | 0x10, 0x00112233},
    };
    std::vector<FIN_RECORD> recs;
    for (const Case& c : cases) {
        FIN_RECORD r = Rec("A", 0, c.flags);
        r.red = r.green = r.blue = c.tint;
        recs.push_back(r);
    }
    LoadTrackInstances(Fin(recs).c_str());
    ASSERT_EQ(gTrackInstanceCount, int32_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TRACK_INSTANCE& inst = gTrackInstances[i];
        EXPECT_EQ(inst.colours[0][0][2], cases[i].colour) << i;
        // Holds even for the row whose record lacked the flag: its tints are cleared to 0, the
        // neutral value, and then count as valid.
        EXPECT_TRUE(inst.flags & INSTANCE_TINT_VALID);
    }
    EXPECT_EQ(gTrackInstances[4].red, 0);
}

TEST_F(TrackInstances, MissingNamesGetThePlaceholderUntilTheTableHolds256)
{
    LoadInstanceModels();
    std::vector<FIN_RECORD> recs;
    // The x position repeats the index, which lets the test see that the first 256 records were
    // kept, in order.
    for (int i = 0; i < 257; ++i) recs.push_back(Rec(("M" + std::to_string(i)).c_str(), float(i)));
    recs.push_back(Rec("flouro"));
    LoadTrackInstances(Fin(recs).c_str());
    EXPECT_EQ(gInstanceModels.size(), 256u);
    // Of 258 records, M0 to M255 take all 256 places with placeholders, so M256 and flouro find no
    // room.
    EXPECT_EQ(gTrackInstanceCount, 256);   // two records dropped
    EXPECT_EQ(gInstanceModels[0].models[0].colours[0][0], 0xFF0000FFu);
    EXPECT_EQ(gTrackInstances[255].position.x, 255.0f);
    EXPECT_EQ(gTrackInstances[0].fluorescent, 0);

    // Emptying the table makes room for placeholders again. Both names then set the fluorescent
    // mark without any model file, so it depends on the name alone, in either case.
    FreeInstanceModels();
    LoadTrackInstances(Fin({Rec("lflouro"), Rec("Flouro")}).c_str());
    EXPECT_EQ(gTrackInstances[0].fluorescent, 1);
    EXPECT_EQ(gTrackInstances[1].fluorescent, 1);
}

TEST_F(TrackInstances, RecordsFindTheModelTheRenderWorldDraws)
{
    // Names in the .fin rarely match the files' letter case; a name of 8
    // characters may stand for a longer file name.
    dir_.write("levels/lv/Tyres.prm", ModelFile(0xFF000001));
    dir_.write("levels/lv/Tyres.ncp", NcpFile(3));
    dir_.write("levels/lv/barrier_long.prm", ModelFile(0xFF000002));
    dir_.write("levels/lv/barrier_long.ncp", NcpFile(2));
    dir_.write("levels/lv/lv.w", std::string(4, '\0'));   // a world without meshes
    LoadInstanceModels();
    ASSERT_EQ(gInstanceModels.size(), 2u);
    // Priority 1 makes the instances collide whatever the render options say. "barrier_" fills all
    // eight characters and may stand for barrier_long, while "barrier" has seven and needs an
    // exact match.
    const std::vector<FIN_RECORD> recs = {Rec("tyres", 0, 0, 1), Rec("TYRES", 0, 0, 1), Rec("barrier_", 0, 0, 1),
                                          Rec("Barrier_", 0, 0, 1), Rec("barrier", 0, 0, 1)};
    LoadTrackInstances(Fin(recs).c_str());
    // collPolyCount is filled in here and not by the load, so the checks below depend on this
    // call.
    TransformInstanceCollision();
    ASSERT_EQ(gTrackInstanceCount, 5);
    const int models[] = {1, 1, 0, 0, 2};    // sorted: BARRIER_LONG, TYRES; "barrier" matches no file
    const uint32_t collision[] = {3, 3, 2, 2, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(gTrackInstances[i].model, models[i]) << i;
        EXPECT_EQ(gTrackInstances[i].collPolyCount, collision[i]) << i;
    }
    EXPECT_EQ(gInstanceModels[2].name, "BARRIER");   // the placeholder

    // The render world draws the same models for the same records.
    auto holder = std::unique_ptr<RenderWorldHolder>(RenderWorldHolder::Create());
    // Reads the lv.fin that Fin wrote above. The world has no meshes and each model is a single
    // quad, so polygon i belongs to record i.
    LoadRenderWorld(*holder, "D:\\levels\\lv", nullptr);
    const RenderWorld& world = *holder->World();
    ASSERT_EQ(world.polygons.size(), 5u);
    const float blue[] = {1, 1, 2, 2, 255};          // error.mdl is blue 0xFF
    for (int i = 0; i < 5; ++i) EXPECT_EQ(world.polygons[size_t(i)].v[0].colour[0], blue[i]) << i;
}

TEST_F(TrackInstances, ModelIndicesReachBeyond255)
{
    for (int i = 0; i < 300; ++i) {
        char name[32];
        // The zero padding makes name order equal number order, so file i lands at index i.
        std::snprintf(name, sizeof name, "levels/lv/m%04d.prm", i);
        dir_.write(name, ModelFile(0xFF000000u + uint32_t(i)));
    }
    LoadInstanceModels();
    ASSERT_EQ(gInstanceModels.size(), 300u);
    LoadTrackInstances(Fin({Rec("M0299"), Rec("M0256"), Rec("NOTHERE")}).c_str());
    // The 300 models already exceed the 256 up to which placeholders are added, so the unmatched
    // record is dropped.
    ASSERT_EQ(gTrackInstanceCount, 2);   // no room for a placeholder
    EXPECT_EQ(gTrackInstances[0].model, 299);
    EXPECT_EQ(gTrackInstances[0].colours[0][0][0], 0xFF000000u + 299);
    EXPECT_EQ(gTrackInstances[1].model, 256);
}

TEST_F(TrackInstances, PriorityInstancesCollideAndCollisionFlagsAreAdded)
{
    dir_.write("levels/lv/a.prm", ModelFile(0xFF808080));
    dir_.write("levels/lv/a.ncp", NcpFile(1));
    LoadInstanceModels();
    LoadTrackInstances(Fin({Rec("A", 100, 0x20, 1), Rec("A", 200, 0x40, 0)}).c_str());
    // With track instances switched off, just the record with priority 1 still collides.
    gRenderOptions.trackInstances = 0;
    TransformInstanceCollision();
    ASSERT_EQ(gInstanceCollPolys.size(), 1u);
    EXPECT_EQ(gTrackInstances[0].collPolyCount, 1u);
    EXPECT_EQ(gTrackInstances[1].collPolyCount, 0u);
    EXPECT_EQ(gInstanceCollPolys[0].flags & (COLL_POLY_NOT_SOLID | COLL_POLY_NO_CAMERA), COLL_POLY_NOT_SOLID);
    // The triangle's lowest x is 0, moved to 100 by the record; the box reaches 2 units beyond it.
    EXPECT_FLOAT_EQ(gInstanceCollPolys[0].box.xmin, 98.0f);

    gRenderOptions.trackInstances = 1;
    TransformInstanceCollision();
    // The list is rebuilt and not appended to: two polygons, not three. The second instance's
    // range therefore starts at 1, right after the first one's polygon.
    ASSERT_EQ(gInstanceCollPolys.size(), 2u);
    EXPECT_EQ(gTrackInstances[1].firstCollPoly, 1u);
    EXPECT_EQ(gInstanceCollPolys[1].flags & (COLL_POLY_NOT_SOLID | COLL_POLY_NO_CAMERA), COLL_POLY_NO_CAMERA);
    EXPECT_FLOAT_EQ(gInstanceCollPolys[1].box.xmin, 198.0f);
}

TEST_F(TrackInstances, WorldBoxAndVisibilityMask)
{
    dir_.write("levels/lv/a.prm", ModelFile(0xFF808080));
    ks::ByteWriter w;
    VISIBOX_RECORD cube{VISIBOX_CUBE, 12, {}, 505, 600, -1, 1, -1, 1};
    WriteVisiboxFile(w, {cube});
    LoadVisiboxes(dir_.write("levels/lv/lv.vis", Str(w.bytes)).c_str());
    // The boxes must be loaded and listed before the instances, whose masks are worked out during
    // their load.
    BuildVisiboxLists();
    LoadInstanceModels();
    LoadTrackInstances(Fin({Rec("A", 495), Rec("A", 0)}).c_str());
    // The model reaches 10 to each side, so its high x is 495 + 10 = 505, exactly the low x of the
    // box. Touching is enough to set bit 12, the box's id, while the instance at 0 ends at x 10
    // and gets no bit.
    EXPECT_EQ(gTrackInstances[0].box[1], 505.0f);   // touches the cube box
    EXPECT_EQ(gTrackInstances[0].visMask, uint64_t(1) << 12);
    EXPECT_EQ(gTrackInstances[1].visMask, 0u);
}

} // namespace
