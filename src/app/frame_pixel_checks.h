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
