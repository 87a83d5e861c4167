// The sky box and the clouds on a recording back-end: where each picture is
// looked up, what a load leaves behind when it fails, the batches the sky and
// the clouds make, the tilt with the rocking gravity and the fog boxes.
#include "scene/sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "level/level_info.h"
#include "level/level_load.h"
#include "objects/sky_objects.h"
#include "physics/force_fields.h"
#include "platform/data_paths.h"
#include "render/image_fixtures.h"
#include "render/texture_loader.h"
#include "scene_fixture.h"
#include "test_support.h"

namespace {

// A 2 x 2 picture of one colour.
std::string Picture(uint8_t r, uint8_t g, uint8_t b)
{
    // Four equal texels of four bytes each, so row order and orientation in the BMP cannot affect
    // a result.
    const kstest::Pixels pixels = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
    return kstest::Bmp24(40, 2, 2, pixels);
}

class SceneSky : public kstest::SceneFrameTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, so the saved values are those it leaves behind; TearDown
        // restores them before the base teardown runs.
        SceneFrameTest::SetUp();
        savedInfo_ = gLevelInfo;
        savedGravity_ = gWobbledGravityDir;
        gOverrideIndex.clear();
        gViewInFogBox = 0;
        SetLevel("lvl");
    }
    void TearDown() override
    {
        // The faces and the cloud picture are held by globals, so they must be freed before the
        // registry is checked, or a correct test would look like a leak.
        FreeSky();
        EXPECT_TRUE(gTextureRegistry.empty()) << "a sky picture was kept";
        gOverrideIndex.clear();
        gLevelInfo = savedInfo_;
        gWobbledGravityDir = savedGravity_;
        gViewInFogBox = 0;
        SceneFrameTest::TearDown();
    }

    void SetLevel(const char* folder)
    {
        // snprintf cuts a long name to the field and still terminates it. The path takes the
        // drive-letter form with backslashes, while the tests expect sources such as
        // levels/lvl/sky_ft.bmp.
        std::snprintf(gLevelInfo.folder, sizeof gLevelInfo.folder, "%s", folder);
        std::snprintf(gLevelInfo.path, sizeof gLevelInfo.path, "D:\\levels\\%s", folder);
    }
    // All six faces of variant 3's stock folder.
    void WriteVariantFaces()
    {
        for (const char* file : kSkyFaceFiles) dir_.write(std::string("levels/track_11/") + file, Picture(10, 20, 30));
    }
    std::string SourceOf(const TextureHandle* handle)
    {
        // The registry is keyed by a non-const pointer, hence the cast. The handle is only
        // compared, not dereferenced, so a null or stale one gives the fallback text instead of a
        // crash.
        auto it = gTextureRegistry.find(const_cast<TextureHandle*>(handle));
        return it == gTextureRegistry.end() ? std::string("(not registered)") : it->second.file;
    }

    kstest::ScratchDir dir_;
    // Members are built in declaration order and destroyed in reverse: dir_ has to stand before
    // cwd_, which takes its path and goes away while the folder still exists.
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    LEVEL_INFO savedInfo_{};
    VECTOR3 savedGravity_{};
};

TEST_F(SceneSky, VariantsOutsideTheTableLoadNothingAndSayNothing)
{
    // The stock files of a valid variant are present, so an empty result below comes from the
    // variant number and not from missing pictures.
    WriteVariantFaces();
    for (int32_t variant : {5, 99, -1}) {
        // Set on purpose, so that the 0 expected afterwards proves LoadSkybox cleared it.
        gSkyEnabled = 1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(LoadSkybox(variant), 0) << variant;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << variant;
        EXPECT_EQ(gSkyEnabled, 0);
        for (TextureHandle* face : gSkyFaces) EXPECT_EQ(face, nullptr);
    }
}

