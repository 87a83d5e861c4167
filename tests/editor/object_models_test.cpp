// Object model faces: the editor's model reader, markers, live poses, the
// export's copies of built-in models, and the level file writers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

#include "editor/object_models.h"
#include "editor/placed_objects.h"
#include "editor/track_file_writer.h"
#include "generated_content.h"
#include "level/models.h"
#include "objects/dragon.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace ks_editor;

namespace {

// Writes small models into scratch directories and checks the faces or error messages that the
// editor's readers and writers give back. MessageOf runs a call and returns the text of a
// runtime_error, or an empty string when nothing was thrown, so good and bad cases can share one
// table. Quad and Static supply a minimal model and a decoration that refers to it, and
// BuildMessage joins them for tests that only need the outcome. Texture pages are followed through
// the extra list, which the builders append to and whose order gives the page numbers.
template <class F>
std::string MessageOf(F f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Building from the range keeps zero bytes, which a C string would end at.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// One quad (or triangle) over four vertices on page `page`.
ObjectModel Quad(int16_t page = -1, uint16_t flags = 1)
{
    ObjectModel m;
    m.vertices = {{{0, 0, 0}, {}}, {{10, 0, 0}, {}}, {{10, 0, 10}, {}}, {{0, 0, 10}, {}}};
    ObjectModelPolygon p;
    // Bit 0 makes the polygon a quad. With flags 0 the same polygon is a triangle and its fourth
    // index is not used.
    p.flags = flags;
    p.texturePage = page;
    for (uint16_t i = 0; i < 4; ++i) {
        p.vertex[i] = i;
        // The alpha byte is zero on purpose, so a test can see the builder force it to 0xff.
        p.colour[i] = 0x00102030;
    }
    m.polygons = {p};
    return m;
}

Decoration Static(const std::string& model, const std::string& texture = "")
{
    Decoration d;
    d.category = 2;
    d.modelPath = model;
    d.texturePath = texture;
    // An origin away from zero shows that faces come back in world positions: model x = 10 becomes
    // 1010.
    d.position = {1000, 0, 2000};
    return d;
}

std::string BuildMessage(const kstest::ScratchDir& root, const Decoration& d)
{
    // Starts with an empty texture list and drops both it and the faces; only the message counts.
    std::vector<fs::path> extra;
    return MessageOf([&] { BuildDecorationFaces(d, root.path(), extra); });
}

} // namespace

TEST(EditorModels, ModelFileChecks)
{
    kstest::ScratchDir root;
    ObjectModel big = Quad();
    // 16384 polygons is the largest count accepted. The push_back below makes 16385, which is
    // refused.
    big.polygons.resize(16384, big.polygons[0]);
    root.write("models/big.m", Bytes(WriteObjectModel(big)));
    big.polygons.push_back(big.polygons[0]);
    root.write("models/huge.m", Bytes(WriteObjectModel(big)));
    ObjectModel triangle = Quad(-1, 0);
    // Far outside the four vertices, yet accepted, because a triangle does not use its fourth
    // index.
    triangle.polygons[0].vertex[3] = 999;
    root.write("models/tri.m", Bytes(WriteObjectModel(triangle)));
    ObjectModel badQuad = Quad();
    // One past the last vertex, 3. Being a quad, this polygon does use the index, so the file is
    // refused.
    badQuad.polygons[0].vertex[3] = 4;
    root.write("models/badquad.m", Bytes(WriteObjectModel(badQuad)));
    ObjectModel nan = Quad();
    nan.vertices[2].position.y = std::numeric_limits<float>::quiet_NaN();
    root.write("models/nan.m", Bytes(WriteObjectModel(nan)));
    // Page 63 is tried without a texture path and page 64 with one; both are refused with the same
    // message.
    root.write("models/page63.m", Bytes(WriteObjectModel(Quad(63))));
    root.write("models/page64.m", Bytes(WriteObjectModel(Quad(64))));
    // Cuts a valid file by a single byte, so the reader has to notice the end inside the last
    // record and not only at the header.
    std::string shortFile = Bytes(WriteObjectModel(Quad()));
    shortFile.pop_back();
    root.write("models/short.m", shortFile);
    root.write("models/stub.m", "\x01");

    const struct {
        Decoration d;
        const char* message;
    } cases[] = {
        {Static("models/big.m"), ""},
        {Static("models/huge.m"), "Object model is too large."},
        {Static("models/tri.m"), ""},
        {Static("models/badquad.m"), "Invalid model vertex."},
        {Static("models/nan.m"), "Invalid model position."},
        {Static("models/page63.m"), "Unknown model texture domain."},
        {Static("models/page64.m", "t/skin.bmp"), "Unknown model texture domain."},
        {Static("models/short.m"), "Incomplete object model."},
        {Static("models/stub.m"), "Incomplete object model."},
        {Static("models/none.m"), "Object model is missing."},
        {Static("../models/big.m"), "Invalid object asset path."},
    };
    // The path is printed on failure, since several cases share a message.
    for (const auto& c : cases) EXPECT_EQ(BuildMessage(root, c.d), c.message) << c.d.modelPath;

    std::vector<fs::path> extra;
    const auto faces = BuildDecorationFaces(Static("models/tri.m"), root.path(), extra);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].count, 3);
    EXPECT_EQ(faces[0].texturePage, -1);
    EXPECT_EQ(faces[0].colours[0], 0xff102030u);   // alpha forced without flag bit 2
    EXPECT_EQ(faces[0].positions[1].x, 1010.0f);
    EXPECT_EQ(faces[0].positions[1].z, 2000.0f);
    // A polygon on page -1 has no texture, so nothing is added to the list.
    EXPECT_TRUE(extra.empty());
}

