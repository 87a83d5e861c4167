// The room operations of the online menus, the console and the scripted runs:
// host or join a room, choose the game mode and the room's options, switch the
// AI bots, choose a car, report ready, start a race and reset the session.
// The host decides and broadcasts the room state; a client asks. Refusals
// throw std::runtime_error with the text the menus show; soft refusals only
// set the status line. Main thread only.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t kOnlineSeedMultiplier = 0x9E3779B9u;

// Resets the session, opens the transport and listens on UDP port 1997
// ("Cannot open host UDP port"); the local player is the room's first entry.
void HostOnlineSession();
// Resets the session and connects to the host's address on port 1997
// ("Enter a valid IP address or hostname without a port").
void JoinOnlineSession(const std::string& address);
// "Invalid online game mode", "Select a valid championship first",
// "Missing championship track".
void SetOnlineGameMode(int32_t mode, int32_t cup);
// Host in the lobby: the menus' race choices become the room's track rules.
void ApplyRoomTrackChoice();
// Host in the lobby: player limit, laps, time limit (s) and car rating.
void SetOnlineRoomOptions(int32_t limit, int32_t laps, int32_t timeLimit, int32_t rating);
void SetOnlineRoomBots(bool enabled);
// The local player's car (gSelectedCar) and skin to the room.
void SubmitOnlineCarSelection();
void SetOnlineReady(bool ready);
// Host: StartRace to every peer and the launch here; false with the status
// line set when it may not start.
bool StartOnlineRace();
