/*
 * Turns the bytes of the theme file and the room file into one EditorAssets record. ThemeReader
 * throws at the first short read or oversized count, so the parsers read straight through without
 * testing each value. The theme's tables refer to one another by index, and ValidateTheme checks
 * those references once all of them are in memory. The room adds the fog values and the face
 * groups. LoadEditorAssets fills a local record, and ReloadEditorAssets assigns it to
 * gEditorAssets only when both halves have succeeded.
 */
#include "editor/editor_assets.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "editor/theme_file.h"
#include "platform/binary_io.h"

namespace ks_editor {

EditorAssets gEditorAssets;

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// The theme's typed readers: every short read is "Truncated editor assets.",
// every count over its limit "Invalid editor asset count." before anything
// is reserved for it.
class ThemeReader {
public:
    explicit ThemeReader(std::span<const uint8_t> bytes) : r_(bytes.data(), bytes.size()) {}

    uint8_t U8() { return Checked(r_.U8()); }
    uint16_t U16() { return Checked(r_.U16()); }
    int16_t I16() { return Checked(r_.I16()); }
    uint32_t U32() { return Checked(r_.U32()); }
    int32_t I32() { return Checked(r_.I32()); }
    float F32() { return Checked(r_.F32()); }
    std::pair<float, float> FloatPair()
    {
        // u comes first in the file, and reading it in its own statement fixes that order.
        float u = F32();
        return {u, F32()};
    }
    VECTOR3 Vector()
    {
        VECTOR3 v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
    // Twelve floats, 48 bytes, in the order of the struct's fields.
    RouteSection Section()
    {
        RouteSection s;
        s.centre = Vector();
        s.size = Vector();
        s.endA = Vector();
        s.endB = Vector();
        return s;
    }
    // The 28 bytes are kept raw and not decoded into fields.
    ModuleRecord28 Record28()
    {
        ModuleRecord28 rec{};
        r_.Bytes(rec.data(), rec.size());
        Check();
        return rec;
    }
    void Skip(size_t n)
    {
        r_.Skip(n);
        Check();
    }
    // A count equal to the limit still passes.
    uint16_t Count(uint16_t limit)
    {
        const uint16_t n = U16();
        if (n > limit) Fail("Invalid editor asset count.");
        return n;
    }
    std::vector<uint16_t> U16List()
    {
        const uint16_t n = Count(kThemeTableLimit);
        std::vector<uint16_t> list;
        list.reserve(n);
        for (uint16_t i = 0; i < n; ++i) list.push_back(U16());
        return list;
    }
    // Serves both the vertex polygons and the UV lists, so either kind must have 3 or 4 entries
    // and reports the same message if it does not.
    std::vector<std::vector<uint16_t>> PolygonList()
    {
        const uint16_t n = Count(kThemeTableLimit);
        std::vector<std::vector<uint16_t>> lists;
        lists.reserve(n);
        for (uint16_t i = 0; i < n; ++i) {
            lists.push_back(U16List());
            if (lists.back().size() != 3 && lists.back().size() != 4) Fail("Invalid editor polygon.");
        }
        return lists;
    }
    bool AtEnd() const { return r_.AtEnd(); }

private:
    void Check()
    {
        if (!r_.ok) Fail("Truncated editor assets.");
    }
    // The argument has already been read when Check runs, so a failed read throws before its value
    // reaches the caller.
    template <class T>
    T Checked(T v)
    {
        Check();
        return v;
    }
    ks::ByteReader r_;
};

TrackUnit ReadUnit(ThemeReader& in)
{
    TrackUnit unit;
    unit.meshSet = in.U16();
    const uint16_t skins = in.Count(kThemeTableLimit);
    unit.skins.reserve(skins);
    for (uint16_t i = 0; i < skins; ++i) {
        UnitSkin s;
        s.page = in.U8();
        s.uvList = in.U16();
        s.uvRotation = in.U8();
        unit.skins.push_back(s);
    }
    const uint16_t materials = in.Count(kThemeTableLimit);
    unit.polygonMaterials.reserve(materials);
    for (uint16_t i = 0; i < materials; ++i) unit.polygonMaterials.push_back(in.U8());
    // These 12 bytes are not kept, but they must be passed over or the colour list after them
    // would be read from the wrong place.
    in.Skip(12);
    unit.colourIndices = in.U16List();
    in.U16();
    return unit;
}

TrackModule ReadModule(ThemeReader& in)
{
    TrackModule module;
    const uint16_t placements = in.Count(kMaxModulePlacements);
    module.placements.reserve(placements);
    for (uint16_t i = 0; i < placements; ++i) {
        UnitPlacement p;
        p.unit = in.U16();
        p.rotation = in.U16();
        p.dx = in.I16();
        p.dz = in.I16();
        p.elevation = in.I16();
        module.placements.push_back(p);
    }
    const uint16_t sections = in.Count(kMaxModuleSections);
    module.sections.reserve(sections);
    for (uint16_t i = 0; i < sections; ++i) module.sections.push_back(in.Section());
    // Both record tables have the same layout and follow each other in the file, so the order of
    // this list is the file order.
    for (std::vector<ModuleRecord28>* records : {&module.firstRecords, &module.secondRecords}) {
        const uint16_t n = in.Count(kMaxModuleRecords28);
        records->reserve(n);
        for (uint16_t i = 0; i < n; ++i) records->push_back(in.Record28());
    }
    const uint16_t skipped = in.Count(kMaxModuleSkipped52);
    // Three such records move the reader on by 156 bytes. Without this the next module would start
    // in the middle of them.
    in.Skip(size_t(skipped) * 52);
    return module;
}

// The index checks, in order; the first failure throws.
void ValidateTheme(const EditorAssets& a)
{
    for (const auto& polygon : a.polygons)
        for (uint16_t v : polygon)
            if (v >= a.vertices.size()) Fail("Invalid vertex index.");
    for (const auto& list : a.polygonUvs)
        for (uint16_t uv : list)
            if (uv >= a.uvs.size()) Fail("Invalid texture coordinate.");
    // Bit 15 of an entry is a flag and not part of the index: 0x8005 refers to polygon 5, so it is
    // masked off before the comparison.
    for (const auto& mesh : a.meshes)
        for (uint16_t entry : mesh)
            if ((entry & kMeshEntryIndexMask) >= a.polygons.size()) Fail("Invalid polygon index.");
    for (const auto& set : a.meshSets) {
        if (set.size() != 3) Fail("Invalid mesh.");
        for (uint16_t mesh : set)
            if (mesh >= a.meshes.size()) Fail("Invalid mesh set.");
    }
    for (const TrackUnit& unit : a.units) {
        if (unit.meshSet >= a.meshSets.size()) Fail("Invalid unit mesh.");
        // The page is stored plus one, so a value equal to kThemePageCount is the last valid page
        // and 0 stands for none. Bit 7 is masked off first. The UV list index has to be valid even
        // for an untextured skin.
        for (const UnitSkin& skin : unit.skins)
            if (skin.uvList >= a.polygonUvs.size() || (skin.page & kSkinPageMask) > kThemePageCount)
                Fail("Invalid skin.");
        // The face build looks every colour index up in the colour lists.
        for (uint16_t colour : unit.colourIndices)
            if (colour >= a.colourLists.size()) Fail("Invalid unit colour.");
    }
    // Rotation counts quarter turns, so 0 to 3 are the only values allowed.
    for (const TrackModule& module : a.modules)
        for (const UnitPlacement& p : module.placements)
            if (p.unit >= a.units.size() || p.rotation > 3) Fail("Invalid module instance.");
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("Cannot open editor assets.");
    std::vector<uint8_t> bytes;
    char buffer[65536];
    while (in) {
        // The last read is usually short and sets the fail and end flags, yet its gcount() bytes
        // are still appended before the loop ends.
        in.read(buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    // Reaching the end of the file does not set badbit, so only a real read error fails here. An
    // empty file gives an empty vector, which the parsers report as truncated.
    if (in.bad()) Fail("Cannot open editor assets.");
    return bytes;
}

} // namespace

// The tables are appended to, so the record must come in with its theme half empty. If this
// throws, the record is left partly filled.
void ParseEditorTheme(std::span<const uint8_t> bytes, EditorAssets& a)
{
    ThemeReader in(bytes);
    char magic[4];
    for (char& c : magic) c = char(in.U8());
    const uint16_t version = in.U16();
    const uint16_t one = in.U16();
    if (std::memcmp(magic, kThemeMagic, 4) != 0 || version != kThemeVersion || one != kThemeHeaderOne)
        Fail("Unsupported QTU theme (expected PC version 13).");

    const uint16_t vertices = in.Count(kThemeTableLimit);
    a.vertices.reserve(vertices);
    for (uint16_t i = 0; i < vertices; ++i) a.vertices.push_back(in.Vector());
    a.polygons = in.PolygonList();
    const uint16_t colourLists = in.Count(kThemeTableLimit);
    a.colourLists.reserve(colourLists);
    for (uint16_t i = 0; i < colourLists; ++i) {
        const uint16_t n = in.Count(kMaxColoursPerList);
        std::vector<uint32_t> list;
        list.reserve(n);
        for (uint16_t k = 0; k < n; ++k) list.push_back(in.U32());
        a.colourLists.push_back(std::move(list));
    }
    // Meshes and mesh sets are both lists of 16-bit lists, stored in this order.
    for (std::vector<std::vector<uint16_t>>* table : {&a.meshes, &a.meshSets}) {
        const uint16_t n = in.Count(kThemeTableLimit);
        table->reserve(n);
        for (uint16_t i = 0; i < n; ++i) table->push_back(in.U16List());
    }
    const uint16_t uvs = in.Count(kThemeTableLimit);
    a.uvs.reserve(uvs);
    for (uint16_t i = 0; i < uvs; ++i) a.uvs.push_back(in.FloatPair());
    a.polygonUvs = in.PolygonList();
    const uint16_t units = in.Count(kMaxThemeUnits);
    a.units.reserve(units);
    for (uint16_t i = 0; i < units; ++i) a.units.push_back(ReadUnit(in));
    const uint16_t modules = in.Count(kMaxThemeModules);
    a.modules.reserve(modules);
    for (uint16_t i = 0; i < modules; ++i) a.modules.push_back(ReadModule(in));

    if (in.U16() != kThemeTexturePages) Fail("Unexpected editor texture pages.");
    in.U16();
    // The theme must end exactly here: one byte more means the tables were not read with the
    // layout the file was written in.
    if (!in.AtEnd()) Fail("Unexpected editor asset data.");
    // Runs last because polygons, for one, are read long before the UV lists and units that the
    // checks also need.
    ValidateTheme(a);
}

void ParseEditorRoom(std::span<const uint8_t> bytes, EditorAssets& a)
{
    ThemeReader in(bytes);
    char magic[8];
    for (char& c : magic) c = char(in.U8());
    if (std::memcmp(magic, kRoomMagic, 8) != 0) Fail("Invalid editor environment.");
    const uint32_t groups = in.U32();
    if (groups < kMinRoomGroups || groups > kMaxRoomGroups) Fail("Invalid editor environment groups.");
    // The far distance is stored ahead of the near one.
    const float fogFar = in.F32();
    const float fogNear = in.F32();
    const uint32_t fogColour = in.U32();
    // Written so that a NaN fails.
    if (!(fogNear >= 0.0f && fogNear < fogFar && fogFar <= kMaxRoomFog)) Fail("Invalid editor environment fog.");
    a.fogFar = fogFar;
    a.fogNear = fogNear;
    a.fogColour = fogColour;

    // The first and last groups are kept elsewhere. The subtraction is unsigned, so kMinRoomGroups
    // must be at least 2 or it would wrap.
    a.sceneryGroups.reserve(groups - 2);
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t faces = in.U32();
        if (faces < 1 || faces > kMaxRoomGroupFaces) Fail("Invalid editor scenery mesh.");
        std::vector<Face> group;
        group.reserve(faces);
        for (uint32_t f = 0; f < faces; ++f) {
            Face face;
            const uint32_t count = in.U32();
            const int32_t page = in.I32();
            face.material = int32_t(in.U32());
            // Every slot of the position, colour and UV arrays is read even when the face is a
            // triangle, so face records all have the same length.
            for (VECTOR3& p : face.positions) p = in.Vector();
            for (uint32_t& c : face.colours) c = in.U32();
            for (auto& uv : face.uvs) {
                uv[0] = in.F32();
                uv[1] = in.F32();
            }
            // Here the page is stored as it is, with -1 allowed, unlike a unit skin's page, which
            // is stored plus one.
            if ((count != 3 && count != 4) || page < -1 || page >= kThemePageCount)
                Fail("Invalid editor scenery face.");
            face.count = int32_t(count);
            face.texturePage = page;
            group.push_back(face);
        }
        // With four groups, group 0 becomes the cell faces, 1 and 2 become scenery and 3 the
        // collision faces.
        if (g == 0) a.cellFaces = std::move(group);
        else if (g + 1 == groups) a.roomCollisionFaces = std::move(group);
        else a.sceneryGroups.push_back(std::move(group));
    }
}

EditorAssets LoadEditorAssets(const std::filesystem::path& themePath)
{
    EditorAssets assets;
    // The vector returned by ReadWholeFile lives until the end of this statement, so the span the
    // parser holds stays valid throughout.
    ParseEditorTheme(ReadWholeFile(themePath), assets);
    ParseEditorRoom(ReadWholeFile(themePath.parent_path() / kRoomFileName), assets);
    return assets;
}

void ReloadEditorAssets(const std::filesystem::path& themePath) { gEditorAssets = LoadEditorAssets(themePath); }

} // namespace ks_editor
