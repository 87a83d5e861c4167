/*
 * Turns a level folder's small models and its placement file into world-space instances. Models
 * are loaded first, because each placement is resolved to an index into gInstanceModels; a
 * placement then gets its box, visibility mask, colours and mirror data once, at load. World
 * collision is built last, from the models' polygons and the placements' matrices. Freeing the
 * models leaves the placements' indices as they were, so the placements must be loaded again
 * before their collision is rebuilt. Freeing models or colours advances gWorldRevision.
 */
#include "level/track_instances.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "level/instance_file_format.h"
#include "level/level_file_bytes.h"
#include "level/level_info.h"
#include "level/visiboxes.h"
#include "platform/binary_io.h"
#include "race/race_services.h"
#include "scene/scene_services.h"

std::vector<INSTANCE_MODEL> gInstanceModels;
TRACK_INSTANCE gTrackInstances[MAX_TRACK_INSTANCES];
int32_t gTrackInstanceCount = 0;
std::vector<COLL_POLY> gInstanceCollPolys;
// The models read from the folder's files come first in gInstanceModels; the
// placeholders added for unknown names follow them.
static size_t gInstanceModelFileCount = 0;

namespace fs = std::filesystem;

static std::string UpperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The level folder's .prm files as {path on disk, upper-case name}, in name
// order with case ignored, at most `limit`.
static std::vector<std::pair<std::string, std::string>> ListInstanceModelFiles(const std::string& folder, size_t limit)
{
    // The error-code overloads keep a bad folder from throwing: an error ends the listing with the
    // files found so far, and a missing folder gives an empty list.
    std::vector<std::pair<std::string, std::string>> files;
    std::string dir = folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) dir = FindFileIgnoringCase(dir);
    if (dir.empty() || !fs::is_directory(dir, ec)) return files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) continue;
        std::string file = it->path().filename().string();
        // At least five characters, so a file called just ".prm" with no name before it is passed
        // over.
        if (file.size() < 5 || LowerAscii(file.substr(file.size() - 4)) != ".prm") continue;
        files.emplace_back(it->path().generic_string(), UpperAscii(file.substr(0, file.size() - 4)));
    }
    // Directory order is unspecified, while model indices and the 8-character match depend on it.
    // The path breaks ties between names that differ only in case. Sorting comes before the cut,
    // so the files kept are the first in name order.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        std::string la = LowerAscii(a.second), lb = LowerAscii(b.second);
        return la != lb ? la < lb : a.first < b.first;
    });
    if (files.size() > limit) files.resize(limit);
    return files;
}

static void ReadModelCollision(const std::string& path, std::vector<COLL_POLY>& out)
{
    out.clear();
    FILE* file = OpenGameFile(path.c_str(), "rb");
    if (!file) return;
    // A set that fails part way is emptied, so a model has either its whole collision or none.
    if (!LoadCollisionPolys(file, out)) out.clear();
    std::fclose(file);
}

void LoadInstanceModels()
{
    gWorldRevision++;
    FreeInstanceModels();
    const std::string folder = NormalizeDataPath(gLevelInfo.path);
    auto files = ListInstanceModelFiles(folder, MAX_INSTANCE_MODEL_FILES);
    gInstanceModelFileCount = files.size();
    // Room for later placeholders is taken now: they are added only below 256 models, so neither
    // 10 files nor 300 make the vector grow past this reservation and move its models.
    gInstanceModels.reserve(std::max<size_t>(files.size(), MAX_INSTANCE_MODELS_FOR_PLACEHOLDERS));
    for (const auto& [path, name] : files) {
        INSTANCE_MODEL& m = gInstanceModels.emplace_back();
        m.name = name;
        m.lodCount = LoadModel(path.c_str(), m.models, 0, INSTANCE_MODEL_LODS, MODEL_ADD_PAGE,
                               gLevelInfo.INSTANCERGBPER);
        // The listing accepts only names ending in a 4-character ".prm", so cutting four
        // characters leaves the bare path.
        std::string ncp = path.substr(0, path.size() - 4) + ".ncp";
        ReadModelCollision(ncp, m.collision);
    }
}

