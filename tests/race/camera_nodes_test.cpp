// The track camera nodes: the "cam" reader (floats or fixed-point by the
// file's length, its limits and refusals), the nearest-node search, the node
// camera along a segment and its cuts, the faults of bad links, and the
// camera triggers.
#include "race/camera_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "level/visiboxes.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/cameras.h"

namespace {

CAMERA_NODE_RECORD Record(int32_t kind, VECTOR3 p, int32_t link = -1, int32_t id = 0, int32_t zoom = 500,
                          int32_t dirMode = CAMERA_NODE_DIR_RANDOM)
{
    CAMERA_NODE_RECORD r{};
    r.kind = kind;
    r.x = p.x;
    r.y = p.y;
    r.z = p.z;
    r.zoom = zoom;
    r.link = link;
    r.unused = 77;
    r.dirMode = dirMode;
    r.id = id;
    return r;
}

// ReadCameraNodes over the bytes, from a temporary file.
int32_t ReadBytes(const std::vector<uint8_t>& bytes)
{
    FILE* file = std::tmpfile();
    if (!file) return -2;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    const int32_t count = ReadCameraNodes(file);
    std::fclose(file);
    return count;
}

std::vector<uint8_t> FloatFile(const std::vector<CAMERA_NODE_RECORD>& records)
{
    ks::ByteWriter w;
    WriteCameraNodeFile(w, records);
    return w.bytes;
}

bool Finite(VECTOR3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const MATRIX3& m) { return Finite(MatrixRow(m, 0)) && Finite(MatrixRow(m, 1)) && Finite(MatrixRow(m, 2)); }

void AddVisibox(uint8_t flags, uint8_t id, VECTOR3 lo, VECTOR3 hi)
{
    VISIBOX* b = AllocVisibox();
    ASSERT_NE(b, nullptr);
    b->flags = flags;
    b->id = id;
    b->xmin = lo.x;
    b->xmax = hi.x;
    b->ymin = lo.y;
    b->ymax = hi.y;
    b->zmin = lo.z;
    b->zmax = hi.z;
}

class CameraNodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedDt_ = gFrameDt;
        savedRandom_ = ks::gPresentationRandom;
        ClearVisiboxes();
        BuildVisiboxLists();
        ResetCameras();
        gCameraNodeCount = 0;
        gNodeCameraReverse = 0;
        gLastCutNode = nullptr;
        gFrameDt = 1.0f / 60.0f;
        slot_ = std::make_unique<PLAYER_SLOT>();
        car_ = std::make_unique<WORLD_OBJECT>();
        car_->owner = slot_.get();
        car_->type = OBJECT_TYPE_CAR_BODY;
        car_->cameraFactor = 1.0f;
        car_->body.matrix = gIdentityMatrix;
        slot_->body = car_.get();
        slot_->cameraNode = -1;
        slot_->previousCameraNode = -1;
        camera_ = AllocCamera(1);
    }
    void TearDown() override
    {
        ResetCameras();
        ClearVisiboxes();
        BuildVisiboxLists();
        gCameraNodeCount = 0;
        gNodeCameraReverse = 0;
        gLastCutNode = nullptr;
        gFrameDt = savedDt_;
        ks::gPresentationRandom = savedRandom_;
    }

    // The records as the race load stores them.
    static void Load(const std::vector<CAMERA_NODE_RECORD>& records)
    {
        gCameraNodeCount = std::max(0, ReadBytes(FloatFile(records)));
        ASSERT_EQ(gCameraNodeCount, int32_t(records.size()));
    }
    void PlaceCar(VECTOR3 at) { car_->body.pos = at; }

    std::unique_ptr<PLAYER_SLOT> slot_;
    std::unique_ptr<WORLD_OBJECT> car_;
    CAMERA* camera_ = nullptr;

private:
    float savedDt_ = 0.0f;
    ks::RandomStream savedRandom_;
};

// --- The reader ---------------------------------------------------------------------

