/*
 * Turns online messages into bytes and back. A writer starts with the common header and appends
 * fields; on arrival ReadOnlineHeader consumes that header and returns the kind, and the matching
 * reader takes the fields in the same order and checks that nothing is left. No field names or
 * types go over the wire, so a changed writer needs the same change in its reader. Finished
 * messages leave through SendOnlineMessage, singly or once per peer. The file also derives race
 * seeds and times the star notice.
 */
#include "online/packet_codec.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "online/car_folders.h"
#include "online/net_transport.h"

namespace {

[[noreturn]] void Refuse(const char* text) { throw std::runtime_error(text); }

// A digest travels as an ordinary length-prefixed string. kDigestLength is the most the reader
// accepts, not a required length.
void PutDigest(PacketWriter& writer, const std::string& digest) { writer.PutString(digest); }
std::string ReadDigest(PacketReader& reader) { return reader.ReadString(uint32_t(kDigestLength)); }

} // namespace

// --- Writer -------------------------------------------------------------------------------

void PacketWriter::PutU32(uint32_t value) {
    // Lowest byte first, whatever the machine's own byte order: 17 becomes 11 00 00 00 in hex.
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(uint8_t(value >> shift));
}

void PacketWriter::PutF32(float value) {
    uint32_t bits;
    // Copies the bit pattern; a cast would convert the number and lose its fraction.
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(bits);
}