// The model of a record's name, found the way the render world finds the file
// it draws (level/render_world.cpp): the model of that name with letter case
// ignored, else the first model in name order whose first 8 characters are the
// name. A placeholder is added when neither exists, so an instance never
// collides with something other than what is drawn.
static int32_t FindOrAddInstanceModel(const std::string& recordName)
{
    const std::string name = UpperAscii(recordName);
    // Placeholders are searched too, so a second record with the same unknown name shares the
    // first one's placeholder.
    for (size_t i = 0; i < gInstanceModels.size(); ++i)
        if (gInstanceModels[i].name == name) return int32_t(i);
    // The model's first 8 characters must equal the whole record name, so only a full 8-character
    // name can match: "LONGTREE" finds "LONGTREE2", but "TREE" does not find "TREEHOUSE1".
    for (size_t i = 0; i < gInstanceModelFileCount && i < gInstanceModels.size(); ++i)
        if (gInstanceModels[i].name.compare(0, 8, name) == 0 && gInstanceModels[i].name.size() > 8) return int32_t(i);
    if (gInstanceModels.size() >= size_t(MAX_INSTANCE_MODELS_FOR_PLACEHOLDERS)) return -1;
    INSTANCE_MODEL& m = gInstanceModels.emplace_back();
    // The placeholder's collision list stays empty, so instances of it are drawn from the error
    // model but add no collision polygons.
    m.name = name;
    m.lodCount = LoadModel("models/error.mdl", m.models, 0, INSTANCE_MODEL_LODS, MODEL_ADD_PAGE,
                           gLevelInfo.INSTANCERGBPER);
    return int32_t(gInstanceModels.size() - 1);
}

// Scales a channel by (tint + 128) / 128, so tint 0 leaves it unchanged and -128 makes it black.
// For a channel of 200, tint -64 gives 200 * 64 >> 7 = 100, and tint 64 gives 300, held at 255.
static uint32_t TintChannel(uint32_t c, int8_t tint)
{
    return std::min<uint32_t>(255, (c * uint32_t(int32_t(tint) + 128)) >> 7);
}

// Colours are worked out per instance because the model's own are shared by its other placements.
// Fog replaces the whole colour word, while tinting keeps the top byte.
static void BuildInstanceColours(TRACK_INSTANCE& inst, const INSTANCE_MODEL& model)
{
    const uint32_t fog = gLevelInfo.FOGCOLOR;
    for (int l = 0; l < INSTANCE_MODEL_LODS; ++l) {
        const MODEL& m = model.models[l];
        inst.colours[l].assign(size_t(std::max<int16_t>(m.polyCount, 0)), {});
        for (int p = 0; p < m.polyCount; ++p)
            for (int k = 0; k < 4; ++k) {
                uint32_t c = m.colours[p][k];
                if (inst.flags & INSTANCE_FOG_COLOUR) {
                    c = fog;
                } else {
                    uint32_t r = TintChannel((c >> 16) & 255, inst.red);
                    uint32_t g = TintChannel((c >> 8) & 255, inst.green);
                    uint32_t b = TintChannel(c & 255, inst.blue);
                    c = (c & 0xFF000000u) | (r << 16) | (g << 8) | b;
                }
                inst.colours[l][size_t(p)][size_t(k)] = c;
            }
    }
}

static void ComputeInstanceBox(TRACK_INSTANCE& inst, const MODEL& lod0)
{
    float* b = inst.box;
    // The box is held as min, max pairs for x, y, z and starts inside out, so the first vertex
    // sets both ends.
    b[0] = b[2] = b[4] = 3.4e38f;
    b[1] = b[3] = b[5] = -3.4e38f;
    for (int v = 0; v < lod0.vertexCount; ++v) {
        const float* p = lod0.vertices[v].pos;
        VECTOR3 w = TransformPoint(inst.matrix, inst.position, VECTOR3{p[0], p[1], p[2]});
        b[0] = std::min(b[0], w.x); b[1] = std::max(b[1], w.x);
        b[2] = std::min(b[2], w.y); b[3] = std::max(b[3], w.y);
        b[4] = std::min(b[4], w.z); b[5] = std::max(b[5], w.z);
    }
    // Without vertices the inside-out start values would remain; the box becomes the single point
    // of the instance's position.
    if (lod0.vertexCount <= 0) {
        b[0] = b[1] = inst.position.x;
        b[2] = b[3] = inst.position.y;
        b[4] = b[5] = inst.position.z;
    }
}

[[noreturn]] static void FinError(const char* text)
{
    gTrackInstanceCount = 0;
    ThrowAssetError("ERROR", text);
}

