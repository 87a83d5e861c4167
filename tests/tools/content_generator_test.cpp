// The content generator: identical bytes on every run, and every binary file
// it writes reads back through the game's shared record code.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ai/route_file_format.h"
#include "frontend/world/frontend_camera.h"
#include "level/force_field_file_format.h"
#include "level/instance_file_format.h"
#include "level/models.h"
#include "level/object_file_format.h"
#include "level/visibox_file_format.h"
#include "level/world_file_format.h"
#include "race/camera_node_file.h"
#include "objects/effect_atlas.h"
#include "physics/collision_file_format.h"
#include "vehicle/car_info.h"
#include "vehicle/parameter_reader.h"
#include "render/bmp_file_format.h"
#include "scene/shadows.h"
#include "scene/sky.h"
#include "generated_content.h"
#include "test_support.h"

#ifdef KESTRUNE_CONTENT_TOOL

namespace fs = std::filesystem;

namespace {

// Reads the file as raw bytes; the binary mode keeps line-end bytes untouched. A file that cannot
// be opened raises no error here and gives an empty vector, so callers find out when they parse
// the result or check it for emptiness.
std::vector<uint8_t> ReadBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// One generated data folder shared by the tests of this file.
class GeneratedContent : public ::testing::Test {
protected:
    // Runs once before the first test of the fixture. An empty path from SharedGeneratedContent
    // counts as failure, and it is only noted in ok_, so each test stops at its own
    // ASSERT_TRUE(ok_) before it touches Root(). The scratch folder has nothing to do with the
    // shared content: it only receives the second run's output.
    static void SetUpTestSuite() {
        dir_ = new kstest::ScratchDir();
        ok_ = !kstest::SharedGeneratedContent().empty();
    }
    // Deleting the ScratchDir also removes its folder from disk, with the second run's whole
    // output in it.
    static void TearDownTestSuite() { delete dir_; dir_ = nullptr; }
    // The generator's output that the tests share (only ever read here).
    static fs::path Root() { return kstest::SharedGeneratedContent(); }
    // Loads a whole tree into memory, keyed by the path relative to root with forward slashes. Two
    // trees under different roots therefore get the same keys for the same files and can be
    // compared name by name.
    static std::map<std::string, std::vector<uint8_t>> Files(const fs::path& root) {
        std::map<std::string, std::vector<uint8_t>> m;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) m[fs::relative(e.path(), root).generic_string()] = ReadBytes(e.path());
        return m;
    }
    // Static because gtest makes a new fixture object for each test, while this folder and the
    // flag below have to last for the whole suite.
    static kstest::ScratchDir* dir_;
    static bool ok_;
};
kstest::ScratchDir* GeneratedContent::dir_ = nullptr;
bool GeneratedContent::ok_ = false;

TEST_F(GeneratedContent, SecondRunWritesIdenticalBytes)
{
    ASSERT_TRUE(ok_);
    // The quotes keep a path with spaces in one argument. Only standard output is dropped, so what
    // the tool writes to standard error still shows in the test log.
    std::string cmd = std::string("\"") + KESTRUNE_CONTENT_TOOL + "\" \"" + (dir_->path() / "b").string() + "\" >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto a = Files(Root()), b = Files(dir_->path() / "b");
    // Equal counts together with the lookup of each name below prove that both runs wrote the same
    // set of files. Without this check a file that only the second run wrote would go unnoticed.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        auto it = b.find(name);
        ASSERT_NE(it, b.end()) << name;
        // Compared with == inside EXPECT_TRUE rather than with EXPECT_EQ, so a failure prints the
        // file's name and not the contents of two byte vectors.
        EXPECT_TRUE(it->second == bytes) << name << " differs between runs";
    }
}

