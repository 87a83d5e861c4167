// The editor's geometry build on a small theme: module faces and their skins,
// skirts, the room fitted to the grid, ceiling tiles and the removal of
// back-to-back collision faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor_assets.h"
#include "editor/track_geometry.h"
#include "editor/theme_fixture.h"

namespace {

using namespace ks_editor;

// Puts a small theme into the global gEditorAssets for the length of one test, so a test may
// change a skin or append groups and modules without the next test seeing it.
class TrackGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old assets are moved out, not copied, so gEditorAssets needs its new contents before
        // a build reads it. TearDown moves the old ones back even when an ASSERT has ended the
        // test early.
        saved_ = std::move(gEditorAssets);
        gEditorAssets = kstest::SmallEditorTheme();
    }
    void TearDown() override { gEditorAssets = std::move(saved_); }
    EditorAssets saved_;
};

// The UVs go round with the corners, (0, 0), (1, 0), (1, 1), (0, 1), so u grows from a to b and v
// from b to c. The tests pass page -1 for an untextured face.
Face Quad(VECTOR3 a, VECTOR3 b, VECTOR3 c, VECTOR3 d, int32_t page)
{
    Face f;
    f.count = 4;
    f.positions[0] = a;
    f.positions[1] = b;
    f.positions[2] = c;
    f.positions[3] = d;
    f.texturePage = page;
    for (int i = 0; i < 4; ++i) {
        f.colours[i] = 0xff808080u;
        f.uvs[i][0] = (i == 1 || i == 2) ? 1.0f : 0.0f;
        f.uvs[i][1] = i >= 2 ? 1.0f : 0.0f;
    }
    return f;
}

// Turns the winding round: a, b, c, d becomes d, c, b, a. Colours and UVs stay at their index, so
// a point ends up with the UV of another corner.
Face Reversed(const Face& f)
{
    Face r = f;
    for (int i = 0; i < 4; ++i) r.positions[i] = f.positions[3 - i];
    return r;
}

// Floats are compared exactly, so this suits faces that should come through untouched. The four
// slots are compared whatever the count is, and a failed ASSERT leaves this helper but not the
// calling test.
void ExpectSameFace(const Face& a, const Face& b)
{
    ASSERT_EQ(a.count, b.count);
    EXPECT_EQ(a.texturePage, b.texturePage);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(a.positions[n].x, b.positions[n].x) << n;
        EXPECT_EQ(a.positions[n].y, b.positions[n].y) << n;
        EXPECT_EQ(a.positions[n].z, b.positions[n].z) << n;
        EXPECT_EQ(a.uvs[n][0], b.uvs[n][0]) << n;
        EXPECT_EQ(a.uvs[n][1], b.uvs[n][1]) << n;
        EXPECT_EQ(a.colours[n], b.colours[n]) << n;
    }
}

TEST_F(TrackGeometry, RaisedModulesGetSkirtsGreyByHeight)
{
    struct Case { int32_t elevation; size_t faces; uint32_t upper; };
    // The skirt's upper edge brightens by 0x40 for 8 steps of elevation over the 0x40 at its foot:
    // 8 gives 0x80, 16 gives 0xc0. At elevation 0 there is no skirt, so that row's upper colour is
    // not read.
    for (const Case& c : {Case{0, 1, 0}, Case{8, 5, 0xff808080u}, Case{16, 5, 0xffc0c0c0u}}) {
        SCOPED_TRACE(c.elevation);
        const std::vector<Face> faces = BuildModuleFaces(gEditorAssets, EditorCell{1, 1, c.elevation}, 2, 3, false, true);
        ASSERT_EQ(faces.size(), c.faces);
        // Face 0 is the unit itself and the four skirts follow it. Corners 0 and 1 are on the
        // raised edge and corner 2 is on the ground; up is negative y, so elevation 8 puts the
        // edge at -1000.
        for (size_t i = 1; i < faces.size(); ++i) {
            EXPECT_EQ(faces[i].count, 4);
            EXPECT_EQ(faces[i].colours[0], c.upper);
            EXPECT_EQ(faces[i].colours[1], c.upper);
            EXPECT_EQ(faces[i].colours[2], 0xff404040u);
            EXPECT_EQ(faces[i].positions[0].y, -125.0f * float(c.elevation));
            EXPECT_EQ(faces[i].positions[2].y, 0.0f);
        }
        // Without skirts a raised module is its unit alone.
        EXPECT_EQ(BuildModuleFaces(gEditorAssets, EditorCell{1, 1, c.elevation}, 2, 3, false, false).size(), 1u);
    }
}

