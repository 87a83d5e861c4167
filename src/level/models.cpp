#include "level/models.h"

#include "level/mesh_plane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "level/level_file_bytes.h"
#include "level/level_info.h"
#include "level/world_file.h"
#include "race/race_services.h"

uint32_t gWorldRevision = 0;

OBJECT_MODEL gObjectModels[OBJECT_MODEL_SLOTS];
static const bool kSlotsStartFree = [] {
    MarkObjectModelsFree();
    return true;
}();

// The content set's stock models by id. A row whose file the content set lacks
// shows the placeholder model.
const char* const gStockModelPaths[STOCK_MODEL_COUNT] = {
    "D:\\models\\barrel",    "D:\\models\\beachball", "D:\\models\\go1",       "D:\\models\\go2",
    "D:\\models\\go3",       "D:\\models\\gogo",      "D:\\models\\sign01",    "D:\\models\\sign02",
    "D:\\models\\sign03",    "D:\\models\\sign04",    "D:\\models\\flag01",    "D:\\models\\flag02",
    "D:\\models\\spinner1",  "D:\\models\\spinner2",  "D:\\models\\bobber1",   "D:\\models\\bobber2",
    "D:\\models\\rocker1",   "D:\\models\\rocker2",   "D:\\models\\fan1",      "D:\\models\\fan2",
    "D:\\models\\wheel1",    "D:\\models\\wheel2",    "D:\\models\\door1",     "D:\\models\\door2",
    "D:\\models\\lift1",     "D:\\models\\lift2",     "D:\\models\\gate1",     "D:\\models\\gate2",
    "D:\\models\\light1",    "D:\\models\\light2",    "D:\\models\\crate1",    "D:\\models\\crate2",
    "D:\\models\\tyre1",     "D:\\models\\football",  "D:\\models\\puddle",    "D:\\models\\pickup",
    "D:\\models\\shockwave", "D:\\models\\electro",   "D:\\models\\firework",  "D:\\models\\ball",
    "D:\\models\\waterbomb", "D:\\models\\bombball",  "D:\\models\\cone",      "D:\\models\\display",
    "D:\\models\\oilslick",  "D:\\models\\clone",     "D:\\models\\turbo",     "D:\\models\\basketball",
    "D:\\models\\plane1",    "D:\\models\\plane2",    "D:\\models\\train1",    "D:\\models\\train2",
    "D:\\models\\boat1",     "D:\\models\\boat2",     "D:\\models\\balloon1",  "D:\\models\\balloon2",
    "D:\\models\\drum1",     "D:\\models\\drum2",     "D:\\models\\star_a",    "D:\\models\\star_b",
    "D:\\models\\star_c",    "D:\\models\\star_d",    "D:\\models\\star",      "D:\\models\\tumbleweed",
    "D:\\models\\splash1",   "D:\\models\\splash2",   "D:\\models\\splash3",   "D:\\models\\bottle",
    "D:\\models\\bin1",      "D:\\models\\bin2",      "D:\\models\\bench1",    "D:\\models\\bench2",
    "D:\\models\\hoop",      "D:\\models\\bucket",    "D:\\models\\roadcone1", "D:\\models\\roadcone2",
    "D:\\models\\lantern1",  "D:\\models\\lantern2",  "D:\\models\\post1",     "D:\\models\\packet1",
    "D:\\models\\packet2",   "D:\\models\\toyblock",  "D:\\models\\post2",     "D:\\models\\post3",
};


void FreeModels(MODEL* models, int count)
{
    for (int i = 0; models && i < count; ++i) {
        std::free(models[i].block);
        models[i] = MODEL{};
    }
    gWorldRevision++;
}

