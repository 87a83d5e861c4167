/*
 * Draws a looping row of car icons centred on the selected car and turns clicks and wheel steps
 * into a result. The strip does not change the selection itself: it returns a car or skin code,
 * the caller stores it, and the next call notices the new car and starts a glide. Icons are
 * hit-tested where they are drawn, glide included. Glide and button state live in gCarStrips
 * between calls, one instance per view, and the icons come from the car's box texture or, failing
 * that, from shared pictures.
 */
#include "frontend/screens/car_strip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/preview/car_preview.h"
#include "frontend/screens/select_car_screen.h"
#include "platform/frame_clock.h"
#include "platform/pointer_input.h"
#include "race/split_screen.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "scene/texture_pages.h"
#include "vehicle/car_boxes.h"

CAR_STRIP_INSTANCE gCarStrips[CAR_STRIP_INSTANCES];
// The part of a wheel step not yet used: two moves of 0.6 make 1.2, which steps one car and leaves
// 0.2.
float gCarStripWheelRemainder = 0.0f;
// Visible width in a split-screen view, half to each side of x 320.
float gCarStripSplitWidth = 592.0f;
CAR_STRIP_SERVICES gCarStripServices = {DrawCarBoxIcon};

namespace {

constexpr float kAtlasCell = 84.0f / 256.0f;
constexpr int32_t kCarBoxPage = 6;

// A picture of the strip, loaded on first use and kept.
struct STRIP_PICTURE {
    const char* path;
    TextureHandle* texture;
    bool tried;
};
// The order is fixed: car / 9 picks one of the first three, and the constants below name the other
// two.
STRIP_PICTURE sPictures[] = {
    {"cars/misc/carbox1.bmp", nullptr, false},
    {"cars/misc/carbox2.bmp", nullptr, false},
    {"cars/misc/carbox3.bmp", nullptr, false},
    {"levels/frontend/frontende.bmp", nullptr, false},
    {"levels/frontend/frontendg.bmp", nullptr, false},
};
constexpr int kFrontendE = 3, kFrontendG = 4;

TextureHandle* Picture(int index) {
    STRIP_PICTURE& picture = sPictures[index];
    if (!picture.tried) {
        // Set before loading, so a picture that fails is not tried again on each draw.
        picture.tried = true;
        picture.texture = LoadPreviewTexture(picture.path, false);
    }
    return picture.texture;
}

int32_t IndexOf(const int32_t* cars, int32_t count, int32_t car) {
    for (int32_t i = 0; i < count; ++i)
        if (cars[i] == car) return i;
    return -1;
}

// Wraps negative positions too, where % alone keeps the sign: -1 of 8 becomes (-1 + 8) % 8 = 7.
// The count must be above 0.
int32_t Wrap(int32_t i, int32_t count) { return ((i % count) + count) % count; }

// The canvas as the screen shows it: x about 320 by s, y about 240 by t.
struct SCREEN_MAP {
    float s, t;
    float X(float x) const { return (x - 320.0f) * s + 320.0f; }
    float Y(float y) const { return (y - 240.0f) * t + 240.0f; }
};

// A new selection is centred at once, so the offset first shifts the row back to where it was and
// then fades, which looks like a slide. A previous car missing from the list gives no slide.
void UpdateGlide(CAR_STRIP_INSTANCE& strip, const int32_t* cars, int32_t count, int32_t sel, int32_t selectedCar,
                 float step) {
    if (selectedCar != strip.lastCar) {
        const int32_t prev = IndexOf(cars, count, strip.lastCar);
        if (prev >= 0 && sel >= 0) {
            int32_t d = sel - prev;
            // Takes the shorter way round: from index 9 to 0 of 10, d is -9, below -5, and becomes
            // +1.
            if (d > count / 2) d -= count;
            if (d < -(count / 2)) d += count;
            strip.offset = std::clamp(strip.offset + float(d) * step, -3.0f * step, 3.0f * step);
        }
        strip.lastCar = selectedCar;
    }
    // Using the frame time makes the fade independent of the frame rate: after 0.1 s about 30
    // percent is left.
    strip.offset *= std::exp(-12.0f * gFrameDt);
}

} // namespace

void ResetCarStrips() {
    for (CAR_STRIP_INSTANCE& strip : gCarStrips) strip = CAR_STRIP_INSTANCE{};
    gCarStripWheelRemainder = 0.0f;
}

