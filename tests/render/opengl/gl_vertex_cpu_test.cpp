/*
 * Checks the CPU versions of the OpenGL vertex lighting and vertex transform against values worked
 * out by hand. The lighting tests pack flat float records into model parameters and read the
 * summed light at one point. The transform tests fill a DrawBatch and a DrawVertex, whose w picks
 * the path: 1 for a canvas vertex, 0 for a world vertex, negative for an entry of the model's
 * light table. The batch holds plain pointers to the camera and parameters, so later edits to
 * those locals reach the next call.
 */
#include "render/opengl/gl_vertex_cpu.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A light record of six vec4.
std::vector<float> PointLight(float x, float y, float z, float type, float r, float g, float b, float range2) {
    // Position and type fill the first group of four, colour and squared range the third; the
    // other groups stay zero.
    std::vector<float> l(24, 0.0f);
    l[0] = x, l[1] = y, l[2] = z, l[3] = type;
    l[8] = r, l[9] = g, l[10] = b, l[11] = range2;
    return l;
}

std::vector<float> BoxZone(float halfExtent, float amount) {
    std::vector<float> l(24, 0.0f);
    l[3] = 4.0f;
    // The centre stays at the origin, so a half extent of 1 covers -1 to 1 on each axis.
    l[8] = l[9] = l[10] = halfExtent;
    l[12] = 1.0f, l[15] = amount;  // axis x and the zone amount
    l[17] = 1.0f;                  // axis y
    l[22] = 1.0f;                  // axis z
    return l;
}

ks::VulkanModelParams WithLights(const std::vector<std::vector<float>>& lights) {
    ks::VulkanModelParams p{};
    p.lights = std::make_shared<std::vector<float>>();
    for (const auto& l : lights) p.lights->insert(p.lights->end(), l.begin(), l.end());
    return p;
}

TEST(GlCpuLighting, LightAmountsRoundHalfToEven) {
    const float origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    struct Case {
        float x, y, z;
        int32_t expected;  // colour 256, range squared 1024
    };
    // The light fades as 1 - distance squared / 1024. At (31, 6, 5) the squared distance is 961 +
    // 36 + 25 = 1022, which leaves 2/1024, and 256 * 2/1024 = 0.5. Two ties are needed: rounding
    // halves up would turn 0.5 into 1, and truncating would turn 1.5 into 1.
    const Case cases[] = {
        {31, 6, 5, 0},   // amount 2/1024: m = 0.5 rounds to 0
        {28, 15, 3, 2},  // amount 6/1024: m = 1.5 rounds to 2
        {0, 0, 0, 256},  // at the light: full colour
        {32, 0, 0, 0},   // at the range: off
    };
    for (const Case& c : cases) {
        const ks::VulkanModelParams p = WithLights({PointLight(c.x, c.y, c.z, 0, 256, 256, 256, 1024)});
        const LIGHT_SUM s = LightVertexOnCpu(p, origin, normal);
        EXPECT_EQ(s.r, c.expected) << c.x;
        EXPECT_EQ(s.b, c.expected) << c.x;
    }
}

TEST(GlCpuLighting, BoxZonesAddOnlyTheFirstZone) {
    const float p0[3] = {0.5f, 0, 0}, n[3] = {0, 0, 1};
    // x = 0.5 lies in both boxes, so adding both zones would give 30 instead of 10.
    const ks::VulkanModelParams p = WithLights({BoxZone(1, 10), BoxZone(2, 20)});
    EXPECT_EQ(LightVertexOnCpu(p, p0, n).g, 10);
    const float outside[3] = {1.5f, 0, 0};  // only inside the second zone
    EXPECT_EQ(LightVertexOnCpu(p, outside, n).g, 20);
}

