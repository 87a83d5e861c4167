// The shattering model: the fragments a model is cut into (counts, order,
// placement, what they keep of their polygon), the orientation they are drawn
// in, the fade and the end after two seconds, and the records it refuses.
#include "objects/shatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "objects/object_frame.h"
#include "objects/object_types.h"
#include "weapon_fixture.h"

namespace {

// A source of two quads and three triangles, listed triangle first so that
// the quads' fragments coming first is the cut's doing. Each polygon has its
// own texture page (its number in the list) and lies in a plane of its own.
struct SourceModel {
    // The model and its polygons point into the arrays held here, so a copied SourceModel would
    // still refer to the original's data; keep it in place for as long as its model is in use. The
    // vertex array has room for four corners per polygon, 20 in all, of which 17 are filled
    // (3+4+3+4+3).
    static constexpr int kPolys = 5;
    MODEL model{};
    MODEL_POLY polys[kPolys]{};
    uint32_t colours[kPolys][4]{};
    MODEL_VERTEX vertices[kPolys * 4]{};
    bool quad[kPolys] = {false, true, false, true, false};

    SourceModel() {
        int next = 0;
        for (int i = 0; i < kPolys; ++i) {
            const int n = quad[i] ? 4 : 3;
            MODEL_POLY& p = polys[i];
            // 0x100 is set here so that the cut has something to clear: a quad starts as 0x141 and
            // a triangle as 0x140, and the fragments of both must end up as 0x047.
            p.flags = uint16_t((quad[i] ? 0x001 : 0) | 0x100 | 0x040);
            p.texture = int16_t(i);
            // Corners round a centre 300 units out along a direction of its own,
            // in the plane through it whose normal is that direction.
            const VECTOR3 n0 = NormalizeVector({float(i) - 2.0f, -1.0f, 0.5f * float(i)});
            // a and b are unit vectors at right angles to n0 and to each other, so they span the
            // polygon's plane. The y of n0 is never zero, so it can't be parallel to the z axis
            // and the first cross product can't vanish.
            const VECTOR3 a = NormalizeVector(CrossProduct(n0, {0, 0, 1})), b = CrossProduct(n0, a);
            // Unequal radii make the outlines irregular, so a corner mixed up with another shows
            // in the area and position checks. Triangles use the first three.
            const float radius[4] = {60, 80, 70, 90};
            for (int k = 0; k < n; ++k) {
                const float angle = kTwoPi * float(k) / float(n) + 0.3f;
                const VECTOR3 at = n0 * 300.0f + a * (radius[k] * std::cos(angle)) + b * (radius[k] * std::sin(angle));
                MODEL_VERTEX& v = vertices[next++];
                v.pos[0] = at.x, v.pos[1] = at.y, v.pos[2] = at.z;
                v.normal[0] = n0.x, v.normal[1] = n0.y, v.normal[2] = n0.z;
                // The fields from here to lightRed vary with the corner, so the byte comparison of
                // kept vertices also notices a corner taken from the wrong slot.
                v.colour = 0x123456u + uint32_t(k);
                v.envU = 0.25f * float(k);
                v.lightRed = 7 + k;
                p.v[k] = &v;
                p.uv[k][0] = 0.1f * float(k + i);
                p.uv[k][1] = 1.0f - 0.2f * float(k);
                // Red and blue rise with the corner while green falls: corner 0 has red 0, green
                // 200, blue 10 and corner 3 has red 120, green 110, blue 190. Each stays within a
                // byte, so none spills into its neighbour.
                colours[i][k] = 0xC0000000u | uint32_t(40 * k) << 16 | uint32_t(200 - 30 * k) << 8 | uint32_t(10 + 60 * k);
            }
            // Every corner has a dot product of 300 with n0, hence the -300: normal · point +
            // plane[3] is zero on the plane.
            p.plane[0] = n0.x, p.plane[1] = n0.y, p.plane[2] = n0.z, p.plane[3] = -300.0f;
        }
        model.radius = 400;
        model.xmin = model.ymin = model.zmin = -400;
        model.xmax = model.ymax = model.zmax = 400;
        model.polyCount = kPolys;
        model.vertexCount = int16_t(next);
        // The kind a polygon is counted under here decides where its fragments are counted: 2
        // textured quads give 8 textured quads, and 3 plain triangles give 9 plain quads.
        model.texturedQuads = 2;
        model.plainTris = 3;
        model.polys = polys;
        model.colours = colours;
        model.vertices = vertices;
    }
};

VECTOR3 Pos(const MODEL_VERTEX* v) { return {v->pos[0], v->pos[1], v->pos[2]}; }

// Twice the vector area of a polygon (its normal times twice its area).
VECTOR3 AreaVector(const std::vector<VECTOR3>& corners)
{
    // The modulo closes the outline by joining the last corner to the first. For a unit square the
    // terms add up to a vector of length 2, and the sum is the same wherever the origin lies.
    VECTOR3 sum{0, 0, 0};
    for (size_t i = 0; i < corners.size(); ++i) sum = sum + CrossProduct(corners[i], corners[(i + 1) % corners.size()]);
    return sum;
}

class Shatter : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        // A quarter second is exact in binary, so ages built up from it can be compared at 1 and 2
        // seconds without rounding drift.
        gFrameDt = 0.25f;
    }
    WORLD_OBJECT* Make(const MATRIX3& m = gIdentityMatrix, VECTOR3 at = {100, -50, 20}) {
        const OBJECT_INIT_RECORD record = ModelObjectRecord(&source_.model);
        return CreateObject(&at, &m, OBJECT_TYPE_SHATTER, &record);
    }
    static SHATTER_DATA* Data(WORLD_OBJECT* o) { return static_cast<SHATTER_DATA*>(o->data); }
    // Compares addresses only and never reads through its argument, so it may be asked about an
    // object that has already been destroyed.
    static bool IsActive(const WORLD_OBJECT* object) {
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o == object) return true;
        return false;
    }
    SourceModel source_;
};