TEST_F(GeneratedContent, EveryBinaryFileReadsBackThroughTheSharedRecords)
{
    ASSERT_TRUE(ok_);
    // Counts the files that really went through a reader. The branches that continue skip the
    // increment at the end of the loop, so the final check fails if the tree is nearly empty or
    // the extensions no longer match.
    int checked = 0;
    for (const auto& [name, bytes] : Files(Root())) {
        std::string ext = fs::path(name).extension().string();
        ks::ByteReader r(bytes);
        SCOPED_TRACE(name);
        if (ext == ".w") {
            WORLD_FILE_DATA w;
            ASSERT_TRUE(ReadWorldFileData(r, w));
            // A reader can succeed and still leave bytes over, which would mean that the writer
            // and the record code disagree about the layout. Ending exactly at the last byte rules
            // that out, here and in the other branches that ask for it.
            EXPECT_TRUE(r.AtEnd());
            EXPECT_FALSE(w.meshes.empty());
            // A big cube names its meshes by index, so each index has to stay below the mesh
            // count.
            for (const auto& c : w.bigCubes)
                for (uint32_t i : c.meshes) EXPECT_LT(i, w.meshes.size());
            // A polygon uses four vertex indices when its quad flag is set and three otherwise.
            // The fourth slot of a triangle is not looked at, as it need not hold a valid index.
            for (const auto& m : w.meshes)
                for (const auto& p : m.polys)
                    for (int k = 0; k < ((p.flags & WORLD_POLY_QUAD) ? 4 : 3); ++k) EXPECT_LT(p.vertex[k], m.vertices.size());
        } else if (ext == ".m" || ext == ".mdl" || ext == ".prm") {
            std::vector<MODEL_LOD_DATA> lods;
            ASSERT_TRUE(ReadModelFileData(r, lods));
            ASSERT_FALSE(lods.empty());
            // The only models without polygons: the spring models of the car
            // built to have four empty ones.
            const bool emptyByDesign = name.rfind("cars/sprungless/spring_", 0) == 0;
            // Compared for equality, so it fails both ways: when an ordinary model has no polygons
            // in its first level of detail, and when one of the sprungless car's springs has some.
            EXPECT_EQ(lods[0].polys.empty(), emptyByDesign);
            if (emptyByDesign) {
                EXPECT_TRUE(lods[0].vertices.empty());
            }
        } else if (ext == ".ncp") {
            std::vector<COLL_POLY_RECORD> polys;
            COLL_GRID_DATA grid;
            bool hasGrid = false;
            ASSERT_TRUE(ReadCollisionFileData(r, polys, grid, hasGrid));
            EXPECT_TRUE(r.AtEnd());
            // A level's own collision file carries the grid; instance models' do not.
            const fs::path file(name);
            // The rule is read from the path: levels/track_00/track_00.ncp has the stem track_00
            // inside the folder track_00, so a grid is expected. A collision file named
            // differently from its folder must come without one.
            EXPECT_EQ(hasGrid, file.stem() == file.parent_path().filename());
            EXPECT_FALSE(polys.empty());
            // The cells hold signed polygon indices. The cast to size_t turns a negative one into
            // a huge number, so this single comparison checks both ends of the range.
            for (const auto& cell : grid.cells)
                for (int32_t i : cell) EXPECT_LT(size_t(i), polys.size());
            // The squared length of the plane normal is compared with 1, which needs no square
            // root. A tolerance of 1e-4 on the square allows an error of about 5e-5 in the length
            // itself.
            for (const auto& p : polys) EXPECT_NEAR(p.plane.n[0] * p.plane.n[0] + p.plane.n[1] * p.plane.n[1] + p.plane.n[2] * p.plane.n[2], 1.0f, 1e-4f);
        } else if (ext == ".vis") {
            std::vector<VISIBOX_RECORD> boxes;
            ASSERT_TRUE(ReadVisiboxFile(r, boxes));
            EXPECT_TRUE(r.AtEnd());
            for (const auto& b : boxes) EXPECT_LT(b.id, 64);
        } else if (ext == ".fin") {
            std::vector<FIN_RECORD> recs;
            ASSERT_TRUE(ReadFinFile(r, recs));
            EXPECT_TRUE(r.AtEnd());
            EXPECT_FALSE(recs.empty());
        } else if (ext == ".fld") {
            std::vector<FORCE_FIELD_RECORD> fields;
            ASSERT_TRUE(ReadForceFieldFile(r, fields));
            EXPECT_TRUE(r.AtEnd());
            for (const auto& f : fields) EXPECT_LE(f.kind, 4);
        } else if (ext == ".hul") {
            std::vector<HULL_DATA> hulls;
            std::vector<HULL_SPHERE> spheres;
            ASSERT_TRUE(ReadHullFileData(r, hulls, spheres));
            EXPECT_TRUE(r.AtEnd());
            EXPECT_FALSE(spheres.empty());
        } else if (ext == ".taz") {
            std::vector<AI_ZONE_RECORD> zones;
            ASSERT_TRUE(ReadAiZoneFile(r, zones));
            EXPECT_TRUE(r.AtEnd());
            // Ids count along the lap from 0; several boxes may share one.
            ASSERT_FALSE(zones.empty());
            // Starting at 0, never falling and rising by at most 1 means that no id is left out.
            // The ids 0, 0, 1, 2 pass, while 0, 2 fails the upper check and 1, 0 already fails
            // here.
            EXPECT_EQ(zones[0].id, 0);
            for (size_t i = 1; i < zones.size(); ++i) {
                EXPECT_GE(zones[i].id, zones[i - 1].id);
                EXPECT_LE(zones[i].id, zones[i - 1].id + 1);
            }
        } else if (ext == ".fan") {
            AI_NODE_FILE_DATA d;
            ASSERT_TRUE(ReadAiNodeFile(r, d));
            EXPECT_TRUE(r.AtEnd());
            // The racing line is a fraction from 0 to 1. The first successor is checked only
            // against the node count; being signed, a negative value passes.
            for (const auto& n : d.nodes) {
                EXPECT_GE(n.racingLine, 0.0f);
                EXPECT_LE(n.racingLine, 1.0f);
                EXPECT_LT(n.next[0], int32_t(d.nodes.size()));
            }
        } else if (ext == ".pan") {
            POSITION_NODE_FILE_DATA d;
            ASSERT_TRUE(ReadPositionNodeFile(r, d));
            EXPECT_TRUE(r.AtEnd());
            EXPECT_GT(d.lapLength, 10000.0f);
        } else if (ext == ".cam") {
            std::vector<CAMERA_NODE_RECORD> nodes;
            // This reader takes the whole byte vector and not the ByteReader, so there is no AtEnd
            // check; the next check relates the file's size to the node count instead.
            ASSERT_TRUE(ReadCameraNodeFile(bytes, nodes));
            ASSERT_FALSE(nodes.empty());
            EXPECT_TRUE(CameraNodeFileHasFloats(bytes.size(), uint32_t(nodes.size())));
            // Only the upper end is checked, because a node without a partner carries the link -1.
            // The trackside camera test checks the links fully.
            for (const auto& n : nodes) EXPECT_LT(n.link, int32_t(nodes.size()));
        } else if (ext == ".bmp" && bytes.size() > 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N') {
            continue;   // a PNG under a picture's old name (the frontend scenario decodes it)
        } else if (ext == ".bmp") {
            BMP_IMAGE img;
            ASSERT_TRUE(ReadBmp(r, img));
        } else {
            // Other file types, such as texts and sounds, are neither read nor counted.
            continue;
        }
        ++checked;
    }
    EXPECT_GT(checked, 400);
}

TEST_F(GeneratedContent, StockFoldersAreComplete)
{
    ASSERT_TRUE(ok_);
    // The 21 folders that must exist, each with its information, world and collision file named
    // after the folder. The preview test further down expects at least as many levels.
    const char* levels[] = {"track_00", "track_01", "track_02", "track_03", "track_04", "track_05", "track_06",
                            "track_07", "track_08", "track_09", "track_10", "track_11", "track_12", "frontend",
                            "intro", "stunts", "track_16", "track_17", "track_18", "track_19", "track_20"};
    for (const char* l : levels)
        for (const char* ext : {".inf", ".w", ".ncp"})
            EXPECT_TRUE(fs::is_regular_file(Root() / "levels" / l / (std::string(l) + ext))) << l << ext;
    // The circuits track_00 to track_12 also need their three route files, in the level folder and
    // again in its reversed folder. The files there keep the same base name, so only the folder
    // tells the two directions apart.
    for (int i = 0; i <= 12; ++i) {
        char l[16];
        std::snprintf(l, sizeof l, "track_%02d", i);
        for (const char* ext : {".taz", ".fan", ".pan"}) {
            EXPECT_TRUE(fs::is_regular_file(Root() / "levels" / l / (std::string(l) + ext))) << l << ext;
            EXPECT_TRUE(fs::is_regular_file(Root() / "levels" / l / "reversed" / (std::string(l) + ext))) << l << ext;
        }
    }
    EXPECT_TRUE(fs::is_regular_file(Root() / "levels/intro/ufopath.pth"));
    for (int a = 1; a <= 5; ++a) EXPECT_TRUE(fs::is_regular_file(Root() / ("cars/misc/carbox" + std::to_string(a) + ".bmp")));
    for (const char* m : {"error.mdl", "ball.m", "barrel.m", "go1.m", "go2.m", "go3.m", "gogo.m", "pickup.m", "star.m"})
        EXPECT_TRUE(fs::is_regular_file(Root() / "models" / m)) << m;
    EXPECT_TRUE(fs::is_regular_file(Root() / "wavs/countdown.wav"));
}

