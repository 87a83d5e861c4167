/*
 * Collects what can be placed on a track, apart from modules, into one sorted list and drops what
 * cannot be built. BuildObjectPalette gathers entries from fixed tables, numbered variants and the
 * installed models folder, then passes each one through IsUnusablePaletteEntry, which tries to
 * build its faces with BuildDecorationFaces. An entry is a ready Decoration whose flags already
 * select its variant. Pickup must end up first, and the build fails if it does not.
 */
#include "editor/object_palette.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include "audio/sound_table.h"
#include "editor/object_models.h"
#include "editor/placed_objects.h"
#include "scene/sky.h"

namespace fs = std::filesystem;

namespace ks_editor {

// Rows may share a live type and differ only in their flags. For the type 55 rows flags[0] picks
// the sky folder. The Sun has the planets' type 2 and continues their numbering: planets take 0 to
// 10, the Sun 11.
const PaletteEffectRow kPaletteEffects[kPaletteEffectCount] = {
    {16, "Sparks", {1, 50, 0, 1}},
    {33, "Laser", {1, 3, 0, 1}},
    {38, "Clouds", {0, 0, 0, 0}},
    {63, "Rain", {0, 0, 0, 0}},
    {64, "Lightning", {0, 0, 0, 0}},
    {2, "Sun", {11, 11, 0, 0}},
    {42, "Basketball thrower", {0, 43, 80, 1}},
    {55, "Sky: neighbourhood", {3, 0, 0, 0}},
    {55, "Sky: ship", {0, 0, 0, 0}},
    {55, "Sky: storm", {1, 0, 0, 0}},
    {55, "Sky: wild west", {2, 0, 0, 0}},
    {55, "Sky: glimvale", {4, 0, 0, 0}},
    {68, "Water volume", {500, 100, 500, 0}},
    {70, "Waving flag", {0, 0, 0, 0}},
    {71, "Fountain jet", {0, 0, 0, 0}},
    {73, "Local fog volume", {500, 100, 500, 0}},
};

// The position in this list is the variant number stored in flags[0], so inserting or reordering
// names would relabel the variants. A list shorter than the count would leave null pointers, which
// the palette could not join to its prefix.
const char* const kParticleNames[kParticleNameCount] = {
    "Sparks",          "Bright sparks",        "Snow",           "Popcorn",
    "Gravel",          "Sand",                 "Grass",          "Electric sparks",
    "Water spray",     "Dirt",                 "Smoke: light",   "Smoke: dark",
    "Smoke: thick",    "Blue glow",            "Large blue glow", "Orange glow",
    "Red glow",        "Explosion: fire",      "Explosion: smoke", "Stars",
    "Exhaust smoke",   "Sprinkler spray",      "Large sprinkler spray", "Fountain spray",
    "Large fountain spray", "Metal sparks",    "Road dust",      "Grass dust",
    "Soil dust",       "Gravel dust",          "Sand dust",
};

namespace {

constexpr int32_t kSkyType = 55;

// The planets in the order of their variant (flags 0 and 1); the generated
// planet models are numbered in the same order.
const char* const kPlanets[11] = {"mercury", "venus",  "earth", "mars", "jupiter", "saturn",
                                  "uranus",  "neptune", "pluto", "moon", "rings"};
// Ripple water variants 1..5; variant v's water model is water<v + 1>
// (variant 0, water2's row, is in the live-object table).
const char* const kRippleWaters[5] = {"pool", "garden 1", "garden 2", "garden 3", "garden 4"};

Decoration Entry(const std::string& name, int32_t category, int32_t liveType, const std::string& model,
                 const std::string& texture, std::array<int32_t, 4> flags)
{
    Decoration d;
    d.name = name;
    d.category = category;
    d.liveType = liveType;
    d.modelPath = model;
    d.texturePath = texture;
    d.flags = flags;
    return d;
}

std::array<int32_t, 4> Flags(const int32_t (&f)[4]) { return {f[0], f[1], f[2], f[3]}; }

} // namespace

// Skies need their own file check because an effect's marker builds without opening any file. The
// variant is range-checked before it indexes the folder table, and an error from exists counts as
// a missing picture.
bool IsUnusablePaletteEntry(const fs::path& dataRoot, const Decoration& entry)
{
    if (entry.liveType == kSkyType) {
        const int32_t variant = entry.flags[0];
        if (variant < 0 || variant >= SKY_VARIANT_COUNT) return true;
        const fs::path folder = dataRoot / "levels" / kSkyVariantFolders[variant];
        std::error_code ec;
        for (const char* face : kSkyFaceFiles)
            if (!fs::exists(folder / face, ec)) return true;
    }
    try {
        // The trial build may add textures, so it gets a throwaway list. Any exception only drops
        // this entry; one damaged model does not keep the palette from being built.
        std::vector<fs::path> scratch;
        return BuildDecorationFaces(entry, dataRoot, scratch).empty();
    } catch (...) {
        return true;
    }
}

std::vector<Decoration> BuildObjectPalette(const fs::path& dataRoot)
{
    std::vector<Decoration> palette;
    // These two are built as plain models with no texture path, so a textured polygon in either
    // would make the build throw and the filter remove it.
    palette.push_back(Entry("Pickup", 0, 30, "models/pickup.m", "", {}));
    palette.push_back(Entry("Star", 0, 50, "models/star.m", "", {}));
    for (const LiveObjectRow& row : kLiveObjectTable) {
        const std::string model = std::string("models/") + row.modelStem + ".m";
        palette.push_back(Entry(row.name, 1, row.liveType, model, GuessModelTexture(model), Flags(row.flags)));
    }
    for (int32_t i = 0; i < 11; ++i) {
        char model[32];
        // Variants count from 0 but files from 1: variant 0 is planet01, variant 10 is planet11.
        std::snprintf(model, sizeof model, "models/planet%02d.m", int(i + 1));
        palette.push_back(Entry(std::string("Planet: ") + kPlanets[i], 1, 2, model, GuessModelTexture(model),
                                {i, i, 0, 15}));
    }
    for (int32_t v = 1; v <= 2; ++v)
        palette.push_back(Entry(v == 1 ? "Flashing light: wall" : "Flashing light: tunnel", 1, 14,
                                "models/lamp" + std::to_string(v + 1) + ".m", "", {v, 0, 50, 0}));
    for (int32_t v = 1; v <= 5; ++v)
        palette.push_back(Entry(std::string("Water ripples: ") + kRippleWaters[v - 1], 1, 69,
                                "models/water" + std::to_string(v + 1) + ".m", "", {v, 2, 0, 0}));

    const fs::path models = dataRoot / "models";
    // A missing folder is skipped rather than thrown by the iterator; the pickup check at the end
    // then reports it. Subfolders are not searched. Models that live objects use are listed here a
    // second time, as still models with type -1.
    if (fs::is_directory(models)) {
        for (const fs::directory_entry& e : fs::directory_iterator(models)) {
            if (!e.is_regular_file() || ToLowerCopy(e.path().extension().string()) != ".m") continue;
            const std::string model = e.path().lexically_relative(dataRoot).generic_string();
            palette.push_back(Entry(e.path().stem().string(), 2, -1, model, GuessModelTexture(model), {}));
        }
    }
    for (const PaletteEffectRow& row : kPaletteEffects)
        palette.push_back(Entry(row.name, 3, row.liveType, "", "", Flags(row.flags)));
    // Variant 1 is left out because the effect table's Sparks row already offers it.
    for (int32_t i = 0; i < kParticleNameCount; ++i)
        if (i != 1) palette.push_back(Entry(std::string("Particles: ") + kParticleNames[i], 3, 16, "", "", {i, 20, 10, 5}));
    // The file test belongs here, since a sound's marker would build even without its wav.
    for (int32_t i = 0; i < kLevelAmbientCount; ++i) {
        std::error_code ec;
        if (fs::exists(dataRoot / "wavs" / (std::string(kAmbientSounds[i]) + ".wav"), ec))
            palette.push_back(Entry(std::string("Sound: ") + kAmbientSounds[i], 3, 49, "", "", {i, 10, 0, 0}));
    }

    // Starting after the first two entries pins Pickup and Star at the front. Directory order is
    // unspecified, so the sort is also what makes the list repeatable. Names compare by character
    // code, which puts capitals before small letters.
    std::stable_sort(palette.begin() + 2, palette.end(), [](const Decoration& a, const Decoration& b) {
        if (a.category != b.category) return a.category < b.category;
        return a.name < b.name;
    });
    // Reads and builds each entry's model once, which makes this the costly step. Removal keeps
    // the sorted order, so if the pickup is dropped another type moves to the front and the next
    // line catches it. A missing star is tolerated.
    std::erase_if(palette, [&](const Decoration& d) { return IsUnusablePaletteEntry(dataRoot, d); });
    if (palette.empty() || palette.front().liveType != 30) throw std::runtime_error("Missing editor pickup model.");
    return palette;
}

} // namespace ks_editor
