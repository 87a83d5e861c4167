// The object palette: everything but modules that can be placed on a track,
// pickups and stars first, then by category and name. It is built once each
// time the editor opens, from the installed content; entries whose assets do
// not build are left out, so the palette offers only what will export.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "editor/editor_track.h"

namespace ks_editor {

// An invisible object (category 3): its live type, label and default flags.
struct PaletteEffectRow {
    int32_t liveType;
    const char* name;
    int32_t flags[4];
};
constexpr int kPaletteEffectCount = 16;
extern const PaletteEffectRow kPaletteEffects[kPaletteEffectCount];
// Particle variant i's label.
constexpr int kParticleNameCount = 31;
extern const char* const kParticleNames[kParticleNameCount];

// The palette for the content under `dataRoot`. Throws "Missing editor pickup
// model." when the pickup does not survive the filter; errors of listing the
// models folder pass through.
std::vector<Decoration> BuildObjectPalette(const std::filesystem::path& dataRoot);
// A sky whose six pictures are not all there, or an entry whose faces throw
// or come out empty.
bool IsUnusablePaletteEntry(const std::filesystem::path& dataRoot, const Decoration& entry);

} // namespace ks_editor
