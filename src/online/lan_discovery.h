// LAN discovery: a hosted room answers queries on UDP port 1998 with its
// description, and the LAN browser broadcasts queries to every local IPv4
// subnet and lists the rooms that answer. Two objects exist for the process,
// the announcing gLanHost and the searching gLanSearch, made at start-up and
// destroyed at exit; both are pumped on the main thread over non-blocking
// sockets.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "online/lan_datagram.h"

struct LanSubnet {
    uint32_t address = 0;   // host byte order
    uint32_t mask = 0;
};

struct LanHostEntry {
    LanGameInfo info;
    uint64_t lastHeardMs = 0;
};

constexpr uint64_t kLanSubnetScanMs = 5000;
constexpr uint64_t kLanQueryMs = 2000;
constexpr uint64_t kLanReplySpacingMs = 200;
constexpr uint64_t kLanHostExpiryMs = 6500;
constexpr int kLanDatagramsPerPump = 64;
constexpr size_t kLanHostLimit = 128;
constexpr size_t kLanReplyTableLimit = 255;

using LanTickClock = uint64_t (*)();
uint64_t LanSystemTickMs();

struct LanDiscovery {
    int socket = -1;
    bool socketLibraryStarted = false;   // POSIX sockets need no library start
    bool hostSide = false;
    uint32_t queryToken = 0;
    uint64_t hostId = 0;
    uint64_t nextQueryMs = 0;
    uint64_t nextSubnetScanMs = 0;
    std::vector<LanSubnet> subnets;
    std::map<uint64_t, LanHostEntry> foundHosts;
    std::map<uint32_t, uint64_t> replyTimes;
    std::vector<LanGameInfo> visibleHosts;
    std::string errorText;
    LanGameInfo announcement;

    // Where time and the subnet list come from (tests put their own).
    LanTickClock clock = LanSystemTickMs;
    std::vector<LanSubnet> (*listSubnets)() = nullptr;   // null: ListLocalSubnets

    ~LanDiscovery();
    bool Open(bool host);
    void Close();
    void Announce(const LanGameInfo& info);
    void StartSearch();
    void StopSearch();
    void Pump();

private:
    void TakeDatagram(const uint8_t* bytes, size_t size, uint32_t sender, uint16_t senderPort, uint64_t now);
};

extern LanDiscovery* gLanHost;
extern LanDiscovery* gLanSearch;
void CreateLanDiscovery();
void DestroyLanDiscovery();

bool OpenLanDiscovery(LanDiscovery& side, bool hostSide);
void CloseLanDiscovery(LanDiscovery& side);
void AnnounceLanGame(const LanGameInfo& info);   // on gLanHost
void StartLanSearch();                           // on gLanSearch
void StopLanSearch();
void PumpLanDiscovery(LanDiscovery& side);

// The loopback subnet first, then each IPv4 address (prefix 1..30) of every
// interface that is up and running and is not loopback, point-to-point or a
// tunnel.
std::vector<LanSubnet> ListLocalSubnets();
