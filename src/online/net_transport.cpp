/*
 * Carries the session's messages over ENet. A service thread does the receiving and turns ENet
 * events into NetEvents, which wait in a queue until ReceiveEvents takes them; sends and closes
 * call ENet from the caller's thread, under the mutex that also guards the service pass. The peers
 * map follows ENet's peers, while the connections set holds the handles the session may use. Open
 * comes first, then one Listen or Connect, and Shutdown before the next. The free functions at the
 * end work on the current transport, some of them on a test link when one is set.
 */
#include "online/net_transport.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "online/net_control_frame.h"
#include "online/packet_codec.h"

namespace {

// ENet keeps order within a channel but not between channels, so a host's first data may arrive
// before its Accept.
constexpr uint8_t kReliableChannel = 0;
constexpr uint8_t kUnreliableChannel = 1;
constexpr uint8_t kControlChannel = 2;
constexpr enet_uint32 kGracefulClose = 1;
constexpr size_t kChannelCount = 3;
// Room for refusing connections past the limit with a reason instead of
// leaving them to time out.
constexpr size_t kHostPeerSlots = 32;
// Received bytes a connection may have waiting for ReceiveNetEvents (the main
// thread may be busy loading a race for seconds).
constexpr size_t kNetWaitingLimit = 4u << 20;
// The longest the service thread sleeps when no datagram arrives. It also sets roughly how late a
// delayed datagram is released and how soon a stop request is noticed.
constexpr uint32_t kServiceWaitMs = 2;
constexpr auto kShutdownDrain = std::chrono::milliseconds(500);
constexpr char kLagRelayMagic[8] = {'K', 'S', 'N', 'E', 'T', 'L', 'A', 'G'};
// The 8 tag bytes, then the real sender's IPv4 address (4) and port (2): 14 bytes in front of
// every relayed datagram.
constexpr size_t kLagRelayHeader = sizeof kLagRelayMagic + 6;

std::mutex gEnetUsersMutex;
int gEnetUsers = 0;

// ENet's start and stop act on the whole process, so transports share them through a count. A
// failed start throws before the count grows, which lets a later call try again.
void AcquireEnet() {
    std::lock_guard<std::mutex> lock(gEnetUsersMutex);
    if (gEnetUsers == 0 && enet_initialize() != 0) throw std::runtime_error("Network library start failed");
    gEnetUsers++;
}

void ReleaseEnet() {
    std::lock_guard<std::mutex> lock(gEnetUsersMutex);
    if (--gEnetUsers == 0) enet_deinitialize();
}

bool NetDebug() { return std::getenv("KESTRUNE_NET_DEBUG") != nullptr; }

// The format is always given the handle and then the text, so it needs %u followed by %s, even
// where the text is left empty.
void NetLog(const char* format, unsigned handle, const std::string& text = std::string()) {
    if (!NetDebug()) return;
    std::fprintf(stderr, "NET: ");
    std::fprintf(stderr, format, handle, text.c_str());
    std::fputc('\n', stderr);
}

// Steady time, so a change of the system clock neither holds back delayed datagrams nor releases
// them early.
uint64_t NowMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Reads the leading integer and ignores what follows it: "120ms" gives 120. Text without digits
// fails.
bool ParseWholeInteger(const char* text, long long& value) {
    if (!text) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return end != text && errno == 0;
}

} // namespace

// Out-of-range values are clamped, not refused: "-5" gives 0. A number too large even for long
// long gives nothing instead of the maximum.
std::optional<int32_t> ParseNetTestLag(const char* text) {
    long long value = 0;
    if (!ParseWholeInteger(text, value)) return std::nullopt;
    if (value < 0) value = 0;
    if (value > kNetTestLagMaxMs) value = kNetTestLagMaxMs;
    return int32_t(value);
}

std::optional<float> ParseNetTestLoss(const char* text) {
    if (!text) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Infinity and NaN are refused before the clamp: "inf" or an overflowing "1e999" gives
    // nothing, not the maximum, and NaN would pass through clamp unchanged.
    if (end == text || !std::isfinite(value)) return std::nullopt;
    return float(std::clamp(value, 0.0, double(kNetTestLossMaxPercent)));
}