TEST(EditorModels, TexturePagesBecomeExtraTextures)
{
    kstest::ScratchDir root;
    // Three polygons use pages 0, 3 and 0 again, so two pictures are needed and one is shared.
    ObjectModel m = Quad(0);
    m.polygons.push_back(m.polygons[0]);
    m.polygons[1].texturePage = 3;
    m.polygons.push_back(m.polygons[0]);
    root.write("models/two.m", Bytes(WriteObjectModel(m)));
    // The page picks a letter after the texture path: 0 is a, 3 is d. Pages 1 and 2 need no file
    // because no polygon uses them.
    root.write("levels/l/la.bmp", "a");
    root.write("levels/l/ld.bmp", "d");
    // An entry already in the list must stay in place, which moves the new pages to 1 and 2.
    std::vector<fs::path> extra = {root / "levels/other.bmp"};
    const auto faces = BuildDecorationFaces(Static("models/two.m", "levels/l/l"), root.path(), extra);
    ASSERT_EQ(extra.size(), 3u);
    EXPECT_EQ(extra[1], root / "levels/l/la.bmp");
    EXPECT_EQ(extra[2], root / "levels/l/ld.bmp");
    // The model's own page is replaced by the index in extra: page 0 becomes 1, page 3 becomes 2,
    // and the second use of page 0 finds 1 again.
    EXPECT_EQ(faces[0].texturePage, 1);
    EXPECT_EQ(faces[1].texturePage, 2);
    EXPECT_EQ(faces[2].texturePage, 1);
    EXPECT_EQ(BuildMessage(root, Static("models/two.m", "levels/m/m")), "The object's source texture is missing.");
}

TEST(EditorModels, LinksOutOfTheDataRootAreRefused)
{
    kstest::ScratchDir root, outside;
    outside.write("x.m", Bytes(WriteObjectModel(Quad())));
    // The folder must exist before links can be created inside it.
    fs::create_directories(root / "models");
    fs::create_symlink(outside / "x.m", root / "models/link.m");
    // Here the file name is ordinary and the folder above it is the link, so the whole path has to
    // be resolved, not just its last part.
    fs::create_directory_symlink(outside.path(), root / "models/away");
    root.write("models/inside.m", Bytes(WriteObjectModel(Quad())));
    // A link is not refused as such; it works as long as its target lies inside the root.
    fs::create_symlink(root / "models/inside.m", root / "models/near.m");
    EXPECT_EQ(BuildMessage(root, Static("models/link.m")), "Invalid object asset path.");
    EXPECT_EQ(BuildMessage(root, Static("models/away/x.m")), "Invalid object asset path.");
    EXPECT_EQ(BuildMessage(root, Static("models/near.m")), "");
}