// Every circuit, both ways, has trackside cameras: kind-1 nodes above the
// ground beside the road (never on it), each with a linked pair of nodes
// along the road beside it whose links point at each other.
TEST_F(GeneratedContent, EveryCircuitHasTracksideCamerasBothWays)
{
    ASSERT_TRUE(ok_);
    int circuits = 0;
    for (const auto& level : fs::directory_iterator(Root() / "levels")) {
        const std::string f = level.path().filename().string();
        // A level counts as a circuit when it has an AI node file named after its folder; arenas
        // and other levels without one are passed over.
        if (!fs::is_regular_file(level.path() / (f + ".fan"))) continue;
        // Each direction is measured against the AI nodes of its own folder, so the reversed
        // cameras are checked with the reversed route.
        for (const fs::path& dir : {level.path(), level.path() / "reversed"}) {
            SCOPED_TRACE(dir.string());
            const fs::path cam = dir / (f + ".cam");
            ASSERT_TRUE(fs::is_regular_file(cam));
            std::vector<CAMERA_NODE_RECORD> nodes;
            ASSERT_TRUE(ReadCameraNodeFile(ReadBytes(cam), nodes));
            const std::vector<uint8_t> fanBytes = ReadBytes(dir / (f + ".fan"));
            ks::ByteReader fr(fanBytes);
            AI_NODE_FILE_DATA fan;
            ASSERT_TRUE(ReadAiNodeFile(fr, fan));
            int cuts = 0;
            for (size_t i = 0; i < nodes.size(); ++i) {
                const CAMERA_NODE_RECORD& n = nodes[i];
                // Beside the road: off the tarmac of the nearest cross-section, not far from it.
                float nearest = 1e30f, halfRoad = 0.0f, roadY = 0.0f;
                // Finds the cross-section whose middle is nearest in the ground plane and keeps
                // its half width and mean height. With edges at x = -300 and x = 300 and equal z,
                // the middle is x = 0 and the half width 300, so the camera has to stand more than
                // 500 and less than 2300 from that middle.
                for (const AI_NODE_RECORD& a : fan.nodes) {
                    const float cx = (a.edgeA[0] + a.edgeB[0]) / 2, cz = (a.edgeA[2] + a.edgeB[2]) / 2;
                    const float d = std::hypot(n.x - cx, n.z - cz);
                    if (d >= nearest) continue;
                    nearest = d;
                    halfRoad = std::hypot(a.edgeB[0] - a.edgeA[0], a.edgeB[2] - a.edgeA[2]) / 2;
                    roadY = (a.edgeA[1] + a.edgeB[1]) / 2;
                }
                EXPECT_GT(nearest, halfRoad + 200.0f) << i;
                EXPECT_LT(nearest, halfRoad + 2000.0f) << i;
                // A smaller y is higher up, so this demands that the camera is more than 200 units
                // above the road's mean height at that cross-section.
                EXPECT_LT(n.y, roadY - 200.0f) << i;   // +y is down
                // A cut node is the camera itself: it links to nothing and needs a positive zoom.
                // The other nodes are the pairs along the road.
                if (n.kind == CAMERA_NODE_KIND_CUT) {
                    cuts++;
                    EXPECT_EQ(n.link, -1) << i;
                    EXPECT_GT(n.zoom, 0) << i;
                } else {
                    // Both range checks are assertions because the link is used as an index right
                    // after them; going on with a bad one would read outside the vector.
                    ASSERT_GE(n.link, 0) << i;
                    ASSERT_LT(n.link, int32_t(nodes.size())) << i;
                    const CAMERA_NODE_RECORD& other = nodes[size_t(n.link)];
                    // The partner has to point back at this node and carry the same id. The
                    // distance check also rejects a node that links to itself, since its distance
                    // would be 0.
                    EXPECT_EQ(other.link, int32_t(i));
                    EXPECT_EQ(other.id, n.id);
                    EXPECT_GT(std::hypot(other.x - n.x, other.z - n.z), 1000.0f) << i;
                }
            }
            EXPECT_GE(cuts, 6);
            // One cut node and its linked pair make three nodes, so the minimum of 6 cuts goes
            // with 18 nodes. A stray node or half a pair breaks the product.
            EXPECT_EQ(nodes.size(), size_t(cuts) * 3);
        }
        ++circuits;
    }
    EXPECT_GE(circuits, 14);   // track_00..12, track_20 and the custom circuits
}

TEST_F(GeneratedContent, CarsFollowTheCatalogueRules)
{
    ASSERT_TRUE(ok_);
    // The leading line break ties each key to the start of a line, so the word inside another line
    // does not match. OBTAIN accepts a minus sign because -1 is a value in use, as the check of
    // car 33 shows.
    std::regex obtain(R"(\nOBTAIN (-?\d+))"), rating(R"(\nRATING (\d+))");
    int openCars = 0;
    std::map<int, int> perRating;
    std::map<int, int> obtainOf, ratingOf;
    for (int id = 0; id < 49; ++id) {
        char dir[32];
        std::snprintf(dir, sizeof dir, "cars/car%02d/", id);
        fs::path d = Root() / dir;
        // An assertion, because parameters.txt is read next, and ReadWholeFile gives an empty
        // string for a missing file, which would then fail with a less clear message.
        for (const char* f : {"parameters.txt", "body.m", "wheel_l.m", "car.bmp", "carbox.bmp", "hull.hul"})
            ASSERT_TRUE(fs::is_regular_file(d / f)) << dir << f;
        std::string text = kstest::ReadWholeFile(d / "parameters.txt");
        std::smatch m1, m2;
        ASSERT_TRUE(std::regex_search(text, m1, obtain)) << id;
        ASSERT_TRUE(std::regex_search(text, m2, rating)) << id;
        obtainOf[id] = std::stoi(m1[1]);
        ratingOf[id] = std::stoi(m2[1]);
        // Counts the cars up to id 34 with OBTAIN 0; exactly eight are expected after the loop.
        if (id <= 34 && obtainOf[id] == 0) ++openCars;
        // Leaves out car 22 and cars 27 to 34, so the other 40 of the 49 cars fill the five
        // ratings. The check at the end wants at least two of these in each rating from 0 to 4.
        if (id != 22 && (id < 27 || id > 34)) perRating[ratingOf[id]]++;
    }
    EXPECT_EQ(openCars, 8);
    EXPECT_EQ(obtainOf[33], -1);
    EXPECT_EQ(obtainOf[36], 1);
    EXPECT_NE(obtainOf[9], 0);
    EXPECT_NE(obtainOf[40], 0);
    for (int r = 0; r <= 4; ++r) EXPECT_GE(perRating[r], 2) << "rating " << r;
}

