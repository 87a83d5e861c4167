// The LAN discovery datagram (UDP port 1998): a 20-byte header ("KTLN", LAN
// format 1, protocol 17, kind, token), a query being the header alone and a
// reply adding the room's description. At most 512 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t kLanPort = 1998;
constexpr uint32_t kLanMagic = 0x4E4C544Bu;   // "KTLN" as bytes
constexpr uint32_t kLanFormatVersion = 1;
constexpr uint32_t LAN_QUERY = 1;
constexpr uint32_t LAN_REPLY = 2;
constexpr size_t kLanHeaderSize = 20;
constexpr size_t kLanDatagramLimit = 512;
constexpr uint32_t kLanHostNameLimit = 64;
constexpr uint32_t kLanTrackLimit = 128;
constexpr uint32_t kLanModeLimit = 32;
constexpr uint32_t kLanVersionLimit = 32;

struct LanGameInfo {
    uint64_t hostId = 0;
    std::string address;    // searching side: the sender's dotted IPv4 address
    std::string hostName;
    std::string track;
    std::string mode;
    std::string gameVersion;
    uint32_t players = 0;
    uint32_t maxPlayers = 0;
    bool inRace = false;
    bool joinable = false;
};

struct LanHeader {
    uint32_t kind = 0;
    uint32_t token = 0;
};

// Cut to the limit; every byte outside 32..126 becomes '?' (a searcher
// refuses anything else, so an accented track name would hide the room).
std::string SanitizeLanText(const std::string& text, size_t limit);

std::vector<uint8_t> WriteLanQuery(uint32_t token);
// The strings are sanitized to their limits.
std::vector<uint8_t> WriteLanReply(uint32_t token, const LanGameInfo& info);

// Throws on a wrong magic, format or protocol version ("Incompatible LAN
// discovery datagram") or a datagram too short for the header.
LanHeader ReadLanHeader(const uint8_t* bytes, size_t size);
// A query must end after its header ("Unexpected network payload").
void ReadLanQuery(const uint8_t* bytes, size_t size);
// The reply's description (address left empty); refuses a bad string, a
// missing or extra byte, an empty host name, track or mode, max players
// outside 1..16, players above max or a flag other than 0 or 1 ("Invalid LAN
// reply").
LanGameInfo ReadLanReply(const uint8_t* bytes, size_t size);
