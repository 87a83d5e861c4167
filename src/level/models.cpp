/*
 * Loads polygon models into heap blocks and keeps a cache of stock object models with their
 * collision data. LoadModel opens the file or a placeholder and passes its bytes to
 * LoadModelFromBytes, which reads one level of detail after another and frees what it has built
 * when one of them throws. AcquireObjectModel shares one slot among the users of a stock id by
 * counting references, and ReleaseObjectModels empties the used slots whatever their counts. A
 * slot is free exactly when its id is -1.
 */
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
#include "platform/data_paths.h"

// Goes up with each FreeModels call and each LoadModel call that has a path, so a changed value
// means that model pointers taken earlier may be stale.
uint32_t gWorldRevision = 0;

OBJECT_MODEL gObjectModels[OBJECT_MODEL_SLOTS];
// Runs during static initialisation, after the array above it. An id of 0 would name the first
// stock model, so the slots need -1 before the first acquire. The constant exists only to make the
// call happen.
static const bool kSlotsStartFree = [] {
    MarkObjectModelsFree();
    return true;
}();

// The content set's stock models by id, named for the objects that use them.
// A row whose file the content set lacks shows the placeholder model.
const char* const gStockModelPaths[STOCK_MODEL_COUNT] = {
    "D:\\models\\barrel",           //  0 spinning barrel
    "D:\\models\\beachball",        //  1 beach ball
    "D:\\models\\planet01",         //  2 planets, p0 + 2 (2..12)
    "D:\\models\\planet02",
    "D:\\models\\planet03",
    "D:\\models\\planet04",
    "D:\\models\\planet05",
    "D:\\models\\planet06",
    "D:\\models\\planet07",
    "D:\\models\\planet08",
    "D:\\models\\planet09",
    "D:\\models\\planet10",
    "D:\\models\\planet11",
    "D:\\models\\plane",            // 13 plane, its propeller
    "D:\\models\\propeller",
    "D:\\models\\helicopter",       // 15 helicopter, main and tail rotor
    "D:\\models\\rotor",
    "D:\\models\\tailrotor",
    "D:\\models\\dragon",           // 18 dragon body and head
    "D:\\models\\dragonhead",
    "D:\\models\\pond",             // 20 pond water
    "D:\\models\\boat1",            // 21 boats, 21 + p0
    "D:\\models\\boat2",
    "D:\\models\\speedpad",         // 23 speed-up pad
    "D:\\models\\radar",            // 24 radar
    "D:\\models\\balloon",          // 25 balloon
    "D:\\models\\horse",            // 26 rocking horse
    "D:\\models\\train",            // 27 train, front and rear wheels
    "D:\\models\\trainwheel1",
    "D:\\models\\trainwheel2",
    "D:\\models\\lamp1",            // 30 flashing lamps, 30 + kind
    "D:\\models\\lamp2",
    "D:\\models\\lamp3",
    "D:\\models\\football",         // 33 football
    "D:\\models\\spaceman",         // 34 spaceman
    "D:\\models\\pickup",           // 35 pickup box
    "D:\\models\\spare1",           // 36 unused
    "D:\\models\\spare2",
    "D:\\models\\firework",         // 38 firework
    "D:\\models\\ball",             // 39 ball
    "D:\\models\\waterbomb",        // 40 water bomb
    "D:\\models\\bomb",             // 41 bomb sphere
    "D:\\models\\cone",             // 42 cone
    "D:\\models\\display",          // 43 display model
    "D:\\models\\sprinkler1",       // 44 sprinkler base and head, hose
    "D:\\models\\sprinklerhead1",
    "D:\\models\\hose",
    "D:\\models\\basketball",       // 47 basketball
    "D:\\models\\bigscreen",        // 48 big track screen
    "D:\\models\\clock",            // 49 clock body, hands and disc
    "D:\\models\\clockhand1",
    "D:\\models\\clockhand2",
    "D:\\models\\clockdisc",
    "D:\\models\\carbox",           // 53 car box, locked car box
    "D:\\models\\carboxlocked",
    "D:\\models\\wheelstand",       // 55 name wheel stand and wheel
    "D:\\models\\namewheel",
    "D:\\models\\water1",           // 57 water surfaces, row 0
    "D:\\models\\cup1",             // 58 trophy cups, 58 + cup
    "D:\\models\\cup2",
    "D:\\models\\cup3",
    "D:\\models\\cup4",
    "D:\\models\\star",             // 62 star
    "D:\\models\\tumbleweed",       // 63 tumbleweed
    "D:\\models\\smallscreen",      // 64 small track screen
    "D:\\models\\flame",            // 65 flame light
    "D:\\models\\platform",         // 66 moving platform
    "D:\\models\\bottle",           // 67 bottle
    "D:\\models\\water2",           // 68 water surfaces, rows 1..5
    "D:\\models\\water3",
    "D:\\models\\water4",
    "D:\\models\\water5",
    "D:\\models\\water6",
    "D:\\models\\bucket",           // 73 bucket
    "D:\\models\\roadcone1",        // 74 road cones (75 on level 7)
    "D:\\models\\roadcone2",
    "D:\\models\\lantern1",         // 76 lanterns
    "D:\\models\\lantern2",
    "D:\\models\\hanginglamp",      // 78 hanging lamp
    "D:\\models\\packet1",          // 79 packets (80 on level 1)
    "D:\\models\\packet2",
    "D:\\models\\toyblock",         // 81 toy block
    "D:\\models\\sprinkler2",       // 82 sprinkler base and head on level 3
    "D:\\models\\sprinklerhead2",
};