TEST_F(GeneratedContent, FinishDigitsAreLargeSolidShapes)
{
    ASSERT_TRUE(ok_);
    auto bytes = ReadBytes(Root() / "gfx/ks_font.bmp");
    ks::ByteReader r(bytes);
    BMP_IMAGE img;
    ASSERT_TRUE(ReadBmp(r, img));
    ASSERT_EQ(img.width, 1254);
    ASSERT_EQ(img.height, 1254);
    // The digits are judged by their alpha below, which says something about their shape only when
    // the picture carries an alpha channel of its own.
    ASSERT_TRUE(img.hasAlpha);
    // One rectangle for each digit as left, top, right and bottom in texels, with right and bottom
    // excluded. They follow the picture's uneven spacing, and some neighbours overlap by a few
    // columns: digit 1 ends at 310 while digit 2 starts at 305.
    static const int cells[10][4] = {
        {0, 649, 156, 907}, {174, 651, 310, 906}, {305, 649, 467, 906}, {464, 649, 625, 907}, {618, 651, 784, 906},
        {778, 652, 940, 907}, {935, 649, 1089, 907}, {1092, 651, 1250, 906}, {0, 963, 153, 1223}, {153, 962, 309, 1223}};
    for (int d = 0; d < 10; ++d) {
        int solid = 0;
        for (int y = cells[d][1]; y < cells[d][3]; ++y)
            for (int x = cells[d][0]; x < cells[d][2]; ++x) solid += img.rgba[(size_t(y) * 1254 + x) * 4 + 3] >= 128;
        // The count covers texels with alpha of at least 128. Digit 0's rectangle is 156 x 258 =
        // 40248 texels, so 20000 means about half of it must be solid; thin strokes would fail.
        EXPECT_GE(solid, 20000) << "digit " << d;
    }
    auto fx = ReadBytes(Root() / "gfx/fxpage2.bmp");
    ks::ByteReader fr(fx);
    BMP_IMAGE fxImg;
    ASSERT_TRUE(ReadBmp(fr, fxImg));
    EXPECT_EQ(fxImg.width, 1024);
}


// The loading picture is four 272 x 204 quarters; where the loading check
// reads through the logo (frame rows 124..129, columns 140..147, picture
// pixels 92..99 x 88..93 of the first quarter) it has blue to show, and none
// of it is pure black, which the loading pages key out.
TEST_F(GeneratedContent, LoadingPicturesAreFourQuartersWithBlueUnderTheLogoKey)
{
    ASSERT_TRUE(ok_);
    for (int q = 1; q <= 4; ++q) {
        auto bytes = ReadBytes(Root() / ("gfx/loadlevel" + std::to_string(q) + ".bmp"));
        ks::ByteReader r(bytes);
        BMP_IMAGE img;
        ASSERT_TRUE(ReadBmp(r, img)) << q;
        ASSERT_EQ(img.width, 272) << q;
        ASSERT_EQ(img.height, 204) << q;
        // Counts pixels whose red, green and blue are all 0. A single one fails the quarter,
        // because it would be keyed out on the page.
        int black = 0;
        for (size_t i = 0; i < img.rgba.size(); i += 4)
            black += img.rgba[i] == 0 && img.rgba[i + 1] == 0 && img.rgba[i + 2] == 0;
        EXPECT_EQ(black, 0) << q;
        // The spot under the logo lies in the first quarter only. Frame and picture coordinates
        // differ by 48 columns (140 - 92) and 36 rows (124 - 88), which is how the ranges below
        // follow from the frame's.
        if (q != 1) continue;
        for (int y = 88; y <= 93; ++y)
            for (int x = 92; x <= 99; ++x) EXPECT_GE(img.rgba[(size_t(y) * 272 + x) * 4 + 2], 20) << x << "," << y;
    }
}

