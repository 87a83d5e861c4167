// The game-side world file reader: polygon order, mirrored races, colours,
// texture animations, environment colours, mirror copies and refusals of
// malformed files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/frame_clock.h"
#include "level/world_file.h"
#include "objects/world_object.h"
#include "level_test_support.h"

using namespace lvtest;

namespace {

// Identifies a loaded polygon by the colour base its test record was given.
uint32_t Tag(const WORLD_POLY& p, bool mirrored = false, int n = 3)
{
    // A mirrored load reverses the n used corners, so the first colour of the record ends up at
    // index n - 1, which is 3 for a quadrilateral.
    return mirrored ? p.colour[n - 1] : p.colour[0];
}

// The writer always ends with the animation count; drop it for a file that
// ends after the big cubes.
std::vector<uint8_t> WithoutAnimationCount(std::vector<uint8_t> bytes)
{
    // The count is one 32-bit word. This works only for a world without animations; otherwise the
    // cut would land in the frame data.
    bytes.resize(bytes.size() - 4);
    return bytes;
}

// Gives the text of the load error, or an empty string when the load succeeds. Exceptions of other
// types pass through and fail the test.
std::string LoadError(const std::vector<uint8_t>& bytes)
{
    try {
        Load(bytes);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(WorldFile, StableSortPutsQuadsFirstAfterPlainPolygonsTakePage85)
{
    LevelGlobalsGuard guard;
    // Plain polygons are given page 85 when they load, so the world's groups
    // are quadrilaterals then triangles, each in file order.
    auto w = OneMeshWorld({Poly(0, -1, {0, 1, 2}, 0x100), Poly(1, 3, {0, 1, 2, 3}, 0x200),
                           Poly(0, 2, {1, 2, 3}, 0x300), Poly(1, -1, {0, 1, 2, 3}, 0x400),
                           Poly(1, 7, {3, 2, 1, 0}, 0x500)},
                          Square(0));
    ASSERT_EQ(Load(Bytes(w)), 1);
    ASSERT_EQ(gWorldMeshCount, 1);
    const WORLD_MESH& m = gWorldMeshes[0];
    ASSERT_EQ(m.polyCount, 5);
    EXPECT_EQ(m.quadCount, 3);
    EXPECT_EQ(m.triCount, 2);
    // By file order the records are triangle 0x100, quad 0x200, triangle 0x300, quad 0x400 and
    // quad 0x500. The quads move to the front and neither group is reordered inside. Had 0x400
    // kept page -1 it would have sorted behind the triangle 0x300.
    const uint32_t expected[] = {0x200, 0x400, 0x500, 0x100, 0x300};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Tag(m.polys[i]), expected[i]) << i;
    // The plain polygons got page 85 and the fixed UVs.
    EXPECT_EQ(m.polys[1].texture, 85);
    EXPECT_FLOAT_EQ(m.polys[1].uv[0][0], 0.859375f);
    EXPECT_FLOAT_EQ(m.polys[1].uv[2][1], 0.642578125f);
    EXPECT_EQ(m.polys[0].texture, 3);
    // Vertex indices become pointers into the mesh's own vertex array, so the polygons are valid
    // only as long as that array is.
    EXPECT_EQ(m.polys[0].v[0], &m.vertices[0]);
    // A triangle has no fourth corner, and its pointer is null; code that walks four corners has
    // to check the polygon type first.
    EXPECT_EQ(m.polys[3].v[3], nullptr);
}

TEST(WorldFile, SortKeyRanksTexturedQuadsTexturedTrianglesPlainQuadsPlainTriangles)
{
    // The first argument carries the quad bit and the second the texture page, -1 meaning
    // untextured. A higher key sorts earlier, and having a texture outweighs having four corners.
    EXPECT_GT(WorldPolySortKey(1, 0), WorldPolySortKey(0, 0));
    EXPECT_GT(WorldPolySortKey(0, 0), WorldPolySortKey(1, -1));
    EXPECT_GT(WorldPolySortKey(1, -1), WorldPolySortKey(0, -1));
}

TEST(WorldFile, MirroredRaceReversesVertexColourAndUvOrder)
{
    LevelGlobalsGuard guard;
    // Set before the load, because the corners are reordered while the file is read and not when
    // the polygon is drawn.
    gSession.mirror = 1;
    auto w = OneMeshWorld({Poly(1, 4, {0, 1, 2, 3}, 0x10), Poly(0, 4, {1, 2, 3}, 0x20)}, Square(0));
    Load(Bytes(w));
    const WORLD_MESH& m = gWorldMeshes[0];
    const WORLD_POLY& quad = m.polys[0];
    EXPECT_EQ(quad.v[0], &m.vertices[3]);   // the file's fourth vertex comes first
    EXPECT_EQ(quad.v[1], &m.vertices[2]);
    EXPECT_EQ(quad.v[3], &m.vertices[0]);
    // The helper gives corner i the colour base + i, so the quad's colours 0x10 to 0x13 come out
    // as 0x13 down to 0x10.
    EXPECT_EQ(quad.colour[0], 0x13u);
    EXPECT_EQ(quad.colour[3], 0x10u);
    EXPECT_FLOAT_EQ(quad.uv[0][0], 3.0f);
    const WORLD_POLY& tri = m.polys[1];
    // Just the three used corners are reversed: vertices 1, 2, 3 become 3, 2, 1.
    EXPECT_EQ(tri.v[0], &m.vertices[3]);
    EXPECT_EQ(tri.v[2], &m.vertices[1]);
    EXPECT_EQ(tri.colour[0], 0x22u);
    EXPECT_EQ(tri.colour[3], 0x23u);        // the unused slot stays
    // The plane keeps pointing the same way as in a plain race.
    float mirroredNormalY = quad.plane[1];
    gSession.mirror = 0;
    Load(Bytes(w));
    // Reversing the corners would turn the cross product round, so the reader has to make up for
    // it. Without that, surfaces in a mirrored race would face away from the side they are used
    // from.
    EXPECT_FLOAT_EQ(gWorldMeshes[0].polys[0].plane[1], mirroredNormalY);
    // Two zero normals would also compare equal; this rules that out.
    EXPECT_NE(mirroredNormalY, 0.0f);
}

TEST(WorldFile, PlaneFromFirstThreeVertices)
{
    LevelGlobalsGuard guard;
    auto w = OneMeshWorld({Poly(0, 0, {0, 1, 2}, 0)}, Square(-10));
    Load(Bytes(w));
    const WORLD_POLY& p = gWorldMeshes[0].polys[0];
    // (100,0,0) x (100,0,100) = (0,-10000,0): the normal points up (-y).
    EXPECT_FLOAT_EQ(p.plane[0], 0.0f);
    EXPECT_FLOAT_EQ(p.plane[1], -1.0f);
    // The fourth value is minus the normal times a point of the plane: -((-1) * (-10)) = -10.
    EXPECT_FLOAT_EQ(p.plane[3], -10.0f);
}

TEST(WorldFile, ColourPercentScalingGreyScaleAndMirrorOpacity)
{
    // Colours are written as alpha, red, green, blue from the top byte down. The percentage acts
    // on the three colour bytes, while grey scale and the mirror flag change the alpha as well.
    struct Case { int32_t percent; bool grey; uint16_t flags; uint32_t in, out; } cases[] = {
        {100, false, 0, 0x80FF4000u, 0x80FF4000u},
        {50, false, 0, 0x12FF00FFu, 0x12800080u},     // 255 -> 128, 0 -> 0, alpha kept
        {200, false, 0, 0x00FF7F01u, 0x00FFFF04u},    // saturates at 255 instead of wrapping
        {0, false, 0, 0xFFFFFFFFu, 0xFF000000u},
        {100, true, 0, 0xFF0000FFu, 0x001C1C1Cu},     // (29 * 255) >> 8 = 28, alpha 0
        {100, false, WORLD_POLY_MIRROR, 0x00102030u, 0xBF102030u},
    };
    for (const Case& c : cases) {
        LevelGlobalsGuard guard;
        gLevelInfo.WORLDRGBPER = c.percent;
        gRenderOptions.greyScale = c.grey;
        gLevelInfo.mirrorOpacity = 0.75f;
        // Turns the opacity into the alpha that the loader stores in mirror polygons: 0.75 * 255 =
        // 191.25, cut to 191 = 0xBF. It has to run after the opacity is set and before the load,
        // since colours are worked out once, at load time.
        PrepareWorldMirrorValues();
        WORLD_POLY_RECORD p = Poly(c.flags, 0, {0, 1, 2}, 0);
        // All corners get the same input, so checking a single corner of the result is enough.
        for (auto& col : p.colour) col = c.in;
        Load(Bytes(OneMeshWorld({p}, Square(0))));
        EXPECT_EQ(gWorldMeshes[0].polys[0].colour[2], c.out) << c.percent << " " << c.grey;
    }
    // A negative percentage acts like 0: the colour goes black and the alpha stays.
    EXPECT_EQ(ScaleColourPercent(0xFFFFFFFFu, -50), 0xFF000000u);
}

TEST(WorldFile, MirrorValuesFromLevelInfo)
{
    LevelGlobalsGuard guard;
    gLevelInfo.mirrorEnable = 1;
    gLevelInfo.mirrorOpacity = 0.25f;
    gLevelInfo.mirrorFadeStart = 0.5f;
    gLevelInfo.mirrorFadeLength = 300.0f;
    gLevelInfo.VERTFOGSTART = -100.0f;
    gLevelInfo.VERTFOGEND = 200.0f;
    PrepareWorldMirrorValues();
    // 0.25 * 255 = 63.75 is cut to 63, not rounded to 64, and placed in the top byte.
    EXPECT_EQ(gWorldMirror.opacityAlpha, 63u << 24);
    EXPECT_FLOAT_EQ(gWorldMirror.fadeStart256, 128.0f);
    EXPECT_FLOAT_EQ(gWorldMirror.fadeFactor, 128.0f / 300.0f);
    // The fog range runs from -100 to 200, so its 300 units are spread over 256 steps.
    EXPECT_FLOAT_EQ(gWorldMirror.vertFogScale, 256.0f / 300.0f);
    // With start and end equal the range is 0. The scale must then be 0, which also means no fog,
    // instead of the result of a division by zero.
    gLevelInfo.VERTFOGEND = -100.0f;
    PrepareWorldMirrorValues();
    EXPECT_EQ(gWorldMirror.vertFogScale, 0.0f);
}

TEST(WorldFile, VerticalFogIsClampedAndZeroWithoutFog)
{
    LevelGlobalsGuard guard;
    auto w = OneMeshWorld({Poly(0, 0, {0, 1, 2}, 0)},
                          {Vertex(0, -500, 0), Vertex(0, 0, 0), Vertex(0, 100, 0), Vertex(0, 1000, 0)});
    Load(Bytes(w));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(gWorldMeshes[0].vertices[i].vertFog, 0.0f);
    gLevelInfo.VERTFOGSTART = 0.0f;
    gLevelInfo.VERTFOGEND = 256.0f;
    // The fog scale is derived from the level values and the fog itself is stored in the vertices
    // at load. New limits therefore need both this call and another load to show.
    PrepareWorldMirrorValues();
    Load(Bytes(w));
    const WORLD_VERTEX* v = gWorldMeshes[0].vertices;
    EXPECT_EQ(v[0].vertFog, 0.0f);
    EXPECT_EQ(v[1].vertFog, 0.0f);
    // The scale is 256 / 256 = 1, so y = 100 gives at most 100, and the test accepts a value up to
    // 31 lower. The outer vertices show the clamping: -500 gives 0 and 1000 gives 255.
    EXPECT_GE(v[2].vertFog, 100.0f - 31.0f);
    EXPECT_LE(v[2].vertFog, 100.0f);
    EXPECT_EQ(v[3].vertFog, 255.0f);
}

TEST(WorldFile, TextureAnimationCountZeroAndMissingSectionLoad)
{
    LevelGlobalsGuard guard;
    auto bytes = WithoutAnimationCount(Bytes(OneMeshWorld({Poly(0, 0, {0, 1, 2}, 0)}, Square(0))));
    EXPECT_EQ(Load(bytes), 1);                    // the file ends after the big cubes
    EXPECT_TRUE(gTextureAnims.empty());
    bytes.insert(bytes.end(), 4, 0);              // explicit count 0
    EXPECT_EQ(Load(bytes), 1);
    // With no animations there is nothing to write, and a null buffer is accepted.
    EXPECT_EQ(GetTextureAnimationState(nullptr), 0);
}

// Corner i gets u = i and v = 10 * i, so a corner that has moved can be recognised by either
// coordinate.
WORLD_TEXANIM_FRAME Frame(int32_t page, float duration)
{
    WORLD_TEXANIM_FRAME f{};
    f.texture = page;
    f.duration = duration;
    for (int i = 0; i < 4; ++i) { f.uv[i][0] = float(i); f.uv[i][1] = float(i * 10); }
    return f;
}

TEST(WorldFile, TextureAnimationErrors)
{
    const float inf = std::numeric_limits<float>::infinity();
    // For a polygon with the animation flag the page field is an index into the animations, so
    // polyPage here chooses an animation and not a texture.
    auto animated = [](std::vector<std::vector<WORLD_TEXANIM_FRAME>> anims, int16_t polyPage = 0) {
        auto w = OneMeshWorld({Poly(WORLD_POLY_TEXANIM, polyPage, {0, 1, 2}, 0)}, Square(0));
        w.animations = std::move(anims);
        return Bytes(w);
    };
    auto base = WithoutAnimationCount(Bytes(OneMeshWorld({Poly(0, 0, {0, 1, 2}, 0)}, Square(0))));
    // Appends raw 32-bit words after the big cubes, which allows counts that disagree with the
    // data behind them.
    auto withTail = [&](std::vector<uint32_t> words) {
        auto b = base;
        ks::ByteWriter w;
        for (uint32_t x : words) w.U32(x);
        b.insert(b.end(), w.bytes.begin(), w.bytes.end());
        return b;
    };
    // Counts are checked against the bytes left before anything is read. Two animations need at
    // least two 4-byte frame counts, but {2, 1} leaves a single word, so the animation count is
    // blamed. A frame takes ten words: page, duration and four UV pairs. Ten zeros after a frame
    // count of 2 hold one frame, so there the frame count is blamed. Pages must lie in 0..63,
    // durations must be finite and not negative, and a polygon's index must name an existing
    // animation.
    struct Case { const char* what; std::vector<uint8_t> bytes; const char* message; } cases[] = {
        {"count above the bytes left", withTail({2, 1}), "Invalid texture animation count"},
        {"negative count", withTail({0xFFFFFFFFu}), "Invalid texture animation count"},
        {"partial count", [&] { auto b = base; b.push_back(1); return b; }(), "Invalid texture animation count"},
        {"frame count 0", withTail({1, 0}), "Invalid texture animation frame count"},
        {"negative frame count", withTail({1, 0xFFFFFFFEu}), "Invalid texture animation frame count"},
        {"frame count above the bytes left", withTail({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "Invalid texture animation frame count"},
        {"count with nothing after it", withTail({1}), "Invalid texture animation count"},
        {"page 64", animated({{Frame(64, 1)}}), "Invalid texture animation frame"},
        {"page -1", animated({{Frame(-1, 1)}}), "Invalid texture animation frame"},
        {"negative duration", animated({{Frame(1, -0.5f)}}), "Invalid texture animation frame"},
        {"infinite duration", animated({{Frame(1, inf)}}), "Invalid texture animation frame"},
        {"NaN duration", animated({{Frame(1, std::nanf(""))}}), "Invalid texture animation frame"},
        {"polygon index past the animations", animated({{Frame(1, 1)}}, 1), "Invalid polygon texture animation index"},
        {"negative polygon index", animated({{Frame(1, 1)}}, -1), "Invalid polygon texture animation index"},
    };
    for (const Case& c : cases) {
        LevelGlobalsGuard guard;
        EXPECT_EQ(LoadError(c.bytes), c.message) << c.what;
        EXPECT_EQ(gWorldMeshes, nullptr) << c.what;   // nothing half-loaded is left
    }
}

TEST(WorldFile, TextureAnimationsStepOneFramePerUpdateAndReportState)
{
    LevelGlobalsGuard guard;
    // This test changes the frame time, so it keeps the old value and puts it back at the end.
    float savedDt = gFrameDt;
    auto w = OneMeshWorld({Poly(WORLD_POLY_TEXANIM, 1, {0, 1, 2}, 0)}, Square(0));
    w.animations = {{Frame(3, 0.5f)}, {Frame(4, 0.0f), Frame(5, 0.0f), Frame(6, 0.25f)}};
    Load(Bytes(w));
    ASSERT_EQ(gTextureAnims.size(), 2u);
    ASSERT_EQ(gWorldMeshes[0].texAnimPolys.size(), 1u);
    // The polygon's page field is 1, which picks the second animation.
    EXPECT_EQ(gWorldMeshes[0].texAnimPolys[0].anim, &gTextureAnims[1]);
    gFrameDt = 0.1f;
    // The second animation goes 0, 1, 2 in two updates because its first two frames last no time.
    // The first one has gathered 0.1 of its 0.5 seconds and stays.
    UpdateTextureAnimations();
    EXPECT_EQ(gTextureAnims[1].frameIndex, 1);    // duration 0 advances on every update
    EXPECT_EQ(gTextureAnims[0].frameIndex, 0);
    UpdateTextureAnimations();
    EXPECT_EQ(gTextureAnims[1].frameIndex, 2);
    EXPECT_EQ(gTextureAnims[1].current->texture, 6);
    gFrameDt = 1.0f;                              // at most one frame per update
    // One second is far more than the 0.25 of the last frame, yet the animation moves a single
    // step, from frame 2 round to frame 0.
    UpdateTextureAnimations();
    EXPECT_EQ(gTextureAnims[1].frameIndex, 0);
    EXPECT_EQ(gTextureAnims[0].frameIndex, 0);    // single frame wraps to itself
    uint32_t state[4];
    // Two words are written per animation, the frame index and then the elapsed time, so words 2
    // and 3 belong to the second animation.
    ASSERT_EQ(GetTextureAnimationState(state), 4);
    EXPECT_EQ(state[2], 0u);
    float t;
    // The time is stored as the raw bits of a float; copying the bytes reads it back without a
    // numeric conversion.
    std::memcpy(&t, &state[3], 4);
    EXPECT_FLOAT_EQ(t, gTextureAnims[1].time);
    gFrameDt = savedDt;
}

TEST(WorldFile, MirroredRaceSwapsAnimationFrameUvs)
{
    LevelGlobalsGuard guard;
    gSession.mirror = 1;
    auto w = OneMeshWorld({Poly(0, 0, {0, 1, 2}, 0)}, Square(0));
    w.animations = {{Frame(2, 1)}};
    Load(Bytes(w));
    const WORLD_TEXANIM_FRAME& f = gTextureAnimFrames[0][0];
    // All four UV pairs are reversed, so u reads 3, 2, 1, 0. This has to match the reversed
    // corners of the polygons that show the frame.
    EXPECT_EQ(f.uv[0][0], 3.0f);
    EXPECT_EQ(f.uv[1][0], 2.0f);
    EXPECT_EQ(f.uv[3][1], 0.0f);
}

TEST(WorldFile, EnvironmentColoursGoToTheVerticesOfEnvPolygonsInLoadOrder)
{
    LevelGlobalsGuard guard;
    // The triangle comes first in the file but loads after the quad.
    auto w = OneMeshWorld({Poly(WORLD_POLY_ENVMAP, 0, {0, 1, 2}, 0), Poly(1 | WORLD_POLY_ENVMAP, 0, {0, 1, 2, 3}, 0),
                           Poly(0, 0, {1, 2, 3}, 0)},
                          {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(1, 0, 1), Vertex(0, 0, 1), Vertex(5, 5, 5)});
    // Gives the polygon without the environment flag a vertex that no other polygon uses, to show
    // that its vertices get no colour.
    w.meshes[0].polys[2].vertex[0] = 4;
    // One colour is used per environment polygon, in load order. The quad takes 0x111111 for
    // vertices 0 to 3, then the triangle takes 0x222222 and overwrites vertices 0 to 2.
    w.envColours = {0x111111, 0x222222};
    Load(Bytes(w));
    const WORLD_MESH& m = gWorldMeshes[0];
    EXPECT_EQ(m.vertices[3].envColour, 0x111111u);   // only the quad uses vertex 3
    EXPECT_EQ(m.vertices[0].envColour, 0x222222u);   // the triangle wrote last
    EXPECT_EQ(m.vertices[4].envColour, 0u);
    // Vertices are counted once however many polygons share them: the seven corners of the quad
    // and the triangle are four vertices.
    EXPECT_EQ(m.envVertexCount, 4);
    // Missing colours at the end of the file stay 0.
    w.envColours = {0x111111};
    Load(Bytes(w));
    EXPECT_EQ(gWorldMeshes[0].vertices[3].envColour, 0x111111u);
    // The triangle finds no colour left and writes nothing, so the shared vertex keeps the quad's
    // colour instead of being reset to 0.
    EXPECT_EQ(gWorldMeshes[0].vertices[0].envColour, 0x111111u);
}

TEST(WorldFile, BigCubesAndObjectWorldBox)
{
    LevelGlobalsGuard guard;
    auto w = OneMeshWorld({Poly(0, 0, {0, 1, 2}, 0)}, Square(0));
    // A second, identical mesh gives the big cube two indices to name. Because the two match, the
    // world box can be checked against the first mesh alone.
    w.meshes.push_back(w.meshes[0]);
    w.bigCubes = {{{1, 2, 3}, 50, {1, 0}}, {{0, 0, 0}, 10, {}}};
    Load(Bytes(w));
    ASSERT_EQ(gWorldBigCubeCount, 2);
    EXPECT_EQ(gWorldBigCubes[0].meshCount, 2);
    // The cube lists meshes 1 and 0, and the pointers keep that order.
    EXPECT_EQ(gWorldBigCubes[0].meshes[0], &gWorldMeshes[1]);
    EXPECT_EQ(gWorldBigCubes[1].meshCount, 0);
    EXPECT_NE(gWorldDrawList, nullptr);
    const WORLD_MESH& m = gWorldMeshes[0];
    // The box reaches 20000 units beyond the mesh's bounding sphere on either side.
    EXPECT_FLOAT_EQ(gObjectWorldBox.xmin, m.centre[0] - (m.radius + 20000.0f));
    EXPECT_FLOAT_EQ(gObjectWorldBox.ymax, m.centre[1] + (m.radius + 20000.0f));
}

TEST(WorldFile, MalformedFilesAreRefusedWithoutReadingPastTheEnd)
{
    auto good = OneMeshWorld({Poly(1, 0, {0, 1, 2, 3}, 0)}, Square(0));
    // Copies the good world, applies one change and writes it, so a case differs from a loadable
    // file in a single point.
    auto variant = [&](auto change) {
        auto w = good;
        change(w);
        return Bytes(w);
    };
    // Without the animation count the file ends with the big cube section, and the cases below can
    // find its fields by counting back from the end.
    auto goodBytes = WithoutAnimationCount(Bytes(good));
    // The last 28 bytes are the cube count, 16 bytes of position and size, the mesh count and one
    // mesh index. So the cube count starts 28 bytes from the end and the mesh count 8 bytes from
    // it. At the front come a 4-byte mesh count, a 44-byte mesh header and a 60-byte polygon; 10
    // more bytes end inside the first vertex. A file of 30 bytes cannot hold even one header, so
    // the mesh count is refused before the header is read.
    struct Case { const char* what; std::vector<uint8_t> bytes; const char* message; } cases[] = {
        {"empty file", {}, "no mesh count"},
        {"mesh count above the file", {0xFF, 0xFF, 0, 0}, "mesh count 65535 is more than the file holds"},
        {"quad vertex index 4 of 4", variant([](WORLD_FILE_DATA& w) { w.meshes[0].polys[0].vertex[3] = 4; }),
         "mesh 0 polygon 0 uses vertex 4 of 4"},
        {"negative polygon count", variant([](WORLD_FILE_DATA& w) { w.meshes[0].header.polyCount = -1; }),
         "mesh 0 has a negative polygon or vertex count (-1, 4)"},
        {"negative vertex count", variant([](WORLD_FILE_DATA& w) { w.meshes[0].header.vertexCount = -32768; }),
         "negative polygon or vertex count"},
        {"vertex count above the file", variant([](WORLD_FILE_DATA& w) { w.meshes[0].header.vertexCount = 5000; }),
         "mesh 0 is truncated"},
        {"truncated header", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 30),
         "mesh count 1 is more than the file holds"},
        {"truncated vertices", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 4 + 44 + 60 + 10),
         "mesh 0 is truncated"},
        {"big cube names mesh 1 of 1", variant([](WORLD_FILE_DATA& w) { w.bigCubes[0].meshes = {1}; }),
         "big cube 0 names mesh 1 of 1"},
        {"big cube mesh count above the file",
         [&] { auto b = goodBytes; b[b.size() - 8] = 0x10; return b; }(), "big cube 0 mesh count 16 does not fit"},
        {"negative big cube mesh count",
         [&] { auto b = goodBytes; for (int i = 5; i <= 8; ++i) b[b.size() - i] = 0xFF; return b; }(),
         "big cube 0 mesh count -1 does not fit"},
        {"big cube count above the file",
         [&] { auto b = goodBytes; b[b.size() - 28] = 9; return b; }(), "big cube count 9 is more than the file holds"},
        {"no big cube count", std::vector<uint8_t>(goodBytes.begin(), goodBytes.end() - 28),
         "ERROR: World file has no big cube info!"},
    };
    for (const Case& c : cases) {
        LevelGlobalsGuard guard;
        std::string error = LoadError(c.bytes);
        // Looks for part of the message, since several entries give just the telling piece of a
        // longer text.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // A refused file must leave neither a mesh array nor a count, including when the fault
        // lies in the big cubes, which come after the meshes.
        EXPECT_EQ(gWorldMeshes, nullptr) << c.what;
        EXPECT_EQ(gWorldMeshCount, 0) << c.what;
    }
    LevelGlobalsGuard guard;
    // The unchanged bytes load without error, so the refusals above come from the changes made and
    // not from the base file.
    EXPECT_EQ(LoadError(goodBytes), "");
}

TEST(WorldFile, MissingFileIsAnAssetError)
{
    LevelGlobalsGuard guard;
    // The stored form of the path is named as it lies in the data folder.
    for (const char* path : {"levels/none/none.w", "D:\\levels\\none\\none.w"}) {
        try {
            LoadWorldFile(path);
            // Reached only if the load did not throw. It records a failure and returns; it does
            // not throw, so the handler below does not see it.
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "ERROR: Can't load world file: 'levels/none/none.w'");
        }
    }
}

// --- Mirror copies ----------------------------------------------------------------

struct MirrorCase {
    const char* what;
    float lowestY;       // the y of the polygon's last vertex (+y is down)
    bool copied;
};

TEST(WorldMirror, PolygonsReachingUpToTwoUnitsBelowThePlaneAreCopied)
{
    // The limit itself is excluded: 1.99 below the plane still counts as touching it, 2.0 does
    // not.
    const MirrorCase cases[] = {
        {"on the plane", 0.0f, true},
        {"1.99 below", 1.99f, true},
        {"2 below", 2.0f, false},
        {"far below", 50.0f, false},
    };
    for (const MirrorCase& c : cases) {
        LevelGlobalsGuard guard;
        gLevelInfo.mirrorFadeStart = 0.5f;
        gLevelInfo.mirrorFadeLength = 200.0f;
        PrepareWorldMirrorValues();
        // A region is its x range, its z range and the height of the mirror plane. The other two
        // vertices lie above the plane, so the last one alone decides.
        gMirrorRegions = {{0, 100, 0, 100, 0.0f}};
        auto w = OneMeshWorld({Poly(0, 0, {0, 1, 2}, 0)},
                              {Vertex(10, -10, 10), Vertex(20, -20, 10), Vertex(20, c.lowestY, 20)});
        Load(Bytes(w));
        BuildWorldMirrorPolys();
        const WORLD_MESH& m = gWorldMeshes[0];
        EXPECT_EQ(m.mirrorPolyCount, c.copied ? 1 : 0) << c.what;
        // The height -99999 marks a mesh that has no mirrored polygons.
        EXPECT_EQ(m.mirrorHeight, c.copied ? 0.0f : -99999.0f) << c.what;
        if (c.copied) {
            EXPECT_EQ(m.mirrorVertexCount, 3);
            EXPECT_EQ(m.mirrorTexturedTris, 1);
            const WORLD_VERTEX& v = *m.mirrorPolys[0].v[1];
            // Vertex 1 lies at y = -20 and the plane at 0, so its image is at 2 * 0 - (-20) = 20.
            // The fade grows with the distance from the plane: 20 * 128 / 200 + 128 = 140.8.
            EXPECT_FLOAT_EQ(v.pos[1], 20.0f);                        // 2h - y
            EXPECT_FLOAT_EQ(v.pos[0], 20.0f);
            EXPECT_FLOAT_EQ(v.mirrorFade, 20.0f * 128.0f / 200.0f + 128.0f);
        }
    }
}

TEST(WorldMirror, FirstRegionInRangeDecidesAndMirrorSurfacesAreSkipped)
{
    LevelGlobalsGuard guard;
    PrepareWorldMirrorValues();   // fade length 256
    auto w = OneMeshWorld({Poly(0, 0, {0, 1, 2}, 0x10), Poly(WORLD_POLY_MIRROR, 0, {0, 1, 2}, 0x20),
                           Poly(0, 0, {0, 1, 3}, 0x30)},
                          {Vertex(10, -10, 10), Vertex(20, -20, 10), Vertex(20, 5, 20), Vertex(20, -30, 20)});
    Load(Bytes(w));
    // The first region holds vertex 2 (5 below it, so no copy); the second
    // would take the polygon but is never tried for it.
    gMirrorRegions = {{0, 100, 0, 100, 0.0f}, {0, 100, 0, 100, 10.0f}};
    BuildWorldMirrorPolys();
    const WORLD_MESH& m = gWorldMeshes[0];
    ASSERT_EQ(m.mirrorPolyCount, 1);
    // The polygon that remains has its vertices at -10, -20 and -30, all above the first region's
    // plane. The one marked as a mirror surface gets no image of itself.
    EXPECT_EQ(m.mirrorPolys[0].colour[0], 0x30u);
    // A polygon with no vertex in any range gets no copy.
    gMirrorRegions = {{500, 600, 500, 600, 0.0f}};
    // Building again replaces the earlier result: the copy made above is gone, not added to.
    BuildWorldMirrorPolys();
    EXPECT_EQ(gWorldMeshes[0].mirrorPolyCount, 0);
    gMirrorRegions.clear();
    BuildWorldMirrorPolys();
    EXPECT_EQ(gWorldMeshes[0].mirrorHeight, -99999.0f);
}

TEST(WorldMirror, EnvFlagsFollowTheMirrorOption)
{
    LevelGlobalsGuard guard;
    auto w = OneMeshWorld({Poly(WORLD_POLY_MIRROR, 0, {0, 1, 2}, 0), Poly(0, 0, {0, 1, 2}, 0)}, Square(0));
    Load(Bytes(w));
    const WORLD_MESH& m = gWorldMeshes[0];
    // Translucency follows the player's option alone, while the environment flag needs the option
    // and the level's setting together.
    struct Case { int32_t option, enable; uint16_t flags; } cases[] = {
        {1, 0, WORLD_POLY_MIRROR | WORLD_POLY_TRANSLUCENT},
        {1, 1, WORLD_POLY_MIRROR | WORLD_POLY_TRANSLUCENT | WORLD_POLY_ENV_ON},
        {0, 1, WORLD_POLY_MIRROR},
    };
    for (const Case& c : cases) {
        gRenderOptions.mirrors = c.option;
        gLevelInfo.mirrorEnable = c.enable;
        // The same polygons go through all three cases without a reload, so the call must also
        // take flags away. The last case has to remove both flags that the second one set.
        SetWorldPolyEnvFlags();
        EXPECT_EQ(m.polys[0].flags, c.flags);
        EXPECT_EQ(m.polys[1].flags, 0);
    }
}

} // namespace