void FreeModels(MODEL* models, int count)
{
    // A null array is skipped. Colours, polygons and vertices share one block, so a single free
    // releases them, and clearing the model makes a second call harmless.
    for (int i = 0; models && i < count; ++i) {
        std::free(models[i].block);
        models[i] = MODEL{};
    }
    gWorldRevision++;
}

namespace {

// Keeps a polygon and its corner colours together while sorting, because the finished model stores
// them in separate arrays.
struct LoadedPoly {
    MODEL_POLY poly;
    uint32_t colour[4];
};

// Reads one level of detail; throws on a malformed block.
void ReadModelLod(ks::ByteReader& r, const std::string& path, int lod, MODEL& m, int texturePage, int flags,
                  int colourPercent)
{
    // The code after a call to this relies on the throw and uses the checked values without
    // testing them again.
    auto corrupt = [&](const std::string& what) {
        ThrowAssetError("ERROR", ("Corrupt model file " + MessagePath(path.c_str()) + " (" + std::to_string(lod) +
                                   "): " + what).c_str());
    };
    int16_t pc = r.I16();
    int16_t vc = r.I16();
    if (!r.ok) corrupt("level of detail header is truncated");
    if (pc < 0 || vc < 0)
        corrupt("negative polygon or vertex count (" + std::to_string(pc) + ", " + std::to_string(vc) + ")");
    const size_t P = size_t(pc), V = size_t(vc);
    // A polygon takes 60 bytes in the file and a vertex 24, so 10 polygons and 8 vertices need 600
    // + 192 = 792. Checking before the allocation keeps a bad header from claiming memory for data
    // that is not there. The counts are at most 32767, so the sum cannot overflow.
    if (P * 60 + V * 24 > r.Remaining())
        corrupt(std::to_string(P) + " polygons and " + std::to_string(V) + " vertices need more bytes than the file holds");

    // One block holds the colours, then the polygons, then the vertices. The pointers below are
    // offsets into it, so they must not be freed separately.
    size_t bytes = P * (sizeof(uint32_t[4]) + sizeof(MODEL_POLY)) + V * sizeof(MODEL_VERTEX);
    // The block is stored in the model at once, so that LoadModelFromBytes can free it if a later
    // step throws. A level with no polygons and no vertices has no block.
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
        // Page -1 marks an untextured polygon and is left alone. For page 2 and texturePage 10,
        // setting gives 10 and adding gives 12; with both flags the set comes first and the result
        // is 20.
        if (page != -1) {
            if (flags & MODEL_SET_PAGE) page = texturePage;
            if (flags & MODEL_ADD_PAGE) page += texturePage;
        }
        // Tested after the adjustment, so the final page is what must be in range, and before the
        // cast to 16 bits, which could otherwise change the number.
        if (page < -1 || page > MODEL_MAX_PAGE) {
            char msg[512];
            std::snprintf(msg, sizeof msg, "Dodgy poly texture num %d in %s", page, path.c_str());
            ThrowAssetError(nullptr, msg);
        }
        p.texture = int16_t(page);
        const bool quad = rec.flags & WORLD_POLY_QUAD;
        const int n = quad ? 4 : 3;
        // Must pass before the vertex pointers are formed below. The fourth index of a triangle is
        // not used and so not checked.
        for (int k = 0; k < n; ++k)
            if (rec.vertex[k] >= V)
                corrupt("polygon " + std::to_string(i) + " uses vertex " + std::to_string(rec.vertex[k]) + " of " +
                        std::to_string(V));
        for (int k = 0; k < 4; ++k) {
            // A mirrored level reverses the corner order: a quad reads 3, 2, 1, 0 and a triangle
            // 2, 1, 0, with its fourth slot left in place. Colour, texture coordinates and vertex
            // use the same source corner, so they stay matched.
            int src = (mirrored && k < n) ? n - 1 - k : k;
            lp.colour[k] = rec.colour[src];
            p.uv[k][0] = rec.uv[src][0];
            p.uv[k][1] = rec.uv[src][1];
            // The vertices have not been read yet, but their addresses are already final because
            // the block is not moved.
            p.v[k] = k < n ? &m.vertices[rec.vertex[src]] : nullptr;
        }
        for (uint32_t& c : lp.colour) {
            // Scaling comes before the grey conversion, so the grey is made from the scaled
            // colour. Both also apply to the unused fourth colour of a triangle.
            if (colourPercent != 100) c = ScaleColourPercent(c, colourPercent);
            if (gRenderOptions.greyScale) c = GreyColour(c);
        }
        const bool textured = p.texture != -1;
        // These counts only add up correctly from zero, which LoadModelFromBytes ensures by
        // clearing the model first.
        if (textured && quad) m.texturedQuads++;
        else if (textured) m.texturedTris++;
        else if (quad) m.plainQuads++;
        else m.plainTris++;
    }
    // Higher keys come first, and polygons with equal keys keep their file order.
    std::stable_sort(polys.begin(), polys.end(), [](const LoadedPoly& a, const LoadedPoly& b) {
        return WorldPolySortKey(a.poly.flags, a.poly.texture) > WorldPolySortKey(b.poly.flags, b.poly.texture);
    });
    // Colours and polygons are matched by index, so both arrays are written in the sorted order.
    for (size_t i = 0; i < P; ++i) {
        m.polys[i] = polys[i].poly;
        std::memcpy(m.colours[i], polys[i].colour, sizeof polys[i].colour);
    }