// Accepts an IPv4 or IPv6 literal or a well-formed host name, without looking the name up. An IPv6
// literal passes here and is refused later by ResolveIpv4 with its own message.
bool IsValidHostAddress(const std::string& text) {
    in_addr v4;
    in6_addr v6;
    // inet_pton stops at the first NUL, so without this check an address followed by a NUL and
    // other bytes would count as a literal.
    if (text.find('\0') != std::string::npos) return false;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1) return true;
    if (text.empty() || text.size() > 253) return false;
    if (text.find_first_not_of("0123456789.") == std::string::npos) return false;
    // One trailing dot is allowed for a fully qualified name: "host." has size 5 and end 4, so the
    // label checked is "host".
    const size_t end = text.back() == '.' ? text.size() - 1 : text.size();
    size_t start = 0;
    // Each pass checks one label, from start up to the next dot or the end. "a..b" fails on its
    // second pass, where start and dot are both 2 and the length is 0. A colon is not an allowed
    // character, so "host:80" fails too.
    while (true) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos || dot > end) dot = end;
        const size_t length = dot - start;
        if (length < 1 || length > 63) return false;
        for (size_t i = start; i < dot; i++) {
            const unsigned char c = uint8_t(text[i]);
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
            if (!ok) return false;
        }
        if (text[start] == '-' || text[dot - 1] == '-') return false;
        if (dot == end) return true;
        start = dot + 1;
    }
}

// --- Transport state ----------------------------------------------------------------------

namespace {

// The peer pointer belongs to ENet. A refused peer gets a record as well, so its disconnect can be
// matched to a handle.
struct PeerRecord {
    ENetPeer* peer = nullptr;
    bool outgoing = false;
    bool accepted = false;        // client: the host's Accept (or its first data) arrived
    std::string remoteReason;     // from the peer's Close frame
    // Grows in OnReceive and returns to 0 when ReceiveEvents takes the whole queue.
    size_t waitingBytes = 0;      // bytes of queued message events
};

// The intercept must copy the bytes, because ENet reuses its receive buffer for the next datagram.
struct DelayedDatagram {
    uint64_t dueMs = 0;
    ENetAddress from{};
    std::vector<uint8_t> bytes;
};

} // namespace

struct NetTransport::State {
    mutable std::mutex mutex;
    bool open = false;
    ENetHost* host = nullptr;
    bool listening = false;
    std::map<NetConnection, PeerRecord> peers;   // every ENet peer not yet disconnected
    // A handle leaves this set when it is closed, which may be well before its record leaves
    // peers. Each path that queues a CLOSED event first erases the handle here and stops if it was
    // already gone, so a connection reports its end once.
    std::set<NetConnection> connections;         // the connections the session owns
    std::vector<NetEvent> events;
    NetConnection nextHandle = 1;
    std::thread service;
    std::atomic<bool> stop{false};

    int32_t lagMs = 0;
    float lossPercent = 0.0f;
    // The seed is fixed, so the sequence of loss draws is the same in every run.
    std::minstd_rand random{12345};
    std::deque<DelayedDatagram> delayed;
    ENetSocket relay = ENET_SOCKET_NULL;
    ENetAddress relayAddress{};

    // --- All below run with the mutex held -----------------------------------------------
    PeerRecord* Find(NetConnection handle) {
        // The pointer stays valid while other peers come and go, as map nodes do not move; it ends
        // when this handle is erased in OnDisconnect or Shutdown.
        auto found = peers.find(handle);
        return found == peers.end() ? nullptr : &found->second;
    }

