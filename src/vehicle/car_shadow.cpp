/*
 * Keeps one shadow record per car id and turns it into the quad to draw. SetCarShadowInfo only
 * stores settings; GetCarShadowTexture loads the image on the first request, binds it and fills
 * the rectangle. Cars with their own image share one texture page, so that page holds the image of
 * the car requested last. RemapCustomCarShadows moves the records to new keys when custom ids
 * change.
 */
#include "vehicle/car_shadow.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/data_paths.h"
#include "render/renderer.h"
#include "render/texture_loader.h"
#include "scene/scene_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

std::map<int32_t, CAR_SHADOW> gCarShadows;

// Every stock row: height offset -8, 32 x 64 texels.
#define STOCK_SHADOW(l, r, f, b, u, v) {l, r, f, b, -8.0f, u, v, 32.0f, 64.0f}
const SHADOW_RECT gStockCarShadowRects[STOCK_SHADOW_COUNT] = {
    STOCK_SHADOW(-37, 37, 77, -70, 32, 0),    STOCK_SHADOW(-37, 37, 81, -79, 224, 0),
    STOCK_SHADOW(-52, 52, 121, -138, 128, 0), STOCK_SHADOW(-40, 40, 85, -90, 160, 0),
    STOCK_SHADOW(-44, 44, 94, -83, 128, 64),  STOCK_SHADOW(-39, 39, 89, -86, 192, 0),
    STOCK_SHADOW(-44, 44, 84, -97, 192, 64),  STOCK_SHADOW(-35, 35, 76, -69, 32, 192),
    STOCK_SHADOW(-45, 45, 76, -92, 96, 0),    STOCK_SHADOW(-49, 49, 118, -97, 160, 64),
    STOCK_SHADOW(-51, 51, 107, -100, 0, 64),  STOCK_SHADOW(-41, 41, 84, -81, 160, 128),
    STOCK_SHADOW(-64, 64, 132, -119, 96, 64), STOCK_SHADOW(-40, 40, 82, -73, 64, 0),
    STOCK_SHADOW(-38, 38, 94, -67, 32, 128),  STOCK_SHADOW(-34, 34, 56, -74, 0, 0),
    STOCK_SHADOW(-38, 38, 74, -72, 192, 128), STOCK_SHADOW(-56, 56, 132, -108, 64, 64),
    STOCK_SHADOW(-41, 41, 75, -85, 96, 128),  STOCK_SHADOW(-34, 34, 75, -59, 224, 128),
    STOCK_SHADOW(-55, 55, 115, -110, 32, 64), STOCK_SHADOW(-38, 38, 86, -77, 0, 128),
    STOCK_SHADOW(-70, 70, 72, -66, 32, 192),  STOCK_SHADOW(-43, 43, 92, -86, 128, 128),
    STOCK_SHADOW(-37, 37, 82, -68, 0, 192),   STOCK_SHADOW(-38, 38, 70, -89, 224, 64),
    STOCK_SHADOW(-42, 42, 96, -81, 64, 128),  STOCK_SHADOW(-74, 74, 85, -86, 32, 192),
};
#undef STOCK_SHADOW

void SetCarShadowInfo(int32_t car, const char* path, const float* table, int32_t index) {
    CAR_SHADOW& shadow = gCarShadows[car];
    if (path) {
        // The loaded texture belongs to the old path. Clearing loadTried makes the next request
        // load the new image.
        ReleaseTextureHandle(shadow.texture);
        shadow.texture = nullptr;
        shadow.loadTried = 0;
        shadow.imagePath = NormalizeDataPath(path);
    }
    if (table) {
        std::copy(table, table + 5, shadow.table);
        shadow.hasTable = 1;
    }
    // The "unchanged" value is -2 because -1 already means no stock rectangle.
    if (index != -2) shadow.stockIndex = index;
}

// The rect is input as well as output: an own image without a table sets only the texture part and
// leaves the caller's bounds, and a car with no image, stock row or table leaves the rect
// untouched.
bool GetCarShadowTexture(int32_t car, SHADOW_RECT* rect) {
    auto it = gCarShadows.find(car);
    if (it == gCarShadows.end()) return false;
    CAR_SHADOW& shadow = it->second;
    if (!shadow.loadTried) {
        // Set before the load, so an image that fails is tried once and not on every call. The
        // exception is only printed; the texture stays null and the stock row takes over if there
        // is one.
        shadow.loadTried = 1;
        if (!shadow.imagePath.empty()) {
            try {
                shadow.texture = LoadTexture(shadow.imagePath.c_str(), nullptr, false, false, false, 0);
            } catch (const std::exception& e) {
                std::printf("Car shadow fallback: %s\n", e.what());
            }
        }
    }
    if (shadow.texture) {
        TEXTURE_PAGE& page = gTexturePages[84];
        page.used = 1;
        page.width = static_cast<int32_t>(shadow.texture->width);
        page.height = static_cast<int32_t>(shadow.texture->height);
        page.texture = shadow.texture;
        rect->u = 0.0f;
        rect->v = 0.0f;
        rect->width = 256.0f;
        rect->height = 256.0f;
    } else if (shadow.stockIndex >= 0 && shadow.stockIndex < STOCK_SHADOW_COUNT) {
        *rect = gStockCarShadowRects[shadow.stockIndex];
    }
    // The table wins over the stock bounds, so this comes last. With table left -30 and com.x 2,
    // left becomes -28. The range check protects the gCarInfo access, since a shadow record can
    // exist for an id outside the table.
    if (shadow.hasTable && car >= 0 && car < gCarCount) {
        const VECTOR3& com = gCarInfo[car].com;
        rect->left = shadow.table[0] + com.x;
        rect->right = shadow.table[1] + com.x;
        rect->front = shadow.table[2] + com.z;
        rect->back = shadow.table[3] + com.z;
        rect->heightOffset = com.y + shadow.table[4];
    }
    return shadow.texture != nullptr;
}

void RemapCustomCarShadows(const int32_t* ids, int32_t count) {
    // Built as a second map because old and new ids overlap; writing in place could overwrite a
    // record before it was copied.
    std::map<int32_t, CAR_SHADOW> remapped;
    for (const auto& [id, shadow] : gCarShadows)
        if (id < FIRST_CUSTOM_CAR || id >= FIRST_CUSTOM_CAR + count) remapped[id] = shadow;
    // With ids {50, 49} the records of cars 49 and 50 change places. A car without a record gets
    // none under its new id.
    for (int32_t i = 0; i < count; i++) {
        auto it = gCarShadows.find(ids[i]);
        if (it != gCarShadows.end()) remapped[FIRST_CUSTOM_CAR + i] = it->second;
    }
    // The copies carry the same texture pointers, so dropping the old map must not release any
    // texture.
    gCarShadows = std::move(remapped);
}
