/*
 * Builds the drawable world of a level: the world meshes and the placed instances are flattened
 * into one polygon array, texture pages are loaded for it, and each polygon is given its texture
 * pointer. LoadRenderWorld does this in a private RenderWorld and hands it to the holder only at
 * the end, so an error while reading leaves the holder's previous world in place. The holder owns
 * the world, while gCurrentTexturePages and gTexturePages merely point into it. Whatever replaces
 * or destroys a world therefore has to redirect or clear those globals before its handles are
 * released.
 */
#include "level/render_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_map>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "level/content_files.h"
#include "level/instance_file_format.h"
#include "level/level_file_bytes.h"
#include "level/world_file_format.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/model_assets.h"
#include "scene/model_caches.h"
#include "scene/scene_services.h"

namespace fs = std::filesystem;

// Borrowed pointer to the page array inside the holder's world; null when no loaded world is
// current.
TextureHandle* const* gCurrentTexturePages = nullptr;

// --- Level asset stream -----------------------------------------------------------

LevelAssetStream::LevelAssetStream(const std::string& path) : path_(path)
{
    // The whole file is held in memory, so the file handle is closed before anything is parsed and
    // later seeks cost nothing.
    FILE* file = OpenGameFile(path.c_str(), "rb");
    if (!file) throw std::runtime_error("Cannot open " + path);
    bool ok = ReadRestOfFile(file, bytes_);
    std::fclose(file);
    if (!ok) throw std::runtime_error("Truncated asset " + path);
}

void LevelAssetStream::Read(void* out, size_t n)
{
    // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could overflow
    // for a huge n.
    if (n > bytes_.size() - pos_) throw std::runtime_error("Truncated asset " + path_);
    std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
}

void LevelAssetStream::Seek(size_t offset)
{
    // Seeking exactly to the end is allowed; it is the next read that fails.
    if (offset > bytes_.size()) throw std::runtime_error("Truncated asset " + path_);
    pos_ = offset;
}

uint32_t LevelAssetStream::U32()
{
    return ReadAssetU32(*this);
}

int16_t LevelAssetStream::I16()
{
    uint8_t b[2];
    Read(b, 2);
    // Low byte first, then reinterpreted as signed: the bytes FE FF give 0xFFFE, which is -2.
    return int16_t(uint16_t(b[0] | (b[1] << 8)));
}

// --- GPU resources ------------------------------------------------------------------

void ClearMeshGpuCaches()
{
    ClearModelCaches();
}

RenderWorld::RenderWorld() = default;

void RenderWorld::ReleaseGpuResources()
{
    // Each list is emptied once its entries are released, so a second call, such as the one from
    // the destructor, does not release them again.
    for (auto& list : caches) {
        for (MeshGpuCache& cache : list) ReleaseMeshGpuCache(cache);
        list.clear();
    }
    for (uint32_t id : gpuBuffers)
        if (id) ReleaseRetainedGeometry(id);
    gpuBuffers.clear();
    // The mesh set is only borrowed. It is dropped together with the visibility list and sphere
    // tree, which go back to their empty state.
    worldMeshSet = WORLD_MESH_SET{nullptr, 0};
    worldMeshSetAttached = 0;
    visibleMeshes.clear();
    meshTree = SphereTree{};
    treeMeshCount = 0;
    revision++;
    // Takes no world, so the model caches it clears are not limited to those this world used.
    ClearMeshGpuCaches();
}

RenderWorld::~RenderWorld()
{
    ReleaseGpuResources();
    for (TextureHandle*& page : pages) {
        ReleaseTextureHandle(page);
        page = nullptr;
    }
}

// --- Holder -------------------------------------------------------------------------

// Forgets a world that is going away: the current page table and the texture
// page slots must not keep pointing at its handles.
static void ForgetWorld(const RenderWorld* world)
{
    if (!world) return;
    // Compared first, because the globals may already point at a different world, whose entries
    // must stay.
    if (gCurrentTexturePages == world->pages) gCurrentTexturePages = nullptr;
    for (int i = 0; i < RENDER_WORLD_PAGES; ++i)
        if (world->pages[i] && gTexturePages[i].texture == world->pages[i]) gTexturePages[i].texture = nullptr;
}

RenderWorldHolder* RenderWorldHolder::Create()
{
    auto* holder = new RenderWorldHolder();
    holder->world_ = std::make_unique<RenderWorld>();
    return holder;
}