    // Gives the peer a handle and stores it in peer->data, from which OnReceive and OnDisconnect
    // find the record again.
    NetConnection Adopt(ENetPeer* peer, bool outgoing) {
        const NetConnection handle = nextHandle++;
        // Handle 0 is skipped on wrap-around: stored in peer->data it would be a null pointer,
        // which OnConnect takes for a peer not yet adopted.
        if (nextHandle == 0) nextHandle = 1;
        peer->data = reinterpret_cast<void*>(uintptr_t(handle));
        PeerRecord record;
        record.peer = peer;
        record.outgoing = outgoing;
        peers[handle] = record;
        return handle;
    }

    void SendControl(ENetPeer* peer, const NetControlFrame& frame) {
        const std::vector<uint8_t> bytes = EncodeNetControlFrame(frame);
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        // A successful send hands the packet to ENet. After a failed one it is still ours, and a
        // reference count of 0 shows that no queued command uses it.
        if (packet && enet_peer_send(peer, kControlChannel, packet) < 0 && packet->referenceCount == 0)
            enet_packet_destroy(packet);
    }

    // Sends the reason and disconnects once it has left; the peer stays known
    // until ENet reports it gone.
    void Dismiss(PeerRecord& record, const std::string& reason) {
        // ENet accepts packets only for a connected peer, so one still in its handshake gets the
        // disconnect without a Close frame.
        if (record.peer->state == ENET_PEER_STATE_CONNECTED) {
            SendControl(record.peer, {NET_CONTROL_CLOSE, reason});
            enet_peer_disconnect_later(record.peer, kGracefulClose);
        } else {
            enet_peer_disconnect(record.peer, kGracefulClose);
        }
    }

    void QueueClosed(NetConnection handle, const std::string& reason) {
        NetEvent event;
        event.kind = NET_EVENT_CLOSED;
        event.connection = handle;
        event.text = reason;
        events.push_back(std::move(event));
    }

    void QueueConnected(NetConnection handle) {
        NetEvent event;
        event.kind = NET_EVENT_CONNECTED;
        event.connection = handle;
        events.push_back(std::move(event));
    }

    // Ends a connection from this side, for Close and for OnReceive when a peer breaks a limit.
    // The session gets a CLOSED event for its own closes too, carrying the reason it gave.
    void CloseLocked(NetConnection handle, const std::string& reason) {
        if (connections.erase(handle) == 0) return;
        NetLog("closed %u: %s", handle, reason);
        QueueClosed(handle, reason);
        if (PeerRecord* record = Find(handle)) Dismiss(*record, reason);
        // Sends the queued Close frame now instead of at the next service pass.
        if (host) enet_host_flush(host);
    }

    void OnConnect(ENetPeer* peer) {
        // Unreliable data is never held back by ENet's throttle: the throttle
        // starts at its full value and never decelerates. (Configured once the
        // link is up; a command queued while connecting spoils the handshake.)
        enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
        // Connect adopts its peer before the service thread starts, so a peer that already has
        // data here is the outgoing one.
        if (peer->data) return;   // our own outgoing connection: connected once accepted
        const NetConnection handle = Adopt(peer, false);
        PeerRecord& record = peers[handle];
        // A client never listens, so a stray incoming connection ends here as well. The refused
        // handle stays out of connections: the session hears nothing of it, and OnReceive drops
        // whatever it sends.
        if (!listening || connections.size() >= kNetMaxConnections) {
            NetLog("refused %u: %s", handle, "Room unavailable");
            Dismiss(record, "Room unavailable");
            return;
        }
        connections.insert(handle);
        // With equal minimum and maximum, the peer is dropped once a reliable command has waited
        // that long for its answer, however often it was resent.
        enet_peer_timeout(peer, kNetResendBackoffLimit, kNetTimeoutConnectedMs, kNetTimeoutConnectedMs);
        SendControl(peer, {NET_CONTROL_ACCEPT, std::string()});
        NetLog("accepted %u%s", handle);
        QueueConnected(handle);
    }

    // The outgoing connection counts as connected from here, not from ENet's own connect event,
    // because a host may still refuse it after the handshake. The longer or shorter timeout of an
    // established link replaces the initial one set in Connect.
    void MarkAccepted(NetConnection handle, PeerRecord& record) {
        if (record.accepted) return;
        record.accepted = true;
        enet_peer_timeout(record.peer, kNetResendBackoffLimit, kNetTimeoutConnectedMs, kNetTimeoutConnectedMs);
        NetLog("connected %u%s", handle);
        QueueConnected(handle);
    }