void LoadTrackInstances(const char* path)
{
    FILE* file = OpenGameFile(path, "rb");
    if (!file) {
        gTrackInstanceCount = 0;
        return;
    }
    std::vector<uint8_t> bytes;
    bool read = ReadRestOfFile(file, bytes);
    std::fclose(file);
    ks::ByteReader r(bytes);
    uint32_t count = r.U32();
    // Both size checks come before the old table is cleared and bound the record loop: at most
    // 1024 records, each fully present. Bytes after the last record are ignored.
    if (!read || !r.ok || count > uint32_t(MAX_TRACK_INSTANCES))
        FinError("Invalid instance count in track .fin file (maximum 1024)");
    if (r.Remaining() < size_t(count) * sizeof(FIN_RECORD)) FinError("Truncated track .fin file");

    FreeInstanceColours();
    // All slots are cleared, not just those in use, so visMask starts at 0 for the OR below and
    // nothing is left from a longer list.
    for (TRACK_INSTANCE& inst : gTrackInstances) inst = TRACK_INSTANCE{};
    std::printf("Track instances: %ld / %d\n", long(count), MAX_TRACK_INSTANCES);

    int32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        FIN_RECORD rec = ReadFinRecord(r);
        // The ninth byte stays zero and ends a name that fills all 8 bytes.
        char nameBytes[9] = {};
        std::copy(rec.model, rec.model + 8, nameBytes);
        const std::string name(nameBytes);
        const int32_t model = FindOrAddInstanceModel(name);
        if (model < 0) continue;   // no room for a placeholder: the record is dropped
        // The slot index advances only for kept records, so dropped ones leave no gaps and the
        // final count can be below the file's.
        TRACK_INSTANCE& inst = gTrackInstances[n++];
        inst.model = uint16_t(model);
        inst.priority = rec.priority;
        inst.flags = rec.flags;
        const std::string lower = LowerAscii(name);
        inst.fluorescent = (lower == "flouro" || lower == "lflouro") ? 1 : 0;
        inst.red = rec.red;
        inst.green = rec.green;
        inst.blue = rec.blue;
        // Without the flag the file's tints are ignored. They become 0, which TintChannel treats
        // as no change, and the flag is set to mark them usable.
        if (!(inst.flags & INSTANCE_TINT_VALID)) {
            inst.flags |= INSTANCE_TINT_VALID;
            inst.red = inst.green = inst.blue = 0;
        }
        inst.envColour = rec.envColour;
        inst.lodBias = rec.lodBias;
        inst.position = {rec.pos[0], rec.pos[1], rec.pos[2]};
        inst.matrix = Matrix3FromFloats(rec.matrix);
        const INSTANCE_MODEL& im = gInstanceModels[size_t(model)];
        // The box needs the position and matrix set above, the mask needs the box, and the colours
        // need the settled tints and flags.
        ComputeInstanceBox(inst, im.models[0]);
        inst.visMask |= GetVisiboxMask(inst.box);
        BuildInstanceColours(inst, im);
        // Only x and z are tested, edges included. The first region that holds the position wins,
        // so the order of gMirrorRegions matters where regions overlap.
        for (const MIRROR_REGION& region : gMirrorRegions)
            if (inst.position.x >= region.xmin && inst.position.x <= region.xmax && inst.position.z >= region.zmin &&
                inst.position.z <= region.zmax) {
                inst.inMirrorRegion = 1;
                inst.mirrorHeight = region.height;
                break;
            }
    }
    gTrackInstanceCount = n;
}

// Makes two passes: the first adds up the polygons so the array is reserved once, the second
// copies each model's set and moves the copy into the world. With sets of 12 and 5 polygons, the
// instances start at 0 and 12.
void TransformInstanceCollision()
{
    gInstanceCollPolys.clear();
    const bool all = gRenderOptions.trackInstances != 0;
    size_t total = 0;
    for (int32_t i = 0; i < gTrackInstanceCount; ++i) {
        const TRACK_INSTANCE& inst = gTrackInstances[i];
        if (inst.priority || all) total += gInstanceModels[inst.model].collision.size();
    }
    gInstanceCollPolys.reserve(total);
    for (int32_t i = 0; i < gTrackInstanceCount; ++i) {
        TRACK_INSTANCE& inst = gTrackInstances[i];
        // Written for skipped instances as well, which leaves them a valid empty range instead of
        // one from an earlier build.
        inst.firstCollPoly = uint32_t(gInstanceCollPolys.size());
        inst.collPolyCount = 0;
        if (!inst.priority && !all) continue;
        const std::vector<COLL_POLY>& src = gInstanceModels[inst.model].collision;
        gInstanceCollPolys.insert(gInstanceCollPolys.end(), src.begin(), src.end());
        // Taken after the insert, since growing the array could move it.
        COLL_POLY* polys = gInstanceCollPolys.data() + inst.firstCollPoly;
        TransformCollisionPolys(polys, src.size(), inst.matrix, inst.position);
        for (size_t k = 0; k < src.size(); ++k) {
            if (inst.flags & INSTANCE_COLLIDE_NOT_SOLID) polys[k].flags |= COLL_POLY_NOT_SOLID;
            if (inst.flags & INSTANCE_COLLIDE_NO_CAMERA) polys[k].flags |= COLL_POLY_NO_CAMERA;
        }
        inst.collPolyCount = uint32_t(src.size());
    }
}

void FreeInstanceColours()
{
    // Covers the whole table, not just the current count, so slots beyond it hold no colours
    // either.
    for (TRACK_INSTANCE& inst : gTrackInstances)
        for (auto& c : inst.colours) c = {};
    gWorldRevision++;
}

void FreeInstanceModels()
{
    // The models' data is given back before the entries that refer to it are removed.
    for (INSTANCE_MODEL& m : gInstanceModels) FreeModels(m.models, INSTANCE_MODEL_LODS);
    gInstanceModels.clear();
    gInstanceModelFileCount = 0;
    gInstanceCollPolys.clear();
    gWorldRevision++;
}