TEST_F(CameraNodes, ReaderTakesFloatsOnlyFromAFileOfExactlyItsRecordsAndEightBytes)
{
    const std::vector<CAMERA_NODE_RECORD> records = {Record(1, {1.5f, -2.25f, 300.0f}, 1, 42, 750, 1),
                                                     Record(0, {-30000.0f, 0.5f, 7.0f}, -1, 9)};
    std::vector<uint8_t> bytes = FloatFile(records);
    ASSERT_EQ(bytes.size(), 36u * 2 + 8);
    ASSERT_EQ(ReadBytes(bytes), 2);
    const CAMERA_NODE& a = gCameraNodes[0];
    EXPECT_EQ(a.kind, 1);
    EXPECT_EQ(a.pos.x, 1.5f);
    EXPECT_EQ(a.pos.y, -2.25f);
    EXPECT_EQ(a.pos.z, 300.0f);
    EXPECT_FLOAT_EQ(a.zoomFactor, 0.75f);
    EXPECT_EQ(a.link, 1);
    EXPECT_EQ(a.dirMode, 1);
    EXPECT_EQ(a.id, 42);
    EXPECT_EQ(gCameraNodes[1].pos.x, -30000.0f);
    EXPECT_EQ(gCameraNodes[1].link, -1);

    // The same records one byte longer are fixed-point: the float bits / 65536.
    bytes.push_back(0);
    ASSERT_EQ(ReadBytes(bytes), 2);
    int32_t bits;
    const float x = 1.5f;
    std::memcpy(&bits, &x, 4);
    EXPECT_EQ(gCameraNodes[0].pos.x, float(bits) / 65536.0f);

    // A fixed-point file proper (no trailer) gives its values back.
    ks::ByteWriter fixed;
    WriteFixedPointCameraNodeFile(fixed, records);
    ASSERT_EQ(fixed.bytes.size(), 36u * 2 + 4);
    ASSERT_EQ(ReadBytes(fixed.bytes), 2);
    EXPECT_EQ(gCameraNodes[0].pos.x, 1.5f);
    EXPECT_EQ(gCameraNodes[0].pos.y, -2.25f);
    EXPECT_EQ(gCameraNodes[1].pos.x, -30000.0f);
}

