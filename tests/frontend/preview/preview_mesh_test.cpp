// The preview mesh builder on small model files written by the tests: how a
// polygon becomes triangles, which broken files leave their model empty
// without touching the others, the error model for a missing file, where the
// stretched parts, the axle and the aerial land, the bounds and the order of
// opaque and translucent faces.
#include "frontend/preview/preview_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frontend/preview/car_preview.h"
#include "level/content_discovery.h"
#include "level/world_file_format.h"
#include "platform/binary_io.h"
#include "race/race_fixture.h"
#include "race/race_session_setup.h"
#include "test_support.h"

namespace {

struct MODEL_FILE {
    std::vector<WORLD_POLY_RECORD> polys;
    std::vector<WORLD_VERTEX_RECORD> vertices;
};

std::string Bytes(const MODEL_FILE& m, int16_t polyCount, int16_t vertexCount) {
    ks::ByteWriter w;
    w.I16(polyCount);
    w.I16(vertexCount);
    for (const WORLD_POLY_RECORD& p : m.polys) WriteWorldPoly(w, p);
    for (const WORLD_VERTEX_RECORD& v : m.vertices) WriteWorldVertex(w, v);
    return std::string(w.bytes.begin(), w.bytes.end());
}
std::string Bytes(const MODEL_FILE& m) { return Bytes(m, int16_t(m.polys.size()), int16_t(m.vertices.size())); }

WORLD_POLY_RECORD Poly(std::vector<uint16_t> corners, uint16_t flags = 0, int16_t texture = 0) {
    WORLD_POLY_RECORD p{};
    p.flags = uint16_t(flags | (corners.size() == 4 ? WORLD_POLY_QUAD : 0));
    p.texture = texture;
    for (size_t k = 0; k < corners.size(); ++k) {
        p.vertex[k] = corners[k];
        p.colour[k] = 0xFF102030u + uint32_t(k);
        p.uv[k][0] = 0.25f * float(k);
        p.uv[k][1] = 0.5f + 0.125f * float(k);
    }
    return p;
}

WORLD_VERTEX_RECORD Vertex(float x, float y, float z) { return {{x, y, z}, {0.0f, -1.0f, 0.0f}}; }

// A unit square in the x-y plane, corners counter-clockwise from the origin.
MODEL_FILE Square(uint16_t flags = 0) {
    return {{Poly({0, 1, 2, 3}, flags)}, {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(1, 1, 0), Vertex(0, 1, 0)}};
}
// A rod of one triangle from (0, 0, 0) to (0, len, 0) (len along y) or to
// (0, 0, len) (along z).
MODEL_FILE Rod(float len, bool alongY) {
    const WORLD_VERTEX_RECORD tip = alongY ? Vertex(0, len, 0) : Vertex(0, 0, len);
    return {{Poly({0, 1, 2})}, {Vertex(0, 0, 0), Vertex(0.5f, 0, 0), tip}};
}

VECTOR3 At(const PreviewVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }

void ExpectNear(const VECTOR3& a, const VECTOR3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

class PreviewMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        info = CAR_INFO{};
        info.body.modelNum = -1;
        for (int w = 0; w < CAR_PART_COUNT; ++w) {
            info.wheel[w].modelNum = -1;
            info.spring[w].modelNum = -1;
            info.pin[w].modelNum = -1;
            info.axle[w].modelNum = -1;
        }
        info.spinner.modelNum = -1;
        info.aerial.secModelNum = info.aerial.topModelNum = -1;
    }
    // Writes a model file and names it in a slot.
    void Model(int slot, const std::string& bytes) {
        const std::string name = "slot" + std::to_string(slot) + ".m";
        paths[size_t(slot)] = dir.write(name, bytes).string();
    }
    PreviewMesh Build() { return BuildPreviewMesh(info, paths); }

    kstest::ScratchDir dir;
    CAR_INFO info{};
    std::array<std::string, CAR_MODEL_SLOTS> paths;
};

