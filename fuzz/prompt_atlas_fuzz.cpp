// libFuzzer target: the prompt atlas icon list on arbitrary text. The list
// must read into icons or stop with its own messages, every icon must lie
// inside the texture, the first of two equal names must stay, and on inputs
// small enough for the library's recursive matcher the one-pass matcher must
// find exactly the matches of the regular expression that defines the format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/prompt_atlas.h"

namespace {

const std::regex& ListPattern() {
    static const std::regex pattern(
        R"re(<SubTexture\s+name="([^"]+)"\s+x="([0-9]+)"\s+y="([0-9]+)"\s+width="([0-9]+)"\s+height="([0-9]+)"\s*/>)re");
    return pattern;
}

void CompareWithRegex(const std::string& text) {
    const std::vector<PROMPT_ATLAS_MATCH> matches = MatchPromptAtlasList(text);
    size_t i = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), ListPattern()), end; it != end; ++it, ++i) {
        if (i >= matches.size()) std::abort();
        const PROMPT_ATLAS_MATCH& m = matches[i];
        const std::string_view captured[5] = {m.name, m.x, m.y, m.width, m.height};
        for (int k = 0; k < 5; ++k)
            if (std::string_view(it->str(k + 1)) != captured[k]) std::abort();
        if (size_t((*it)[1].first - text.begin()) != size_t(m.name.data() - text.data())) std::abort();
    }
    if (i != matches.size()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (size <= 1024) CompareWithRegex(text);

    const float width = 1024.0f, height = 512.0f;
    std::map<std::string, PROMPT_ICON_RECT> icons;
    try {
        ReadPromptAtlasList(text, width, height, icons);
    } catch (const std::runtime_error& e) {
        if (std::strcmp(e.what(), "Invalid prompt atlas rectangle") != 0) std::abort();
        return 0;
    } catch (const std::out_of_range& e) {
        if (std::strcmp(e.what(), "stof argument out of range") != 0) std::abort();
        return 0;
    }
    for (const auto& [name, icon] : icons) {
        if (name.empty() || icon.width <= 0.0f || icon.height <= 0.0f || icon.x < 0.0f || icon.v < 0.0f ||
            icon.x + icon.width > width || icon.v + icon.height > height)
            std::abort();
    }
    std::set<std::string_view> seen;
    for (const PROMPT_ATLAS_MATCH& m : MatchPromptAtlasList(text)) {
        const auto it = icons.find(std::string(m.name));
        if (it == icons.end()) std::abort();
        if (!seen.insert(m.name).second) continue;
        const float y = std::strtof(std::string(m.y).c_str(), nullptr);
        const float h = std::strtof(std::string(m.height).c_str(), nullptr);
        if (it->second.x != std::strtof(std::string(m.x).c_str(), nullptr) || it->second.v != height - y - h)
            std::abort();   // the first icon of a name stays
    }
    if (seen.size() != icons.size()) std::abort();
    return 0;
}
