/*
 * Owns the car table and the extension records beside it. The table must be allocated before the
 * defaults are written, and allocating again frees the old records, so pointers into gCarInfo do
 * not survive it.
 */
#include "vehicle/car_info.h"

#include <algorithm>
#include <map>
#include <memory>

CAR_INFO* gCarInfo = nullptr;
int32_t gCarCount = 0;

static std::unique_ptr<CAR_INFO[]> sCarInfoStorage;

void AllocateCarInfo(int32_t count) {
    count = std::max(count, 0);
    sCarInfoStorage = std::make_unique<CAR_INFO[]>(count);  // value-initialised: all zero
    gCarInfo = sCarInfoStorage.get();
    gCarCount = count;
}

void InitCarInfoDefaults(int32_t count) {
    for (int32_t id = 0; id < std::min(count, gCarCount); id++) {
        CAR_INFO& car = gCarInfo[id];
        car.carClass = 2;
        car.rating = 4;
        car.obtain = -1;
        car.spinner.type = 1;
        car.spinner.trans = {0.0f, 3.0f, 6.0f};
        car.spinner.transVel = 0.001f;
    }
    // Not limited to gCarCount, because the extension map grows on demand.
    for (int32_t id = 0; id < count; id++) {
        CAR_INFO_EXT* ext = GetCarInfoExt(id);
        *ext = CAR_INFO_EXT{};
        ext->statistics = id <= 26 ? 1 : 0;
    }
}

CAR_INFO_EXT* GetCarInfoExt(int32_t car) {
    // Map nodes do not move, so returned pointers stay valid when other ids are added.
    static std::map<int32_t, CAR_INFO_EXT> gCarInfoExt;
    return &gCarInfoExt[car];  // a new id gets the default record
}
