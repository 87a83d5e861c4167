/*
 * Owns the table of texture slots and fills and empties them. LoadTexturePage normalises the name,
 * lets IsDataFolderPath refuse one that leaves the data folder, drops the slot's old texture and
 * only then loads and records the new one.
 */
#include "scene/texture_pages.h"

#include <cstring>
#include <string>

#include "platform/data_paths.h"
#include "render/renderer.h"
#include "render/texture_loader.h"

TEXTURE_PAGE gTexturePages[TEXTURE_PAGE_COUNT] = {};
int32_t gCurrentTexturePage = -2;

bool IsDataFolderPath(const char* path)
{
    if (!path) return true;
    if (path[0] == '/') return false;
    // Counts how many folders below the start the path has gone. "a/../b" goes 1, 0, 1 and passes;
    // "a/../../b" goes 1, 0, -1 and is refused, even though it climbs back. Empty and "." elements
    // leave the count alone, so they cannot make up for a "..".
    int depth = 0;
    const char* p = path;
    while (*p) {
        const char* end = std::strchr(p, '/');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.') {
            if (--depth < 0) return false;
        } else if (n > 0 && !(n == 1 && p[0] == '.')) {
            ++depth;
        }
        if (!end) break;
        p = end + 1;
    }
    return true;
}

void ReleaseTexturePage(int32_t slot)
{
    if (slot < 0 || slot >= TEXTURE_PAGE_COUNT) return;
    TEXTURE_PAGE& page = gTexturePages[slot];
    if (page.texture) ReleaseTextureHandle(page.texture);
    // Clearing the pointer makes a second release of the same slot do nothing.
    page.texture = nullptr;
}

int32_t LoadTexturePage(const char* name, int32_t slot)
{
    if (slot < 0 || slot >= TEXTURE_PAGE_COUNT) return 1;
    std::string path = NormalizeDataPath(name);
    // Picture names come from level files too: one that leaves the data
    // folder is treated as a missing picture (the loader's placeholder).
    if (!IsDataFolderPath(path.c_str())) path.clear();
    ReleaseTexturePage(slot);
    TextureHandle* handle = LoadTexture(path.c_str(), nullptr, false, true, slot == 80, 0);
    TEXTURE_PAGE& page = gTexturePages[slot];
    // Zeroing the whole field first keeps the name terminated: at most 127 of its 128 bytes are
    // copied over.
    std::memset(page.fileName, 0, sizeof page.fileName);
    if (name) std::memcpy(page.fileName, name, strnlen(name, TEXTURE_PAGE_NAME_MAX));
    gCurrentTexturePage = -2;
    page.texture = handle;
    page.used = 1;
    page.width = static_cast<int32_t>(handle->width);
    page.height = static_cast<int32_t>(handle->height);
    return 1;
}