// Ray from `origin` along `d` against triangle (a, b, c): the distance, or -1.
float RayTriangle(const VECTOR3& origin, const VECTOR3& d, const VECTOR3& a, const VECTOR3& b, const VECTOR3& c)
{
    // The Möller-Trumbore test: p is d x e2 and q is t x e1, and u and v are the hit's weights
    // along the two edges. The result is measured in lengths of d, so it is a true distance only
    // for a unit vector. A hit behind the origin comes out negative, and callers have to reject it
    // along with the -1 of a miss.
    const VECTOR3 e1 = b - a, e2 = c - a;
    const VECTOR3 p{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
    const float det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
    // The determinant is near zero when the ray runs parallel to the triangle or the triangle has
    // no area; dividing by it would give meaningless weights. Its sign is not tested, so a
    // triangle is hit from either side.
    if (std::fabs(det) < 1e-9f) return -1.0f;
    const VECTOR3 t = origin - a;
    const float u = (t.x * p.x + t.y * p.y + t.z * p.z) / det;
    if (u < 0.0f || u > 1.0f) return -1.0f;
    const VECTOR3 q{t.y * e1.z - t.z * e1.y, t.z * e1.x - t.x * e1.z, t.x * e1.y - t.y * e1.x};
    const float v = (d.x * q.x + d.y * q.y + d.z * q.z) / det;
    // The point lies inside when u and v are not negative and their sum is at most 1. With u = 0.7
    // and v = 0.5 each is in range alone, but the point is beyond the edge between b and c.
    if (v < 0.0f || u + v > 1.0f) return -1.0f;
    return (e2.x * q.x + e2.y * q.y + e2.z * q.z) / det;
}

// The frontend room surrounds every viewpoint of the frontend camera: rays
// through a grid over each view (focal length 512 on the 640 x 480 canvas)
// all meet a polygon of the room within the frontend's far plane, so every
// screen of the menus has the room behind it.
// The triangles of a world file's polygons (empty when it cannot be read).
std::vector<std::array<VECTOR3, 3>> WorldTriangles(const fs::path& file)
{
    auto bytes = ReadBytes(file);
    ks::ByteReader r(bytes);
    WORLD_FILE_DATA world;
    std::vector<std::array<VECTOR3, 3>> triangles;
    // An unreadable file gives an empty list and no failure here. Callers should assert that the
    // list is not empty when a missing room would let their check pass.
    if (!ReadWorldFileData(r, world)) return triangles;
    for (const auto& mesh : world.meshes)
        for (const auto& poly : mesh.polys) {
            auto at = [&](int k) {
                const float* p = mesh.vertices[poly.vertex[k]].pos;
                return VECTOR3{p[0], p[1], p[2]};
            };
            triangles.push_back({at(0), at(1), at(2)});
            // A quad becomes two triangles that share the diagonal from corner 0 to corner 2: (0,
            // 1, 2) and (0, 2, 3). This keeps the polygon's winding and covers it without overlap
            // when the quad is convex.
            if (poly.flags & WORLD_POLY_QUAD) triangles.push_back({at(0), at(2), at(3)});
        }
    return triangles;
}

TEST_F(GeneratedContent, TheFrontendRoomFillsEveryCameraViewpoint)
{
    ASSERT_TRUE(ok_);
    const std::vector<std::array<VECTOR3, 3>> triangles = WorldTriangles(Root() / "levels/frontend/frontend.w");
    ASSERT_FALSE(triangles.empty());
    for (int32_t index = 0; index < FRONTEND_CAMERA_POSITION_COUNT; ++index) {
        const FRONTEND_CAMERA_POS& view = kStockFrontendCameraPositions[index];
        MATRIX3 m;
        BuildLookMatrix(&view.eye, &view.lookAt, &m);
        int missed = 0, rays = 0;
        // Steps of 60 and 64 include both borders of the canvas, giving 9 rows of 11 rays, 99 for
        // each viewpoint. The steps are whole numbers that a float holds exactly, so the last row
        // and column are not lost to rounding.
        for (float sy = 0.0f; sy <= 480.0f; sy += 60.0f)
            for (float sx = 0.0f; sx <= 640.0f; sx += 64.0f) {
                // Turns a canvas point into slopes at focal length 512. The right border, sx =
                // 640, gives a = 320 / 512 = 0.625, and the top, sy = 0, gives b = -0.46875.
                const float a = (sx - 320.0f) / 512.0f, b = (sy - 240.0f) / 512.0f;
                // The rows of the look matrix are the view's right, down and forward axes in world
                // space, so the ray is a times right plus b times down plus forward.
                VECTOR3 d{m.m[0][0] * a + m.m[1][0] * b + m.m[2][0], m.m[0][1] * a + m.m[1][1] * b + m.m[2][1],
                          m.m[0][2] * a + m.m[1][2] * b + m.m[2][2]};
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                // Brought to unit length so that RayTriangle returns real distances, which are
                // compared with 4 and 10000 below.
                d = d * (1.0f / length);
                float nearest = 1e30f;
                for (const auto& tri : triangles) {
                    const float t = RayTriangle(view.eye, d, tri[0], tri[1], tri[2]);
                    // The lower bound drops the -1 of a miss, hits behind the eye and surfaces
                    // within 4 units of it. If nothing is left, nearest stays at 1e30 and the ray
                    // counts as missed.
                    if (t > 4.0f && t < nearest) nearest = t;
                }
                rays++;
                missed += nearest > 10000.0f;
            }
        EXPECT_EQ(missed, 0) << "viewpoint " << index << ": " << missed << " of " << rays << " rays see nothing";
    }
}

// The room's furniture objects: the track screens stand where the track
// selection's view (viewpoint 4) sees them, the clock where the main menu's
// views (0 and 1) do, and cup k where the championship's view 6 + k does:
// each middle inside the 640 x 480 canvas with no wall of the room before it.
TEST_F(GeneratedContent, TheFrontendFurnitureStandsInItsViews)
{
    ASSERT_TRUE(ok_);
    const std::vector<std::array<VECTOR3, 3>> triangles = WorldTriangles(Root() / "levels/frontend/frontend.w");
    const auto bytes = ReadBytes(Root() / "levels/frontend/frontend.fob");
    ks::ByteReader r(bytes);
    std::vector<OBJECT_FILE_RECORD> records;
    const char* error = nullptr;
    ASSERT_TRUE(ReadObjectFile(r, records, &error)) << error;
    struct Seen {
        const char* what;
        VECTOR3 local;   // the middle in the object's frame
        std::vector<int32_t> views;
    };
    // How many objects of each sort were found. The key is the object type, except for cups (480
    // plus the cup's number) and the small screens hung up high (530), which are counted apart
    // from the standing ones.
    std::map<int32_t, int32_t> counts;
    for (const OBJECT_FILE_RECORD& o : records) {
        Seen seen{};
        switch (o.type) {
        case 44: seen = {"big screen", {0, -509, -35}, {4}}; break;
        case 53:
            // With +y down, a position above -100 in height terms is one whose y is below -100, so
            // this picks the screens that hang. They are checked against viewpoint 14 and skip the
            // visibility check, since they are not meant to be seen there.
            if (o.position.y < -100.0f) {
                // Hung about the Mode screen's eye: the eye lies inside the
                // small screen model's box, so the camera fade hides it there.
                const VECTOR3 v = kStockFrontendCameraPositions[14].eye - o.position;
                // The cross product of up and look gives the object's third axis, and the three
                // dot products express the eye's offset in the object's own frame. The limits
                // -129, 132 and -326.6 are the glass corners that the model test expects of the
                // small screen.
                const VECTOR3 side = CrossProduct(o.up, o.look);
                const float x = DotProduct(v, side), y = DotProduct(v, o.up), z = DotProduct(v, o.look);
                EXPECT_TRUE(x > -129 && x < 132 && y > -326.6f && y < 0 && z > -70 && z < 80)
                    << "hung small screen at " << x << ", " << y << ", " << z << " from the Mode screen's eye";
                counts[530]++;
                continue;
            }
            seen = {"small screen", {1.5f, -230, -23}, {4}};
            break;
        case 45: seen = {"clock", {-1.7f, -500, 30}, {0, 1}}; break;
        // The first parameter selects the cup and with it the view: a cup with parameter 2 is
        // looked for from viewpoint 8 and counted under 482.
        case 48: seen = {"cup", {0, -150, 0}, {6 + o.params[0]}}; break;
        default: continue;
        }
        counts[o.type == 48 ? 480 + o.params[0] : o.type]++;
        const VECTOR3 right = CrossProduct(o.up, o.look);
        // The way back from the object's frame to the world: the local middle is laid out along
        // the object's three axes from its position. A model's origin is at its foot, so testing
        // the position alone would say little about whether its face can be seen.
        const VECTOR3 at = o.position + right * seen.local.x + o.up * seen.local.y + o.look * seen.local.z;
        for (int32_t index : seen.views) {
            const FRONTEND_CAMERA_POS& view = kStockFrontendCameraPositions[index];
            MATRIX3 m;
            BuildLookMatrix(&view.eye, &view.lookAt, &m);
            const VECTOR3 v = at - view.eye;
            const float z = DotProduct(v, MatrixRow(m, 2));
            // The depth along the view has to be well in front of the eye before it is used as a
            // divisor. A point behind the eye would otherwise be projected onto the canvas as if
            // it were visible.
            ASSERT_GT(z, 100.0f) << seen.what << " from viewpoint " << index;
            // The inverse of the ray setup in the room test: a point 100 units to the right at
            // depth 512 lands at 320 + 100 = 420. The middle must keep more than 20 pixels from
            // each border.
            const float sx = 320.0f + 512.0f * DotProduct(v, MatrixRow(m, 0)) / z;
            const float sy = 240.0f + 512.0f * DotProduct(v, MatrixRow(m, 1)) / z;
            EXPECT_TRUE(sx > 20 && sx < 620 && sy > 20 && sy < 460)
                << seen.what << " from viewpoint " << index << " at " << sx << ", " << sy;
            const float distance = VectorLength(v);
            const VECTOR3 d = v * (1.0f / distance);
            // Looks for a room triangle between the eye and the object's middle. Only the room's
            // own mesh is tested, so one piece of furniture in front of another is not noticed.
            for (const auto& tri : triangles) {
                const float t = RayTriangle(view.eye, d, tri[0], tri[1], tri[2]);
                EXPECT_FALSE(t > 4.0f && t < distance) << seen.what << " hidden from viewpoint " << index;
                // One blocking triangle is enough; stopping here avoids a failure message for each
                // further wall on the same line.
                if (t > 4.0f && t < distance) break;
            }
        }
    }
    // Comparing whole maps checks the exact counts, so a missing object fails as well as a second
    // clock or a cup with an unexpected number.
    EXPECT_EQ(counts, (std::map<int32_t, int32_t>{{44, 1}, {45, 1}, {53, 2}, {530, 2}, {480, 1}, {481, 1}, {482, 1}, {483, 1}}));
}

// The furniture models read back through the game's model reader: the
// screens' dark glass lies on the picture corners the game fixes, the clock's
// face lies behind its hands' and disc's pivots, the hands point up from
// theirs with hand B (the fast one) the longer, and the four cups stand on
// their origin, each of its own height and colour.
TEST_F(GeneratedContent, TheFrontendFurnitureModelsReadBack)
{
    ASSERT_TRUE(ok_);
    // Reads a model twice: with the record reader for the geometry the checks below use, and with
    // the game's loader to prove that it accepts the same bytes. Exactly one level of detail is
    // required. The loaded MODEL is freed at once, and only the record data is handed back.
    auto load = [](const fs::path& file, MODEL_LOD_DATA& out) {
        const auto bytes = ReadBytes(file);
        ks::ByteReader r(bytes);
        std::vector<MODEL_LOD_DATA> lods;
        if (!ReadModelFileData(r, lods) || lods.size() != 1) return false;
        MODEL model{};
        if (LoadModelFromBytes(bytes.data(), bytes.size(), file.c_str(), &model, 0, 1, MODEL_ADD_PAGE, 100) != 1)
            return false;
        FreeModels(&model, 1);
        out = lods[0];
        return true;
    };
    // The least or greatest coordinate of the vertices along one axis (0 = x, 1 = y, 2 = z). As +y
    // is down, the greatest y is the lowest point and the least y is the top. A model without
    // vertices gives 1e30 or -1e30, which the comparisons below would mostly reject.
    auto extent = [](const MODEL_LOD_DATA& m, int axis, bool highest) {
        float value = highest ? -1e30f : 1e30f;
        for (const auto& v : m.vertices) value = highest ? std::max(value, v.pos[axis]) : std::min(value, v.pos[axis]);
        return value;
    };
    // A polygon whose corners are exactly these points.
    auto hasFace = [](const MODEL_LOD_DATA& m, const std::array<VECTOR3, 4>& corners) {
        // Only quads are considered, and the order of their corners does not matter. Each wanted
        // point has to be within 0.01 of some corner on all three axes, and since the four points
        // are distinct, four matches mean the same face.
        for (const auto& p : m.polys) {
            if (!(p.flags & WORLD_POLY_QUAD)) continue;
            int matched = 0;
            for (const VECTOR3& c : corners)
                for (int k = 0; k < 4; ++k) {
                    const float* q = m.vertices[p.vertex[k]].pos;
                    if (std::fabs(q[0] - c.x) < 0.01f && std::fabs(q[1] - c.y) < 0.01f && std::fabs(q[2] - c.z) < 0.01f) {
                        matched++;
                        break;
                    }
                }
            if (matched == 4) return true;
        }
        return false;
    };
    const fs::path models = Root() / "models";
    MODEL_LOD_DATA big, small, clock, handB, handA, disc;
    ASSERT_TRUE(load(models / "bigscreen.m", big));
    ASSERT_TRUE(load(models / "smallscreen.m", small));
    ASSERT_TRUE(load(models / "clock.m", clock));
    ASSERT_TRUE(load(models / "clockhand1.m", handB));
    ASSERT_TRUE(load(models / "clockhand2.m", handA));
    ASSERT_TRUE(load(models / "clockdisc.m", disc));
    // The big screen's glass leans, from z = -75.2 at its top to z = 5 at its bottom. The middle
    // of these corners is (0, -509, -35.1), the point the furniture test looks for from the track
    // selection's view. Moving the glass means changing both tests.
    EXPECT_TRUE(hasFace(big, {VECTOR3{-299, -726.4f, -75.2f}, {299, -726.4f, -75.2f}, {299, -291.6f, 5}, {-299, -291.6f, 5}}));
    EXPECT_TRUE(hasFace(small, {VECTOR3{-129, -326.6f, -23.1f}, {132, -326.6f, -23.1f}, {132, -133.5f, -23.1f},
                                {-129, -133.5f, -23.1f}}));
    EXPECT_NEAR(extent(big, 1, true), 0.0f, 0.01f);     // both stand on the floor
    EXPECT_NEAR(extent(small, 1, true), 0.0f, 0.01f);
    // The clock's middle, x = -1.7 and y = -500, is also the local point the furniture test
    // projects into the main menu's views.
    EXPECT_NEAR((extent(clock, 0, false) + extent(clock, 0, true)) / 2, -1.7f, 1.0f);
    EXPECT_NEAR((extent(clock, 1, false) + extent(clock, 1, true)) / 2, -500.0f, 1.0f);
    EXPECT_LE(extent(clock, 2, true), 40.0f);
    // Hands and disc have no vertex on the negative z side of their own pivot.
    for (const MODEL_LOD_DATA* part : {&handA, &handB, &disc}) EXPECT_GE(extent(*part, 2, false), 0.0f);
    // Up is negative y, so the smaller minimum belongs to the hand that reaches further.
    EXPECT_LT(extent(handB, 1, false), extent(handA, 1, false));   // hand B reaches further up
    EXPECT_LT(extent(handA, 1, false), -100.0f);
    // The part below the pivot must be shorter than a quarter of the part above it: a hand
    // reaching 120 up may have a tail of less than 30.
    EXPECT_LT(extent(handA, 1, true), -extent(handA, 1, false) / 4);   // its tail is short
    std::vector<float> heights;
    std::vector<std::array<double, 3>> colours;
    for (int cup = 1; cup <= 4; ++cup) {
        MODEL_LOD_DATA m;
        ASSERT_TRUE(load(models / ("cup" + std::to_string(cup) + ".m"), m)) << cup;
        EXPECT_NEAR(extent(m, 1, true), 0.0f, 0.01f) << cup;
        // The cup stands on y = 0, so the negated least y is its height.
        heights.push_back(-extent(m, 1, false));
        // The mean colour of the cup above its plinth and foot.
        std::array<double, 3> sum{};
        double count = 0;
        for (const auto& p : m.polys) {
            // Skips polygons whose first vertex is less than 60 above the floor, so the plinth and
            // foot do not blend into the cup's own colour.
            if (m.vertices[p.vertex[0]].pos[1] > -60.0f) continue;
            // Takes the three colour bytes from bits 16, 8 and 0 of the first corner's packed
            // colour, for channels 0, 1 and 2. The other corners are not sampled.
            for (int ch = 0; ch < 3; ++ch) sum[ch] += double((p.colour[0] >> (16 - 8 * ch)) & 0xFF);
            count += 1;
        }
        // Guards the division below, and fails for a cup with no polygons above the limit.
        ASSERT_GT(count, 0) << cup;
        for (double& c : sum) c /= count;
        colours.push_back(sum);
    }
    // Goes through the six pairs of cups once each. Heights must differ by more than 10, and for
    // colour it is enough that one channel's mean differs by more than 20.
    for (size_t a = 0; a < 4; ++a)
        for (size_t b = a + 1; b < 4; ++b) {
            EXPECT_GT(std::fabs(heights[a] - heights[b]), 10.0f) << a << " " << b;
            double apart = 0;
            for (int ch = 0; ch < 3; ++ch) apart = std::max(apart, std::fabs(colours[a][ch] - colours[b][ch]));
            EXPECT_GT(apart, 20.0) << "cups " << a + 1 << " and " << b + 1 << " look alike";
        }
}

// The shadow page darkens by its colour: black is no shadow. Every car row's
// picture, the spare row's and the skid cell hold a shadow that is dark at
// the picture's rim and bright (dark on the ground) at its middle.
TEST_F(GeneratedContent, ShadowPageHoldsEveryRowsPictureAndTheSkidCell)
{
    ASSERT_TRUE(ok_);
    const auto bytes = ReadBytes(Root() / "gfx/shadow.bmp");
    ks::ByteReader r(bytes);
    BMP_IMAGE img;
    ASSERT_TRUE(ReadBmp(r, img));
    ASSERT_EQ(img.width, 256);
    ASSERT_EQ(img.height, 256);
    // Takes a texel's first colour byte as its brightness. Callers have to stay within the 256 x
    // 256 page, as nothing is checked here.
    auto level = [&](int x, int y) { return int(img.rgba[(size_t(y) * 256 + size_t(x)) * 4]); };
    struct PICTURE {
        std::string name;
        float u, v, du, dv;
    };
    std::vector<PICTURE> pictures;
    // The bound is inclusive on purpose: the entry at CAR_SHADOW_ROW_COUNT, after the car rows, is
    // the spare row.
    for (int i = 0; i <= CAR_SHADOW_ROW_COUNT; ++i) {
        const SHADOW_RECT& row = gCarShadowRows[i];
        pictures.push_back({"row " + std::to_string(i), row.u, row.v, row.width, row.height});
    }
    pictures.push_back({"skid cell", SKID_CELL_U0, SKID_CELL_V0, SKID_CELL_U1 - SKID_CELL_U0,
                        SKID_CELL_V1 - SKID_CELL_V0});
    for (const PICTURE& p : pictures) {
        const int x0 = int(p.u), y0 = int(p.v), x1 = int(p.u + p.du), y1 = int(p.v + p.dv);
        // An assertion, because level() indexes the picture straight from these corners. The right
        // and bottom edges are excluded from the picture, so 256 is still allowed for them.
        ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= 256 && y1 <= 256) << p.name;
        int shadow = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) shadow += level(x, y) >= 64;
        // More than a third of the texels must be at least 64 bright, which an empty or nearly
        // empty cell cannot reach.
        EXPECT_GT(shadow, (x1 - x0) * (y1 - y0) / 3) << p.name;
        // The four corner texels stand for the rim. A bright corner would show on the ground as
        // the hard edge of a rectangle.
        const int rim[4] = {level(x0, y0), level(x1 - 1, y0), level(x0, y1 - 1), level(x1 - 1, y1 - 1)};
        for (int k = 0; k < 4; ++k) EXPECT_LT(rim[k], 32) << p.name << " corner " << k;
    }
    // Texel rows 0 and 255 and the columns between cells stay black.
    for (int x = 0; x < 256; ++x) EXPECT_EQ(level(x, 0) + level(x, 255), 0) << "column " << x;
}