TEST_F(TrackGeometry, ModuleFacesTakeVertexOrderAndSkinUvs)
{
    struct Case { uint8_t page; uint8_t uvRotation; int32_t wantPage; float uv[4][2]; };
    // The UV list is (0, 0), (1, 0), (1, 1), (0, 1). The page byte counts from 1, so 1 wants page
    // 0 and 0x80 | 3 wants page 2, its top bit turning the walk round. In the second row p = 2
    // gives 7 mod 4 = 3, entry (0, 1), which is the first pair.
    const Case cases[] = {
        // Vertex n is the polygon's (2, 1, 0, 3)[n]; forward list from entry 0.
        {1, 0, 0, {{1, 1}, {1, 0}, {0, 0}, {0, 1}}},
        // Walked backwards from entry 1: ((1 + 3 p) mod 4) for p = 2, 1, 0, 3.
        {0x80 | 3, 1, 2, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.page));
        gEditorAssets.units[0].skins[0] = UnitSkin{c.page, 0, c.uvRotation};
        const std::vector<Face> faces = BuildModuleFaces(gEditorAssets, EditorCell{1, 0, 0}, 2, 3, false, true);
        ASSERT_EQ(faces.size(), 1u);
        // The positions wanted are the same for both rows: a skin changes the page and the UVs but
        // not the vertex order. The cell's centre is (2000, 3000), to which the polygon's own
        // offsets are added.
        const Face& f = faces[0];
        EXPECT_EQ(f.texturePage, c.wantPage);
        EXPECT_EQ(f.positions[0].x, 2300.0f);   // polygon vertex 2 (300, 0, 500) at cell (2, 3)
        EXPECT_EQ(f.positions[0].z, 3500.0f);
        EXPECT_EQ(f.positions[2].x, 1700.0f);   // polygon vertex 0 (-300, 0, -500)
        EXPECT_EQ(f.positions[2].z, 2500.0f);
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(f.uvs[n][0], c.uv[n][0]) << n;
            EXPECT_EQ(f.uvs[n][1], c.uv[n][1]) << n;
        }
    }
    // The collision build takes mesh 2, untextured, grey.
    const std::vector<Face> hull = BuildModuleFaces(gEditorAssets, EditorCell{1, 0, 4}, 0, 0, true, false);
    // The skin left on the unit by the loop does not reach the hull. Elevation 4 lifts it to -125
    // · 4 = -500.
    ASSERT_EQ(hull.size(), 1u);
    EXPECT_EQ(hull[0].texturePage, -1);
    EXPECT_EQ(hull[0].colours[0], 0xffc0c0c0u);
    EXPECT_EQ(hull[0].positions[0].y, -500.0f);
}

TEST_F(TrackGeometry, SixteenBySixteenKeepsTheRoom)
{
    EditorTrack track;
    for (bool collision : {false, true}) {
        SCOPED_TRACE(collision);
        const FaceGroups groups = BuildTrackFaces(track, collision);
        // One group per cell, 16 · 16 = 256, and then the room. The small theme has no ceiling of
        // its own, so no tile groups follow and back() is the room.
        ASSERT_EQ(groups.size(), 257u);
        const std::vector<Face>& room = collision ? gEditorAssets.roomCollisionFaces : gEditorAssets.sceneryGroups[0];
        ASSERT_EQ(groups.back().size(), room.size());
        for (size_t i = 0; i < room.size(); ++i) ExpectSameFace(groups.back()[i], room[i]);
        // Every empty cell gets the cell tiles; the collision build a floor square too.
        EXPECT_EQ(groups[17].size(), collision ? 2u : 1u);
        // Group 17 is cell (1, 1), as 17 = 1 · 16 + 1. Its centre is at 1000 and its tile begins
        // half a cell before that.
        EXPECT_EQ(groups[17][0].positions[0].x, 1000.0f - 500.0f);
        EXPECT_EQ(groups[17][0].positions[0].z, 1000.0f - 500.0f);
    }
}