    // Runs on the service thread. The packet is destroyed right after the call, so its bytes are
    // copied into the event.
    void OnReceive(ENetPeer* peer, uint8_t channel, const ENetPacket* packet) {
        const NetConnection handle = NetConnection(reinterpret_cast<uintptr_t>(peer->data));
        PeerRecord* record = Find(handle);
        // Data still arriving from a connection that was closed or refused is dropped.
        if (!record || !connections.count(handle)) return;
        if (channel == kControlChannel) {
            const std::optional<NetControlFrame> frame = DecodeNetControlFrame(packet->data, packet->dataLength);
            if (!frame) return;
            if (frame->kind == NET_CONTROL_ACCEPT && record->outgoing) MarkAccepted(handle, *record);
            // Only remembered here; the CLOSED event follows when ENet reports the disconnect, and
            // OnDisconnect then uses this reason.
            if (frame->kind == NET_CONTROL_CLOSE) record->remoteReason = frame->reason;
            return;
        }
        // A host sends data only to a connection it accepted.
        if (record->outgoing) MarkAccepted(handle, *record);
        if (packet->dataLength == 0 || packet->dataLength > kOnlineMessageLimit) {
            CloseLocked(handle, "Invalid packet size");
            return;
        }
        // Filling the 4 MiB exactly is still allowed; one byte more is not. A reliable message
        // cannot be skipped without breaking the promise that all of them arrive, so the
        // connection closes instead.
        if (record->waitingBytes + packet->dataLength > kNetWaitingLimit) {
            if (channel == kReliableChannel) CloseLocked(handle, "Network receive queue is full");
            return;   // an unreliable message is simply lost
        }
        record->waitingBytes += packet->dataLength;
        NetEvent event;
        event.kind = NET_EVENT_MESSAGE;
        event.connection = handle;
        event.bytes.assign(packet->data, packet->data + packet->dataLength);
        events.push_back(std::move(event));
    }

    // The reason is the peer's own if a Close frame brought one, otherwise a general text for a
    // timeout or a plain close.
    void OnDisconnect(ENetPeer* peer, bool timedOut) {
        const NetConnection handle = NetConnection(reinterpret_cast<uintptr_t>(peer->data));
        // ENet reuses its peer slots. A handle left behind would make OnConnect take the next
        // incoming peer in this slot for the outgoing connection.
        peer->data = nullptr;
        auto found = peers.find(handle);
        if (found == peers.end()) return;
        std::string reason = found->second.remoteReason;
        if (reason.empty()) reason = timedOut ? "Connection timed out" : "Connection closed by peer";
        peers.erase(found);
        // False ends are filtered here: a connection closed locally has already had its event, and
        // a refused one was never announced.
        if (connections.erase(handle) == 0) return;
        NetLog("closed %u: %s", handle, reason);
        QueueClosed(handle, reason);
    }

