// Menu-script steps of the frontend room's objects: opening the track
// selection over the current screen, flying the camera to a viewpoint, and
// the checks that the big screen shows the chosen track and the clock turns.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/screens/select_track_screen.h"
#include "frontend/screens/track_preview_strip.h"
#include "frontend/world/frontend_objects.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "objects/object_types.h"
#include "physics/projection.h"
#include "platform/data_paths.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/image_decode.h"
#include "scene/texture_pages.h"

namespace {

// Recognises, runs and checks the menu-script steps that concern the frontend room's objects. The
// Is... functions test a step's text, and the matching Run... or Check... function then relies on
// that prefix being there. A failure leaves as a std::runtime_error carrying its message. The
// state checks read live objects from gObjectList, while the pixel check measures a captured frame
// against the track's picture file. That last check keeps its measured colour between calls, so
// its result depends on which track was checked before.
constexpr char kViewPrefix[] = "FRONTEND_VIEW:";

// Returns the first match in list order, or null when the level holds none, so callers have to
// test the result.
WORLD_OBJECT* FindFirstOfType(int32_t type) {
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == type) return o;
    return nullptr;
}

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

} // namespace

bool IsFrontendObjectAction(const std::string& action) {
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    return action == "OPEN_TRACK_SELECTION" || action.rfind(kViewPrefix, 0) == 0;
}

void RunFrontendObjectAction(const std::string& action) {
    if (action == "OPEN_TRACK_SELECTION") {
        // As the single race would: the track selection over the screen on top.
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSelectTrackScreen.Enter(gCurrentStateEngine);
        return;
    }
    // Skips the prefix unseen: an action that gets here must have passed IsFrontendObjectAction,
    // or the pointer would land in unrelated text.
    const char* text = action.c_str() + std::strlen(kViewPrefix);
    char* end = nullptr;
    const long index = std::strtol(text, &end, 10);
    // An empty number leaves end at text, and trailing text leaves *end non-zero.
    // "FRONTEND_VIEW:7" moves to viewpoint 7, while "FRONTEND_VIEW:7x" and "FRONTEND_VIEW:24"
    // throw.
    if (end == text || *end || index < 0 || index > 23) Fail("Invalid frontend viewpoint: " + action);
    MoveFrontendCamera(int(index));
}

bool IsFrontendObjectCheck(const std::string& expectation) {
    return expectation.rfind("track-screen-", 0) == 0 || expectation.rfind("frontend-clock-", 0) == 0;
}

// An expectation without the clock prefix is handled as a track-screen one; the text after either
// prefix is not examined.
void CheckFrontendObjects(const std::string& expectation) {
    if (expectation.rfind("frontend-clock-", 0) == 0) {
        const WORLD_OBJECT* clock = FindFirstOfType(OBJECT_TYPE_CLOCK);
        if (!clock) Fail("Frontend clock missing");
        const auto* data = static_cast<const FRONTEND_CLOCK*>(clock->data);
        // Init zeroes the angles, then each update adds to B and takes from C, so their signs show
        // that time has passed. The negated comparisons make a NaN fail as well.
        if (!(data->angleB > 0.0f) || !(data->angleC < 0.0f)) Fail("Frontend clock stands still");
        std::printf("CLOCK: hand A %.3f, hand B %.2f, disc %.3f turns\n", double(data->angleA), double(data->angleB),
                    double(data->angleC));
        std::fflush(stdout);
        return;
    }
    const WORLD_OBJECT* screen = FindFirstOfType(OBJECT_TYPE_BIG_TRACK_SCREEN);
    if (!screen) Fail("Big track screen missing");
    const auto* data = static_cast<const TRACK_SCREEN*>(screen->data);
    if (gTrackScreenLevel != gMenuRaceOptions.track) Fail("Track screen does not follow the chosen track");
    // During a switch the page may still hold the old picture, so its file name is compared only
    // once the screen is at rest.
    if (data->switchState != 0 || data->lastLevel != gTrackScreenLevel) Fail("Track screen is still switching");
    const char* shown = gTexturePages[data->page].fileName;
    // This proves which file the page was loaded from, not what reached the frame;
    // CheckTrackScreenPixels measures that.
    if (std::strcmp(shown, GetTrackPreviewPath(gTrackScreenLevel)) != 0)
        Fail(std::string("Track screen shows the wrong picture: ") + shown);
    const LEVEL_ENTRY* row = GetLevelEntry(gTrackScreenLevel);
    std::printf("TRACK SCREEN: %s on page %ld\n", row ? row->folder : "?", long(data->page));
    std::fflush(stdout);
}

