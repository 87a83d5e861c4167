/*
 * Lets a hosting game answer LAN queries and a searching game collect the answers, over one
 * non-blocking UDP socket per side. Nothing runs in the background: Pump does the sending,
 * receiving and expiry, so both sides work only while it is called regularly. A search broadcasts
 * a query with its token to each local subnet; a host sends its current announcement back to the
 * port that asked. Arriving datagrams must come from a local subnet and parse fully before they
 * change a side's tables. Addresses are held in host byte order and converted at the socket calls.
 */
#include "online/lan_discovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

#include "online/packet_codec.h"

// A steady clock, so a change of the system time neither expires hosts nor delays queries.
uint64_t LanSystemTickMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {

constexpr uint32_t kLoopbackAddress = 0x7F000001u;
constexpr uint32_t kLoopbackMask = 0xFF000000u;

// Prefix 24 gives 0xFFFFFF00. Prefix 0 is handled apart because a shift by 32 is undefined.
uint32_t MaskOfPrefix(int prefix) { return prefix <= 0 ? 0u : ~0u << (32 - prefix); }

int PrefixOfMask(uint32_t mask) {
    int prefix = 0;
    while (prefix < 32 && (mask & (0x80000000u >> prefix))) prefix++;
    // Rebuilding the mask from the count of leading ones shows gaps: 0xFF00FF00 counts 8, which
    // gives 0xFF000000, so the result is -1.
    return MaskOfPrefix(prefix) == mask ? prefix : -1;   // -1: not contiguous
}

// Tunnels and other links without a broadcast segment (tun devices have no
// hardware type of their own).
bool IsTunnelInterface(const char* name) {
    // The socket only carries the ioctl. If either fails, the interface counts as an ordinary one.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    // The request starts zeroed and its last byte is not written, so the name stays terminated.
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    bool tunnel = false;
    if (ioctl(fd, SIOCGIFHWADDR, &request) == 0) {
        switch (request.ifr_hwaddr.sa_family) {
        case ARPHRD_TUNNEL:
        case ARPHRD_TUNNEL6:
        case ARPHRD_IPGRE:
        case ARPHRD_SIT:
        case ARPHRD_PPP:
        case ARPHRD_NONE:
        case ARPHRD_LOOPBACK: tunnel = true; break;
        default: break;
        }
    }
    close(fd);
    return tunnel;
}

void SendDatagram(int fd, const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    // The result is ignored: discovery works by repeated queries, and one lost datagram is no
    // error.
    sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::string DottedAddress(uint32_t address) {
    in_addr in{};
    in.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

} // namespace

std::vector<LanSubnet> ListLocalSubnets() {
    // Loopback is in the list even when the interfaces cannot be read, so a search still reaches a
    // host on the same machine.
    std::vector<LanSubnet> subnets{{kLoopbackAddress, kLoopbackMask}};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return subnets;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask) continue;
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & (IFF_LOOPBACK | IFF_POINTOPOINT))) continue;
        if (IsTunnelInterface(entry->ifa_name)) continue;
        const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        const int prefix = PrefixOfMask(mask);
        // Drops non-contiguous and empty masks, and prefixes 31 and 32, which leave no separate
        // broadcast address.
        if (prefix < 1 || prefix > 30) continue;
        // This is the interface's own address, not the network's; users apply the mask themselves.
        subnets.push_back({address, mask});
    }
    freeifaddrs(list);
    return subnets;
}

// --- LanDiscovery -------------------------------------------------------------------------

LanDiscovery::~LanDiscovery() { Close(); }