TEST_F(TrackGeometry, WideGridsRetileTexturedWalls)
{
    const Face wall = Quad({0, 0, 16000}, {4000, 0, 16000}, {4000, -1000, 16000}, {0, -1000, 16000}, 0);
    EditorTrack track;
    track.width = 32;
    // Cells are centred on multiples of 1000, so the grid begins at -500 and the room is scaled
    // about that edge: x becomes (x + 500) · 32 / 16 - 500. The wall 0..4000 turns into 500..8500,
    // which holds two pieces of the old length.
    const std::vector<Face> pieces = FitRoomFaces(track, {wall}, false, false);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].positions[0].x, 500.0f);
    EXPECT_EQ(pieces[0].positions[1].x, 4500.0f);
    EXPECT_EQ(pieces[1].positions[0].x, 4500.0f);
    EXPECT_EQ(pieces[1].positions[1].x, 8500.0f);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(pieces[1].uvs[n][0], pieces[0].uvs[n][0]) << n;
        EXPECT_EQ(pieces[1].uvs[n][1], pieces[0].uvs[n][1]) << n;
        EXPECT_EQ(pieces[0].uvs[n][0], wall.uvs[n][0]) << n;
        // The height is still 16, so nothing moves in z.
        EXPECT_EQ(pieces[0].positions[n].z, 16000.0f);
    }
    // The collision build stretches it instead; an untextured wall too.
    for (const auto& [collision, page] : {std::pair{true, 0}, std::pair{false, -1}}) {
        Face f = wall;
        f.texturePage = page;
        const std::vector<Face> stretched = FitRoomFaces(track, {f}, false, collision);
        ASSERT_EQ(stretched.size(), 1u);
        EXPECT_EQ(stretched[0].positions[1].x, 8500.0f);
        EXPECT_EQ(stretched[0].uvs[1][0], 1.0f);
    }
    // A half-length piece halves its UV span.
    track.width = 24;
    const std::vector<Face> uneven = FitRoomFaces(track, {wall}, false, false);
    ASSERT_EQ(uneven.size(), 2u);   // 250..6250: 4000 and 2000
    EXPECT_EQ(uneven[1].positions[1].x, 6250.0f);
    // The second piece has 2000 of the full 4000 units, so u stops at 0.5 and the texture keeps
    // its scale.
    EXPECT_FLOAT_EQ(uneven[1].uvs[1][0], 0.5f);
    EXPECT_EQ(uneven[1].uvs[0][0], 0.0f);
}

TEST_F(TrackGeometry, SmallGridsMoveWallsAndDimThem)
{
    const Face wall = Quad({-600, 0, 3000}, {-600, 0, 5000}, {-600, -1000, 5000}, {-600, -1000, 3000}, -1);
    EditorTrack track;
    track.width = 4;
    track.height = 16;
    // Below 16 cells walls are shifted, not scaled, and those before the grid's near edge at -500
    // stay where they are.
    const std::vector<Face> left = FitRoomFaces(track, {wall}, false, false);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].positions[0].x, -600.0f);           // the left wall stays in x
    EXPECT_EQ(left[0].colours[0], 0xff808080u);           // 100 units past the edge: no fade
    Face far = wall;
    for (VECTOR3& p : far.positions) p.x = 17000.0f;
    const std::vector<Face> right = FitRoomFaces(track, {far}, false, false);
    EXPECT_EQ(right[0].positions[0].x, 5000.0f);         // 17000 + (4 - 16) 1000
    // The far edge of 4 cells is at 3500, so the wall at 5000 is 1500 beyond it. 128 · 0.627451 is
    // 80.3, stored as 0x50; alpha stays 0xff.
    EXPECT_EQ(right[0].colours[0], 0xff505050u);         // 1500 past the edge: 0x80 times 0.627451
}

