// The car selection screen ("Select Car"): the player chooses the car of the
// coming race (gSelectedCar). Status 1 when a car was confirmed, -1 on back.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

class CSelectCarStateEngine final : public CUIStateEngine {
public:
    constexpr CSelectCarStateEngine() = default;
    const wchar_t* GetName() override;    // "SelectCar"
    int32_t Process() override;
};

extern CSelectCarStateEngine gSelectCarScreen;