TEST_F(Shatter, TwoQuadsAndThreeTrianglesGiveSeventeenFragmentsTheQuadsFirst)
{
    WORLD_OBJECT* o = Make();
    ASSERT_NE(o, nullptr);
    const MODEL& m = Data(o)->fragments;
    // One fragment per corner: 2 quads × 4 + 3 triangles × 3 = 17, and four vertices for each make
    // the 68 below.
    EXPECT_EQ(ShatterFragmentCount(&source_.model), 17);
    EXPECT_EQ(m.polyCount, 17);
    EXPECT_EQ(m.vertexCount, 68);
    EXPECT_EQ(m.texturedQuads, 8);
    EXPECT_EQ(m.plainQuads, 9);
    EXPECT_EQ(m.texturedTris + m.plainTris, 0);
    EXPECT_EQ(m.radius, source_.model.radius) << "the bounds stay the source's";
    EXPECT_EQ(m.xmax, source_.model.xmax);
    // The quads (polygons 1 and 3) first, then the triangles (0, 2, 4), each in model order.
    const int16_t expected[17] = {1, 1, 1, 1, 3, 3, 3, 3, 0, 0, 0, 2, 2, 2, 4, 4, 4};
    for (int f = 0; f < 17; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(m.polys[f].texture, expected[f]);
        EXPECT_EQ(m.polys[f].flags, 0x047) << "additive cleared; quad, double-sided and translucent set";
        for (int s = 0; s < 4; ++s) {
            ASSERT_NE(m.polys[f].v[s], nullptr);
            EXPECT_EQ(m.polys[f].v[s], &m.vertices[4 * f + s]) << "every slot has a vertex of its own";
        }
    }
    EXPECT_EQ(o->collisionClass, OBJECT_COLLIDE_NONE);
    EXPECT_EQ(o->body.bodyCollide | o->body.worldCollide, 0);
    EXPECT_EQ(o->renderFlags & 0x29u, 0u) << "no camera environment, dynamic lights or mirror";
}