TEST_F(SceneSky, FacesComeFromTheOverrideTheCustomFolderTheLevelAndTheVariantInThatOrder)
{
    WriteVariantFaces();
    // The top face exists in three places: custom, level and stock. The front face has a level and
    // a stock file, the back face an override and a stock file, and the other three only the stock
    // one.
    dir_.write("levels/lvl/custom/sky_tp.bmp", Picture(200, 0, 0));
    dir_.write("levels/lvl/sky_tp.bmp", Picture(0, 200, 0));   // loses to custom
    dir_.write("levels/lvl/sky_ft.bmp", Picture(0, 0, 200));
    dir_.write("elsewhere/sky_bk.bmp", Picture(9, 9, 9));
    gOverrideIndex["sky_bk.bmp"] = "elsewhere/sky_bk.bmp";

    testing::internal::CaptureStdout();
    ASSERT_EQ(LoadSkybox(3), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Skybox loaded: levels/lvl (3)\n");
    // Slots run front, right, back, left, top, bottom; each expected path shows which source won
    // for that slot.
    EXPECT_EQ(SourceOf(gSkyFaces[0]), "levels/lvl/sky_ft.bmp");
    EXPECT_EQ(SourceOf(gSkyFaces[1]), "levels/track_11/sky_rt.bmp");
    EXPECT_EQ(SourceOf(gSkyFaces[2]), "elsewhere/sky_bk.bmp");
    EXPECT_EQ(SourceOf(gSkyFaces[3]), "levels/track_11/sky_lt.bmp");
    EXPECT_EQ(SourceOf(gSkyFaces[4]), "levels/lvl/custom/sky_tp.bmp");
    EXPECT_EQ(SourceOf(gSkyFaces[5]), "levels/track_11/sky_bt.bmp");
    // The sky object keeps the result; a reload starts from nothing.
    gSkyEnabled = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadSkybox(3), 1);
    testing::internal::GetCapturedStdout();
    // A successful load still leaves the flag at 0. Success is told by the return value alone, and
    // the caller stores it.
    EXPECT_EQ(gSkyEnabled, 0);
    // Six and not twelve: the second load has to let go of the first six handles before or while
    // it replaces them.
    EXPECT_EQ(gTextureRegistry.size(), 6u) << "the first load's faces were kept";
}

TEST_F(SceneSky, AMissingFaceLeavesTheLevelSkyless)
{
    WriteVariantFaces();
    // The left face is slot 3, so three good faces come before the gap and two after it.
    std::filesystem::remove(dir_ / "levels/track_11/sky_lt.bmp");
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadSkybox(3), 0);
    // The message names the stock path, the last place in the search order.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Skybox missing: levels/track_11/sky_lt.bmp\n");
    for (TextureHandle* face : gSkyFaces) EXPECT_EQ(face, nullptr);
    EXPECT_TRUE(gTextureRegistry.empty());
}

