/*
 * Writes and parses the datagrams of LAN discovery. Queries and replies share one header, and each
 * parser checks it again from the first byte, so a caller can read the header to learn the kind
 * and then pass the same bytes on. Writer and reader must keep the same field order. Parse
 * failures are raised as exceptions, so no half-read description is returned.
 */
#include "online/lan_datagram.h"

#include <stdexcept>

#include "online/packet_codec.h"

std::string SanitizeLanText(const std::string& text, size_t limit) {
    std::string clean = text.substr(0, limit);
    for (char& c : clean) {
        const uint8_t byte = uint8_t(c);
        if (byte < 32 || byte == 127) c = ' ';
        else if (byte > 127) c = '?';
    }
    return clean;
}

namespace {

PacketWriter Header(uint32_t kind, uint32_t token) {
    PacketWriter writer;
    writer.PutU32(kLanMagic);
    writer.PutU32(kLanFormatVersion);
    writer.PutU32(kOnlineProtocolVersion);
    writer.PutU32(kind);
    writer.PutU32(token);
    return writer;
}

LanHeader ReadHeader(PacketReader& reader) {
    if (reader.Length() > int32_t(kLanDatagramLimit)) throw std::runtime_error("Network packet too large");
    const uint32_t magic = reader.ReadU32();
    const uint32_t format = reader.ReadU32();
    const uint32_t protocol = reader.ReadU32();
    // The kind and token are read only after all three match, as another version may lay them out
    // differently. The kind itself is left for the caller to judge.
    if (magic != kLanMagic || format != kLanFormatVersion || protocol != kOnlineProtocolVersion)
        throw std::runtime_error("Incompatible LAN discovery datagram");
    LanHeader header;
    header.kind = reader.ReadU32();
    header.token = reader.ReadU32();
    return header;
}

} // namespace

std::vector<uint8_t> WriteLanQuery(uint32_t token) { return Header(LAN_QUERY, token).Bytes(); }

std::vector<uint8_t> WriteLanReply(uint32_t token, const LanGameInfo& info) {
    PacketWriter writer = Header(LAN_REPLY, token);
    // Low half first: id 0x0000000200000001 goes out as 1, then 2.
    writer.PutU32(uint32_t(info.hostId));
    writer.PutU32(uint32_t(info.hostId >> 32));
    // The four limits add up to 256 bytes; with the header (20), id (8), counts (8) and flags (2)
    // that is 294 of the 512 allowed, before what PutString adds.
    writer.PutString(SanitizeLanText(info.hostName, kLanHostNameLimit));
    writer.PutString(SanitizeLanText(info.track, kLanTrackLimit));
    writer.PutString(SanitizeLanText(info.mode, kLanModeLimit));
    writer.PutString(SanitizeLanText(info.gameVersion, kLanVersionLimit));
    writer.PutU32(info.players);
    writer.PutU32(info.maxPlayers);
    writer.PutU8(info.inRace ? 1 : 0);
    writer.PutU8(info.joinable ? 1 : 0);
    return writer.Bytes();
}

LanHeader ReadLanHeader(const uint8_t* bytes, size_t size) {
    PacketReader reader(bytes, size);
    return ReadHeader(reader);
}

void ReadLanQuery(const uint8_t* bytes, size_t size) {
    PacketReader reader(bytes, size);
    ReadHeader(reader);
    reader.ExpectEnd();
}

LanGameInfo ReadLanReply(const uint8_t* bytes, size_t size) {
    PacketReader reader(bytes, size);
    ReadHeader(reader);
    LanGameInfo info;
    const uint32_t low = reader.ReadU32();
    const uint32_t high = reader.ReadU32();
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    info.hostId = uint64_t(low) | (uint64_t(high) << 32);
    info.hostName = reader.ReadString(kLanHostNameLimit);
    info.track = reader.ReadString(kLanTrackLimit);
    info.mode = reader.ReadString(kLanModeLimit);
    info.gameVersion = reader.ReadString(kLanVersionLimit);
    info.players = reader.ReadU32();
    info.maxPlayers = reader.ReadU32();
    const uint8_t inRace = reader.ReadU8();
    const uint8_t joinable = reader.ReadU8();
    reader.ExpectEnd();
    // An empty game version and 0 players are accepted. The flags are still raw bytes here, so a 2
    // is refused rather than read as true.
    if (info.hostName.empty() || info.track.empty() || info.mode.empty() || info.maxPlayers < 1 ||
        info.maxPlayers > 16 || info.players > info.maxPlayers || inRace > 1 || joinable > 1)
        throw std::runtime_error("Invalid LAN reply");
    info.inRace = inRace == 1;
    info.joinable = joinable == 1;
    return info;
}