TEST_F(Shatter, EachPolygonsFragmentsLieInItsPlaneCoverItAndKeepItsCorners)
{
    WORLD_OBJECT* o = Make();
    ASSERT_NE(o, nullptr);
    const MODEL& m = Data(o)->fragments;
    // Runs on through both passes, since the fragments of all quads precede those of the
    // triangles; the loops must visit polygons in that same order for f to match.
    int f = 0;
    for (bool quads : {true, false})
        for (int i = 0; i < SourceModel::kPolys; ++i) {
            if (source_.quad[i] != quads) continue;
            SCOPED_TRACE(testing::Message() << "polygon " << i);
            const MODEL_POLY& src = source_.polys[i];
            const int n = quads ? 4 : 3;
            const VECTOR3 normal{src.plane[0], src.plane[1], src.plane[2]};
            std::vector<VECTOR3> outline;
            for (int k = 0; k < n; ++k) outline.push_back(Pos(src.v[k]));
            const VECTOR3 whole = AreaVector(outline);
            VECTOR3 pieces{0, 0, 0};
            for (int k = 0; k < n; ++k, ++f) {
                const MODEL_POLY& frag = m.polys[f];
                std::vector<VECTOR3> corners;
                for (int s = 0; s < 4; ++s) {
                    const VECTOR3 p = Pos(frag.v[s]);
                    EXPECT_NEAR(DotProduct(p, normal) + src.plane[3], 0.0f, 1e-2f) << "slot " << s;
                    corners.push_back(p);
                }
                const VECTOR3 piece = AreaVector(corners);
                // A positive dot product means the piece winds the same way round as its source
                // polygon; a flipped piece would give a negative one.
                EXPECT_GT(DotProduct(piece, whole), 0.0f) << "turned as its polygon";
                pieces = pieces + piece;
                // Slot k is the source corner k, whole, with its own texture pair and colour.
                const MODEL_VERTEX& kept = *frag.v[k];
                EXPECT_EQ(std::memcmp(&kept, src.v[k], sizeof kept), 0);
                EXPECT_EQ(frag.uv[k][0], src.uv[k][0]);
                EXPECT_EQ(frag.uv[k][1], src.uv[k][1]);
                // Whole colours, alpha included, match only before the first UpdateShatter, which
                // writes the fade into the top byte.
                EXPECT_EQ(m.colours[f][k], source_.colours[i][k]);
                // The other slots' colour bytes lie between the polygon's corners'.
                for (int s = 0; s < 4; ++s)
                    for (int b = 0; b < 3; ++b) {
                        // Starts as an inverted range so the first corner sets both ends. For
                        // polygon 0 the red bytes are 0, 40 and 80, so each slot's red must lie in
                        // 0 to 80. Alpha is left out.
                        uint32_t lo = 255, hi = 0;
                        for (int c = 0; c < n; ++c) {
                            lo = std::min(lo, (source_.colours[i][c] >> (8 * b)) & 0xFFu);
                            hi = std::max(hi, (source_.colours[i][c] >> (8 * b)) & 0xFFu);
                        }
                        const uint32_t v = (m.colours[f][s] >> (8 * b)) & 0xFFu;
                        EXPECT_TRUE(v >= lo && v <= hi) << "slot " << s << " byte " << b << ": " << v;
                    }
            }
            // Edges shared by neighbouring pieces run in opposite directions and cancel in the
            // sum, leaving the area vector of the outline. The tolerance is one percent of that
            // vector's length.
            EXPECT_NEAR(VectorLength(pieces - whole), 0.0f, 1e-2f * VectorLength(whole)) << "they cover it exactly";
        }
    EXPECT_EQ(f, 17);
}

TEST_F(Shatter, AnyCreationOrientationDrawsInTheSourceModelsAxes)
{
    for (float turn : {0.0f, 0.25f, 0.6f}) {
        SCOPED_TRACE(turn);
        MATRIX3 m = TurnsRotationY(turn);
        // The tilt about x keeps even the case with turn 0 away from the identity, so a matrix
        // simply taken over from the creation call would fail.
        TurnMatrix(&m, TurnsRotationX(0.15f));
        WORLD_OBJECT* o = Make(m);
        ASSERT_NE(o, nullptr);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(o->body.matrix.m[r][c], gIdentityMatrix.m[r][c]);
        DestroyObject(o);
    }
}