void RenderWorldHolder::Reset()
{
    std::unique_ptr<RenderWorld> old = std::move(world_);
    world_ = std::make_unique<RenderWorld>();
    // The old world is still alive here and is destroyed when the function returns, so the globals
    // are cleared before their targets go.
    ForgetWorld(old.get());
}

void RenderWorldHolder::Destroy()
{
    std::unique_ptr<RenderWorld> old = std::move(world_);
    ForgetWorld(old.get());
}

void RenderWorldHolder::Swap(std::unique_ptr<RenderWorld> world)
{
    std::unique_ptr<RenderWorld> old = std::move(world_);
    world_ = std::move(world);
    // Only the page table is handled here, not the gTexturePages slots: LoadRenderWorld has
    // already set those to the new world's handles. The table pointer must be cleared before
    // old.reset() frees the array it refers to.
    if (old && gCurrentTexturePages == old->pages) gCurrentTexturePages = nullptr;
    old.reset();
    if (world_) gCurrentTexturePages = world_->pages;
}

// --- Meshes -------------------------------------------------------------------------

void ReadRenderMesh(RenderWorld& world, LevelAssetStream& stream, int32_t polyCount, int32_t vertexCount,
                    const MATRIX3* matrix, const VECTOR3* position)
{
    const std::string& path = stream.Path();
    // Checked before the casts to size_t, which would turn a negative count into an enormous size.
    if (polyCount < 0 || vertexCount < 0) throw std::runtime_error("Invalid mesh counts: " + path);
    std::vector<uint8_t> bytes(size_t(polyCount) * sizeof(WORLD_POLY_RECORD) +
                               size_t(vertexCount) * sizeof(WORLD_VERTEX_RECORD));
    if (!bytes.empty()) stream.Read(bytes.data(), bytes.size());
    ks::ByteReader r(bytes);
    std::vector<WORLD_POLY_RECORD> polys;
    polys.resize(size_t(polyCount));
    for (auto& p : polys) p = ReadWorldPoly(r);
    std::vector<WORLD_VERTEX_RECORD> vertices;
    vertices.resize(size_t(vertexCount));
    for (auto& v : vertices) v = ReadWorldVertex(r);

    const VECTOR3 origin{0.0f, 0.0f, 0.0f};
    // Meshes come one by one: let the array grow geometrically, never to the
    // exact size, or every mesh would copy all polygons read before it.
    const size_t needed = world.polygons.size() + polys.size();
    // With a capacity of 1000 and 1001 needed, this reserves 2000. Callers that know the total
    // reserve it beforehand and do not get here.
    if (needed > world.polygons.capacity()) world.polygons.reserve(std::max(needed, 2 * world.polygons.capacity()));
    for (const WORLD_POLY_RECORD& p : polys) {
        RenderPoly out{};
        out.flags = p.flags;
        out.page = p.texture;
        // For a triangle the fourth index is never looked at, so it may hold anything.
        out.vertexCount = (p.flags & WORLD_POLY_QUAD) ? 4 : 3;
        out.loaded = 1;
        out.sourceIndex = -1;
        for (int k = 0; k < out.vertexCount; ++k) {
            // Throwing here can leave part of the mesh in world.polygons; LoadRenderWorld discards
            // the whole unfinished world in that case.
            if (p.vertex[k] >= uint32_t(vertexCount)) throw std::runtime_error("Invalid vertex index: " + path);
            const WORLD_VERTEX_RECORD& src = vertices[p.vertex[k]];
            VECTOR3 pos{src.pos[0], src.pos[1], src.pos[2]};
            VECTOR3 normal{src.normal[0], src.normal[1], src.normal[2]};
            if (matrix) {
                pos = TransformPoint(*matrix, position ? *position : origin, pos);
                // Normals take the rotation but not the position, as they are directions.
                normal = LocalToWorld(*matrix, normal);
            }
            // Checked after the transform, so a bad instance matrix or position is caught as well
            // as a bad vertex.
            if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z))
                throw std::runtime_error("Invalid position: " + path);
            RenderPolyVertex& v = out.v[k];
            v.x = pos.x; v.y = pos.y; v.z = pos.z;
            v.nx = normal.x; v.ny = normal.y; v.nz = normal.z;
            v.u = p.uv[k][0];
            v.v = p.uv[k][1];
            // Colour channels in the file's byte order: blue, green, red, alpha.
            const uint32_t c = p.colour[k];
            v.colour[0] = float(c & 255);
            v.colour[1] = float((c >> 8) & 255);
            v.colour[2] = float((c >> 16) & 255);
            // Alpha counts only for translucent polygons. For 0x80402010 the channels are 16, 32,
            // 64 and then 128, or 255 when the polygon is opaque.
            v.colour[3] = (p.flags & WORLD_POLY_TRANSLUCENT) ? float(c >> 24) : 255.0f;
        }
        world.polygons.push_back(std::move(out));
    }
}