    // One pass of the service thread: handles events until ENet has none left, without waiting,
    // then sends the delayed datagrams that are due. These come back through the socket and are
    // read like any others.
    void ServiceLocked() {
        ENetEvent event;
        while (host && enet_host_service(host, &event, 0) > 0) {
            switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: OnConnect(event.peer); break;
            case ENET_EVENT_TYPE_RECEIVE:
                OnReceive(event.peer, event.channelID, event.packet);
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                // Our closes disconnect with kGracefulClose after their Close
                // frame; ENet reports a peer that stopped answering with 0.
                OnDisconnect(event.peer, event.data != kGracefulClose);
                break;
            default: break;
            }
        }
        ReleaseDelayed();
    }

    // --- Simulated lag and loss on received datagrams ------------------------------------
    // A lagged datagram waits in `delayed` and is then sent to our own socket
    // from the relay socket, prefixed with its real sender; the intercept puts
    // the sender back and lets ENet read the rest.
    int Intercept(ENetHost* h) {
        // The relay check comes first, so a datagram coming back from its delay is neither put to
        // the loss draw again nor delayed a second time.
        if (relay != ENET_SOCKET_NULL && h->receivedAddress.host == relayAddress.host &&
            h->receivedAddress.port == relayAddress.port) {
            if (h->receivedDataLength < kLagRelayHeader ||
                std::memcmp(h->receivedData, kLagRelayMagic, sizeof kLagRelayMagic) != 0)
                return 1;
            std::memcpy(&h->receivedAddress.host, h->receivedData + sizeof kLagRelayMagic, 4);
            std::memcpy(&h->receivedAddress.port, h->receivedData + sizeof kLagRelayMagic + 4, 2);
            // Moves ENet's view past the header without copying; ENet then sees the original
            // datagram with its original sender.
            h->receivedData += kLagRelayHeader;
            h->receivedDataLength -= kLagRelayHeader;
            return 0;
        }
        // The draw lies between 0 and 100, so a loss of 5 drops about one datagram in twenty.
        if (lossPercent > 0.0f &&
            std::uniform_real_distribution<float>(0.0f, 100.0f)(random) < lossPercent)
            return 1;
        if (lagMs > 0 && relay != ENET_SOCKET_NULL) {
            DelayedDatagram datagram;
            datagram.dueMs = NowMs() + uint64_t(lagMs);
            datagram.from = h->receivedAddress;
            datagram.bytes.assign(h->receivedData, h->receivedData + h->receivedDataLength);
            delayed.push_back(std::move(datagram));
            return 1;
        }
        return 0;
    }

    void ReleaseDelayed() {
        if (delayed.empty() || !host) return;
        ENetAddress self{};
        if (enet_socket_get_address(host->socket, &self) < 0) return;
        // The socket may be bound to any address, which is no destination to send to; the port
        // from the query is kept and the host becomes loopback.
        enet_address_set_host_ip(&self, "127.0.0.1");
        const uint64_t now = NowMs();
        // The lag is the same for every datagram and the clock never runs back, so the queue is
        // ordered by due time and the loop can stop at the first one not yet due.
        while (!delayed.empty() && delayed.front().dueMs <= now) {
            DelayedDatagram& datagram = delayed.front();
            std::vector<uint8_t> bytes(kLagRelayMagic, kLagRelayMagic + sizeof kLagRelayMagic);
            bytes.resize(kLagRelayHeader);
            std::memcpy(bytes.data() + sizeof kLagRelayMagic, &datagram.from.host, 4);
            std::memcpy(bytes.data() + sizeof kLagRelayMagic + 4, &datagram.from.port, 2);
            bytes.insert(bytes.end(), datagram.bytes.begin(), datagram.bytes.end());
            ENetBuffer buffer{bytes.data(), bytes.size()};
            enet_socket_send(relay, &self, &buffer, 1);
            delayed.pop_front();
        }
    }
};

