// The render world: mesh and instance limits, malformed meshes, instance model
// lookup, tints and flags, texture page names and slots, the swap that keeps
// the old world on failure, and the GPU resources it releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "level/instance_file_format.h"
#include "level/render_world.h"
#include "scene/model_caches.h"
#include "level_test_support.h"
#include "render/bmp_file_format.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/scene_services.h"
#include "test_support.h"

using namespace lvtest;

namespace {

// Writes small worlds, models, instance files and bitmaps into a scratch folder, loads them with
// LoadRenderWorld and checks the polygons, texture pages and error texts that come out. The free
// helpers build file contents in memory, World and Fin store them under levels/lv, and LoadError
// loads that folder into the fixture's holder. The holder keeps its world between loads, so a test
// can rewrite the files and load again to see what is replaced or kept. The renderer runs on a
// recording backend, whose release queue shows which geometry was given back.
std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A world file of `meshes` meshes; the first holds the given polygons and
// vertices, the others are empty. Nothing follows the meshes.
std::string WorldFile(uint32_t meshes, const std::vector<WORLD_POLY_RECORD>& polys,
                      const std::vector<WORLD_VERTEX_RECORD>& verts)
{
    ks::ByteWriter w;
    w.U32(meshes);
    for (uint32_t m = 0; m < meshes; ++m) {
        WORLD_MESH_HEADER h{};
        if (m == 0) {
            h.polyCount = int16_t(polys.size());
            h.vertexCount = int16_t(verts.size());
        }
        WriteWorldMeshHeader(w, h);
        // The remaining headers are all zero and need no body, which keeps a file of 20000 meshes
        // small.
        if (m != 0) continue;
        for (const auto& p : polys) WriteWorldPoly(w, p);
        for (const auto& v : verts) WriteWorldVertex(w, v);
    }
    return Str(w.bytes);
}

// The indices are fixed at 0, 1 and 2, so the mesh needs at least three vertices to load.
WORLD_POLY_RECORD Tri(int16_t page, uint32_t colour, uint16_t flags = 0)
{
    WORLD_POLY_RECORD p = Poly(flags, page, {0, 1, 2}, 0);
    for (auto& c : p.colour) c = colour;
    return p;
}

// Corner 0 lies at x 1, so an instance placed at x 1000 shows it at 1001.
std::string ModelFile(const WORLD_POLY_RECORD& p)
{
    ks::ByteWriter w;
    WriteModelFile(w, {MODEL_LOD_DATA{{p}, {Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(0, 0, 1)}}});
    return Str(w.bytes);
}

// Copies at most eight bytes of the name. A name of eight characters or more therefore leaves no
// terminator among them, which is how a record comes to stand for a longer file name.
FIN_RECORD Rec(const char* name, uint8_t flags = 0)
{
    FIN_RECORD r{};
    std::memcpy(r.model, name, std::min<size_t>(std::strlen(name), 8));
    r.flags = flags;
    r.pos[0] = 1000;
    r.matrix[0] = r.matrix[4] = r.matrix[8] = 1;
    return r;
}

std::string FinFile(const std::vector<FIN_RECORD>& recs)
{
    ks::ByteWriter w;
    WriteFinFile(w, recs);
    return Str(w.bytes);
}

// The image is one row high, and its width serves as the mark by which a test recognises the page
// that was loaded.
std::string Bmp(int width)
{
    ks::ByteWriter w;
    WriteBmp24(w, width, 1, std::vector<uint8_t>(size_t(width) * 4, 200));
    return Str(w.bytes);
}

// Members are built in the order of their declaration, so dir_ has to stay ahead of cwd_, which
// takes its path. The working directory matters because the loader's messages name files relative
// to it.
class RenderWorldTest : public ::testing::Test {
protected:
    RenderWorldTest() : cwd_(dir_.path())
    {
        facade_ = CreateRendererFacade(CreateRecordingBackend());
        recorder_ = GetRecordingBackend(facade_);
        BeginRenderFrame(facade_);
        holder_ = CreateRenderWorldHolder();
        // Instances whose name matches no file are drawn with this model; its blue channel of 255
        // identifies it.
        dir_.write("models/error.mdl", ModelFile(Tri(-1, 0xFF0000FF)));
    }
    ~RenderWorldTest() override
    {
        // The holder goes before the renderer because dropping a world releases its geometry into
        // the renderer's backend. The pointer can be null here, since a test that destroys the
        // holder early clears it to avoid a second destroy.
        DestroyRenderWorldHolder(holder_);
        DestroyRenderer(facade_);
    }
    void World(const std::string& bytes) { dir_.write("levels/lv/lv.w", bytes); }
    void Fin(const std::vector<FIN_RECORD>& recs) { dir_.write("levels/lv/lv.fin", FinFile(recs)); }
    // Returns the message of the failed load, or an empty string on success. The path has a drive
    // and backslashes, yet the files are found under the current folder as levels/lv.
    std::string LoadError()
    {
        try {
            LoadRenderWorld(*holder_, std::string("D:\\levels\\lv"));
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }
    // Needs a loaded world, as the pointer is not checked. A successful reload replaces the world,
    // so references obtained earlier must not be used after it.
    RenderWorld& W() { return *holder_->World(); }

    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_;
    LevelGlobalsGuard guard_;
    RendererFacade facade_;
    RecordingBackend* recorder_ = nullptr;
    RenderWorldHolder* holder_ = nullptr;
};

const std::vector<WORLD_VERTEX_RECORD> kTriVerts = {Vertex(0, 0, 0), Vertex(10, 0, 0), Vertex(0, 0, 10)};

TEST_F(RenderWorldTest, ThePolygonArrayGrowsGeometricallyAcrossMeshes)
{
    // Worlds are read a mesh at a time: sizing the array to each mesh exactly
    // would copy every polygon read so far once per mesh.
    const int meshes = 4000;
    ks::ByteWriter w;
    for (int m = 0; m < meshes; ++m) {
        WriteWorldPoly(w, Tri(-1, 0));
        for (const auto& v : kTriVerts) WriteWorldVertex(w, v);
    }
    dir_.write("meshes.bin", Str(w.bytes));
    // The stream holds bare polygons and vertices without mesh headers; the counts 1 and 3 are
    // passed to ReadRenderMesh instead.
    LevelAssetStream stream("meshes.bin");
    RenderWorld world;
    int reallocations = 0;
    for (int m = 0; m < meshes; ++m) {
        const size_t capacity = world.polygons.capacity();
        ReadRenderMesh(world, stream, 1, 3, nullptr, nullptr);
        reallocations += world.polygons.capacity() != capacity;
    }
    EXPECT_EQ(world.polygons.size(), size_t(meshes));
    // Capacities of 1, 2, 4 and so on up to 4096 make 13 changes. Growing to the exact size for
    // each mesh would make 4000.
    EXPECT_LE(reallocations, 16);   // doubling needs 13
}

TEST_F(RenderWorldTest, MeshCountLimit)
{
    World(WorldFile(20000, {Tri(-1, 0)}, kTriVerts));
    EXPECT_EQ(LoadError(), "");
    EXPECT_EQ(GetRenderWorldPolygonCount(*holder_), 1u);
    // All 20001 headers are really in the file, so the error comes from the limit and not from
    // missing data.
    World(WorldFile(20001, {}, {}));
    EXPECT_EQ(LoadError(), "Invalid world cube count");
}

TEST_F(RenderWorldTest, InstanceCountLimitAndSkippedFogInstances)
{
    World(WorldFile(1, {}, {}));
    dir_.write("levels/lv/crate.prm", ModelFile(Tri(-1, 0xFF101010)));
    // The world mesh is empty and the crate has one polygon, so the polygon count must equal the
    // instance count.
    Fin(std::vector<FIN_RECORD>(4096, Rec("crate")));
    EXPECT_EQ(LoadError(), "");
    EXPECT_EQ(GetRenderWorldInstanceCount(*holder_), 4096u);
    EXPECT_EQ(GetRenderWorldPolygonCount(*holder_), 4096u);

    Fin(std::vector<FIN_RECORD>(4097, Rec("crate")));
    EXPECT_EQ(LoadError(), "Invalid instance count");
    // The record with flag 0x02 is left out entirely: it adds neither an instance nor a polygon.
    Fin({Rec("crate", 0x02), Rec("crate")});
    EXPECT_EQ(LoadError(), "");
    EXPECT_EQ(GetRenderWorldInstanceCount(*holder_), 1u);
    EXPECT_EQ(GetRenderWorldPolygonCount(*holder_), 1u);
}

TEST_F(RenderWorldTest, MalformedMeshMessages)
{
    WORLD_POLY_RECORD bad = Tri(-1, 0);
    bad.vertex[2] = 3;   // equal to the vertex count
    World(WorldFile(1, {bad}, kTriVerts));
    EXPECT_EQ(LoadError(), "Invalid vertex index: levels/lv/lv.w");

    World(WorldFile(1, {Tri(-1, 0)}, {Vertex(0, 0, 0), Vertex(INFINITY, 0, 0), Vertex(0, 0, 1)}));
    EXPECT_EQ(LoadError(), "Invalid position: levels/lv/lv.w");

    std::string full = WorldFile(1, {Tri(-1, 0)}, kTriVerts);
    // Dropping one byte cuts into the last vertex, after the counts and polygons have been read in
    // full.
    World(full.substr(0, full.size() - 1));
    EXPECT_EQ(LoadError(), "Truncated asset levels/lv/lv.w");

    World(WorldFile(1, {}, {}));
    Fin({Rec("crate")});
    // The file has just two counts and no data after them, yet the message is about the negative
    // count and not about truncation.
    ks::ByteWriter neg;
    neg.I16(-1);
    neg.I16(3);
    dir_.write("levels/lv/crate.prm", Str(neg.bytes));
    EXPECT_EQ(LoadError(), "Invalid mesh counts: levels/lv/crate.prm");
}

TEST_F(RenderWorldTest, InstanceModelsAreFoundIgnoringCase)
{
    World(WorldFile(1, {}, {}));
    dir_.write("levels/lv/CRATE.PRM", ModelFile(Tri(-1, 0xFF000001)));
    dir_.write("levels/lv/LONGNAME_V2.prm", ModelFile(Tri(-1, 0xFF000002)));
    dir_.write("levels/lv/box05.prm", "");
    dir_.write("levels/lv/box5.prm", ModelFile(Tri(-1, 0xFF000003)));
    // The world mesh is empty, so polygon i belongs to record i, and its blue value tells which
    // file was read. The eight characters of "longname" find LONGNAME_V2.prm.
    Fin({Rec("crate"), Rec("longname"), Rec("absent"), Rec("BOX05")});
    ASSERT_EQ(LoadError(), "");
    ASSERT_EQ(W().polygons.size(), 4u);
    EXPECT_EQ(W().polygons[3].v[0].colour[0], 3.0f);     // an empty box05 reads box5.prm
    EXPECT_EQ(W().polygons[0].v[0].colour[0], 1.0f);
    EXPECT_EQ(W().polygons[1].v[0].colour[0], 2.0f);
    EXPECT_EQ(W().polygons[2].v[0].colour[0], 255.0f);   // the placeholder model
}

TEST_F(RenderWorldTest, InstancePolygonsAreMovedTintedAndFlagged)
{
    World(WorldFile(1, {Tri(-1, 0x00102030)}, kTriVerts));
    dir_.write("levels/lv/a.prm", ModelFile(Tri(-1, 0x80F01008, WORLD_POLY_TRANSLUCENT)));
    // Flag 0x10 turns the tint on. The tint is added to the channel and the sum is clamped: red
    // 240 + 100 becomes 255, green 16 - 100 becomes 0, and blue 8 + 7 gives 15.
    FIN_RECORD tinted = Rec("a", 0x10 | 0x04 | 0x08);
    tinted.red = 100;
    tinted.green = -100;
    tinted.blue = 7;
    Fin({tinted, Rec("a")});
    ASSERT_EQ(LoadError(), "");
    ASSERT_EQ(W().polygons.size(), 3u);
    // Colour channels are blue, green, red, alpha.
    const RenderPoly& world = W().polygons[0];
    EXPECT_EQ(world.instance, 0);
    EXPECT_EQ(world.loaded, 1);
    EXPECT_EQ(world.sourceIndex, -1);
    EXPECT_EQ(world.v[0].colour[3], 255.0f);   // no 0x4 flag: opaque whatever the file says
    EXPECT_EQ(world.v[0].colour[2], 16.0f);
    const RenderPoly& a = W().polygons[1];
    EXPECT_EQ(a.instance, 1);
    EXPECT_EQ(a.loaded, 1);
    EXPECT_EQ(a.noMirror, 1);
    EXPECT_EQ(a.v[0].x, 1001.0f);
    EXPECT_EQ(a.v[0].colour[2], 255.0f);        // 0xF0 + 100 clamped
    EXPECT_EQ(a.v[0].colour[1], 0.0f);          // 0x10 - 100 clamped
    EXPECT_EQ(a.v[0].colour[0], 15.0f);
    // The model's polygon is translucent, so the alpha 0x80 from the file survives; the tint
    // leaves it alone.
    EXPECT_EQ(a.v[0].colour[3], 128.0f);
    const RenderPoly& b = W().polygons[2];
    EXPECT_EQ(b.noMirror, 0);
    EXPECT_EQ(b.v[0].colour[2], 240.0f);        // no tint without 0x10
}

TEST_F(RenderWorldTest, PageSuffixes)
{
    // Beyond page 25 the first letter changes fastest. Page 63 has 63 % 26 = 11, an l, and 63 / 26
    // = 2, the second letter b, which gives "lb".
    const std::pair<int, const char*> cases[] = {{0, "a"}, {25, "z"}, {26, "aa"}, {27, "ba"}, {51, "za"},
                                                 {52, "ab"}, {63, "lb"}};
    for (const auto& [page, suffix] : cases) EXPECT_EQ(RenderWorldPageSuffix(page), suffix) << page;
}

TEST_F(RenderWorldTest, PagesLoadWhenPresentOrUsedAndArePublished)
{
    // Page 26 has both a user and a file, page 5 a user but no file, and page 90 lies outside the
    // table, so its polygon ends up without a texture. Pages 0, 27 and 63 load because their files
    // exist, though no polygon uses them.
    World(WorldFile(1, {Tri(26, 0), Tri(5, 0), Tri(90, 0)}, kTriVerts));
    dir_.write("levels/lv/lva.bmp", Bmp(2));
    dir_.write("levels/lv/lvaa.bmp", Bmp(3));
    dir_.write("levels/lv/lvba.bmp", Bmp(5));
    dir_.write("levels/lv/lvlb.bmp", Bmp(7));
    // The keyword counts in either case, with commas or spaces between the numbers. Page 3 has no
    // file or user and stays null despite its line, and page 99 is out of range but does not stop
    // the load.
    dir_.write("levels/lv/lv.inf", "NAME 'x'\ntextureprops 27, 0, 1, 0\nTEXTUREPROPS 3 0 1 0\nTEXTUREPROPS 99 0 1 0\n");
    ASSERT_EQ(LoadError(), "");
    const RenderWorld& w = W();
    ASSERT_NE(w.pages[0], nullptr);
    EXPECT_EQ(w.pages[0]->width, 2u);
    EXPECT_EQ(w.pages[26]->width, 3u);
    EXPECT_EQ(w.pages[27]->width, 5u);
    EXPECT_EQ(w.pages[63]->width, 7u);
    EXPECT_NE(w.pages[5], nullptr);      // used by a polygon: the loader's placeholder
    EXPECT_EQ(w.pages[1], nullptr);
    EXPECT_EQ(w.pages[3], nullptr);
    EXPECT_EQ(w.pages[27]->repeat, 1);
    EXPECT_EQ(w.pages[26]->repeat, 0);
    EXPECT_EQ(w.polygons[0].texture, w.pages[26]);
    EXPECT_EQ(w.polygons[0].textureFlag, 0);
    EXPECT_EQ(w.polygons[1].texture, w.pages[5]);
    EXPECT_EQ(w.polygons[2].texture, nullptr);
    for (int i = 0; i < RENDER_WORLD_PAGES; ++i) EXPECT_EQ(gTexturePages[i].texture, w.pages[i]) << i;
    EXPECT_EQ(gCurrentTexturePages, w.pages);

    // gCurrentTexturePages points into the world itself, so it must be cleared along with the page
    // slots or it would dangle. The reference w is dead from here on.
    DestroyRenderWorldHolder(holder_);
    holder_ = nullptr;
    EXPECT_EQ(gCurrentTexturePages, nullptr);
    for (int i = 0; i < RENDER_WORLD_PAGES; ++i) EXPECT_EQ(gTexturePages[i].texture, nullptr) << i;
    EXPECT_TRUE(gTextureRegistry.empty());
}

TEST_F(RenderWorldTest, AFailedLoadKeepsTheOldWorld)
{
    World(WorldFile(1, {Tri(0, 0)}, kTriVerts));
    dir_.write("levels/lv/lva.bmp", Bmp(2));
    ASSERT_EQ(LoadError(), "");
    RenderWorld* old = holder_->World();
    // Kept as raw pointers so that the checks below can prove the same objects are still in place,
    // not equal copies.
    TextureHandle* page = old->pages[0];
    const size_t textures = gTextureRegistry.size();

    World(WorldFile(1, {Tri(0, 0), Tri(1, 0)}, kTriVerts));
    Fin(std::vector<FIN_RECORD>(4097, Rec("x")));
    EXPECT_EQ(LoadError(), "Invalid instance count");
    dir_.write("levels/lv/lv.fin", "");
    // With the instance file gone, the two failures that follow can come from the world file
    // alone.
    std::remove((dir_.path() / "levels/lv/lv.fin").c_str());
    dir_.write("levels/lv/lv.w", "\x01");
    EXPECT_EQ(LoadError(), "Truncated asset levels/lv/lv.w");
    std::remove((dir_.path() / "levels/lv/lv.w").c_str());
    EXPECT_EQ(LoadError(), "Cannot open levels/lv/lv.w");

    EXPECT_EQ(holder_->World(), old);
    EXPECT_EQ(old->GetPolygonCount(), 1u);
    EXPECT_EQ(old->pages[0], page);
    EXPECT_EQ(gCurrentTexturePages, old->pages);
    EXPECT_EQ(gTexturePages[0].texture, page);
    EXPECT_EQ(gTextureRegistry.size(), textures);   // the half-built worlds' pages are gone
}

TEST_F(RenderWorldTest, GpuResourcesAreReleasedOnResetAndReplace)
{
    World(WorldFile(1, {Tri(-1, 0)}, kTriVerts));
    ASSERT_EQ(LoadError(), "");
    const std::vector<DrawVertex> verts(3);
    auto make = [&] { return CreateRetainedGeometry(verts); };
    RenderWorld& w = W();
    // One handle for each place where geometry can be held, so a place the release forgets shows
    // up as a missing id.
    const uint32_t batch = make(), buffer = make(), cache = make(), frameA = make(), frameB = make();
    w.caches[2].resize(3);
    w.caches[2][1].geometry = batch;
    w.caches[2][1].keepAlive = std::make_shared<int>(1);
    w.gpuBuffers.push_back(buffer);
    w.worldMeshSetAttached = 1;
    // The model caches: a capture entry's mirror mesh and a model GPU cache.
    const MODEL* model = reinterpret_cast<const MODEL*>(&w);
    // The key is the world's address and no MODEL exists there, so releasing the caches must not
    // read through it.
    gModelCaptureCaches[model].mirror.geometry = cache;
    gModelContentSignatures[model].changes = 5;
    gModelGpuCaches[model].mainGeometry = frameA;
    gModelGpuCaches[model].envGeometry = frameB;
    const uint32_t revision = w.revision;

    w.ReleaseGpuResources();
    EXPECT_EQ(w.revision, revision + 1);
    EXPECT_TRUE(w.caches[2].empty());
    EXPECT_TRUE(w.gpuBuffers.empty());
    EXPECT_EQ(w.worldMeshSetAttached, 0);
    EXPECT_TRUE(gModelCaptureCaches.empty());
    EXPECT_TRUE(gModelContentSignatures.empty());
    EXPECT_TRUE(gModelGpuCaches.empty());
    std::vector<uint32_t> released = recorder_->releaseQueue;
    // Sorting leaves the order of release open. The expected list is in creation order and so
    // relies on ids that rise; exact equality also catches a handle released twice.
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<uint32_t>{batch, buffer, cache, frameA, frameB}));

    // Replacing the world releases what the old one held.
    const uint32_t more = make();
    W().gpuBuffers.push_back(more);
    ASSERT_EQ(LoadError(), "");
    EXPECT_EQ(recorder_->releaseQueue.back(), more);
    const uint32_t last = make();
    // W() is called afresh because the reload has replaced the world that w referred to.
    W().caches[0].resize(1);
    W().caches[0][0].envGeometry = last;
    holder_->Reset();
    EXPECT_EQ(recorder_->releaseQueue.back(), last);
    EXPECT_EQ(GetRenderWorldPolygonCount(*holder_), 0u);
}

} // namespace