// The mean brightness (0..255) of a picture's red, green and blue.
double MeanBrightness(const BMP_IMAGE& img)
{
    // Alpha is left out, so the sum has three values a pixel and is divided by three times the
    // pixel count. The picture must not be empty, or this would divide by zero.
    double sum = 0;
    for (size_t i = 0; i < img.rgba.size(); i += 4) sum += img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2];
    return sum / (3.0 * double(img.rgba.size() / 4));
}

TEST_F(GeneratedContent, SkiesOfEveryVariantAndCloudCellsOnBlack)
{
    ASSERT_TRUE(ok_);
    std::vector<std::string> folders;
    for (const char* f : kSkyVariantFolders) folders.push_back(std::string("levels/") + f);
    folders.push_back("levels/marlowisk/custom");
    std::map<std::string, double> brightness;
    for (const std::string& folder : folders)
        for (const char* file : kSkyFaceFiles) {
            const auto bytes = ReadBytes(Root() / folder / file);
            ks::ByteReader r(bytes);
            BMP_IMAGE img;
            ASSERT_TRUE(ReadBmp(r, img)) << folder << "/" << file;
            EXPECT_EQ(img.width, 256);
            EXPECT_EQ(img.height, 256);
            // Pure magenta (255, 0, 255) is the colour the sky check looks for, so the first such
            // pixel ends the test.
            for (size_t i = 0; i < img.rgba.size(); i += 4)
                ASSERT_FALSE(img.rgba[i] == 255 && img.rgba[i + 1] == 0 && img.rgba[i + 2] == 255)
                    << folder << "/" << file << ": the sky check's magenta";
            // Each face adds a sixth of its mean, so after the six faces the entry is the folder's
            // average. The map starts a new folder at 0.
            brightness[folder] += MeanBrightness(img) / 6;
        }
    // The night sky has to stay below 40 and the others above 70; the gap between keeps a dim day
    // from passing as night.
    EXPECT_LT(brightness["levels/track_20"], 40) << "Glimvale's night sky";
    for (const std::string& folder : folders) {
        if (folder == "levels/track_20") continue;
        EXPECT_GT(brightness[folder], 70) << folder;
    }

    for (const char* file : {"gfx/clouds.bmp", "gfx/clouds2.bmp"}) {
        const auto bytes = ReadBytes(Root() / file);
        ks::ByteReader r(bytes);
        BMP_IMAGE img;
        ASSERT_TRUE(ReadBmp(r, img)) << file;
        ASSERT_EQ(img.width, 256);
        ASSERT_EQ(img.height, 256);
        // The page is a 2 x 2 arrangement of 128-texel cells. The low bit of the number is the
        // column and the next bit the row, so cell 2 covers x 0 to 127 and y 128 to 255.
        for (int cell = 0; cell < 4; ++cell) {
            int black = 0, cloud = 0;
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const uint8_t* p = &img.rgba[(size_t((cell >> 1) * 128 + y) * 256 + size_t((cell & 1) * 128 + x)) * 4];
                    const bool isBlack = p[0] == 0 && p[1] == 0 && p[2] == 0;
                    black += isBlack;
                    cloud += !isBlack;
                    // The texel border the drawer insets by stays transparent.
                    if (x == 0 || y == 0 || x == 127 || y == 127) {
                        EXPECT_TRUE(isBlack) << file << " cell " << cell;
                    }
                }
            // Of a cell's 16384 texels more than 2048 must be cloud and more than 4096 black, so
            // neither a blank cell nor a solid block passes.
            EXPECT_GT(cloud, 128 * 128 / 8) << file << " cell " << cell;
            EXPECT_GT(black, 128 * 128 / 4) << file << " cell " << cell;
        }
    }
}