// Returns -1 for nothing, a skin code or a car. Later checks overwrite earlier ones, so an icon
// click wins over the wheel and the wheel over an arrow.
int32_t DrawCarStrip(const int32_t* cars, int32_t count, float y, int32_t selectedCar, bool clickable, bool arrows,
                     int32_t* opened) {
    if (opened) *opened = 0;
    const bool split = gSplitCarSelectDraw != 0;
    const float f = split ? 1.6f : 1.0f;
    const float step = CAR_STRIP_STEP * f, height = CAR_STRIP_HEIGHT * f;
    if (!cars || count <= 0) return -1;

    const int32_t player = GetSwappedPreviewPlayer();
    // Instance 0 is the ordinary strip; split-screen players use 1 and up, so their glides stay
    // apart.
    CAR_STRIP_INSTANCE& strip = gCarStrips[gSplitSetupActive && player >= 0 ? player + 1 : 0];
    const int32_t found = IndexOf(cars, count, selectedCar);
    // A car not in the list draws the row from index 0, but UpdateGlide still gets the -1 and
    // starts no slide.
    const int32_t sel = std::max(found, 0);
    UpdateGlide(strip, cars, count, found, selectedCar, step);

    // The mouse.
    const POINTER_INPUT_STATE& pointer = gPointerInput;
    // One factor is at most 1 and the other is 1: an aspect scale of 0.75 gives s 0.75, t 1, and
    // 1.25 gives s 1, t 0.8.
    const SCREEN_MAP screen{std::min(gAspectScale, 1.0f), std::min(1.0f / gAspectScale, 1.0f)};
    const bool mouse = clickable && PointerInputAllowed(pointer) && PointerOverFocusedWindow(pointer);
    const bool down = (pointer.buttons & POINTER_BUTTON_LEFT) != 0;
    const bool click = mouse && down && !strip.leftWasDown;
    // Stored even when clicks are not accepted, so a button held since before the strip became
    // clickable does not count as a new click.
    strip.leftWasDown = down;
    float px = 0.0f, py = 0.0f;
    PointerCanvasPosition(pointer, &px, &py);

    int32_t result = -1;
    if (arrows && click && py >= 240.0f + 60.0f * screen.t && py < 240.0f + 85.0f * screen.t) {
        if (px >= 320.0f - 150.0f * screen.s && px < 320.0f - 90.0f * screen.s) result = CAR_STRIP_PREVIOUS_SKIN;
        else if (px > 320.0f + 90.0f * screen.s && px <= 320.0f + 150.0f * screen.s) result = CAR_STRIP_NEXT_SKIN;
    }
    if (mouse && std::fabs(px - 320.0f) <= 296.0f * screen.s && py >= screen.Y(y) && py <= screen.Y(y + 100.0f)) {
        gCarStripWheelRemainder += pointer.wheel;
        // The cast cuts toward zero, so both wheel directions need a full step.
        const int32_t n = int32_t(gCarStripWheelRemainder);
        if (n != 0) {
            // A positive wheel goes to earlier cars: from index 0 of 8, one step gives (0 + 8 - 1)
            // % 8 = 7.
            result = cars[Wrap(sel + count - n % count, count)];
            gCarStripWheelRemainder -= float(n);
        }
    } else {
        gCarStripWheelRemainder = 0.0f;
    }

    if (!split) gMenuServices.DrawBox(0, 24.0f, y, 592.0f, 100.0f, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);

    // The visible range, clipped on screen.
    const float left = split ? 320.0f - gCarStripSplitWidth * 0.5f : 29.0f;
    const float right = split ? 320.0f + gCarStripSplitWidth * 0.5f : 611.0f;
    // In a split-screen view the clip follows the view's canvas transform
    // (SetViewport maps through it while the split-screen draw has it on).
    float savedCanvas[4];
    std::memcpy(savedCanvas, gCanvasTransform, sizeof savedCanvas);
    SetViewport(screen.X(left), screen.Y(y + 5.0f), screen.X(right), screen.Y(y + height - 5.0f), 0.0f, 0.0f);

    int32_t first, last;
    if (split) {
        // At width 592 this is 4 + 3 = 7 places each way; the extra three cover the largest glide
        // of three steps.
        const int32_t m = int32_t(std::ceil(gCarStripSplitWidth / 176.0f)) + 3;
        first = -m;
        last = m;
    } else if (count > 8) {
        first = -5;
        last = 5;
    } else {
        // Short lists show each car once: 5 cars span -2 to 2, and 4 cars -2 to 1.
        first = -(count / 2);
        last = count - count / 2 - 1;
    }
    for (int32_t n = first; n <= last; ++n) {
        const int32_t car = cars[Wrap(n + sel, count)];
        const float size = (n == 0 ? 84.0f : 70.0f) * f;
        const float x = float(n) * step + 320.0f + strip.offset - size * 0.5f;
        const float top = y + (height - size) * 0.5f;
        // Icons outside the visible range are neither drawn nor clickable.
        if (x + size < left || x > right) continue;
        gCarStripServices.DrawIcon(car, x, top, size, size);
        if (click && px >= screen.X(x) && px <= screen.X(x + size) && py >= screen.Y(top) && py <= screen.Y(top + size)) {
            result = car;
            if (opened) *opened = 1;
        }
    }

    ResetViewport();
    if (split) std::memcpy(gCanvasTransform, savedCanvas, sizeof savedCanvas);
    return result;
}

