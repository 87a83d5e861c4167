// Texture pages: 256 fixed slots, each holding at most one texture and the
// name of the picture it came from. Drawers name a texture by its slot:
//   0..63          the current level's world pages (owned by the render world,
//                  stored here without a reference); the menus' car box in 6
//   64 + player    that player's car skin
//   80             the font (the only page loaded with the sampler flag)
//   81             the sprite sheet
//   82, 83         the still and the rolling environment map
//   84             the shadow, or a car's own shadow (kept without a reference)
//   85..87         the effect pages in a race, the car boxes in the menus
//   89..92         loading-screen pictures
//   97..106        pictures of some level objects
// Main thread only.
#pragma once
#include <cstdint>

struct TextureHandle;

constexpr int TEXTURE_PAGE_COUNT = 256;
constexpr int TEXTURE_PAGE_NAME_MAX = 127;

struct TEXTURE_PAGE {
    int32_t used;                               // 1 once a picture was loaded; never cleared
    int32_t width;                              // texels of the loaded texture
    int32_t height;
    char fileName[TEXTURE_PAGE_NAME_MAX + 1];   // the name given to the load, cut to 127 characters
    TextureHandle* texture;                     // null when empty
};

extern TEXTURE_PAGE gTexturePages[TEXTURE_PAGE_COUNT];
// The page the 2-D drawers selected last; -2 names no page (set by every page
// load, so the next drawer selects its page again).
extern int32_t gCurrentTexturePage;

// Releases the slot, then loads the picture `name` into it: black texels
// transparent, no mask, no size limit, the sampler flag only for page 80.
// The picture is the name in normal data-path form; a name that is absolute
// or climbs out of the data folder with ".." loads as a missing picture does.
// Loader errors pass through (the slot is then empty). Always returns 1; a
// slot outside 0..255 changes nothing.
int32_t LoadTexturePage(const char* name, int32_t slot);
// Drops the slot's reference to its texture (freed with its last reference)
// and empties the slot; used, size and name stay.
void ReleaseTexturePage(int32_t slot);

// True when a normalised data path stays inside the data folder: not
// absolute, and no ".." element leads above where the path started.
bool IsDataFolderPath(const char* path);