TEST(GlCpuLighting, OnlySixteenLightsCountAndFacingLightsNeedTheNormal) {
    // The lights sit on the vertex and give their full 10 each: sixteen make 160, a seventeenth
    // would make 170.
    std::vector<std::vector<float>> lights(17, PointLight(0, 0, 0, 0, 10, 10, 10, 100));
    const float p0[3] = {0, 0, 0}, n[3] = {0, 0, 1};
    EXPECT_EQ(LightVertexOnCpu(WithLights(lights), p0, n).r, 160);
    EXPECT_EQ(LightVertexOnCpu(ks::VulkanModelParams{}, p0, n).r, 0);
    // Type 1 faces the normal: a light behind the surface adds nothing.
    const float front[3] = {0, 0, 1};
    // The squared distances are 1 here and 9 below, both within the range of 100, so only the side
    // of the surface decides.
    EXPECT_GT(LightVertexOnCpu(WithLights({PointLight(0, 0, 2, 1, 100, 100, 100, 100)}), front, n).r, 0);
    EXPECT_EQ(LightVertexOnCpu(WithLights({PointLight(0, 0, -2, 1, 100, 100, 100, 100)}), front, n).r, 0);
}

TEST(GlCpuTransform, ScreenAndCanvasVertices) {
    DrawBatch batch{};
    DrawVertex v{};
    // The centre of the 640 x 480 canvas, which maps to 0, 0 in clip space.
    v.x = 320, v.y = 240, v.z = 0.25f, v.w = 1.0f;
    v.colour = 0x80112233;
    GL_TRANSFORMED_VERTEX t = TransformVertexOnCpu(v, batch, 640, 480);
    EXPECT_FLOAT_EQ(t.position[0], 0.0f);
    EXPECT_FLOAT_EQ(t.position[1], 0.0f);
    EXPECT_FLOAT_EQ(t.position[2], 0.5f);
    EXPECT_FLOAT_EQ(t.colour[0], 0x33 / 255.0f);

    // Canvas parameters: colour bytes swapped, uv scale 0 without a texture, depth 1 - z with flag 2.
    ks::VulkanModelParams canvas{};
    canvas.data[0] = 2.0f, canvas.data[1] = 3.0f, canvas.data[2] = 1.0f, canvas.data[3] = 1.0f;
    canvas.data[7] = 2.0f;
    canvas.data[27] = 5.0f;
    batch.parameters = &canvas;
    v.u = 1.0f, v.v = 1.0f;
    t = TransformVertexOnCpu(v, batch, 640, 480);
    EXPECT_FLOAT_EQ(t.colour[0], 0x11 / 255.0f);
    EXPECT_FLOAT_EQ(t.colour[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(t.uv[0], 0.0f);
    EXPECT_FLOAT_EQ(t.position[2], 2.0f * 0.75f - 1.0f);
    // With a texture set, uv (1, 1) is multiplied by data[0] and data[1], giving (2, 3).
    batch.texture = 1;
    t = TransformVertexOnCpu(v, batch, 640, 480);
    EXPECT_FLOAT_EQ(t.uv[0], 2.0f);
    EXPECT_FLOAT_EQ(t.uv[1], 3.0f);
}

TEST(GlCpuTransform, WorldAndModelVertexErrors) {
    DrawBatch batch{};
    DrawVertex v{};
    v.w = 0.0f;
    try {
        TransformVertexOnCpu(v, batch, 640, 480);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "OpenGL world draw without camera");
    }
    CameraUniforms camera{};
    camera.rowZ[2] = 1.0f;
    batch.camera = &camera;
    ks::VulkanModelParams p{};
    p.data[3] = 1.5f, p.data[7] = -2.0f, p.data[11] = 3.0f;
    // An entry takes eight floats.
    p.vertexLights = std::make_shared<std::vector<float>>(16, 0.0f);  // two entries
    batch.parameters = &p;
    batch.geometry = 7;
    // The entry is -w - 1, so -3 asks for entry 2 of a table that ends at entry 1; -2 below is the
    // last valid one.
    v.w = -3.0f;  // entry 2
    try {
        TransformVertexOnCpu(v, batch, 640, 480);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "OpenGL transform attribute 2/2 geometry 7 mode 0.000000 pos 1.500000,-2.000000,3.000000");
    }
    v.w = -2.0f;
    EXPECT_NO_THROW(TransformVertexOnCpu(v, batch, 640, 480));
    // Kind 4 carries the normal in u, v and atlas x0 and needs no table.
    p.data[27] = 4.0f;
    p.vertexLights.reset();
    // This would be entry 8 of a table that is gone, so any lookup would fail.
    v.w = -9.0f;
    EXPECT_NO_THROW(TransformVertexOnCpu(v, batch, 640, 480));
}

}  // namespace
