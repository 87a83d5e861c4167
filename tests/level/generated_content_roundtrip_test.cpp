// World and model files written by the content generator load back through
// the game's readers to the meshes the files describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "level/force_fields_file.h"
#include "level/level_info.h"
#include "level/models.h"
#include "level/render_world.h"
#include "level/track_instances.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "physics/force_fields.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "level_test_support.h"
#include "generated_content.h"
#include "test_support.h"

#ifdef KESTRUNE_CONTENT_TOOL

namespace fs = std::filesystem;
using namespace lvtest;

namespace {

// Reads the file whole in binary mode, so no line-end translation alters the bytes. A path that
// cannot be opened gives an empty vector, not an error, because the stream iterator is then at its
// end from the start.
std::vector<uint8_t> ReadBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The generated content is made once for the whole suite and shared by its tests, which is why the
// members are static. A test must leave the folder's files as it found them, or the tests after it
// see something else.
class GeneratedFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new kstest::ScratchDir();
        // The result is kept instead of checked here, so that each test can assert it before it
        // looks at the folder.
        ok_ = kstest::MakeGeneratedContentView(dir_->path());
    }
    static void TearDownTestSuite() { delete dir_; dir_ = nullptr; }
    // Matches the extension exactly, with its dot and its case, at any depth below the folder. An
    // empty result is possible, so the callers assert that something was found before they loop.
    static std::vector<fs::path> FilesWith(std::initializer_list<const char*> extensions)
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(dir_->path()))
            for (const char* ext : extensions)
                if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path());
        // Directory iteration has no specified order. Sorting makes the tests visit the files in
        // the same order on each run.
        std::sort(out.begin(), out.end());
        return out;
    }
    static kstest::ScratchDir* dir_;
    static bool ok_;
};
kstest::ScratchDir* GeneratedFiles::dir_ = nullptr;
bool GeneratedFiles::ok_ = false;

// The file's polygons in the order the readers keep them.
template <typename Key>
std::vector<size_t> LoadOrder(const std::vector<WORLD_POLY_RECORD>& polys, Key key)
{
    // The result maps a loaded position to a file position: order[k] is the file index of the
    // polygon the reader puts at place k.
    std::vector<size_t> order(polys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Larger keys come first, and the stable sort leaves equal keys in file order. Keys 5, 9, 5
    // give the order 1, 0, 2; an unstable sort could give 1, 2, 0 and pair the wrong polygons.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(polys[a]) > key(polys[b]); });
    return order;
}

// Each file is read twice, once by the format reader into plain records and once by the game's
// loader into the globals, and the two are compared field by field. The format reader is therefore
// the reference here, and a change to both readers alike would not show.
TEST_F(GeneratedFiles, WorldFilesLoadBackToTheSameMeshes)
{
    ASSERT_TRUE(ok_);
    auto worlds = FilesWith({".w"});
    ASSERT_FALSE(worlds.empty());
    for (const fs::path& path : worlds) {
        SCOPED_TRACE(path.string());
        // Declared inside the loop, so one guard covers exactly one file and is gone before the
        // next file loads.
        LevelGlobalsGuard guard;
        auto bytes = ReadBytes(path);
        ks::ByteReader r(bytes);
        WORLD_FILE_DATA file;
        ASSERT_TRUE(ReadWorldFileData(r, file));
        ASSERT_EQ(LoadWorldFile(path.string().c_str()), 1);
        ASSERT_EQ(gWorldMeshCount, int32_t(file.meshes.size()));
        ASSERT_EQ(gWorldBigCubeCount, int32_t(file.bigCubes.size()));
        ASSERT_EQ(gTextureAnims.size(), file.animations.size());
        for (size_t i = 0; i < file.meshes.size(); ++i) {
            const WORLD_MESH_DATA& fm = file.meshes[i];
            const WORLD_MESH& m = gWorldMeshes[i];
            ASSERT_EQ(m.polyCount, fm.header.polyCount);
            ASSERT_EQ(m.vertexCount, fm.header.vertexCount);
            EXPECT_EQ(m.radius, fm.header.radius);
            EXPECT_EQ(m.centre[1], fm.header.centre[1]);
            EXPECT_EQ(m.zmax, fm.header.zmax);
            // Vertices use ASSERT, so a mismatch stops at the first wrong value instead of
            // printing one failure for each vertex of the mesh.
            for (size_t v = 0; v < fm.vertices.size(); ++v)
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(m.vertices[v].pos[k], fm.vertices[v].pos[k]);
                    ASSERT_EQ(m.vertices[v].normal[k], fm.vertices[v].normal[k]);
                }
            // The key is built from the page the loader stores, with WORLD_PLAIN_PAGE in place of
            // -1. Sorting on the raw -1 could put the untextured polygons elsewhere and compare
            // the wrong pairs.
            auto order = LoadOrder(fm.polys, [](const WORLD_POLY_RECORD& p) {
                return WorldPolySortKey(p.flags, p.texture == -1 ? WORLD_PLAIN_PAGE : p.texture);
            });
            for (size_t k = 0; k < order.size(); ++k) {
                const WORLD_POLY_RECORD& fp = fm.polys[order[k]];
                const WORLD_POLY& p = m.polys[k];
                ASSERT_EQ(p.flags, fp.flags);
                ASSERT_EQ(p.texture, fp.texture == -1 ? WORLD_PLAIN_PAGE : fp.texture);
                // A triangle has three corners in use. Its fourth file entry has no meaning to
                // compare, so the loop goes to 4 for quads alone.
                for (int j = 0; j < ((fp.flags & WORLD_POLY_QUAD) ? 4 : 3); ++j) {
                    // A loaded polygon points at its vertices where the file has indices, so
                    // subtracting the mesh's vertex array gives the index back.
                    ASSERT_EQ(p.v[j] - m.vertices, fp.vertex[j]);
                    // Mirror floors take the level's mirror opacity into their alpha.
                    const uint32_t alpha = (fp.flags & WORLD_POLY_MIRROR) ? gWorldMirror.opacityAlpha : 0u;
                    ASSERT_EQ(p.colour[j], fp.colour[j] | alpha);
                    if (fp.texture != -1) {
                        ASSERT_EQ(p.uv[j][0], fp.uv[j][0]);
                    }
                }
            }
        }
        // The loaded big cubes hold mesh pointers. Their distance from gWorldMeshes is the mesh
        // index the file lists, and the order inside a cube must match too.
        for (size_t c = 0; c < file.bigCubes.size(); ++c) {
            ASSERT_EQ(gWorldBigCubes[c].meshCount, int32_t(file.bigCubes[c].meshes.size()));
            for (size_t k = 0; k < file.bigCubes[c].meshes.size(); ++k)
                ASSERT_EQ(gWorldBigCubes[c].meshes[k] - gWorldMeshes, int64_t(file.bigCubes[c].meshes[k]));
        }
    }
}

