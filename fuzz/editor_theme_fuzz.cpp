// libFuzzer target: the track editor's theme reader. The input is split at
// the first room magic "KTROOM01": the bytes before it are the theme file,
// the rest the room file. A theme that loads has every index inside its
// table, as the geometry build relies on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

#include "editor/editor_assets.h"
#include "editor/theme_file.h"
#include "editor/track_geometry.h"

using namespace ks_editor;

static void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t split = size;
    for (size_t i = 0; i + sizeof kRoomMagic <= size; ++i)
        if (std::memcmp(data + i, kRoomMagic, sizeof kRoomMagic) == 0) {
            split = i;
            break;
        }
    EditorAssets a;
    try {
        ParseEditorTheme(std::span<const uint8_t>(data, split), a);
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const auto& p : a.polygons) {
        Check(p.size() == 3 || p.size() == 4);
        for (uint16_t v : p) Check(v < a.vertices.size());
    }
    for (const auto& m : a.meshes)
        for (uint16_t e : m) Check((e & kMeshEntryIndexMask) < a.polygons.size());
    for (const auto& s : a.meshSets) {
        Check(s.size() == 3);
        for (uint16_t m : s) Check(m < a.meshes.size());
    }
    for (const TrackUnit& u : a.units) {
        Check(u.meshSet < a.meshSets.size());
        for (const UnitSkin& s : u.skins) Check(s.uvList < a.polygonUvs.size() && (s.page & kSkinPageMask) <= 8);
        for (uint16_t c : u.colourIndices) Check(c < a.colourLists.size() && a.colourLists[c].size() <= 4);
    }
    for (const TrackModule& m : a.modules)
        for (const UnitPlacement& p : m.placements) Check(p.unit < a.units.size() && p.rotation <= 3);
    // Every module builds, raised and turned, in both builds.
    for (int32_t m = 1; m < int32_t(a.modules.size()); ++m)
        for (int32_t r = 0; r < 4; ++r)
            for (bool collision : {false, true})
                for (const Face& f : BuildModuleFaces(a, EditorCell{m, r, 16}, 3, 5, collision, true))
                    Check((f.count == 3 || f.count == 4) && f.texturePage >= -1 && f.texturePage < 8);
    try {
        ParseEditorRoom(std::span<const uint8_t>(data + split, size - split), a);
    } catch (const std::runtime_error&) {
        return 0;
    }
    Check(!a.cellFaces.empty() && !a.roomCollisionFaces.empty());
    Check(a.fogNear >= 0 && a.fogNear < a.fogFar && a.fogFar <= kMaxRoomFog);
    for (const auto& g : a.sceneryGroups)
        for (const Face& f : g) Check((f.count == 3 || f.count == 4) && f.texturePage >= -1 && f.texturePage < 8);
    return 0;
}
