#include "vehicle/car_shadow.h"

#include "app/data_paths.h"

#include <algorithm>

std::map<int32_t, CAR_SHADOW> gCarShadows;

void SetCarShadowInfo(int32_t car, const char* path, const float* table, int32_t index) {
    CAR_SHADOW& shadow = gCarShadows[car];
    if (path) {
        // TODO(car boxes): release the loaded texture once textures exist.
        shadow.texture = nullptr;
        shadow.loadTried = 0;
        shadow.imagePath = NormalizeDataPath(path);
    }
    if (table) {
        std::copy(table, table + 5, shadow.table);
        shadow.hasTable = 1;
    }
    if (index != -2) shadow.stockIndex = index;
}