TEST_F(SceneSky, AFaceThatCannotBeDecodedReleasesTheFacesBeforeIt)
{
    WriteVariantFaces();
    // The level's file wins over the intact stock one, so the load meets the bad data at slot 2,
    // after the front and right faces.
    dir_.write("levels/lvl/sky_bk.bmp", "not a picture at all");
    testing::internal::CaptureStdout();
    // An undecodable file raises an error; the load does not fall back to the good stock picture,
    // and it prints neither the loaded nor the missing message.
    EXPECT_NE(kstest::SceneErrorText([] { LoadSkybox(3); }), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (TextureHandle* face : gSkyFaces) EXPECT_EQ(face, nullptr);
    EXPECT_TRUE(gTextureRegistry.empty());
}

TEST_F(SceneSky, OnlyTrack20TakesTheSecondCloudPicture)
{
    dir_.write("gfx/clouds.bmp", Picture(250, 250, 250));
    dir_.write("gfx/clouds2.bmp", Picture(60, 60, 90));
    dir_.write("levels/lvl/custom/clouds.bmp", Picture(100, 100, 100));
    // The folder name must match exactly: track_200 only begins with track_20 and Track_20 differs
    // in case, so both take the first picture. For lvl the custom file wins over gfx.
    const struct {
        const char* folder;
        const char* picture;
    } kCases[] = {{"track_20", "gfx/clouds2.bmp"}, {"track_00", "gfx/clouds.bmp"}, {"track_200", "gfx/clouds.bmp"},
                  {"Track_20", "gfx/clouds.bmp"}, {"lvl", "levels/lvl/custom/clouds.bmp"}};
    for (const auto& c : kCases) {
        SetLevel(c.folder);
        // There is no FreeSky between the rounds, so InitClouds itself must release the picture of
        // the round before; the registry count of 1 below checks this.
        InitClouds();
        ASSERT_NE(gCloudTexture, nullptr);
        EXPECT_EQ(SourceOf(gCloudTexture), c.picture) << c.folder;
        EXPECT_TRUE(gTextureRegistry.at(gCloudTexture).blackTransparent);
        EXPECT_EQ(gTextureRegistry.size(), 1u) << "the previous cloud picture was kept";
    }
}

TEST_F(SceneSky, FreeSkyReleasesFacesCloudsAndTheFlag)
{
    WriteVariantFaces();
    dir_.write("gfx/clouds.bmp", Picture(250, 250, 250));
    testing::internal::CaptureStdout();
    gSkyEnabled = LoadSkybox(3);
    testing::internal::GetCapturedStdout();
    InitClouds();
    // Six faces and one cloud picture.
    EXPECT_EQ(gTextureRegistry.size(), 7u);
    FreeSky();
    EXPECT_TRUE(gTextureRegistry.empty());
    EXPECT_EQ(gSkyEnabled, 0);
    EXPECT_EQ(gCloudTexture, nullptr);
    EXPECT_FALSE(IsSkyLoaded());
}

// The view-space point of a sky-space point through a batch's camera record.
VECTOR3 ThroughCamera(const CameraUniforms& c, VECTOR3 p)
{
    // Each row is dotted with the point and its fourth element added as the translation. There is
    // no perspective divide, so x and y keep the focal length factor of the rows.
    return {c.rowX[0] * p.x + c.rowX[1] * p.y + c.rowX[2] * p.z + c.rowX[3],
            c.rowY[0] * p.x + c.rowY[1] * p.y + c.rowY[2] * p.z + c.rowY[3],
            c.rowZ[0] * p.x + c.rowZ[1] * p.y + c.rowZ[2] * p.z + c.rowZ[3]};
}

// A view turned a little about two axes, with its focal lengths.
void SetTurnedView()
{
    MATRIX3 m;
    RotationMatrixXYZ(&m, 0.05f, 0.3f, 0.0f);
    // Row i of the view matrix is the image of world axis i. Columns 0 and 1 are scaled by the
    // focal length 400 while column 2 keeps unit length, so the dot product with column 2 is a
    // plain depth.
    for (int i = 0; i < 3; ++i) {
        gViewMatrix.m[i][0] = 400.0f * m.m[0][i];
        gViewMatrix.m[i][1] = 400.0f * m.m[1][i];
        gViewMatrix.m[i][2] = m.m[2][i];
    }
    gViewTranslation = {5.0f, -7.0f, 11.0f};   // the sky ignores where the eye is
    gScreenCentre = {300.0f, 250.0f};
}

TEST_F(SceneSky, TheSkyIsSixUnblendedFacesAtTheFarDepthTurningWithTheView)
{
    WriteVariantFaces();
    testing::internal::CaptureStdout();
    ASSERT_EQ(LoadSkybox(3), 1);
    testing::internal::GetCapturedStdout();
    // Upright gravity makes the sky's orientation the identity, so the camera rows can be compared
    // with the view matrix exactly, without a tolerance.
    gWobbledGravityDir = {0.0f, 1.0f, 0.0f};
    SetTurnedView();
    // The load's result was not stored, so gSkyEnabled is still 0 here: DrawSky goes by the faces,
    // not by the flag.
    DrawSky();

    ASSERT_EQ(gFrameBatches.size(), 6u);
    ASSERT_EQ(gFrameVertices.size(), 36u);
    for (int f = 0; f < SKY_FACE_COUNT; ++f) {
        const DrawBatch& b = gFrameBatches[size_t(f)];
        EXPECT_EQ(b.texture, gSkyFaces[f]->id);
        EXPECT_EQ(b.firstVertex, uint32_t(6 * f));
        EXPECT_EQ(b.vertexCount, 6u);
        EXPECT_EQ(b.blendMode, BLEND_MODE_OPAQUE);
        // With neither test nor write, the faces ignore the depth buffer and leave it untouched,
        // so whatever is drawn later can cover them at any distance.
        EXPECT_EQ(b.depthTest, 0);
        EXPECT_EQ(b.depthWrite, 0);
        EXPECT_EQ(b.alphaReference, 0.0f);
        EXPECT_EQ(b.cullMode, 0);
        ASSERT_NE(b.camera, nullptr);
        const CameraUniforms& c = *b.camera;
        for (int k = 0; k < 3; ++k) {
            // The camera record holds the view matrix transposed: column 0 becomes rowX, column 1
            // rowY and column 2 rowZ.
            EXPECT_EQ(c.rowX[k], gViewMatrix.m[k][0]);
            EXPECT_EQ(c.rowY[k], gViewMatrix.m[k][1]);
            EXPECT_EQ(c.rowZ[k], gViewMatrix.m[k][2]);
        }
        // Had the view translation {5, -7, 11} been copied into the record, this sum would be 9.
        EXPECT_EQ(c.rowX[3] + c.rowY[3] + c.rowZ[3], 0.0f);
        EXPECT_EQ(c.projection[0], 300.0f);
        EXPECT_EQ(c.projection[1], 250.0f);
        EXPECT_EQ(c.projection[2], 0.99999f);
        EXPECT_EQ(c.projection[3], 0.0f);
        EXPECT_EQ(c.fogParams[3], 0.0f) << "the sky is not fogged";
        // Triangles (0, 1, 2) and (0, 2, 3) of the face's corners.
        const int order[6] = {0, 1, 2, 0, 2, 3};
        // The whole picture spans the face, one texture corner for each face corner. Vertex 4, for
        // example, takes corner 2 and so the coordinates (1, 1).
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 6; ++i) {
            const DrawVertex& v = gFrameVertices[size_t(6 * f + i)];
            const VECTOR3& corner = kSkyFaceCorners[f][order[i]];
            EXPECT_EQ(v.x, corner.x);
            EXPECT_EQ(v.y, corner.y);
            EXPECT_EQ(v.z, corner.z);
            EXPECT_EQ(v.w, 0.0f);
            EXPECT_EQ(v.colour, 0xFFFFFFFFu);
            EXPECT_EQ(v.u, uv[order[i]][0]);
            EXPECT_EQ(v.v, uv[order[i]][1]);
        }
    }
    // The top face's centre lies straight above the camera.
    const VECTOR3 top = ThroughCamera(*gFrameBatches[4].camera, {0.0f, -1000.0f, 0.0f});
    // Gravity points along +y, so up is negative y in view space too.
    EXPECT_LT(top.y, 0.0f);
}

