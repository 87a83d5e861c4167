// The rules every placed object obeys: safe asset paths, its 45-degree
// orientation steps, where its model's texture is found, the values it may
// hold, and the replacement of an identical object at the cursor.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/editor_track.h"
#include "platform/vector3.h"

namespace ks_editor {

// One live object the palette offers with its model ("models/" stem ".m").
struct LiveObjectRow {
    int32_t liveType;
    const char* name;
    const char* modelStem;
    int32_t flags[4];
};
constexpr int kLiveObjectRowCount = 35;
extern const LiveObjectRow kLiveObjectTable[kLiveObjectRowCount];

// A stock model (its lower-case stem) and the level folder whose texture
// pages it is painted on.
struct ModelTextureLevel {
    const char* stem;
    const char* folder;
};
constexpr int kModelTextureLevelCount = 3;
extern const ModelTextureLevel kModelTextureLevels[kModelTextureLevelCount];
// The same rows by stem, built once on first use.
const std::map<std::string, std::string>& ModelTextureLevels();

// Whether a relative path may name an asset below the data root: no root
// name or directory, no ':' and no ".." component, with '/' and '\' both
// separators. The empty text is accepted (no such asset).
bool IsSafeRelativePath(const std::string& text);
std::string ToLowerCopy(const std::string& text);
// A point of the object's model turned by its pitch (about x), then its yaw
// (about the vertical), then moved to its position. Pickups and stars are
// never turned.
VECTOR3 TransformObjectPoint(const Decoration& d, float a, float b, float c);
// The texture path a stock model is painted with; "" when unknown.
std::string GuessModelTexture(const std::string& modelPath);
// The texture file of page `page` of a model: the path itself when it has an
// extension, else the path with the page's letters and ".bmp".
std::filesystem::path ResolveObjectTexturePage(const std::string& texturePath, int32_t page,
                                               const std::filesystem::path& dataRoot);
// The index of `file` in the extra texture list, appended when new. Throws
// "The object's source texture is missing." for a file that does not exist.
int AddObjectTexture(const std::filesystem::path& file, std::vector<std::filesystem::path>& extraTextures);
// Throws the first invalid object's message; changes nothing.
void ValidatePlacedObjects(const EditorTrack& track);
// Whether `o` is the same object as `reference` placed at the object cursor.
bool IsDuplicateObject(const Decoration& o, const Decoration& reference);
// Moves every object that is no duplicate of `reference` to the front, in
// order; returns the end of the kept range.
std::vector<Decoration>::iterator RemoveDuplicateObjects(std::vector<Decoration>& objects,
                                                         const Decoration& reference);

} // namespace ks_editor
