// The network transport: connection-oriented UDP over ENet with reliable and
// unreliable messages. A host listens on UDP port 1997 and accepts at most 16
// connections; a client makes one outgoing connection. Connection changes and
// received messages become NetEvents that the session takes once a frame with
// ReceiveNetEvents. A service thread keeps the links alive (acknowledgements,
// pings, resends) while the main thread is busy; all ENet calls run under the
// transport's lock.
//
// ENet has no accept step and no close reason, so both travel in a control
// frame of ours on channel 2 (net_control_frame.h): the host accepts a
// connection with an Accept frame (the client counts as connected once it
// arrives) or refuses it with a Close frame, and every close sends its reason
// before the disconnect. Data travels on channel 0 (reliable) and 1
// (unreliable).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/online_state.h"

constexpr uint16_t kOnlinePort = 1997;
constexpr size_t kNetMaxConnections = 16;
constexpr size_t kNetIdentityLimit = 31;
constexpr uint32_t kNetTimeoutInitialMs = 12000;
constexpr uint32_t kNetTimeoutConnectedMs = 10000;
// ENet resends an unanswered reliable command at a doubling interval, capped at
// this many times its first, and checks the timeout only at a resend: the cap
// keeps a vanished peer's close within a few hundred milliseconds of its
// timeout instead of up to twice it.
constexpr uint32_t kNetResendBackoffLimit = 8;
constexpr int32_t kNetTestLagMaxMs = 500;
constexpr float kNetTestLossMaxPercent = 20.0f;

enum NetEventKind : int32_t {
    NET_EVENT_CONNECTED = 0,
    NET_EVENT_CLOSED = 1,
    NET_EVENT_MESSAGE = 2,
};

struct NetEvent {
    int32_t kind = NET_EVENT_CONNECTED;
    NetConnection connection = 0;
    std::vector<uint8_t> bytes;   // a message's contents
    std::string text;             // the reason a connection closed
};

// Simulated network conditions for tests, read from KESTRUNE_NET_TEST_LAG_MS
// and KESTRUNE_NET_TEST_LOSS_PERCENT: lag clamped to 0..500 ms, loss to 0..20
// percent. An unset variable gives nothing.
std::optional<int32_t> ParseNetTestLag(const char* text);
std::optional<float> ParseNetTestLoss(const char* text);

// A hostname or an IPv4 or IPv6 literal, without a port.
bool IsValidHostAddress(const std::string& text);

class NetTransport {
public:
    NetTransport();
    ~NetTransport();
    NetTransport(const NetTransport&) = delete;
    NetTransport& operator=(const NetTransport&) = delete;

    // Opens the transport; does nothing when open. An identity over 31 bytes
    // fails with "Invalid network identity".
    void Open(const std::string& identity);
    bool IsOpen() const;
    // Host: listens on every address (or the given IPv4 literal) and the port;
    // "Cannot open host UDP port" when the port cannot be had.
    void Listen(uint16_t port = kOnlinePort, const std::string& bindAddress = std::string());
    bool IsListening() const;
    // Client: one outgoing connection to the host address on the port.
    NetConnection Connect(const std::string& address, uint16_t port = kOnlinePort);
    // Sends one message; false when it was not taken (closed connection, size
    // outside 1..131072, full queue).
    bool Send(NetConnection connection, const uint8_t* bytes, size_t size, bool reliable);
    // Sends bytes as they are, without the size check (tests play a faulty peer).
    bool SendRaw(NetConnection connection, const uint8_t* bytes, size_t size, bool reliable);
    std::vector<NetEvent> ReceiveEvents();
    // Closes with the reason, which the peer receives; queues a closed event
    // when the connection was open.
    void Close(NetConnection connection, const std::string& reason);
    int32_t Ping(NetConnection connection) const;
    // Closes every connection with "Leaving" (no events), waits briefly for the
    // reasons to leave, and closes the transport.
    void Shutdown();

    size_t ConnectionCount() const;
    int32_t SimulatedLagMs() const;
    float SimulatedLossPercent() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// --- The session's transport: one per process -------------------------------------------
extern NetTransport* gNetTransport;
// "Only one transport per process is supported" when another is open.
void InitNetTransport(const std::string& identity);
// Validates the address ("Enter a valid IP address or hostname without a
// port"), resolves it and connects to port 1997.
NetConnection ConnectNetTransport(const std::string& address);
void ListenNetTransport();
std::vector<NetEvent> ReceiveNetEvents();
void CloseNetConnection(NetConnection connection, const std::string& reason);
// The connection's round trip in ms; -1 when none is known (no transport, or a
// connection it does not hold).
int32_t GetNetConnectionPing(NetConnection connection);
void ShutdownNetTransport();

// A stand-in for the wire: while set, the session's sends, closes and pings go
// to it instead of the transport, and ReceiveNetEvents takes its events.
// Tests and fuzzers play the peers with it.
class NetTestLink {
public:
    virtual ~NetTestLink() = default;
    virtual bool Send(NetConnection connection, const uint8_t* bytes, size_t size, bool reliable) = 0;
    virtual void Close(NetConnection connection, const std::string& reason) = 0;
    virtual int32_t Ping(NetConnection connection) = 0;
    // The events that arrived since the last call, in order.
    virtual std::vector<NetEvent> Receive() { return {}; }
};
extern NetTestLink* gNetTestLink;