TEST(EditorModels, MarkersAndPoses)
{
    Decoration sparks;
    sparks.category = 3;
    sparks.liveType = 16;
    sparks.modelPath = "models/ignored.m";
    sparks.position = {500, -100, 500};
    std::vector<fs::path> extra;
    // The root does not exist and the call still succeeds, so the marker is made without reading
    // modelPath.
    const auto marker = BuildDecorationFaces(sparks, "/nonexistent", extra);
    ASSERT_EQ(marker.size(), 8u);
    for (const Face& f : marker) {
        EXPECT_EQ(f.count, 3);
        EXPECT_EQ(f.flags, 2);
        for (uint32_t c : f.colours) EXPECT_EQ(c, 0xFFFFA040u);
    }
    // The tips lie 120 to either side of the position: -100 - 120 = -220 and -100 + 120 = 20.
    EXPECT_EQ(marker[0].positions[0].y, -220.0f);
    EXPECT_EQ(marker[1].positions[0].y, 20.0f);

    // Each part answers one face at its model origin, tagged with the file.
    std::vector<std::string> files;
    const FaceCallback callback = [&](const Decoration& part) {
        files.push_back(part.modelPath);
        Face f;
        f.count = 3;
        // A second point 10 along z shows turning, which the point at the origin alone could not.
        f.positions[1] = {0, 0, 10};
        return std::vector<Face>{f};
    };
    Decoration train;
    train.category = 1;
    train.liveType = 13;
    // At time 0 the wheels are only shifted, so the offsets can be compared directly. Parts come
    // in a fixed order, body first.
    const auto pose = BuildLiveObjectFaces(train, 0, callback);
    ASSERT_EQ(pose.size(), 5u);
    EXPECT_EQ(files, (std::vector<std::string>{"models/train.m", "models/trainwheel1.m", "models/trainwheel1.m",
                                               "models/trainwheel2.m", "models/trainwheel2.m"}));
    const VECTOR3 offsets[5] = {{0, 0, 0}, {98, -136, 330}, {-98, -136, 330}, {98, -92, -204}, {-98, -92, -204}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pose[i].positions[0].x, offsets[i].x) << i;
        EXPECT_EQ(pose[i].positions[0].y, offsets[i].y) << i;
        EXPECT_EQ(pose[i].positions[1].z, offsets[i].z + 10) << i;   // unturned
    }
    // A quarter second turns the wheels' parts about x.
    const auto later = BuildLiveObjectFaces(train, 1.25f, callback);
    // The point has turned by -0.375 of a circle, or -135 degrees: 10 * sin = -7.07, so y is about
    // -143.07.
    EXPECT_NEAR(later[1].positions[1].y, -136 + 10 * std::sin(2 * 3.14159265f * -0.375f), 1e-3);

    // The value is not limited to 0 to 1: it overshoots to 1.03 at 2.1, is 1 at 3, falls through
    // 0.5 at 5 to 0 at 7 and is rising again at 9.
    EXPECT_NEAR(DragonMorph(2.1f), 1.03f, 1e-5);
    EXPECT_EQ(DragonMorph(0), 0.0f);
    EXPECT_EQ(DragonMorph(3), 1.0f);
    EXPECT_EQ(DragonMorph(5), 0.5f);
    EXPECT_EQ(DragonMorph(7), 0.0f);
    EXPECT_NEAR(DragonMorph(9), 0.5f, 1e-5);
}

TEST(EditorModels, BuiltinModelsAreStockModels)
{
    // What the same objects load in a race: the stock model rows and the
    // dragon's head frames.
    std::set<std::string> stock;
    // Brings a table entry into the form the editor uses: forward slashes, starting at "models/",
    // with the extension added. An entry without "models/" makes substr throw and fails the test.
    auto add = [&](std::string s, const char* extension) {
        for (char& c : s)
            if (c == '\\') c = '/';
        stock.insert(s.substr(s.find("models/")) + extension);
    };
    // The stock rows come without an extension, the head frames already have theirs.
    for (const char* p : gStockModelPaths) add(p, ".m");
    for (const char* p : gDragonHeadFrames) add(p, "");
    for (int32_t type : {3, 4, 5, 13, 40, 42}) {
        Decoration d;
        d.category = 1;
        d.liveType = type;
        const auto paths = GetBuiltinModelPaths(d);
        // An empty list would pass the loop below without checking anything.
        EXPECT_FALSE(paths.empty()) << type;
        for (const std::string& p : paths) EXPECT_TRUE(stock.count(p)) << p;
    }
    // Pose parts load the same rows.
    for (int32_t type : {3, 4, 5, 13, 40}) {
        Decoration d;
        d.category = 1;
        d.liveType = type;
        BuildLiveObjectFaces(d, 0, [&](const Decoration& part) {
            EXPECT_TRUE(stock.count(part.modelPath)) << part.modelPath;
            // No faces are needed here; the callback exists to see which path each part asks for.
            return std::vector<Face>{};
        });
    }
    Decoration effect;
    effect.category = 3;
    effect.liveType = 16;
    effect.modelPath = "models/x.m";
    // An effect marker loads no model, so its path does not count as one.
    EXPECT_TRUE(GetBuiltinModelPaths(effect).empty());
    Decoration own = Static("models/x.m");
    own.liveType = 36;
    EXPECT_EQ(GetBuiltinModelPaths(own), std::vector<std::string>{"models/x.m"});
}

