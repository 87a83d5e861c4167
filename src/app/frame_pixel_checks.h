// Pixel counts of the read-back frame that the menu-script checks compare.
// Frames are RGBA, top row first; rectangles are given by their first and
// last row and column, both included.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct FRAME_PIXELS {
    const std::vector<uint8_t>& rgba;
    int32_t width;
    int32_t height;
};

struct PIXEL_RECT {
    int32_t top, bottom;    // rows
    int32_t left, right;    // columns
};

// Every pixel's red, green and blue are 0.
bool IsFrameBlack(const FRAME_PIXELS& frame);
// Pixels of the rectangle that pass the test; -1 when the rectangle does not
// lie wholly inside the frame (or the frame holds fewer bytes than its size).
int64_t CountPixels(const FRAME_PIXELS& frame, const PIXEL_RECT& rect, bool (*test)(const uint8_t* rgba));

// The intro's spark glow: red (R > 180, R > 1.5 G, R > 1.5 B) and white (all
// three channels > 220) pixels.
bool IsGlowRedPixel(const uint8_t* rgba);
bool IsGlowWhitePixel(const uint8_t* rgba);
// A floor pixel lit by the intro's lights: R + G + B of at least 46.
bool IsLitFloorPixel(const uint8_t* rgba);
// The loading screen's background seen through the logo's black key: blue of at least 20.
bool IsLogoBackgroundPixel(const uint8_t* rgba);

// A pixel of a white finish digit: red, green and blue all at least 0xE0.
bool IsDigitWhitePixel(const uint8_t* rgba);

// The box of big digit d (0..9) of the finish-digit test frame in a frame of
// that size: x = 125 (d mod 5) + 20, y = 180 (d / 5) + 65, 78 x 156 on the
// 640 x 480 canvas, stretched with the canvas to the frame.
PIXEL_RECT FinishDigitBox(int32_t digit, int32_t width, int32_t height);

// The race HUD on the read-back frame. The HUD's parts are given in HUD
// units of its 4:3 layout; each leans to the left or right edge and to the
// top or bottom edge by the layout's offsets, is scaled about the canvas
// centre by the HUD scale and drawn with the window's aspect (UI pass).
struct HUD_PLACEMENT {
    float scale;         // hud_scale / 100
    float offsetX;       // the race HUD layout's offsets
    float offsetY;
    float aspectScale;   // gAspectScale: (4/3) / window aspect
};
struct HUD_AREA {
    float left, top, right, bottom;
    int8_t edgeX;        // -1 the left column (x - offsetX), 1 the right one (x + offsetX)
    int8_t edgeY;        // -1 the top rows (y - offsetY), 1 the bottom ones (y + offsetY)
};
// The frame's pixels of the area, cut to the frame.
PIXEL_RECT HudAreaRect(const HUD_AREA& area, const HUD_PLACEMENT& placement, int32_t width, int32_t height);
// A minimum given for a 640 x 480 frame at HUD scale 1, grown with the pixels
// a canvas unit covers on this frame (the canvas keeps its height and shows
// narrower on a wide frame) and the square of the HUD scale.
int64_t HudPixelMinimum(int64_t minimum, const HUD_PLACEMENT& placement, int32_t width, int32_t height);
// The default HUD colour 0x10EBEB, white HUD text 0xEBEBEB, and a speed bar's
// strong colour.
bool IsHudColourPixel(const uint8_t* rgba);
bool IsHudWhitePixel(const uint8_t* rgba);
bool IsSpeedBarPixel(const uint8_t* rgba);
// The championship standings' green places (0x10EB10) and yellow points
// (0xEBEB10).
bool IsPlaceGreenPixel(const uint8_t* rgba);
bool IsPointsYellowPixel(const uint8_t* rgba);

// A route arrow's green (the default arrow colour 0x60FF70): green above red
// and above blue by 0x50 or more. The road's grey, the verges' grass and the
// sky stay well below that.
bool IsArrowGreenPixel(const uint8_t* rgba);

// Non-black pixels in the first and the second half of the pixel buffer.
struct HALF_COUNTS {
    size_t top;
    size_t bottom;
};
HALF_COUNTS CountNonBlackHalves(const std::vector<uint8_t>& rgba);

// The regions and limits of the checks.
constexpr PIXEL_RECT kTrailGlowRect{150, 239, 200, 449};
constexpr int64_t kTrailMinRed = 100;
constexpr int64_t kTrailMaxWhite = 400;
constexpr PIXEL_RECT kDrivebyRect{370, 419, 220, 419};
constexpr int64_t kDrivebyMinLit = 6000;          // "more than 5999"
constexpr PIXEL_RECT kLoadingLogoKeyRect{124, 129, 140, 147};
constexpr size_t kSplitResetDarkMax = 3200;       // the faded half
constexpr size_t kSplitResetLitMin = 140800;      // the other half
// A big digit covers at least 1/4 of its box in white and leaves at least
// 1/10 of it to its transparent padding.
constexpr int64_t kFinishDigitWhiteShare = 4;
constexpr int64_t kFinishDigitClearShare = 10;
// The race HUD's lap counter label, the labels of the time column, the place
// and the speed bars, with the least pixels each shows (about a quarter of
// what a drawn HUD gives).
constexpr HUD_AREA kHudLapArea{14, 14, 70, 40, -1, -1};
constexpr HUD_AREA kHudTimesArea{500, 14, 626, 180, 1, -1};
constexpr HUD_AREA kHudPlaceArea{14, 374, 90, 410, -1, 1};
constexpr HUD_AREA kHudBarsArea{470, 378, 630, 458, 1, 1};
constexpr int64_t kHudLapMin = 80;
constexpr int64_t kHudTimesMin = 500;
constexpr int64_t kHudPlaceMin = 160;
constexpr int64_t kHudBarsMin = 300;
// The results table of eight finishers in place (one column, rows from y
// 190): the names in the HUD colour and the times in white; and the
// championship standings panel in place after a round: the places of the
// round column in green and the points in yellow. Each minimum is about a
// quarter of what the drawn table or panel shows, the names' half of it:
// the blue cars of a race give up to some 700 pixels of that colour there.
constexpr HUD_AREA kResultsNamesArea{84, 186, 300, 352, 0, 0};
constexpr HUD_AREA kResultsTimesArea{440, 186, 570, 352, 0, 0};
constexpr HUD_AREA kStandingsPlacesArea{252, 175, 462, 342, 0, 0};
constexpr HUD_AREA kStandingsPointsArea{480, 175, 528, 342, 0, 0};
constexpr int64_t kResultsNamesMin = 800;
constexpr int64_t kResultsTimesMin = 280;
constexpr int64_t kStandingsPlacesMin = 180;
constexpr int64_t kStandingsPointsMin = 130;
// The road ahead of the chase camera's car, over the car's roof up to the
// horizon, where the route arrows lie: the green of the arrows that a race
// of track_00 shows there a second and a half after the start (about 480
// pixels), a quarter of it at least; with the arrows off none.
constexpr HUD_AREA kRouteArrowsArea{200, 150, 440, 300, 0, 0};
constexpr int64_t kRouteArrowsMin = 120;