TEST_F(SceneSky, TheSkyLeansWithTheRockingGravity)
{
    WriteVariantFaces();
    testing::internal::CaptureStdout();
    ASSERT_EQ(LoadSkybox(3), 1);
    testing::internal::GetCapturedStdout();
    SetTurnedView();
    // The normalised vector is about (0.194, 0.970, -0.146). Its z part is not zero, so the look
    // axis has to move off world z as well.
    const VECTOR3 g = NormalizeVector({0.2f, 1.0f, -0.15f});
    gWobbledGravityDir = g;
    DrawSky();
    ASSERT_EQ(gFrameBatches.size(), 6u);
    const CameraUniforms& c = *gFrameBatches[0].camera;

    // The sky's zenith lies against gravity, its front keeps toward world +z
    // as far as gravity allows, and its axes stay square.
    const VECTOR3 zenith = ThroughCamera(c, {0.0f, -1.0f, 0.0f});
    const VECTOR3 world = g * -1.0f;
    // The opposite of gravity, taken straight through the view matrix as a sum of its rows
    // weighted by the world components, without going through SkyOrientation.
    const VECTOR3 expected = MatrixRow(gViewMatrix, 0) * world.x + MatrixRow(gViewMatrix, 1) * world.y +
                             MatrixRow(gViewMatrix, 2) * world.z;
    // x and y carry the factor 400 and get a looser tolerance than z, which is unscaled.
    EXPECT_NEAR(zenith.x, expected.x, 1e-3f);
    EXPECT_NEAR(zenith.y, expected.y, 1e-3f);
    EXPECT_NEAR(zenith.z, expected.z, 1e-5f);
    const MATRIX3 s = SkyOrientation(g);
    EXPECT_NEAR(DotProduct(MatrixRow(s, 2), g), 0.0f, 1e-6f);
    EXPECT_NEAR(DotProduct(MatrixRow(s, 0), MatrixRow(s, 2)), 0.0f, 1e-6f);
    EXPECT_NEAR(VectorLength(MatrixRow(s, 2)), 1.0f, 1e-6f);
    EXPECT_NEAR(VectorLength(MatrixRow(s, 0)), 1.0f, 1e-6f);
    // With these numbers the flattened axis is about (0.029, 0.143, 0.989) once normalised.
    const VECTOR3 flattened = NormalizeVector(VECTOR3{0.0f, 0.0f, 1.0f} - g * g.z);
    // The comparisons act as factors of 0 or 1, so each round of k picks out one component.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(MatrixRow(s, 2).x * (k == 0) + MatrixRow(s, 2).y * (k == 1) + MatrixRow(s, 2).z * (k == 2),
                    flattened.x * (k == 0) + flattened.y * (k == 1) + flattened.z * (k == 2), 1e-6f)
            << "the look axis is world z with its part along gravity taken out";

    // Upright gravity leaves the sky square to the world.
    const MATRIX3 upright = SkyOrientation({0.0f, 1.0f, 0.0f});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(upright.m[i][j], i == j ? 1.0f : 0.0f);
}

