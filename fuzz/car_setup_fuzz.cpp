// libFuzzer target: a car built from any parameters text the reader accepts.
// The entry's file names are dropped (no file is opened); its numbers, model
// slots, wheels and offsets go through the set-up, the half-size change and a
// placing on the grid, and the car is freed again. Nothing may read outside
// what was allocated or leak.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "objects/world_object.h"
#include "physics/car_grid.h"
#include "physics/car_setup.h"
#include "physics/player_slots.h"
#include "physics/translate_car.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/parameter_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int32_t kTarget[] = {0};
    if (!gObjectPool) InitObjectPool();
    if (gCarCount != 1) AllocateCarInfo(1);
    std::memset(gCarInfo, 0, sizeof(CAR_INFO));
    InitCarInfoDefaults(1);
    gCarShadows.clear();
    gCarParamTargets = kTarget;
    gCarParamTargetCount = 1;
    gCarParamFileLabel = "fuzz";
    try {
        if (!ReadCarParametersFromText(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
        CheckCarValues(gCarInfo[0]);
    } catch (const std::runtime_error&) {
        return 0;
    }
    CAR_INFO& e = gCarInfo[0];
    for (auto& path : e.modelFile) path[0] = 0;
    e.tPageFile[0] = e.collFile[0] = 0;
    const VECTOR3 com = e.com;
    TranslateCarInfo(&e, &com);

    // The last byte picks the session's modes, the half-size switch and the grid.
    const uint8_t pick = size ? data[size - 1] : 0;
    gSession.physicsMode = pick & 3;
    gSession.gameMode = (pick & 4) ? GAME_MODE_TINDREL_FERRAGO : GAME_MODE_SINGLE_RACE;
    gCheatHalfSize = (pick >> 3) & 1;
    gStartGridType = int32_t(pick >> 4) - 4;

    PLAYER_SLOT& slot = gPlayerSlots[pick % PLAYER_SLOT_COUNT];
    slot = PLAYER_SLOT{};
    slot.index = pick % PLAYER_SLOT_COUNT;
    slot.type = PLAYER_CPU;
    slot.body = slot.car.body = AllocObject();
    ResetCar(&slot.car);
    try {
        SetupCarFromInfo(&slot, 0);
        VECTOR3 pos;
        MATRIX3 m;
        GetGridPosition(int32_t(pick) * 97 - 4000, &pos, &m);
        PlaceCar(&slot.car, &pos, &m);
        PlaceCarSimple(&slot.car, &pos, &m);
    } catch (const std::runtime_error&) {
    }
    FreeCar(&slot);
    DestroyObject(slot.body);
    slot = PLAYER_SLOT{};
    gCheatHalfSize = 0;
    return 0;
}