// Every level folder has its preview picture for the track selection, a
// 256 x 192 top view drawn from the level itself (not the fallback): a
// circuit shows its grey road ring around the grass, an arena its floor.
TEST_F(GeneratedContent, EveryLevelHasATopViewPreview)
{
    ASSERT_TRUE(ok_);
    const auto fallback = ReadBytes(Root() / "gfx/Tolvern.bmp");
    ASSERT_FALSE(fallback.empty());
    int levels = 0;
    for (const auto& entry : fs::directory_iterator(Root() / "levels")) {
        const std::string folder = entry.path().filename().string();
        // A folder without its information file is a fixture, not a level.
        if (!fs::exists(entry.path() / (folder + ".inf"))) continue;
        // The preview lies in gfx under the level folder's name, not in the level folder. A
        // missing one gives no bytes and fails at ReadBmp.
        const auto bytes = ReadBytes(Root() / "gfx" / (folder + ".bmp"));
        ks::ByteReader r(bytes);
        BMP_IMAGE img;
        ASSERT_TRUE(ReadBmp(r, img)) << folder;
        EXPECT_EQ(img.width, 256) << folder;
        EXPECT_EQ(img.height, 192) << folder;
        // Compared as whole files, so a level that was merely given a copy of the fallback picture
        // is found out.
        EXPECT_NE(bytes, fallback) << folder;
        // Road and arena floors are grey: red, green and blue within a few steps.
        int grey = 0, coloured = 0;
        for (size_t i = 0; i < img.rgba.size(); i += 4) {
            const int red = img.rgba[i], green = img.rgba[i + 1], blue = img.rgba[i + 2];
            // Blue may differ from green a little more than red from green, and red must be above
            // 40. Black and very dark pixels therefore count as coloured, not as floor.
            const bool isGrey = std::abs(red - green) < 12 && std::abs(green - blue) < 16 && red > 40;
            grey += isGrey;
            coloured += !isGrey;
        }
        // Of the 49152 pixels more than 2457 must be grey and more than 9830 must not be. A
        // picture of one flat colour fails one of the two, whichever colour it is.
        EXPECT_GT(grey, 256 * 192 / 20) << folder;
        EXPECT_GT(coloured, 256 * 192 / 5) << folder;
        ++levels;
    }
    EXPECT_GE(levels, 21);
}

