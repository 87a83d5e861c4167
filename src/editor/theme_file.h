// Layout of the editor's theme files, shared by the theme reader and the
// writer the content generator (and the tests) make themes with.
//
// "trackunit.qtu": magic "QTU ", u16 version 13, u16 1, then the tables
// (vertices, polygons, colour lists, meshes, mesh sets, UVs, polygon UV
// lists, units, modules), u16 texture page count 9 and one more u16.
// "reference-room.bin": "KTROOM01", u32 group count, fog far, fog near, fog
// colour, then the groups of 108-byte faces.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/editor_assets.h"

namespace ks_editor {

inline constexpr char kThemeMagic[4] = {'Q', 'T', 'U', ' '};
constexpr uint16_t kThemeVersion = 13;
constexpr uint16_t kThemeHeaderOne = 1;
constexpr uint16_t kThemeTexturePages = 9;
constexpr uint16_t kThemeTableLimit = 8192;   // every table count and list length
constexpr uint16_t kMaxThemeUnits = 1024;
constexpr uint16_t kMaxThemeModules = 512;
constexpr uint16_t kMaxModulePlacements = 64;
constexpr uint16_t kMaxModuleSections = 32;
constexpr uint16_t kMaxModuleRecords28 = 128;
constexpr uint16_t kMaxModuleSkipped52 = 64;
constexpr uint16_t kMaxColoursPerList = 4;
constexpr int kThemePageCount = 8;       // skin pages 1..8 (0 untextured)
constexpr uint16_t kMeshEntryIndexMask = 0x7fff;
constexpr uint8_t kSkinPageMask = 0x7f;
constexpr uint8_t kSkinReversed = 0x80;

inline constexpr char kRoomMagic[8] = {'K', 'T', 'R', 'O', 'O', 'M', '0', '1'};
constexpr uint32_t kMinRoomGroups = 3;
constexpr uint32_t kMaxRoomGroups = 4095;
constexpr uint32_t kMaxRoomGroupFaces = 32767;
constexpr float kMaxRoomFog = 100000.0f;
constexpr size_t kRoomFaceBytes = 108;
constexpr char kRoomFileName[] = "reference-room.bin";

// The theme half of `assets` as "trackunit.qtu" bytes (ignored fields as
// zeros, no skipped module records).
std::vector<uint8_t> WriteEditorTheme(const EditorAssets& assets);
// The room half as "reference-room.bin" bytes: cellFaces, the scenery groups
// and roomCollisionFaces as groups 0 .. G-1.
std::vector<uint8_t> WriteEditorRoom(const EditorAssets& assets);

} // namespace ks_editor
