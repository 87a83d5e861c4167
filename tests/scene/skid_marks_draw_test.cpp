// The skid marks of the ring drawn into the view, newest first.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/draw_list.h"
#include "shadow_fixture.h"

namespace {

// Each drawn mark is one fan of four: six vertices in the frame list
// (corners 0, 1, 2 and 0, 2, 3).
constexpr size_t kVerticesPerMark = 6;

class SceneSkidMarks : public kstest::ShadowTest {
protected:
    void SetUp() override
    {
        ShadowTest::SetUp();
        kstest::SetForwardView();
        gRenderOptions.skidMarks = 1;
        gFrameVertices.clear();
    }

    // A mark with corners x0..x1, y0..y1 at view depths z0 (corners 0, 1) and
    // z1 (corners 2, 3), all of one colour.
    static SKID_MARK Mark(float x0, float x1, float y0, float y1, float z0, float z1, uint32_t colour = 0xFF606060u)
    {
        SKID_MARK m{};
        m.corner[0] = {x0, y0, z0};
        m.corner[1] = {x1, y0, z0};
        m.corner[2] = {x1, y1, z1};
        m.corner[3] = {x0, y1, z1};
        m.centre = (m.corner[0] + m.corner[2]) * 0.5f;
        for (uint32_t& c : m.colour) c = colour;
        return m;
    }
    // The ring holding only this mark.
    static void Only(const SKID_MARK& m)
    {
        gSkidMarks.marks[0] = m;
        gSkidMarks.count = 1;
        gSkidMarks.next = 1;
    }
};

TEST_F(SceneSkidMarks, FullRingIsDrawnFromTheNewestBackToTheOldest)
{
    for (int32_t i = 0; i < SKID_MARK_COUNT; ++i)
        gSkidMarks.marks[i] = Mark(-10, 10, 5, 5, 1000, 1010, 0xFF000000u | uint32_t(i));
    gSkidMarks.count = SKID_MARK_COUNT;
    gSkidMarks.next = 0;
    DrawSkidMarks();
    ASSERT_EQ(gFrameVertices.size(), kVerticesPerMark * SKID_MARK_COUNT);
    EXPECT_EQ(gFrameVertices.front().colour, 0x11000000u | 7999u);
    EXPECT_EQ(gFrameVertices[kVerticesPerMark].colour, 0x11000000u | 7998u);
    EXPECT_EQ(gFrameVertices.back().colour, 0x11000000u | 0u);

    // Part of the ring live, the next slot in the middle: 4, 3, 2.
    gFrameVertices.clear();
    gSkidMarks.count = 3;
    gSkidMarks.next = 5;
    DrawSkidMarks();
    ASSERT_EQ(gFrameVertices.size(), kVerticesPerMark * 3);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(gFrameVertices[k * kVerticesPerMark].colour & 0xFFFFFF, 4 - k);
}

// The culls: the view depth of the centre with 64 units of margin, each side
// plane of the view with all four corners outside, the camera's
// visibility-box mask; nothing without the switch.
TEST_F(SceneSkidMarks, MarksOutOfViewAreSkipped)
{
    const float n = 4.0f;   // near plane
    struct CASE {
        const char* name;
        SKID_MARK mark;
        bool drawn;
    };
    const CASE cases[] = {
        {"centre 60 behind the near plane", Mark(-1000, 1000, -1000, 1000, n - 60, n - 60), true},
        {"centre 70 behind the near plane", Mark(-1000, 1000, -1000, 1000, n - 70, n - 70), false},
        {"centre 60 past the far plane", Mark(-10, 10, 5, 5, 10060, 10060), true},
        {"centre 64 past the far plane", Mark(-10, 10, 5, 5, 10064, 10064), false},
        // At depth 1000 the left edge of the view is x = -625.
        {"across the left edge", Mark(-700, -550, -10, 10, 1000, 1000), true},
        {"left of the view", Mark(-900, -700, -10, 10, 1000, 1000), false},
        {"right of the view", Mark(700, 900, -10, 10, 1000, 1000), false},
        {"below the view", Mark(-10, 10, 500, 600, 1000, 1000), false},
    };
    for (const CASE& c : cases) {
        gFrameVertices.clear();
        Only(c.mark);
        DrawSkidMarks();
        EXPECT_EQ(gFrameVertices.size(), c.drawn ? kVerticesPerMark : 0u) << c.name;
    }

    // A mark in a camera box that hides it.
    SKID_MARK hidden = Mark(-10, 10, 5, 5, 1000, 1010);
    hidden.visiboxMask = 0x4;
    Only(hidden);
    gCameraVisiboxMask = 0x6;
    gFrameVertices.clear();
    DrawSkidMarks();
    EXPECT_TRUE(gFrameVertices.empty());
    gCameraVisiboxMask = 0x1;
    DrawSkidMarks();
    EXPECT_EQ(gFrameVertices.size(), kVerticesPerMark);

    gRenderOptions.skidMarks = 0;
    gFrameVertices.clear();
    DrawSkidMarks();
    EXPECT_TRUE(gFrameVertices.empty());
}

// Each corner's colour fades with its own depth from 90 % of the far
// distance to nothing at the far plane; the alpha is always 0x11. The skid
// cell of the shadow page is mapped over the mark, which is nudged toward the
// eye and half a pixel up and left.
TEST_F(SceneSkidMarks, ColourFadesToNothingAtTheFarPlane)
{
    Only(Mark(-10, 10, 5, 5, 9000, 10000, 0xFF806040u));
    DrawSkidMarks();
    ASSERT_EQ(gFrameVertices.size(), kVerticesPerMark);
    const DrawVertex* c[4] = {&gFrameVertices[0], &gFrameVertices[1], &gFrameVertices[2], &gFrameVertices[5]};
    EXPECT_EQ(c[0]->colour, 0x11806040u) << "9000 is 90 % of the far distance";
    EXPECT_EQ(c[1]->colour, 0x11806040u);
    EXPECT_EQ(c[2]->colour, 0x11000000u) << "at the far plane";
    EXPECT_EQ(c[3]->colour, 0x11000000u);

    const float u[4] = {0.875f, 1.0f, 1.0f, 0.875f}, v[4] = {0.7578125f, 0.7578125f, 0.9921875f, 0.9921875f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(c[k]->u, u[k]) << "corner " << k;
        EXPECT_FLOAT_EQ(c[k]->v, v[k]) << "corner " << k;
    }
    EXPECT_FLOAT_EQ(c[0]->x, 320.0f - 10.0f * 512.0f / 9000.0f - 0.5f);
    EXPECT_FLOAT_EQ(c[0]->y, 240.0f + 5.0f * 512.0f / 9000.0f - 0.5f);
    SCREEN_POINT s;
    const VECTOR3 p{-10, 5, 9000};
    ProjectToScreen(&p, &s);
    EXPECT_EQ(c[0]->z, std::nextafter(s.depth, 0.0f));
    EXPECT_EQ(gDrawState.blendFunction, 0);
    EXPECT_EQ(gDrawState.depthWrite, 0);
    EXPECT_EQ(gCurrentTexturePage, SHADOW_PAGE);
}

} // namespace