// --- Loading ------------------------------------------------------------------------

std::string RenderWorldPageSuffix(int page)
{
    // The first letter runs fastest: 0 gives "a", 25 "z", 26 "aa", 27 "ba" and 52 "ab".
    std::string s(1, char('a' + page % 26));
    if (page >= 26) s += char('a' + page / 26 - 1);
    return s;
}

namespace {

// The level folder's .prm files in name order (case ignored), listed once.
class PrmListing {
public:
    explicit PrmListing(const std::string& folder) : folder_(folder) {}
    // The first file whose name's first 8 characters equal the model name,
    // ignoring case; "" when none.
    std::string Find(const std::string& model)
    {
        if (!listed_) List();
        const std::string want = LowerAscii(model);
        for (const auto& [lowerStem, path] : files_)
            if (lowerStem.substr(0, 8) == want) return path;
        return "";
    }

private:
    void List()
    {
        // Set before the folder is examined, so a missing folder is not searched again for each
        // model.
        listed_ = true;
        std::string dir = FindContentPath(folder_);
        std::error_code ec;
        if (dir.empty() || !fs::is_directory(dir, ec)) return;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            std::string file = it->path().filename().string();
            // Five characters is the shortest name with something before the extension.
            if (file.size() < 5 || LowerAscii(file.substr(file.size() - 4)) != ".prm") continue;
            files_.emplace_back(LowerAscii(file.substr(0, file.size() - 4)), it->path().generic_string());
        }
        std::sort(files_.begin(), files_.end());
    }
    std::string folder_;
    bool listed_ = false;
    std::vector<std::pair<std::string, std::string>> files_;
};

bool FileExists(const std::string& path)
{
    return IsContentFile(path);
}

bool FileIsEmpty(const std::string& path)
{
    std::string found = FindContentPath(path);
    std::error_code ec;
    // A missing file or a failed size query counts as not empty.
    return !found.empty() && fs::file_size(found, ec) == 0 && !ec;
}

// Tries the exact name, then the 8-character match in the level folder. An empty box05 file is
// replaced by box5. If the result does not exist, the error model is used, so one missing model
// does not stop the level from loading.
std::string InstanceModelPath(const std::string& levelDir, const std::string& model, PrmListing& listing)
{
    std::string file = levelDir + "/" + model + ".prm";
    if (!FileExists(file)) {
        std::string found = listing.Find(model);
        if (!found.empty()) file = found;
    }
    if (LowerAscii(model) == "box05" && FileExists(file) && FileIsEmpty(file)) file = levelDir + "/box5.prm";
    std::string resolved = ResolveDataPath(file.c_str());
    if (!FileExists(resolved)) resolved = ResolveDataPath(ErrorModelPath());
    return resolved;
}

// The polygons the meshes from the stream's position on hold, as far as their
// headers tell; the stream is left where it was. Reading them then fills one
// array sized once.
size_t CountMeshPolygons(LevelAssetStream& stream, uint32_t meshes)
{
    const size_t start = stream.Tell();
    size_t polygons = 0;
    try {
        for (uint32_t m = 0; m < meshes; ++m) {
            uint8_t header[sizeof(WORLD_MESH_HEADER)];
            stream.Read(header, sizeof header);
            ks::ByteReader r(header, sizeof header);
            const WORLD_MESH_HEADER h = ReadWorldMeshHeader(r);
            // The total is only used to reserve memory, so stopping early costs at most some
            // regrowth; ReadRenderMesh raises the error when it meets the same counts.
            if (h.polyCount < 0 || h.vertexCount < 0) break;
            polygons += size_t(h.polyCount);
            stream.Seek(stream.Tell() + size_t(h.polyCount) * sizeof(WORLD_POLY_RECORD) +
                        size_t(h.vertexCount) * sizeof(WORLD_VERTEX_RECORD));
        }
    } catch (const std::runtime_error&) {
        // a short file: reading the meshes reports it
    }
    // Back to the first mesh header, also after an exception, since ReadWorldMeshes goes on
    // reading from here.
    stream.Seek(start);
    return polygons;
}

