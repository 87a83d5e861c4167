// Visibility boxes: loading into free slots, the camera and cube lists, masks
// with inclusive bounds, ids outside 0..63 and the tagging of world meshes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "level/visibox_file_format.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "level_test_support.h"
#include "test_support.h"

using namespace lvtest;

namespace {

// Bounds are passed as low and high pairs per axis, x then y then z. The record starts zeroed, so
// whatever the helper does not set goes into the file as zero.
VISIBOX_RECORD Box(uint8_t flags, uint8_t id, float x0, float x1, float y0, float y1, float z0, float z1)
{
    VISIBOX_RECORD b{};
    b.flags = flags;
    b.id = id;
    b.xmin = x0; b.xmax = x1; b.ymin = y0; b.ymax = y1; b.zmin = z0; b.zmax = z1;
    return b;
}

// The slots, the lists and the camera mask are globals that outlive a test, so the fixture empties
// the slots on both sides of it.
class Visiboxes : public ::testing::Test {
protected:
    void SetUp() override { ClearVisiboxes(); }
    void TearDown() override
    {
        // The order matters: the lists are built from the slots and the camera mask from the
        // lists, so clearing the slots alone would leave both describing the boxes of the finished
        // test.
        ClearVisiboxes();
        BuildVisiboxLists();
        UpdateCameraVisiboxMask({0, 0, 0});
    }
    // Writes the records to a scratch file, drops the last cut bytes and loads the rest. The slots
    // are not cleared first, so boxes already there stay and take up room. If the load throws, the
    // lists are not rebuilt.
    void LoadBoxes(const std::vector<VISIBOX_RECORD>& boxes, size_t cut = 0)
    {
        ks::ByteWriter w;
        WriteVisiboxFile(w, boxes);
        auto path = dir_.write("t.vis", std::string(w.bytes.begin(), w.bytes.end() - long(cut)));
        LoadVisiboxes(path.c_str());
        BuildVisiboxLists();
    }
    kstest::ScratchDir dir_;
    LevelGlobalsGuard guard_;
};

TEST_F(Visiboxes, CubeMasksCountTouchingBoxesAndSkipIdsOutsideTheMask)
{
    // Ids 3 and 63 fit a 64-bit mask; 64, 70 and 200 do not. All five still enter the cube list,
    // so an id without a bit costs a box its mask, not its place.
    LoadBoxes({Box(VISIBOX_CUBE, 3, 0, 10, 0, 10, 0, 10), Box(VISIBOX_CUBE, 63, 20, 30, 0, 10, 0, 10),
          Box(VISIBOX_CUBE, 64, 0, 30, 0, 10, 0, 10), Box(VISIBOX_CUBE, 70, 0, 30, 0, 10, 0, 10),
          Box(VISIBOX_CUBE, 200, 0, 30, 0, 10, 0, 10)});
    ASSERT_EQ(gCubeBoxes.count, 5);
    struct Case {
        float box[6];
        uint64_t mask;
    };
    const Case cases[] = {
        {{10, 15, 0, 1, 0, 1}, uint64_t(1) << 3},                           // touches the face x = 10
        {{10, 20, 0, 1, 0, 1}, (uint64_t(1) << 3) | (uint64_t(1) << 63)},  // touches both
        {{11, 19, 0, 1, 0, 1}, 0},                                          // only the id 64/70/200 boxes
        {{5, 6, 11, 12, 5, 6}, 0},                                          // above all of them
    };
    for (const Case& c : cases) EXPECT_EQ(GetVisiboxMask(c.box), c.mask) << c.box[0] << ".." << c.box[1];
    EXPECT_EQ(VisiboxIdMask(64), 0u);
    // 200 - 256 = -56. A plain shift by a negative or too large count is undefined in C++, so the
    // range has to be checked before shifting.
    EXPECT_EQ(VisiboxIdMask(-56), 0u);   // byte 200 read as signed
    EXPECT_EQ(VisiboxIdMask(0), 1u);
}

TEST_F(Visiboxes, NoCubeBoxesMeansNoMask)
{
    // The camera box covers the whole query box, so a mask of 0 shows that camera boxes play no
    // part in the cube test.
    LoadBoxes({Box(VISIBOX_CAMERA, 1, 0, 10, 0, 10, 0, 10)});
    const float box[6] = {0, 10, 0, 10, 0, 10};
    EXPECT_EQ(GetVisiboxMask(box), 0u);
}

TEST_F(Visiboxes, CameraMaskWithInclusiveBoundsAndItsCubeList)
{
    LoadBoxes({Box(VISIBOX_CAMERA, 5, 0, 10, 0, 10, 0, 10), Box(VISIBOX_CUBE, 5, 100, 110, 0, 10, 0, 10),
          Box(VISIBOX_CUBE, 5, 200, 210, 0, 10, 0, 10), Box(VISIBOX_CUBE, 6, 300, 310, 0, 10, 0, 10),
          Box(VISIBOX_CAMERA | VISIBOX_CUBE, 7, 0, 10, 20, 30, 0, 10),
          Box(VISIBOX_CAMERA, 66, 0, 10, 0, 10, 0, 10)});
    // Ids 5, 7 and 66 are camera boxes; 5 twice, 6 and 7 are cube boxes. The box with both flags
    // is counted in both lists.
    EXPECT_EQ(gCameraBoxes.count, 3);
    EXPECT_EQ(gCubeBoxes.count, 4);
    EXPECT_EQ(gCubeBoxesById[5].count, 2);
    EXPECT_EQ(gCubeBoxesById[6].count, 1);
    EXPECT_EQ(gCubeBoxesById[7].count, 1);
    EXPECT_EQ(gCubeBoxesById[8].count, 0);
    EXPECT_EQ(gCubeBoxesById[8].first, nullptr);

    UpdateCameraVisiboxMask({10, 10, 0});   // on a corner of the id 5 and id 66 boxes
    // The id 66 box holds the point too, but has no bit to add.
    EXPECT_EQ(gCameraVisiboxMask, uint64_t(1) << 5);
    // Being inside camera box 5 makes both cube boxes with id 5 visible, in file order. The
    // assertion stops the test before the entries are read if there are fewer.
    ASSERT_EQ(gVisibleCubeBoxCount, 2);
    EXPECT_EQ(gVisibleCubeBoxes[0]->xmin, 100.0f);
    EXPECT_EQ(gVisibleCubeBoxes[1]->xmin, 200.0f);

    UpdateCameraVisiboxMask({5, 25, 5});    // the box that is both
    EXPECT_EQ(gCameraVisiboxMask, uint64_t(1) << 7);
    EXPECT_EQ(gVisibleCubeBoxCount, 1);

    // Just past xmax = 10 of the camera boxes. The mask and the visible count must drop back to
    // nothing instead of keeping the previous result.
    UpdateCameraVisiboxMask({10.01f, 5, 5});
    EXPECT_EQ(gCameraVisiboxMask, 0u);
    EXPECT_EQ(gVisibleCubeBoxCount, 0);
}

TEST_F(Visiboxes, CubeListIsSortedByMask)
{
    // Masks of ids 33 and 40 lie above the low 32 bits, so this order holds only if the full
    // 64-bit masks are compared.
    LoadBoxes({Box(VISIBOX_CUBE, 40, 0, 1, 0, 1, 0, 1), Box(VISIBOX_CUBE, 2, 0, 1, 0, 1, 0, 1),
          Box(VISIBOX_CUBE, 33, 0, 1, 0, 1, 0, 1), Box(VISIBOX_CUBE, 2, 5, 6, 0, 1, 0, 1)});
    const int32_t want[] = {2, 2, 33, 40};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(gCubeBoxes.entries[i].id, want[i]);
    EXPECT_EQ(gCubeBoxes.entries[0].xmin, 0.0f);   // equal masks keep file order
    // Sorting puts equal ids next to each other, which lets the per-id entry be just a pointer to
    // the first box and a count.
    EXPECT_EQ(gCubeBoxesById[2].first, &gCubeBoxes.entries[0]);
}

TEST_F(Visiboxes, LoadingStopsWhenTheSlotsAreFull)
{
    std::vector<VISIBOX_RECORD> boxes(VISIBOX_SLOTS + 10, Box(VISIBOX_CUBE, 1, 0, 1, 0, 1, 0, 1));
    LoadBoxes(boxes);
    EXPECT_EQ(gCubeBoxes.count, VISIBOX_SLOTS);
    EXPECT_EQ(AllocVisibox(), nullptr);
    ClearVisiboxes();
    EXPECT_EQ(AllocVisibox(), &gVisiboxes[0]);
}

TEST_F(Visiboxes, AShortFileIsReportedAndAddsNoBox)
{
    const std::vector<VISIBOX_RECORD> two = {Box(VISIBOX_CUBE, 1, 0, 1, 0, 1, 0, 1), Box(VISIBOX_CUBE, 2, 0, 1, 0, 1, 0, 1)};
    // Cut inside the last record, inside the first, and inside the count.
    for (size_t cut : {size_t(4), size_t(30), size_t(54)}) {
        ClearVisiboxes();
        // The message is expected twice, in the exception and on stderr, so stderr is captured
        // around the load.
        testing::internal::CaptureStderr();
        std::string error;
        try {
            LoadBoxes(two, cut);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        const std::string path = (dir_.path() / "t.vis").string();
        EXPECT_EQ(error, "ERROR: Truncated visibility box file " + path) << cut;
        EXPECT_EQ(printed, "ASSET: ERROR: Truncated visibility box file " + path + "\n") << cut;
        // The first slot is free again, so even a complete record read before the cut is not kept.
        EXPECT_EQ(AllocVisibox(), &gVisiboxes[0]) << cut;
    }
    // A count beyond the free slots needs only the records that fit.
    std::vector<VISIBOX_RECORD> boxes(VISIBOX_SLOTS, Box(VISIBOX_CUBE, 1, 0, 1, 0, 1, 0, 1));
    ClearVisiboxes();
    // Non-zero flags mark a slot as taken. One slot fewer is free than the file has records, so
    // the record cut off below is the one that would not fit anyway.
    gVisiboxes[0].flags = VISIBOX_CUBE;
    LoadBoxes(boxes, sizeof(VISIBOX_RECORD));
    EXPECT_EQ(gCubeBoxes.count, VISIBOX_SLOTS);
    // A missing file adds nothing and is no error.
    ClearVisiboxes();
    LoadVisiboxes((dir_.path() / "missing.vis").c_str());
    EXPECT_EQ(AllocVisibox(), &gVisiboxes[0]);
}

TEST_F(Visiboxes, WorldMeshesAndTheirPolygonsAreTagged)
{
    // One mesh of two squares: x 0..100 and x 200..300 (y 0, z 0..100).
    auto verts = Square(0);
    // All four new corners start at z 0; the next line moves the last two to z 100 to close the
    // square.
    for (float x : {200.0f, 300.0f, 300.0f, 200.0f}) verts.push_back(Vertex(x, 0, 0));
    verts[6].pos[2] = verts[7].pos[2] = 100;
    auto bytes = Bytes(OneMeshWorld({Poly(WORLD_POLY_QUAD, 0, {0, 1, 2, 3}, 0), Poly(WORLD_POLY_QUAD, 0, {4, 5, 6, 7}, 0)},
                                    verts));
    // The world goes in first, because the masks are put on meshes that must already exist when
    // the boxes arrive.
    ASSERT_EQ(lvtest::Load(bytes), 1);
    LoadBoxes({Box(VISIBOX_CUBE, 4, 0, 100, 0, 0, 0, 100),       // the first square exactly
                       Box(VISIBOX_CUBE, 9, -10, 400, -10, 10, -10, 110),  // the whole mesh
                       Box(VISIBOX_CUBE, 80, 0, 400, -10, 10, -10, 110)}); // no bit
    const WORLD_MESH& m = gWorldMeshes[0];
    // Box 4 holds half of the mesh, which is not enough for the mesh mask.
    EXPECT_EQ(m.visMask, uint64_t(1) << 9);
    uint64_t masks = 0;
    int tagged = 0;
    for (int p = 0; p < m.polyCount; ++p) {
        masks |= m.polys[p].visMask;
        tagged += m.polys[p].visMask != 0;
    }
    // Both squares also lie inside box 9, yet no polygon carries bit 9: a box that holds the whole
    // mesh is recorded on the mesh alone.
    EXPECT_EQ(masks, uint64_t(1) << 4);
    EXPECT_EQ(tagged, 1);
}

} // namespace