TEST_F(GeneratedFiles, ModelFilesLoadBackToTheSameMeshes)
{
    ASSERT_TRUE(ok_);
    auto models = FilesWith({".m", ".mdl", ".prm"});
    ASSERT_FALSE(models.empty());
    for (const fs::path& path : models) {
        SCOPED_TRACE(path.string());
        LevelGlobalsGuard guard;
        auto bytes = ReadBytes(path);
        ks::ByteReader r(bytes);
        std::vector<MODEL_LOD_DATA> lods;
        ASSERT_TRUE(ReadModelFileData(r, lods));
        MODEL m[5] = {};
        // The array has room for five levels of detail, so that is the most the load can return: a
        // file with seven gives 5, a file with two gives 2.
        int want = int(std::min<size_t>(lods.size(), 5));
        ASSERT_EQ(LoadModel(path.string().c_str(), m, 0, 5, 0, 100), want);
        for (int l = 0; l < want; ++l) {
            const MODEL_LOD_DATA& fl = lods[size_t(l)];
            // The model stores its counts as int16_t, so the file's sizes are narrowed the same
            // way before they are compared.
            ASSERT_EQ(m[l].polyCount, int16_t(fl.polys.size()));
            ASSERT_EQ(m[l].vertexCount, int16_t(fl.vertices.size()));
            for (size_t v = 0; v < fl.vertices.size(); ++v)
                for (int k = 0; k < 3; ++k) ASSERT_EQ(m[l].vertices[v].pos[k], fl.vertices[v].pos[k]);
            // Models keep a texture of -1 as it is, unlike world polygons, so the key takes the
            // record's value without a substitute page.
            auto order = LoadOrder(fl.polys, [](const WORLD_POLY_RECORD& p) { return WorldPolySortKey(p.flags, p.texture); });
            for (size_t k = 0; k < order.size(); ++k) {
                const WORLD_POLY_RECORD& fp = fl.polys[order[k]];
                ASSERT_EQ(m[l].polys[k].flags, fp.flags);
                ASSERT_EQ(m[l].polys[k].texture, fp.texture);
                for (int j = 0; j < ((fp.flags & WORLD_POLY_QUAD) ? 4 : 3); ++j) {
                    ASSERT_EQ(m[l].polys[k].v[j] - m[l].vertices, fp.vertex[j]);
                    // Model colours sit in their own array beside the polygons, indexed by polygon
                    // and then corner. It has to follow the sorted order as well, which is why k
                    // and not order[k] is used on the loaded side.
                    ASSERT_EQ(m[l].colours[k][j], fp.colour[j]);
                    ASSERT_EQ(m[l].polys[k].uv[j][1], fp.uv[j][1]);
                }
            }
        }
        // All five entries can be passed, because those the file did not fill are still zero from
        // their initialiser.
        FreeModels(m, 5);
    }
}