void ReadWorldMeshes(RenderWorld& world, const std::string& path)
{
    LevelAssetStream stream(path);
    const uint32_t meshes = stream.U32();
    if (meshes > MAX_RENDER_WORLD_MESHES) throw std::runtime_error("Invalid world cube count");
    world.polygons.reserve(world.polygons.size() + CountMeshPolygons(stream, meshes));
    for (uint32_t m = 0; m < meshes; ++m) {
        uint8_t header[sizeof(WORLD_MESH_HEADER)];
        stream.Read(header, sizeof header);
        ks::ByteReader r(header, sizeof header);
        WORLD_MESH_HEADER h = ReadWorldMeshHeader(r);
        ReadRenderMesh(world, stream, h.polyCount, h.vertexCount, nullptr, nullptr);
    }
}

void ReadInstances(RenderWorld& world, const std::string& levelDir, const std::string& path)
{
    // A level without an instance file is valid and simply has no instances.
    if (!FileExists(ResolveDataPath(path.c_str()))) return;
    LevelAssetStream stream(path);
    const uint32_t count = stream.U32();
    if (count > MAX_RENDER_WORLD_INSTANCES) throw std::runtime_error("Invalid instance count");
    // Placements first, each model file read once however often it is placed;
    // then the polygons of all of them into an array sized once.
    PrmListing listing(levelDir);
    // Owns the model streams for the length of this call. The raw pointers in placed stay valid as
    // the map grows, because each stream is a separate allocation.
    std::unordered_map<std::string, std::unique_ptr<LevelAssetStream>> models;
    std::vector<std::pair<FIN_RECORD, LevelAssetStream*>> placed;
    size_t polygons = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[sizeof(FIN_RECORD)];
        stream.Read(bytes, sizeof bytes);
        ks::ByteReader r(bytes, sizeof bytes);
        FIN_RECORD rec = ReadFinRecord(r);
        // Instances with this flag are left out entirely: their model is not opened and they are
        // not counted.
        if (rec.flags & 0x02) continue;
        // The record's name fills up to 8 bytes and may lack a terminator; the ninth byte supplies
        // it.
        char name[9] = {};
        std::memcpy(name, rec.model, 8);
        std::unique_ptr<LevelAssetStream>& model = models[name];
        if (!model) model = std::make_unique<LevelAssetStream>(InstanceModelPath(levelDir, name, listing));
        model->Seek(0);
        // A negative count adds nothing to the reservation; the second pass passes it to
        // ReadRenderMesh, which rejects it.
        polygons += size_t(std::max<int16_t>(model->I16(), 0));
        placed.emplace_back(rec, model.get());
    }
    world.polygons.reserve(world.polygons.size() + polygons);
    for (const auto& [rec, model] : placed) {
        // Placements of the same model share one stream, so each has to rewind it.
        model->Seek(0);
        const int16_t polyCount = model->I16();
        const int16_t vertexCount = model->I16();
        const MATRIX3 matrix = Matrix3FromFloats(rec.matrix);
        const VECTOR3 position{rec.pos[0], rec.pos[1], rec.pos[2]};
        // An index rather than a pointer, as appending the mesh may move the array.
        const size_t first = world.polygons.size();
        ReadRenderMesh(world, *model, polyCount, vertexCount, &matrix, &position);
        world.instanceCount++;
        // Blue first, to match the channel order of the vertex colours. The values are signed and
        // can darken: 20 with -50 is clamped to 0, 200 with 100 to 255. Alpha is left alone.
        const int8_t tint[3] = {rec.blue, rec.green, rec.red};
        for (size_t p = first; p < world.polygons.size(); ++p) {
            RenderPoly& poly = world.polygons[p];
            poly.instance = 1;
            poly.noMirror = (rec.flags & 0x04) ? 1 : 0;   // the instance asks for no mirror copy
            if (!(rec.flags & 0x10)) continue;
            for (int k = 0; k < poly.vertexCount; ++k)
                for (int j = 0; j < 3; ++j)
                    poly.v[k].colour[j] = std::clamp(poly.v[k].colour[j] + float(tint[j]), 0.0f, 255.0f);
        }
    }
}