namespace {

// Channel means on the 0..255 scale of the source bytes; valid stays false when no pixel was
// averaged.
struct MEAN_COLOUR {
    double r = 0, g = 0, b = 0;
    bool valid = false;
};

// The last screen colour a pixel check measured, and for which level.
MEAN_COLOUR sLastScreenColour;
// Stays -1 until a first pixel check has passed.
int32_t sLastScreenLevel = -1;

// Averages four-byte pixels in a rectangle whose x1 and y1 are exclusive; stride counts pixels,
// not bytes. Bounds are not tested, so callers must keep the rectangle inside the image. An empty
// rectangle returns an invalid mean instead of dividing by zero.
MEAN_COLOUR MeanOf(const uint8_t* rgba, int32_t stride, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    MEAN_COLOUR mean;
    double count = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint8_t* p = rgba + (size_t(y) * size_t(stride) + size_t(x)) * 4;
            mean.r += p[0], mean.g += p[1], mean.b += p[2];
            count += 1;
        }
    if (count > 0) mean = {mean.r / count, mean.g / count, mean.b / count, true};
    return mean;
}

// The largest gap in a single channel: (100, 50, 20) against (90, 80, 20) gives 30.
double Difference(const MEAN_COLOUR& a, const MEAN_COLOUR& b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

} // namespace

void CheckTrackScreenPixels(const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
    const WORLD_OBJECT* screen = FindFirstOfType(OBJECT_TYPE_BIG_TRACK_SCREEN);
    if (!screen || width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4)
        Fail("Big track screen missing");
    const auto* data = static_cast<const TRACK_SCREEN*>(screen->data);
    // The middle half of the screen's outline on the frame.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const VECTOR3& corner : data->corners) {
        SCREEN_POINT p;
        ProjectToScreen(&corner, &p);
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // Projected points are treated as lying in a 640 by 480 space; for a 1280 by 960 frame both
    // factors are 2.
    const float sx = float(width) / 640.0f, sy = float(height) / 480.0f;
    const float w = x1 - x0, h = y1 - y0;
    // Corners at x 200 and 440 give w = 240, so a quarter off each side leaves 260 to 380, or 520
    // to 760 on a 1280-wide frame. Clamping keeps MeanOf inside the buffer.
    const int32_t left = std::clamp(int32_t((x0 + w * 0.25f) * sx), 0, width);
    const int32_t right = std::clamp(int32_t((x1 - w * 0.25f) * sx), 0, width);
    const int32_t top = std::clamp(int32_t((y0 + h * 0.25f) * sy), 0, height);
    const int32_t bottom = std::clamp(int32_t((y1 - h * 0.25f) * sy), 0, height);
    // A screen outside the frame is clamped to an empty or thin rectangle and is caught here.
    if (right - left < 8 || bottom - top < 8) Fail("Big track screen is not in view");
    const MEAN_COLOUR shown = MeanOf(rgba.data(), width, left, top, right, bottom);

    const RgbaImage picture = LoadImageRgba(NormalizeDataPath(GetTrackPreviewPath(gTrackScreenLevel)), true);
    if (picture.width <= 0 || picture.height <= 0) Fail("Track picture cannot be read");
    // Takes the same middle half of the picture, so the two means cover matching areas: a width of
    // 256 is read from 64 up to 192.
    const MEAN_COLOUR wanted = MeanOf(picture.pixels.data(), picture.width, picture.width / 4, picture.height / 4,
                                      picture.width * 3 / 4, picture.height * 3 / 4);
    std::printf("TRACK SCREEN PIXELS: screen %.0f %.0f %.0f, picture %.0f %.0f %.0f\n", shown.r, shown.g, shown.b,
                wanted.r, wanted.g, wanted.b);
    std::fflush(stdout);
    if (Difference(shown, wanted) > 40.0) Fail("Track screen does not show the chosen track's picture");
    // Applies only when the track differs from the last one that passed, so checking one track
    // twice may give the same colour.
    if (sLastScreenColour.valid && sLastScreenLevel != gTrackScreenLevel && Difference(shown, sLastScreenColour) < 8.0)
        Fail("Track screen did not change between tracks");
    // Stored after both tests, so a failed check leaves the earlier reference in place.
    sLastScreenColour = shown;
    sLastScreenLevel = gTrackScreenLevel;
}