TEST_F(SceneSky, NoSkyNoBatches)
{
    DrawSky();
    EXPECT_TRUE(gFrameBatches.empty());
    gSkyEnabled = 1;   // a flag without faces draws nothing either
    DrawSky();
    EXPECT_TRUE(gFrameBatches.empty());
}

TEST_F(SceneSky, CloudsDrawTheirPictureCellsWithTheCutout)
{
    dir_.write("gfx/clouds.bmp", Picture(250, 250, 250));
    InitClouds();
    std::vector<CLOUD> clouds(CLOUD_COUNT);
    auto place = [&](int i, int32_t flags, float radius) {
        // The flags select the quarter of the picture and the radius decides whether the cloud
        // exists.
        clouds[size_t(i)].flags = flags;
        clouds[size_t(i)].radius = radius;
        // Corner x is 10k + i, so a vertex tells which cloud it came from: corner 0 of cloud 63
        // has x = 63.
        for (int k = 0; k < 4; ++k) clouds[size_t(i)].corners[k] = {float(k * 10 + i), -300.0f, 1000.0f};
    };
    place(0, 3, 120.0f);
    place(5, 1, 0.0f);                                            // empty
    place(6, 2, -4.3e-8f);                                        // empty (poisoned memory reads so)
    // Every ordered comparison with NaN is false, so a check written as radius <= 0 would let this
    // cloud through; the drawer must ask for radius > 0 instead.
    place(7, 0, std::numeric_limits<float>::quiet_NaN());         // empty
    place(63, 2, 80.0f);
    WORLD_OBJECT object{};
    // The object only points at the vector's storage, which must stay alive and unresized until
    // DrawClouds returns.
    object.data = clouds.data();
    SetTurnedView();
    DrawClouds(&object);

    ASSERT_EQ(gFrameVertices.size(), 12u) << "two clouds";
    // Vertices are summed over the batches, so the test holds whether the two clouds share a batch
    // or get one each.
    uint32_t drawn = 0;
    for (const DrawBatch& b : gFrameBatches) {
        drawn += b.vertexCount;
        EXPECT_EQ(b.texture, gCloudTexture->id);
        EXPECT_EQ(b.blendMode, BLEND_MODE_OPAQUE);
        // Nearer geometry hides the clouds, but with no depth written they hide nothing drawn
        // after them by depth.
        EXPECT_EQ(b.depthTest, 1);
        EXPECT_EQ(b.depthWrite, 0);
        EXPECT_EQ(b.alphaReference, 248.0f / 255.0f);
        EXPECT_EQ(b.camera->rowX[0], gViewMatrix.m[0][0]);
        EXPECT_EQ(b.camera->projection[2], 0.99999f);
    }
    EXPECT_EQ(drawn, 12u);
    // A quarter is 128/256 wide; a border of one 256th on either side leaves 126/256. Cell 3 thus
    // runs from 129/256 to 255/256 in both directions, clear of the neighbouring cells.
    const float inset = 1.0f / 256.0f, size = 126.0f / 256.0f;
    // Cloud 0, cell 3: the bottom-right quarter; cloud 63, cell 2: bottom-left.
    EXPECT_EQ(gFrameVertices[0].u, inset + 0.5f);
    EXPECT_EQ(gFrameVertices[0].v, inset + 0.5f);
    EXPECT_EQ(gFrameVertices[2].u, inset + 0.5f + size);
    EXPECT_EQ(gFrameVertices[2].v, inset + 0.5f + size);
    EXPECT_EQ(gFrameVertices[0].x, 0.0f);
    // Vertex 6 starts the second cloud drawn. It is cloud 63, so the empty ones between left no
    // gap in the vertices.
    EXPECT_EQ(gFrameVertices[6].u, inset);
    EXPECT_EQ(gFrameVertices[6].v, inset + 0.5f);
    EXPECT_EQ(gFrameVertices[6].x, 63.0f);
}

