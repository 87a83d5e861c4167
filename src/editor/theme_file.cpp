/*
 * Turns editor assets into the bytes of the two theme files, writing each field in file order into
 * a ByteWriter. Nothing marks where a field starts, so a reader finds it only by the counts and
 * sizes before it; the order of the writes is the format. The small helpers write counted lists
 * and vectors, and neither writer checks its input against the limits in the header.
 */
#include "editor/theme_file.h"

#include "platform/binary_io.h"

namespace ks_editor {

namespace {

void U16List(ks::ByteWriter& w, const std::vector<uint16_t>& list)
{
    // The count has 16 bits, so a list must fit it; kThemeTableLimit, 8192, does. The list {5, 7}
    // becomes 2, 5, 7.
    w.U16(uint16_t(list.size()));
    for (uint16_t v : list) w.U16(v);
}

void Lists(ks::ByteWriter& w, const std::vector<std::vector<uint16_t>>& lists)
{
    w.U16(uint16_t(lists.size()));
    for (const auto& list : lists) U16List(w, list);
}

void Vector(ks::ByteWriter& w, const VECTOR3& v)
{
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
}

} // namespace

std::vector<uint8_t> WriteEditorTheme(const EditorAssets& a)
{
    ks::ByteWriter w;
    w.Bytes(kThemeMagic, 4);
    w.U16(kThemeVersion);
    w.U16(kThemeHeaderOne);
    w.U16(uint16_t(a.vertices.size()));
    for (const VECTOR3& v : a.vertices) Vector(w, v);
    Lists(w, a.polygons);
    // Colours are 32-bit values, so these lists cannot go through Lists, though they have the same
    // counted layout.
    w.U16(uint16_t(a.colourLists.size()));
    for (const auto& list : a.colourLists) {
        w.U16(uint16_t(list.size()));
        for (uint32_t c : list) w.U32(c);
    }
    Lists(w, a.meshes);
    Lists(w, a.meshSets);
    w.U16(uint16_t(a.uvs.size()));
    for (const auto& [u, v] : a.uvs) {
        w.F32(u);
        w.F32(v);
    }
    Lists(w, a.polygonUvs);
    w.U16(uint16_t(a.units.size()));
    for (const TrackUnit& unit : a.units) {
        w.U16(unit.meshSet);
        w.U16(uint16_t(unit.skins.size()));
        for (const UnitSkin& s : unit.skins) {
            w.U8(s.page);
            w.U16(s.uvList);
            w.U8(s.uvRotation);
        }
        w.U16(uint16_t(unit.polygonMaterials.size()));
        for (uint8_t m : unit.polygonMaterials) w.U8(m);
        // These bytes carry no asset data but must be present, or the colour indices after them
        // would be read from the wrong place.
        w.Zeros(12);
        U16List(w, unit.colourIndices);
        w.U16(0);
    }
    w.U16(uint16_t(a.modules.size()));
    for (const TrackModule& m : a.modules) {
        w.U16(uint16_t(m.placements.size()));
        for (const UnitPlacement& p : m.placements) {
            w.U16(p.unit);
            w.U16(p.rotation);
            w.I16(p.dx);
            w.I16(p.dz);
            w.I16(p.elevation);
        }
        w.U16(uint16_t(m.sections.size()));
        // A section has no count of its own: it is four vectors, 48 bytes, in this fixed order.
        for (const RouteSection& s : m.sections)
            for (const VECTOR3* v : {&s.centre, &s.size, &s.endA, &s.endB}) Vector(w, *v);
        // Both record lists are written even when empty, each with its own count, so that the
        // second can be told from the first.
        for (const auto* records : {&m.firstRecords, &m.secondRecords}) {
            w.U16(uint16_t(records->size()));
            for (const ModuleRecord28& r : *records) w.Bytes(r.data(), r.size());
        }
        w.U16(0);
    }
    w.U16(kThemeTexturePages);
    w.U16(0);
    // bytes is a member of w, so it would be copied on return without the explicit move.
    return std::move(w.bytes);
}

std::vector<uint8_t> WriteEditorRoom(const EditorAssets& a)
{
    ks::ByteWriter w;
    w.Bytes(kRoomMagic, 8);
    // The two extra groups are cellFaces, written first, and roomCollisionFaces, written last: 5
    // scenery groups give a count of 7.
    w.U32(uint32_t(a.sceneryGroups.size() + 2));
    w.F32(a.fogFar);
    w.F32(a.fogNear);
    w.U32(a.fogColour);
    auto group = [&](const std::vector<Face>& faces) {
        w.U32(uint32_t(faces.size()));
        for (const Face& f : faces) {
            // A face always takes kRoomFaceBytes: 12 bytes here, then four corners at 12 for
            // position, 4 for colour and 8 for UV, 12 + 4 * 24 = 108. Every corner is written
            // whatever f.count says.
            w.U32(uint32_t(f.count));
            w.I32(f.texturePage);
            w.U32(uint32_t(f.material));
            for (const VECTOR3& p : f.positions) Vector(w, p);
            for (uint32_t c : f.colours) w.U32(c);
            for (const auto& uv : f.uvs) {
                w.F32(uv[0]);
                w.F32(uv[1]);
            }
        }
    };
    group(a.cellFaces);
    for (const auto& g : a.sceneryGroups) group(g);
    group(a.roomCollisionFaces);
    return std::move(w.bytes);
}

} // namespace ks_editor
