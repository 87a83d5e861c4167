// libFuzzer target for the motion messages: the host's OwnerMotion handler
// (kind 12) and a client's BotRoster handler (kind 15), without a race: three
// player slots with bare body objects and a roster of one host, one client
// and one bot, a running race of id 5, one installed car "car0".
//
// Input: the first byte picks the handler (even OwnerMotion from player 7,
// odd BotRoster); the rest is the payload after the header.
//
// What must hold: a refusal carries one of the handlers' messages; an
// accepted OwnerMotion stores a motion only for the sender's own body, with
// its position, speed and spin inside the limits, a unit orientation and no
// pending impulse or correction; the bot change sequence only grows by one.
//
//   build/fuzz/fuzz/owner_motion_fuzz corpus/
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "objects/world_object.h"
#include "online/car_motion.h"
#include "online/online_state.h"
#include "online/owner_motion.h"
#include "physics/player_slots.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool IsRefusal(std::string_view m) {
    static const char* const kPrefixes[] = {
        "Truncated network packet", "Unexpected network payload", "Invalid network number at byte ",
        "Invalid network string", "Invalid network text", "Invalid skin", "Missing car: ", "Invalid orientation",
        "Car position out of range", "Car speed out of range", "Car spin out of range",
        "Invalid bot roster update", "Cannot remove a human", "Invalid bot slot", "Cannot create replicated bot"};
    for (const char* prefix : kPrefixes)
        if (m.rfind(prefix, 0) == 0) return true;
    return false;
}

WORLD_OBJECT gBodies[3];

bool Within(const VECTOR3& v, float limit) {
    return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}
bool IsZero(const VECTOR3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

void ResetRoom() {
    ClearOnlineSessionState();
    gOnlineSessionActive = true;
    gOnlineRaceId = 5;
    gInOnlineRace = gOnlineRaceLoaded = gOnlineRaceRunning = true;
    gRoster.resize(3);
    const uint32_t ids[3] = {0, 7, 0x40000002u};
    for (int i = 0; i < 3; i++) {
        gRoster[size_t(i)].playerId = ids[i];
        gRoster[size_t(i)].carFolder = "car0";
        gRoster[size_t(i)].bot = i == 2;
        gBodies[i] = WORLD_OBJECT{};
        gBodies[i].id = 100 + i;
        gPlayerSlots[i].type = PLAYER_REMOTE;
        gPlayerSlots[i].index = i;
        gPlayerSlots[i].body = &gBodies[i];
    }
    gOnlinePeers = {{11, 7}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AllocateCarInfo(1);
    InitCarInfoDefaults(1);
    gCarCatalogue = {"cars\\car0\\parameters.txt"};
    gCarInstalled.assign(1, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ResetRoom();
    const bool botRoster = data[0] % 2 != 0;
    gOnlineIsHost = !botRoster;
    std::vector<uint8_t> message = BeginOnlineMessage(botRoster ? MSG_BOT_ROSTER : MSG_OWNER_MOTION).Bytes();
    message.insert(message.end(), data + 1, data + size);
    PacketReader reader(message);
    ReadOnlineHeader(reader);
    try {
        if (botRoster) ReceiveBotRoster(reader);
        else ReceiveOwnerMotion(11, 7, reader);
    } catch (const std::runtime_error& error) {
        Check(IsRefusal(error.what()));
        return 0;
    }
    if (botRoster) {
        Check(gOnlineBotChangeSeq <= 1);
        Check(gRoster.size() == 3);   // no race to add a bot to
        return 0;
    }
    for (const auto& [id, record] : gOnlineRemoteMotion) {
        Check(id == 101);
        const CarMotion& m = record.motion;
        Check(Within(m.position, kOnlinePositionLimit) && Within(m.velocity, kOnlineSpeedLimit) &&
              Within(m.angularVelocity, kOnlineSpinLimit));
        Check(IsZero(m.pendingImpulse) && IsZero(m.pendingAngImpulse) && IsZero(m.pendingCorrection));
        const QUAT& q = m.orientation;
        Check(std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) < 1e-4f);
        Check(record.delay == 0);
    }
    return 0;
}
