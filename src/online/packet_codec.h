// The byte writer and the bounds-checked reader of every online message, the
// 9-byte message header, the two ways a message leaves this peer, the wire form
// of a RosterEntry and the payloads of the simple message kinds. Everything is
// little-endian without padding; every refusal throws std::runtime_error with
// the text the peer is then closed with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "online/online_state.h"

constexpr uint32_t kOnlineMagic = 0x4E52544Bu;       // "KTRN" as bytes
constexpr uint32_t kOnlineProtocolVersion = 17;
constexpr const char* kOnlineGameVersion = "0.9.4";
constexpr size_t kOnlineMessageLimit = 131072;        // largest message a peer sends or takes
constexpr size_t kNetworkStringLimit = 4096;          // longest string a writer puts
constexpr size_t kOnlineHeaderSize = 9;
constexpr size_t kDigestLength = 64;
constexpr uint32_t kRosterNameLimit = 15;
constexpr uint32_t kRosterCarFolderLimit = 120;
constexpr int32_t kRosterSkinLimit = 1024;

enum OnlineMessageType : uint8_t {
    MSG_HELLO = 1,
    MSG_WELCOME = 2,
    MSG_ROOM_STATE = 3,
    MSG_READY = 4,
    MSG_START_RACE = 5,
    MSG_LOADED = 6,
    MSG_RACE_RUNNING = 7,
    MSG_CONTROLS = 8,
    MSG_SNAPSHOT = 9,
    MSG_END_RACE = 10,
    MSG_CAR_CHOICE = 11,
    MSG_OWNER_MOTION = 12,
    MSG_LEAVE_RACE = 13,
    MSG_PICKUP_REQUEST = 14,
    MSG_BOT_ROSTER = 15,
    MSG_NEXT_ROUND = 16,
    MSG_CONTINUE_CHAMPIONSHIP = 17,
};

class PacketWriter {
public:
    void PutU8(uint8_t value) { bytes_.push_back(value); }
    void PutU32(uint32_t value);
    void PutI32(int32_t value) { PutU32(uint32_t(value)); }
    void PutF32(float value);
    // Throws "Network string too long" above 4096 bytes, before appending anything.
    void PutString(const std::string& text);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// A cursor over one received message (the header included); it does not own the bytes.
class PacketReader {
public:
    PacketReader(const uint8_t* bytes, size_t length);
    explicit PacketReader(const std::vector<uint8_t>& bytes) : PacketReader(bytes.data(), bytes.size()) {}

    uint8_t ReadU8();                          // "Truncated network packet"
    uint32_t ReadU32();
    int32_t ReadI32() { return int32_t(ReadU32()); }
    float ReadF32();                           // "Invalid network number at byte <offset>"
    std::string ReadString(uint32_t maximum);  // "Invalid network string" / "Invalid network text"
    void ExpectEnd() const;                    // "Unexpected network payload"

