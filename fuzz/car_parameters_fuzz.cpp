// libFuzzer target for the car parameters reader. Every input is read into
// cars 0 and 1 at once; both must end up identical, every stored text must be
// terminated inside its field and no division value may be left unusable: a
// value read is either refused or usable, and a car that passes the install
// check has every divisor usable.
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/parameter_reader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

static bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

static bool DivisorOk(float v) { return v == 0.0f || (std::isfinite(v) && std::isfinite(1.0f / v)); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int32_t kTargets[] = {0, 1};
    if (gCarCount != 2) AllocateCarInfo(2);
    std::memset(gCarInfo, 0, 2 * sizeof(CAR_INFO));
    InitCarInfoDefaults(2);
    gCarShadows.clear();
    gCarParamTargets = kTargets;
    gCarParamTargetCount = 2;
    gCarParamFileLabel = "fuzz";

    bool installed = false;
    try {
        if (ReadCarParametersFromText(std::string_view(reinterpret_cast<const char*>(data), size))) {
            CheckCarValues(gCarInfo[0]);
            installed = true;
        }
    } catch (const std::runtime_error&) {
        // fatal content errors are the reader's normal answer to bad input
    }

    const CAR_INFO& car = gCarInfo[0];
    Check(std::memcmp(&gCarInfo[0], &gCarInfo[1], sizeof(CAR_INFO)) == 0);
    Check(std::memcmp(GetCarInfoExt(0), GetCarInfoExt(1), sizeof(CAR_INFO_EXT)) == 0);
    for (const auto& path : car.modelFile) Check(Terminated(path, sizeof path));
    Check(Terminated(car.tPageFile, sizeof car.tPageFile) && Terminated(car.collFile, sizeof car.collFile) &&
          Terminated(car.tCarBoxFile, sizeof car.tCarBoxFile) && Terminated(car.name, sizeof car.name));
    const CAR_INFO_EXT* ext = GetCarInfoExt(0);
    Check(Terminated(ext->sfxEngine, sizeof ext->sfxEngine) && Terminated(ext->sfxServo, sizeof ext->sfxServo) &&
          Terminated(ext->sfxHonk, sizeof ext->sfxHonk));
    Check(DivisorOk(car.body.mass) && DivisorOk(car.topSpeed) && std::isfinite(car.maxRevs));
    for (const CAR_WHEEL_INFO& w : car.wheel) Check(DivisorOk(w.mass) && DivisorOk(w.radius) && w.toeIn == 0.0f);
    if (installed) {
        Check(IsUsableCarDivisor(car.body.mass) && IsUsableCarDivisor(car.topSpeed));
        for (const CAR_WHEEL_INFO& w : car.wheel) Check(IsUsableCarDivisor(w.mass) && IsUsableCarDivisor(w.radius));
    }
    return 0;
}