// Every generated level loads through the visibility boxes, the track
// instances with their collision, the force fields and the render world.
TEST_F(GeneratedFiles, LevelsLoadTheirBoxesInstancesFieldsAndRenderWorld)
{
    ASSERT_TRUE(ok_);
    // The level paths below are relative ("levels/..."), so the generated folder has to be the
    // current one until the test ends.
    kstest::ScopedCurrentDir cwd(dir_->path());
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();
    int races = 0, winds = 0, boxes = 0;
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator("levels"))   // the levels, not the folders of music or sound fixtures
        if (fs::exists(e.path() / (e.path().filename().string() + ".inf"))) folders.push_back(e.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        const std::string f = folder.filename().string();
        const std::string base = "levels/" + f + "/" + f;
        SCOPED_TRACE(f);
        LevelGlobalsGuard guard;
        ResetLevelInfo(f.c_str(), ("D:\\levels\\" + f).c_str());
        // The world is loaded ahead of the boxes, and the instance models ahead of the placements
        // that name them. The collision is transformed last because it works on instances already
        // placed.
        ASSERT_EQ(LoadWorldFile((base + ".w").c_str()), 1);
        ClearVisiboxes();
        LoadVisiboxes((base + ".vis").c_str());
        BuildVisiboxLists();
        LoadInstanceModels();
        LoadTrackInstances((base + ".fin").c_str());
        TransformInstanceCollision();
        ResetForceFields();
        FreeForceFieldArrays();
        // The field file is optional. The loader has to report 1 where one exists and 0 where none
        // does, so a level without fields is not a failure.
        const bool hasFields = fs::exists(base + ".fld");
        EXPECT_EQ(LoadForceFieldsFile((base + ".fld").c_str()), hasFields ? 1 : 0);
        ASSERT_NO_THROW(LoadRenderWorld(*holder, "D:\\levels\\" + f));

        EXPECT_EQ(int32_t(GetRenderWorldInstanceCount(*holder)), gTrackInstanceCount);
        EXPECT_GT(GetRenderWorldPolygonCount(*holder), 0u);
        EXPECT_NE(holder->World()->pages[0], nullptr);
        for (const INSTANCE_MODEL& m : gInstanceModels) EXPECT_GT(m.models[0].polyCount, 0) << m.name;
        // A circuit's trackside props (Glenhallow's tyre stacks have a test of their own).
        if (fs::exists(base + ".fin") && fs::exists(base + ".taz")) {
            ++races;
            EXPECT_GT(gTrackInstanceCount, 0);
            EXPECT_EQ(gInstanceModels.size(), 2u);   // every placement names a model of the folder
            EXPECT_FALSE(gInstanceCollPolys.empty());
            EXPECT_EQ(gCameraBoxes.count, 4);
            EXPECT_EQ(gCubeBoxes.count, 4);
            // Adds one for each mesh with a non-zero mask. The sum runs over all circuits, since a
            // short one may have no tagged mesh.
            for (int32_t i = 0; i < gWorldMeshCount; ++i) boxes += gWorldMeshes[i].visMask != 0;
        }
        // The fields are reset for each level before its file is read. Without that, one level's
        // wind pointer would be counted again for the levels after it, and the total of 1 below
        // would not hold.
        if (gWindField) ++winds;
        FreeInstanceColours();
        FreeInstanceModels();
        gTrackInstanceCount = 0;
        // Rebuilding after the clear makes the camera and cube lists follow the emptied set, so
        // the next level starts without this one's boxes.
        ClearVisiboxes();
        BuildVisiboxLists();
        ResetForceFields();
        FreeForceFieldArrays();
    }
    // Torn down in the reverse of the order of creation: the holder was made while the renderer
    // existed.
    DestroyRenderWorldHolder(holder);
    DestroyRenderer(facade);
    EXPECT_GE(races, 14);
    EXPECT_EQ(winds, 1);
    EXPECT_GT(boxes, 0);   // the far ends of the long circuits are tagged
}

} // namespace

#endif