    int32_t Position() const { return position_; }
    int32_t Length() const { return length_; }
    const uint8_t* Data() const { return bytes_; }

private:
    const uint8_t* bytes_;
    int32_t length_;
    int32_t position_ = 0;
};

// --- Header and sending -------------------------------------------------------------------
PacketWriter BeginOnlineMessage(uint8_t kind);
// Checks magic and version ("Incompatible Kestrune protocol") and returns the kind.
uint8_t ReadOnlineHeader(PacketReader& reader);
// Sends on one transport connection; a reliable message that cannot be sent
// (too large, refused by the transport) closes that connection with "Network
// send queue is full or connection closed". Unreliable failures are ignored.
// True when the message was taken.
bool SendOnlineMessage(NetConnection connection, const PacketWriter& writer, bool reliable);
// SendOnlineMessage to every admitted peer (gOnlinePeers), in handle order.
void BroadcastOnlineMessage(const PacketWriter& writer, bool reliable);

// --- Roster entries -----------------------------------------------------------------------
void WriteRosterEntry(PacketWriter& writer, const RosterEntry& entry);
// Refuses a skin above 1024 ("Invalid skin") and a car that is not installed
// ("Missing car: <folder>").
RosterEntry ReadRosterEntry(PacketReader& reader);

// --- Simple payloads ----------------------------------------------------------------------
// Writers return the whole message; readers take a reader positioned after the
// header and end with ExpectEnd.
struct HelloMessage {
    std::string version;
    RosterEntry entry;
    std::string carDigest;
    uint8_t debugMode = 0;
};
struct WelcomeMessage {
    std::string version;
    uint32_t playerId = 0;
    uint8_t debugMode = 0;
};
struct StartRaceMessage {
    uint32_t raceId = 0;
    uint32_t raceSeed = 0;
    std::string trackDigest;
    std::vector<std::string> carDigests;   // one per roster entry
};
struct RaceDigestMessage {                 // Loaded
    uint32_t raceId = 0;
    std::string trackDigest;
};
struct ControlsMessage {
    uint32_t raceId = 0;
    uint32_t sequence = 0;
    int32_t steer = 0;
    int32_t throttle = 0;
    uint32_t buttons = 0;
    uint32_t firePresses = 0;
    uint32_t repositionPresses = 0;
    uint32_t hornPresses = 0;
};
struct CarChoiceMessage {
    RosterEntry entry;
    std::string carDigest;
};
struct LeaveRaceMessage {
    uint32_t raceId = 0;
    bool hasPlayer = false;                // the host's form names the leaver
    uint32_t playerId = 0;
};
struct PickupRequestMessage {
    uint32_t raceId = 0;
    uint32_t pickupType = 0;               // 0..10
    uint32_t amount = 0;                   // 1..99
};
struct NextRoundMessage {
    uint32_t round = 0;
    uint32_t raceId = 0;
    uint32_t raceSeed = 0;
    std::string trackDigest;               // empty on the message that ends the championship
    std::vector<uint32_t> points;          // per roster entry
    std::vector<std::string> carFolders;   // per roster entry
};

constexpr uint32_t kControlButtonMask = 0x10u | 0x40u | 0x80u;
constexpr uint32_t kPickupTypeMax = 10;
constexpr uint32_t kPickupAmountMax = 99;

PacketWriter WriteHelloMessage(const HelloMessage& message);
PacketWriter WriteWelcomeMessage(const WelcomeMessage& message);
PacketWriter WriteReadyMessage(bool ready);
PacketWriter WriteStartRaceMessage(const StartRaceMessage& message);
PacketWriter WriteLoadedMessage(const RaceDigestMessage& message);
PacketWriter WriteRaceRunningMessage(uint32_t raceId);
PacketWriter WriteControlsMessage(const ControlsMessage& message);
PacketWriter WriteEndRaceMessage();
PacketWriter WriteCarChoiceMessage(const CarChoiceMessage& message);
PacketWriter WriteLeaveRaceMessage(const LeaveRaceMessage& message);
PacketWriter WritePickupRequestMessage(const PickupRequestMessage& message);
PacketWriter WriteNextRoundMessage(const NextRoundMessage& message);
PacketWriter WriteContinueChampionshipMessage(uint32_t raceId);

bool ReadReadyMessage(PacketReader& reader);
RaceDigestMessage ReadLoadedMessage(PacketReader& reader);
uint32_t ReadRaceRunningMessage(PacketReader& reader);
// Steer or throttle outside -127..127 or another button bit: "Invalid controls".
ControlsMessage ReadControlsMessage(PacketReader& reader);
void ReadEndRaceMessage(PacketReader& reader);
CarChoiceMessage ReadCarChoiceMessage(PacketReader& reader);
// The client's form (race id) or the host's (race id, leaver).
LeaveRaceMessage ReadLeaveRaceMessage(PacketReader& reader, bool hostForm);
// Type above 10 or amount outside 1..99: "Invalid pickup request".
PickupRequestMessage ReadPickupRequestMessage(PacketReader& reader);
uint32_t ReadContinueChampionshipMessage(PacketReader& reader);
// The race seed of a StartRace or NextRound: the tick count's low 32 bits
// exclusive-or the race id times 0x9E3779B9.
uint32_t MakeOnlineRaceSeed(uint64_t tickMs, uint32_t raceId);

// --- Battle Tag star notices --------------------------------------------------------------
struct StarNotice {
    int32_t holder = -2;   // -2 nobody, -1 the star lies free, else the holder's player id
    uint64_t until = 0;
    std::string text;

    void Reset();
    void Show(int32_t newHolder, const std::string& newText, uint64_t nowMs);
    bool IsActive(uint64_t nowMs) const;
};
extern StarNotice gStarNotice;
