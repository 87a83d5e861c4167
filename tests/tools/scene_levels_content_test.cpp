// The scene and collision levels of the generator, read back through the
// game's records: the figures their race regressions check are in the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "level/instance_file_format.h"
#include "level/object_file_format.h"
#include "level/visibox_file_format.h"
#include "level/world_file_format.h"
#include "physics/collision_file_format.h"
#include "scene/mirror_region_file_format.h"
#include "generated_content.h"

#ifdef KESTRUNE_CONTENT_TOOL

namespace fs = std::filesystem;

namespace {

// Loads generated level and car files, parses them with the game's readers, and checks their
// counts, flags and geometry. Bytes fetches the raw file; Text and the Read helpers turn it into a
// string or records for the tests. A file that cannot be opened comes back from Bytes as an empty
// vector, not as an error. The Read helpers note a failed parse as a test failure and still return
// what they have, so the test goes on. The SceneLevels fixture skips its tests when there is no
// generated content.
std::vector<uint8_t> Bytes(const std::string& rel)
{
    std::ifstream f(kstest::SharedGeneratedContent() / rel, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string Text(const std::string& rel)
{
    const std::vector<uint8_t> b = Bytes(rel);
    return std::string(b.begin(), b.end());
}

struct COLLISION {
    std::vector<COLL_POLY_RECORD> polys;
    COLL_GRID_DATA grid;
    // Set by the reader; the Glenhallow test asserts it before walking grid.cells.
    bool hasGrid = false;
};

// Uses EXPECT_TRUE because the fatal ASSERT macros return without a value and do not compile in a
// function that returns one. The path goes into the message to tell the files apart.
COLLISION ReadCollision(const std::string& rel)
{
    COLLISION c;
    const std::vector<uint8_t> b = Bytes(rel);
    ks::ByteReader r(b);
    EXPECT_TRUE(ReadCollisionFileData(r, c.polys, c.grid, c.hasGrid)) << rel;
    return c;
}

WORLD_FILE_DATA ReadWorld(const std::string& rel)
{
    WORLD_FILE_DATA w;
    const std::vector<uint8_t> b = Bytes(rel);
    ks::ByteReader r(b);
    EXPECT_TRUE(ReadWorldFileData(r, w)) << rel;
    return w;
}

// Counts polygons that carry the whole mask, not just one of its bits: with flags 3, a polygon
// holding only bit 1 gives 1 == 3 and is left out. A mask of 0 would count every polygon.
size_t CountPolys(const WORLD_FILE_DATA& w, uint16_t flags)
{
    size_t n = 0;
    for (const WORLD_MESH_DATA& m : w.meshes)
        for (const WORLD_POLY_RECORD& p : m.polys) n += (p.flags & flags) == flags;
    return n;
}

std::vector<OBJECT_FILE_RECORD> ReadObjects(const std::string& rel)
{
    std::vector<OBJECT_FILE_RECORD> records;
    const std::vector<uint8_t> b = Bytes(rel);
    ks::ByteReader r(b);
    const char* error = nullptr;
    EXPECT_TRUE(ReadObjectFile(r, records, &error)) << rel;
    return records;
}

class SceneLevels : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp also keeps the test body from running, so the tests need no check of
    // their own.
    void SetUp() override
    {
        if (kstest::SharedGeneratedContent().empty()) GTEST_SKIP() << "no generated content";
    }
};

TEST_F(SceneLevels, GlenhallowHoldsMoreWorldPolygonsThanSixteenBitIndicesReach)
{
    const COLLISION c = ReadCollision("levels/glenhallow/glenhallow.ncp");
    // With 32893 polygons the indices run to 32892, which is 125 past 32767, the largest signed
    // 16-bit value.
    ASSERT_EQ(c.polys.size(), 32893u);
    ASSERT_TRUE(c.hasGrid);
    int32_t largest = 0;
    for (const std::vector<int32_t>& cell : c.grid.cells)
        for (int32_t i : cell) largest = std::max(largest, i);
    // Some cell must hold an index past the signed 16-bit range, and the next check keeps the
    // largest one below the polygon count.
    EXPECT_GT(largest, 32767);
    EXPECT_LT(largest, 32893);
    // The tyre stacks collide (priority 1) and have polygons of their own.
    std::vector<FIN_RECORD> fin;
    const std::vector<uint8_t> b = Bytes("levels/glenhallow/glenhallow.fin");
    ks::ByteReader r(b);
    ASSERT_TRUE(ReadFinFile(r, fin));
    ASSERT_FALSE(fin.empty());
    for (const FIN_RECORD& f : fin) EXPECT_EQ(f.priority, 1);
    EXPECT_FALSE(ReadCollision("levels/glenhallow/tyres.ncp").polys.empty());
}

TEST_F(SceneLevels, TheFairgroundHasItsInstancesAndAHundredAnimatedParts)
{
    std::vector<FIN_RECORD> fin;
    const std::vector<uint8_t> b = Bytes("levels/track_21/track_21.fin");
    ks::ByteReader r(b);
    ASSERT_TRUE(ReadFinFile(r, fin));
    EXPECT_EQ(fin.size(), 383u);
    // Every type-76 record places a slot; each slot's bones with a model make
    // the objects: a deck and twelve horses.
    const std::string animations = Text("levels/track_21/custom/custom_animations.txt");
    int carousels = 0;
    for (const OBJECT_FILE_RECORD& o : ReadObjects("levels/track_21/track_21.fob"))
        if (o.type == 76) {
            ++carousels;
            // The line end in the searched text is needed: without it, "Slot 1" would also be
            // found inside "Slot 12".
            EXPECT_NE(animations.find("Slot " + std::to_string(o.params[0]) + "\n"), std::string::npos);
        }
    size_t bones = 0;
    // Stepping at by one after a hit moves the next search past the match just counted; otherwise
    // the loop would find the same one for ever.
    for (size_t at = 0; (at = animations.find("ModelID", at)) != std::string::npos; ++at) ++bones;
    EXPECT_GE(bones, 100u);
    // One deck and twelve horses make 13 bones a carousel. With at least 100 bones this needs 8
    // carousels or more, as 7 * 13 is 91 and 8 * 13 is 104.
    EXPECT_EQ(size_t(carousels) * 13, bones);
    for (const char* model : {"deck.m", "horse.m"})
        EXPECT_TRUE(fs::is_regular_file(kstest::SharedGeneratedContent() / "levels/track_21/custom" / model));
}

TEST_F(SceneLevels, SteamworksHasAWetRoadOnItsFirstStretch)
{
    const COLLISION c = ReadCollision("levels/track_22/track_22.ncp");
    const size_t wet = size_t(std::count_if(c.polys.begin(), c.polys.end(), [](const COLL_POLY_RECORD& p) {
        // A unit normal with y below -0.99 is within about 8 degrees of the negative y axis, the
        // same test the roof drop level uses to pick out its floor.
        return p.material == 21 && p.plane.n[1] < -0.99f;
    }));
    EXPECT_GT(wet, 0u);
}

TEST_F(SceneLevels, GardenAndMuseumHaveMirrorsSteelAndGlass)
{
    for (const char* f : {"garden", "museum"}) {
        SCOPED_TRACE(f);
        // Path without its extension, such as "levels/garden/garden", to which .w and .rim are
        // added below.
        const std::string dir = std::string("levels/") + f + "/" + f;
        const WORLD_FILE_DATA w = ReadWorld(dir + ".w");
        EXPECT_GT(CountPolys(w, WORLD_POLY_MIRROR), 0u);
        EXPECT_GT(CountPolys(w, WORLD_POLY_ENVMAP), 0u);
        EXPECT_GT(CountPolys(w, WORLD_POLY_TRANSLUCENT), 0u);
        std::vector<MIRROR_REGION_RECORD> regions;
        const std::vector<uint8_t> b = Bytes(dir + ".rim");
        ks::ByteReader r(b);
        // A failed ASSERT leaves the whole test, so the second level is not looked at when the
        // first one's mirror file cannot be read.
        ASSERT_TRUE(ReadMirrorRegionFile(r, regions));
        EXPECT_EQ(regions.size(), 1u);
    }
    // Ripple water (type 69, row 0) in front of the garden's start.
    bool ripple = false;
    for (const OBJECT_FILE_RECORD& o : ReadObjects("levels/garden/garden.fob")) ripple |= o.type == 69 && o.params[0] == 0;
    EXPECT_TRUE(ripple);
}

TEST_F(SceneLevels, TheMuseumHidesItsGalleriesFromTheEntranceHall)
{
    std::vector<VISIBOX_RECORD> boxes;
    const std::vector<uint8_t> b = Bytes("levels/museum/museum.vis");
    ks::ByteReader r(b);
    ASSERT_TRUE(ReadVisiboxFile(r, boxes));
    const VISIBOX_RECORD* camera = nullptr;
    const VISIBOX_RECORD* cube = nullptr;
    for (const VISIBOX_RECORD& box : boxes) {
        // The pointers go into boxes, so the vector must not change while they are in use. If
        // several boxes carry a flag, the last one is kept.
        if (box.flags & VISIBOX_CAMERA) camera = &box;
        if (box.flags & VISIBOX_CUBE) cube = &box;
    }
    ASSERT_TRUE(camera && cube);
    // The shared id ties the camera box to the cube it goes with; the next check puts the camera
    // box wholly before the cube along z.
    EXPECT_EQ(camera->id, cube->id);
    EXPECT_LT(camera->zmax, cube->zmin);
    // Some world mesh lies wholly inside the hidden zone.
    const WORLD_FILE_DATA w = ReadWorld("levels/museum/museum.w");
    size_t inside = 0;
    for (const WORLD_MESH_DATA& m : w.meshes) {
        // Starts false for a mesh without vertices, which would otherwise pass as lying inside.
        bool all = !m.vertices.empty();
        for (const WORLD_VERTEX_RECORD& v : m.vertices)
            all = all && v.pos[2] >= cube->zmin && v.pos[2] <= cube->zmax && v.pos[0] >= cube->xmin && v.pos[0] <= cube->xmax;
        inside += all;
    }
    EXPECT_GT(inside, 0u);
}

TEST_F(SceneLevels, OnlyCorvellineAddressesItsPagesAsTrackTextures)
{
    for (const char* f : {"corvelline", "ospel"})
        for (const char* page : {"g.bmp", "i.bmp"})
            EXPECT_TRUE(fs::is_regular_file(kstest::SharedGeneratedContent() / "levels" / f / (std::string(f) + page)))
                << f << page;
    const std::string corvelline = Text("levels/corvelline/corvelline.inf");
    // Counting letters from a as 0, g is 6 and i is 8, which are the two pages looked for above.
    EXPECT_NE(corvelline.find("TEXTUREPROPS 6 0 1 0\n"), std::string::npos);
    EXPECT_NE(corvelline.find("TEXTUREPROPS 8 0 1 0\n"), std::string::npos);
    EXPECT_EQ(Text("levels/ospel/ospel.inf").find("TEXTUREPROPS"), std::string::npos);
}

TEST_F(SceneLevels, SkorrelHasOneHullOfFortyEightPlanesAndNineteenSpheres)
{
    std::vector<HULL_DATA> hulls;
    std::vector<HULL_SPHERE> spheres;
    const std::vector<uint8_t> b = Bytes("cars/skorrel/hull.hul");
    ks::ByteReader r(b);
    ASSERT_TRUE(ReadHullFileData(r, hulls, spheres));
    ASSERT_EQ(hulls.size(), 1u);
    EXPECT_EQ(hulls[0].planes.size(), 48u);
    EXPECT_EQ(spheres.size(), 19u);
    // Every sphere lies inside the hull: no plane has its centre outside.
    for (const HULL_SPHERE& s : spheres)
        for (const COLL_PLANE_RECORD& p : hulls[0].planes)
            EXPECT_LE(p.n[0] * s.x + p.n[1] * s.y + p.n[2] * s.z + p.d, 0.0f);
    // The car's parameters must name the hull file, or the hull checked here would not be the one
    // the car asks for.
    EXPECT_NE(Text("cars/skorrel/parameters.txt").find("cars/skorrel/hull.hul"), std::string::npos);
}

TEST_F(SceneLevels, TheRoofDropPadsFloorLiesAtWorldY100)
{
    const COLLISION c = ReadCollision("levels/roofdrop/roofdrop.ncp");
    // Counts the faces checked, so that a level without a floor fails instead of passing with no
    // comparison made.
    size_t floor = 0;
    for (const COLL_POLY_RECORD& p : c.polys)
        if (p.plane.n[1] < -0.99f) {
            EXPECT_FLOAT_EQ(p.box.ymin, 100.0f);
            ++floor;
        }
    EXPECT_GT(floor, 0u);
}

} // namespace

#endif
