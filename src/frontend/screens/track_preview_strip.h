// The strip of level preview pictures above the track information box (and
// on the in-race next-race page): the chosen level in the middle, two
// neighbours each side, sliding to rest after every step.
//
// Pictures are loaded at most one per draw, nearest first, and at most 7 stay
// cached (the least recently drawn go first). A picture is "gfx/<folder>.bmp",
// else "<level path>/<folder>.bmp", else the fallback "gfx/Tolvern.bmp"; one
// that fails to load stays empty and is never tried again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>

struct TextureHandle;

// Pictures are 4:3; their centres lie this far apart.
constexpr float TRACK_STRIP_SPACING = 272.0f;
constexpr float TRACK_STRIP_MAX_OFFSET = 544.0f;
constexpr size_t TRACK_STRIP_CACHE_SIZE = 7;

struct TRACK_PREVIEW_ENTRY {
    TextureHandle* texture;   // null: the picture failed to load
    uint32_t stamp;           // gTrackStripStamp of its last load or draw
};

extern float gTrackStripOffset;       // px of the strip from its rest position; decays to 0
extern int32_t gTrackStripLastLevel;  // the level the strip was centred on last (-1 none)
extern uint32_t gTrackStripStamp;     // advanced once per draw
extern std::map<int32_t, TRACK_PREVIEW_ENTRY> gTrackPreviewCache;

// What the strip loads, releases and draws with, so that tests can count it.
// Load may throw; the entry then stays empty.
struct TRACK_STRIP_SERVICES {
    TextureHandle* (*LoadPicture)(const char* path);
    void (*ReleasePicture)(TextureHandle* texture);
    void (*DrawPicture)(TextureHandle* texture, float x, float y, float width, float height);
};
extern TRACK_STRIP_SERVICES gTrackStripServices;

// The picture path of a level (see above), in the stored "D:\..." form.
const char* GetTrackPreviewPath(int32_t level);
// The strip centred on `level` with its bottom edge at `bottom`; pictures are
// `height` high and height * 4 / 3 wide. Moves with gRaceFrameDt.
void DrawTrackPreviewStrip(int32_t level, float bottom, float height);
// No last level, no offset: the next draw starts at rest.
void ResetTrackPreviewStrip();
// Releases every cached picture (at exit).
void ReleaseTrackPreviewCache();