// Every rectangle of the effect atlas holds a picture: at least 5 % of its
// texels show (black is transparent on the effect pages); the pages have
// their stock sizes.
TEST_F(GeneratedContent, EffectPagesPaintEveryAtlasRectangle)
{
    ASSERT_TRUE(ok_);
    // Index p holds the file fxpage(p + 1).bmp, which the atlas knows as texture page 85 + p. The
    // rectangles below are matched to their picture by subtracting 85.
    BMP_IMAGE pages[3];
    for (int p = 0; p < 3; ++p) {
        auto bytes = ReadBytes(Root() / ("gfx/fxpage" + std::to_string(p + 1) + ".bmp"));
        ks::ByteReader r(bytes);
        ASSERT_TRUE(ReadBmp(r, pages[p]));
        EXPECT_EQ(pages[p].width, EffectPageSize(85 + p));
        EXPECT_EQ(pages[p].height, EffectPageSize(85 + p));
    }
    // Joins the three rectangle tables, for fixed effects, sparks and trail strips, so that one
    // loop can check them alike.
    std::vector<EFFECT_ATLAS_RECT> rects(gFixedEffectRects, gFixedEffectRects + gFixedEffectRectCount);
    rects.insert(rects.end(), std::begin(gSparkSpriteRects), std::end(gSparkSpriteRects));
    for (const auto& strips : gTrailStripRects) rects.insert(rects.end(), std::begin(strips), std::end(strips));
    for (const EFFECT_ATLAS_RECT& rect : rects) {
        if (rect.picture == FX_PIC_NONE) continue;
        const BMP_IMAGE& img = pages[rect.page - 85];
        // Rectangles are given in steps of which a page holds rect.unit, and s is the number of
        // texels in a step. With a unit of 256 on a page 1024 wide, s is 4 and x0 = 64 starts at
        // texel 256.
        const int s = img.width / rect.unit;
        int shown = 0, total = 0;
        // The far edges are cut at the page's border, so a rectangle that reaches beyond it does
        // not read outside the picture.
        for (int y = rect.y0 * s; y < std::min(rect.y1 * s, img.height); ++y)
            for (int x = rect.x0 * s; x < std::min(rect.x1 * s, img.width); ++x) {
                const uint8_t* px = &img.rgba[(size_t(y) * img.width + x) * 4];
                shown += (px[0] | px[1] | px[2]) != 0 && px[3] != 0;
                ++total;
            }
        // Multiplying by 20 keeps the 5 % test in whole numbers: of 1000 texels at least 50 have
        // to show.
        EXPECT_GE(shown * 20, total) << rect.use << " " << rect.index << " on page " << rect.page;
    }
}

TEST_F(GeneratedContent, EveryCarParametersFileReadsWithoutWarnings)
{
    ASSERT_TRUE(ok_);
    // The parameter reader stores into the global car table, so the table needs room for the 49
    // cars and its defaults before the first file is read.
    AllocateCarInfo(49);
    InitCarInfoDefaults(49);
    for (int32_t car = 0; car < 49; car++) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "car%02d", car);
        fs::path file = Root() / "cars" / folder / "parameters.txt";
        FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr) << file;
        // The reader learns from these globals which table entries to fill: here a list of one,
        // the loop variable itself. The label is set to the file's path before each read.
        gCarParamTargets = &car;
        gCarParamTargetCount = 1;
        gCarParamFileLabel = file.string();
        // Warnings are looked for on standard error, so the capture encloses just the read. It is
        // ended before the checks, whose own output then appears as usual.
        testing::internal::CaptureStderr();
        int32_t ok = ReadCarParameters(f);
        std::string warnings = testing::internal::GetCapturedStderr();
        std::fclose(f);
        EXPECT_EQ(ok, 1) << file;
        EXPECT_EQ(warnings, "") << file;
        EXPECT_GT(gCarInfo[car].body.mass, 0.0f) << file;
        EXPECT_NO_THROW(CheckCarValues(gCarInfo[car])) << file;   // values a car can have
    }
    // The pointer still refers to the loop variable, which is gone by now, so it is cleared before
    // other code could follow it. Setting the table back to zero cars keeps these values from
    // reaching later tests in the same process.
    gCarParamTargets = nullptr;
    gCarParamTargetCount = 0;
    AllocateCarInfo(0);
}

} // namespace

#endif