TEST_F(CameraNodes, ReaderAcceptsAtMost1023NodesAndRefusesBrokenFiles)
{
    std::vector<CAMERA_NODE_RECORD> full(1023, Record(1, {1, 2, 3}));
    EXPECT_EQ(ReadBytes(FloatFile(full)), 1023);
    full.push_back(Record(1, {1, 2, 3}));
    EXPECT_EQ(ReadBytes(FloatFile(full)), -1);

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short count", {1, 0}},
        {"NaN x", FloatFile({Record(1, {0, 0, 0}), Record(1, {nan, 0, 0})})},
        {"infinite z", FloatFile({Record(1, {0, 0, -inf})})},
        {"record cut short", [] {
             std::vector<uint8_t> b = FloatFile({Record(1, {0, 0, 0}), Record(1, {5, 5, 5})});
             b.resize(4 + 36 + 20);
             return b;
         }()},
        {"count beyond the records", [] {
             std::vector<uint8_t> b = FloatFile({Record(1, {0, 0, 0})});
             b[0] = 3;
             return b;
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadBytes(c.bytes), -1) << c.what;
}

TEST_F(CameraNodes, ReaderTakesEachNodesCubeBoxMask)
{
    AddVisibox(0x2, 5, {-100, -100, -100}, {100, 100, 100});
    AddVisibox(0x2, 9, {900, -100, -100}, {1100, 100, 100});
    BuildVisiboxLists();
    Load({Record(1, {0, 0, 0}), Record(1, {1000, 0, 0}), Record(1, {5000, 0, 0})});
    EXPECT_EQ(gCameraNodes[0].boxMask, uint64_t(1) << 5);
    EXPECT_EQ(gCameraNodes[1].boxMask, uint64_t(1) << 9);
    EXPECT_EQ(gCameraNodes[2].boxMask, 0u);
}

// --- The nearest node -----------------------------------------------------------------

TEST_F(CameraNodes, NearestNodeTakesTheEarlierOfEquallyNearOnesOfTheKindAsked)
{
    Load({Record(0, {-100, 0, 0}), Record(1, {100, 0, 0}), Record(1, {-100, 0, 0})});
    EXPECT_EQ(FindNearestCameraNode(-1, {0, 0, 0}), &gCameraNodes[0]);
    EXPECT_EQ(FindNearestCameraNode(1, {0, 0, 0}), &gCameraNodes[1]);
    EXPECT_EQ(FindNearestCameraNode(1, {-1, 0, 0}), &gCameraNodes[2]);
    EXPECT_EQ(FindNearestCameraNode(2, {0, 0, 0}), nullptr);
    // Nodes a million units away or more are never taken.
    Load({Record(1, {0, 0, 2000000})});
    EXPECT_EQ(FindNearestCameraNode(1, {0, 0, 1000001}), &gCameraNodes[0]);
    EXPECT_EQ(FindNearestCameraNode(1, {0, 0, 1000000}), nullptr);
    EXPECT_EQ(FindNearestCameraNode(1, {0, 0, 0}), nullptr);
    gCameraNodeCount = 0;
    EXPECT_EQ(FindNearestCameraNode(-1, {0, 0, 0}), nullptr);
}

TEST_F(CameraNodes, ANodeInACubeBoxHiddenFromThePointIsSkipped)
{
    // The point stands in camera box 3; cube box 3 holds the nearer node.
    AddVisibox(0x1, 3, {-500, -500, -500}, {500, 500, 500});
    AddVisibox(0x2, 3, {50, -50, -50}, {150, 50, 50});
    BuildVisiboxLists();
    Load({Record(1, {100, 0, 0}), Record(1, {-300, 0, 0})});
    gCameraVisiboxMask = 0xF0;
    EXPECT_EQ(FindNearestCameraNode(1, {0, 0, 0}), &gCameraNodes[1]);
    EXPECT_EQ(gCameraVisiboxMask, 0xF0u);   // the view's own mask is left alone
    // Outside the camera box nothing is hidden.
    EXPECT_EQ(FindNearestCameraNode(1, {90, 0, 600}), &gCameraNodes[0]);
}

// --- The node camera --------------------------------------------------------------------

TEST_F(CameraNodes, SetNodeCameraIsTheFollowViewWithoutANode)
{
    PlaceCar({0, 0, 0});
    SetNodeCamera(camera_, car_.get());
    EXPECT_EQ(camera_->mode, CAMERA_MODE_FOLLOW);
    EXPECT_EQ(camera_->subType, FOLLOW_ROW_FAR);

    Load({Record(0, {500, -200, 0})});
    SetNodeCamera(camera_, car_.get());
    EXPECT_EQ(camera_->mode, CAMERA_MODE_NODE);
    EXPECT_EQ(camera_->target, car_.get());
    EXPECT_EQ(camera_->update, UpdateNodeCamera);
    EXPECT_EQ(camera_->orient, LookAtCameraTarget);
    EXPECT_EQ(camera_->clock, 2.0f);
    EXPECT_EQ(camera_->zoomByDistance, 1);
    EXPECT_EQ(camera_->zoomFactor, 0.25f);
}

TEST_F(CameraNodes, AlongASegmentTheEyeStaysLevelWithTheCarThreePercentAheadOrMirroredInReverse)
{
    // A runs from x 0 to S at x 1000; the car is 40 % along, off to the side.
    Load({Record(0, {0, -300, 0}, 1, 5, 200), Record(0, {1000, -300, 0}, 0, 5, 800)});
    PlaceCar({400, 0, 250});
    SetNodeCamera(camera_, car_.get());
    slot_->cameraNode = slot_->previousCameraNode = 0;
    const struct {
        int32_t reverse;
        float x;
        float zoomFactor;   // w x A's + (1 - w) x S's
    } cases[] = {{0, 430.0f, 0.43f * 0.2f + 0.57f * 0.8f}, {1, 600.0f, 0.6f * 0.2f + 0.4f * 0.8f}};
    for (const auto& c : cases) {
        gNodeCameraReverse = c.reverse;
        camera_->pos = {0, 0, 0};
        UpdateNodeCamera(camera_);
        EXPECT_NEAR(camera_->pos.x, c.x, 1e-3f) << c.reverse;
        EXPECT_NEAR(camera_->pos.y, -300.0f, 1e-3f);
        EXPECT_EQ(camera_->pos.z, 0.0f);
        EXPECT_NEAR(camera_->zoomFactor, c.zoomFactor, 1e-6f) << c.reverse;
    }
    // Beyond either end the eye stops at the end.
    gNodeCameraReverse = 0;
    PlaceCar({2500, 0, 0});
    UpdateNodeCamera(camera_);
    EXPECT_EQ(camera_->pos.x, 1000.0f);
    PlaceCar({-900, 0, 0});
    UpdateNodeCamera(camera_);
    EXPECT_EQ(camera_->pos.x, 0.0f);
}

TEST_F(CameraNodes, ANewlyTriggeredNodeSetsTheDirectionByItsMode)
{
    Load({Record(0, {0, -300, 0}, 1, 5, 500, CAMERA_NODE_DIR_FORWARD), Record(0, {1000, -300, 0}, 0, 5, 500, 2),
          Record(0, {0, -300, 500}, 3, 6, 500, CAMERA_NODE_DIR_RANDOM), Record(0, {1000, -300, 500}, 2, 6)});
    PlaceCar({400, 0, 0});
    SetNodeCamera(camera_, car_.get());
    gNodeCameraReverse = 1;
    slot_->cameraNode = 0;
    slot_->previousCameraNode = -1;
    camera_->clock = 1.5f;
    UpdateNodeCamera(camera_);
    EXPECT_EQ(gNodeCameraReverse, 0);
    EXPECT_EQ(camera_->clock, 0.0f);
    slot_->cameraNode = 1;
    slot_->previousCameraNode = 0;
    UpdateNodeCamera(camera_);
    EXPECT_EQ(gNodeCameraReverse, 1);
    // Mode 0 flips the direction on an odd presentation draw.
    ks::RandomStream draw = ks::gPresentationRandom;
    const int flips = draw.Next() & 1;
    slot_->cameraNode = 2;
    slot_->previousCameraNode = 1;
    UpdateNodeCamera(camera_);
    EXPECT_EQ(gNodeCameraReverse, flips ? 0 : 1);
}

TEST_F(CameraNodes, WithoutATriggerTheCameraCutsToTheNearestKindOneNodeAtMostEveryTwoSeconds)
{
    Load({Record(1, {0, -200, 300}, -1, 0, 600), Record(0, {1000, -200, 300}), Record(1, {2000, -200, 300}, -1, 0, 300)});
    PlaceCar({100, 0, 0});
    SetNodeCamera(camera_, car_.get());
    StepCamera(camera_);   // the first cut happens at once
    EXPECT_EQ(camera_->pos.x, 0.0f);
    EXPECT_EQ(gLastCutNode, &gCameraNodes[0]);
    EXPECT_EQ(camera_->zoomFactor, 0.6f);
    EXPECT_EQ(camera_->orient, LookAtCameraTarget);   // no link: the camera turns with the car
    EXPECT_TRUE(Finite(camera_->matrix));

    // The car drives on toward node 2 at 1200 units/s; the camera holds its
    // node for 2 s, then cuts.
    float cutAt = -1.0f;
    for (int frame = 1; frame <= 150 && cutAt < 0.0f; ++frame) {
        PlaceCar({100.0f + 20.0f * float(frame), 0, 0});
        StepCamera(camera_);
        if (camera_->pos.x == 2000.0f) cutAt = float(frame) / 60.0f;
        else EXPECT_EQ(camera_->pos.x, 0.0f) << frame;
    }
    EXPECT_NEAR(cutAt, 2.0f, 0.02f);
    EXPECT_EQ(camera_->zoomFactor, 0.3f);
    EXPECT_LT(camera_->clock, 0.02f);
    // Past 2 s the same nearest node is cut to again every frame, which does
    // not restart the clock.
    for (int frame = 0; frame < 150; ++frame) StepCamera(camera_);
    EXPECT_NEAR(camera_->clock, 2.5f, 1e-3f);
    EXPECT_EQ(camera_->pos.x, 2000.0f);
}

TEST_F(CameraNodes, ACutToALinkedNodeIsAFixedShotTowardIt)
{
    Load({Record(1, {0, -200, 0}, 1), Record(0, {0, -200, 1000})});
    PlaceCar({300, 0, 50});
    SetNodeCamera(camera_, car_.get());
    StepCamera(camera_);
    EXPECT_EQ(camera_->orient, nullptr);
    MATRIX3 toward;
    const VECTOR3 eye{0, -200, 0}, linked{0, -200, 1000};
    BuildLookMatrix(&eye, &linked, &toward);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(camera_->matrix.m[r][k], toward.m[r][k], 1e-6f);
}

// A link outside the table, or to a node at the same place, gives no segment:
// a triggered node keeps the camera on it, a cut turns it to follow the car.
TEST_F(CameraNodes, BadLinksNeverLeaveTheCameraWithoutAPlaceOrAnOrientation)
{
    const int32_t badLinks[] = {7, 1023, 2000000000, 1};   // node 1 stands where node 0 does
    for (int32_t link : badLinks) {
        SCOPED_TRACE(link);
        Load({Record(1, {100, -200, 0}, link, 4, 500, CAMERA_NODE_DIR_FORWARD), Record(0, {100, -200, 0}, 0)});
        PlaceCar({300, 0, 50});
        SetNodeCamera(camera_, car_.get());
        // Triggered: the camera stands on the node.
        slot_->cameraNode = 0;
        slot_->previousCameraNode = -1;
        StepCamera(camera_);
        EXPECT_EQ(camera_->pos.x, 100.0f);
        EXPECT_TRUE(Finite(camera_->pos));
        EXPECT_TRUE(Finite(camera_->matrix));
        EXPECT_TRUE(std::isfinite(camera_->zoom));
        // Cut to: it looks at the car.
        slot_->cameraNode = -1;
        camera_->clock = 2.0f;
        gLastCutNode = nullptr;
        StepCamera(camera_);
        EXPECT_EQ(camera_->orient, LookAtCameraTarget);
        EXPECT_TRUE(Finite(camera_->matrix));
        // The trigger reads no node outside the table.
        slot_->previousCameraNode = 0;
        TriggerCameraNode(slot_.get(), 0, 9, nullptr);
    }
}

// --- The triggers -------------------------------------------------------------------------

TEST_F(CameraNodes, CameraNodeTriggerKeepsTheSegmentItIsOnOrTakesTheFirstNodeOfItsId)
{
    Load({Record(0, {0, 0, 0}, 1, 10), Record(0, {1, 0, 0}, 0, 11), Record(0, {2, 0, 0}, -1, 11),
          Record(0, {3, 0, 0}, -1, 12)});
    const struct {
        int32_t previous;
        int32_t parameter;
        int32_t node;
    } cases[] = {
        {-1, 11, 1},   // the first node of the id
        {0, 10, 0},    // the previous node's own id
        {0, 11, 0},    // its linked node's id: the car keeps its segment
        {3, 11, 1},    // neither: the first of the id
        {2, 12, 3},
        {-1, 99, -1},  // no node of the id
    };
    for (const auto& c : cases) {
        slot_->previousCameraNode = c.previous;
        slot_->cameraNode = -1;
        TriggerCameraNode(slot_.get(), 1, c.parameter, nullptr);
        EXPECT_EQ(slot_->cameraNode, c.node) << c.previous << " " << c.parameter;
    }
}

TEST_F(CameraNodes, CameraScaleTriggerSetsTheCarsCameraFactor)
{
    const struct {
        int32_t parameter;
        float factor;
    } cases[] = {{7, 1.0f}, {3, 0.5f}, {0, 0.125f}, {15, 2.0f}};
    for (const auto& c : cases) {
        TriggerCameraScale(slot_.get(), 0, c.parameter, nullptr);
        EXPECT_EQ(car_->cameraFactor, c.factor) << c.parameter;
    }
    slot_->body = nullptr;
    TriggerCameraScale(slot_.get(), 0, 3, nullptr);   // a slot without a car changes nothing
    EXPECT_EQ(car_->cameraFactor, 2.0f);
}

} // namespace