void PacketWriter::PutString(const std::string& text) {
    if (text.size() > kNetworkStringLimit) Refuse("Network string too long");
    // The length goes first and no terminator follows: "ab" becomes 02 00 00 00 61 62 in hex.
    PutU32(uint32_t(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

// --- Reader -------------------------------------------------------------------------------

PacketReader::PacketReader(const uint8_t* bytes, size_t length)
    : bytes_(bytes), length_(length > size_t(INT32_MAX) ? INT32_MAX : int32_t(length)) {}

uint8_t PacketReader::ReadU8() {
    // The integer and float reads all come down to this check, so they cannot run past the end.
    // ReadString makes its own check for the block it copies.
    if (position_ >= length_) Refuse("Truncated network packet");
    return bytes_[position_++];
}

uint32_t PacketReader::ReadU32() {
    uint32_t value = 0;
    // Each byte is widened before the shift, since a shift by 24 needs all 32 bits. A packet that
    // ends within the four bytes throws from ReadU8.
    for (int shift = 0; shift < 32; shift += 8) value |= uint32_t(ReadU8()) << shift;
    return value;
}

float PacketReader::ReadF32() {
    // Kept because ReadU32 moves the position, and the error has to name the byte where the number
    // began.
    const int32_t start = position_;
    const uint32_t bits = ReadU32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // The finite test is needed beside the range test: NaN compares false with everything and
    // would pass the second one alone.
    if (!std::isfinite(value) || std::fabs(value) > 1e9f)
        throw std::runtime_error("Invalid network number at byte " + std::to_string(start));
    return value;
}

std::string PacketReader::ReadString(uint32_t maximum) {
    const uint32_t size = ReadU32();
    // Compares with the bytes that remain instead of adding the size to the position, so a huge
    // size cannot overflow. At position 12 of 20, a size of 8 passes and 9 is refused. This comes
    // before the string is allocated.
    if (size > maximum || size > uint32_t(length_ - position_)) Refuse("Invalid network string");
    std::string text(reinterpret_cast<const char*>(bytes_ + position_), size);
    position_ += int32_t(size);
    // Only printable ASCII passes; line feeds, tabs and accented letters are refused.
    for (char c : text)
        if (uint8_t(c) < 32 || uint8_t(c) > 126) Refuse("Invalid network text");
    return text;
}

void PacketReader::ExpectEnd() const {
    // Catches a message longer than its kind allows; one that is too short has already failed in a
    // read.
    if (position_ != length_) Refuse("Unexpected network payload");
}

// --- Header and sending -------------------------------------------------------------------

PacketWriter BeginOnlineMessage(uint8_t kind) {
    // Magic, version and kind take 4 + 4 + 1 bytes, which is kOnlineHeaderSize.
    PacketWriter writer;
    writer.PutU32(kOnlineMagic);
    writer.PutU32(kOnlineProtocolVersion);
    writer.PutU8(kind);
    return writer;
}

uint8_t ReadOnlineHeader(PacketReader& reader) {
    const uint32_t magic = reader.ReadU32();
    const uint32_t version = reader.ReadU32();
    // Both numbers are read before either is compared, so a packet under eight bytes is reported
    // as truncated, not as incompatible.
    if (magic != kOnlineMagic || version != kOnlineProtocolVersion) Refuse("Incompatible Kestrune protocol");
    return reader.ReadU8();
}

bool SendOnlineMessage(NetConnection connection, const PacketWriter& writer, bool reliable) {
    // With no test link and no open transport the result is false at once, and even a reliable
    // message closes nothing.
    if (!gNetTestLink && (!gNetTransport || !gNetTransport->IsOpen())) return false;
    // A message of exactly kOnlineMessageLimit bytes is still sent. When a test link is set, it
    // takes the place of the transport.
    bool sent = writer.Size() <= kOnlineMessageLimit;
    if (sent && gNetTestLink)
        sent = gNetTestLink->Send(connection, writer.Bytes().data(), writer.Size(), reliable);
    else if (sent)
        sent = gNetTransport->Send(connection, writer.Bytes().data(), writer.Size(), reliable);
    // A lost reliable message would leave the peer out of step with no later repair, so the
    // connection is given up. Unreliable kinds are replaced by the next one sent.
    if (!sent && reliable) CloseNetConnection(connection, "Network send queue is full or connection closed");
    return sent;
}

void BroadcastOnlineMessage(const PacketWriter& writer, bool reliable) {
    // The handles are copied first because a failed reliable send closes its connection, and a
    // change to gOnlinePeers during the loop could invalidate the iterator.
    std::vector<NetConnection> connections;
    for (const auto& [connection, playerId] : gOnlinePeers) connections.push_back(connection);
    for (NetConnection connection : connections) SendOnlineMessage(connection, writer, reliable);
}

// --- Roster entries -----------------------------------------------------------------------

void WriteRosterEntry(PacketWriter& writer, const RosterEntry& entry) {
    // Shared by the Hello, CarChoice and BotRoster messages, so a change to these fields or their
    // order alters all three and must be matched in ReadRosterEntry.
    writer.PutU32(entry.playerId);
    writer.PutString(entry.name);
    writer.PutString(entry.carFolder);
    writer.PutI32(entry.skin);
    writer.PutU8(entry.ready ? 1 : 0);
    writer.PutU8(entry.loaded ? 1 : 0);
    writer.PutU8(entry.bot ? 1 : 0);
}

RosterEntry ReadRosterEntry(PacketReader& reader) {
    RosterEntry entry;
    entry.playerId = reader.ReadU32();
    entry.name = reader.ReadString(kRosterNameLimit);
    entry.carFolder = reader.ReadString(kRosterCarFolderLimit);
    entry.skin = reader.ReadI32();
    if (entry.skin > kRosterSkinLimit) Refuse("Invalid skin");
    entry.ready = reader.ReadU8() != 0;
    entry.loaded = reader.ReadU8() != 0;
    entry.bot = reader.ReadU8() != 0;
    // The result is unused; the call is made for the exception it throws when the car is not
    // installed.
    FindCarByFolderName(entry.carFolder);
    return entry;
}

// --- Simple payloads ----------------------------------------------------------------------

PacketWriter WriteHelloMessage(const HelloMessage& message) {
    PacketWriter writer = BeginOnlineMessage(MSG_HELLO);
    writer.PutString(message.version);
    WriteRosterEntry(writer, message.entry);
    PutDigest(writer, message.carDigest);
    writer.PutU8(message.debugMode);
    return writer;
}

PacketWriter WriteWelcomeMessage(const WelcomeMessage& message) {
    PacketWriter writer = BeginOnlineMessage(MSG_WELCOME);
    writer.PutString(message.version);
    writer.PutU32(message.playerId);
    writer.PutU8(message.debugMode);
    return writer;
}

PacketWriter WriteReadyMessage(bool ready) {
    PacketWriter writer = BeginOnlineMessage(MSG_READY);
    writer.PutU8(ready ? 1 : 0);
    return writer;
}

PacketWriter WriteStartRaceMessage(const StartRaceMessage& message) {
    PacketWriter writer = BeginOnlineMessage(MSG_START_RACE);
    writer.PutU32(message.raceId);
    writer.PutU32(message.raceSeed);
    PutDigest(writer, message.trackDigest);
    // The count goes ahead of the digests, so the receiver can tell how many follow.
    writer.PutU32(uint32_t(message.carDigests.size()));
    for (const std::string& digest : message.carDigests) PutDigest(writer, digest);
    return writer;
}

PacketWriter WriteLoadedMessage(const RaceDigestMessage& message) {
    PacketWriter writer = BeginOnlineMessage(MSG_LOADED);
    writer.PutU32(message.raceId);
    PutDigest(writer, message.trackDigest);
    return writer;
}

PacketWriter WriteRaceRunningMessage(uint32_t raceId) {
    PacketWriter writer = BeginOnlineMessage(MSG_RACE_RUNNING);
    writer.PutU32(raceId);
    return writer;
}

PacketWriter WriteControlsMessage(const ControlsMessage& message) {
    PacketWriter writer = BeginOnlineMessage(MSG_CONTROLS);
    writer.PutU32(message.raceId);
    writer.PutU32(message.sequence);
    writer.PutI32(message.steer);
    writer.PutI32(message.throttle);
    writer.PutU32(message.buttons);
    writer.PutU32(message.firePresses);
    writer.PutU32(message.repositionPresses);
    writer.PutU32(message.hornPresses);
    return writer;
}

// The header alone is the message; the kind byte says everything.
PacketWriter WriteEndRaceMessage() { return BeginOnlineMessage(MSG_END_RACE); }

PacketWriter WriteCarChoiceMessage(const CarChoiceMessage& message) {
    PacketWriter writer = BeginOnlineMessage(MSG_CAR_CHOICE);
    WriteRosterEntry(writer, message.entry);
    PutDigest(writer, message.carDigest);
    return writer;
}

PacketWriter WriteLeaveRaceMessage(const LeaveRaceMessage& message) {
    PacketWriter writer = BeginOnlineMessage(MSG_LEAVE_RACE);
    writer.PutU32(message.raceId);
    // No flag on the wire tells the two forms apart, so the reader has to be told which one to
    // expect.
    if (message.hasPlayer) writer.PutU32(message.playerId);
    return writer;
}

PacketWriter WritePickupRequestMessage(const PickupRequestMessage& message) {
    PacketWriter writer = BeginOnlineMessage(MSG_PICKUP_REQUEST);
    writer.PutU32(message.raceId);
    writer.PutU32(message.pickupType);
    writer.PutU32(message.amount);
    return writer;
}

PacketWriter WriteNextRoundMessage(const NextRoundMessage& message) {
    PacketWriter writer = BeginOnlineMessage(MSG_NEXT_ROUND);
    writer.PutU32(message.round);
    writer.PutU32(message.raceId);
    writer.PutU32(message.raceSeed);
    PutDigest(writer, message.trackDigest);
    // Neither list is preceded by a count, unlike the digests of StartRace, so the receiver must
    // already know the number of roster entries. Both lists need one element per entry, in roster
    // order.
    for (uint32_t points : message.points) writer.PutU32(points);
    for (const std::string& folder : message.carFolders) writer.PutString(folder);
    return writer;
}

PacketWriter WriteContinueChampionshipMessage(uint32_t raceId) {
    PacketWriter writer = BeginOnlineMessage(MSG_CONTINUE_CHAMPIONSHIP);
    writer.PutU32(raceId);
    return writer;
}

bool ReadReadyMessage(PacketReader& reader) {
    const bool ready = reader.ReadU8() != 0;
    reader.ExpectEnd();
    return ready;
}

RaceDigestMessage ReadLoadedMessage(PacketReader& reader) {
    RaceDigestMessage message;
    message.raceId = reader.ReadU32();
    message.trackDigest = ReadDigest(reader);
    reader.ExpectEnd();
    return message;
}

uint32_t ReadRaceRunningMessage(PacketReader& reader) {
    const uint32_t raceId = reader.ReadU32();
    reader.ExpectEnd();
    return raceId;
}

ControlsMessage ReadControlsMessage(PacketReader& reader) {
    ControlsMessage message;
    message.raceId = reader.ReadU32();
    message.sequence = reader.ReadU32();
    message.steer = reader.ReadI32();
    message.throttle = reader.ReadI32();
    message.buttons = reader.ReadU32();
    message.firePresses = reader.ReadU32();
    message.repositionPresses = reader.ReadU32();
    message.hornPresses = reader.ReadU32();
    reader.ExpectEnd();
    // Checked once the whole message is read, so a wrong length is reported before a wrong value.
    // Button bits 0x50 pass, being 0x10 and 0x40 together, while 0x01 is refused.
    if (message.steer < -127 || message.steer > 127 || message.throttle < -127 || message.throttle > 127 ||
        (message.buttons & ~kControlButtonMask) != 0)
        Refuse("Invalid controls");
    return message;
}

void ReadEndRaceMessage(PacketReader& reader) { reader.ExpectEnd(); }

CarChoiceMessage ReadCarChoiceMessage(PacketReader& reader) {
    CarChoiceMessage message;
    message.entry = ReadRosterEntry(reader);
    message.carDigest = ReadDigest(reader);
    reader.ExpectEnd();
    return message;
}

LeaveRaceMessage ReadLeaveRaceMessage(PacketReader& reader, bool hostForm) {
    LeaveRaceMessage message;
    message.raceId = reader.ReadU32();
    // Set from the caller's argument, not from the message. The wrong form fails either way: a
    // missing player id is a truncated packet, an extra one an unexpected payload.
    message.hasPlayer = hostForm;
    if (hostForm) message.playerId = reader.ReadU32();
    reader.ExpectEnd();
    return message;
}

PickupRequestMessage ReadPickupRequestMessage(PacketReader& reader) {
    PickupRequestMessage message;
    message.raceId = reader.ReadU32();
    message.pickupType = reader.ReadU32();
    message.amount = reader.ReadU32();
    reader.ExpectEnd();
    // An amount of zero is refused as well, so a request that passes asks for at least one.
    if (message.pickupType > kPickupTypeMax || message.amount < 1 || message.amount > kPickupAmountMax)
        Refuse("Invalid pickup request");
    return message;
}

uint32_t ReadContinueChampionshipMessage(PacketReader& reader) {
    const uint32_t raceId = reader.ReadU32();
    reader.ExpectEnd();
    return raceId;
}

// The product wraps at 32 bits: race id 2 gives 0x3C6EF372. The multiplier is odd, so different
// race ids at the same tick always give different seeds.
uint32_t MakeOnlineRaceSeed(uint64_t tickMs, uint32_t raceId) { return uint32_t(tickMs) ^ (raceId * 0x9E3779B9u); }

// --- Star notices -------------------------------------------------------------------------

StarNotice gStarNotice;

void StarNotice::Reset() {
    // Back to the value for nobody, so the next Show with a real holder or a free star counts as a
    // change.
    holder = -2;
    until = 0;
    text.clear();
}

void StarNotice::Show(int32_t newHolder, const std::string& newText, uint64_t nowMs) {
    // Repeating the same holder changes neither text nor deadline, so calling this every frame
    // does not keep the notice up. Shown at 10000 ms, a holder's notice is active at 12999 and
    // gone at 13000.
    if (newHolder == holder) return;
    holder = newHolder;
    text = newText;
    until = nowMs + 3000;
}

bool StarNotice::IsActive(uint64_t nowMs) const {
    // The notice of a free star ignores the deadline and stays until the holder changes or Reset
    // is called.
    if (holder == -1) return true;
    return holder >= 0 && nowMs < until;
}
