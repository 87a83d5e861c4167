/*
 * Draws a sliding row of level pictures with the chosen level in the middle. A draw call lists the
 * selectable levels, updates the slide, loads at most one missing picture, draws the neighbours
 * and then evicts the pictures unused for longest. The offset, last level, stamp and cache persist
 * between calls, so the strip must be drawn each frame to keep sliding and loading.
 */
#include "frontend/screens/track_preview_strip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/menu/panels.h"
#include "frontend/menu/menu_services.h"
#include "level/content_files.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/data_paths.h"
#include "race/race_frame.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "render/texture_loader.h"

// How far the row is still shifted from its resting place; it decays towards 0.
float gTrackStripOffset = 0.0f;
int32_t gTrackStripLastLevel = -1;
// Counts draw calls; an entry's stamp tells when it was loaded or last drawn.
uint32_t gTrackStripStamp = 0;
std::map<int32_t, TRACK_PREVIEW_ENTRY> gTrackPreviewCache;

TRACK_STRIP_SERVICES gTrackStripServices = {
    .LoadPicture = [](const char* path) { return LoadTexture(path, nullptr); },
    .ReleasePicture = [](TextureHandle* texture) { ReleaseTextureHandle(texture); },
    .DrawPicture = DrawTextureQuad,
};

namespace {

// One buffer shared by the calls: a path from GetTrackPreviewPath holds only until the next call.
char sPicturePath[LEVEL_PATH_SIZE + 32];

bool PictureExists(const char* path) { return IsContentFile(ResolveDataPath(path)); }

// The levels the strip runs through: the selectable ones in index order, in
// Stunt Arena only the stunt arenas.
std::vector<int32_t> StripLevels() {
    std::vector<int32_t> levels;
    const bool stunts = gSession.gameMode == GAME_MODE_STUNT_ARENA;
    for (int32_t level = 0; level < gLevelCount; level++) {
        if (!IsLevelSelectable(level)) continue;
        if (stunts && GetLevelEntry(level)->kind != LEVEL_KIND_STUNT) continue;
        levels.push_back(level);
    }
    return levels;
}

int32_t PositionOf(const std::vector<int32_t>& levels, int32_t level) {
    const auto at = std::find(levels.begin(), levels.end(), level);
    return at == levels.end() ? -1 : int32_t(at - levels.begin());
}

// The second step is needed because % keeps the sign: with 5 levels, -1 % 5 is -1, and adding 5
// gives 4. The count must not be 0.
int32_t Wrap(int32_t position, int32_t count) { return ((position % count) + count) % count; }

void UpdateOffset(const std::vector<int32_t>& levels, int32_t current, int32_t level) {
    const int32_t count = int32_t(levels.size());
    const int32_t last = PositionOf(levels, gTrackStripLastLevel);
    if (level != gTrackStripLastLevel) {
        if (last >= 0 && current >= 0) {
            // Takes the short way round the ring. With 10 levels, stepping from position 9 to 0
            // gives -9, which becomes +1: the new picture starts one spacing to the right, where
            // it stood as a neighbour, and slides in.
            int32_t d = current - last;
            if (d > count / 2) d -= count;
            if (d < -count / 2) d += count;
            gTrackStripOffset = std::clamp(gTrackStripOffset + float(d) * TRACK_STRIP_SPACING, -TRACK_STRIP_MAX_OFFSET,
                                           TRACK_STRIP_MAX_OFFSET);
        }
        gTrackStripLastLevel = level;
    }
    // Scaling by the frame time keeps the slide equally fast at different frame rates; at 1/60
    // second about 82% of the offset remains.
    gTrackStripOffset *= std::exp(-12.0f * gRaceFrameDt);
}

// The nearest picture not cached yet, at most one.
void LoadNextPicture(const std::vector<int32_t>& levels, int32_t current) {
    // The middle picture comes first, then the near neighbours; loading one per call spreads the
    // cost over several frames.
    static constexpr int32_t kOrder[5] = {0, -1, +1, -2, +2};
    const int32_t count = int32_t(levels.size());
    for (int32_t step : kOrder) {
        const int32_t level = levels[size_t(Wrap(current + step, count))];
        if (gTrackPreviewCache.count(level)) continue;
        TRACK_PREVIEW_ENTRY& entry = gTrackPreviewCache[level];
        // The entry exists before the load, so a failure leaves a null texture that blocks another
        // try. Its stamp is not renewed by drawing, so it ages until eviction removes it, after
        // which the level can be tried again.
        entry = {nullptr, gTrackStripStamp};
        try {
            entry.texture = gTrackStripServices.LoadPicture(GetTrackPreviewPath(level));
        } catch (const std::exception&) {
            entry.texture = nullptr;   // drawn as nothing, never tried again
        }
        return;
    }
}

// Runs after drawing, when the visible pictures carry the newest stamp. The cache must hold at
// least the five slots of the strip, or a picture in view would be released.
void EvictOldPictures() {
    while (gTrackPreviewCache.size() > TRACK_STRIP_CACHE_SIZE) {
        auto oldest = gTrackPreviewCache.begin();
        for (auto it = gTrackPreviewCache.begin(); it != gTrackPreviewCache.end(); ++it)
            if (it->second.stamp < oldest->second.stamp) oldest = it;
        if (oldest->second.texture) gTrackStripServices.ReleasePicture(oldest->second.texture);
        gTrackPreviewCache.erase(oldest);
    }
}

} // namespace