void DrawCarBoxIcon(int32_t car, float x, float y, float w, float h) {
    TextureHandle* texture = nullptr;
    float u0 = 0.0f, v0 = 0.0f, size = kAtlasCell;
    // The page slot is put back after the lookup, so an icon does not leave its texture in the
    // slot; the texture must be read before that.
    const TEXTURE_PAGE saved = gTexturePages[kCarBoxPage];
    CAR_BOX_FACE face{};
    if (GetCarBoxTexture(car, &face)) {
        // The face's corners run (u + s, v), (u + s, v + s), (u, v + s), (u, v):
        // the picture starts at its smallest corner.
        texture = gTexturePages[kCarBoxPage].texture;
        u0 = std::min({face.uv[0][0], face.uv[1][0], face.uv[2][0], face.uv[3][0]});
        v0 = std::min({face.uv[0][1], face.uv[1][1], face.uv[2][1], face.uv[3][1]});
        size = std::max({face.uv[0][0], face.uv[1][0], face.uv[2][0], face.uv[3][0]}) - u0;
    }
    gTexturePages[kCarBoxPage] = saved;
    if (!texture && car >= 0 && car <= 26) {
        const int32_t n = car / 9;
        texture = Picture(n);
        // Nine cells per picture, 85 apart after a border of 1. Car 14 is in picture 1, column 2,
        // row 1, so it starts at 171/256 and 86/256.
        u0 = float((car % 3) * 85 + 1) / 256.0f;
        v0 = float(((car - 9 * n) / 3) * 85 + 1) / 256.0f;
        size = kAtlasCell;
    } else if (!texture) {
        texture = Picture(car == 27 ? kFrontendE : kFrontendG);
        u0 = car == 27 ? 171.0f / 256.0f : 0.0f;
        v0 = car == 27 ? 73.0f / 256.0f : 171.0f / 256.0f;
        size = kAtlasCell;
    }
    if (!texture) return;

    // The icon is the largest square that fits, centred: in a 100 by 80 area it is 80 wide and
    // starts 10 in, less the half-pixel shift.
    const float side = std::min(w, h);
    const float left = x + (w - side) * 0.5f - 0.5f, top = y + (h - side) * 0.5f - 0.5f;
    DrawVertex quad[4] = {CanvasVertex(left, top, 0xFFFFFFFFu), CanvasVertex(left + side, top, 0xFFFFFFFFu),
                          CanvasVertex(left + side, top + side, 0xFFFFFFFFu),
                          CanvasVertex(left, top + side, 0xFFFFFFFFu)};
    const float uv[4][2] = {{u0, v0}, {u0 + size, v0}, {u0 + size, v0 + size}, {u0, v0 + size}};
    for (int i = 0; i < 4; ++i) {
        quad[i].z = 1.0f;
        quad[i].u = uv[i][0];
        quad[i].v = uv[i][1];
    }
    // The whole draw state is copied and restored, so the settings below end with this icon.
    const DrawState savedState = gDrawState;
    gDrawState.texture = texture;
    gDrawState.blendEnable = 0;
    gDrawState.depthTest = 0;
    gDrawState.depthWrite = 0;
    gDrawState.fogEnable = 0;
    gDrawState.alphaTest = 1;
    gDrawState.alphaReference = 128;
    DrawPrimitives(quad, PRIM_FAN, 4, nullptr);
    gDrawState = savedState;
}