TEST_F(SceneSky, InsideAFogBoxNeitherSkyNorCloudsAreDrawn)
{
    WriteVariantFaces();
    dir_.write("gfx/clouds.bmp", Picture(250, 250, 250));
    testing::internal::CaptureStdout();
    gSkyEnabled = LoadSkybox(3);
    testing::internal::GetCapturedStdout();
    InitClouds();
    std::vector<CLOUD> clouds(CLOUD_COUNT);
    clouds[0].radius = 100.0f;
    WORLD_OBJECT object{};
    object.data = clouds.data();

    gViewInFogBox = 1;
    // This call draws the sky as well, as the six batches further down show, so the fog box has to
    // be checked on this path and in DrawClouds.
    ApplyLevelFogColour();
    DrawClouds(&object);
    EXPECT_TRUE(gFrameBatches.empty());

    gViewInFogBox = 0;
    gBlendPreset = 2;   // left by a 2-D drawer
    ApplyLevelFogColour();
    EXPECT_EQ(gFrameBatches.size(), 6u);
    // The preset left at 2 must not survive into the drawing that follows the sky.
    EXPECT_EQ(gBlendPreset, 0);
    DrawClouds(&object);
    // 36 sky vertices are still in the frame, and the one cloud with a radius adds 6.
    EXPECT_EQ(gFrameVertices.size(), 42u);
}

int sHookCalls = 0;
// Only counts; the arguments are ignored and nothing is drawn or queued.
void CountHook(DrawVertex*, const DrawBatch*) { ++sHookCalls; }

TEST_F(SceneSky, OnlyBlendedDepthTestedQuadsGoToTheTransparencyHook)
{
    WriteVariantFaces();
    testing::internal::CaptureStdout();
    ASSERT_EQ(LoadSkybox(3), 1);
    testing::internal::GetCapturedStdout();
    sHookCalls = 0;
    gTriangleBatchHook = CountHook;
    DrawSky();
    // The sky's batches are opaque and not depth-tested, so they go to the frame without the hook
    // seeing them.
    EXPECT_EQ(sHookCalls, 0);
    EXPECT_EQ(gFrameBatches.size(), 6u);

    DrawBatch blended = MakeSkyBatch(gSkyFaces[0], gViewMatrix, true);
    blended.blendMode = BLEND_MODE_ALPHA;
    // The same face, now with a blended batch, reaches the hook once.
    SubmitSkyQuad(kSkyFaceCorners[0], blended, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(sHookCalls, 1);
    gUiPass = 1;
    // An identical batch during the UI pass bypasses the hook, so the count stays at 1.
    SubmitSkyQuad(kSkyFaceCorners[0], blended, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(sHookCalls, 1);
}

} // namespace
