/*
 * Drives an online session by one step per call. UpdateOnlineSession renews the LAN announcement
 * on the host, then, while a session is active, passes the transport's events one by one to a
 * handler chosen by kind, drops overdue handshakes and ends a race that loads too long. An
 * exception from a handler costs a host only that connection, but costs a client its whole
 * session. Both ways for a client to lose its host meet in HandleHostLost, which clears the flag
 * the event loop tests before each event.
 */
#include "online/session_pump.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "online/content_digest.h"
#include "online/lan_discovery.h"
#include "online/message_dispatch.h"
#include "online/net_transport.h"
#include "online/online_race_flow.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/owner_motion.h"
#include "online/packet_codec.h"
#include "online/room_roster.h"
#include "physics/player_slots.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "replay/replay_sounds.h"

namespace {

void SendHello() {
    HelloMessage hello;
    hello.version = IsOnlineTestRun() ? OnlineTestHelloVersion() : kOnlineGameVersion;
    hello.entry = MakeLocalRosterEntry();
    hello.carDigest = ComputeCarDigest(hello.entry.carFolder);
    hello.debugMode = gOnlineDebugMode ? 1 : 0;
    SendOnlineMessage(gOnlineHostConnection, WriteHelloMessage(hello), true);
}

void TakeMessage(const NetEvent& event) {
    // Checked before a reader is built on the bytes; PumpNetEvents catches the exception and
    // closes the connection that sent them.
    if (event.bytes.size() > kOnlineMessageLimit) throw std::runtime_error("Network packet too large");
    PacketReader reader(event.bytes);
    DispatchOnlineMessage(event.connection, reader);
}

void TakeConnected(const NetEvent& event) {
    std::fprintf(stderr, "ONLINE connected %u host=%d\n", unsigned(event.connection), gOnlineIsHost ? 1 : 0);
    // The client speaks first, as soon as the connection stands; the host only starts a deadline
    // and waits.
    if (!gOnlineIsHost) return SendHello();
    if (!gOnlinePeers.count(event.connection)) gOnlinePendingHandshakes[event.connection] = OnlineNowMs();
}

void TakeClosed(const NetEvent& event) {
    if (gOnlineIsHost) return HandlePeerDisconnected(event.connection);
    SetOnlineStatusText("Disconnected: " + event.text);
    NoteOnlineTestHostClosed(event.text);
    HandleHostLost();
}

void TakeEvent(const NetEvent& event) {
    switch (event.kind) {
    case NET_EVENT_MESSAGE: return TakeMessage(event);
    case NET_EVENT_CONNECTED: return TakeConnected(event);
    case NET_EVENT_CLOSED: return TakeClosed(event);
    default: return;
    }
}

// The sender of a message this peer could not take is closed with the reason.
void RefuseEvent(const NetEvent& event, const char* reason) {
    std::fprintf(stderr, "ONLINE protocol error: %s\n", reason);
    CloseNetConnection(event.connection, reason);
    if (gOnlineIsHost) {
        NoteOnlineTestRefusal(reason);
        return HandlePeerDisconnected(event.connection);
    }
    SetOnlineStatusText(reason);
    NoteOnlineTestHostClosed(reason);
    HandleHostLost();
}

void PumpNetEvents() {
    for (const NetEvent& event : ReceiveNetEvents()) {
        // An earlier event of the same batch may have ended the session, for instance through
        // HandleHostLost; the rest is then dropped.
        if (!gOnlineSessionActive) return;
        try {
            TakeEvent(event);
        } catch (const std::exception& error) {
            RefuseEvent(event, error.what());
        }
    }
}

void CloseSlowHandshakes() {
    const uint64_t now = OnlineNowMs();
    for (auto it = gOnlinePendingHandshakes.begin(); it != gOnlinePendingHandshakes.end();) {
        // A wait of exactly 10000 ms is still allowed, 10001 ms is not.
        if (now - it->second <= kOnlineHandshakeTimeoutMs) {
            ++it;
            continue;
        }
        // The key is copied out first, because the erase invalidates the iterator and hands back
        // the next one.
        const NetConnection connection = it->first;
        it = gOnlinePendingHandshakes.erase(it);
        CloseNetConnection(connection, "Handshake timeout");
    }
}

// Once: the race ends for everyone and stays ending until the lobby return.
void EndSlowLoad() {
    if (!IsOnlineHost() || !gInOnlineRace || gOnlineRaceRunning || gOnlineRaceEnding) return;
    if (OnlineNowMs() - gOnlineLocal.launchTimeMs <= kOnlineLoadingTimeoutMs) return;
    SetOnlineStatusText("Loading timed out.");
    EndOnlineRace();
}

} // namespace

LanGameInfo MakeLanGameInfo() {
    LanGameInfo info;
    info.hostName = gRoster.empty() ? std::string("Host") : gRoster.front().name;
    info.track = GetOnlineTrackName();
    info.mode = GetOnlineModeName();
    info.gameVersion = kOnlineGameVersion;
    const int32_t humans = CountOnlineHumans();
    info.players = uint32_t(humans);
    info.maxPlayers = gRoomRules.playerLimit;
    info.inRace = gInOnlineRace;
    // With a limit of 8, a count of 7 leaves the room open and 8 closes it.
    info.joinable = !gInOnlineRace && uint32_t(humans) < gRoomRules.playerLimit && !IsOnlineChampionshipRunning();
    return info;
}

void UpdateOnlineSession() {
    // Runs before the pump, so the announcement shows the room as it was before this frame's
    // events.
    if (IsOnlineHost()) AnnounceLanGame(MakeLanGameInfo());
    if (gOnlineSessionActive) {
        PumpNetEvents();
        CloseSlowHandshakes();
        EndSlowLoad();
    }
    RunOnlineTestPump();
}

void HandleHostLost() {
    // Settled before the session state is cleared below; the choice between quitting and the
    // result screen rests on it.
    const PLAYER_SLOT* local = gInOnlineRace ? GetOnlineLocalSlot() : nullptr;
    // A finish time of 0 means still driving. A test run counts as not finished, so it takes the
    // quitting branch.
    const bool finished = !IsOnlineTestRun() && local && local->finishTimeMs != 0;
    gOnlineRaceEnding = true;
    gOnlineRaceLoaded = false;
    gOnlineRaceRunning = false;
    gOnlineLeftRace = false;
    gOnlineLocal.leaving = false;
    gRaceRequested = 0;
    ShutdownNetTransport();
    gOnlineLocal.connected = false;
    gOnlineSessionActive = false;
    gOnlineHostConnection = 0;
    // Outside a race the cleared session flag is enough: the waiting room sees it and goes to the
    // online menus.
    if (!gInOnlineRace) return;
    if (!finished) {
        gRaceEndRequest = 1;
    } else if (!gReplayRecordingFinished) {
        OpenOnlineResultScreen();
    }
}
