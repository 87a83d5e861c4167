// Mirror regions: the .rim reader, the widened lookup, malformed files, and
// the files the content generator writes.
#include "scene/mirror_regions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/vector3.h"
#include "scene/mirror_region_file_format.h"
#include "generated_content.h"
#include "test_support.h"

namespace {

// The y range is the same in each record, since the tests tell regions apart by x, z and height
// alone. Their lookup points all use y = 0, well inside -500..500.
MIRROR_REGION_RECORD Region(float xmin, float xmax, float zmin, float zmax, float height)
{
    // The empty braces zero head, gap and tail too, so FileBytes gives the same bytes for the same
    // arguments and a test sets just the odd bytes it cares about.
    MIRROR_REGION_RECORD r{};
    r.xmin = xmin; r.xmax = xmax;
    r.ymin = -500; r.ymax = 500;
    r.zmin = zmin; r.zmax = zmax;
    r.height = height;
    return r;
}

std::string FileBytes(const std::vector<MIRROR_REGION_RECORD>& regions)
{
    ks::ByteWriter w;
    WriteMirrorRegionFile(w, regions);
    return std::string(w.bytes.begin(), w.bytes.end());
}

int32_t LoadBytes(const std::string& bytes)
{
    // The name is passed on because the malformed-file test looks for "t.rim" in the printed line.
    return LoadMirrorRegionsFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "t.rim");
}

class SceneMirrorRegions : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The loader and the lookup work on these globals, so what one test loaded would otherwise
        // still be found by the next.
        gMirrorRegions.clear();
        gMirrorHeight = 0.0f;
    }
};

TEST_F(SceneMirrorRegions, RecordsRoundTripWithTheirUnreadBytes)
{
    MIRROR_REGION_RECORD a = Region(1, 2, 3, 4, 5);
    // Distinct values from 1 to 20 make a dropped or shifted byte show up when the two files are
    // compared.
    for (int i = 0; i < 20; ++i) a.head[i] = uint8_t(i + 1);
    a.gap[2] = 7;
    a.tail[39] = 9;
    const std::string bytes = FileBytes({a, Region(-1, 0, -2, 0, -3)});
    // A two-byte count and two records of 92 bytes, 186 in all.
    ASSERT_EQ(bytes.size(), 2u + 2 * 92);
    ks::ByteReader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<MIRROR_REGION_RECORD> back;
    ASSERT_TRUE(ReadMirrorRegionFile(r, back));
    ASSERT_EQ(back.size(), 2u);
    // Comparing the rewritten file covers the head, gap and tail bytes, which no lookup result
    // would reveal.
    EXPECT_EQ(FileBytes(back), bytes);
    EXPECT_FLOAT_EQ(back[0].height, 5.0f);
    EXPECT_FLOAT_EQ(back[1].zmin, -2.0f);
}

TEST_F(SceneMirrorRegions, LookupIsWidenedInclusiveAndFirstRegionWins)
{
    // Region 0 and region 1 overlap on x 1000..1200; region 1 is listed later.
    ASSERT_EQ(LoadBytes(FileBytes({Region(0, 1000, 0, 1000, -50), Region(800, 3000, 0, 1000, -80)})), 1);
    // Loading widens each side by 200: x 0..1000 becomes -200..1200, and region 1's 800..3000
    // becomes 600..3200. The cases below probe those edges, with 3200 still inside and 3200.5
    // outside.
    ASSERT_EQ(gMirrorRegions.size(), 2u);
    EXPECT_FLOAT_EQ(gMirrorRegions[0].xmin, -200.0f);
    EXPECT_FLOAT_EQ(gMirrorRegions[0].xmax, 1200.0f);
    EXPECT_FLOAT_EQ(gMirrorRegions[0].zmax, 1200.0f);

    const struct {
        VECTOR3 point;
        int32_t found;
        float height;   // gMirrorHeight afterwards
    } cases[] = {
        {{500, 0, 500}, 1, -50},          // inside region 0
        {{3100, 0, 500}, 1, -80},         // only region 1 (widened)
        {{1200, 0, 500}, 1, -50},         // region 0's widened edge, also inside region 1: the first wins
        {{-200, 0, -200}, 1, -50},        // the widened corner is inside
        {{3200.5f, 0, 500}, 0, -50},      // a miss keeps the last height
        {{500, 0, 1200.5f}, 0, -50},
        {{3200, 0, -200}, 1, -80},
    };
    gMirrorHeight = 0.0f;
    // The order of the cases matters. A miss must leave gMirrorHeight alone, so its expected
    // height is the one set by the last hit before it.
    for (const auto& c : cases) {
        EXPECT_EQ(FindMirrorHeight(&c.point), c.found) << c.point.x << ", " << c.point.z;
        EXPECT_FLOAT_EQ(gMirrorHeight, c.height) << c.point.x << ", " << c.point.z;
    }
}