// Tries the common picture folder, then the level's own folder. The fallback is returned without a
// check, so a missing one shows up as a failed load.
const char* GetTrackPreviewPath(int32_t level) {
    const LEVEL_ENTRY* row = GetLevelEntry(level);
    if (row) {
        std::snprintf(sPicturePath, sizeof sPicturePath, "D:\\gfx\\%s.bmp", row->folder);
        if (PictureExists(sPicturePath)) return sPicturePath;
        std::snprintf(sPicturePath, sizeof sPicturePath, "%s\\%s.bmp", row->path, row->folder);
        if (PictureExists(sPicturePath)) return sPicturePath;
    }
    std::snprintf(sPicturePath, sizeof sPicturePath, "D:\\gfx\\Tolvern.bmp");
    return sPicturePath;
}

void DrawTrackPreviewStrip(int32_t level, float bottom, float height) {
    const float width = height * 4.0f / 3.0f;
    const std::vector<int32_t> levels = StripLevels();
    const int32_t count = int32_t(levels.size());
    const int32_t current = PositionOf(levels, level);
    gTrackStripStamp++;
    UpdateOffset(levels, current, level);
    if (current >= 0) LoadNextPicture(levels, current);

    // Leaves 22 units below the pictures. With bottom 300 and height 90 the pictures start at 188
    // and the box spans 180 to 286.
    const float top = bottom - 22.0f - height;
    gMenuServices.DrawBox(0, 40.0f, top - 8.0f, 560.0f, height + 16.0f, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
    // A level outside the list gets the empty box, with nothing loaded or evicted.
    if (current < 0) return;

    const float halfWidth = TRACK_STRIP_SPACING * std::min(1.0f, gAspectScale);
    const float c = std::min(1.0f, 1.0f / gAspectScale);
    SetViewport(320.0f - halfWidth, (top - 240.0f) * c + 240.0f, 320.0f + halfWidth,
                (top + height - 240.0f) * c + 240.0f, 0.0f, 0.0f);
    // With a single level, wrapping would repeat its picture in all five slots. Otherwise the
    // outer slots fill the edges while the row slides.
    const int32_t reach = count == 1 ? 0 : 2;
    for (int32_t i = -reach; i <= reach; i++) {
        const auto cached = gTrackPreviewCache.find(levels[size_t(Wrap(current + i, count))]);
        if (cached == gTrackPreviewCache.end() || !cached->second.texture) continue;
        const float centre = 320.0f + float(i) * TRACK_STRIP_SPACING + gTrackStripOffset;
        const float distance = std::min(1.0f, std::fabs(centre - 320.0f) / TRACK_STRIP_SPACING);
        // Full size in the middle, 0.9 at half a spacing and 0.8 from one spacing outwards.
        const float scale = 1.0f - 0.2f * distance;
        gTrackStripServices.DrawPicture(cached->second.texture, centre - scale * width / 2.0f,
                                        top + (height - scale * height) / 2.0f, scale * width, scale * height);
        cached->second.stamp = gTrackStripStamp;
    }
    // Without this, later drawing would stay in the strip's viewport.
    ResetViewport();
    EvictOldPictures();
}

// Forgetting the last level makes the next draw start at rest instead of sliding; the cached
// pictures stay.
void ResetTrackPreviewStrip() {
    gTrackStripLastLevel = -1;
    gTrackStripOffset = 0.0f;
}

// Clearing the map afterwards drops the released handles, so a later draw loads the pictures
// again.
void ReleaseTrackPreviewCache() {
    for (auto& [level, entry] : gTrackPreviewCache)
        if (entry.texture) gTrackStripServices.ReleasePicture(entry.texture);
    gTrackPreviewCache.clear();
}