    // Squared distances are kept in double, since the square of a large float coordinate could
    // overflow. The radius is measured from the model's origin, not from the centre of its box: a
    // farthest vertex at (3, 4, 0) gives 25 and a radius of 5.
    double radius2 = 0.0;
    for (size_t i = 0; i < V; ++i) {
        WORLD_VERTEX_RECORD rec = ReadWorldVertex(r);
        MODEL_VERTEX& v = m.vertices[i];
        std::memcpy(v.pos, rec.pos, sizeof v.pos);
        std::memcpy(v.normal, rec.normal, sizeof v.normal);
        // The box starts at the first vertex; starting from the cleared zeros would stretch it to
        // include the origin. A model without vertices keeps a zero box.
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
    // Planes need the vertex positions, so they come after the vertex loop. In a mirrored level
    // the corners are already reversed, and the reverse argument swaps the edges as well. For a
    // triangle the two cancel, and the normal keeps the direction given by the file's corner
    // order.
    for (size_t i = 0; i < P; ++i) PlaneFromPoints(m.polys[i].v[0]->pos, m.polys[i].v[1]->pos, m.polys[i].v[2]->pos, mirrored, m.polys[i].plane);
}

} // namespace

int LoadModelFromBytes(const uint8_t* data, size_t size, const char* path, MODEL* models, int texturePage,
                       int lodCount, int flags, int colourPercent)
{
    // The array must hold lodCount models. Old blocks are not freed here, so models still in use
    // must go through FreeModels first. Levels of detail that the file lacks stay empty.
    for (int i = 0; i < lodCount; ++i) models[i] = MODEL{};
    ks::ByteReader r(data, size);
    const std::string name = path ? path : "";
    int lod = 0;
    try {
        // Reading stops at the end of the data, so the returned count can be below lodCount, and
        // is 0 for an empty file.
        for (; lod < lodCount && !r.AtEnd(); ++lod)
            ReadModelLod(r, name, lod, models[lod], texturePage, flags, colourPercent);
    } catch (...) {
        // Includes the level that failed, since its block may already be allocated. The caller
        // then gets the exception with an array that owns nothing.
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
    // Without a path the models and the revision stay untouched.
    if (!path || !*path) return 0;
    gWorldRevision++;
    FILE* file = OpenGameFile(path, "rb");
    if (!file) file = OpenGameFile("models/error.mdl", "rb");
    // When the placeholder cannot be opened either, the result is 1 with empty models.
    // AcquireObjectModel takes only 0 as failure, so it still fills a slot and the object simply
    // has nothing to draw.
    if (!file) {
        for (int i = 0; i < lodCount; ++i) models[i] = MODEL{};
        return 1;
    }
    std::vector<uint8_t> bytes;
    bool ok = ReadRestOfFile(file, bytes);
    // Closed before the result is tested, so the throw below does not leak the handle.
    std::fclose(file);
    if (!ok) ThrowAssetError("ERROR", ("Can't read model file " + MessagePath(path)).c_str());
    // The requested path is passed even when the bytes are the placeholder's, so error messages
    // name the file that was asked for.
    return LoadModelFromBytes(bytes.data(), bytes.size(), path, models, texturePage, lodCount, flags, colourPercent);
}

// --- Object-model cache ---------------------------------------------------------

static bool GameFileExists(const std::string& path)
{
    // Opening the file applies the same lookup as the later load, so the two agree on what exists.
    FILE* f = OpenGameFile(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The slot's hulls and spheres, or its polygons, from its collision file. A
// file the readers refuse leaves the slot without collision.
static void LoadSlotCollision(OBJECT_MODEL& om)
{
    // These pointers are overwritten without being freed, so the slot must not own collision data
    // at this point; FreeSlotCollision is what releases it.
    om.hulls = nullptr, om.hullCount = 0;
    om.spheres = nullptr, om.sphereCount = 0;
    om.polys = nullptr, om.polyCount = 0;
    if (om.collisionKind == OBJECT_COLLISION_NONE) return;
    FILE* file = OpenGameFile(om.collisionFile.c_str(), "rb");
    if (!file) return;
    if (om.collisionKind == OBJECT_COLLISION_HULLS) {
        // Both readers continue from the same file position, so the hulls must be read before the
        // spheres.
        om.hulls = ReadHulls(file, &om.hullCount);
        om.spheres = ReadSpheres(file, &om.sphereCount);
    } else {
        int count = 0;
        om.polys = LoadCollisionPolys(file, &count);
        // The count is kept only when polygons were returned, so a null pointer is not paired with
        // a positive count.
        om.polyCount = om.polys ? count : 0;
    }
    std::fclose(file);
}

static void FreeSlotCollision(OBJECT_MODEL& om)
{
    FreeHulls(om.hulls, om.hullCount);
    std::free(om.spheres);
    std::free(om.polys);
    om.hulls = nullptr, om.hullCount = 0;
    om.spheres = nullptr, om.sphereCount = 0;
    om.polys = nullptr, om.polyCount = 0;
}

// Returns a slot index, or -1 for a bad id, a full cache or a model file without data. When the id
// is already loaded, only its reference count changes: the colour percentage and texture page of
// the first request stay in force.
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
    // At 100 percent the loader skips the colour scaling.
    int percent = useLevelPercent ? gLevelInfo.MODELRGBPER : 100;
    if (LoadModel((base + ".m").c_str(), &om.model, texturePage, 1, MODEL_ADD_PAGE, percent) == 0) return -1;

    om.collisionKind = OBJECT_COLLISION_NONE;
    om.collisionFile.clear();
    // A hull file takes precedence, and the polygon file is looked for only when there is none.
    if (GameFileExists(base + ".hul")) {
        om.collisionKind = OBJECT_COLLISION_HULLS;
        om.collisionFile = base + ".hul";
    } else if (GameFileExists(base + ".ncp")) {
        om.collisionKind = OBJECT_COLLISION_POLYS;
        om.collisionFile = base + ".ncp";
    }
    LoadSlotCollision(om);
    // The id is set after the loading steps, so a failed or throwing load leaves the slot marked
    // free.
    om.id = stockId;
    om.refCount = 1;
    return slot;
}

// Only the ids change and nothing is freed, so on slots in use this would lose their blocks;
// ReleaseObjectModels is the call for those.
void MarkObjectModelsFree()
{
    for (OBJECT_MODEL& om : gObjectModels) om.id = -1;
}

// Slots are emptied even while references remain, so indices returned by AcquireObjectModel are no
// longer valid afterwards. Free slots are skipped.
void ReleaseObjectModels()
{
    for (OBJECT_MODEL& om : gObjectModels) {
        if (om.id == -1) continue;
        om.refCount = 0;
        FreeModels(&om.model, 1);
        FreeSlotCollision(om);
        om.collisionKind = OBJECT_COLLISION_NONE;
        om.collisionFile.clear();
        om.id = -1;
    }
}

bool StockModelFileExists(int stockId)
{
    // The range test comes first so that a bad id does not index the path table. Only the model
    // file is looked for, so a stock model shown by the placeholder gives false.
    return stockId >= 0 && stockId < STOCK_MODEL_COUNT && GameFileExists(std::string(gStockModelPaths[stockId]) + ".m");
}
