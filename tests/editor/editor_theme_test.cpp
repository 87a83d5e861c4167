// The editor theme reader on the generated theme and on damaged copies of a
// small one, one per message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

#include "editor/editor_assets.h"
#include "editor/module_catalogue.h"
#include "editor/theme_file.h"
#include "editor/theme_fixture.h"
#include "generated_content.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace ks_editor;

namespace {

// Built from the iterators, so zero bytes in the data are kept; a C string constructor would stop
// at the first one.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Loads the theme and room bytes through the file reader, from a scratch folder.
std::string LoadMessage(const std::vector<uint8_t>& theme, const std::vector<uint8_t>* room)
{
    // A new folder for each call, so a room file from one case can't be found by the next.
    kstest::ScratchDir dir;
    const fs::path path = dir.write("edit/trackunit.qtu", Bytes(theme));
    // A null room leaves the file out. LoadEditorAssets is given the theme's path alone, so the
    // room has to lie beside it under this name.
    if (room) dir.write("edit/reference-room.bin", Bytes(*room));
    try {
        // The loaded assets are dropped, as the callers compare messages. An exception of another
        // type is not caught below and fails the test.
        LoadEditorAssets(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Writes the low byte first, the order the theme's 16-bit fields use: 8193 is 0x2001 and becomes
// 0x01, 0x20. The caller must keep at + 1 inside the buffer.
void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Copies the four bytes as they lie in memory, which works at any offset, aligned or not.
void PutF32(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }

// Turns a module-local point by r quarter turns: (u, v) -> (v, -u) per turn.
VECTOR3 Turn(VECTOR3 p, int r)
{
    // Traced for (0, 0, -500): one turn gives (-500, 0, 0) and two give (0, 0, 500), the opposite
    // edge of the cell. Height is untouched. Zeros may come out negative, which still compare
    // equal to 0.
    for (int i = 0; i < r; ++i) p = {p.z, p.y, -p.x};
    return p;
}

// Cells are 1000 wide and centred on multiples of 1000, so an edge midpoint has one coordinate
// half a cell off and the other on a multiple. (0, 0, -500) passes; the centre (0, 0, 0) and the
// corner (500, 0, 500) fail. Height must be a multiple of 125 at or above the ground, where up is
// negative y. The exact comparisons work because whole numbers of this size have exact float
// values.
bool OnCellEdgeMidpoint(VECTOR3 p)
{
    // fmod keeps the sign of its first argument, so -1500 gives -500; fabs makes both sides of a
    // cell look alike.
    auto rem = [](float v) { return std::fabs(std::fmod(v, 1000.0f)); };
    const bool xEdge = rem(p.x) == 500.0f && rem(p.z) == 0.0f;
    const bool zEdge = rem(p.z) == 500.0f && rem(p.x) == 0.0f;
    return (xEdge || zEdge) && p.y <= 0.0f && std::fmod(p.y, 125.0f) == 0.0f;
}

} // namespace

// Checks the generated theme as a whole, from the counts and the two first modules to each
// module's drawing and route ends, and last that a bitmap exists for every texture page in use.
TEST(EditorTheme, GeneratedThemeLoadsAsTheEditorNeedsIt)
{
    const fs::path root = kstest::GeneratedContent();
    ASSERT_FALSE(root.empty());
    const EditorAssets a = LoadEditorAssets(root / "edit/trackunit.qtu");
    ASSERT_EQ(a.modules.size(), size_t(kModuleIdCount));
    // The floor tile and the collision faces are kept apart from the scenery groups, hence the 2:
    // the room needs three groups, so at least one of scenery.
    EXPECT_GE(a.sceneryGroups.size() + 2, 3u);
    EXPECT_FALSE(a.cellFaces.empty());
    EXPECT_FALSE(a.roomCollisionFaces.empty());
    EXPECT_GE(a.fogNear, 0.0f);
    EXPECT_LT(a.fogNear, a.fogFar);
    EXPECT_LE(a.fogFar, 100000.0f);

    // Module 0 is an empty entry, which is why the loop over the modules further down starts at 1.
    EXPECT_TRUE(a.modules[0].placements.empty());
    // Module 1 is a single unit with one straight section, running through the cell's centre from
    // the edge at z = -500 to the one at z = 500.
    ASSERT_EQ(a.modules[1].placements.size(), 1u);
    ASSERT_EQ(a.modules[1].sections.size(), 1u);
    const RouteSection& grid = a.modules[1].sections[0];
    EXPECT_EQ(grid.endA.x, 0.0f);
    EXPECT_EQ(grid.endA.y, 0.0f);
    EXPECT_EQ(grid.endA.z, -500.0f);
    EXPECT_EQ(grid.endB.x, 0.0f);
    EXPECT_EQ(grid.endB.y, 0.0f);
    EXPECT_EQ(grid.endB.z, 500.0f);

    // Every module the palette offers can be driven and is drawn; the ids it
    // does not offer are scenery without sections.
    std::set<int32_t> listed;
    // Gathers the variants of both style defaults in every category. Being a set, it takes an id
    // reached by two routes once.
    for (const ModuleCategory& c : kModuleCategories)
        for (int32_t d : {c.firstStyleDefault, c.secondStyleDefault})
            for (int32_t m : CollectModuleVariants(d)) listed.insert(m);
    for (int32_t id = 1; id < kModuleIdCount; ++id) {
        SCOPED_TRACE("module " + std::to_string(id));
        const TrackModule& m = a.modules[size_t(id)];
        ASSERT_FALSE(m.placements.empty());
        bool drawn = false;
        for (const UnitPlacement& p : m.placements) {
            // Goes from placement to unit to mesh set to mesh. Something in either of the first
            // two meshes of the set counts as drawn, and one such placement is enough for the
            // module.
            const auto& set = a.meshSets[a.units[p.unit].meshSet];
            drawn = drawn || !a.meshes[set[0]].empty() || !a.meshes[set[1]].empty();
        }
        EXPECT_TRUE(drawn);
        if (!listed.count(id)) {
            EXPECT_TRUE(m.sections.empty());
            continue;
        }
        ASSERT_FALSE(m.sections.empty());
        // A module can be placed in four rotations, and its ends must meet a neighbour's in each
        // of them, so every end is checked after 0 to 3 quarter turns.
        for (int r = 0; r < 4; ++r)
            for (const RouteSection& s : m.sections)
                for (VECTOR3 end : {s.endA, s.endB}) {
                    const VECTOR3 e = Turn(end, r);
                    EXPECT_TRUE(OnCellEdgeMidpoint(e)) << "rotation " << r << ": " << e.x << ", " << e.y << ", " << e.z;
                }
    }

    // Pages are numbered in two ways. A skin keeps the page plus one in its low seven bits, with 0
    // for no texture, so 0x88 means page 7. A face keeps the page itself, with a negative value
    // for none. Both are brought to the zero-based form here.
    std::set<int> pages;
    for (const TrackUnit& u : a.units)
        for (const UnitSkin& s : u.skins)
            if ((s.page & 0x7f) != 0) pages.insert((s.page & 0x7f) - 1);
    for (const auto* group : {&a.cellFaces, &a.roomCollisionFaces})
        for (const Face& f : *group)
            if (f.texturePage >= 0) pages.insert(f.texturePage);
    for (const auto& group : a.sceneryGroups)
        for (const Face& f : group)
            if (f.texturePage >= 0) pages.insert(f.texturePage);
    // Without this, a theme that uses no pages would pass the loop below without a single check.
    EXPECT_FALSE(pages.empty());
    for (int p : pages) {
        // File names count from 1, so page 0 is tpage_01.bmp. The fixed "0" suits one-digit
        // numbers, and the loader refuses pages above 7.
        const fs::path page = root / "edit" / ("tpage_0" + std::to_string(p + 1) + ".bmp");
        EXPECT_TRUE(fs::is_regular_file(page)) << page;
    }
}

TEST(EditorTheme, WrittenThemeReadsBackRecordForRecord)
{
    const EditorAssets a = kstest::SmallEditorTheme();
    EditorAssets b;
    // The theme and the room are two separate byte streams that fill the same object, each its own
    // part of it.
    ParseEditorTheme(WriteEditorTheme(a), b);
    ParseEditorRoom(WriteEditorRoom(a), b);
    // Writing the result again and comparing bytes covers the written records without an equality
    // operator for each type. The values checked below are read from b directly, so a reader and a
    // writer that err in the same way don't go unnoticed there.
    EXPECT_EQ(WriteEditorTheme(b), WriteEditorTheme(a));
    EXPECT_EQ(WriteEditorRoom(b), WriteEditorRoom(a));
    // A room of three groups: the floor tile, one scenery group, the collision.
    EXPECT_EQ(b.sceneryGroups.size(), 1u);
    EXPECT_EQ(b.cellFaces.size(), 1u);
    EXPECT_EQ(b.roomCollisionFaces.size(), 1u);
    EXPECT_EQ(b.fogColour, 0x00102030u);
    ASSERT_EQ(b.modules.size(), 2u);
    // at(0) throws if the record list came back empty, which fails the test instead of reading
    // past the end.
    EXPECT_EQ(b.modules[1].firstRecords.at(0)[2], 3);
}

// One way to spoil the small theme. A change in record goes through the writer, so the counts and
// sizes around it stay consistent and the one bad value is what the reader meets. A change in
// bytes is for what has to be altered in the finished files, such as a header field or a cut.
// Either may be null, and with both null the theme is used as made.
struct DamageCase {
    const char* what;
    std::function<void(EditorAssets&)> record;                        // change before writing
    std::function<void(std::vector<uint8_t>&, std::vector<uint8_t>&)> bytes;   // theme, room after writing
    const char* message;   // "" loads
    // Leaves the room file out, to show what is reported without it and that a fault in the theme
    // is reported first.
    bool withoutRoom = false;
};

TEST(EditorTheme, EachDamageGetsItsMessage)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Most limits are tried one step beyond: 65 placements, 33 sections, 129 records. Where the
    // last good value matters, a case that loads stands beside it, as with fog far at 100000 and
    // 100001. Two cases show that bit 15 of a polygon entry is a flag and not part of the index:
    // 0x8000 is polygon 0 and loads, 0x8001 is polygon 1, which the small theme lacks. The page
    // count sits four bytes before the end of the theme, and both 8 and 10 are refused. NaN has
    // its own case because every ordered comparison with it is false, so a test for near >= far
    // alone would let it through.
    const std::vector<DamageCase> cases = {
        {"as made", nullptr, nullptr, ""},
        {"bad magic", nullptr, [](auto& t, auto&) { t[0] = 'X'; }, "Unsupported QTU theme (expected PC version 13)."},
        {"version 12", nullptr, [](auto& t, auto&) { PutU16(t, 4, 12); },
         "Unsupported QTU theme (expected PC version 13)."},
        {"header value 2", nullptr, [](auto& t, auto&) { PutU16(t, 6, 2); },
         "Unsupported QTU theme (expected PC version 13)."},
        {"8193 vertices", nullptr, [](auto& t, auto&) { PutU16(t, 8, 8193); }, "Invalid editor asset count."},
        {"5-vertex polygon", [](EditorAssets& a) { a.polygons[0].push_back(0); }, nullptr, "Invalid editor polygon."},
        {"2-entry UV list", [](EditorAssets& a) { a.polygonUvs[0].resize(2); }, nullptr, "Invalid editor polygon."},
        {"5 colours", [](EditorAssets& a) { a.colourLists[0].push_back(0); }, nullptr, "Invalid editor asset count."},
        {"65 placements", [](EditorAssets& a) { a.modules[1].placements.resize(65); }, nullptr,
         "Invalid editor asset count."},
        {"33 sections", [](EditorAssets& a) { a.modules[1].sections.resize(33); }, nullptr,
         "Invalid editor asset count."},
        {"129 records", [](EditorAssets& a) { a.modules[1].secondRecords.resize(129); }, nullptr,
         "Invalid editor asset count."},
        {"1025 units", [](EditorAssets& a) { a.units.resize(1025, a.units[0]); }, nullptr,
         "Invalid editor asset count."},
        {"513 modules", [](EditorAssets& a) { a.modules.resize(513); }, nullptr, "Invalid editor asset count."},
        {"8 pages", nullptr, [](auto& t, auto&) { PutU16(t, t.size() - 4, 8); }, "Unexpected editor texture pages."},
        {"10 pages", nullptr, [](auto& t, auto&) { PutU16(t, t.size() - 4, 10); }, "Unexpected editor texture pages."},
        {"byte after the end", nullptr, [](auto& t, auto&) { t.push_back(0); }, "Unexpected editor asset data."},
        {"cut in the module table", nullptr, [](auto& t, auto&) { t.resize(t.size() - 4 - 3); },
         "Truncated editor assets."},
        {"cut in the header", nullptr, [](auto& t, auto&) { t.resize(5); }, "Truncated editor assets."},
        {"vertex index 4", [](EditorAssets& a) { a.polygons[0][3] = 4; }, nullptr, "Invalid vertex index."},
        {"UV index 4", [](EditorAssets& a) { a.polygonUvs[0][1] = 4; }, nullptr, "Invalid texture coordinate."},
        {"polygon 1", [](EditorAssets& a) { a.meshes[1][0] = 1; }, nullptr, "Invalid polygon index."},
        {"flagged polygon 0", [](EditorAssets& a) { a.meshes[1][0] = 0x8000; }, nullptr, ""},
        {"flagged polygon 1", [](EditorAssets& a) { a.meshes[1][0] = 0x8001; }, nullptr, "Invalid polygon index."},
        {"mesh set of 2", [](EditorAssets& a) { a.meshSets[0].pop_back(); }, nullptr, "Invalid mesh."},
        {"mesh 3", [](EditorAssets& a) { a.meshSets[0][2] = 3; }, nullptr, "Invalid mesh set."},
        {"mesh set 1", [](EditorAssets& a) { a.units[0].meshSet = 1; }, nullptr, "Invalid unit mesh."},
        {"skin page 0x09", [](EditorAssets& a) { a.units[0].skins[0].page = 0x09; }, nullptr, "Invalid skin."},
        {"skin page 0x88", [](EditorAssets& a) { a.units[0].skins[0].page = 0x88; }, nullptr, ""},
        {"skin UV list 1", [](EditorAssets& a) { a.units[0].skins[0].uvList = 1; }, nullptr, "Invalid skin."},
        {"colour list 1", [](EditorAssets& a) { a.units[0].colourIndices[0] = 1; }, nullptr, "Invalid unit colour."},
        {"bad skin before bad colour",
         [](EditorAssets& a) {
             // Two faults in the same unit: the expected message shows that skins are checked
             // before colours.
             a.units[0].skins[0].page = 0x09;
             a.units[0].colourIndices[0] = 1;
         },
         nullptr, "Invalid skin."},
        {"rotation 4", [](EditorAssets& a) { a.modules[1].placements[0].rotation = 4; }, nullptr,
         "Invalid module instance."},
        {"unit 1", [](EditorAssets& a) { a.modules[1].placements[0].unit = 1; }, nullptr, "Invalid module instance."},
        {"room magic", nullptr, [](auto&, auto& r) { r[7] = '2'; }, "Invalid editor environment."},
        {"2 groups", [](EditorAssets& a) { a.sceneryGroups.clear(); }, nullptr, "Invalid editor environment groups."},
        {"4096 groups", nullptr, [](auto&, auto& r) { r[8] = 0x00; r[9] = 0x10; },
         "Invalid editor environment groups."},
        {"fog near = far", [](EditorAssets& a) { a.fogNear = a.fogFar; }, nullptr, "Invalid editor environment fog."},
        {"fog near NaN", [nan](EditorAssets& a) { a.fogNear = nan; }, nullptr, "Invalid editor environment fog."},
        {"fog far 100001", [](EditorAssets& a) { a.fogFar = 100001; }, nullptr, "Invalid editor environment fog."},
        {"fog far 100000", [](EditorAssets& a) { a.fogFar = 100000; }, nullptr, ""},
        {"fog near -1", nullptr, [](auto&, auto& r) { PutF32(r, 16, -1); }, "Invalid editor environment fog."},
        {"empty group", [](EditorAssets& a) { a.sceneryGroups[0].clear(); }, nullptr, "Invalid editor scenery mesh."},
        {"room page 8", [](EditorAssets& a) { a.sceneryGroups[0][0].texturePage = 8; }, nullptr,
         "Invalid editor scenery face."},
        {"room page -2", [](EditorAssets& a) { a.cellFaces[0].texturePage = -2; }, nullptr,
         "Invalid editor scenery face."},
        {"room page -1", [](EditorAssets& a) { a.sceneryGroups[0][0].texturePage = -1; }, nullptr, ""},
        {"room face of 5", [](EditorAssets& a) { a.roomCollisionFaces[0].count = 5; }, nullptr,
         "Invalid editor scenery face."},
        {"room cut in a face", nullptr, [](auto&, auto& r) { r.resize(r.size() - 1); }, "Truncated editor assets."},
        {"room data after the last group", nullptr, [](auto&, auto& r) { r.push_back(7); }, ""},
        {"no room file", nullptr, nullptr, "Cannot open editor assets.", true},
        {"theme faults before the missing room", [](EditorAssets& a) { a.polygons[0][0] = 9; }, nullptr,
         "Invalid vertex index.", true},
    };
    // Each case goes through the same steps: damage the records, write both files, damage the
    // bytes, load, compare the message.
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so that one damage doesn't carry over into the next.
        EditorAssets a = kstest::SmallEditorTheme();
        // An empty std::function tests as false; calling it would throw std::bad_function_call.
        if (c.record) c.record(a);
        std::vector<uint8_t> theme = WriteEditorTheme(a), room = WriteEditorRoom(a);
        if (c.bytes) c.bytes(theme, room);
        EXPECT_EQ(LoadMessage(theme, c.withoutRoom ? nullptr : &room), c.message);
    }
}

TEST(EditorTheme, MissingThemeFileAndFailedReloadKeepsTheLoadedTheme)
{
    kstest::ScratchDir dir;
    // The inner try checks the text and throws again, so that EXPECT_THROW still sees the
    // exception and its type.
    EXPECT_THROW(
        {
            try {
                LoadEditorAssets(dir / "edit/trackunit.qtu");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Cannot open editor assets.");
                throw;
            }
        },
        std::runtime_error);

    const EditorAssets good = kstest::SmallEditorTheme();
    const fs::path path = dir.write("edit/trackunit.qtu", Bytes(WriteEditorTheme(good)));
    dir.write("edit/reference-room.bin", Bytes(WriteEditorRoom(good)));
    // Takes the shared theme out of the global for the length of the test; the last line puts it
    // back.
    const EditorAssets saved = std::move(gEditorAssets);
    ReloadEditorAssets(path);
    ASSERT_EQ(gEditorAssets.modules.size(), 2u);
    EditorAssets bad = good;
    // Spoils the room alone. The theme file on disk stays good, so the reload gets through the
    // theme before it fails.
    bad.fogNear = bad.fogFar;
    dir.write("edit/reference-room.bin", Bytes(WriteEditorRoom(bad)));
    EXPECT_THROW(ReloadEditorAssets(path), std::runtime_error);
    EXPECT_EQ(gEditorAssets.modules.size(), 2u);
    // The bad room holds fogFar as its near distance, so a reload that parsed straight into the
    // global would leave that value here.
    EXPECT_EQ(gEditorAssets.fogNear, good.fogNear);
    EXPECT_EQ(WriteEditorTheme(gEditorAssets), WriteEditorTheme(good));
    gEditorAssets = saved;
}

// The face build takes a polygon's vertices in the order 2, 1, 0, 3 and its
// normal is (p0 - p1) x (p2 - p1); the generated road must face up (-y) so
// the collision build sees its top side.
TEST(EditorTheme, GeneratedRoadFacesUp)
{
    const fs::path root = kstest::GeneratedContent();
    ASSERT_FALSE(root.empty());
    const EditorAssets a = LoadEditorAssets(root / "edit/trackunit.qtu");
    // Loops over a sample of the modules and looks at the faces of each one that carry a road
    // page.
    for (int32_t module : {1, 155, 105, 111, 3, 48}) {
        SCOPED_TRACE("module " + std::to_string(module));
        int roadFaces = 0;
        for (const UnitPlacement& p : a.modules[size_t(module)].placements) {
            const TrackUnit& unit = a.units[p.unit];
            const auto& mesh = a.meshes[a.meshSets[unit.meshSet][1]];
            // Entry i of the mesh is drawn with skin i, so the walk ends at the shorter of the two
            // lists.
            for (size_t i = 0; i < mesh.size() && i < unit.skins.size(); ++i) {
                const int page = (unit.skins[i].page & 0x7f) - 1;
                if (page != 0 && page != 3 && page != 4) continue;   // the road surfaces
                // Bit 15 is a flag on the entry; the low 15 bits are the index of the polygon.
                const auto& poly = a.polygons[mesh[i] & 0x7fff];
                // Takes the corners in the order of the face build, 2, 1, 0. The fourth corner
                // isn't needed for the normal.
                const VECTOR3 f0 = a.vertices[poly[2]], f1 = a.vertices[poly[1]], f2 = a.vertices[poly[0]];
                const VECTOR3 u{f0.x - f1.x, f0.y - f1.y, f0.z - f1.z}, v{f2.x - f1.x, f2.y - f1.y, f2.z - f1.z};
                // The y part of u x v, which is enough to tell up from down. With u = (1, 0, 0)
                // and v = (0, 0, 1) it is 0 * 0 - 1 * 1 = -1, a face that looks up.
                const float ny = u.z * v.x - u.x * v.z;
                EXPECT_LT(ny, 0.0f) << "polygon " << mesh[i];
                ++roadFaces;
            }
        }
        // A module in which no road page was found would otherwise pass without a check.
        EXPECT_GT(roadFaces, 0);
    }
}