TEST_F(PreviewMeshTest, AQuadGivesTwoTrianglesFromItsFirstCorner) {
    Model(0, Bytes(Square()));
    info.body.modelNum = 0;
    info.body.offset = {10.0f, 0.0f, 0.0f};
    const PreviewMesh mesh = Build();
    ASSERT_EQ(mesh.faces.size(), 2u);
    const VECTOR3 corner[4] = {{10, 0, 0}, {11, 0, 0}, {11, 1, 0}, {10, 1, 0}};
    const int expected[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int f = 0; f < 2; ++f)
        for (int c = 0; c < 3; ++c) {
            const PreviewVertex& v = mesh.faces[size_t(f)].vertices[c];
            const int k = expected[f][c];
            ExpectNear(At(v), corner[k], "corner");
            EXPECT_EQ(v.colour[0], 0x30u + unsigned(k)) << "the corner's colour, low byte first";
            EXPECT_EQ(v.colour[3], 0xFFu);
            EXPECT_FLOAT_EQ(v.u, 0.25f * float(k));
            EXPECT_FLOAT_EQ(v.v, 0.5f + 0.125f * float(k));
            EXPECT_FLOAT_EQ(v.normal[1], -1.0f);
        }
    EXPECT_TRUE(mesh.faces[0].textured);
    EXPECT_FALSE(mesh.faces[0].effectPage);
    // A triangle gives one face; its fourth reference is never read.
    MODEL_FILE triangle{{Poly({0, 1, 2})}, {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}};
    triangle.polys[0].vertex[3] = 999;
    Model(0, Bytes(triangle));
    EXPECT_EQ(Build().faces.size(), 1u);
}

TEST_F(PreviewMeshTest, ABrokenModelIsLeftOutWhileTheOtherPartsStay) {
    Model(1, Bytes(Square()));
    info.wheel[0].modelNum = 1;
    info.body.modelNum = 0;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::string bytes;
    };
    MODEL_FILE badIndex = Square();
    badIndex.polys[0].vertex[3] = 4;
    MODEL_FILE negativeIndex = Square();
    negativeIndex.polys[0].vertex[1] = uint16_t(-1);
    MODEL_FILE nanVertex = Square();
    nanVertex.vertices[2].pos[1] = nan;
    MODEL_FILE infNormal = Square();
    infNormal.vertices[0].normal[2] = -inf;
    const std::string whole = Bytes(Square());
    const Case cases[] = {
        {"a NaN position", Bytes(nanVertex)},
        {"an infinite normal", Bytes(infNormal)},
        {"a quad's fourth corner past the vertices", Bytes(badIndex)},
        {"a negative vertex reference", Bytes(negativeIndex)},
        {"a negative polygon count", Bytes(Square(), -1, 4)},
        {"no vertices", Bytes(MODEL_FILE{}, 0, 0)},
        {"a header cut short", whole.substr(0, 3)},
        {"vertices cut short", whole.substr(0, whole.size() - 1)},
        {"an empty file", ""},
    };
    for (const Case& c : cases) {
        Model(0, c.bytes);
        const PreviewMesh mesh = Build();
        ASSERT_EQ(mesh.faces.size(), 2u) << c.what << ": only the wheel's square";
        ExpectNear(At(mesh.faces[0].vertices[1]), {1, 0, 0}, c.what);
    }
    // Polygons without vertices are an empty model too; polygons 0 of 4
    // vertices are a model without faces, and both build.
    Model(0, Bytes(MODEL_FILE{{}, Square().vertices}));
    EXPECT_EQ(Build().faces.size(), 2u);
}

TEST_F(PreviewMeshTest, AMissingFileReadsTheErrorModelAndAnEmptyPathNothing) {
    kstest::ScopedCurrentDir cwd(dir.path());
    MODEL_FILE error{{Poly({0, 1, 2})}, {Vertex(0, 0, 0), Vertex(7, 0, 0), Vertex(0, 7, 0)}};
    dir.write("models/error.mdl", Bytes(error));
    info.body.modelNum = 0;
    paths[0] = (dir.path() / "cars/gone/body.m").string();
    PreviewMesh mesh = Build();
    ASSERT_EQ(mesh.faces.size(), 1u);
    ExpectNear(At(mesh.faces[0].vertices[1]), {7, 0, 0}, "the error model");
    // A name that differs from the file only in letter case opens the file.
    dir.write("cars/car/Body.M", Bytes(Square()));
    paths[0] = (dir.path() / "cars/car/body.m").string();
    EXPECT_EQ(Build().faces.size(), 2u);
    paths[0].clear();
    EXPECT_TRUE(Build().faces.empty());
}