TEST(EditorModels, ExportCopiesBuiltinModelsOnce)
{
    kstest::ScratchDir root, out;
    root.write("models/train.m", Bytes(WriteObjectModel(Quad())));
    root.write("models/trainwheel1.m", Bytes(WriteObjectModel(Quad())));
    root.write("models/trainwheel2.m", Bytes(WriteObjectModel(Quad())));
    root.write("models/barrel.m", Bytes(WriteObjectModel(Quad(0))));
    root.write("levels/track_02/track_02a.bmp", "page");
    EditorTrack t;
    Decoration train;
    train.category = 1;
    train.liveType = 13;
    // Two trains with two pairs of wheels ask for ten parts, but only three different files may be
    // written.
    t.objects = {train, train};
    std::vector<fs::path> extra;
    WriteBuiltinObjectModels(t, root.path(), out / "custom", extra);
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out / "custom")) ++files;
    EXPECT_EQ(files, 3);
    // A model without texture pages is copied byte for byte.
    EXPECT_EQ(kstest::ReadWholeFile(out / "custom/train.m"), kstest::ReadWholeFile(root / "models/train.m"));

    // A barrel's page 0 becomes the level's extra page 8 + its index.
    Decoration barrel = Static("models/barrel.m");
    barrel.category = 1;
    barrel.liveType = 0;
    t.objects = {barrel};
    // One page is already taken, so the barrel's picture gets index 1 and its polygon page 8 + 1 =
    // 9.
    extra = {root / "x.bmp"};
    WriteBuiltinObjectModels(t, root.path(), out / "custom", extra);
    ASSERT_EQ(extra.size(), 2u);
    const std::string copied = kstest::ReadWholeFile(out / "custom/barrel.m");
    EXPECT_EQ(uint8_t(copied[6]), 9);   // polygon 0's page

    // With 56 extra pages taken, the barrel's page would be the 57th.
    extra.resize(56);
    // Also overwrites the barrel's own entry from the export above. Left there, it would be found
    // again and no 57th page would be needed.
    for (size_t i = 0; i < extra.size(); ++i) extra[i] = root / ("p" + std::to_string(i) + ".bmp");
    EXPECT_EQ(MessageOf([&] { WriteBuiltinObjectModels(t, root.path(), out / "custom", extra); }),
              "Objects use more than 56 additional texture pages.");

    // Only the folder differs from the barrel above. The page list is still full, so the message
    // also shows that the path is checked first.
    Decoration elsewhere = Static("gfx/barrel.m");
    elsewhere.category = 1;
    elsewhere.liveType = 0;
    t.objects = {elsewhere};
    EXPECT_EQ(MessageOf([&] { WriteBuiltinObjectModels(t, root.path(), out / "custom", extra); }),
              "Invalid built-in model.");
}

TEST(EditorModels, LevelFileWritersReportFailures)
{
    kstest::ScratchDir dir;
    // A directory with the file's name makes opening fail, which the constructor must report.
    fs::create_directories(dir / "in-the-way");
    EXPECT_EQ(MessageOf([&] { TrackFileWriter w(dir / "in-the-way"); }), "Cannot write track file.");
    {
        TrackFileWriter w(dir / "ok.bin");
        w.U8(1);
        w.U16(0x0302);
        w.I32(-1);
        w.F32(1.0f);
        w.Vector({1, 2, 3});
        w.Box({1, 2, 3, 4, 5, 6});
        w.Finish();
    }
    // Fields are written without padding: 47 bytes in all, with 12 for a vector and 24 for a box.
    EXPECT_EQ(fs::file_size(dir / "ok.bin"), 1u + 2 + 4 + 4 + 12 + 24);
    // This Linux device opens normally but refuses written data as if the disk were full. The
    // error has to come out of Finish at the latest; where the device is absent the check is
    // skipped.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(MessageOf([&] {
                      TrackFileWriter w("/dev/full");
                      for (int i = 0; i < 16; ++i) w.U32(uint32_t(i));
                      w.Finish();
                  }),
                  "Cannot finish track file.");
    }
}

TEST(EditorModels, GeneratedCrateCarriesItsLevelPage)
{
    const fs::path root = kstest::GeneratedContent();
    ASSERT_FALSE(root.empty());
    // The texture is guessed from the model path. It is a prefix without page letter or extension,
    // so page 0 leads to track_02a.bmp.
    Decoration crate = Static("models/crate.m", GuessModelTexture("models/crate.m"));
    EXPECT_EQ(crate.texturePath, "levels/track_02/track_02");
    std::vector<fs::path> extra;
    const auto faces = BuildDecorationFaces(crate, root, extra);
    ASSERT_FALSE(faces.empty());
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0], root / "levels/track_02/track_02a.bmp");
    // The list started empty, so its only picture has index 0.
    for (const Face& f : faces) EXPECT_EQ(f.texturePage, 0);
}
