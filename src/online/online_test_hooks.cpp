// The small hooks of the scripted online run inside the product code: the
// counters and positions taken when a race has loaded (and the collision
// cone of KESTRUNE_TEST_PROPS), the version a Hello announces, and the
// client's scripted steering wave and single fire press whose first Controls
// message is held back.
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "objects/world_object.h"
#include "online/car_motion.h"
#include "online/owner_motion.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_default.h"
#include "online/packet_codec.h"
#include "online/remote_smoothing.h"
#include "physics/car_controls.h"
#include "physics/player_slots.h"

namespace {

constexpr int32_t kConeObjectType = 59;
constexpr float kConeAhead = 130.0f;
constexpr uint64_t kSteerWaveFromMs = 8000;
constexpr uint64_t kSteerWaveToMs = 13000;
constexpr uint64_t kFirePressMs = 7000;

bool gFireMessageHeld = false;  // the Controls message of the press was held back

PLAYER_SLOT* RosterSlot(size_t index) {
    if (index >= size_t(PLAYER_SLOT_COUNT)) return nullptr;
    PLAYER_SLOT* slot = &gPlayerSlots[index];
    return slot->type != PLAYER_NONE && slot->body ? slot : nullptr;
}

void PlaceCone() {
    const PLAYER_SLOT* second = RosterSlot(gRoster.size() > 1 ? 1 : 0);
    if (!second) throw std::runtime_error("Collision fixture could not create cone");
    const RIGID_BODY& body = second->body->body;
    VECTOR3 at = body.pos;
    at.x += kConeAhead * body.matrix.m[0][2];
    at.y += kConeAhead * body.matrix.m[1][2];
    at.z += kConeAhead * body.matrix.m[2][2];
    WORLD_OBJECT* cone = CreateObject(&at, &body.matrix, kConeObjectType, nullptr);
    if (!cone) throw std::runtime_error("Collision fixture could not create cone");
    cone->id = kOnlineTestPropId;
    if (gOnlineIsHost)
        if (PLAYER_SLOT* own = GetOnlineLocalSlot()) own->readControls = ReadOnlineLocalControls;
}

} // namespace

void NoteOnlineTestRaceLoaded() {
    if (!IsOnlineTestRun()) return;
    gOnlineTestRaceCount++;
    gOnlineTestLoadMs = OnlineNowMs();
    gOnlineTestRace = {};
    gOnlineTestSnapshots = 0;
    gOnlineTestStepCount = gOnlineTestContactSteps = gOnlineTestCarContacts = gOnlineTestPropResponses = 0;
    gOnlineTestCarParked = false;
    gFireMessageHeld = false;
    for (size_t i = 0; i < gRoster.size() && i < size_t(kOnlineTestSlots); i++)
        if (const PLAYER_SLOT* slot = RosterSlot(i)) gOnlineTestRace.startPositions[i] = slot->body->body.pos;
    gOnlineTestRace.remoteSlot = gRoster.size() > 1 ? 1 : 0;
    gOnlineTestRace.remoteStart = gOnlineTestRace.startPositions[gOnlineTestRace.remoteSlot];
    if (std::getenv("KESTRUNE_TEST_PROPS")) PlaceCone();
    const OnlineTestScenario* scenario = CurrentOnlineTestScenario();
    if (scenario && scenario->loaded) scenario->loaded();
}

const char* OnlineTestHelloVersion() {
    return gOnlineTestScenario == "version-mismatch" && !IsOnlineTestHost() ? "0.0.0-test" : kOnlineGameVersion;
}

void AdjustOnlineTestControls(int8_t& steer, uint16_t& buttons) {
    if (!IsOnlineTestRun() || gOnlineIsHost) return;
    // With the collision fixture these times run on its clock, so that the
    // wave starts after the cone, however long the countdown took.
    const uint64_t since = OnlineTestFixtureClock(OnlineNowMs() - gOnlineTestLoadMs);
    if (since >= kSteerWaveFromMs && since <= kSteerWaveToMs)
        steer = int8_t(std::sin(double(since - kSteerWaveFromMs) * 0.002) * 127.0 * 0.35);
    if (since > kFirePressMs && !gOnlineTestRace.firePressed) {
        gOnlineTestRace.firePressed = true;
        buttons = uint16_t(buttons | CONTROL_FIRE);
    }
}

bool DropOnlineTestControls(uint32_t firePresses) {
    if (!IsOnlineTestRun() || gOnlineIsHost || gFireMessageHeld || firePresses == 0) return false;
    gFireMessageHeld = true;
    gOnlineTestRace.fireControlsDropped = true;
    return true;
}
