// The per-frame pump of an online session (UpdateOnlineSession, declared in
// online/online_services.h): the hosted room's LAN announcement, the
// transport's events in order, the handshake and loading time-outs, and the
// end of a client's session when its host is lost. Its clocks are
// OnlineNowMs (gOnlineClock). Main thread only.
#pragma once
#include <cstdint>

#include "online/lan_datagram.h"

constexpr uint64_t kOnlineHandshakeTimeoutMs = 10000;
constexpr uint64_t kOnlineLoadingTimeoutMs = 90000;

// What a hosted room tells the LAN browsers: host name, track, mode, version,
// humans, the player limit, in race and joinable.
LanGameInfo MakeLanGameInfo();

// A client's host connection ended or broke: the session ends here. In a race
// the local player had not finished the race quits at the next fade; one
// that had finished gets its result screen.
void HandleHostLost();