TEST_F(Shatter, FragmentsFlyOutwardAndUpThenFall)
{
    WORLD_OBJECT* o = Make();
    ASSERT_NE(o, nullptr);
    SHATTER_DATA* d = Data(o);
    const MODEL& m = d->fragments;
    for (int f = 0; f < m.polyCount; ++f) {
        SCOPED_TRACE(f);
        VECTOR3 centre{0, 0, 0};
        for (int s = 0; s < 4; ++s) centre = centre + Pos(m.polys[f].v[s]) * 0.25f;
        const SHATTER_MOTION& motion = d->motion[f];
        // Away from the origin across, upward (-y) by at least 96 more than any fall outward.
        if (std::fabs(centre.x) > 1.0f) {
            EXPECT_GT(motion.velocity.x * centre.x, 0.0f);
        }
        if (std::fabs(centre.z) > 1.0f) {
            EXPECT_GT(motion.velocity.z * centre.z, 0.0f);
        }
        // The bound works out at -96: the outward part may take back up to 96 of the upward 192,
        // so even a fragment thrown downward starts by rising.
        EXPECT_LE(motion.velocity.y, -192.0f + 96.0f);
        EXPECT_LE(std::fabs(motion.spin.x), 0.5f);
    }
    // Copied before the update because UpdateShatter changes the motion in place. Half a second at
    // 192 a second adds 96.
    const float vy = d->motion[0].velocity.y;
    gFrameDt = 0.5f;
    UpdateShatter(o);
    EXPECT_FLOAT_EQ(d->motion[0].velocity.y, vy + 96.0f) << "192 a second downward";
}

TEST_F(Shatter, TheFadeRunsFrom255To128InASecondAndTheObjectGoesAfterTwo)
{
    WORLD_OBJECT* o = Make();
    ASSERT_NE(o, nullptr);
    o->envColour = 0x80C0FF;
    const int32_t before = gObjectCount;
    const SHATTER_DATA* d = Data(o);
    // The lambda reads the object's data through d, so it can't be called once the object is gone.
    // A failed ASSERT leaves only the lambda, not the test.
    auto alphas = [&](uint32_t expected) {
        for (int f = 0; f < d->fragments.polyCount; ++f)
            for (int s = 0; s < 4; ++s) ASSERT_EQ(d->fragments.colours[f][s] >> 24, expected) << f << ", " << s;
    };
    UpdateShatter(o);   // age 0
    alphas(255);
    // Each channel is scaled and rounded down by itself: 0x80, 0xC0 and 0xFF times 255/256 become
    // 127, 191 and 254.
    EXPECT_EQ(d->fadeColour, (0x80u * 255 / 256) << 16 | (0xC0u * 255 / 256) << 8 | 0xFFu * 255 / 256);
    UpdateShatter(o);
    UpdateShatter(o);
    UpdateShatter(o);   // age 0.75
    // An update fades by the age it starts with and adds the frame time afterwards. After four
    // updates the age is 1.0, yet the colours still show 0.75; the fifth update is the one that
    // reaches 128.
    EXPECT_FLOAT_EQ(d->age, 1.0f);
    UpdateShatter(o);   // age 1
    alphas(128);
    // At half strength the channels become 64, 96 and 127, the last rounded down from 127.5.
    EXPECT_EQ(d->fadeColour, (0x80u * 128 / 256) << 16 | (0xC0u * 128 / 256) << 8 | 0xFFu * 128 / 256);
    // Updates six to eight bring the age to 8 × 0.25 = 2.0 exactly, which shows that the limit
    // itself still counts as alive.
    for (int k = 0; k < 3; ++k) UpdateShatter(o);   // age 2.0 after the last: not past it yet
    ASSERT_TRUE(IsActive(o));
    EXPECT_EQ(gObjectCount, before);
    UpdateShatter(o);
    EXPECT_FALSE(IsActive(o)) << "destroyed in the first frame whose age passes 2 s";
    EXPECT_EQ(gObjectCount, before - 1);
}

TEST_F(Shatter, OnlyARecordWithAModelMakesOne)
{
    const VECTOR3 at{0, 0, 0};
    const OBJECT_INIT_RECORD level = LevelObjectRecord(0, 0, 0, 0);
    const OBJECT_INIT_RECORD none{};
    const OBJECT_INIT_RECORD noModel = ModelObjectRecord(nullptr);
    // A model that exists but has no polygons would yield no fragments, and is refused just like a
    // missing one.
    MODEL empty{};
    const OBJECT_INIT_RECORD emptyModel = ModelObjectRecord(&empty);
    const int32_t before = gObjectCount;
    for (const OBJECT_INIT_RECORD* r : {&level, &none, &noModel, &emptyModel})
        EXPECT_EQ(CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_SHATTER, r), nullptr);
    // Stands apart from the loop because a bare nullptr among the addresses would keep the braced
    // list from having a single element type.
    EXPECT_EQ(CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_SHATTER, nullptr), nullptr);
    // An unchanged count shows that the refused creations leave no half-made object behind in the
    // total.
    EXPECT_EQ(gObjectCount, before);
}

} // namespace
