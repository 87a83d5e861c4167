// Pictures of the frontend (the startup pictures, the loading pictures, the
// program logo) never stop a start or a load. A picture that cannot be
// decoded is reported with one content-error line and replaced: a level's own
// picture (from its override folders) by the stock one of that name, a stock
// picture by what the loader shows for a missing one (gfx/error.bmp, or the
// built-in 2 x 2 placeholder).
#pragma once
#include <cstdint>

struct TextureHandle;

// LoadTexture(path, no mask) with the fallbacks; `what` names the picture in
// the content-error line ("CONTENT ERROR: <what>: <decoder message>").
TextureHandle* LoadFrontendPicture(const char* path, const char* what);
// LoadTexturePage(name, slot) with the fallbacks; the page keeps the name.
void LoadFrontendPicturePage(const char* name, int32_t slot, const char* what);