bool LanDiscovery::Open(bool host) {
    // Releases an earlier socket and clears its tables, so opening twice neither leaks nor mixes
    // results.
    Close();
    errorText.clear();
    hostSide = host;
    std::random_device device;
    // New on each open. Searchers file hosts under it, so one host heard through several addresses
    // appears once.
    hostId = uint64_t(device()) | (uint64_t(device()) << 32);

    socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket < 0) {
        errorText = "Cannot open LAN discovery socket";
        return false;
    }
    const int on = 1;
    const int ttl = 1;
    // The announcing side takes port 1998 for itself (no address reuse): a
    // port held by another program fails the open.
    if (!hostSide) setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // One hop: routers do not pass the datagrams on.
    setsockopt(socket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // The host needs the known port that queries are sent to. The searcher takes any free one, so
    // both sides can run on one machine.
    address.sin_port = htons(hostSide ? kLanPort : 0);
    const bool bound = bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // A failed bind gives -1 here, so all these failures share one exit. Non-blocking mode is
    // essential, as Pump reads until recvfrom fails.
    const int fileFlags = bound ? fcntl(socket, F_GETFL, 0) : -1;
    if (!bound || fileFlags < 0 || fcntl(socket, F_SETFL, fileFlags | O_NONBLOCK) != 0) {
        errorText = hostSide ? "LAN discovery port 1998 is unavailable" : "Cannot start LAN search";
        ::close(socket);
        socket = -1;
        return false;
    }
    return true;
}

// Leaves errorText alone. The zeroed times make the first Pump after an open scan the subnets at
// once, and on the searching side also send a query.
void LanDiscovery::Close() {
    if (socket >= 0) ::close(socket);
    socket = -1;
    socketLibraryStarted = false;
    foundHosts.clear();
    visibleHosts.clear();
    replyTimes.clear();
    subnets.clear();
    nextQueryMs = 0;
    nextSubnetScanMs = 0;
}

void LanDiscovery::Announce(const LanGameInfo& info) {
    // Opens on the first call. After a failed open errorText is set, so repeated announcements do
    // not try again each time.
    if (socket < 0 && errorText.empty()) Open(true);
    // Stored before pumping, so replies sent in this call already carry the new state.
    announcement = info;
    Pump();
}

void LanDiscovery::StartSearch() {
    if (!Open(false)) return;
    std::random_device device;
    // A new token for each search makes replies to an earlier one fail the check in TakeDatagram.
    queryToken = device();
    Pump();
}

void LanDiscovery::StopSearch() {
    Close();
    errorText.clear();
}

void LanDiscovery::Pump() {
    if (socket < 0) return;
    const uint64_t now = clock();
    if (now >= nextSubnetScanMs) {
        // Scanned before the query and the reads, as both depend on the list.
        subnets = listSubnets ? listSubnets() : ListLocalSubnets();
        nextSubnetScanMs = now + kLanSubnetScanMs;
    }
    if (!hostSide && now >= nextQueryMs) {
        const std::vector<uint8_t> query = WriteLanQuery(queryToken);
        for (const LanSubnet& subnet : subnets) {
            // Setting the host bits gives the broadcast address: 0x0A000105 with mask 0xFFFFFF00
            // gives 0x0A0001FF. Loopback is addressed directly instead.
            const uint32_t target = subnet.address == kLoopbackAddress && subnet.mask == kLoopbackMask
                                        ? kLoopbackAddress
                                        : (subnet.address | ~subnet.mask);
            SendDatagram(socket, query, target, kLanPort);
        }
        nextQueryMs = now + kLanQueryMs;
    }

    uint8_t buffer[kLanDatagramLimit];
    // The bound keeps heavy traffic from holding up the caller; what is left waits for the next
    // Pump. Skipped datagrams count too.
    for (int taken = 0; taken < kLanDatagramsPerPump; taken++) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        // MSG_TRUNC gives the datagram's real size, so one past the buffer is seen and skipped.
        const ssize_t size =
            recvfrom(socket, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromSize);
        // Also the normal end, when the queue is empty.
        if (size < 0) break;
        if (size_t(size) > sizeof buffer || from.sin_family != AF_INET) continue;
        TakeDatagram(buffer, size_t(size), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), now);
    }

    if (!hostSide) {
        // Rebuilt on every call and after the reads, so a host heard just now is kept and listed.
        // References into the list do not survive a Pump.
        visibleHosts.clear();
        for (auto it = foundHosts.begin(); it != foundHosts.end();) {
            if (now - it->second.lastHeardMs > kLanHostExpiryMs) {
                it = foundHosts.erase(it);
            } else {
                visibleHosts.push_back(it->second.info);
                ++it;
            }
        }
    }
}