namespace {

struct LoadedPoly {
    MODEL_POLY poly;
    uint32_t colour[4];
};

// Reads one level of detail; throws on a malformed block.
void ReadModelLod(ks::ByteReader& r, const std::string& path, int lod, MODEL& m, int texturePage, int flags,
                  int colourPercent)
{
    auto corrupt = [&](const std::string& what) {
        ThrowAssetError("ERROR", ("Corrupt model file " + path + " (" + std::to_string(lod) + "): " + what).c_str());
    };
    int16_t pc = r.I16();
    int16_t vc = r.I16();
    if (!r.ok) corrupt("level of detail header is truncated");
    if (pc < 0 || vc < 0)
        corrupt("negative polygon or vertex count (" + std::to_string(pc) + ", " + std::to_string(vc) + ")");
    const size_t P = size_t(pc), V = size_t(vc);
    if (P * 60 + V * 24 > r.Remaining())
        corrupt(std::to_string(P) + " polygons and " + std::to_string(V) + " vertices need more bytes than the file holds");

    size_t bytes = P * (sizeof(uint32_t[4]) + sizeof(MODEL_POLY)) + V * sizeof(MODEL_VERTEX);
    m.block = bytes ? std::calloc(1, bytes) : nullptr;
    if (bytes && !m.block) {
        char msg[512];
        std::snprintf(msg, sizeof msg, "Can't alloc memory for %s (%d)", path.c_str(), lod);
        ThrowAssetError("ERROR", msg);
    }
    char* base = static_cast<char*>(m.block);
    m.colours = P ? reinterpret_cast<uint32_t(*)[4]>(base) : nullptr;
    m.polys = P ? reinterpret_cast<MODEL_POLY*>(base + P * sizeof(uint32_t[4])) : nullptr;
    m.vertices = V ? reinterpret_cast<MODEL_VERTEX*>(base + P * (sizeof(uint32_t[4]) + sizeof(MODEL_POLY))) : nullptr;
    m.polyCount = pc;
    m.vertexCount = vc;

    const bool mirrored = gSession.mirror != 0;
    std::vector<LoadedPoly> polys(P);
    for (size_t i = 0; i < P; ++i) {
        WORLD_POLY_RECORD rec = ReadWorldPoly(r);
        LoadedPoly& lp = polys[i];
        MODEL_POLY& p = lp.poly;
        p.flags = rec.flags;
        int page = rec.texture;
        if (page != -1) {
            if (flags & MODEL_SET_PAGE) page = texturePage;
            if (flags & MODEL_ADD_PAGE) page += texturePage;
        }
        if (page < -1 || page > MODEL_MAX_PAGE) {
            char msg[512];
            std::snprintf(msg, sizeof msg, "Dodgy poly texture num %d in %s", page, path.c_str());
            ThrowAssetError(nullptr, msg);
        }
        p.texture = int16_t(page);
        const bool quad = rec.flags & WORLD_POLY_QUAD;
        const int n = quad ? 4 : 3;
        for (int k = 0; k < n; ++k)
            if (rec.vertex[k] >= V)
                corrupt("polygon " + std::to_string(i) + " uses vertex " + std::to_string(rec.vertex[k]) + " of " +
                        std::to_string(V));
        for (int k = 0; k < 4; ++k) {
            int src = (mirrored && k < n) ? n - 1 - k : k;
            lp.colour[k] = rec.colour[src];
            p.uv[k][0] = rec.uv[src][0];
            p.uv[k][1] = rec.uv[src][1];
            p.v[k] = k < n ? &m.vertices[rec.vertex[src]] : nullptr;
        }
        for (uint32_t& c : lp.colour) {
            if (colourPercent != 100) c = ScaleColourPercent(c, colourPercent);
            if (gRenderOptions.greyScale) c = GreyColour(c);
        }
        const bool textured = p.texture != -1;
        if (textured && quad) m.texturedQuads++;
        else if (textured) m.texturedTris++;
        else if (quad) m.plainQuads++;
        else m.plainTris++;
    }
    std::stable_sort(polys.begin(), polys.end(), [](const LoadedPoly& a, const LoadedPoly& b) {
        return WorldPolySortKey(a.poly.flags, a.poly.texture) > WorldPolySortKey(b.poly.flags, b.poly.texture);
    });
    for (size_t i = 0; i < P; ++i) {
        m.polys[i] = polys[i].poly;
        std::memcpy(m.colours[i], polys[i].colour, sizeof polys[i].colour);
    }

    double radius2 = 0.0;
    for (size_t i = 0; i < V; ++i) {
        WORLD_VERTEX_RECORD rec = ReadWorldVertex(r);
        MODEL_VERTEX& v = m.vertices[i];
        std::memcpy(v.pos, rec.pos, sizeof v.pos);
        std::memcpy(v.normal, rec.normal, sizeof v.normal);
        if (i == 0) {
            m.xmin = m.xmax = v.pos[0];
            m.ymin = m.ymax = v.pos[1];
            m.zmin = m.zmax = v.pos[2];
        }
        m.xmin = std::min(m.xmin, v.pos[0]); m.xmax = std::max(m.xmax, v.pos[0]);
        m.ymin = std::min(m.ymin, v.pos[1]); m.ymax = std::max(m.ymax, v.pos[1]);
        m.zmin = std::min(m.zmin, v.pos[2]); m.zmax = std::max(m.zmax, v.pos[2]);
        double d2 = double(v.pos[0]) * v.pos[0] + double(v.pos[1]) * v.pos[1] + double(v.pos[2]) * v.pos[2];
        radius2 = std::max(radius2, d2);
    }
    m.radius = float(std::sqrt(radius2));
    for (size_t i = 0; i < P; ++i) PlaneFromPoints(m.polys[i].v[0]->pos, m.polys[i].v[1]->pos, m.polys[i].v[2]->pos, mirrored, m.polys[i].plane);
}

} // namespace