TEST_F(SceneMirrorRegions, MalformedFilesGiveNoRegionsAndALine)
{
    const std::string one = FileBytes({Region(0, 10, 0, 10, 0)});
    // Two whole records follow the count, so its sign is the only thing wrong with this file.
    std::string negative = FileBytes({Region(0, 10, 0, 10, 0), Region(0, 10, 0, 10, 0)});
    negative[0] = char(0xFE);
    negative[1] = char(0xFF);   // -2
    std::string twoButOne = one;
    // The count is stored low byte first, so this declares two records while the bytes of one
    // follow.
    twoButOne[0] = 2;
    const struct {
        const char* name;
        std::string bytes;
        int32_t result;
        size_t regions;
        bool message;
    } cases[] = {
        {"count 0", FileBytes({}), 1, 0, false},
        {"one region", one, 1, 1, false},
        {"trailing bytes ignored", one + "xyz", 1, 1, false},
        {"negative count", negative, 0, 0, true},
        {"two declared, one present", twoButOne, 0, 0, true},
        {"record cut short", one.substr(0, one.size() - 1), 0, 0, true},
        {"one byte", std::string(1, '\0'), 0, 0, true},
        {"empty", std::string(), 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gMirrorRegions = {{0, 1, 0, 1, 5}};   // a previous level's regions never survive
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadBytes(c.bytes), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(gMirrorRegions.size(), c.regions);
        // Compared as a yes or no, so a line printed for a good file fails the test just as a
        // missing one does for a bad file.
        EXPECT_EQ(err.find("Mirror regions ignored: t.rim") != std::string::npos, c.message) << err;
    }
}

TEST_F(SceneMirrorRegions, MissingFileIsSilent)
{
    kstest::ScratchDir dir;
    kstest::ScopedCurrentDir cwd(dir.path());
    // A good file is loaded first so that the missing one has a region to clear. The load also
    // shows that a path with a drive letter and backslashes finds the file under the current
    // directory.
    dir.write("levels/a/a.rim", FileBytes({Region(0, 10, 0, 10, 3)}));
    EXPECT_EQ(LoadMirrorRegions("D:\\levels\\a\\a.rim"), 1);
    EXPECT_EQ(gMirrorRegions.size(), 1u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadMirrorRegions("levels/b/b.rim"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(gMirrorRegions.empty());
}

#ifdef KESTRUNE_CONTENT_TOOL
TEST_F(SceneMirrorRegions, GeneratedLevelsReadBack)
{
    kstest::ScratchDir dir;
    ASSERT_TRUE(kstest::MakeGeneratedContentView(dir.path()));
    kstest::ScopedCurrentDir cwd(dir.path());

    // The intro field's polished disc and Tin Bowl's metal floor, both at floor height.
    const struct {
        const char* file;
        VECTOR3 inside;
        VECTOR3 outside;
    } levels[] = {
        {"levels/intro/intro.rim", {0, 0, 0}, {4000, 0, 0}},
        {"levels/track_17/track_17.rim", {0, 0, 0}, {4500, 0, 0}},
    };
    for (const auto& l : levels) {
        SCOPED_TRACE(l.file);
        ASSERT_EQ(LoadMirrorRegions(l.file), 1);
        ASSERT_FALSE(gMirrorRegions.empty());
        // A value other than the expected 0 shows that the lookup really wrote the height.
        gMirrorHeight = 99.0f;
        EXPECT_EQ(FindMirrorHeight(&l.inside), 1);
        EXPECT_FLOAT_EQ(gMirrorHeight, 0.0f);
        EXPECT_EQ(FindMirrorHeight(&l.outside), 0);
    }
}
#endif

} // namespace
