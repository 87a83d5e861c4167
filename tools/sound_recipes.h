// How each stock sound is made: a recipe per file of the sound table, found
// by the file's entry in the table (an effect name or "<theme>/<name>").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content_output.h"
#include "sound_synth.h"

namespace content {

struct SoundRecipe {
    const char* name;
    float peak;                        // the loudest sample, as a fraction of full scale
    bool loop;                         // periodic: plays on seamlessly from its end to its start
    synth::Wave (*make)(uint32_t seed);
};

// The recipe of `name` in a table of recipes; null when it has none.
template <size_t N>
const SoundRecipe* FindRecipe(const SoundRecipe (&recipes)[N], std::string_view name) {
    for (const SoundRecipe& r : recipes)
        if (name == r.name) return &r;
    return nullptr;
}

// Null when the name has no recipe.
const SoundRecipe* FindEffectRecipe(std::string_view name);
const SoundRecipe* FindAmbientRecipe(std::string_view entry);

} // namespace content
