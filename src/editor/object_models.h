// The faces of placed objects: the editor's reader of object model files
// (".m", one level of detail), the builder of one object's faces (a model, a
// live object's pose, or a marker for an effect), and the export step that
// copies live objects' models into a level with their textures moved to the
// level's extra pages.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "editor/editor_track.h"
#include "platform/vector3.h"

namespace ks_editor {

constexpr uint16_t kMaxObjectModelPolygons = 16384;
constexpr uint16_t kMaxObjectModelVertices = 32767;
constexpr size_t kMaxExtraTexturePages = 56;

struct ObjectModelPolygon {
    uint16_t flags = 0;        // bit 0: four vertices; bit 2: the colours keep their alpha
    int16_t texturePage = -1;  // negative: untextured
    uint16_t vertex[4]{};
    uint32_t colour[4]{};
    float uv[4][2]{};
};
struct ObjectModelVertex {
    VECTOR3 position{};
    VECTOR3 normal{};
};
struct ObjectModel {
    std::vector<ObjectModelPolygon> polygons;
    std::vector<ObjectModelVertex> vertices;
};

// Reads a model's bytes; `tooLarge` is the message for counts over the limits.
// A short read is "Incomplete object model.".
ObjectModel ReadObjectModel(std::span<const uint8_t> bytes, const char* tooLarge);
std::vector<uint8_t> WriteObjectModel(const ObjectModel& model);

using FaceCallback = std::function<std::vector<Face>(const Decoration&)>;

// The object's faces in world space; textured faces add their files to
// `extraTextures` (faces carry the index into it).
std::vector<Face> BuildDecorationFaces(const Decoration& d, const std::filesystem::path& dataRoot,
                                       std::vector<std::filesystem::path>& extraTextures);
// The pose of a live object at `t` seconds, its parts through `callback`.
std::vector<Face> BuildLiveObjectFaces(const Decoration& d, float t, const FaceCallback& callback);
void AppendModelPartFaces(std::vector<Face>& pose, const Decoration& object, const std::string& file, VECTOR3 offset,
                          int axis, float turns, const std::string& morphFile, float morph,
                          const FaceCallback& callback);
// The dragon's head morph at `t` seconds.
float DragonMorph(float t);
// The model files a live object loads (its own model for the others).
std::vector<std::string> GetBuiltinModelPaths(const Decoration& d);
// Copies every live object's model files into `customFolder` once, texture
// pages moved to the level's extra pages.
void WriteBuiltinObjectModels(const EditorTrack& track, const std::filesystem::path& dataRoot,
                              const std::filesystem::path& customFolder,
                              std::vector<std::filesystem::path>& extraTextures);
// `dataRoot` joined with `relative`, refused ("Invalid object asset path.")
// when the file, links followed, lies outside the data root.
std::filesystem::path ResolveInsideDataRoot(const std::filesystem::path& dataRoot, const std::string& relative);
// `path` itself, refused the same way when it resolves outside the data root.
std::filesystem::path RequireInsideDataRoot(const std::filesystem::path& dataRoot, const std::filesystem::path& path);

} // namespace ks_editor