// TEXTUREPROPS page second flag fourth: the page's flag is (flag == 1).
void ReadTextureProps(RenderWorld& world, const std::string& path)
{
    std::string found = FindContentPath(ResolveDataPath(path.c_str()));
    if (found.empty()) return;
    std::ifstream in(found);
    std::string line;
    while (std::getline(in, line)) {
        // Commas become spaces, so both separators parse. "TEXTUREPROPS 3,0,1,0" sets the flag of
        // page 3 to 1; a line with fewer than four numbers is skipped, and a later line for the
        // same page wins.
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || LowerAscii(first) != "textureprops") continue;
        long page = 0, second = 0, flag = 0, fourth = 0;
        if (!(words >> page >> second >> flag >> fourth)) continue;
        if (page >= 0 && page < RENDER_WORLD_PAGES) world.pageFlags[page] = flag == 1 ? 1 : 0;
    }
}

void LoadPages(RenderWorld& world, const std::string& levelDir, const std::string& name)
{
    bool used[RENDER_WORLD_PAGES] = {};
    for (const RenderPoly& p : world.polygons)
        if (p.page >= 0 && p.page < RENDER_WORLD_PAGES) used[p.page] = true;
    for (int i = 0; i < RENDER_WORLD_PAGES; ++i) {
        const std::string file = levelDir + "/" + name + RenderWorldPageSuffix(i) + ".bmp";
        // A page is loaded if a polygon uses it or its file exists. Both meshes and instances must
        // therefore have been read already, or pages used by them alone would be missed.
        if (!used[i] && !FileExists(ResolveDataPath(file.c_str()))) continue;
        world.pages[i] = LoadTexture(file.c_str(), nullptr);
        // Copies the flag that ReadTextureProps stored, so the properties have to be read before
        // the pages.
        world.pages[i]->repeat = world.pageFlags[i];
    }
}

} // namespace

void LoadRenderWorld(RenderWorldHolder& holder, const char* levelPath, const char* name)
{
    std::string levelDir = NormalizeDataPath(levelPath);
    while (!levelDir.empty() && levelDir.back() == '/') levelDir.pop_back();
    // Trailing slashes are gone by now, so "levels/foo/" yields "foo". Without any slash,
    // find_last_of returns npos, and adding 1 wraps to 0, which takes the whole string.
    std::string levelName = name ? std::string(name) : levelDir.substr(levelDir.find_last_of('/') + 1);

    auto world = std::make_unique<RenderWorld>();
    const std::string base = levelDir + "/" + levelName;
    ReadWorldMeshes(*world, base + ".w");
    ReadInstances(*world, levelDir, base + ".fin");
    ReadTextureProps(*world, base + ".inf");
    LoadPages(*world, levelDir, levelName);

    // Every slot is overwritten, with null for pages that were not loaded, so none keeps a handle
    // of the world about to be replaced.
    for (int i = 0; i < RENDER_WORLD_PAGES; ++i) gTexturePages[i].texture = world->pages[i];
    for (RenderPoly& p : world->polygons) {
        // A page number outside the table, negative ones included, leaves the polygon without a
        // texture.
        p.texture = (p.page >= 0 && p.page < RENDER_WORLD_PAGES) ? world->pages[p.page] : nullptr;
        p.textureFlag = p.texture ? p.texture->repeat : 0;
    }
    // Last, once all reading has succeeded; this is also where the previous world is freed.
    holder.Swap(std::move(world));
}

RenderWorldHolder* CreateRenderWorldHolder()
{
    return RenderWorldHolder::Create();
}

void DestroyRenderWorldHolder(RenderWorldHolder* holder)
{
    if (!holder) return;
    // Deleting the holder alone would free the world without clearing the global pointers into it.
    holder->Destroy();
    delete holder;
}

void LoadRenderWorld(RenderWorldHolder& holder, const std::string& levelPath)
{
    LoadRenderWorld(holder, levelPath.c_str(), nullptr);
}

size_t GetRenderWorldPolygonCount(const RenderWorldHolder& holder)
{
    // A holder has no world after Destroy, and then counts as empty.
    return holder.World() ? holder.World()->GetPolygonCount() : 0;
}

size_t GetRenderWorldInstanceCount(const RenderWorldHolder& holder)
{
    return holder.World() ? size_t(holder.World()->GetInstanceCount()) : 0;
}