TEST_F(PreviewMeshTest, SpringsAndPinsReachTheirWheelAndZeroLengthsAreSkipped) {
    Model(2, Bytes(Rod(10.0f, true)));   // a spring 10 long along its up axis
    Model(3, Bytes(Rod(4.0f, false)));   // a pin 4 long along its look axis
    info.wheel[1].offset1 = {30.0f, 20.0f, 5.0f};
    const VECTOR3 springMount{24.0f, -10.0f, 5.0f}, pinMount{10.0f, 18.0f, 5.0f};
    info.spring[1] = {2, springMount, 10.0f, 0, 0, 0};
    info.pin[1] = {3, pinMount, 4.0f};
    PreviewMesh mesh = Build();
    ASSERT_EQ(mesh.faces.size(), 2u);
    ExpectNear(At(mesh.faces[0].vertices[0]), springMount, "the spring starts at its mount");
    ExpectNear(At(mesh.faces[0].vertices[2]), info.wheel[1].offset1, "and ends at the wheel");
    ExpectNear(At(mesh.faces[1].vertices[0]), pinMount, "the pin starts at its mount");
    ExpectNear(At(mesh.faces[1].vertices[2]), info.wheel[1].offset1, "and ends at the wheel");
    // A spring straight above its wheel still builds.
    info.spring[1].offset = {30.0f, -10.0f, 5.0f};
    mesh = Build();
    ASSERT_EQ(mesh.faces.size(), 2u);
    ExpectNear(At(mesh.faces[0].vertices[2]), info.wheel[1].offset1, "a vertical spring");
    EXPECT_TRUE(std::isfinite(mesh.radius));
    // Parts of length 0 are not drawn stretched to infinity.
    info.spring[1].length = 0.0f;
    info.pin[1].length = 0.0f;
    EXPECT_TRUE(Build().faces.empty());
}

TEST_F(PreviewMeshTest, TheAxleRunsFromTheWheelBackTowardTheSpringMount) {
    Model(4, Bytes(Rod(1.0f, true)));
    info.wheel[0].offset1 = {0.0f, 20.0f, 0.0f};
    info.spring[0].offset = {0.0f, 0.0f, 0.0f};
    info.spring[0].length = 5.0f;   // no spring model: only the axle is drawn
    info.axle[0] = {4, {99.0f, 99.0f, 99.0f}, 6.0f};
    const PreviewMesh mesh = Build();
    ASSERT_EQ(mesh.faces.size(), 1u);
    ExpectNear(At(mesh.faces[0].vertices[0]), {0, 20, 0}, "at the wheel");
    ExpectNear(At(mesh.faces[0].vertices[2]), {0, 14, 0}, "6 units back toward the mount");
}

TEST_F(PreviewMeshTest, TheAerialIsFourSegmentsWithTheEffectPageAndOptional) {
    Model(17, Bytes(Rod(1.0f, true)));
    Model(18, Bytes(Square()));
    Model(5, Bytes(Square()));
    info.aerial = {17, 18, {2.0f, -10.0f, 3.0f}, {0.0f, -2.0f, 0.0f}, 50.0f, 0, 0};
    PreviewMesh mesh = Build();
    ASSERT_EQ(mesh.faces.size(), 3u + 2u);
    for (int k = 0; k < 3; ++k) {
        ExpectNear(At(mesh.faces[size_t(k)].vertices[0]), {2.0f, -10.0f - 10.0f * float(k + 1), 3.0f}, "section foot");
        // A section of unit height spans one fifth of the length.
        ExpectNear(At(mesh.faces[size_t(k)].vertices[2]), {2.0f, -10.0f - 10.0f * float(k + 2), 3.0f}, "its top");
    }
    ExpectNear(At(mesh.faces[3].vertices[0]), {2.0f, -50.0f, 3.0f}, "the top model");
    for (const PreviewFace& face : mesh.faces) EXPECT_TRUE(face.effectPage);
    // Either slot missing: no aerial. No spinner either, and the car builds.
    for (int32_t* slot : {&info.aerial.secModelNum, &info.aerial.topModelNum}) {
        const int32_t saved = *slot;
        *slot = -1;
        EXPECT_TRUE(Build().faces.empty());
        *slot = saved;
    }
    // Slots 17 and 18 use the effect page whatever part draws them; a
    // spinner sits at its offset.
    info.aerial.secModelNum = -1;
    info.wheel[2].modelNum = 17;
    info.spinner.modelNum = 5;
    info.spinner.offset = {0.0f, 0.0f, 40.0f};
    mesh = Build();
    ASSERT_EQ(mesh.faces.size(), 3u);
    EXPECT_TRUE(mesh.faces[0].effectPage);
    EXPECT_FALSE(mesh.faces[1].effectPage);
    ExpectNear(At(mesh.faces[1].vertices[0]), {0, 0, 40}, "the spinner");
}

