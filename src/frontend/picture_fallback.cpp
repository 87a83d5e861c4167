#include "frontend/picture_fallback.h"

#include <cstring>
#include <exception>
#include <string>

#include "frontend/frontend_services.h"
#include "platform/data_paths.h"
#include "render/texture_loader.h"
#include "scene/texture_pages.h"

namespace {

// The picture comes from the current level's override folders: forgets that
// override, so that the stock picture of the name loads in its place. False
// when the name resolves to the stock file already.
bool DropOverride(const char* path) {
    const std::string stock = NormalizeDataPath(path);
    if (ResolveDataPath(path) == stock) return false;
    gOverrideIndex.erase(LowerAscii(stock.substr(stock.rfind('/') + 1)));
    return true;
}

// Runs `load`; a decoder error is reported and the load is tried again with
// the stock picture and then with the placeholder (`placeholder`).
template <class Load, class Placeholder>
auto LoadWithFallback(const char* path, const char* what, Load load, Placeholder placeholder) {
    try {
        return load();
    } catch (const std::exception& error) {
        ReportContentError(what, error.what());
        if (!DropOverride(path)) return placeholder();
    }
    try {
        return load();
    } catch (const std::exception& error) {
        ReportContentError(what, error.what());
    }
    return placeholder();
}

} // namespace

TextureHandle* LoadFrontendPicture(const char* path, const char* what) {
    return LoadWithFallback(
        path, what, [&] { return LoadTexture(path, nullptr); }, [] { return LoadTexture("", nullptr); });
}

void LoadFrontendPicturePage(const char* name, int32_t slot, const char* what) {
    LoadWithFallback(
        name, what, [&] { return LoadTexturePage(name, slot); },
        [&] {
            const int32_t result = LoadTexturePage("", slot);
            if (slot >= 0 && slot < TEXTURE_PAGE_COUNT) {
                char* fileName = gTexturePages[slot].fileName;
                std::memset(fileName, 0, TEXTURE_PAGE_NAME_MAX + 1);
                std::strncpy(fileName, name, TEXTURE_PAGE_NAME_MAX);
            }
            return result;
        });
}
