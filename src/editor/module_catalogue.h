// The palette's module catalogue: 15 categories of one or two styles, each
// style an ordered list of module ids (its variants). The lists are stored
// as links, one row per module id of the theme.
#pragma once
#include <cstdint>
#include <vector>

namespace ks_editor {

constexpr int kModuleIdCount = 198;     // module ids the catalogue knows, 0..197
constexpr int kModuleCategoryCount = 15;
constexpr int32_t kStartGridModule = 1;

// A category holds its name and the default module of each style; a
// category of one style holds the same module twice.
struct ModuleCategory {
    const char* name;
    int32_t firstStyleDefault;
    int32_t secondStyleDefault;
};

// One module's place in its variant list. The first variant links back to
// itself as its previous one, the last to itself as its next one; a module in
// no list links to itself both ways.
struct ModuleVariantLink {
    int32_t module;
    int32_t previous;
    int32_t next;
};

extern const ModuleCategory kModuleCategories[kModuleCategoryCount];
extern const ModuleVariantLink kModuleVariantLinks[kModuleIdCount];

// The variant list holding `module`, first to last; empty for an id outside
// the catalogue.
std::vector<int32_t> CollectModuleVariants(int32_t module);
// False for a category of one style; otherwise whether `module` is one of the
// second style's variants.
bool IsSecondStyleModule(int32_t category, int32_t module);

} // namespace ks_editor