TEST_F(PreviewMeshTest, BoundsCentreAndARadiusOfAtLeastOne) {
    Model(0, Bytes(Square()));
    info.body.modelNum = 0;
    info.wheel[3].modelNum = 0;
    info.wheel[3].offset1 = {-3.0f, 0.0f, 4.0f};
    PreviewMesh mesh = Build();
    EXPECT_NEAR(mesh.centre.x, -1.0f, 1e-5f);
    EXPECT_NEAR(mesh.centre.y, 0.5f, 1e-5f);
    EXPECT_NEAR(mesh.centre.z, 2.0f, 1e-5f);
    EXPECT_NEAR(mesh.radius, std::sqrt(4.0f + 0.25f + 4.0f), 1e-4f);
    // A tiny car, and one without any model, get radius 1.
    info.wheel[3].modelNum = -1;
    EXPECT_FLOAT_EQ(Build().radius, 1.0f);
    info.body.modelNum = -1;
    mesh = Build();
    EXPECT_FLOAT_EQ(mesh.radius, 1.0f);
    EXPECT_EQ(mesh.centre.x, 0.0f);
}

TEST_F(PreviewMeshTest, OpaqueFacesComeFirstEachGroupInAssemblyOrder) {
    MODEL_FILE mixed{{Poly({0, 1, 2}, WORLD_POLY_TRANSLUCENT), Poly({0, 1, 2}),
                      Poly({0, 1, 2}, WORLD_POLY_TRANSLUCENT | 0x100 | WORLD_POLY_ENVMAP), Poly({0, 1, 2}, 0, -1)},
                     {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}};
    for (size_t i = 0; i < mixed.polys.size(); ++i) mixed.polys[i].colour[0] = uint32_t(i);
    Model(0, Bytes(mixed));
    info.body.modelNum = 0;
    const PreviewMesh mesh = Build();
    ASSERT_EQ(mesh.faces.size(), 4u);
    const uint8_t order[4] = {1, 3, 0, 2};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(mesh.faces[i].vertices[0].colour[0], order[i]) << i;
    EXPECT_FALSE(mesh.faces[1].textured);
    EXPECT_TRUE(mesh.faces[2].translucent);
    EXPECT_FALSE(mesh.faces[2].additive);
    EXPECT_TRUE(mesh.faces[3].additive);
    EXPECT_TRUE(mesh.faces[3].environment);
}

// Every generated car builds its preview from its own model files (none
// stands in with the error model), body, wheels and aerial alike.
TEST(PreviewMeshOfGeneratedCars, EveryCarBuildsFromItsOwnModels) {
    kstest::ScopedCurrentDir cwd(kstest::GeneratedContent());
    testing::internal::CaptureStdout();
    DiscoverContent();
    testing::internal::GetCapturedStdout();
    ASSERT_GE(gCarCount, 49);
    for (int32_t car = 0; car < gCarCount; ++car) {
        const std::array<std::string, CAR_MODEL_SLOTS> paths = GetPreviewModelPaths(car);
        for (const std::string& path : paths) {
            if (path.empty()) continue;
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << gCarInfo[car].name << ": " << path;
        }
        const PreviewMesh mesh = BuildPreviewMesh(gCarInfo[car], paths);
        size_t effect = 0;
        for (const PreviewFace& face : mesh.faces) effect += face.effectPage;
        EXPECT_GT(mesh.faces.size(), effect + 100) << gCarInfo[car].name << ": body and wheels";
        EXPECT_EQ(effect, 4u * 12u) << gCarInfo[car].name << ": four aerial pieces of a box each";
        EXPECT_GT(mesh.radius, 30.0f);
    }
    kstest::ForgetDiscoveredContent();
}

TEST(PreviewModelReader, AModelFromOtherSlotsOutOfRangeDrawsNothing) {
    std::vector<PreviewFace> faces;
    MODEL models[CAR_MODEL_SLOTS] = {};
    AppendPreviewModelFaces(faces, models, -1, {0, 0, 0}, gIdentityMatrix);
    AppendPreviewModelFaces(faces, models, CAR_MODEL_SLOTS, {0, 0, 0}, gIdentityMatrix);
    EXPECT_TRUE(faces.empty());
    // A model record read from bytes points into its own storage.
    const std::string bytes = Bytes(Square());
    PreviewModelData data;
    ASSERT_TRUE(ReadPreviewModelBytes(data, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), models[2]));
    EXPECT_EQ(models[2].polyCount, 1);
    EXPECT_EQ(models[2].polys[0].v[2], &data.vertices[2]);
    EXPECT_EQ(models[2].colours[0][3], 0xFF102033u);
}

} // namespace
