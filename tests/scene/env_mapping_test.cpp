// Environment mapping: the three setters, the grey rule and the per-vertex
// coordinates and colours.
#include "scene/env_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "level/models.h"
#include "race/race_services.h"
#include "scene/view_state.h"

namespace {

constexpr MATRIX3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

void ExpectMatrix(const MATRIX3& m, const float (&expected)[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], expected[i][j], 1e-6f) << i << ", " << j;
}

class SceneEnvMapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRenderOptions = RENDER_OPTIONS{};
        gRenderOptions.envMapping = 1;
        gViewEye = {0, 0, 0};
        gViewCameraMatrix = kIdentity;
        gEnvColour = 0;
        gEnvMatrix = {};
        gEnvOffsetU = gEnvOffsetV = gEnvScale = 0.0f;
        gEnvPage = 0;
    }
    void TearDown() override
    {
        gRenderOptions = RENDER_OPTIONS{};
        gViewEye = {0, 0, 0};
        gViewCameraMatrix = kIdentity;
    }
};

TEST_F(SceneEnvMapping, GreyScaleColoursAndTheStaticWay)
{
    gRenderOptions.greyScale = 1;
    SetEnvStatic(0x00FF0000, 0.0f, 0.25f, 3.0f);
    EXPECT_EQ(gEnvColour, 76u * 0x010101u) << "77 * 255 >> 8";
    EXPECT_EQ(gEnvPage, 82);
    EXPECT_EQ(gEnvOffsetU, 0.5f);
    EXPECT_EQ(gEnvOffsetV, 0.75f);
    EXPECT_EQ(gEnvScale, 1.5f);

    gRenderOptions.greyScale = 0;
    gRenderOptions.envMapping = 0;   // the static way ignores the switch
    gEnvPage = 83;
    SetEnvStatic(0x00123456, 1.0f, 2.0f, 1.0f);
    EXPECT_EQ(gEnvColour, 0x00123456u);
    EXPECT_EQ(gEnvPage, 82);
    EXPECT_EQ(gEnvOffsetU, 1.5f);
}

TEST_F(SceneEnvMapping, WithMappingOffTheMatrixSettersChangeOnlyTheColour)
{
    gRenderOptions.envMapping = 0;
    gEnvMatrix = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    gEnvPage = 5;
    gEnvOffsetU = 0.1f;
    gEnvOffsetV = 0.2f;
    gEnvScale = 0.3f;
    const MATRIX3 before = gEnvMatrix;
    const VECTOR3 position = {0, 0, 100};
    SetEnvMatrixFromCamera(&position, &kIdentity, 1.0f, 0x00ABCDEF, 1.0f, 2.0f);
    EXPECT_EQ(gEnvColour, 0x00ABCDEFu);
    SetEnvMatrixFromRotation(&kIdentity, &kIdentity, 0x00010203, 1.0f, 1.0f, 2.0f);
    EXPECT_EQ(gEnvColour, 0x00010203u);
    EXPECT_EQ(std::memcmp(&gEnvMatrix, &before, sizeof before), 0);
    EXPECT_EQ(gEnvPage, 5);
    EXPECT_EQ(gEnvOffsetU, 0.1f);
    EXPECT_EQ(gEnvOffsetV, 0.2f);
    EXPECT_EQ(gEnvScale, 0.3f);
}

TEST_F(SceneEnvMapping, CameraWayProjectsTheNormalAcrossTheLineOfSight)
{
    // Eye at the origin looking along +z at a model 100 units ahead: the map's
    // u follows world x and v world y; with offsets 0 the middle is 0.5.
    gEnvScale = 0.3f;
    const VECTOR3 position = {0, 0, 100};
    SetEnvMatrixFromCamera(&position, &kIdentity, 0.0f, 0x00FFFFFF, 0.0f, 2.0f);
    EXPECT_EQ(gEnvPage, 82);
    EXPECT_EQ(gEnvOffsetU, 0.5f);
    EXPECT_EQ(gEnvOffsetV, 0.5f);
    EXPECT_EQ(gEnvScale, 0.3f) << "left alone";
    ExpectMatrix(gEnvMatrix, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});

    // The model turned a quarter about y: its x axis is world -z (the line of
    // sight), its z axis world x. Scale 4 doubles the columns.
    const MATRIX3 turned = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    SetEnvMatrixFromCamera(&position, &turned, 0.0f, 0x00FFFFFF, 0.0f, 4.0f);
    ExpectMatrix(gEnvMatrix, {{0, 0, -1}, {0, 2, 0}, {2, 0, 0}});

    // A model at the eye still gets a finite matrix.
    const VECTOR3 eye = {0, 0, 0};
    SetEnvMatrixFromCamera(&eye, &kIdentity, 0.0f, 0, 0.0f, 2.0f);
    for (auto& row : gEnvMatrix.m)
        for (float f : row) EXPECT_TRUE(std::isfinite(f));
}

