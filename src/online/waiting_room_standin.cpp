// Stand-in of the waiting room until its pages are built: it does nothing.
#include "online/waiting_room.h"

constinit WaitingRoomEngine gWaitingRoomEngine;

const wchar_t* WaitingRoomEngine::GetName() { return L"Waiting Room"; }
int32_t WaitingRoomEngine::Process() { return 1; }