namespace {

// ENet's intercept callback has no user pointer, so the service thread leaves its state here for
// InterceptDatagram to find.
thread_local NetTransport::State* tServicing = nullptr;

int ENET_CALLBACK InterceptDatagram(ENetHost* host, ENetEvent*) {
    return tServicing ? tServicing->Intercept(host) : 0;
}

void ServiceLoop(NetTransport::State* state) {
    tServicing = state;
    while (!state->stop.load()) {
        {
            // The lock covers the service pass but not the wait below, so callers can send and
            // take events while the thread sleeps.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->ServiceLocked();
        }
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        // The host is read without the lock: it is set before this thread starts and destroyed
        // only after the thread is joined.
        enet_socket_wait(state->host->socket, &condition, kServiceWaitMs);
    }
    tServicing = nullptr;
}

// Creates the ENet host for Listen and Connect, and the relay socket when lag is simulated. It
// runs before the service thread starts, so it needs no lock.
ENetHost* MakeHost(NetTransport::State& state, const ENetAddress* address, size_t peers) {
    ENetHost* host = enet_host_create(address, peers, kChannelCount, 0, 0);
    if (!host) return nullptr;
    // A peer's packet is refused before it is reassembled past the message
    // limit, and a peer may have no more than one message's worth waiting.
    host->maximumPacketSize = kOnlineMessageLimit;
    host->maximumWaitingData = kOnlineMessageLimit;
    host->intercept = InterceptDatagram;
    if (state.lagMs > 0 && state.relay == ENET_SOCKET_NULL) {
        state.relay = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        ENetAddress loopback{};
        enet_address_set_host_ip(&loopback, "127.0.0.1");
        // Port 0 lets the system choose a free one. The address is read back below because
        // Intercept recognises relayed datagrams by it.
        loopback.port = 0;
        if (state.relay == ENET_SOCKET_NULL || enet_socket_bind(state.relay, &loopback) < 0 ||
            enet_socket_get_address(state.relay, &state.relayAddress) < 0) {
            if (state.relay != ENET_SOCKET_NULL) enet_socket_destroy(state.relay);
            // Without a relay, Intercept passes datagrams on undelayed.
            state.relay = ENET_SOCKET_NULL;
        }
    }
    return host;
}

void StartService(NetTransport::State& state) {
    // Cleared each time, since Shutdown leaves it set and the transport can be opened again.
    state.stop = false;
    state.service = std::thread(ServiceLoop, &state);
}

// The IPv4 address of a host text: a literal, or the first IPv4 result of the
// name's resolution. ENet 1.3 speaks IPv4 only.
uint32_t ResolveIpv4(const std::string& address) {
    in_addr v4;
    // s_addr is in network byte order, the form ENetAddress.host also uses, so the result needs no
    // conversion.
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return v4.s_addr;
    in6_addr v6;
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1)
        throw std::runtime_error("IPv6 hosts are not supported: " + address);
    addrinfo hints{};
    // Asking for both families tells a name that has only IPv6 addresses, which fails below as
    // having no usable address, from one that does not resolve at all.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* results = nullptr;
    if (getaddrinfo(address.c_str(), nullptr, &hints, &results) != 0 || !results)
        throw std::runtime_error("Could not resolve hostname: " + address);
    uint32_t found = 0;
    bool have = false;
    for (const addrinfo* r = results; r && !have; r = r->ai_next) {
        if (r->ai_family != AF_INET || !r->ai_addr) continue;
        found = reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr.s_addr;
        have = true;
    }
    // Freed before the check, so the throw does not leak the list.
    freeaddrinfo(results);
    if (!have) throw std::runtime_error("Hostname has no usable IP address: " + address);
    return found;
}

} // namespace

// --- NetTransport -------------------------------------------------------------------------

NetTransport::NetTransport() : state_(std::make_unique<State>()) {}

// Also joins the service thread, as destroying a running std::thread would end the program.
NetTransport::~NetTransport() { Shutdown(); }

// Prepares the transport without creating a socket; opening it again does nothing. The identity is
// checked before ENet is acquired, so a refusal leaves the user count alone.
void NetTransport::Open(const std::string& identity) {
    if (state_->open) return;
    if (identity.size() > kNetIdentityLimit) throw std::runtime_error("Invalid network identity");
    AcquireEnet();
    State& s = *state_;
    // Read once per opening, so a changed environment takes effect after the next Shutdown and
    // Open. A missing or unreadable value means no simulation.
    s.lagMs = ParseNetTestLag(std::getenv("KESTRUNE_NET_TEST_LAG_MS")).value_or(0);
    s.lossPercent = ParseNetTestLoss(std::getenv("KESTRUNE_NET_TEST_LOSS_PERCENT")).value_or(0.0f);
    s.open = true;
    if (NetDebug())
        std::fprintf(stderr, "NET: open as %s (lag %d ms, loss %.1f%%)\n", identity.c_str(), s.lagMs,
                     double(s.lossPercent));
}

bool NetTransport::IsOpen() const { return state_->open; }