TEST_F(SceneEnvMapping, RotationWayTurnsTheMapAQuarterAndUsesTheRollingPage)
{
    SetEnvMatrixFromRotation(&kIdentity, &kIdentity, 0, 0.5f, -0.5f, 2.0f);
    EXPECT_EQ(gEnvPage, 83);
    EXPECT_EQ(gEnvOffsetU, 1.0f);
    EXPECT_EQ(gEnvOffsetV, 0.0f);
    ExpectMatrix(gEnvMatrix, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}});

    // B x Y x A: a roll A about x after the quarter turn.
    const MATRIX3 roll = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
    SetEnvMatrixFromRotation(&kIdentity, &roll, 0, 0.0f, 0.0f, 2.0f);
    ExpectMatrix(gEnvMatrix, {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}});
}

struct OneVertexModel {
    MODEL_VERTEX vertex{};
    MODEL model{};
    OneVertexModel(VECTOR3 pos, VECTOR3 normal)
    {
        vertex.pos[0] = pos.x; vertex.pos[1] = pos.y; vertex.pos[2] = pos.z;
        vertex.normal[0] = normal.x; vertex.normal[1] = normal.y; vertex.normal[2] = normal.z;
        model.vertices = &vertex;
        model.vertexCount = 1;
    }
};

TEST_F(SceneEnvMapping, StaticCoordinatesFromTheEyeAndUp)
{
    SetEnvStatic(0x00336699, 0.0f, 0.0f, 1.0f);   // scale 0.5
    const VECTOR3 eye = {0, 0, -100};
    const VECTOR3 up = {0, -1, 0};
    // e = +z; a = up x e = (-1, 0, 0); e x a = (0, -1, 0).
    const struct {
        VECTOR3 normal;
        float u, v;
    } cases[] = {
        {{0, 0, -1}, 0.5f, 0.5f},    // facing the eye: the middle of the map
        {{-1, 0, 0}, 1.0f, 0.5f},
        {{0, -1, 0}, 0.5f, 1.0f},
        {{0.6f, 0.8f, 0}, 0.2f, 0.1f},
    };
    for (const auto& c : cases) {
        OneVertexModel m({0, 0, 0}, c.normal);
        m.vertex.colour = 0xFF000000u;
        EnvMapModelStatic(&m.model, &eye, &up);
        EXPECT_NEAR(m.vertex.envU, c.u, 1e-6f);
        EXPECT_NEAR(m.vertex.envV, c.v, 1e-6f);
        EXPECT_EQ(m.vertex.colour, 0x00336699u) << "all four bytes";
    }
}

TEST_F(SceneEnvMapping, LitColoursClampEachChannelAndKeepTheTopByte)
{
    SetEnvStatic(0x00808080, 0.0f, 0.0f, 1.0f);
    const VECTOR3 eye = {0, 0, -100};
    const VECTOR3 up = {0, -1, 0};
    OneVertexModel m({0, 0, 0}, {0, 0, -1});
    m.vertex.colour = 0xAB000000u;
    m.vertex.lightRed = 300;
    m.vertex.lightGreen = -300;
    m.vertex.lightBlue = 16;
    EnvMapModelStaticLit(&m.model, &eye, &up);
    EXPECT_EQ(m.vertex.colour, 0xABFF0090u);
    EXPECT_NEAR(m.vertex.envU, 0.5f, 1e-6f);
}

} // namespace
