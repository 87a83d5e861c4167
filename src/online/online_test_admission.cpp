// Scripted online scenarios of refusals before the lobby: a full room
// ("capacity"), a client of another game version ("version-mismatch") and a
// debug client at a normal host ("debug-block"). The refusals are expected:
// the client compares the reason its host closed it with, the host checks
// that nobody entered its room.
#include <string>

#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_scenarios.h"

namespace {

// Each scenario lets a second copy try to enter the host's room and passes when it is turned away.
// The pump hooks run on both sides and fail as soon as they see the client inside. The client
// passes once its close hook has matched the reason and set gRefusalSeen, which the pump reads
// afterwards. The host passes only after a fixed wait, so that a late entry is still caught.
constexpr uint64_t kCapacityHostWaitMs = 12000;
constexpr uint64_t kRefusalHostWaitMs = 10000;
const char* const kVersionRefusal =
    "Game version mismatch. Host: 0.9.4; client: 0.0.0-test. Use the same game version.";
const char* const kDebugRefusal =
    "Debug mode cannot join a normal server. Restart without -debug or join a debug server.";

bool gRefusalSeen = false;   // client: the expected reason arrived

// A connection still in gOnlinePendingHandshakes leaves this true, so pumps that need the
// handshake settled test that map themselves.
bool HostRoomIsOwn() { return gRoster.size() == 1 && gOnlinePeers.empty(); }

// --- capacity -------------------------------------------------------------------------------

void CapacitySetUp() { gRoomRules.playerLimit = 1; }

bool CapacityClose(const std::string& reason) {
    // A close after Welcome does not count, whatever its text. The reason need only contain the
    // phrase, while VersionClose and DebugClose demand the whole text.
    if (gOnlineLocal.connected || reason.find("Room is full") == std::string::npos) return false;
    return gRefusalSeen = true;
}

void CapacityPump() {
    if (IsOnlineTestHost()) {
        if (!HostRoomIsOwn()) FailOnlineTest("Room capacity was exceeded");
        if (OnlineTestSinceStart() >= kCapacityHostWaitMs) PassOnlineTest("player limit enforced");
        return;
    }
    if (gOnlineLocal.connected) FailOnlineTest("Room capacity was exceeded");
    if (gRefusalSeen) PassOnlineTest("full room rejected an extra player");
}

// --- version-mismatch and debug-block -------------------------------------------------------

bool VersionClose(const std::string& reason) { return gRefusalSeen = reason == kVersionRefusal; }

void VersionPump() {
    if (IsOnlineTestHost()) {
        if (gRoster.size() > 1) FailOnlineTest("Different game version entered the lobby");
        // rfind at position 0 is a prefix test, so the rest of the reason may vary. Until the
        // refusal is recorded, no handshake is pending and 10 s have passed, the pump returns and
        // tries again on its next call.
        if (gOnlineTestRefusal.rfind("Game version mismatch.", 0) != 0 || !gOnlinePendingHandshakes.empty() ||
            OnlineTestSinceStart() < kRefusalHostWaitMs)
            return;
        if (!HostRoomIsOwn()) FailOnlineTest("Different game version entered the lobby");
        return PassOnlineTest("host rejected a different game version before admission");
    }
    if (gOnlineLocal.connected) FailOnlineTest("Different game version entered the lobby");
    if (gRefusalSeen) PassOnlineTest("client received both versions and the mismatch rejection reason");
}

bool DebugClose(const std::string& reason) { return gRefusalSeen = reason == kDebugRefusal; }

void DebugPump() {
    if (IsOnlineTestHost()) {
        if (!gOnlinePeers.empty() || gRoster.size() > 1) FailOnlineTest("Debug client entered a normal room");
        if (gOnlineTestRefusal != kDebugRefusal || !gOnlinePendingHandshakes.empty()) return;
        // Tested before the time check, so it is repeated while the host waits out its 10 s.
        if (gOnlineStatusText.find(kDebugRefusal) != std::string::npos)
            FailOnlineTest("Client rejection leaked into the host waiting room");
        if (OnlineTestSinceStart() >= kRefusalHostWaitMs)
            PassOnlineTest("normal host rejected debug client before lobby admission");
        return;
    }
    if (gOnlineLocal.connected) FailOnlineTest("Debug client entered a normal room");
    if (gRefusalSeen) PassOnlineTest("debug client received the normal-server rejection reason");
}

} // namespace

// The host's own roster entry uses up the limit of 1, so the first client is already one too many.
const OnlineTestScenario kOnlineTestCapacity{"capacity", CapacitySetUp, CapacityPump, nullptr, nullptr, CapacityClose, false};
const OnlineTestScenario kOnlineTestVersionMismatch{"version-mismatch", nullptr, VersionPump, nullptr, nullptr,
                                                    VersionClose, false};
const OnlineTestScenario kOnlineTestDebugBlock{"debug-block", nullptr, DebugPump, nullptr, nullptr, DebugClose, false};
