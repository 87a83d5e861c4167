// The waiting room: the screen a player waits in before an online race. A
// stand-in screen for now (it shows nothing); the room's pages come with the
// room options.
#pragma once
#include "frontend/state_engine.h"

class WaitingRoomEngine : public CUIStateEngine {
public:
    constexpr WaitingRoomEngine() = default;
    ~WaitingRoomEngine() = default;
    const wchar_t* GetName() override;
    int32_t Process() override;
};
extern WaitingRoomEngine gWaitingRoomEngine;