void LanDiscovery::TakeDatagram(const uint8_t* bytes, size_t size, uint32_t sender, uint16_t senderPort,
                                uint64_t now) {
    bool local = false;
    for (const LanSubnet& subnet : subnets) {
        const uint32_t network = subnet.address & subnet.mask;
        const uint32_t broadcast = network | ~subnet.mask;
        // With network 0x0A000100 and mask 0xFFFFFF00, senders ending in 0x01 to 0xFE pass; 0x00
        // and 0xFF are the network and broadcast addresses.
        if ((sender & subnet.mask) == network && sender != network && sender != broadcast) local = true;
    }
    if (!local) return;
    try {
        const LanHeader header = ReadLanHeader(bytes, size);
        if (hostSide) {
            if (header.kind != LAN_QUERY) return;
            ReadLanQuery(bytes, size);
            const auto last = replyTimes.find(sender);
            // At most one reply per sender address within the spacing, whatever its port.
            // Malformed queries have thrown by now and do not count.
            if (last != replyTimes.end() && now - last->second < kLanReplySpacingMs) return;
            // Bounds the table. Clearing it forgets the spacing, so a sender may get one reply
            // early.
            if (replyTimes.size() > kLanReplyTableLimit) replyTimes.clear();
            replyTimes[sender] = now;
            LanGameInfo info = announcement;
            // Replaces whatever id the announcing caller passed in.
            info.hostId = hostId;
            SendDatagram(socket, WriteLanReply(header.token, info), sender, senderPort);
            return;
        }
        // Hosts reply from the socket bound to the discovery port, so another source port means it
        // is not one of them.
        if (header.kind != LAN_REPLY || header.token != queryToken || senderPort != kLanPort) return;
        LanGameInfo info = ReadLanReply(bytes, size);
        // Taken from the socket, since the reply itself carries no address.
        info.address = DottedAddress(sender);
        // A full table refuses new hosts but still refreshes known ones, which would otherwise
        // expire.
        if (foundHosts.size() >= kLanHostLimit && !foundHosts.count(info.hostId)) return;
        foundHosts[info.hostId] = {info, now};
    } catch (const std::runtime_error&) {
        // A malformed datagram is dropped alone.
    }
}

// --- The process's two sides --------------------------------------------------------------

namespace {
// Owners of the two sides, so that a run that ends early still closes them.
std::unique_ptr<LanDiscovery> sLanHost;
// The pointers below only borrow from these owners.
std::unique_ptr<LanDiscovery> sLanSearch;
} // namespace

// Null before creation and after destruction; the announce and search functions below then do
// nothing.
LanDiscovery* gLanHost = nullptr;
LanDiscovery* gLanSearch = nullptr;

// A repeated call keeps the existing sides and their open sockets.
void CreateLanDiscovery() {
    if (!sLanHost) sLanHost = std::make_unique<LanDiscovery>();
    if (!sLanSearch) sLanSearch = std::make_unique<LanDiscovery>();
    gLanHost = sLanHost.get();
    gLanSearch = sLanSearch.get();
}

void DestroyLanDiscovery() {
    // Cleared before the objects go, so the pointers never refer to a destroyed side. The reset
    // then closes each socket through the destructor.
    gLanHost = nullptr;
    gLanSearch = nullptr;
    sLanHost.reset();
    sLanSearch.reset();
}

bool OpenLanDiscovery(LanDiscovery& side, bool hostSide) { return side.Open(hostSide); }
void CloseLanDiscovery(LanDiscovery& side) { side.Close(); }
void PumpLanDiscovery(LanDiscovery& side) { side.Pump(); }

void AnnounceLanGame(const LanGameInfo& info) {
    if (gLanHost) gLanHost->Announce(info);
}

void StartLanSearch() {
    if (gLanSearch) gLanSearch->StartSearch();
}

void StopLanSearch() {
    if (gLanSearch) gLanSearch->StopSearch();
}