TEST_F(TrackGeometry, CeilingTilesCoverTheGrid)
{
    Face ceiling = Quad({7000, -3000, 7000}, {9000, -3000, 7000}, {9000, -3000, 9000}, {7000, -3000, 9000}, -1);
    gEditorAssets.sceneryGroups.push_back({ceiling});
    gEditorAssets.sceneryGroups.push_back({ceiling});   // a second ceiling group is dropped
    struct Case { int32_t w, h; size_t tiles; };
    // The grid takes one tile for each 4 whole cells along a side, but at least one: 9 x 13 gives
    // 2 · 3 = 6, and 1 x 1 still gets its single tile.
    for (const Case& c : {Case{1, 1, 1}, Case{9, 13, 6}, Case{16, 16, 16}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EditorTrack track;
        track.width = c.w;
        track.height = c.h;
        const FaceGroups groups = BuildTrackFaces(track, false);
        const size_t cells = size_t(c.w * c.h);
        ASSERT_EQ(groups.size(), cells + 1 + c.tiles);
        const Face& first = groups[cells + 1][0];
        const int32_t nx = std::max(1, c.w / 4), nz = std::max(1, c.h / 4);
        // Each tile is centred in an equal share of the grid, and the ceiling reaches 1000 units
        // either side of its centre. For 9 cells in 2 shares the centre is 2250 - 500 = 1750 and
        // the corner 750.
        EXPECT_FLOAT_EQ(first.positions[0].x, 0.5f * 1000.0f * float(c.w) / float(nx) - 500.0f - 1000.0f);
        EXPECT_FLOAT_EQ(first.positions[0].z, 0.5f * 1000.0f * float(c.h) / float(nz) - 500.0f - 1000.0f);
        EXPECT_EQ(first.positions[0].y, -3000.0f);
    }
}

TEST_F(TrackGeometry, ModulesOutsideTheTrackFail)
{
    TrackModule wide;
    // The second placement reaches one cell further in x, so the module needs a track at least two
    // cells wide.
    wide.placements = {UnitPlacement{0, 0, 0, 0, 0}, UnitPlacement{0, 0, 1, 0, 0}};
    gEditorAssets.modules.push_back(wide);
    EditorTrack track;
    track.width = 1;
    track.height = 1;
    track.Cell(0, 0) = EditorCell{2, 0, 0};
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well.
    try {
        BuildTrackFaces(track, false);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Module extends outside the track.");
    }
    track.width = 2;
    // The track now has two cells but gives one group for both: the cell that the module covers
    // adds none of its own.
    EXPECT_EQ(BuildTrackFaces(track, true).size(), 2u);   // the module and the room
}

TEST(TrackGeometryFaces, BackToBackPairsVanish)
{
    const Face a = Quad({0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}, -1);
    const Face b = Reversed(a);
    Face nearly = b;
    nearly.positions[0].x += 0.04f;   // rounds to the same tenth
    Face other = a;
    for (VECTOR3& p : other.positions) p.y = -10.0f;
    struct Case { std::vector<Face> in; std::vector<size_t> kept; };
    // One face cancels one opposite face, and faces of the same winding do not cancel. In {a, a,
    // b} the b takes one a with it and one is left; survivors keep their order. UVs play no part,
    // since Reversed leaves them on other corners.
    const Case cases[] = {
        {{a, b}, {}},
        {{a, a, b}, {1}},
        {{a, a}, {0, 1}},
        {{other, a, nearly}, {0}},
        {{a, other, b, b}, {1, 3}},
    };
    for (const Case& c : cases) {
        std::vector<Face> faces = c.in;
        RemoveBackToBackFaces(faces);
        ASSERT_EQ(faces.size(), c.kept.size());
        for (size_t i = 0; i < faces.size(); ++i) ExpectSameFace(faces[i], c.in[c.kept[i]]);
    }
}

TEST(TrackGeometryFaces, PlaneNormal)
{
    // The normal is (a - b) x (c - b): (0, 0, 1) x (1, 0, 0) = (0, 1, 0). Swapping the outer two
    // points would flip its sign.
    const VECTOR3 n = PlaneNormal({0, 0, 1}, {0, 0, 0}, {1, 0, 0});
    EXPECT_FLOAT_EQ(n.y, 1.0f);
    // Three points on a line span no plane. The result must be an exact zero vector, not the NaN
    // that dividing by a zero length would give.
    const VECTOR3 z = PlaneNormal({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
}

} // namespace
