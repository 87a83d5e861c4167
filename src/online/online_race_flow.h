// An online race from its launch to the return to the lobby, on host and
// client: the room turned into the race setup, the loaded race's control
// sources and Loaded report, the client's controls and the received ones,
// the paced sends of owner motion and snapshots, and the race's end. The
// declarations the race session calls are in online/online_services.h.
#pragma once
#include <cstdint>

constexpr uint64_t kOnlineControlsSpacingMs = 16;
constexpr uint64_t kOnlineMotionSpacingMs = 16;
constexpr uint64_t kOnlineSnapshotSpacingMs = 33;

// Client: rising edges of fire, reposition and horn since the launch.
struct OnlinePressCounts {
    uint32_t fire = 0;
    uint32_t reposition = 0;
    uint32_t horn = 0;
    uint16_t previousButtons = 0;
};
extern OnlinePressCounts gOnlinePressCounts;
extern uint64_t gOnlineControlsSendMs;   // client: the last Controls; host: the last snapshot
extern uint64_t gOnlineMotionSendMs;     // client: the last OwnerMotion

// Every launch: the press counters and send times start again.
void ResetOnlineControlCounters();
// Host: EndRace to everyone; both: the race quits at the next fade.
void EndOnlineRace();