int LoadModelFromBytes(const uint8_t* data, size_t size, const char* path, MODEL* models, int texturePage,
                       int lodCount, int flags, int colourPercent)
{
    for (int i = 0; i < lodCount; ++i) models[i] = MODEL{};
    ks::ByteReader r(data, size);
    const std::string name = path ? path : "";
    int lod = 0;
    try {
        for (; lod < lodCount && !r.AtEnd(); ++lod)
            ReadModelLod(r, name, lod, models[lod], texturePage, flags, colourPercent);
    } catch (...) {
        for (int i = 0; i <= lod && i < lodCount; ++i) {
            std::free(models[i].block);
            models[i] = MODEL{};
        }
        throw;
    }
    return lod;
}

int LoadModel(const char* path, MODEL* models, int texturePage, int lodCount, int flags, int colourPercent)
{
    if (!path || !*path) return 0;
    gWorldRevision++;
    FILE* file = OpenGameFile(path, "rb");
    if (!file) file = OpenGameFile("models/error.mdl", "rb");
    if (!file) {
        for (int i = 0; i < lodCount; ++i) models[i] = MODEL{};
        return 1;
    }
    std::vector<uint8_t> bytes;
    bool ok = ReadRestOfFile(file, bytes);
    std::fclose(file);
    if (!ok) ThrowAssetError("ERROR", (std::string("Can't read model file ") + path).c_str());
    return LoadModelFromBytes(bytes.data(), bytes.size(), path, models, texturePage, lodCount, flags, colourPercent);
}

// --- Object-model cache ---------------------------------------------------------

static bool GameFileExists(const std::string& path)
{
    FILE* f = OpenGameFile(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

int AcquireObjectModel(int stockId, bool useLevelPercent, int texturePage)
{
    if (stockId < 0 || stockId >= STOCK_MODEL_COUNT) return -1;
    for (int i = 0; i < OBJECT_MODEL_SLOTS; ++i)
        if (gObjectModels[i].id == stockId) {
            gObjectModels[i].refCount++;
            return i;
        }
    int slot = -1;
    for (int i = 0; i < OBJECT_MODEL_SLOTS && slot < 0; ++i)
        if (gObjectModels[i].id == -1) slot = i;
    if (slot < 0) return -1;

    OBJECT_MODEL& om = gObjectModels[slot];
    const std::string base = gStockModelPaths[stockId];
    int percent = useLevelPercent ? gLevelInfo.MODELRGBPER : 100;
    if (LoadModel((base + ".m").c_str(), &om.model, texturePage, 1, MODEL_ADD_PAGE, percent) == 0) return -1;

    om.collisionKind = OBJECT_COLLISION_NONE;
    om.collisionFile.clear();
    if (GameFileExists(base + ".hul")) {
        om.collisionKind = OBJECT_COLLISION_HULLS;
        om.collisionFile = base + ".hul";
    } else if (GameFileExists(base + ".ncp")) {
        om.collisionKind = OBJECT_COLLISION_POLYS;
        om.collisionFile = base + ".ncp";
    }
    om.id = stockId;
    om.refCount = 1;
    return slot;
}

void MarkObjectModelsFree()
{
    for (OBJECT_MODEL& om : gObjectModels) om.id = -1;
}

void ReleaseObjectModels()
{
    for (OBJECT_MODEL& om : gObjectModels) {
        if (om.id == -1) continue;
        om.refCount = 0;
        FreeModels(&om.model, 1);
        om.collisionKind = OBJECT_COLLISION_NONE;
        om.collisionFile.clear();
        om.id = -1;
    }
}