// An empty bind address listens on all interfaces; otherwise it must be a literal IP address, as
// no name is looked up. A second host on the same transport is refused.
void NetTransport::Listen(uint16_t port, const std::string& bindAddress) {
    State& s = *state_;
    if (!s.open || s.host) throw std::runtime_error("Cannot open host UDP port");
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    if (!bindAddress.empty() && enet_address_set_host_ip(&address, bindAddress.c_str()) != 0)
        throw std::runtime_error("Cannot open host UDP port");
    address.port = port;
    ENetHost* host = MakeHost(s, &address, kHostPeerSlots);
    if (!host) throw std::runtime_error("Cannot open host UDP port");
    s.host = host;
    // Set before the service thread starts, otherwise OnConnect could refuse the first player.
    s.listening = true;
    StartService(s);
}

bool NetTransport::IsListening() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->listening;
}

// Returns as soon as the attempt has begun. The outcome arrives later as a CONNECTED or CLOSED
// event for the handle. Resolving a name may block the caller.
NetConnection NetTransport::Connect(const std::string& address, uint16_t port) {
    State& s = *state_;
    if (!s.open || s.host) throw std::runtime_error("Connection failed");
    ENetAddress target{};
    target.host = ResolveIpv4(address);
    target.port = port;
    // Two slots: the outgoing connection, and one to refuse a stray incoming one.
    ENetHost* host = MakeHost(s, nullptr, 2);
    if (!host) throw std::runtime_error("Connection failed");
    ENetPeer* peer = enet_host_connect(host, &target, kChannelCount, 0);
    if (!peer) {
        // The state does not hold the host yet, so after this failure Connect can be called again.
        enet_host_destroy(host);
        throw std::runtime_error("Connection failed");
    }
    enet_peer_timeout(peer, kNetResendBackoffLimit, kNetTimeoutInitialMs, kNetTimeoutInitialMs);
    NetConnection handle;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.host = host;
        handle = s.Adopt(peer, true);
        s.connections.insert(handle);
    }
    NetLog("connecting %u to %s", handle, address);
    StartService(s);
    return handle;
}

// Refuses sizes the receiving OnReceive would answer by closing the connection; SendRaw skips this
// check.
bool NetTransport::Send(NetConnection connection, const uint8_t* bytes, size_t size, bool reliable) {
    if (size == 0 || size > kOnlineMessageLimit) return false;
    return SendRaw(connection, bytes, size, reliable);
}

// True means the message was handed to ENet, not that it arrived. An unknown or closed handle, or
// a peer not connected, gives false.
bool NetTransport::SendRaw(NetConnection connection, const uint8_t* bytes, size_t size, bool reliable) {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.host || !s.connections.count(connection)) return false;
    PeerRecord* record = s.Find(connection);
    if (!record || record->peer->state != ENET_PEER_STATE_CONNECTED) return false;
    ENetPacket* packet =
        enet_packet_create(bytes, size, reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    if (!packet) return false;
    if (enet_peer_send(record->peer, reliable ? kReliableChannel : kUnreliableChannel, packet) < 0) {
        if (packet->referenceCount == 0) enet_packet_destroy(packet);
        return false;
    }
    enet_host_flush(s.host);
    return true;
}

std::vector<NetEvent> NetTransport::ReceiveEvents() {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<NetEvent> events;
    events.swap(s.events);
    // The whole queue was taken, so no connection has bytes waiting. Doing it under the same lock
    // keeps the counts in step with the queue.
    for (auto& [handle, record] : s.peers) record.waitingBytes = 0;
    return events;
}

void NetTransport::Close(NetConnection connection, const std::string& reason) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->CloseLocked(connection, reason);
}

// ENet's smoothed round trip in milliseconds, or -1 for a handle that is closed, unknown or still
// connecting.
int32_t NetTransport::Ping(NetConnection connection) const {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.connections.count(connection)) return -1;
    const auto found = s.peers.find(connection);
    if (found == s.peers.end() || found->second.peer->state != ENET_PEER_STATE_CONNECTED) return -1;
    return int32_t(found->second.peer->roundTripTime);
}

// Tells the peers, gives the service thread time to deliver that, then takes everything down. On a
// transport that is not open it does nothing, so the destructor can follow an explicit call.
void NetTransport::Shutdown() {
    State& s = *state_;
    if (!s.open) return;
    if (s.host) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            for (NetConnection handle : s.connections)
                if (PeerRecord* record = s.Find(handle)) s.Dismiss(*record, "Leaving");
            s.connections.clear();
            enet_host_flush(s.host);
        }
        // The service thread delivers the reasons; wait until the peers are
        // gone or the drain time is over.
        const auto until = std::chrono::steady_clock::now() + kShutdownDrain;
        while (std::chrono::steady_clock::now() < until) {
            {
                // Locked only for the check, so the service thread can work and remove peers while
                // this one sleeps.
                std::lock_guard<std::mutex> lock(s.mutex);
                if (s.peers.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        s.stop = true;
        // The thread uses the host and the relay socket, so both must outlive it.
        if (s.service.joinable()) s.service.join();
        enet_host_destroy(s.host);
        s.host = nullptr;
    }
    if (s.relay != ENET_SOCKET_NULL) enet_socket_destroy(s.relay);
    s.relay = ENET_SOCKET_NULL;
    s.delayed.clear();
    s.peers.clear();
    s.connections.clear();
    s.events.clear();
    s.listening = false;
    s.open = false;
    // Last, since destroying the host and the relay still needs the library.
    ReleaseEnet();
}

size_t NetTransport::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->connections.size();
}

int32_t NetTransport::SimulatedLagMs() const { return state_->lagMs; }
float NetTransport::SimulatedLossPercent() const { return state_->lossPercent; }

// --- The session's transport --------------------------------------------------------------

namespace {
NetTransport gSessionTransport;
NetTransport* gOpenSessionTransport = nullptr;   // the transport InitNetTransport opened
}

NetTransport* gNetTransport = &gSessionTransport;

// Does nothing if the current transport is open. gNetTransport can be pointed elsewhere, so the
// one opened here is remembered, and opening a second while it is still open throws.
void InitNetTransport(const std::string& identity) {
    if (gNetTransport->IsOpen()) return;
    if (gOpenSessionTransport && gOpenSessionTransport != gNetTransport && gOpenSessionTransport->IsOpen())
        throw std::runtime_error("Only one transport per process is supported");
    gNetTransport->Open(identity);
    gOpenSessionTransport = gNetTransport;
}

NetConnection ConnectNetTransport(const std::string& address) {
    if (!IsValidHostAddress(address)) throw std::runtime_error("Enter a valid IP address or hostname without a port");
    return gNetTransport->Connect(address, kOnlinePort);
}

void ListenNetTransport() { gNetTransport->Listen(kOnlinePort); }

std::vector<NetEvent> ReceiveNetEvents() {
    // A test link replaces the transport for receiving, closing and ping, even when the transport
    // is not open.
    if (gNetTestLink) return gNetTestLink->Receive();
    if (!gNetTransport->IsOpen()) return {};
    return gNetTransport->ReceiveEvents();
}

NetTestLink* gNetTestLink = nullptr;

void CloseNetConnection(NetConnection connection, const std::string& reason) {
    if (gNetTestLink) return gNetTestLink->Close(connection, reason);
    // Needs no check for an open transport: after Shutdown the connections set is empty and the
    // close finds nothing to do.
    gNetTransport->Close(connection, reason);
}

int32_t GetNetConnectionPing(NetConnection connection) {
    if (gNetTestLink) return gNetTestLink->Ping(connection);
    if (!gNetTransport->IsOpen()) return -1;
    return gNetTransport->Ping(connection);
}

void ShutdownNetTransport() {
    gNetTransport->Shutdown();
    // Forgets the opened transport only if it is the one just shut down; another that is still
    // open must keep blocking InitNetTransport.
    if (gOpenSessionTransport == gNetTransport) gOpenSessionTransport = nullptr;
}
